/*
 * Keeps one library agent behind a lock and gives callers copies of its inbox messages instead of
 * pointers into it. The public operations take a Hold, find a message by id or index, and let
 * CopyMessage turn it into plain values that stay usable once the lock is released. Install puts
 * an agent under the session's ownership, Release hands it back to the caller, and the destructor
 * frees one that is still installed.
 */
#include "app/agent_session.h"

#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_requests.h"

namespace {

// One count per thread for all sessions together. It is a count and not a flag, so when one of two
// Holds on a thread ends, ThisThreadHoldsLock still answers true.
thread_local int t_holds = 0;

} // namespace

CAgentSession::Hold::Hold(CAgentSession& session) : m_guard(session.m_lock) {
    ++t_holds;
}

CAgentSession::Hold::~Hold() {
    --t_holds;
}

CAgentSession::~CAgentSession() {
    Hold hold(*this);
    if (m_agent) vesk_agent_free(m_agent);
    m_agent = nullptr;
}

// The previous pointer is overwritten without being freed, so an agent already installed must be
// taken out with Release first.
void CAgentSession::Install(vesk_agent* agent) {
    Hold hold(*this);
    m_agent = agent;
}

vesk_agent* CAgentSession::Release() {
    Hold hold(*this);
    vesk_agent* agent = m_agent;
    m_agent = nullptr;
    return agent;
}

bool CAgentSession::ThisThreadHoldsLock() {
    return t_holds > 0;
}

// The caller must hold the lock if the message belongs to a live agent. A null message gives a
// default InboxMessage. Without an agent the names and the local path stay empty: three receivers
// then give three entries in receivers but none in receiverNames, so check its size before pairing
// them by index.
InboxMessage CAgentSession::CopyMessage(vesk_agent* agent, const vesk_msg* message) {
    InboxMessage copy;
    if (!message) return copy;
    copy.id = vesk_msg_get_id(message);
    copy.kind = vesk_msg_get_type(message);
    copy.flags = vesk_msg_get_flag(message);
    copy.length = vesk_msg_get_length(message);
    copy.body = QString::fromUtf8(vesk_msg_get_body(message));
    copy.link = QString::fromUtf8(vesk_msg_get_text(message));
    copy.sender = vesk_msg_get_sender(message);
    copy.recvTime = vesk_msg_get_recv_time(message);
    copy.sentTime = vesk_msg_get_sent_time(message);
    copy.gsid = vesk_msg_get_gsid(message);
    const int receivers = vesk_msg_receiver_count(message);
    copy.receivers.reserve(size_t(receivers > 0 ? receivers : 0));
    for (int i = 0; i < receivers; ++i)
        copy.receivers.emplace_back(vesk_msg_receiver(message, i));
    if (agent) {
        copy.senderName = QString::fromUtf8(vesk_agent_get_sender_name(agent, message));
        copy.localPath = QString::fromUtf8(vesk_msg_local_path(agent, message));
        copy.receiverNames.reserve(copy.receivers.size());
        for (int i = 0; i < receivers; ++i)
            copy.receiverNames.push_back(
                QString::fromUtf8(vesk_msg_receiver_name(agent, message, i)));
    }
    return copy;
}

std::optional<InboxMessage> CAgentSession::Message(uint64_t id) {
    Hold hold(*this);
    const vesk_msg* message = vesk_agent_inbox_by_id(m_agent, id);
    if (!message) return std::nullopt;
    return CopyMessage(m_agent, message);
}

// One Hold spans the count and the loop, so indexes cannot shift between them. Null entries are
// skipped, so a position in the result need not be the inbox index.
std::vector<InboxMessage> CAgentSession::InboxMessages() {
    Hold hold(*this);
    std::vector<InboxMessage> messages;
    const int count = m_agent ? vesk_agent_inbox_count(m_agent) : 0;
    messages.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        if (const vesk_msg* message = vesk_agent_inbox_get(m_agent, i))
            messages.push_back(CopyMessage(m_agent, message));
    return messages;
}

// An empty optional means no such message, which differs from a message whose flags are 0.
std::optional<int> CAgentSession::MessageFlags(uint64_t id) {
    Hold hold(*this);
    const vesk_msg* message = vesk_agent_inbox_by_id(m_agent, id);
    if (!message) return std::nullopt;
    return vesk_msg_get_flag(message);
}

bool CAgentSession::SetMessageFlags(uint64_t id, int bits) {
    Hold hold(*this);
    vesk_msg* message = vesk_agent_inbox_by_id(m_agent, id);
    if (!message) return false;
    vesk_msg_set_flag(message, bits);
    return true;
}

bool CAgentSession::MarkRead(uint64_t id) {
    return SetMessageFlags(id, VESK_MSG_READ);
}
