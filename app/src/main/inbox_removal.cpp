#include "app/inbox_removal.h"

#include "app/client_app.h"

#include "vesksrc/vesk_api.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<IInboxWatcher*>& Watchers() {
    static std::vector<IInboxWatcher*> watchers;
    return watchers;
}

bool IsWatching(IInboxWatcher* watcher) {
    const auto& all = Watchers();
    return std::find(all.begin(), all.end(), watcher) != all.end();
}

// Calls every watcher registered now that is still registered when its turn
// comes (a watcher may go while another one is told).
template <class Call> void TellWatchers(Call call) {
    // Iterating over a copy keeps the loop valid when a callback adds or removes a watcher, which
    // would invalidate iterators into the live list.
    const std::vector<IInboxWatcher*> snapshot = Watchers();
    for (IInboxWatcher* watcher : snapshot)
        if (IsWatching(watcher)) call(watcher);
}

} // namespace

void AddInboxWatcher(IInboxWatcher* watcher) {
    if (watcher && !IsWatching(watcher)) Watchers().push_back(watcher);
}

void RemoveInboxWatcher(IInboxWatcher* watcher) {
    auto& all = Watchers();
    all.erase(std::remove(all.begin(), all.end(), watcher), all.end());
}

int RemoveInboxMessages(const std::function<bool(const InboxMessage&)>& which) {
    CAgentSession& session = theApp().Session();
    if (!which) return 0;
    if (Watchers().empty()) return session.RemoveMessages(which);

    const InboxMessageSet doomed = session.Call([&which](vesk_agent* agent) {
        InboxMessageSet picked;
        const int count = agent ? vesk_agent_inbox_count(agent) : 0;
        for (int i = 0; i < count; ++i) {
            const vesk_msg* message = vesk_agent_inbox_get(agent, i);
            if (message && which(CAgentSession::CopyMessage(agent, message)))
                picked.insert(message);
        }
        return picked;
    });
    if (doomed.empty()) return 0;
    TellWatchers([&doomed](IInboxWatcher* w) { w->OnInboxMessagesRemoving(doomed); });
    const int removed = session.RemoveMessages(which);
    TellWatchers([](IInboxWatcher* w) { w->OnInboxMessagesRemoved(); });
    return removed;
}

int RemoveInboxMessagesOf(const std::string& identifier) {
    if (identifier.empty()) return 0;
    return RemoveInboxMessages(
        [&identifier](const InboxMessage& m) { return CAgentSession::IsParty(m, identifier); });
}
