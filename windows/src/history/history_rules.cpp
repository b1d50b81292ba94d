/*
 * Turns inbox messages into the history's rows and export texts, and settles by plain values what
 * a row, a double click or a menu offers. A message's kind gives its category, and the category
 * gives the picture and the double click's action; the kind and the link together decide between
 * playing, opening and fetching. ReadHistory filters the inbox through IsHistoryParty, and its
 * entries feed the export builders, whose text WriteExportFile saves. The functions share no state
 * and need no order of calls.
 */
#include "history/history_rules.h"

#include "app/message_kinds.h"
#include "app/store_files.h"
#include "app/text_convert.h"

#include <QDateTime>

#include <algorithm>

// Kind 0 needs its own case, since the default would turn it into text.
int HistoryCategory(int kind) {
    switch (kind) {
    case kMsgKindOther:
        return 5;
    case kMsgKindAmr:
    case kMsgKindGsm:
    case kMsgKindQcp:
    case kMsgKindMp3:
    case kMsgKindVoice:
    case kMsgKindVoiceComplete:
        return 1;
    case kMsgKindGif:
    case kMsgKindPng:
    case kMsgKindJpg:
    case kMsgKindBmp:
        return 2;
    case kMsgKind3gp:
    case kMsgKindMp4:
        return 3;
    case kMsgKindTxt:
        return 4;
    default:
        return 0; // text, 2, and everything above 15
    }
}

int HistoryPicture(int category) {
    return std::clamp(category, 0, 2);
}

// Sounds, pictures, text files and other files (1, 2, 4, 5) take the default, as would a category
// added later.
HistoryOpen HistoryOpenAction(int category) {
    switch (category) {
    case 0:
        return HistoryOpen::Show;
    case 3:
        return HistoryOpen::Nothing;
    default:
        return HistoryOpen::PlayOrOpen;
    }
}

HistoryPlay HistoryPlayStep(int kind, const QString& link) {
    if (link.isEmpty()) return HistoryPlay::Nothing;
    const bool voice = kind == kMsgKindVoiceComplete;
    // The address test must come before the .amr test: a fetched-by-web link ending in .amr would
    // otherwise be played as a local file.
    if (link.contains(QLatin1String("http://")))
        return voice ? HistoryPlay::Nothing : HistoryPlay::Download;
    if (!voice && !link.contains(QLatin1String(".amr"))) return HistoryPlay::Open;
    return HistoryPlay::Play;
}

// The result depends on the machine's time zone. Only the minute is padded: 3 July, 9:05 gives
// "7/3 9:05".
QString HistoryDate(uint32_t secondsSince1970) {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(qint64(secondsSince1970)).toLocalTime();
    return QStringLiteral("%1/%2 %3:%4")
        .arg(t.date().month())
        .arg(t.date().day())
        .arg(t.time().hour())
        .arg(t.time().minute(), 2, 10, QLatin1Char('0'));
}

bool IsHistoryParty(const InboxMessage& message, const std::string& identifier) {
    // Without this test an empty identifier would match a message whose sender is empty.
    if (identifier.empty()) return false;
    return message.sender == identifier ||
           std::find(message.receivers.begin(), message.receivers.end(), identifier) !=
               message.receivers.end();
}

std::vector<HistoryEntry> ReadHistory(const std::vector<InboxMessage>& inbox,
                                      const std::string& identifier, const QString& ownName) {
    std::vector<HistoryEntry> entries;
    const QString own = StripJidDomain(ownName);
    for (const InboxMessage& m : inbox) {
        if (!IsHistoryParty(m, identifier)) continue;
        HistoryEntry e;
        e.id = m.id;
        e.kind = m.kind;
        e.flags = m.flags;
        e.sender = (e.flags & kMsgFlagOwn) ? own : StripJidDomain(m.senderName);
        e.date = HistoryDate(m.recvTime);
        e.preview = FormatMessagePreview(m);
        e.body = m.body;
        e.link = m.link;
        entries.push_back(std::move(e));
    }
    return entries;
}

// Uses the same test as ReadHistory, so for the same inbox and identifier the ids match its
// entries one for one and in order.
std::vector<uint64_t> HistoryIds(const std::vector<InboxMessage>& inbox,
                                 const std::string& identifier) {
    std::vector<uint64_t> ids;
    for (const InboxMessage& m : inbox)
        if (IsHistoryParty(m, identifier)) ids.push_back(m.id);
    return ids;
}

QString ExportRule() {
    return QString(49, QLatin1Char('=')) + QStringLiteral("\r\n");
}

QString ExportBuddySection(const ExportBuddy& buddy, const std::vector<HistoryEntry>& entries) {
    // Both values go into one arg() call, so a nickname that contains "%2" is not itself filled
    // in.
    QString text = QStringLiteral("消息对象：%1(%2)\r\n").arg(buddy.nickname, buddy.number);
    text += ExportRule();
    for (const HistoryEntry& e : entries)
        text += e.date + QLatin1Char(' ') + e.sender + QStringLiteral("\r\n") + e.body +
                QStringLiteral("\r\n\r\n");
    return text;
}

QString ExportBuddyText(const QString& group, const ExportBuddy& buddy,
                        const std::vector<HistoryEntry>& entries) {
    return QStringLiteral("好友分组：%1\r\n").arg(group) + ExportRule() +
           ExportBuddySection(buddy, entries);
}

QString ExportGroupText(const QString& group, const std::vector<ExportBuddy>& buddies,
                        const std::vector<std::vector<HistoryEntry>>& entries) {
    QString text = QStringLiteral("\r\n好友分组：%1\r\n").arg(group) + ExportRule();
    // The two lists are paired by index; a buddy beyond the end of entries still gets his heading
    // and rule, with no messages.
    for (size_t i = 0; i < buddies.size(); ++i)
        text += ExportBuddySection(buddies[i],
                                   i < entries.size() ? entries[i] : std::vector<HistoryEntry>());
    return text;
}

bool WriteExportFile(const QString& path, const QString& text) {
    if (path.isEmpty()) return false;
    return WriteFileAtomic(path, ToGbk(text));
}

HistoryLayout ComputeHistoryLayout(QSize client) {
    const int W = client.width();
    const int H = client.height();
    HistoryLayout l;
    // In an 800 x 570 window the tree is 180 x 525, the list 595 x 444 and the message box 595 x
    // 64. The max calls keep a small window from giving negative sizes.
    l.tree = QRect(3, 40, 180, std::max(0, H - 5 - 40));
    l.list = QRect(188, 40, std::max(0, W - 17 - 188), 444);
    l.messageBox = QRect(188, 501, std::max(0, W - 17 - 188), std::max(0, H - 5 - 501));
    l.minimize = QPoint(W - 70, 0);
    l.close = QPoint(W - 30, 0);
    return l;
}

std::vector<HistoryMenuItem> HistoryMenuItems(bool buddyHit) {
    std::vector<HistoryMenuItem> items{{kCmdExportHistory, QStringLiteral("导出聊天记录")}};
    if (buddyHit) items.push_back({kCmdDeleteHistory, QStringLiteral("删除聊天记录")});
    return items;
}
