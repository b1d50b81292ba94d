#pragma once
// The multi-person chat window's rules that need no window: its layout, the
// participants taken from a message, who a send is addressed to, and the
// format its input starts with.

#include "app/chat_char_format.h"
#include "app/roster_model.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <string>
#include <vector>

struct vesk_agent;
struct vesk_msg;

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
// the library's name for him and his face, anyone else by the name the
// message gives. The caller holds the agent lock and has checked that the
// message is in the inbox.
std::vector<Participant> ParticipantsOf(vesk_agent* agent, const CRosterModel& roster,
                                        const vesk_msg* message);

// The identifiers an own session's send is addressed to: the roster buddies
// among the participants, as the roster has them; the others are listed but
// never addressed.
std::vector<std::string> SendTargets(const std::vector<Participant>& participants,
                                     const CRosterModel& roster);

// The identifiers a reply to the message reaches (its sender unless that is
// the user, and every receiver). The caller holds the agent lock.
std::vector<std::string> ReplyTargets(vesk_agent* agent, const vesk_msg* message);
// Every one of them is in the participant list.
bool AllListed(const std::vector<std::string>& ids, const std::vector<Participant>& participants);

// Text of the invitation button and its hint.
inline const QString kInviteCaption = QStringLiteral("邀请好友加入聊天");
