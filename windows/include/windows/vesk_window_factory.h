#pragma once
// The program's windows as the application core opens them.

#include "app/window_factory.h"

class CVeskWindowFactory : public CWindowFactory {
  public:
    CVeskWindowFactory();
    ~CVeskWindowFactory() override;

    std::optional<QString> RunSmsQuiet(QWidget* parent, const QString& choice) override;
    std::unique_ptr<IUpdateProgressDialog> CreateUpdateProgressDialog(QWidget* parent) override;
};
