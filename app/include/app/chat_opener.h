#pragma once
// Opening the one-to-one chat window with a buddy from a window other than
// the main window (the multi-person chat's participant list). The main window
// installs how it opens one; without it nothing opens. UI thread only.

#include "app/roster_records.h"

#include <functional>

using ChatWindowOpener = std::function<void(const BuddyRecord& buddy)>;

void SetChatWindowOpener(ChatWindowOpener opener);
// Finds or makes the buddy's chat window and shows it, as the main window does.
void OpenChatWindowWith(const BuddyRecord& buddy);
