#include "main/buddy_list_rules.h"

#include "app/system_sender.h"

#include <algorithm>

namespace buddylist {

// With two groups, the first expanded with three buddies, and rows of 38, the first header lies at
// 0, its rows at 22, 60 and 98, the second header at 136, and the content height is 158.
Layout LayoutRoster(const CRosterModel& roster, int width, int rowHeight) {
    Layout layout;
    // Counted first so that the vector is allocated once.
    size_t rows = roster.m_groupList.size();
    for (const auto& group : roster.m_groupList)
        if (group->expanded) rows += group->buddies.size();
    layout.rows.reserve(rows);
    int y = 0;
    for (size_t g = 0; g < roster.m_groupList.size(); ++g) {
        const GroupRecord& group = *roster.m_groupList[g];
        layout.rows.push_back({true, int(g), -1, QRect(0, y, width, kHeaderHeight)});
        y += kHeaderHeight;
        // A collapsed group adds its header only, so its buddies take no space and cannot be hit.
        if (!group.expanded) continue;
        for (size_t b = 0; b < group.buddies.size(); ++b) {
            layout.rows.push_back({false, int(g), int(b), QRect(0, y, width, rowHeight)});
            y += rowHeight;
        }
    }
    layout.contentHeight = y;
    return layout;
}

const Row* RowAt(const Layout& layout, QPoint p) {
    // contentHeight itself is already outside. The right edge is left to the rectangle test at the
    // end.
    if (p.x() < 0 || p.y() < 0 || p.y() >= layout.contentHeight) return nullptr;
    // Rows are stacked without gaps: the last one starting at or above y.
    auto it = std::upper_bound(layout.rows.begin(), layout.rows.end(), p.y(),
                               [](int y, const Row& row) { return y < row.rect.top(); });
    if (it == layout.rows.begin()) return nullptr;
    // With rows starting at 60 and 98, y = 70 finds the one at 98, and the step back gives the row
    // at 60.
    --it;
    return it->rect.contains(p) ? &*it : nullptr;
}

bool IsGatewayGroup(const QString& group) {
    return group.compare(QLatin1String("msn"), Qt::CaseInsensitive) == 0 ||
           group.compare(QLatin1String("qq"), Qt::CaseInsensitive) == 0;
}

bool IsNumberGroup(const QString& group) {
    return group == kGroupStrangers || group == kGroupBlacklist;
}

bool IsSpecialGroupName(const QString& name) {
    // Ignoring case makes "qq" and "Msn" special too; for the Chinese names it changes nothing.
    for (const QString& special : {QStringLiteral("QQ"), QStringLiteral("MSN"), kGroupMyBuddies,
                                   kGroupBlacklist, kGroupStrangers})
        if (name.compare(special, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool IsStrangerSender(const CRosterModel& roster, const std::string& sender) {
    if (IsSystemSenderId(sender)) return false;
    const BuddyRecord* b = roster.FindBuddyById(sender);
    return !b || b->groupName == kGroupStrangers;
}

TerminalIcon TerminalIconFor(const BuddyRecord& b) {
    // Tested before the terminal type: an offline buddy of type 2 gets Sms, not Pc.
    if (IsOfflineStatus(b.status)) return TerminalIcon::Sms;
    switch (b.terminalType) {
    case 2:
        return TerminalIcon::Pc;
    case 4:
        return TerminalIcon::Sms;
    case 5:
        return TerminalIcon::Wap;
    default:
        // Types without a case of their own count as phones, split by voice capability.
        return b.voiceCapable ? TerminalIcon::MobileVoice : TerminalIcon::Mobile;
    }
}

QString TerminalKindText(const BuddyRecord& b) {
    // An offline buddy shares the Sms icon with type 4 but has another text, so the status must be
    // tested before the icon.
    if (IsOfflineStatus(b.status)) return QStringLiteral("短信留言");
    switch (TerminalIconFor(b)) {
    case TerminalIcon::Pc:
        return QStringLiteral("PC 用户");
    case TerminalIcon::Sms:
        return QStringLiteral("短信 用户");
    case TerminalIcon::Wap:
        return QStringLiteral("WAP 用户");
    case TerminalIcon::MobileVoice:
        return QStringLiteral("手机语音用户");
    case TerminalIcon::Mobile:
        break;
    }
    return QStringLiteral("手机用户");
}

QString TooltipText(const BuddyRecord& b, bool overTerminalIcon) {
    const QString kind = TerminalKindText(b);
    if (overTerminalIcon) return kind;
    QString text = b.nickname;
    // Nickname A with signature hi on a PC gives "A (hi)   -- PC 用户".
    if (!b.signature.isEmpty()) text += QStringLiteral(" (") + b.signature + QStringLiteral(") ");
    return text + QStringLiteral("  -- ") + kind;
}

int StatusMarkIndex(int status) {
    if (status == 3) return 0;
    if (status == 5) return 1;
    return -1;
}

MenuKind MenuForHeader(const QString& group) {
    if (IsGatewayGroup(group)) return MenuKind::None;
    if (group == kGroupMyBuddies || group == kGroupStrangers || group == kGroupBlacklist)
        return MenuKind::NewGroupOnly;
    return MenuKind::Group;
}

MenuKind MenuForBuddy(const BuddyRecord& b) {
    if (IsGatewayGroup(b.groupName)) return MenuKind::GatewayBuddy;
    if (b.groupName == kGroupBlacklist) return MenuKind::Blacklist;
    if (b.groupName == kGroupStrangers) return MenuKind::Stranger;
    // Comes after the group tests, so a pending buddy among the strangers still gets the stranger
    // menu.
    if (b.pending) return MenuKind::UnreadBuddy;
    return MenuKind::Buddy;
}

DropAction DecideDrop(const QString& source, const QString& target) {
    if (target.isEmpty() || target == source) return DropAction::None;
    // The blacklist as target is tested before the source, so a stranger dropped on it is blocked,
    // not added.
    if (target == kGroupBlacklist) return DropAction::Block;
    // A prefix test: a drop on a group whose name merely begins with the strangers' name is
    // ignored as well.
    if (target.startsWith(kGroupStrangers)) return DropAction::None;
    if (source == kGroupBlacklist) return DropAction::UnblockAndAdd;
    if (source == kGroupStrangers) return DropAction::Add;
    return DropAction::Move;
}

OpenRefusal CheckOpen(const BuddyRecord& b) {
    // Wins over pending, so a buddy that is both is reported as blacklisted.
    if (b.groupName == kGroupBlacklist) return OpenRefusal::Blacklisted;
    if (b.pending) return OpenRefusal::Pending;
    return OpenRefusal::None;
}

QString OpenRefusalText(OpenRefusal refusal) {
    switch (refusal) {
    case OpenRefusal::Blacklisted:
        return QStringLiteral("该用户在黑名单中，不能向他发送数据");
    case OpenRefusal::Pending:
        return QStringLiteral("对方还未同意您的加好友请求，不能向他发送信息");
    case OpenRefusal::None:
        break;
    }
    return {};
}

MoveCheck CheckMove(const QString& source, const QString& target) {
    if (target.isEmpty()) return MoveCheck::NoTarget;
    if (target == source) return MoveCheck::SameGroup;
    // Refused here although a drop may do it: DecideDrop turns the same target into a block.
    if (target == kGroupBlacklist) return MoveCheck::IntoBlacklist;
    if (target == kGroupStrangers) return MoveCheck::IntoStrangers;
    return MoveCheck::Ok;
}

QString MoveRefusalText(MoveCheck check) {
    switch (check) {
    case MoveCheck::NoTarget:
        return QStringLiteral("没有选择新分组");
    case MoveCheck::SameGroup:
        return QStringLiteral("原分组和目标分组一样");
    case MoveCheck::IntoBlacklist:
        return QStringLiteral("不能这样移动用户进黑名单");
    case MoveCheck::IntoStrangers:
        return QStringLiteral("不能这样移动用户进陌生人");
    case MoveCheck::Ok:
        break;
    }
    return {};
}

int WheelSteps(int angleDelta) {
    // Division cuts towards zero: -240 gives -2, while a turn of 60 gives 0 and is not saved up.
    return angleDelta / 120;
}

int DragScrollStep(int y, int height) {
    // In a height of 200, y from 0 to 19 gives -1 and y from 180 gives 1. Points beyond an edge
    // count with that edge, so scrolling goes on when the pointer leaves the list.
    if (y < 20) return -1;
    if (y >= height - 20) return 1;
    return 0;
}

} // namespace buddylist
