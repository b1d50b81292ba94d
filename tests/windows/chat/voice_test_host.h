#pragma once
// The voice glue's main-window side for the chat window's tests: nobody is
// selected, nothing is released, shown or routed.

#include "main/voice_glue.h"

#include <QWidget>

namespace chat_test {

struct NoMainWindow : IVoiceGlueHost {
    QWidget window;
    QWidget* Window() override { return &window; }
    const BuddyRecord* SelectedBuddy() override { return nullptr; }
    void ReleasePttButton() override {}
    void SetProgressText(const QString&) override {}
    void DeliverMessage(std::unique_ptr<UnreadMessage>) override {}
};

} // namespace chat_test
