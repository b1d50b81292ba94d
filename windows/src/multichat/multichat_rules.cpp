#include "multichat/multichat_rules.h"

#include "app/text_convert.h"
#include "chat/chat_layout.h"
#include "chat/font_description.h"

namespace {

// The same bit serves in dwMask and in dwEffects.
constexpr uint32_t kLinkBit = 0x00000020;

// The identifier as a key: no resource, "@vesk" for one without a domain.
std::string ParticipantKey(std::string id) {
    // "Bob@vesk/pc" becomes "bob@vesk" and "123" becomes "123@vesk". An empty identifier stays
    // empty, and only ASCII letters are lowered.
    const size_t slash = id.find('/');
    if (slash != std::string::npos) id.resize(slash);
    if (!id.empty() && id.find('@') == std::string::npos) id += kJidSuffix;
    for (char& c : id)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return id;
}

} // namespace

// The boxes keep fixed margins and grow with the client area. For 600 by 500 the display spans x
// 11 to 436, while the input ends at x 367, where the send area begins.
MultiChatLayout ComputeMultiChatLayout(QSize client) {
    const int W = client.width();
    const int H = client.height();
    MultiChatLayout l;
    l.client = QRect(0, 0, W, H);
    l.display = Ltrb(11, 60, W - 164, H - 101);
    l.input = Ltrb(11, H - 74, W - 233, H - 13);
    l.sendArea = Ltrb(W - 233, H - 74, W - 164, H - 13);
    l.participants = Ltrb(W - 157, 60, W - 12, H - 13);
    l.sendLabel = Ltrb(11, 40, W - 120, 56);
    l.participantsLabel = Ltrb(W - 157, 40, W - 12, 60);
    l.minimize = QPoint(W - 90, 0);
    l.maximize = QPoint(W - 50, 0);
    l.close = QPoint(W - 30, 0);
    l.emoticon = QPoint(10, H - 100);
    l.font = QPoint(60, H - 100);
    l.invite = QPoint(100, H - 100);
    l.send = QPoint(W - 227, H - 50);
    return l;
}

ChatCharFormat MultiChatDefaultFormat() {
    ChatCharFormat f = DefaultChatFormat();
    // Setting the mask bits while clearing the effects turns strike-out and link explicitly off
    // instead of leaving them undecided.
    f.dwMask |= kCfmStrikeOut | kLinkBit;
    f.dwEffects &= ~(kCfeBold | kCfeItalic | kCfeUnderline | kCfeStrikeOut | kLinkBit);
    return f;
}

bool SameParticipant(const std::string& a, const std::string& b) {
    // Two empty identifiers do not count as the same person.
    return !a.empty() && ParticipantKey(a) == ParticipantKey(b);
}

bool AddParticipant(std::vector<Participant>& list, Participant participant) {
    if (participant.id.empty()) return false;
    for (const Participant& p : list)
        if (SameParticipant(p.id, participant.id)) return false;
    list.push_back(std::move(participant));
    return true;
}

const BuddyRecord* FindParticipantBuddy(const CRosterModel& roster, const std::string& id) {
    if (id.empty()) return nullptr;
    const BuddyRecord* found = roster.FindBuddyById(id);
    if (!found) {
        // Without a match for the whole identifier, the bare number decides, and the first group
        // containing it wins.
        std::string number = id;
        StripJidDomain(number);
        const QString wanted = QString::fromStdString(number);
        for (const auto& group : roster.m_groupList) {
            for (const auto& buddy : group->buddies)
                if (buddy->number == wanted) {
                    found = buddy.get();
                    break;
                }
            if (found) break;
        }
    }
    // A blacklisted buddy counts as unknown to all callers, so he becomes no send target and a
    // double click opens no chat.
    if (found && found->groupName == kGroupBlacklist) return nullptr;
    return found;
}

std::vector<Participant>
ParticipantsOf(const InboxMessage& message, const CRosterModel& roster,
               const std::function<QString(const std::string& identifier)>& libraryName) {
    std::vector<Participant> list;
    const auto add = [&](const std::string& id, const QString& otherName) {
        if (id.empty()) return;
        Participant p{id, QString(), 0};
        if (const BuddyRecord* buddy = FindParticipantBuddy(roster, id)) {
            // The buddy list's name, as the one-to-one window shows him.
            p.text = buddy->nickname;
            if (p.text.isEmpty() && libraryName)
                p.text = StripJidDomain(libraryName(buddy->fullId));
            p.image = buddy->face;
        } else {
            p.text = StripJidDomain(otherName);
        }
        AddParticipant(list, std::move(p));
    };
    add(message.sender, message.senderName);
    for (size_t i = 0; i < message.receivers.size(); ++i)
        add(message.receivers[i],
            i < message.receiverNames.size() ? message.receiverNames[i] : QString());
    return list;
}

std::vector<std::string> SendTargets(const std::vector<Participant>& participants,
                                     const CRosterModel& roster) {
    std::vector<std::string> ids;
    for (const Participant& p : participants)
        if (const BuddyRecord* buddy = FindParticipantBuddy(roster, p.id))
            ids.push_back(buddy->fullId);
    return ids;
}

// An empty list of identifiers counts as fully listed.
bool AllListed(const std::vector<std::string>& ids, const std::vector<Participant>& participants) {
    for (const std::string& id : ids) {
        bool listed = false;
        for (const Participant& p : participants)
            listed = listed || SameParticipant(p.id, id);
        if (!listed) return false;
    }
    return true;
}
