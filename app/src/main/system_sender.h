#pragma once
// The rule lives in the public header, for the windows too.
#include "app/system_sender.h"
