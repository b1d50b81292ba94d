// The session's operations for the multi-person windows: who a send goes to,
// and the names of participants.
#include "app/agent_session.h"

#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_requests.h"

#include <strings.h>

// Returns the number marked even when it is below atLeast, so the caller must compare the two.
// With three identifiers, two of them marked and atLeast 3, it returns 2 and leaves no marks; with
// atLeast 2 the marks stay for the send that follows.
int CAgentSession::SelectSendContacts(const std::vector<std::string>& identifiers, int atLeast) {
    Hold hold(*this);
    if (!m_agent) return 0;
    vesk_agent_set_chat_mode(m_agent, nullptr, VESK_CHAT_SELECTED);
    // Only these contacts, whatever another window marked.
    vesk_agent_contacts_clear_flags(m_agent);
    for (const std::string& id : identifiers)
        vesk_agent_contact_mark(m_agent, id.c_str());
    const int marked = vesk_agent_contacts_count_flagged(m_agent);
    if (marked < atLeast) vesk_agent_contacts_clear_flags(m_agent);
    return marked;
}

// An empty optional means the message is not there; an empty list means it is there but names
// nobody to answer. The sender comes first unless it is the user, then the receivers in their
// order, repeats included.
std::optional<std::vector<std::string>> CAgentSession::GroupReplyTargets(uint64_t id) {
    Hold hold(*this);
    const vesk_msg* message = vesk_agent_inbox_by_id(m_agent, id);
    if (!message) return std::nullopt;
    std::vector<std::string> ids;
    const std::string sender = vesk_msg_get_sender(message);
    const char* own = vesk_agent_get_own_jid(m_agent);
    // Any one of three signs makes the sender the user: the own flag, a missing sender, or the own
    // id compared without regard to case.
    const bool fromUser = (vesk_msg_get_flag(message) & VESK_MSG_OWN) || sender.empty() ||
                          strcasecmp(sender.c_str(), own ? own : "") == 0;
    if (!fromUser) ids.push_back(sender);
    const int count = vesk_msg_receiver_count(message);
    for (int i = 0; i < count; ++i) {
        const std::string receiver = vesk_msg_receiver(message, i);
        if (!receiver.empty()) ids.push_back(receiver);
    }
    return ids;
}

// An id of 0 selects group mode with no message to reply to. Earlier contact marks are cleared in
// both cases.
void CAgentSession::AddressGroupReply(uint64_t id) {
    Hold hold(*this);
    if (!m_agent) return;
    vesk_msg* reply = id ? vesk_agent_inbox_by_id(m_agent, id) : nullptr;
    vesk_agent_contacts_clear_flags(m_agent);
    vesk_agent_set_chat_mode(m_agent, reply, VESK_CHAT_GROUP);
}

QString CAgentSession::NameOf(const std::string& identifier) {
    Hold hold(*this);
    if (!m_agent) return QString();
    const char* name = vesk_agent_get_name_of(m_agent, identifier.c_str());
    return QString::fromUtf8(name ? name : "");
}
