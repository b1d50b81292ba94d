// What the chat windows send: texts in pieces with their style and session
// id, file and voice messages, and the receiver marks around them.
#include "app/agent_session.h"

#include "app/text_convert.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_requests.h"

#include <cstring>

namespace {

// The library takes at most 1024 bytes of style.
constexpr qsizetype kStyleLimit = 1024;

// Only the receivers given, whatever another window marked.
void MarkReceivers(vesk_agent* agent, const std::vector<std::string>& receivers) {
    vesk_agent_set_chat_mode(agent, nullptr, VESK_CHAT_SELECTED);
    vesk_agent_contacts_clear_flags(agent);
    for (const std::string& id : receivers)
        vesk_agent_contact_mark(agent, id.c_str());
}

// The marks go and the next message of any window is not a reply.
void ClearReceivers(vesk_agent* agent) {
    vesk_agent_contacts_clear_flags(agent);
    vesk_agent_set_chat_mode(agent, nullptr, VESK_CHAT_SELECTED);
}

} // namespace

std::vector<QString> CAgentSession::CutChatPieces(const QString& text) {
    // The GBK bytes of the text and, for each byte that starts a character,
    // where that character starts in the text.
    QByteArray gbk;
    std::vector<qsizetype> charAt;
    gbk.reserve(text.size() * 2);
    charAt.reserve(static_cast<size_t>(text.size()) * 2 + 1);
    for (qsizetype i = 0; i < text.size();) {
        const char16_t u = text.at(i).unicode();
        qsizetype len = 1;
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            len = 2;
        QByteArray bytes = u < 0x80 ? QByteArray(1, static_cast<char>(u)) : ToGbk(text.mid(i, len));
        // A NUL would end the bounded copy's source, and with it the text.
        if (bytes.isEmpty() || bytes.contains('\0')) bytes = QByteArray(1, '?');
        for (qsizetype k = 0; k < bytes.size(); ++k)
            charAt.push_back(i);
        gbk += bytes;
        i += len;
    }
    charAt.push_back(text.size());

    std::vector<QString> pieces;
    char dest[602];
    qsizetype at = 0;
    while (at < gbk.size()) {
        std::memset(dest, 0, sizeof dest);
        int budget = int(sizeof dest);
        const int n = CopyGbkBounded(gbk.constData() + at, dest, &budget);
        if (n <= 0) break;
        const qsizetype from = charAt[static_cast<size_t>(at)];
        at += n;
        const qsizetype to = charAt[static_cast<size_t>(at)];
        pieces.push_back(text.mid(from, to - from));
    }
    return pieces;
}

ChatSendResult CAgentSession::SendChatText(const ChatText& message,
                                           const std::function<void(const QString&)>& echo) {
    ChatSendResult result;
    const std::vector<QString> pieces = CutChatPieces(message.text);
    result.total = int(pieces.size());
    QByteArray style = message.style.toUtf8();
    if (style.size() >= kStyleLimit) style.clear();
    const std::string& session = message.sessionId;
    if (!message.receivers.empty()) {
        Hold hold(*this);
        if (m_agent) MarkReceivers(m_agent, message.receivers);
    }
    // The lock is taken for each piece alone, so the echo runs without it.
    for (size_t i = 0; i < pieces.size(); ++i) {
        const QByteArray piece = pieces[i].toUtf8();
        bool sent = false;
        {
            Hold hold(*this);
            if (m_agent) {
                vesk_agent_set_string1(m_agent, style.isEmpty() ? nullptr : style.constData());
                vesk_agent_set_string2(m_agent, session.empty() ? nullptr : session.c_str());
                sent = vesk_agent_send_text(m_agent, piece.constData()) != nullptr;
                // A failed send never leaks them into the next message.
                vesk_agent_set_string1(m_agent, nullptr);
                vesk_agent_set_string2(m_agent, nullptr);
            }
        }
        if (!sent) {
            for (size_t k = i; k < pieces.size(); ++k)
                result.unsent += pieces[k];
            break;
        }
        ++result.sent;
        if (echo) echo(pieces[i]);
    }
    Hold hold(*this);
    if (m_agent) ClearReceivers(m_agent);
    return result;
}

std::optional<InboxMessage> CAgentSession::SendChatFile(const std::vector<std::string>& receivers,
                                                        const QByteArray& url) {
    // Anything but a link would be taken for a local file and uploaded, here
    // under the lock: an upload's answer never names a file of this machine.
    if (!url.startsWith("http://")) return std::nullopt;
    Hold hold(*this);
    if (!m_agent) return std::nullopt;
    MarkReceivers(m_agent, receivers);
    const vesk_msg* sent = vesk_agent_send_file(m_agent, "", url.constData());
    std::optional<InboxMessage> copy;
    if (sent) copy = CopyMessage(m_agent, sent);
    ClearReceivers(m_agent);
    return copy;
}

void CAgentSession::AddressChatPeer(const std::string& peer) {
    Hold hold(*this);
    if (m_agent) MarkReceivers(m_agent, {peer});
}

void CAgentSession::ClearChatAddress() {
    Hold hold(*this);
    if (m_agent) vesk_agent_contacts_clear_flags(m_agent);
}
