// The buddy list in the main window, driven as a user drives it: expanding,
// selecting, dragging a buddy onto another group with the stanza each drop
// sends, double-clicks that are refused, the commands with their refusals,
// tips, the wheel, and a rebuild that forgets hover, selection and drag.
#include "main_test_support.h"

#include "app/command_ids.h"
#include "main/buddy_list_wnd.h"

#include <QSignalSpy>

using namespace maintest;
using namespace buddylist;

namespace {

// Plays mouse, wheel and command input on the list of a real main window and checks the result in
// three places: the stanzas in m_sent, the message boxes in m_boxes and the roster in theApp().
// SetUp brings in contacts of different standing, has the list rebuilt and then empties m_sent.
// RowOf and HeaderOf turn an identifier or group name into a point of the current layout, so a
// point is good only until rows move; Drag builds a whole press, hold, move and release on such
// points. New roster data goes in with Feed, and WM_IM_BUDDYLIST posted after it makes the list
// rebuild from it.
class BuddyList : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // Each contact serves a different case: 10002 has no group and so appears under
        // kGroupMyBuddies, 10004 has not yet accepted the request, and 10005 is the one member
        // through which 同事 exists.
        Feed("<iq type='result' id='r1'><query xmlns='jabber:iq:roster'>"
             "<item jid='10002@vesk' name='Bob' subscription='both'/>"
             "<item jid='10004@vesk' subscription='none' ask='subscribe'/>"
             "<item jid='10005@vesk' name='Eve' subscription='both'><group>同事</group></item>"
             "</query></iq>");
        // 10009 stands in the blacklist only, not in the roster above, so unblocking him by a drag
        // also has to add him and ask for a subscription.
        Feed("<iq type='set' id='b1'><query xmlns='jabber:iq:blacklist'>"
             "<item jid='10009@vesk' status='block'/></query></iq>");
        // The stranger arrives in no stanza: he is put straight into the agent's groups, inside a
        // call on the session that owns the agent.
        theApp().Session().Call([](vesk_agent* agent) {
            vesk_contacts_add_stranger(vesk_agent_get_groups(agent), "10003@vesk");
        });
        Post(WM_IM_BUDDYLIST);
        m_list = m_main->BuddyList();
        ASSERT_NE(m_list, nullptr);
        // The list's menus are replaced by a record of their kind, so a right click in a test
        // returns at once and leaves an entry in m_menus.
        m_list->SetMenuShower([this](MenuKind kind, CBuddyListWnd*) { m_menus.push_back(kind); });
        // A collapsed group has no member rows in the layout, and RowOf could not find its
        // buddies. Hence every group is opened before the Relayout below.
        for (const auto& g : theApp().m_roster.m_groupList)
            g->expanded = 1;
        // At 400 pixels the rows end well above the bottom, which leaves the point (5, 395) as the
        // empty space that some tests click.
        m_list->resize(240, 400);
        m_list->Relayout();
        m_list->SetDragDelay(kDragDelayMs);
        // This comes last, so that nothing sent during the setup counts in the exact stanza
        // numbers the tests expect.
        m_sent.clear();
    }
    // The drag delay, shortened so the tests hold the button only briefly.
    static constexpr int kDragDelayMs = 5;
    // The comparison is strict and in whole milliseconds: with a delay of 5 the wait ends when 6
    // have passed, so the list's own delay is over by then.
    static void HoldPastDragDelay() {
        QElapsedTimer held;
        held.start();
        testsupport::WaitUntil([&] { return held.elapsed() > kDragDelayMs; });
    }
    // The middle of the row of an identifier in its group, in the list's
    // coordinates.
    QPoint RowOf(const std::string& id, const QString& group) const {
        // A row holds indices, not pointers: row.group counts in m_groupList and row.buddy in that
        // group's buddies. The layout must therefore belong to the present roster. Row rectangles
        // are in content coordinates, and taking off the scroll position gives the point in the
        // widget.
        for (const Row& row : m_list->CurrentLayout().rows) {
            const GroupRecord& g = *theApp().m_roster.m_groupList[size_t(row.group)];
            if (g.name != group) continue;
            // An empty identifier asks for the group's header. Headers are told apart before
            // row.buddy is used as an index, which only a member's row needs.
            if (id.empty() && row.header)
                return row.rect.center() - QPoint(0, m_list->ScrollPosition());
            if (!row.header && g.buddies[size_t(row.buddy)]->fullId == id)
                return row.rect.center() - QPoint(0, m_list->ScrollPosition());
        }
        // The failure is not fatal: the test goes on with the point (0, 0), so later failures in
        // the same test may merely follow from this one.
        ADD_FAILURE() << "no row for " << id;
        return {};
    }
    QPoint HeaderOf(const QString& group) const { return RowOf("", group); }
    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(m_list, Qt::LeftButton, {}, from);
        HoldPastDragDelay();
        // The move is built by hand to state exactly what a drag looks like: no button changed,
        // but the left one is held down.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), m_list->mapToGlobal(QPointF(to)),
                         Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(m_list, &move);
        // Checked before the release, because a drop that sends nothing would look the same as a
        // drag that never began.
        EXPECT_TRUE(m_list->IsDragging());
        QTest::mouseRelease(m_list, Qt::LeftButton, {}, to);
    }
    CBuddyListWnd* m_list = nullptr;
    std::vector<MenuKind> m_menus;
};

} // namespace

// The cases run one after another on the same list. 10002 is looked up in kGroupMyBuddies again
// after he was dropped on the blacklist, so a drop must only send its stanzas and leave the row
// where it is until the roster is rebuilt.
TEST_F(BuddyList, DropsSendTheirStanzas) {
    const QString work = QStringLiteral("同事");
    struct Case {
        const char* name;
        std::string id;
        QString from;
        QString to;
        std::vector<std::string> sent;
    } cases[] = {
        {"onto its own group", "10002@vesk", kGroupMyBuddies, kGroupMyBuddies, {}},
        {"onto the strangers", "10002@vesk", kGroupMyBuddies, kGroupStrangers, {}},
        {"onto the blacklist: blocked",
         "10002@vesk",
         kGroupMyBuddies,
         kGroupBlacklist,
         {"type='unavailable'", "type='unsubscribe'", "jabber:iq:blacklist"}},
        {"between groups: moved", "10002@vesk", kGroupMyBuddies, work, {"jabber:iq:roster"}},
        {"a stranger: asked for",
         "10003@vesk",
         kGroupStrangers,
         work,
         {"jabber:iq:roster", "type='subscribe'"}},
        {"out of the blacklist: unblocked and asked for",
         "10009@vesk",
         kGroupBlacklist,
         work,
         {"jabber:iq:blacklist", "jabber:iq:roster", "type='subscribe'"}},
    };
    for (const Case& c : cases) {
        m_sent.clear();
        Drag(RowOf(c.id, c.from), HeaderOf(c.to));
        EXPECT_FALSE(m_list->IsDragging()) << c.name;
        // The number must match exactly, and a mismatch ends the test here, before m_sent is
        // indexed. Each expected piece is then looked for in the stanza at the same position,
        // which fixes the order too.
        ASSERT_EQ(m_sent.size(), c.sent.size()) << c.name;
        for (size_t i = 0; i < c.sent.size(); ++i)
            EXPECT_NE(m_sent[i].find(c.sent[i]), std::string::npos) << c.name << ": " << m_sent[i];
    }
    // The move names the target group, a member-less one is taken out.
    theApp().m_roster.m_emptyGroups = {work};
    m_sent.clear();
    // The target is a buddy's row this time, not a header: a drop on 10005 counts as a drop on his
    // group 同事.
    Drag(RowOf("10002@vesk", kGroupMyBuddies), RowOf("10005@vesk", work));
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_NE(m_sent[0].find("<group>同事</group>"), std::string::npos) << m_sent[0];
    EXPECT_TRUE(theApp().m_roster.m_emptyGroups.empty());
}

TEST_F(BuddyList, HeadersToggleAndRowsSelect) {
    // Taken while all groups are open, so that closing one must lower the count.
    const int before = int(m_list->CurrentLayout().rows.size());
    QTest::mouseClick(m_list, Qt::LeftButton, {}, HeaderOf(kGroupMyBuddies));
    EXPECT_EQ(theApp().m_roster.FindGroup(kGroupMyBuddies)->expanded, 0);
    EXPECT_LT(int(m_list->CurrentLayout().rows.size()), before);
    QTest::mouseClick(m_list, Qt::LeftButton, {}, HeaderOf(kGroupMyBuddies));
    // The point is computed after both toggles, since closing and opening a group can shift the
    // rows of the others.
    QTest::mouseClick(m_list, Qt::LeftButton, {}, RowOf("10005@vesk", QStringLiteral("同事")));
    std::string id;
    // GetSelectedId returns 0 and fills the identifier when a buddy is selected, and -1 when none
    // is, as after the click on empty space below.
    ASSERT_EQ(m_list->GetSelectedId(&id), 0);
    EXPECT_EQ(id, "10005@vesk");
    QTest::mouseClick(m_list, Qt::LeftButton, {}, QPoint(5, 395)); // empty space
    EXPECT_EQ(m_list->GetSelectedId(&id), -1);
}

TEST_F(BuddyList, DoubleClicksThatAreRefused) {
    QSignalSpy open(m_list, &CBuddyListWnd::OpenChatRequested);
    QTest::mouseDClick(m_list, Qt::LeftButton, {}, RowOf("10009@vesk", kGroupBlacklist));
    QTest::mouseDClick(m_list, Qt::LeftButton, {}, RowOf("10004@vesk", kGroupMyBuddies));
    EXPECT_EQ(m_boxes, (std::vector<std::string>{"该用户在黑名单中，不能向他发送数据",
                                                 "对方还未同意您的加好友请求，不能向他发送信息"}));
    // Counted before the accepted double-click, so the single signal seen afterwards can only be
    // Bob's.
    EXPECT_EQ(open.count(), 0);
    QTest::mouseDClick(m_list, Qt::LeftButton, {}, RowOf("10002@vesk", kGroupMyBuddies));
    EXPECT_EQ(open.count(), 1);
    // The main window opens the selection's chat.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_main->ChatWindowCount() == 1; }, 3000));
}

TEST_F(BuddyList, TipsArePlainTextOfTheRow) {
    BuddyRecord* bob = theApp().m_roster.FindBuddyById("10002@vesk");
    // The signature is written straight into the record and contains markup on purpose: the tags
    // must come out in the tip as typed.
    bob->signature = QStringLiteral("<i>在开会</i>");
    const QPoint row = RowOf("10002@vesk", kGroupMyBuddies);
    EXPECT_EQ(m_list->TipTextAt(row), QStringLiteral("Bob (<i>在开会</i>)   -- 短信留言"));
    // The tip depends on the column as well as the row: 5 pixels from the right edge, at x = 235,
    // only the text of the message mark is left.
    EXPECT_EQ(m_list->TipTextAt(QPoint(m_list->width() - 5, row.y())), QStringLiteral("短信留言"));
    EXPECT_EQ(m_list->TipTextAt(HeaderOf(kGroupMyBuddies)), QString());
}

TEST_F(BuddyList, ARebuildForgetsHoverSelectionAndDrag) {
    const QPoint row = RowOf("10002@vesk", kGroupMyBuddies);
    QTest::mouseMove(m_list, row);
    EXPECT_EQ(m_list->HoveredId(), "10002@vesk");
    QTest::mousePress(m_list, Qt::LeftButton, {}, row);
    HoldPastDragDelay();
    // Five pixels down with the button held, after the delay, is enough to start the drag. The
    // drag must be running when the rebuild comes, or the test would prove nothing.
    QMouseEvent move(QEvent::MouseMove, QPointF(row + QPoint(0, 5)),
                     m_list->mapToGlobal(QPointF(row + QPoint(0, 5))), Qt::NoButton, Qt::LeftButton,
                     {});
    QCoreApplication::sendEvent(m_list, &move);
    ASSERT_TRUE(m_list->IsDragging());
    // A roster push meanwhile rebuilds the roster: the records go.
    Feed("<iq type='set' id='p9'><query xmlns='jabber:iq:roster'>"
         "<item jid='10006@vesk' subscription='both'/></query></iq>");
    Post(WM_IM_BUDDYLIST);
    EXPECT_FALSE(m_list->IsDragging());
    EXPECT_TRUE(m_list->HoveredId().empty());
    EXPECT_EQ(m_list->GetSelectedId(nullptr), -1);
    m_sent.clear();
    // A live drag released on the blacklist header would send three stanzas, as in
    // DropsSendTheirStanzas; an empty m_sent shows that the drag was really given up.
    QTest::mouseRelease(m_list, Qt::LeftButton, {}, HeaderOf(kGroupBlacklist));
    EXPECT_TRUE(m_sent.empty()) << "the dropped row no longer exists";
}

TEST_F(BuddyList, WheelScrollsOnlyWhenTheContentIsHigher) {
    EXPECT_EQ(m_list->ScrollPosition(), 0);
    // 60 pixels are less than the content needs, so there is something to scroll.
    m_list->resize(240, 60);
    m_list->Relayout();
    // A wheel notch is 120 units, so -240 means two notches down.
    QWheelEvent down(QPointF(10, 10), m_list->mapToGlobal(QPointF(10, 10)), QPoint(),
                     QPoint(0, -240), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(m_list, &down);
    EXPECT_GT(m_list->ScrollPosition(), 0);
    // Four notches up after two down: the position must stop at 0 and not become negative.
    QWheelEvent up(QPointF(10, 10), m_list->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 480),
                   Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(m_list, &up);
    EXPECT_EQ(m_list->ScrollPosition(), 0);
}

TEST_F(BuddyList, CommandsWithTheirRefusalsAndStanzas) {
    const QString work = QStringLiteral("同事");
    // The commands take their target from the selection. This one click serves the whole table, so
    // no command in it may lose the selection.
    QTest::mouseClick(m_list, Qt::LeftButton, {}, RowOf("10002@vesk", kGroupMyBuddies));
    // The field answer is what the prompt for a group or nickname returns, nullopt standing for no
    // answer, and boxAnswer is the button of the message box: 1 goes on, 2 cancels, as the two
    // block cases show.
    struct Case {
        const char* name;
        int command;
        std::optional<QString> answer;
        int boxAnswer;
        std::vector<std::string> boxes;
        std::vector<std::string> sent;
    } cases[] = {
        {"move into the blacklist",
         kCmdMoveToGroup,
         kGroupBlacklist,
         1,
         {"不能这样移动用户进黑名单"},
         {}},
        {"move into its own group",
         kCmdMoveToGroup,
         kGroupMyBuddies,
         1,
         {"原分组和目标分组一样"},
         {}},
        {"move", kCmdMoveToGroup, work, 1, {}, {"jabber:iq:roster"}},
        {"nickname", kCmdEditNickname, QStringLiteral("老鲍"), 1, {}, {"name='老鲍'"}},
        {"block, cancelled", kCmdBlock, std::nullopt, 2, {"您真的要将该好友放入黑名单吗"}, {}},
        {"block",
         kCmdBlock,
         std::nullopt,
         1,
         {"您真的要将该好友放入黑名单吗"},
         {"type='unavailable'", "type='unsubscribe'", "jabber:iq:blacklist"}},
        {"history", kCmdChatHistory, std::nullopt, 1, {}, {}},
    };
    for (const Case& c : cases) {
        m_boxes.clear();
        m_sent.clear();
        m_factory.m_groupAnswer = c.answer;
        m_boxAnswer = c.boxAnswer;
        m_list->OnCommand(c.command);
        EXPECT_EQ(m_boxes, c.boxes) << c.name;
        ASSERT_EQ(m_sent.size(), c.sent.size()) << c.name;
        for (size_t i = 0; i < c.sent.size(); ++i)
            EXPECT_NE(m_sent[i].find(c.sent[i]), std::string::npos) << c.name << ": " << m_sent[i];
    }
    // The history case sends no stanza and shows no box, so its effect is checked here; it is the
    // last case and must be the last log entry.
    EXPECT_EQ(m_log.back(), "history 10002@vesk");
    // The new nickname is in the record although the test fed no roster reply, so the command
    // changes the local record as well as sending the stanza.
    EXPECT_EQ(theApp().m_roster.FindBuddyById("10002@vesk")->nickname, QStringLiteral("老鲍"));

    // Groups: a special name is refused, a new group is kept without members
    // until the roster brings one, a group with members is not deleted.
    m_boxAnswer = 1;
    for (const char* name : {"qq", "黑名单"}) {
        m_boxes.clear();
        m_factory.m_groupAnswer = QString::fromUtf8(name);
        m_list->OnCommand(kCmdNewGroup);
        EXPECT_EQ(m_boxes, (std::vector<std::string>{"您所选择的组名为特殊组名，不能修改!"}))
            << name;
    }
    m_factory.m_groupAnswer = QStringLiteral("家人");
    m_list->OnCommand(kCmdNewGroup);
    EXPECT_NE(theApp().m_roster.FindGroup(QStringLiteral("家人")), nullptr);
    // A group without members is in no roster item, so its name is kept in m_emptyGroups. The
    // rebuild posted next must bring the group back from there.
    EXPECT_EQ(theApp().m_roster.m_emptyGroups, (std::vector<QString>{QStringLiteral("家人")}));
    Post(WM_IM_BUDDYLIST);
    EXPECT_NE(theApp().m_roster.FindGroup(QStringLiteral("家人")), nullptr)
        << "kept by the rebuild";

    // A right click on a header makes that group the target of the group commands. 同事 still holds
    // 10005, so deleting it is refused.
    QTest::mouseClick(m_list, Qt::RightButton, {}, HeaderOf(work));
    m_boxes.clear();
    m_list->OnCommand(kCmdDeleteGroup);
    EXPECT_EQ(m_boxes, (std::vector<std::string>{"请先清空该组所有好友，该组会自动删除"}));
    QTest::mouseClick(m_list, Qt::RightButton, {}, HeaderOf(QStringLiteral("家人")));
    m_list->OnCommand(kCmdDeleteGroup);
    // Delivers what the deletion has queued, so that the lookup below sees the roster after it.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(theApp().m_roster.FindGroup(QStringLiteral("家人")), nullptr);
}

TEST_F(BuddyList, RightPressesAskForTheirMenus) {
    QTest::mouseClick(m_list, Qt::RightButton, {}, HeaderOf(kGroupMyBuddies));
    QTest::mouseClick(m_list, Qt::RightButton, {}, HeaderOf(QStringLiteral("同事")));
    QTest::mouseClick(m_list, Qt::RightButton, {}, RowOf("10009@vesk", kGroupBlacklist));
    QTest::mouseClick(m_list, Qt::RightButton, {}, RowOf("10003@vesk", kGroupStrangers));
    QTest::mouseClick(m_list, Qt::RightButton, {}, RowOf("10004@vesk", kGroupMyBuddies));
    QTest::mouseClick(m_list, Qt::RightButton, {}, RowOf("10002@vesk", kGroupMyBuddies));
    QTest::mouseClick(m_list, Qt::RightButton, {}, QPoint(5, 395));
    EXPECT_EQ(m_menus,
              (std::vector<MenuKind>{MenuKind::NewGroupOnly, MenuKind::Group, MenuKind::Blacklist,
                                     MenuKind::Stranger, MenuKind::UnreadBuddy, MenuKind::Buddy,
                                     MenuKind::NewGroupOnly}));
    // The buddy's right press selects him: the menu's commands act on him.
    std::string id;
    // The last right click went to empty space, yet 10002 is still selected: unlike a left click
    // there, a right one leaves the selection alone.
    m_list->GetSelectedId(&id);
    EXPECT_EQ(id, "10002@vesk");
}

TEST_F(BuddyList, FaceSizesAndTheirRows) {
    EXPECT_EQ(m_list->Mode(), kModeLarge);
    // Kept as a number, because the command below changes the layout it is read from.
    const int large = m_list->CurrentLayout().contentHeight;
    m_list->OnCommand(kCmdFaceSize);
    EXPECT_EQ(m_list->Mode(), kModeSmall);
    EXPECT_LT(m_list->CurrentLayout().contentHeight, large);
}
