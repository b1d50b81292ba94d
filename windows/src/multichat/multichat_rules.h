#pragma once
// The multi-person chat window's rules that need no window: its layout, the
// participants taken from a message, who a send is addressed to, and the
// format its input starts with.

#include "app/agent_session.h"
#include "app/chat_char_format.h"
#include "app/roster_model.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <string>
#include <vector>

// The window's size at its making, and the smallest it can be made.
constexpr QSize kMultiChatSize(470, 350);

struct MultiChatLayout {
    QRect client;
    QRect display;
    QRect input;
    QRect sendArea; // white, right of the input box
    QRect participants;
    QRect sendLabel;         // "发送消息至多个好友："
    QRect participantsLabel; // "参与聊天好友"
    // Top-left corners of the buttons.
    QPoint minimize, maximize, close, emoticon, font, invite, send;
};
MultiChatLayout ComputeMultiChatLayout(QSize client);

// The input's default format: "宋体" 10 points, black, no styles; its mask
// also covers strike-out and link.
ChatCharFormat MultiChatDefaultFormat();

// One entry of the participant list.
struct Participant {
    std::string id; // the identifier, a copy of the message's or the roster's
    QString text;   // the display name without domain
    int image = 0;  // picture of the list: the buddy's face, 0 for others
};

// Two identifiers name the same person: compared without a resource, without
// regard to case, "@vesk" taken for one that has no domain.
bool SameParticipant(const std::string& a, const std::string& b);
// Appends the participant unless one with the same identifier is listed (two
// people may share a display name; each is listed).
bool AddParticipant(std::vector<Participant>& list, Participant participant);

// The roster buddy an identifier names: the record with that identifier, or
// with that number; blocked users are no buddies. Null for anyone else.
const BuddyRecord* FindParticipantBuddy(const CRosterModel& roster, const std::string& id);

// The sender and every receiver of a message, each once: a roster buddy by
// his buddy-list name (the library's name for him, from libraryName, when he
// has none) and his face, anyone else by the name the message gives.
std::vector<Participant>
ParticipantsOf(const InboxMessage& message, const CRosterModel& roster,
               const std::function<QString(const std::string& identifier)>& libraryName);

// The identifiers an own session's send is addressed to: the roster buddies
// among the participants, as the roster has them; the others are listed but
// never addressed.
std::vector<std::string> SendTargets(const std::vector<Participant>& participants,
                                     const CRosterModel& roster);

// Every one of the identifiers (those a reply reaches) is in the participant list.
bool AllListed(const std::vector<std::string>& ids, const std::vector<Participant>& participants);

// Text of the invitation button and its hint.
inline const QString kInviteCaption = QStringLiteral("邀请好友加入聊天");
