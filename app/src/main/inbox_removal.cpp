/*
 * Removes the inbox messages a predicate picks and keeps whatever points at them in step. The
 * order matters: matching pointers are collected under the agent lock, unread records naming them
 * are dropped, watchers are told while the messages still exist, then the messages are deleted,
 * the inbox is saved and the watchers are told again. The lock is free between the two agent
 * passes, so watchers are not called under it from here.
 */
#include "app/inbox_removal.h"

#include "app/client_app.h"
#include "app/text_convert.h"
#include "main/main_dlg.h"
#include "notify/drift_dlg.h"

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

int RemoveInboxMessages(const std::function<bool(const vesk_msg*)>& which) {
    CClientApp& app = theApp();
    InboxMessageSet doomed;
    {
        AgentLock lock(app.m_agentLock);
        if (!app.m_pAgent || !which) return 0;
        const int count = vesk_agent_inbox_count(app.m_pAgent);
        for (int i = 0; i < count; ++i) {
            const vesk_msg* message = vesk_agent_inbox_get(app.m_pAgent, i);
            if (message && which(message)) doomed.insert(message);
        }
    }
    if (doomed.empty()) return 0;

    // Unread records of these messages would point at freed records.
    UnreadList& unread = app.m_unreadList;
    const size_t before = unread.size();
    unread.remove_if([&doomed](const std::unique_ptr<UnreadMessage>& record) {
        return record && record->message && doomed.count(record->message) != 0;
    });
    if (unread.size() != before) {
        if (app.m_pMainDlg) app.m_pMainDlg->update();
        if (app.m_pDriftDlg) app.m_pDriftDlg->update();
    }

    TellWatchers([&doomed](IInboxWatcher* w) { w->OnInboxMessagesRemoving(doomed); });

    int removed = 0;
    {
        // The inbox may have changed while the lock was free, so the agent is tested again and
        // messages are matched by pointer, not by an index remembered from the first pass.
        AgentLock lock(app.m_agentLock);
        if (app.m_pAgent) {
            // From the end, so the indexes still to visit stay where they were.
            for (int i = vesk_agent_inbox_count(app.m_pAgent) - 1; i >= 0; --i) {
                const vesk_msg* message = vesk_agent_inbox_get(app.m_pAgent, i);
                if (message && doomed.count(message) &&
                    vesk_agent_inbox_remove(app.m_pAgent, i) >= 0)
                    ++removed;
            }
        }
    }
    app.SaveInbox();

    TellWatchers([](IInboxWatcher* w) { w->OnInboxMessagesRemoved(); });
    return removed;
}

int RemoveInboxMessagesOf(const std::string& identifier) {
    // Without an identifier nothing is matched and no watcher is called.
    if (identifier.empty()) return 0;
    return RemoveInboxMessages(
        [&identifier](const vesk_msg* m) { return IsMessageParty(m, identifier.c_str()); });
}
