#pragma once
// The program's windows as the application core opens them.

#include "app/window_factory.h"

class CVeskWindowFactory : public CWindowFactory {
  public:
    CVeskWindowFactory();
    ~CVeskWindowFactory() override;
};
