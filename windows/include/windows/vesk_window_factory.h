#pragma once
// The program's windows as the application core opens them.

#include "app/window_factory.h"

class CVeskWindowFactory : public CWindowFactory {
  public:
    CVeskWindowFactory();
    ~CVeskWindowFactory() override;

    bool RunSettings(int page, QWidget* parent) override;
    bool RunGatewayLogin(int kind, QWidget* parent) override;
    QString RunChangePassword(QWidget* parent) override;
    void RunSmsInvite(QWidget* parent) override;
    void ShowInfo(int mode, QWidget* parent) override;
};
