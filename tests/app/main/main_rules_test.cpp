// The main window's rules: placement, docking, shape, the mouse map, the
// blink and address machines, the tray clicks and the server-error table.
#include "main/main_rules.h"

#include "app/command_ids.h"

#include <gtest/gtest.h>

using namespace mainrules;

namespace {
// Takes the four edges, whereas QRect takes a position and a size: Rect(100, 50, 400, 700) is the
// same area as QRect(100, 50, 300, 650).
RectRecord Rect(int l, int t, int r, int b) {
    return RectRecord{l, t, r, b};
}
const QRect kWork(0, 0, 1280, 1000);
const QSize kDesign(kDesignWidth, kDesignHeight);
} // namespace

// Each row gives a stored rectangle and what placement makes of it. With nothing stored the window
// goes to x = 997 * 2 / 3 = 664 and y = 418 / 2 = 209 at the design size. A stored left or top
// that lies beyond the work area goes back to 0 on that axis alone, the other axis and the size
// being kept, and a size below the design size is raised to it.
TEST(MainPlacement, StoredOrDefault) {
    struct Case {
        const char* name;
        RectRecord stored;
        QRect expected;
        // Expected to be true just for the default placement; a stored rectangle that had to be
        // corrected still reports false.
        bool store;
    } cases[] = {
        {"nothing stored: two thirds across, half down", Rect(0, 0, 0, 0),
         QRect((1280 - 283) * 2 / 3, (1000 - 582) / 2, 283, 582), true},
        {"stored", Rect(100, 50, 400, 700), QRect(100, 50, 300, 650), false},
        {"left beyond the right edge", Rect(1500, 50, 1800, 700), QRect(0, 50, 300, 650), false},
        {"top below the bottom", Rect(100, 1200, 400, 1850), QRect(100, 0, 300, 650), false},
        {"smaller than the minimum", Rect(10, 10, 110, 110), QRect(10, 10, 283, 582), false},
    };
    for (const Case& c : cases) {
        const Placement p = PlaceMainWindow(c.stored, kWork, kDesign);
        EXPECT_EQ(p.rect, c.expected) << c.name;
        EXPECT_EQ(p.store, c.store) << c.name;
    }
}

// The default is computed from the work area's own origin and size, as with a panel at the left or
// top: x = 100 + 897 * 2 / 3 = 698 and y = 30 + 388 / 2 = 224.
TEST(MainPlacement, WorkAreaOffsetCounts) {
    const Placement p = PlaceMainWindow(Rect(0, 0, 0, 0), QRect(100, 30, 1180, 970), kDesign);
    EXPECT_EQ(p.rect.topLeft(), QPoint(100 + (1180 - 283) * 2 / 3, 30 + (970 - 582) / 2));
}

TEST(MainShape, RoundedCorners) {
    const QRegion r = RoundedWindowRegion(QSize(283, 582));
    EXPECT_EQ(r.boundingRect(), QRect(0, 0, 283, 582));
    // A 283 by 582 window ends at pixel (282, 581), so these are the four outermost corner pixels
    // plus one a step further in on the diagonal.
    for (QPoint p : {QPoint(0, 0), QPoint(282, 0), QPoint(0, 581), QPoint(282, 581), QPoint(1, 1)})
        EXPECT_FALSE(r.contains(p)) << p.x() << "," << p.y();
    // Six pixels along an edge from a corner the outline is already full, and (4, 4) lies inside
    // the curve.
    for (QPoint p : {QPoint(6, 0), QPoint(0, 6), QPoint(141, 291), QPoint(276, 581),
                     QPoint(282, 575), QPoint(4, 4)})
        EXPECT_TRUE(r.contains(p)) << p.x() << "," << p.y();
    // A size without width gives an empty region, not a degenerate outline.
    EXPECT_TRUE(RoundedWindowRegion(QSize(0, 10)).isEmpty());
}

// Several areas overlap, so the rows pin which test comes first as well as where each area ends.
// The caption band still holds at y = 34 and no longer at 35; the status band holds from 46 to 94
// at least. Both reach to the left border and win over sizing there.
TEST(MainMouse, PressesInOrder) {
    const QSize c(300, 600);
    struct Case {
        QPoint at;
        bool attachment;
        Press press;
    } cases[] = {
        {{50, 500}, true, Press::AttachmentMenu}, // B-100 within B-112..B-93
        {{50, 500}, false, Press::None},
        {{1, 1}, false, Press::Caption}, // the band wins over the corner
        {{150, 34}, false, Press::Caption},
        {{150, 35}, false, Press::None},
        {{150, 46}, false, Press::StatusMenu},
        {{150, 94}, false, Press::StatusMenu},
        {{1, 60}, false, Press::StatusMenu}, // the band wins over the border
        {{0, 598}, false, Press::SizeBottomLeft},
        {{299, 599}, false, Press::SizeBottomRight},
        {{0, 300}, false, Press::SizeLeft},
        {{297, 300}, false, Press::SizeRight},
        {{150, 597}, false, Press::SizeBottom},
        {{150, 300}, false, Press::None},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ClassifyPress(k.at, c, k.attachment), k.press) << k.at.x() << "," << k.at.y();
    // A corner yields two edge flags together; a press that does not size yields none, so the
    // result can be tested for emptiness.
    EXPECT_EQ(EdgesOf(Press::SizeBottomLeft), Qt::BottomEdge | Qt::LeftEdge);
    EXPECT_EQ(EdgesOf(Press::Caption), Qt::Edges());
}

// The cursor map is separate from the press map: the top corners show diagonal sizing shapes here,
// while a press at (1, 1) is a caption press.
TEST(MainMouse, Cursors) {
    const QSize c(300, 600);
    EXPECT_EQ(CursorAt({0, 0}, c), CursorShape::SizeFDiag);
    EXPECT_EQ(CursorAt({299, 0}, c), CursorShape::SizeBDiag);
    EXPECT_EQ(CursorAt({0, 300}, c), CursorShape::SizeHor);
    EXPECT_EQ(CursorAt({150, 599}, c), CursorShape::SizeVer);
    EXPECT_EQ(CursorAt({150, 60}, c), CursorShape::Hand);
    EXPECT_EQ(CursorAt({3, 60}, c), CursorShape::Arrow); // not more than 3 from the edge
    EXPECT_EQ(CursorAt({150, 300}, c), CursorShape::Arrow);
}

// The class counts ticks and knows no clock; 7200 ticks make an hour at two ticks a second.
TEST(MainBlink, ButtonBlinksForAnHourThenRests) {
    CButtonBlink blink;
    auto s = blink.Tick(false);
    EXPECT_EQ(s.face, CButtonBlink::Face::Hover);
    s = blink.Tick(false);
    EXPECT_EQ(s.face, CButtonBlink::Face::Pressed);
    EXPECT_FALSE(s.stop);
    // Two ticks are already spent. With a maximum of 7200, i runs from 2 to 7198, which is 7197
    // more, so 7199 ticks pass without a stop and the next one must end the blinking.
    for (int i = 2; i < CButtonBlink::kMaxCount - 1; ++i)
        ASSERT_FALSE(blink.Tick(false).stop) << i;
    s = blink.Tick(false); // the 7200th
    EXPECT_TRUE(s.stop);
    EXPECT_EQ(s.face, CButtonBlink::Face::Normal);
    EXPECT_FALSE(s.repaintDrift);

    // Starts the count again, so that the stop below comes from the argument and not from the
    // used-up count. Only this kind of stop asks for the drift repaint.
    blink.Reset();
    s = blink.Tick(true);
    EXPECT_TRUE(s.stop);
    EXPECT_TRUE(s.repaintDrift);
}

TEST(MainBlink, TrayBlinksUntilTheListIsEmpty) {
    CTrayBlink blink;
    // Far more ticks than the button's maximum, to show that the tray has no such limit. The first
    // tick blanks the icon and the next shows it again.
    for (int i = 0; i < 20000; ++i) {
        const auto s = blink.Tick(false);
        ASSERT_FALSE(s.stop);
        ASSERT_EQ(s.blank, i % 2 == 0);
    }
    EXPECT_TRUE(blink.Tick(true).stop);
}

// The arguments are, in order, logged in, HTTP-proxy mode and address present. The tick before
// login must not use up the report: the next one, logged in and still without an address, has to
// answer true.
TEST(MainAddressWatch, AwayOncePerLossOnlyWhileLoggedIn) {
    CAddressWatch w;
    EXPECT_FALSE(w.Tick(false, false, false)); // not logged in
    EXPECT_TRUE(w.Tick(true, false, false));   // lost
    EXPECT_FALSE(w.Tick(true, false, false));  // still lost: once
    EXPECT_FALSE(w.Tick(true, false, true));   // back
    EXPECT_TRUE(w.Tick(true, false, false));   // lost again
    // A fresh watch, because one that had already reported its loss would answer false for that
    // reason alone.
    CAddressWatch http;
    EXPECT_FALSE(http.Tick(true, true, false)); // HTTP-proxy mode has no stream socket
}

TEST(MainTray, ClicksByState) {
    using M = TrayMouse;
    using A = TrayAction;
    struct Case {
        bool loggedIn;
        M mouse;
        bool mainVisible, driftVisible, unread;
        A action;
        // Expected with ToDrift and ToMain only, the answers that swap the visible window.
        bool restore;
    } cases[] = {
        {false, M::LeftDoubleClick, false, false, false, A::ShowLoginDialog, false},
        {false, M::RightDown, false, false, false, A::ShowMenu, false},
        {false, M::LeftDown, false, false, true, A::None, false},
        {true, M::LeftDown, false, false, true, A::OpenOldestUnread, false},
        {true, M::LeftDown, true, false, true, A::None, false},
        {true, M::LeftDown, false, false, false, A::None, false},
        {true, M::RightDown, true, false, false, A::ShowMenu, false},
        {true, M::LeftDoubleClick, false, false, true, A::None, false}, // both hidden, unread
        {true, M::LeftDoubleClick, true, false, false, A::ToDrift, true},
        {true, M::LeftDoubleClick, false, true, true, A::ToMain, true},
        {true, M::LeftDoubleClick, false, false, false, A::ToMain, true},
    };
    for (const Case& c : cases) {
        const TrayAnswer a =
            DecideTray(c.loggedIn, c.mouse, c.mainVisible, c.driftVisible, c.unread);
        // The rows have no names, so the pointer difference prints the index of the failing row.
        EXPECT_EQ(a.action, c.action) << &c - cases;
        EXPECT_EQ(a.restoreIcon, c.restore) << &c - cases;
    }
}

// The text is looked at before the code: 600 restarts with a text and is ignored without one. 404
// stands for a code without a rule of its own, whose text is simply shown.
TEST(MainServerErrors, Table) {
    using A = ServerErrorAction;
    const QString t = QStringLiteral("text");
    struct Case {
        int code;
        QString text;
        A action;
    } cases[] = {
        {600, t, A::Restart},    {506, t, A::Restart},      {401, t, A::EndSession},
        {411, t, A::EndSession}, {502, t, A::QqGatewayOff}, {601, t, A::MsnGatewayOff},
        {0, t, A::DebugOnly},    {404, t, A::ShowText},     {600, QString(), A::Ignore},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyServerError(c.code, c.text), c.action) << c.code;
}

TEST(MainStatus, CommandsTextsAndIcons) {
    // A command maps to two numbers, the presence for the agent and the code for the icon. An
    // unknown command, such as 1 below, gives presence 0.
    EXPECT_EQ(StatusForCommand(kCmdStatusOnline).presence, 1);
    EXPECT_EQ(StatusForCommand(kCmdStatusAway).code, 3);
    // Busy is "dnd" (5) towards the agent and 6 for the tray icon.
    EXPECT_EQ(StatusForCommand(kCmdStatusBusy).presence, 5);
    EXPECT_EQ(StatusForCommand(kCmdStatusBusy).code, 6);
    EXPECT_EQ(StatusForCommand(kCmdStatusInvisible).code, 7);
    EXPECT_EQ(StatusForCommand(1).presence, 0);
    // Busy is looked up here by 5, its presence, not by its icon code 6. 3 and 4 share one text,
    // as do 0 and 1.
    EXPECT_EQ(StatusText(3), QStringLiteral("离开"));
    EXPECT_EQ(StatusText(4), QStringLiteral("离开"));
    EXPECT_EQ(StatusText(5), QStringLiteral("忙碌"));
    EXPECT_EQ(StatusText(7), QStringLiteral("隐身"));
    EXPECT_EQ(StatusText(1), QStringLiteral("上线"));
    EXPECT_EQ(StatusText(0), QStringLiteral("上线"));
    EXPECT_EQ(StatusOverlayIndex(3), 0);
    EXPECT_EQ(StatusOverlayIndex(5), 1);
    EXPECT_EQ(StatusOverlayIndex(7), 3);
    // -1 is no valid index, so a caller must test for it before using the result.
    EXPECT_EQ(StatusOverlayIndex(1), -1);
    EXPECT_EQ(ClampFace(9, 10), 9);
    // A face out of range becomes 0, not the nearest valid one: with 10 faces, 9 stays and 10
    // turns into 0.
    EXPECT_EQ(ClampFace(10, 10), 0);
    EXPECT_EQ(ClampFace(-1, 10), 0);
}

// Each placement depends only on the previous rectangle, the new window's size and the work area.
// The first window is centred, at (409, 315), so the second starts at (429, 335) with its own
// size.
TEST(ChatPlacement, CascadeAndRestart) {
    const QSize own(461, 370);
    const QRect first = NextChatPlacement(std::nullopt, own, kWork);
    EXPECT_EQ(first.center(), kWork.center());
    EXPECT_EQ(first.size(), own);
    const QRect second = NextChatPlacement(first, QSize(500, 400), kWork);
    EXPECT_EQ(second, QRect(first.topLeft() + QPoint(20, 20), QSize(500, 400)));
    // It would end at x = 1461 and y = 1270 in a work area of 1280 by 1000, so the cascade starts
    // over at (20, 20).
    const QRect beyond(1000, 900, 461, 370); // right and bottom outside the work area
    EXPECT_EQ(NextChatPlacement(beyond, own, kWork), QRect(QPoint(20, 20), own));
}
