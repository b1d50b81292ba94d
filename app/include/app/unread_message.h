#pragma once
// One incoming message kept until the user opens it. The unread list adds at
// its head (front) and every opener takes the tail (back), so records open
// oldest first.

#include "app/agent_session.h"

#include <QString>

#include <cstdint>
#include <list>
#include <memory>
#include <string>

struct UnreadMessage {
    QString text;       // the body
    std::string sender; // the sender's identifier as the library reports it (UTF-8)
    QString senderName; // the sender's display name as the library resolves it
    uint32_t time = 0;  // seconds since 1970
    // The library's id of the message (CAgentSession::Message, MarkRead); a
    // message removed meanwhile is simply not found.
    uint64_t id = 0;
    QString style; // the received font description, empty when none
    // The message as it was when it came (kind, flags, link, receivers,
    // session id ...): what the windows show of it.
    InboxMessage copy;
};

// The record of a message: its body, sender and names, the time it was sent,
// its style, id and copy.
inline std::unique_ptr<UnreadMessage> MakeUnread(InboxMessage message) {
    auto record = std::make_unique<UnreadMessage>();
    record->text = message.body;
    record->sender = message.sender;
    record->senderName = message.senderName;
    record->time = message.sentTime;
    record->id = message.id;
    record->style = message.style;
    record->copy = std::move(message);
    return record;
}

using UnreadList = std::list<std::unique_ptr<UnreadMessage>>;
