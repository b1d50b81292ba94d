// Removing messages from the inbox by what their copies say, and what the
// routing of incoming messages asks of the agent.
#include "app/agent_session.h"

#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_requests.h"

#include <algorithm>
#include <cstring>

// Returns how many messages were removed. The predicate runs with the lock held and sees a copy of
// each message; the removal listener runs after the lock is released, and only if something was
// removed.
int CAgentSession::RemoveMessages(const std::function<bool(const InboxMessage&)>& which) {
    if (!which) return 0;
    std::vector<uint64_t> gone;
    {
        Hold hold(*this);
        if (!m_agent) return 0;
        // From the end, so the indexes still to visit stay where they were.
        for (int i = vesk_agent_inbox_count(m_agent) - 1; i >= 0; --i) {
            const vesk_msg* message = vesk_agent_inbox_get(m_agent, i);
            if (!message || !which(CopyMessage(m_agent, message))) continue;
            // Read before the removal, after which the message pointer must not be used.
            const uint64_t id = vesk_msg_get_id(message);
            if (vesk_agent_inbox_remove(m_agent, i) >= 0) gone.push_back(id);
        }
    }
    if (gone.empty()) return 0;
    // The walk went backwards: removing indexes 4 and 1 collected them in that order, and the
    // listener gets them in inbox order, 1 before 4.
    std::reverse(gone.begin(), gone.end());
    if (m_removalListener) m_removalListener(gone);
    return int(gone.size());
}

// The comparison is exact, including upper and lower case.
bool CAgentSession::IsParty(const InboxMessage& message, const std::string& identifier) {
    return message.sender == identifier ||
           std::find(message.receivers.begin(), message.receivers.end(), identifier) !=
               message.receivers.end();
}

// An empty identifier would match messages with an empty sender, so it removes nothing.
int CAgentSession::RemoveMessagesOf(const std::string& identifier) {
    if (identifier.empty()) return 0;
    return RemoveMessages([&identifier](const InboxMessage& m) { return IsParty(m, identifier); });
}

bool CAgentSession::IsBuddy(const std::string& identifier) {
    Hold hold(*this);
    if (!m_agent) return false;
    const vesk_contact* contact = vesk_agent_find_contact(m_agent, identifier.c_str());
    if (!contact) return false;
    const vesk_group* group = vesk_agent_find_group_of(m_agent, contact);
    // A contact with no group, or in a group without a name, still counts as a buddy; only the
    // strangers group excludes it.
    return !(group && group->name && std::strcmp(group->name, VESK_GROUP_STRANGERS) == 0);
}

std::string CAgentSession::MakeSessionName() {
    char name[VESK_MAKE_NAME_MIN + 1] = {};
    int length = 0;
    {
        Hold hold(*this);
        length = m_agent ? vesk_agent_make_name(m_agent, name, sizeof name) : -1;
    }
    // Accepts lengths from 1 to VESK_MAKE_NAME_MIN; anything else, including the -1 for no agent,
    // gives an empty name.
    if (length <= 0 || size_t(length) >= sizeof name) return std::string();
    return std::string(name, size_t(length));
}
