#include "history/history_rules.h"

#include "app/store_files.h"
#include "app/text_convert.h"

#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_msg.h"

#include <QDateTime>

#include <algorithm>

int HistoryCategory(int kind) {
    switch (kind) {
    case VESK_MSG_KIND_OTHER:
        return 5;
    case VESK_MSG_KIND_AMR:
    case VESK_MSG_KIND_GSM:
    case VESK_MSG_KIND_QCP:
    case VESK_MSG_KIND_MP3:
    case VESK_MSG_KIND_VOICE:
    case VESK_MSG_KIND_VOICE_COMPLETE:
        return 1;
    case VESK_MSG_KIND_GIF:
    case VESK_MSG_KIND_PNG:
    case VESK_MSG_KIND_JPG:
    case VESK_MSG_KIND_BMP:
        return 2;
    case VESK_MSG_KIND_3GP:
    case VESK_MSG_KIND_MP4:
        return 3;
    case VESK_MSG_KIND_TXT:
        return 4;
    default:
        return 0; // text, 2, and everything above 15
    }
}

int HistoryPicture(int category) {
    return std::clamp(category, 0, 2);
}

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
    const bool voice = kind == VESK_MSG_KIND_VOICE_COMPLETE;
    if (link.contains(QLatin1String("http://")))
        return voice ? HistoryPlay::Nothing : HistoryPlay::Download;
    if (!voice && !link.contains(QLatin1String(".amr"))) return HistoryPlay::Open;
    return HistoryPlay::Play;
}

QString HistoryDate(uint32_t secondsSince1970) {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(qint64(secondsSince1970)).toLocalTime();
    return QStringLiteral("%1/%2 %3:%4")
        .arg(t.date().month())
        .arg(t.date().day())
        .arg(t.time().hour())
        .arg(t.time().minute(), 2, 10, QLatin1Char('0'));
}

std::vector<HistoryEntry> ReadHistory(vesk_agent* agent, const std::string& identifier) {
    std::vector<HistoryEntry> entries;
    if (!agent || identifier.empty()) return entries;
    const int count = vesk_agent_inbox_count(agent);
    for (int i = 0; i < count; ++i) {
        const vesk_msg* m = vesk_agent_inbox_get(agent, i);
        if (!m || !IsMessageParty(m, identifier.c_str())) continue;
        HistoryEntry e;
        e.message = m;
        e.kind = vesk_msg_get_type(m);
        e.flags = vesk_msg_get_flag(m);
        const char* name = (e.flags & VESK_MSG_OWN)
                               ? vesk_agent_lookup_name(agent, nullptr, nullptr)
                               : vesk_agent_get_sender_name(agent, m);
        e.sender = StripJidDomain(QString::fromUtf8(name ? name : ""));
        e.date = HistoryDate(vesk_msg_get_recv_time(m));
        e.preview = FormatMessagePreview(m);
        e.body = QString::fromUtf8(vesk_msg_get_body(m));
        e.link = QString::fromUtf8(vesk_msg_get_text(m));
        entries.push_back(std::move(e));
    }
    return entries;
}

QString ExportRule() {
    return QString(49, QLatin1Char('=')) + QStringLiteral("\r\n");
}

QString ExportBuddySection(const ExportBuddy& buddy, const std::vector<HistoryEntry>& entries) {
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
