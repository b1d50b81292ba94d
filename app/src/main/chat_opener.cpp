/*
 * Keeps one process-wide callback that opens a chat window; until one is set, opening does
 * nothing.
 */
#include "app/chat_opener.h"

namespace {

ChatWindowOpener& Opener() {
    static ChatWindowOpener opener;
    return opener;
}

} // namespace

void SetChatWindowOpener(ChatWindowOpener opener) {
    Opener() = std::move(opener);
}

void OpenChatWindowWith(const BuddyRecord& buddy) {
    if (Opener()) Opener()(buddy);
}
