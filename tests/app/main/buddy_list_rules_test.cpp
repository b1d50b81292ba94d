// The buddy list's rules: layout and hit test, icons and tips, menus, the
// drop table and the refusals.
#include "main/buddy_list_rules.h"

#include <gtest/gtest.h>

using namespace buddylist;

namespace {

// An online-or-not record of one fixed person. The identifier is the same each time, so a test
// that needs several buddies has to set fullId itself.
BuddyRecord Buddy(const QString& group, int status, int terminal = 1, bool voice = false) {
    BuddyRecord b;
    b.fullId = "10002@vesk";
    b.number = QStringLiteral("10002");
    b.nickname = QStringLiteral("Bob");
    b.groupName = group;
    b.status = status;
    b.terminalType = terminal;
    b.voiceCapable = voice;
    return b;
}

} // namespace

TEST(BuddyListLayout, HeadersAndRowsOfExpandedGroups) {
    CRosterModel roster;
    // The second argument is the expanded state: this group shows its members, the strangers below
    // stay folded.
    roster.AddGroup(kGroupMyBuddies, 1);
    roster.AddGroup(kGroupStrangers, 0);
    // Each buddy is filed in both groups, because AddBuddyToGroup goes by groupName. The strangers
    // therefore have two members as well, and a layout that ignored the folded state would give
    // six rows and not four.
    for (const char* n : {"1", "2"}) {
        BuddyRecord b = Buddy(kGroupMyBuddies, 1);
        b.fullId = std::string(n) + "@vesk";
        roster.AddBuddyToGroup(b);
        b.groupName = kGroupStrangers;
        roster.AddBuddyToGroup(b);
    }
    const Layout l = LayoutRoster(roster, 200, 38);
    ASSERT_EQ(l.rows.size(), 4u); // header, two rows, header (collapsed group)
    EXPECT_TRUE(l.rows[0].header);
    // With a width of 200 and a row height of 38, a header takes 22. The positions add up: the
    // first row starts at 22, the second at 22 + 38 = 60, the next header at 98, and the content
    // ends at 98 + 22 = 120.
    EXPECT_EQ(l.rows[1].rect, QRect(0, 22, 200, 38));
    EXPECT_EQ(l.rows[2].rect, QRect(0, 60, 200, 38));
    EXPECT_EQ(l.rows[3].rect, QRect(0, 98, 200, 22));
    EXPECT_EQ(l.contentHeight, 120);

    // The points sit on both sides of each border. The top edge of a row belongs to it and the
    // bottom edge to the next: y 21 is still the header, 22 the first row, 59 its last pixel, 60
    // the second row. y 120 equals the content height and x 200 the width, so both are outside.
    struct Case {
        QPoint at;
        int index; // into rows, -1 nothing
    } cases[] = {{{5, 0}, 0},   {{5, 21}, 0},   {{5, 22}, 1},    {{199, 59}, 1}, {{5, 60}, 2},
                 {{5, 119}, 3}, {{5, 120}, -1}, {{200, 30}, -1}, {{-1, 30}, -1}};
    for (const Case& c : cases) {
        // RowAt returns a pointer into the layout's own rows, as the comparison by address below
        // shows, so the pointer is good only as long as that layout is.
        const Row* row = RowAt(l, c.at);
        if (c.index < 0)
            EXPECT_EQ(row, nullptr) << c.at.x() << "," << c.at.y();
        else
            EXPECT_EQ(row, &l.rows[size_t(c.index)]) << c.at.x() << "," << c.at.y();
    }
    EXPECT_EQ(LayoutRoster(CRosterModel(), 200, 38).contentHeight, 0);
}

TEST(BuddyListIcons, TerminalIconsAndTips) {
    // Status is looked at before the terminal: 0 and 7 give SMS even for terminal 2, which is a PC
    // at status 1. The voice flag turns terminal 1 into a voice phone, and terminals 0 and 6 both
    // end as a plain mobile.
    struct Case {
        int status, terminal;
        bool voice;
        TerminalIcon icon;
        const char* kind;
    } cases[] = {
        {0, 2, false, TerminalIcon::Sms, "短信留言"}, // offline: SMS whatever the terminal
        {7, 2, false, TerminalIcon::Sms, "短信留言"}, // invisible too
        {1, 2, false, TerminalIcon::Pc, "PC 用户"},
        {3, 4, false, TerminalIcon::Sms, "短信 用户"},
        {1, 5, false, TerminalIcon::Wap, "WAP 用户"},
        {1, 1, true, TerminalIcon::MobileVoice, "手机语音用户"},
        {1, 6, false, TerminalIcon::Mobile, "手机用户"},
        {1, 0, false, TerminalIcon::Mobile, "手机用户"},
    };
    for (const Case& c : cases) {
        const BuddyRecord b = Buddy(kGroupMyBuddies, c.status, c.terminal, c.voice);
        EXPECT_EQ(TerminalIconFor(b), c.icon) << c.status << "/" << c.terminal;
        EXPECT_EQ(TerminalKindText(b), QString::fromUtf8(c.kind)) << c.status << "/" << c.terminal;
    }
    // The flag chooses the short tip with the terminal kind alone; without it the name comes
    // first.
    BuddyRecord b = Buddy(kGroupMyBuddies, 1, 2);
    EXPECT_EQ(TooltipText(b, true), QStringLiteral("PC 用户"));
    EXPECT_EQ(TooltipText(b, false), QStringLiteral("Bob  -- PC 用户"));
    // The signature goes into the tip exactly as typed, tags included. Whoever displays the text
    // must therefore treat it as plain text. With a signature three spaces stand before the
    // dashes, without one two.
    b.signature = QStringLiteral("<b>忙</b>");
    EXPECT_EQ(TooltipText(b, false), QStringLiteral("Bob (<b>忙</b>)   -- PC 用户"));
    // Status 3 and 5 have a mark, at index 0 and 1; -1 stands for no mark.
    EXPECT_EQ(StatusMarkIndex(3), 0);
    EXPECT_EQ(StatusMarkIndex(5), 1);
    EXPECT_EQ(StatusMarkIndex(1), -1);
}

TEST(BuddyListMenus, ByHeaderAndByRow) {
    // Upper and lower case are mixed on purpose across the two gateway names, as neither form may
    // bring up a menu.
    EXPECT_EQ(MenuForHeader(QStringLiteral("QQ")), MenuKind::None);
    EXPECT_EQ(MenuForHeader(QStringLiteral("msn")), MenuKind::None);
    EXPECT_EQ(MenuForHeader(kGroupMyBuddies), MenuKind::NewGroupOnly);
    EXPECT_EQ(MenuForHeader(kGroupStrangers), MenuKind::NewGroupOnly);
    EXPECT_EQ(MenuForHeader(kGroupBlacklist), MenuKind::NewGroupOnly);
    EXPECT_EQ(MenuForHeader(QStringLiteral("同事")), MenuKind::Group);
    // The group decides here before anything about the buddy himself.
    EXPECT_EQ(MenuForBuddy(Buddy(QStringLiteral("QQ"), 1)), MenuKind::GatewayBuddy);
    EXPECT_EQ(MenuForBuddy(Buddy(kGroupBlacklist, 0)), MenuKind::Blacklist);
    EXPECT_EQ(MenuForBuddy(Buddy(kGroupStrangers, 0)), MenuKind::Stranger);
    // The same group as in the last line; the pending flag alone changes the menu.
    BuddyRecord pending = Buddy(kGroupMyBuddies, 0);
    pending.pending = true;
    EXPECT_EQ(MenuForBuddy(pending), MenuKind::UnreadBuddy);
    EXPECT_EQ(MenuForBuddy(Buddy(kGroupMyBuddies, 1)), MenuKind::Buddy);
}

TEST(BuddyListDrop, Table) {
    const QString work = QStringLiteral("同事");
    // The target is judged first: an empty one, the source itself or the strangers do nothing, and
    // the blacklist blocks whatever the source. Only for an ordinary target does the source
    // matter. A name that merely begins with the strangers' name is also refused, as the row with
    // "2" appended shows.
    struct Case {
        QString source, target;
        DropAction action;
    } cases[] = {
        {kGroupMyBuddies, kGroupMyBuddies, DropAction::None}, // the same group
        {kGroupMyBuddies, QString(), DropAction::None},       // no target
        {kGroupMyBuddies, kGroupStrangers, DropAction::None}, // onto the strangers
        {kGroupMyBuddies, kGroupStrangers + QStringLiteral("2"), DropAction::None},
        {kGroupMyBuddies, kGroupBlacklist, DropAction::Block},
        {kGroupStrangers, kGroupBlacklist, DropAction::Block},
        {kGroupBlacklist, work, DropAction::UnblockAndAdd},
        {kGroupStrangers, work, DropAction::Add},
        {kGroupMyBuddies, work, DropAction::Move},
        {work, kGroupMyBuddies, DropAction::Move},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideDrop(c.source, c.target), c.action)
            << c.source.toStdString() << " -> " << c.target.toStdString();
}

TEST(BuddyListRefusals, OpenMoveAndSpecialNames) {
    // The buddy has status 1, so the refusal comes from the group and not from his being away.
    EXPECT_EQ(CheckOpen(Buddy(kGroupBlacklist, 1)), OpenRefusal::Blacklisted);
    BuddyRecord pending = Buddy(kGroupMyBuddies, 1);
    pending.pending = true;
    EXPECT_EQ(CheckOpen(pending), OpenRefusal::Pending);
    EXPECT_EQ(OpenRefusalText(OpenRefusal::Pending),
              QStringLiteral("对方还未同意您的加好友请求，不能向他发送信息"));
    // A stranger at status 0 can still be written to.
    EXPECT_EQ(CheckOpen(Buddy(kGroupStrangers, 0)), OpenRefusal::None);

    const QString work = QStringLiteral("同事");
    EXPECT_EQ(CheckMove(work, QString()), MoveCheck::NoTarget);
    EXPECT_EQ(CheckMove(work, work), MoveCheck::SameGroup);
    // Here the blacklist is refused as a target, while DecideDrop answers the same pair with
    // Block: blocking has its own command and its own drop, and is not a kind of move.
    EXPECT_EQ(CheckMove(work, kGroupBlacklist), MoveCheck::IntoBlacklist);
    EXPECT_EQ(CheckMove(work, kGroupStrangers), MoveCheck::IntoStrangers);
    EXPECT_EQ(CheckMove(work, kGroupMyBuddies), MoveCheck::Ok);
    EXPECT_EQ(MoveRefusalText(MoveCheck::SameGroup), QStringLiteral("原分组和目标分组一样"));

    // The gateway names match in any case. The match covers the whole name, so "qq2" below is an
    // ordinary group, and the empty name is not special either.
    for (const char* name : {"qq", "QQ", "Msn", "我的好友", "黑名单", "陌生人"})
        EXPECT_TRUE(IsSpecialGroupName(QString::fromUtf8(name))) << name;
    for (const char* name : {"qq2", "同事", ""})
        EXPECT_FALSE(IsSpecialGroupName(QString::fromUtf8(name))) << name;
}

TEST(BuddyListScroll, WheelAndDragEdges) {
    // One step is 120 units and the rest is cut off: -360 gives -3, while 60 gives 0.
    EXPECT_EQ(WheelSteps(120), 1);
    EXPECT_EQ(WheelSteps(-360), -3);
    EXPECT_EQ(WheelSteps(60), 0);
    // The scrolling zones are 20 pixels deep. In a height of 300, y 0 to 19 scrolls up, 280 and
    // beyond scrolls down, and 20 to 279 leaves the list still.
    EXPECT_EQ(DragScrollStep(19, 300), -1);
    EXPECT_EQ(DragScrollStep(20, 300), 0);
    EXPECT_EQ(DragScrollStep(279, 300), 0);
    EXPECT_EQ(DragScrollStep(280, 300), 1);
}
