// The drift window: placement, docking and shape as tables, and the window
// with its unread count, button, forwards, show-unread request and drag.
#include "notify/drift_dlg.h"

#include "app/app_event.h"
#include "app/bridge_payloads.h"
#include "app/client_app.h"
#include "app/command_ids.h"
#include "app/window_factory.h"
#include "app/window_messages.h"
#include "skin_fixture.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "vesk_requests_test.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Fixed here so that the expected positions do not depend on the screen the tests run on. QRect
// counts its last pixel, so right() is 1279 and bottom() 1023.
const QRect kDesktop(0, 0, 1280, 1024);

// A stored record holds left, top, right and bottom with the last two exclusive: {300, 200, 460,
// 222} is 160 x 22 at (300, 200). Only the position is taken from it, the size is fixed. Each axis
// is judged alone, so a left of 1300 goes to 0 while the top stays 200.
TEST(DriftPlacement, StoredOrDefault) {
    struct Case {
        const char* name;
        RectRecord stored;
        QRect want;
        bool fresh;
    } cases[] = {
        {"none stored", {0, 0, 0, 0}, QRect(746, 0, 160, 22), true}, // (2 x 1280 - 320) / 3
        {"stored", {300, 200, 460, 222}, QRect(300, 200, 160, 22), false},
        {"below the desktop", {300, 1100, 460, 1122}, QRect(300, 0, 160, 22), false},
        {"right of the desktop", {1300, 200, 1460, 222}, QRect(0, 200, 160, 22), false},
        {"both", {1300, 1100, 1460, 1122}, QRect(0, 0, 160, 22), false},
        {"a size no window has", {10, 10, 10 + 5000, 5}, QRect(10, 10, 160, 22), false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so a call that leaves the flag unwritten
        // fails the case.
        bool fresh = !c.fresh;
        EXPECT_EQ(drift::InitialRect(c.stored, kDesktop, &fresh), c.want) << c.name;
        EXPECT_EQ(fresh, c.fresh) << c.name;
    }
    bool fresh = false;
    // (2 x 1920 - 320) / 3 is 1173.3, cut to 1173: the default follows the width of the desktop
    // handed in.
    EXPECT_EQ(drift::InitialRect({}, QRect(0, 0, 1920, 1080), &fresh).topLeft(), QPoint(1173, 0));
}

// The two distances differ. A free window is caught when its top is less than 15 from the edge, or
// above it; a docked one is pulled back only below 4, so it can be dragged loose without being
// caught again at once.
TEST(DriftDocking, SnapAndRelease) {
    struct Case {
        int top;
        bool docked;
        int wantTop;
        bool wantDocked;
    } cases[] = {
        {14, false, 0, true}, {15, false, 15, false}, {-20, false, 0, true},
        {3, true, 0, true},   {4, true, 4, true},     {10, true, 10, true},
    };
    for (const Case& c : cases) {
        // The left edge and the size must come back untouched; only the top may change.
        const drift::Dock d = drift::SnapToTop(QRect(100, c.top, 160, 22), kDesktop, c.docked);
        EXPECT_EQ(d.rect, QRect(100, c.wantTop, 160, 22)) << c.top << c.docked;
        EXPECT_EQ(d.docked, c.wantDocked) << c.top << c.docked;
    }
    // SnapToTop leaves the docked flag set even at 10 pixels away, so letting go is decided here:
    // 4 pixels off still counts as docked, 5 does not, and a window that was not docked does not
    // become so by lying at the edge.
    EXPECT_TRUE(drift::StillDocked(QRect(0, 4, 160, 22), kDesktop, true));
    EXPECT_FALSE(drift::StillDocked(QRect(0, 5, 160, 22), kDesktop, true));
    EXPECT_FALSE(drift::StillDocked(QRect(0, 0, 160, 22), kDesktop, false));
    // A screen that does not start at the top: its own edge counts.
    EXPECT_EQ(drift::SnapToTop(QRect(0, 110, 160, 22), QRect(0, 100, 800, 600), false).rect.top(),
              100);
}

TEST(DriftLayout, BoxesOfTheClientArea) {
    const QRect client(0, 0, 160, 22);
    // Built from two corners, both inclusive, so the box is 36 wide and 17 high and its right
    // edge, 160, is one past the last client column.
    EXPECT_EQ(drift::UnreadCountBox(client), QRect(QPoint(125, 4), QPoint(160, 20)));
    EXPECT_EQ(drift::NewMessageButtonPos(client), QPoint(103, 3));
    EXPECT_EQ(drift::NicknameBox(client), QRect(QPoint(6, 5), QPoint(114, 21)));
    // The last point inside is (16, 16); the click area for the face ends before 17.
    EXPECT_TRUE(drift::FaceArea().contains(QPoint(1, 1)));
    EXPECT_TRUE(drift::FaceArea().contains(QPoint(16, 16)));
    EXPECT_FALSE(drift::FaceArea().contains(QPoint(17, 17)));
}

TEST(DriftShape, MagentaIsCutAway) {
    QImage bg(160, 22, QImage::Format_RGB32);
    bg.fill(QColor(40, 80, 160));
    // Three key pixels at the left of the top row and three at the right of the bottom row, so a
    // shape that is mirrored or handles one row only is noticed.
    for (int i = 0; i < 3; ++i) {
        bg.setPixelColor(i, 0, QColor(255, 0, 255));
        bg.setPixelColor(159 - i, 21, QColor(250, 5, 250)); // near the key counts as the key
    }
    const QRegion shape = drift::WindowShape(bg);
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(159, 21)));
    // The first pixel after the three key ones: the cut ends exactly where the colour does.
    EXPECT_TRUE(shape.contains(QPoint(3, 0)));
    EXPECT_TRUE(shape.contains(QPoint(80, 11)));
    // A null image, as from a skin picture that did not load, gives an empty region.
    EXPECT_TRUE(drift::WindowShape(QImage()).isEmpty());
}

class Main : public QWidget, public IMenuCommandTarget {
  public:
    // Keeps the ids in order of arrival, so the tests can check sequence as well as content.
    void OnCommand(int id) override { commands.push_back(id); }
    std::vector<int> commands;
};

// Keeps the events posted to the main window.
class Events : public QObject {
  public:
    bool event(QEvent* e) override {
        if (e->type() != CAppEvent::EventType()) return QObject::event(e);
        // The cast relies on the type check above; other events have already gone to QObject.
        auto* ev = static_cast<CAppEvent*>(e);
        ids.push_back(ev->Id());
        // The sender is copied out because Qt deletes a posted event after delivery. An event with
        // another payload adds an id but no sender, so the two lists may differ in length.
        if (auto* p = ev->PayloadAs<ShowUnreadPayload>()) senders.push_back(p->sender);
        return true;
    }
    std::vector<int> ids;
    std::vector<std::string> senders;
};

// Several passes, so that an event posted while another is being handled is delivered too before
// the test looks at the result.
void Settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

class DriftWindow : public SkinFixture {
  protected:
    void SetUp() override {
        SkinFixture::SetUp();
        // The application object outlives each test, and Create() writes the window's place into
        // these settings. Without the reset the next test would start from a stored place and not
        // from the default.
        theApp().m_setting = DefaultSystemSetting();
        theApp().m_unreadList.clear();
        theApp().m_own.nick = QStringLiteral("爱丽丝");
        SetEventTarget(&events);
        drift = std::make_unique<CDriftDlg>();
        drift->SetCommandTarget(&main);
        drift->Create();
    }
    void TearDown() override {
        // The window goes first, while the event target and the unread list are still in place.
        drift.reset();
        SetEventTarget(nullptr);
        theApp().m_unreadList.clear();
        SkinFixture::TearDown();
    }
    void AddUnread(const char* sender) {
        auto r = std::make_unique<UnreadMessage>();
        r->sender = sender;
        // New records go to the front, so the oldest one is at the back of the list.
        theApp().m_unreadList.push_front(std::move(r));
    }

    Main main;
    Events events;
    // Declared after main and events, so it is destroyed before the objects it was pointed at.
    std::unique_ptr<CDriftDlg> drift;
};

TEST_F(DriftWindow, CreatedHiddenAtTheDefaultPlaceWhichIsStored) {
    EXPECT_FALSE(drift->isVisible());
    const QRect desktop = drift->screen()->geometry();
    EXPECT_EQ(drift->geometry(), QRect(QPoint((2 * desktop.width() - 320) / 3, 0), QSize(160, 22)));
    const RectRecord& stored = theApp().m_setting.rcDrift;
    // The record's right and bottom are exclusive and QRect's corners inclusive, hence the - 1: a
    // stored right of 906 is a last column of 905.
    EXPECT_EQ(QRect(QPoint(stored.left, stored.top), QPoint(stored.right - 1, stored.bottom - 1)),
              drift->geometry());
    EXPECT_TRUE(drift->windowFlags() & Qt::Tool);
    EXPECT_TRUE(drift->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(DriftWindow, TheCountAndButtonComeWithTheFirstRecordAndGoWithTheLast) {
    // Shown first, because isVisible() of a child is false while its parent is hidden and the
    // checks below would prove nothing.
    drift->ShowDrift();
    CSkinButton* button = drift->findChild<CSkinButton*>(ControlName(CDriftDlg::kIdNewMessage));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isVisible());
    AddUnread("vesk");
    // The window does not watch the list: a change shows only after Refresh().
    drift->Refresh();
    EXPECT_TRUE(button->isVisible());
    AddUnread("10002@vesk");
    drift->Refresh();
    theApp().m_unreadList.clear();
    drift->Refresh();
    EXPECT_FALSE(button->isVisible());
}

TEST_F(DriftWindow, TheNewMessageButtonAsksForTheOldestRecordByACopyOfItsSender) {
    AddUnread("vesksys@vesk"); // oldest
    AddUnread("10003@vesk");
    drift->ShowDrift();
    QTest::mouseClick(drift->NewMessageButton(), Qt::LeftButton);
    // The record may be gone by the time the main window handles it.
    theApp().m_unreadList.clear();
    Settle();
    EXPECT_EQ(events.ids, std::vector<int>{WM_SHOW_UNREAD});
    EXPECT_EQ(events.senders, std::vector<std::string>{"vesksys@vesk"});
    // Alt+Z asks only while the button shows.
    drift->Refresh();
    // The list is empty and the button hidden at this point, so this key press must leave no
    // request. The one after the next Refresh() must.
    QTest::keyClick(drift.get(), Qt::Key_Z, Qt::AltModifier);
    AddUnread("vesk");
    drift->Refresh();
    QTest::keyClick(drift.get(), Qt::Key_Z, Qt::AltModifier);
    Settle();
    // Exactly one sender more than before: the first key press added nothing.
    EXPECT_EQ(events.senders, (std::vector<std::string>{"vesksys@vesk", "vesk"}));
}

TEST_F(DriftWindow, MenuCommandsAreForwardedToTheMainWindow) {
    for (int id : {kCmdPersonalSettings, kCmdStatusOnline, kCmdStatusAway, kCmdStatusBusy,
                   kCmdStatusInvisible, kCmdChangeFace, kCmdHideDrift, kCmdShowMain, kCmdMsnLogout,
                   kCmdQqLogout, kCmdSelfService})
        drift->OnCommand(id);
    EXPECT_TRUE(main.commands.empty()) << "posted, not called";
    Settle();
    // Eleven commands went in and eight arrive, in the order sent. The two logouts and the
    // self-service command are not passed on.
    EXPECT_EQ(main.commands, (std::vector<int>{kCmdPersonalSettings, kCmdStatusOnline,
                                               kCmdStatusAway, kCmdStatusBusy, kCmdStatusInvisible,
                                               kCmdChangeFace, kCmdHideDrift, kCmdShowMain}));
}

TEST_F(DriftWindow, DoubleClickHidesItAndShowsTheMainWindow) {
    drift->ShowDrift();
    QTest::mouseDClick(drift.get(), Qt::LeftButton, {}, QPoint(60, 10));
    Settle();
    EXPECT_FALSE(drift->isVisible());
    EXPECT_EQ(main.commands, std::vector<int>{kCmdShowMain});
}

// Covers both ways in: the state set before the window is shown, and a request to minimise it
// while it is visible. Each is checked after the events have run.
TEST_F(DriftWindow, NeverShownMinimised) {
    drift->setWindowState(Qt::WindowMinimized);
    drift->ShowDrift();
    Settle();
    EXPECT_FALSE(drift->windowState() & Qt::WindowMinimized);
    drift->showMinimized();
    Settle();
    EXPECT_FALSE(drift->windowState() & Qt::WindowMinimized);
}

TEST_F(DriftWindow, AClickDoesNotMoveItADragDoesAndDocks) {
    drift->ShowDrift();
    drift->move(400, 300);
    Settle();
    const QPoint start = drift->pos();
    // A press that moves less than the drag distance is a click.
    QTest::mousePress(drift.get(), Qt::LeftButton, {}, QPoint(60, 10));
    // Built by hand to fix the local and the global position together. A move has no button of its
    // own; the held left button is given in the list of pressed ones.
    QMouseEvent small(QEvent::MouseMove, QPointF(61, 10), drift->mapToGlobal(QPointF(61, 10)),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(drift.get(), &small);
    QTest::mouseRelease(drift.get(), Qt::LeftButton, {}, QPoint(61, 10));
    EXPECT_EQ(drift->pos(), start);

    // Dragged near the top it snaps there and docks.
    QTest::mousePress(drift.get(), Qt::LeftButton, {}, QPoint(60, 10));
    // Thirty pixels sideways from the press, enough to turn the click into a drag.
    const QPoint far = drift->mapToGlobal(QPoint(60, 10)) + QPoint(30, 0);
    QMouseEvent begin(QEvent::MouseMove, QPointF(90, 10), far, Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(drift.get(), &begin);
    // The first 10 is the height at which the window was gripped, the second the gap left above
    // it. Its top would lie 10 below the screen's edge, under the 15 at which a free window snaps.
    const QPoint nearTop(far.x() + 5, drift->screen()->geometry().top() + 10 + 10);
    QMouseEvent toTop(QEvent::MouseMove, QPointF(95, 10), nearTop, Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(drift.get(), &toTop);
    QTest::mouseRelease(drift.get(), Qt::LeftButton, {}, QPoint(95, 10));
    Settle();
    EXPECT_EQ(drift->pos().y(), drift->screen()->geometry().top());
    EXPECT_TRUE(drift->IsDocked());
    // The sideways part of the drag is kept; docking changes the height only.
    EXPECT_NE(drift->pos().x(), start.x());
}

TEST_F(DriftWindow, KeysThatWouldCloseADialogAreSwallowed) {
    drift->ShowDrift();
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space}) {
        QTest::keyClick(drift.get(), key);
        EXPECT_TRUE(drift->isVisible()) << key;
    }
}

class DriftGateway : public requests_test::Requests {
  protected:
    void SetUp() override {
        Requests::SetUp();
        theApp().Session().Install(agent);
        // These flags belong to the application object and would carry a login over from an
        // earlier test.
        std::fill(std::begin(theApp().m_gatewayFlags), std::end(theApp().m_gatewayFlags), 0);
        InstallWindowFactory(&factory);
    }
    void TearDown() override {
        // The installed pointer refers to a member of this fixture, so it is withdrawn before the
        // fixture goes.
        InstallWindowFactory(nullptr);
        theApp().Session().Release();
        Requests::TearDown();
    }
    struct Factory : CWindowFactory {
        std::optional<GatewayLoginInput> RunGatewayLogin(QWidget*, int kind) override {
            kinds.push_back(kind);
            return answer;
        }
        // Left empty it stands for a cancelled dialog.
        std::optional<GatewayLoginInput> answer;
        std::vector<int> kinds;
    } factory;
};

TEST_F(DriftGateway, ALoginGoesToTheRegistrationAndSetsTheFlag) {
    CDriftDlg drift;
    drift.OnLoginQQ(); // cancelled
    EXPECT_TRUE(take().empty());
    // The blanks around and inside the password are deliberate: they must reach the stanza
    // untrimmed.
    factory.answer = GatewayLoginInput{QStringLiteral("qquser"), QStringLiteral(" pa ss "), 1};
    drift.OnLoginQQ();
    const auto sent = take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("<username>qquser</username><password> pa ss </password>"),
              std::string::npos)
        << sent[0];
    EXPECT_NE(sent[0].find("to='qq.vesk'"), std::string::npos) << sent[0];
    EXPECT_EQ(theApp().m_gatewayFlags[0], 1);
    drift.OnLoginMSN();
    // The cancelled attempt is counted too: its dialog was opened, but nothing was sent.
    EXPECT_EQ(factory.kinds, (std::vector<int>{3, 3, 1}));
}

} // namespace
