#pragma once
// Removing messages from the library's inbox. Whatever keeps pointers to inbox
// messages beyond one call (the unread list, the multi-person windows' last
// messages, the history's rows) is told before the library frees them, and the
// inbox file is saved right after, so a kill before the next timed save cannot
// bring back entries whose voice files are already gone. UI thread only.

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

// Removes every inbox message the predicate picks (it runs under the agent
// lock): the unread records of those messages are dropped and the main and
// drift windows repainted, so their count and blinking follow; the watchers
// are told; the library removes the messages (and their files in "data/");
// the inbox is saved; the watchers are told again. Returns how many went.
int RemoveInboxMessages(const std::function<bool(const vesk_msg*)>& which);
// The messages of which the identifier is the sender or one of the receivers.
int RemoveInboxMessagesOf(const std::string& identifier);
