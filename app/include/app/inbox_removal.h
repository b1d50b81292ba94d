#pragma once
// Removing messages from the library's inbox (CAgentSession::RemoveMessages):
// the unread records of those messages go, the main and drift windows
// repaint, the library frees the messages and their files in "data/", and
// the inbox is saved at once. UI thread only.
//
// Windows that still keep pointers to inbox messages beyond one call register
// as watchers and are told before the library frees them; windows that keep
// ids need nothing.

#include "app/agent_session.h"

#include <functional>
#include <string>
#include <unordered_set>

struct vesk_msg;

using InboxMessageSet = std::unordered_set<const vesk_msg*>;

class IInboxWatcher {
  public:
    virtual ~IInboxWatcher() = default;
    // The messages are about to be freed: forget every pointer to them.
    virtual void OnInboxMessagesRemoving(const InboxMessageSet& messages) = 0;
    // They are gone and the inbox is saved: lists may be filled again.
    virtual void OnInboxMessagesRemoved() {}
};

// A watcher stays registered for as long as it keeps pointers; one removed
// while the others are being told is not called any more.
void AddInboxWatcher(IInboxWatcher* watcher);
void RemoveInboxWatcher(IInboxWatcher* watcher);

// The application session's removal, with the watchers told around it.
// Returns how many went.
int RemoveInboxMessages(const std::function<bool(const InboxMessage&)>& which);
// The messages of which the identifier is the sender or one of the receivers.
int RemoveInboxMessagesOf(const std::string& identifier);
