// The program as its user runs it, against the local service: logins over
// TLS, SOCKS5 and the HTTP proxy mode, the buddy list with its special
// groups, messages of buddies and strangers, presence after the quiet period,
// a refused password and a second try, a login elsewhere, peers' error
// stanzas, the drift window while the main window is hidden, and the
// remembered accounts written at the end.
#include "e2e_main_support.h"

#include "../support/while_shown.h"
#include "app/command_ids.h"
#include "main/login_rules.h"
#include "notify/notify_dlg.h"
#include "notify/sysmsg_dlg.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_inbox.h"
#include "vesksrc/vesk_stanza.h"

#include "proxies.h"

using namespace e2emain;
using e2e::Client;
using e2e::Transport;

namespace {

class ProgramE2E : public ProgramFixture {
  protected:
    // 10001 remembered with its password and the auto-login flag, as an
    // earlier run left the accounts file.
    void RememberForAutoLogin() {
        CClientApp& app = theApp();
        app.m_accountList.push_back(loginrules::MakeAccountRecord(
            QStringLiteral("10001"), QStringLiteral("111111"), true, true, false));
        app.m_appDir = m_folder;
        ASSERT_EQ(app.SaveUserList(), 0);
        app.m_accountList.clear();
    }
};

const BuddyRecord* Buddy(const char* id) {
    return theApp().m_roster.FindBuddyById(id);
}

} // namespace

TEST_F(ProgramE2E, LoginOverTlsRoutesBuddiesAndStrangers) {
    m_quietMs = 60000; // ended by hand below
    Start();
    EXPECT_TRUE(Login()->isVisible());
    TypeLogin(QStringLiteral("10001"), QStringLiteral("111111"));
    ASSERT_TRUE(Until([&] { return LoggedIn(); })) << ::testing::PrintToString(m_boxes);
    EXPECT_TRUE(Until([&] { return !Login()->isVisible(); }));
    EXPECT_TRUE(m_main->isVisible());

    // The buddy groups with the special ones.
    CRosterModel& roster = theApp().m_roster;
    ASSERT_NE(roster.FindGroup(kGroupMyBuddies), nullptr);
    ASSERT_NE(roster.FindGroup(kGroupStrangers), nullptr);
    ASSERT_NE(roster.FindGroup(kGroupBlacklist), nullptr);
    ASSERT_NE(Buddy("10002@vesk"), nullptr);
    EXPECT_EQ(Buddy("10002@vesk")->groupName, kGroupMyBuddies);
    ASSERT_NE(Buddy("13900000000@vesk"), nullptr);
    EXPECT_EQ(Buddy("13900000000@vesk")->groupName, kGroupBlacklist);

    // Bob comes online within the quiet period: nothing sounds.
    auto bob = std::make_unique<Client>(m_service, "10002", "222222");
    ASSERT_TRUE(bob->login(Transport::Tls));
    ASSERT_TRUE(Until([&] { return Buddy("10002@vesk") && Buddy("10002@vesk")->status == 1; }, 5000,
                      {bob.get()}));
    EXPECT_EQ(Played("newonline.wav"), 0);
    // He leaves, the quiet period ends, he comes back: the popup and the sound.
    bob.reset();
    ASSERT_TRUE(Until([&] { return Buddy("10002@vesk")->status == 0; }, 5000));
    m_main->SetTimer(MainTimer::QuietPeriod, 1);
    ASSERT_TRUE(Until([&] { return !m_main->TimerRunning(MainTimer::QuietPeriod); }, 5000));
    bob = std::make_unique<Client>(m_service, "10002", "222222");
    ASSERT_TRUE(bob->login(Transport::Tls));
    ASSERT_TRUE(Until([&] { return Played("newonline.wav") == 1; }, 5000, {bob.get()}));
    EXPECT_NE(NotifyPopups().Online(), nullptr);

    // A buddy's message opens his window minimised and flashing and never
    // waits in the unread list.
    vesk_agent_send_raw(bob->agent(), "<message to='10001@vesk'><body>你好</body></message>");
    ASSERT_TRUE(
        Until([&] { return m_main->FindChatWindow("10002@vesk") != nullptr; }, 5000, {bob.get()}));
    EXPECT_TRUE(Until([&] {
        return std::find(m_log.begin(), m_log.end(), "show 10002@vesk 你好") != m_log.end();
    }));
    EXPECT_NE(std::find(m_log.begin(), m_log.end(), "mode minimized"), m_log.end());
    EXPECT_NE(std::find(m_log.begin(), m_log.end(), "flashing"), m_log.end());
    EXPECT_TRUE(theApp().m_unreadList.empty());
    EXPECT_EQ(Played("msg.wav"), 1);

    // A stranger's message waits, with the sound and the blinking.
    Client carol(m_service, "10003", "333333");
    ASSERT_TRUE(carol.login(Transport::Tls));
    vesk_agent_send_raw(carol.agent(), "<message to='10001@vesk'><body>我是老王</body></message>");
    ASSERT_TRUE(
        Until([&] { return theApp().m_unreadList.size() == 1; }, 5000, {bob.get(), &carol}));
    EXPECT_EQ(theApp().m_unreadList.front()->sender, "10003@vesk");
    EXPECT_EQ(theApp().m_unreadList.front()->text, QStringLiteral("我是老王"));
    EXPECT_EQ(Played("msg.wav"), 2);
    EXPECT_TRUE(m_main->TimerRunning(MainTimer::ButtonBlink));
    EXPECT_TRUE(m_main->NewMessageButtonShown());

    // With strangers refused the next one is dropped, and read.
    theApp().m_setting.bRefuseStranger = 1;
    const int inbox = int(theApp().Session().InboxMessages().size());
    vesk_agent_send_raw(carol.agent(), "<message to='10001@vesk'><body>again</body></message>");
    ASSERT_TRUE(Until([&] { return Played("msg.wav") == 3; }, 5000, {bob.get(), &carol}));
    Spin(100);
    EXPECT_EQ(theApp().m_unreadList.size(), 1u);
    {
        const std::vector<InboxMessage> messages = theApp().Session().InboxMessages();
        ASSERT_EQ(messages.size(), size_t(inbox + 1));
        EXPECT_EQ(messages.back().body, QStringLiteral("again"));
        EXPECT_TRUE(messages.back().flags & VESK_MSG_READ);
    }

    // A peer's error stanzas carrying the session codes change nothing.
    vesk_agent_send_raw(carol.agent(), "<message type='error' to='10001@vesk'>"
                                       "<error code='600'>elsewhere</error></message>");
    vesk_agent_send_raw(carol.agent(), "<message type='error' to='10001@vesk'>"
                                       "<error code='401'>password</error></message>");
    Spin(500, {bob.get(), &carol});
    EXPECT_FALSE(m_main->Closed());
    EXPECT_TRUE(m_restarts.empty());
    EXPECT_TRUE(LoggedIn());
    EXPECT_TRUE(m_boxes.empty()) << ::testing::PrintToString(m_boxes);
    NotifyPopups().CloseAll();
}

TEST_F(ProgramE2E, TheDriftWindowStandsInForTheHiddenMainWindow) {
    Start();
    TypeLogin(QStringLiteral("10001"), QStringLiteral("111111"));
    ASSERT_TRUE(Until([&] { return LoggedIn(); })) << ::testing::PrintToString(m_boxes);
    Client bob(m_service, "10002", "222222");
    ASSERT_TRUE(bob.login(Transport::Tls));
    auto bobSaw = [&bob](int status) {
        return std::any_of(bob.presences.begin(), bob.presences.end(), [status](const auto& p) {
            return p.first == status && p.second.rfind("10001@vesk", 0) == 0;
        });
    };

    // The minimise button hides the main window behind the drift window.
    m_main->OnCommand(kIdMainMinimize);
    CDriftDlg* drift = theApp().m_pDriftDlg.get();
    ASSERT_TRUE(Until([&] { return drift->isVisible() && !m_main->isVisible(); }, 5000));
    EXPECT_FALSE(drift->NewMessageButton()->isVisible());

    // A stranger's message waits: the drift window offers it, and its button
    // opens it.
    Client carol(m_service, "10003", "333333");
    ASSERT_TRUE(carol.login(Transport::Tls));
    vesk_agent_send_raw(carol.agent(), "<message to='10001@vesk'><body>我是老王</body></message>");
    ASSERT_TRUE(Until([&] { return drift->NewMessageButton()->isVisible(); }, 5000,
                      {&bob, &carol}));
    EXPECT_EQ(theApp().m_unreadList.size(), 1u);
    QString shown;
    EXPECT_TRUE(WhileShown<CSysMsgDlg>(
        [&](CSysMsgDlg& d) {
            shown = d.Text();
            d.findChild<CSkinButton*>(ControlName(CSysMsgDlg::kIdOkButton))->click();
        },
        [&] {
            QTest::mouseClick(drift->NewMessageButton(), Qt::LeftButton);
            Until([&] { return theApp().m_unreadList.empty(); }, 5000, {&bob, &carol});
        }));
    EXPECT_TRUE(theApp().m_unreadList.empty());
    EXPECT_EQ(shown, QStringLiteral("陌生人(Talvex号 10003):\r\n  我是老王"));
    EXPECT_TRUE(Until([&] { return !drift->NewMessageButton()->isVisible(); }, 5000));

    // Away from the status menu of the drift window's face: Bob sees it.
    bool chose = WhileShown<CBmpMenu>(
        [](CBmpMenu& menu) {
            for (QAction* a : menu.actions())
                if (a->text() == QStringLiteral("离开")) menu.setActiveAction(a);
            QTest::keyClick(&menu, Qt::Key_Return);
        },
        [&] { drift->OnLButtonDown(drift::FaceArea().center()); });
    ASSERT_TRUE(chose);
    EXPECT_TRUE(Until([&] { return bobSaw(3); }, 5000, {&bob, &carol}));
    EXPECT_EQ(m_main->Status(), mainrules::kStatusAway);

    // A double-click on it brings the main window back.
    QTest::mouseDClick(drift, Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_TRUE(Until([&] { return m_main->isVisible() && !drift->isVisible(); }, 5000));
    EXPECT_TRUE(m_boxes.empty()) << ::testing::PrintToString(m_boxes);
}

TEST_F(ProgramE2E, ASecondLoginElsewhereRestartsOnceWithoutAutoLogin) {
    Start();
    TypeLogin(QStringLiteral("10001"), QStringLiteral("111111"));
    ASSERT_TRUE(Until([&] { return LoggedIn(); }));
    Client again(m_service, "10001", "111111");
    ASSERT_TRUE(again.login(Transport::Tls));
    // The service's 600 and the lost connection both come; one restart.
    ASSERT_TRUE(Until([&] { return m_main->Closed(); }, 10000, {&again}));
    Spin(500, {&again});
    ASSERT_EQ(m_restarts.size(), 1u);
    EXPECT_TRUE(m_restarts[0].contains(kNoAutoLoginOption));
    EXPECT_NE(std::find(m_boxes.begin(), m_boxes.end(), "您已在其它地方登录"), m_boxes.end())
        << ::testing::PrintToString(m_boxes);
}

TEST_F(ProgramE2E, AWrongPasswordThenTheRightOneInTheSameRun) {
    // Two unread messages of a stranger stored by an earlier run.
    {
        vesk_agent* past = nullptr;
        ASSERT_EQ(vesk_agent_init(&past), 0);
        ASSERT_EQ(vesk_agent_set_identity(past, "10001", nullptr), 0);
        const std::string start = "<stream:stream xmlns='jabber:client' "
                                  "xmlns:stream='http://etherx.jabber.org/streams' id='s1'>";
        vesk_agent_recv(past, start.data(), int(start.size()));
        for (const char* body : {"one", "two"}) {
            const std::string m =
                std::string("<message from='10003@vesk/vesk'><body>") + body + "</body></message>";
            vesk_agent_recv(past, m.data(), int(m.size()));
        }
        QDir().mkpath(m_folder + QStringLiteral("ptt/10001"));
        ASSERT_EQ(vesk_agent_inbox_save(past, (m_dir / "ptt/10001/inbox.dat").c_str()), 0);
        vesk_agent_free(past);
    }
    Start();
    TypeLogin(QStringLiteral("10001"), QStringLiteral("wrong"));
    ASSERT_TRUE(Until([&] {
        return std::find(m_boxes.begin(), m_boxes.end(), "密码错误") != m_boxes.end();
    })) << ::testing::PrintToString(m_boxes);
    EXPECT_FALSE(m_main->Closed());
    EXPECT_TRUE(m_restarts.empty());
    EXPECT_TRUE(Until([&] { return Login()->isVisible() && !m_main->LoginRunning(); }));
    // The stored records came with the first try.
    EXPECT_EQ(theApp().m_unreadList.size(), 2u);

    TypeLogin(QStringLiteral("10001"), QStringLiteral("111111"));
    ASSERT_TRUE(Until([&] { return LoggedIn(); })) << ::testing::PrintToString(m_boxes);
    // Loaded again, listed once each, the oldest at the tail.
    std::vector<std::string> texts;
    for (const auto& r : theApp().m_unreadList)
        texts.push_back(r->text.toStdString());
    EXPECT_EQ(texts, (std::vector<std::string>{"two", "one"}));
    for (const auto& r : theApp().m_unreadList)
        EXPECT_TRUE(theApp().Session().Message(r->id)) << r->text.toStdString();
}

TEST_F(ProgramE2E, LoginWithTheSecondRememberedAccountWritesTheListGolden) {
    CClientApp& app = theApp();
    app.m_accountList.push_back(loginrules::MakeAccountRecord(
        QStringLiteral("10001"), QStringLiteral("111111"), true, false, false));
    app.m_accountList.push_back(loginrules::MakeAccountRecord(
        QStringLiteral("10002"), QStringLiteral("222222"), true, false, true));
    app.m_appDir = m_folder;
    ASSERT_EQ(app.SaveUserList(), 0);
    app.m_accountList.clear();
    Start();
    ASSERT_EQ(app.m_accountList.size(), 2u);
    auto* combo = Login()->findChild<CSkinComboBox*>(ControlName(kIdAccountCombo));
    ASSERT_EQ(combo->count(), 2);
    combo->setCurrentIndex(1);
    Login()->OnSelectAccount(1);
    EXPECT_EQ(Login()->PasswordText(), QStringLiteral("222222"));
    EXPECT_TRUE(Login()->InvisibleChecked());
    PressLogin();
    ASSERT_TRUE(Until([&] { return LoggedIn(); })) << ::testing::PrintToString(m_boxes);
    EXPECT_EQ(m_main->Status(), mainrules::kStatusInvisible);
    m_main->CloseApp();

    // Count 2, then 10002 (remembered, invisible) and 10001, the passwords
    // left out, every byte scrambled.
    QByteArray golden("\x02\x00", 2);
    auto record = [&golden](const char* number, char invisible) {
        QByteArray field(128, '\0');
        field.replace(0, int(strlen(number)), number);
        golden += field;
        golden += QByteArray(128, '\0');
        golden += QByteArray("\x01\x00", 2);
        golden += invisible;
    };
    record("10002", 1);
    record("10001", 0);
    for (char& c : golden)
        c = char(static_cast<unsigned char>(c) ^ 0xA7);
    QFile file(m_folder + QStringLiteral("Config/userconfig.list"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toHex(), golden.toHex());
}

TEST_F(ProgramE2E, LoginInHttpProxyMode) {
    CClientApp& app = theApp();
    // The service's own port stands as the HTTP proxy.
    app.m_setting.nConnType = kConnHttpProxy;
    std::strcpy(app.m_setting.szHttpHost, "127.0.0.1");
    app.m_setting.nHttpPort = m_service.port();
    Start();
    app.m_setting.nConnType = kConnHttpProxy;
    std::strcpy(app.m_setting.szHttpHost, "127.0.0.1");
    app.m_setting.nHttpPort = m_service.port();
    TypeLogin(QStringLiteral("10001"), QStringLiteral("111111"));
    ASSERT_TRUE(Until([&] { return LoggedIn(); }, 20000)) << ::testing::PrintToString(m_boxes);
    EXPECT_NE(Buddy("10002@vesk"), nullptr);
    EXPECT_TRUE(m_main->TimerRunning(MainTimer::HttpPoll)) << "the keep-alive poll";
    EXPECT_FALSE(app.HasStream()) << "no stream connection in this mode";
}

TEST_F(ProgramE2E, LoginThroughSocks5) {
    if (!e2e::Dante::Installed())
        GTEST_SKIP() << "dante-server is not installed (scripts/setup installs it)";
    e2e::Dante socks;
    ASSERT_TRUE(socks.running()) << socks.log();
    CClientApp& app = theApp();
    auto useSocks = [&] {
        app.m_setting.nConnType = kConnSocks5;
        std::strcpy(app.m_setting.szSocksHost, "127.0.0.1");
        app.m_setting.nSocksPort = socks.port();
    };
    useSocks();
    Start();
    useSocks();
    TypeLogin(QStringLiteral("10001"), QStringLiteral("111111"));
    ASSERT_TRUE(Until([&] { return LoggedIn(); })) << ::testing::PrintToString(m_boxes);
    EXPECT_NE(Buddy("10002@vesk"), nullptr);
    EXPECT_TRUE(app.HasStream());
    // A message reaches the program over the proxy.
    Client bob(m_service, "10002", "222222");
    ASSERT_TRUE(bob.login(Transport::Tls));
    vesk_agent_send_raw(bob.agent(), "<message to='10001@vesk'><body>via socks</body></message>");
    EXPECT_TRUE(
        Until([&] { return m_main->FindChatWindow("10002@vesk") != nullptr; }, 5000, {&bob}));
}

TEST_F(ProgramE2E, AutoLoginByTheFirstRememberedAccount) {
    RememberForAutoLogin();
    Start();
    // Nothing typed: the login dialog went away at once and the login runs.
    EXPECT_FALSE(Login()->isVisible());
    EXPECT_TRUE(m_main->LoginRunning());
    ASSERT_TRUE(Until([&] { return LoggedIn(); })) << ::testing::PrintToString(m_boxes);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ProgramE2E, AnAutoLoginWhoseDispatchFailsLeavesTheDialogWithoutAMessage) {
    RememberForAutoLogin();
    {
        // The dispatch server's port with nobody listening.
        std::ofstream conf((m_dir / "Config/service.conf").string());
        conf << "dispatch_host=127.0.0.1\ndispatch_port=" << e2e::FreePort() << "\n";
    }
    Start();
    ASSERT_TRUE(Until([&] { return !m_main->LoginRunning(); }, 15000));
    EXPECT_TRUE(Login()->isVisible());
    EXPECT_TRUE(m_boxes.empty()) << ::testing::PrintToString(m_boxes);
    EXPECT_FALSE(LoggedIn());
}
