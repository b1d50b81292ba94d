#pragma once
// The program's windows as the application core opens them.

#include "app/window_factory.h"

class CVeskWindowFactory : public CWindowFactory {
  public:
    CVeskWindowFactory();
    ~CVeskWindowFactory() override;

    std::unique_ptr<IChatWindow> CreateChatWindow(const BuddyRecord& buddy) override;
    bool ForwardEvent(CAppEvent& event) override;
    void StopWorkers() override;
};
