// The main window's session: the buddy list's arrival, presence with its
// quiet period, the own status and auto-away, buddy requests by policy, the
// server errors, the lost connection, and the close routine that runs once.
#include "main_test_support.h"

#include "app/command_ids.h"
#include "app/gateway_flags.h"
#include "app/received_file.h"
#include "main/buddy_list_wnd.h"
#include "notify/drift_dlg.h"
#include "notify/notify_dlg.h"

#include <QSignalSpy>

using namespace maintest;

namespace {

// Two-step helpers for the tests below: a stanza changes the agent's own data, then an event tells
// the window, as the tests need both sides to agree. Post sends the event directly, so the window
// has finished handling it when a helper returns and the expectations can follow at once.
class MainWindow : public MainWindowFixture {
  protected:
    // The agent's number for the own status, which differs from the window's constants. The tests
    // below meet 1 for online, 3 for away, 5 for busy and 7 for invisible.
    int OwnState() {
        return theApp().Session().Call(
            [this](vesk_agent*) { return vesk_agent_get_im_status(m_agent, 0); });
    }
    // The event carries the presence the buddy had before, so it has to be read before the stanza
    // is fed; afterwards the agent would already give the new value. A contact the agent doesn't
    // know counts as 0.
    void Presence(const std::string& from, const std::string& children) {
        const int previous = theApp().Session().Call([&](vesk_agent*) {
            const vesk_contact* c = vesk_agent_find_contact(m_agent, from.c_str());
            return c ? vesk_contact_get_presence(c) : 0;
        });
        // The stanza comes from the full address with its resource, while the payload names the
        // bare one that the roster is searched by.
        Feed("<presence from='" + from + "/vesk'>" + children + "</presence>");
        auto p = std::make_unique<PresencePayload>();
        p->jid = from;
        Post(WM_IM_PRESENCE, previous, std::move(p));
    }
    // The code travels as the event's wParam and the text in the payload. Any box the window
    // raises goes to the fixture's handler, so m_boxes is complete when this returns.
    void ServerError(int code, const QString& text) {
        auto p = std::make_unique<ServerErrorPayload>();
        p->text = text;
        Post(WM_IM_SERVER_ERROR, code, std::move(p));
    }
};

} // namespace

TEST_F(MainWindow, TheFirstBuddyListBuildsTheLoggedInWindow) {
    EXPECT_FALSE(m_main->LayoutBuilt());
    EXPECT_FALSE(m_main->isVisible());
    LoggedIn();
    EXPECT_TRUE(m_main->LayoutBuilt());
    EXPECT_TRUE(m_main->IsLoggedInWindow());
    EXPECT_TRUE(m_main->isVisible());
    ASSERT_NE(m_main->BuddyList(), nullptr);
    EXPECT_EQ(m_main->Status(), mainrules::kStatusOnline);
    // No stored place: two thirds across and half down the work area, and
    // the place is stored.
    const RectRecord& r = theApp().m_setting.rcMain;
    EXPECT_EQ(r.right - r.left, mainrules::kDesignWidth);
    EXPECT_EQ(m_main->size(), QSize(mainrules::kDesignWidth, mainrules::kDesignHeight));
    EXPECT_TRUE(m_main->TimerRunning(MainTimer::QuietPeriod)) << "the quiet period";
    EXPECT_TRUE(m_main->TimerRunning(MainTimer::AddressWatch)) << "the address watch";
    // The roster: the special groups there, the buddies in theirs.
    EXPECT_NE(theApp().m_roster.FindGroup(kGroupStrangers), nullptr);
    // 10009 stands in the blacklist stanza alone, not in the roster one, so finding it shows that
    // blocked contacts get a roster record too.
    EXPECT_NE(theApp().m_roster.FindBuddyById("10009@vesk"), nullptr);
}

// The same event serves the login and later roster changes. If each one set the status to online,
// a buddy list arriving after the user chose busy would undo that choice.
TEST_F(MainWindow, OnlyTheFirstBuddyListOfALoginSetsTheOwnStatus) {
    LoggedIn();
    m_main->SetOwnStatus(kCmdStatusBusy);
    EXPECT_EQ(m_main->Status(), mainrules::kStatusBusy);
    EXPECT_TRUE(Sent("<show>dnd</show>"));
    Post(WM_IM_BUDDYLIST); // a roster change
    EXPECT_EQ(m_main->Status(), mainrules::kStatusBusy);
}

// The rows build on each other, so their order matters. The first online command sends nothing
// because the login already left the status online; the last one is the same command but sends,
// because the row before it made the status busy. Each row checks the window's constant and the
// agent's number separately.
TEST_F(MainWindow, StatusCommands) {
    LoggedIn();
    ASSERT_EQ(OwnState(), 1);
    struct Case {
        int command;
        bool sends;
        int status;
        int agent;
    } cases[] = {
        {kCmdStatusOnline, false, mainrules::kStatusOnline, 1}, // already online: nothing
        {kCmdStatusAway, true, mainrules::kStatusAway, 3},
        {kCmdStatusAway, true, mainrules::kStatusAway, 3}, // sent again
        {kCmdStatusInvisible, true, mainrules::kStatusInvisible, 7},
        {kCmdStatusBusy, true, mainrules::kStatusBusy, 5},
        {kCmdStatusOnline, true, mainrules::kStatusOnline, 1},
    };
    for (const Case& c : cases) {
        // Emptied for each row, so that m_sent tells about this command alone.
        m_sent.clear();
        m_main->OnCommand(c.command);
        EXPECT_EQ(!m_sent.empty(), c.sends) << c.command;
        EXPECT_EQ(m_main->Status(), c.status) << c.command;
        EXPECT_EQ(OwnState(), c.agent) << c.command;
    }
}

// Walks through auto-away as the program sets it and then a status the user picks, because input
// has to end the first and leave the second alone.
TEST_F(MainWindow, AutoAwayAndBack) {
    LoggedIn();
    m_main->OnUserInput();
    EXPECT_TRUE(m_main->TimerRunning(MainTimer::AutoAway));
    // Five minutes without input.
    QMetaObject::invokeMethod(m_main.get(), [this] { m_main->SetTimer(MainTimer::AutoAway, 1); });
    // The timer was cut to 1 ms, and the wait watches the agent rather than the window, so the
    // away must really have reached the agent before the window's own view is checked.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return OwnState() == 3; }, 3000));
    EXPECT_TRUE(m_main->AutoAway().IsAutoAway());
    EXPECT_EQ(m_main->Status(), mainrules::kStatusAway);
    // Stopped by hand first, so that finding it running further down proves that the input started
    // it again.
    m_main->KillTimer(MainTimer::AutoAway);
    m_sent.clear();
    m_main->OnUserInput(); // any input sends online again
    EXPECT_EQ(OwnState(), 1);
    EXPECT_FALSE(m_main->AutoAway().IsAutoAway());
    EXPECT_TRUE(m_main->TimerRunning(MainTimer::AutoAway));
    // Busy chosen by the user: input stops the timer, nothing changes.
    m_main->OnCommand(kCmdStatusBusy);
    m_main->OnUserInput();
    EXPECT_FALSE(m_main->TimerRunning(MainTimer::AutoAway));
    EXPECT_EQ(OwnState(), 5);
}

// The sound and the popup need two things at once: the quiet period is over and the buddy was
// offline before. The steps try an arrival within the quiet period, one after it, and a change
// from away to online.
TEST_F(MainWindow, PresenceSoundsOnlyAfterTheQuietPeriodAndFromOffline) {
    LoggedIn();
    auto& popups = NotifyPopups();
    popups.CloseAll();
    Presence("10002@vesk", "<pc>yes</pc>");
    EXPECT_TRUE(m_sound.played.empty()) << "within the quiet period";
    // The quiet period holds back the sound, not the data: the roster already shows the buddy
    // online.
    EXPECT_EQ(theApp().m_roster.FindBuddyById("10002@vesk")->status, 1);
    Presence("10002@vesk", "<type>unavailable</type>");
    // The helper can add children to the presence element but no attributes, so this stanza is fed
    // directly and its event built by hand.
    Feed("<presence from='10002@vesk/vesk' type='unavailable'/>");
    {
        // The 1 is the previous presence, online, which the helper would otherwise have looked up
        // itself.
        auto p = std::make_unique<PresencePayload>();
        p->jid = "10002@vesk";
        Post(WM_IM_PRESENCE, 1, std::move(p));
    }
    // The quiet period ends.
    m_main->SetTimer(MainTimer::QuietPeriod, 1);
    // The timer counts as stopped once it has run out, which is how the end of the quiet period
    // shows from outside.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return !m_main->TimerRunning(MainTimer::QuietPeriod); }, 3000));
    Presence("10002@vesk", "<pc>yes</pc>");
    EXPECT_EQ(m_sound.played, (std::vector<std::string>{"newonline.wav"}));
    ASSERT_NE(popups.Online(), nullptr);
    EXPECT_EQ(popups.Online()->Mode(), CNotifyDlg::kModeOnline);
    // From away to online: no popup, no sound.
    Presence("10002@vesk", "<show>away</show>");
    // Drops newonline.wav from the arrival above, so the check that follows covers the change from
    // away to online alone.
    m_sound.played.clear();
    Presence("10002@vesk", "");
    EXPECT_TRUE(m_sound.played.empty());
    // An open chat window of the buddy gets the new values.
    m_main->OpenChatWindowFor(*theApp().m_roster.FindBuddyById("10002@vesk"));
    // The two children reach the window as separate values: dnd becomes status 5 and wap becomes
    // terminal type 5. The fake takes its record at creation and afterwards through SetBuddy, so
    // seeing them here means the window was handed the new record.
    Presence("10002@vesk", "<show>dnd</show><wap>yes</wap>");
    EXPECT_EQ(m_factory.m_madeChats.back()->Buddy().status, 5);
    EXPECT_EQ(m_factory.m_madeChats.back()->Buddy().terminalType, 5);
    popups.CloseAll();
}

// Policy 1 accepts without asking and sends three stanzas in a fixed order, policy 3 refuses with
// one, and policy 2 asks the user. The answer in the first two rows has no effect, as no dialog is
// run for them.
TEST_F(MainWindow, BuddyRequestsByThePolicy) {
    LoggedIn();
    struct Case {
        int policy;
        int dialogAnswer;
        bool dialog;
        std::vector<std::string> sent;
    } cases[] = {
        {1, -1, false, {"type='subscribed'", "jabber:iq:roster", "type='subscribe'"}},
        {3, -1, false, {"type='unsubscribed'"}},
        {2, 1, true, {"type='subscribed'"}},
        {2, -1, true, {}}, // closed without an answer: nothing sent
    };
    for (const Case& c : cases) {
        theApp().m_setting.nAddPolicy = c.policy;
        m_factory.m_requestAnswer = c.dialogAnswer;
        m_sent.clear();
        m_log.clear();
        auto p = std::make_unique<AuthRequestPayload>();
        p->requester = "10003@vesk";
        p->text = QStringLiteral("我是老王");
        Post(WM_AUTH_REQUEST, 0, std::move(p));
        // The factory logs each request dialog it is asked for, so an empty log means that nobody
        // was asked.
        EXPECT_EQ(!m_log.empty(), c.dialog) << c.policy;
        // Has to stop the test on a mismatch, because the loop below uses the expected count to
        // index the stanzas really sent.
        ASSERT_EQ(m_sent.size(), c.sent.size()) << c.policy;
        for (size_t i = 0; i < c.sent.size(); ++i)
            EXPECT_NE(m_sent[i].find(c.sent[i]), std::string::npos)
                << c.policy << ": " << m_sent[i];
    }
}

// A 401 leads back to the login dialog without the close routine: the window is hidden but not
// closed, and the restart callback stays unused.
TEST_F(MainWindow, PasswordRefusalEndsTheSessionWithoutARestart) {
    LoggedIn();
    // Started here so that finding them stopped afterwards means something. The intervals are long
    // enough for none to be due while the test runs.
    m_main->SetTimer(MainTimer::AgentTick, 1000);
    m_main->SetTimer(MainTimer::InboxSave, 60000);
    m_main->SetTimer(MainTimer::InputWatch, 1000);
    ServerError(401, QStringLiteral("密码错误"));
    EXPECT_EQ(m_boxes, (std::vector<std::string>{"密码错误"}));
    EXPECT_EQ(m_restarts, 0);
    EXPECT_FALSE(m_main->Closed());
    EXPECT_FALSE(m_main->isVisible());
    EXPECT_TRUE(theApp().m_pLoginDlg->isVisible());
    for (MainTimer id :
         {MainTimer::AgentTick, MainTimer::InboxSave, MainTimer::InputWatch, MainTimer::AutoAway})
        EXPECT_FALSE(m_main->TimerRunning(id)) << int(id);
    EXPECT_FALSE(m_main->IsLoggedInWindow());
}

TEST_F(MainWindow, ServerErrorTable) {
    LoggedIn();
    struct Case {
        int code;
        bool box;
        bool restart;
    } cases[] = {{0, false, false}, {502, true, false}, {601, true, false}, {404, true, false}};
    // One window goes through all the codes, so each must leave it open for the next. Code 0 stays
    // silent although it comes with a text; the other three show a box.
    for (const Case& c : cases) {
        m_boxes.clear();
        ServerError(c.code, QStringLiteral("t"));
        EXPECT_EQ(!m_boxes.empty(), c.box) << c.code;
        EXPECT_FALSE(m_main->Closed()) << c.code;
    }
    m_boxes.clear();
    // With a text the same code closes the window and restarts, as the test of the login elsewhere
    // shows; the code by itself is not enough.
    ServerError(600, QString());
    EXPECT_TRUE(m_boxes.empty()) << "no text: nothing";
    EXPECT_EQ(m_restarts, 0);
}

// Each gateway has two neighbouring flags, found by GatewayFlagIndex and that index plus one. An
// error must reset the flag that the drift window reads for the named gateway and leave both flags
// of the other one set.
TEST_F(MainWindow, AGatewayErrorClearsTheFlagsTheDriftWindowReads) {
    LoggedIn();
    CDriftDlg drift;
    struct Case {
        int code;
        int cleared, kept;
    } cases[] = {{502, kGatewayQq, kGatewayMsn}, {601, kGatewayMsn, kGatewayQq}};
    for (const Case& c : cases) {
        // Set to 1 for each row, so that both gateways count as logged in again after the row
        // before cleared one.
        std::fill(std::begin(theApp().m_gatewayFlags), std::end(theApp().m_gatewayFlags), 1);
        m_log.clear();
        ServerError(c.code, QStringLiteral("网关已退出"));
        // The gateway the error names offers its log-in again in the drift
        // window; the other one is still logged in.
        if (c.cleared == kGatewayQq)
            drift.OnLoginQQ();
        else
            drift.OnLoginMSN();
        // The line comes from the fake factory's RunGatewayLogin, which returns no input, so the
        // attempt ends there.
        EXPECT_EQ(m_log, std::vector<std::string>{"gateway login " + std::to_string(c.cleared)})
            << c.code;
        EXPECT_EQ(theApp().m_gatewayFlags[GatewayFlagIndex(c.cleared) + 1], 0) << c.code;
        EXPECT_EQ(theApp().m_gatewayFlags[GatewayFlagIndex(c.kept)], 1) << c.code;
        EXPECT_EQ(theApp().m_gatewayFlags[GatewayFlagIndex(c.kept) + 1], 1) << c.code;
    }
    // The flags belong to the application object that all tests share, and the fixture's SetUp
    // doesn't reset them, so they would carry over into later tests.
    std::fill(std::begin(theApp().m_gatewayFlags), std::end(theApp().m_gatewayFlags), 0);
}

// Once closed, the window must ignore further errors: the 506 that follows leaves the restart
// count at 1.
TEST_F(MainWindow, ElsewhereLoginClosesAndRestartsOnce) {
    LoggedIn();
    ServerError(600, QStringLiteral("您已在其它地方登录"));
    EXPECT_TRUE(m_main->Closed());
    EXPECT_EQ(m_restarts, 1);
    EXPECT_EQ(theApp().m_pLoginDlg, nullptr);
    // What arrives after the close is not handled.
    ServerError(506, QStringLiteral("again"));
    EXPECT_EQ(m_restarts, 1);
}

TEST_F(MainWindow, ALostConnectionAndA600InNestedBoxesRestartOnce) {
    LoggedIn();
    theApp().StartReceiveThreads(); // no socket: the threads only wait
    // While the lost-connection box is up, the 600 arrives and is handled.
    m_onBox = [this](const QString& text) {
        if (text == QStringLiteral("网络连接断开，请重新登录！")) {
            m_onBox = nullptr;
            ServerError(600, QStringLiteral("您已在其它地方登录"));
        }
    };
    // The box handler runs inside this call, so the 600 is handled to its end, window closed and
    // restart counted, before the handling of the lost connection goes on. That makes two boxes
    // but one restart.
    Post(WM_CONNECTION_LOST);
    EXPECT_TRUE(m_main->Closed());
    EXPECT_EQ(m_restarts, 1);
    EXPECT_EQ(m_boxes.size(), 2u);
    // A second loss after the flag was cleared is ignored.
    Post(WM_CONNECTION_LOST);
    EXPECT_EQ(m_boxes.size(), 2u);
}

TEST_F(MainWindow, CloseRunsOnceAndStoresTheWindowsPlace) {
    LoggedIn();
    m_main->SetTimer(MainTimer::AgentTick, 1000);
    m_main->SetTimer(MainTimer::AutoAway, 1000);
    m_main->OpenChatWindowFor(*theApp().m_roster.FindBuddyById("10002@vesk"));
    // A place unlike the default, so that the stored 100 and 60 can come from nowhere but this
    // move.
    m_main->move(100, 60);
    m_main->CloseApp();
    EXPECT_TRUE(m_main->Closed());
    EXPECT_EQ(m_main->ChatWindowCount(), 0u);
    EXPECT_FALSE(m_main->TimerRunning(MainTimer::AgentTick));
    EXPECT_FALSE(m_main->TimerRunning(MainTimer::AutoAway));
    EXPECT_EQ(theApp().m_setting.rcMain.left, 100);
    EXPECT_EQ(theApp().m_setting.rcMain.top, 60);
    EXPECT_TRUE(QFileInfo::exists(theApp().m_appDir + QStringLiteral("Config/SystemSetting.conf")));
    // A repeated close must do no harm. A plain close also never calls the restart callback,
    // unlike the one that follows a 600.
    m_main->CloseApp();
    EXPECT_EQ(m_restarts, 0);
}

// The connection type is set before the login because the fixture's default, HTTP proxy, keeps the
// watch from sending away.
TEST_F(MainWindow, AddressWatchSendsAwayOncePerLoss) {
    theApp().m_setting.nConnType = kConnDirect;
    LoggedIn();
    // No stream at all while logged in: away, once.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return OwnState() == 3; }, 1000));
    // Drops the away that was just sent, so that anything found later was sent a second time.
    m_sent.clear();
    // Three more looks of the watch (timer 10, the window's only 100 ms timer)
    // with the stream still gone send nothing.
    int looks = 0;
    // The timers belong to the window and outlive this function, while the lambda holds a
    // reference to the local count. As the connection's context object this one cuts the
    // connection when it goes out of scope; being declared after the count, it goes first.
    QObject counting; // ends the counting with the test
    for (QTimer* t : m_main->findChildren<QTimer*>())
        if (t->interval() == 100 && t->isActive())
            QObject::connect(t, &QTimer::timeout, &counting, [&looks] { ++looks; });
    ASSERT_TRUE(testsupport::WaitUntil([&] { return looks >= 3; }, 2000));
    EXPECT_TRUE(m_sent.empty());
    EXPECT_FALSE(m_main->AutoAway().IsAutoAway()) << "not the program's auto-away";
}

// The same double-click means different things by state: before the login it brings up the login
// dialog, afterwards it hides the visible window and the next one shows it again.
TEST_F(MainWindow, TrayWithoutATrayHostKeepsTheDriftWindow) {
    // Before a login: the double-click shows the login dialog.
    theApp().m_pLoginDlg->hide();
    m_main->OnTrayNotify(mainrules::TrayMouse::LeftDoubleClick);
    EXPECT_TRUE(theApp().m_pLoginDlg->isVisible());
    LoggedIn();
    m_main->OnTrayNotify(mainrules::TrayMouse::LeftDoubleClick);
    EXPECT_FALSE(m_main->isVisible());
    EXPECT_TRUE(theApp().m_pDriftDlg == nullptr || theApp().m_pDriftDlg->isVisible());
    m_main->OnTrayNotify(mainrules::TrayMouse::LeftDoubleClick);
    EXPECT_TRUE(m_main->isVisible());
}

// Comparing pixels rather than icon objects shows that each status has a picture of its own. At 16
// by 16 there are 256 pixels, of which more than 40 must be opaque, so an almost empty picture
// fails.
TEST_F(MainWindow, TheTrayShowsTheSkinsPictureOfEachStatus) {
    using namespace mainrules;
    // Opaque pixels of the status's icon at the tray's size.
    const auto opaque = [this](int status) {
        const QImage icon = m_main->StatusToIcon(status).pixmap(16, 16).toImage();
        int n = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                n += qAlpha(icon.pixel(x, y)) > 128;
        return std::make_pair(n, icon);
    };
    std::vector<QImage> shown;
    for (int status : {kStatusOnline, kStatusAway, kStatusBusy, kStatusInvisible, kStatusOffline}) {
        const auto [pixels, icon] = opaque(status);
        EXPECT_GT(pixels, 40) << status;
        // Each picture is compared with all those before it, which for five statuses makes 0 + 1 +
        // 2 + 3 + 4 = 10 pairs.
        for (const QImage& other : shown)
            EXPECT_NE(icon, other) << status;
        shown.push_back(icon);
    }
    // The blink phase is empty; busy towards the agent (5) has no icon.
    EXPECT_EQ(opaque(kStatusBlank).first, 0);
    EXPECT_TRUE(m_main->StatusToIcon(5).isNull());
}

// There is no login here on purpose: the waiting record must still be in the list after the key.
TEST_F(MainWindow, HotKeyOpensTheOldestUnreadRecordOnlyWhenLoggedIn) {
    auto r = std::make_unique<UnreadMessage>();
    r->sender = "10003@vesk";
    theApp().m_unreadList.push_front(std::move(r));
    m_main->OnHotKey();
    // Runs whatever the hot key may have queued, so that a delayed opening would show up in the
    // count as well.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(theApp().m_unreadList.size(), 1u);
    theApp().m_unreadList.clear();
}

// Four addresses go in and one comes out: a file, a script and a bare path never reach the
// launcher.
TEST_F(MainWindow, APushedAddressOpensOnlyAsAWebPage) {
    LoggedIn();
    QStringList opened;
    SetUrlLauncher([&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm",
                            "http://blog.example/10002"}) {
        auto p = std::make_unique<PushedUrlPayload>();
        p->url = QString::fromUtf8(url);
        Post(WM_OPEN_PUSHED_URL, 0, std::move(p));
    }
    // Taken out before the function ends, because the launcher writes to a local list by
    // reference.
    SetUrlLauncher(nullptr);
    EXPECT_EQ(opened, QStringList{QStringLiteral("http://blog.example/10002")});
}
