#include "windows/vesk_window_factory.h"

CVeskWindowFactory::CVeskWindowFactory() = default;

CVeskWindowFactory::~CVeskWindowFactory() = default;
