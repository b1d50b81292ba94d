// The program as 10001 against the local service, for the main window's
// commands and the notifications: an update offered by a system account,
// downloaded with its progress and handed to the updater, or declined;
// notices from a room nickname and a gateway address that offer nothing;
// adding a buddy; the SMS quiet period; a password change confirmed by the
// service; the mood phrase; the popups after the quiet period.
#include "e2e_main_support.h"

#include "app/command_ids.h"
#include "dialogs/change_pwd_dlg.h"
#include "dialogs/sms_quiet_dlg.h"
#include "dialogs/update_progress_dlg.h"
#include "main/main_commands.h"
#include "notify/notify_dlg.h"
#include "notify/sysmsg_dlg.h"
#include "uikit/skin_message_box.h"
#include "uikit/small_controls.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_handlers.h"
#include "vesksrc/vesk_inbox.h"
#include "vesksrc/vesk_requests.h"
#include "windows/vesk_window_factory.h"

#include "../support/while_shown.h"

#include <QCryptographicHash>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

#include <sys/stat.h>

using namespace e2emain;
using e2e::Client;
using e2e::Transport;

namespace {

// The system account and an account whose number looks like one, as peers.
const char kMoreAccounts[] =
    "account vesksys "
    "sha256:babe9cd4bd92f8ce:fa5f4817a180de4b6301c103be667ee1eb35e2bef0e110c6ed5bd2fcd749f709 "
    "系统\n"
    "account vesk1 "
    "sha256:babe9cd4bd92f8ce:fa5f4817a180de4b6301c103be667ee1eb35e2bef0e110c6ed5bd2fcd749f709 "
    "假的\n";
// Both extra accounts log in with this one password, as their account lines carry the same
// credential field; a new password means changing both lines together.
const char kPeerPassword[] = "333333";

// The recording factory with the dialogs these paths open: the real update
// progress, do-not-disturb and password dialogs, and an answer for adding.
class Factory : public maintest::RecordingFactory {
  public:
    using RecordingFactory::RecordingFactory;
    std::unique_ptr<IUpdateProgressDialog> CreateUpdateProgressDialog(QWidget* parent) override {
        ++progressDialogs;
        auto dialog = std::make_unique<CUpdateProgressDlg>(theApp(), parent);
        // Every position the bar takes, however fast the package comes.
        if (auto* bar =
                dialog->findChild<QProgressBar*>(ControlName(CUpdateProgressDlg::kIdProgress)))
            QObject::connect(bar, &QProgressBar::valueChanged,
                             [this](int value) { positions.push_back(value); });
        return dialog;
    }
    std::optional<AddBuddyInput> RunAddBuddy(QWidget*, const QString&) override { return addBuddy; }
    std::optional<QString> RunSmsQuiet(QWidget* parent, const QString& choice) override {
        return m_windows.RunSmsQuiet(parent, choice);
    }
    std::optional<QString> RunChangePassword(QWidget* parent) override {
        return m_windows.RunChangePassword(parent);
    }

    int progressDialogs = 0;
    // valueChanged fires only when the value differs from the last one, so a repeated position
    // appears once. Nothing clears the vector between dialogs.
    std::vector<int> positions;
    std::optional<AddBuddyInput> addBuddy;

  private:
    CVeskWindowFactory m_windows{theApp()};
};

class NotifyE2E : public ProgramFixture {
  protected:
    // The extra accounts go to the base constructor, so they are known before a test creates its
    // first peer.
    NotifyE2E() : ProgramFixture(kMoreAccounts) {}
    void SetUp() override {
        ProgramFixture::SetUp();
        // Installed after the base SetUp, so that this factory is the one in force whatever the
        // base put in place.
        InstallWindowFactory(&m_notifyFactory);
    }
    void TearDown() override {
        // The base takes the program down while the factory is still installed. Only then is the
        // pointer cleared, which must happen before m_notifyFactory is destroyed with the fixture.
        ProgramFixture::TearDown();
        InstallWindowFactory(nullptr);
    }

    // Logs the program in as 10001 and waits for the buddy list.
    void LogIn() {
        Start();
        TypeLogin(QStringLiteral("10001"), QStringLiteral("111111"));
        // A failed ASSERT returns from this helper only; the calling test carries on, so its later
        // failures may just follow from this one. The recorded message boxes are printed to show
        // what the program complained about.
        ASSERT_TRUE(Until([&] { return LoggedIn(); })) << ::testing::PrintToString(m_boxes);
    }

    // The stub updater in the program folder: it records its arguments.
    void WriteUpdater() {
        const std::string stub = (m_dir / "PatchPilot").string();
        // The script writes the argument count on the first line and then one argument per line.
        // It works on a .tmp file and renames it at the end, so a reader that waits for
        // updater-args.txt cannot meet a half-written list. The temporary stream is closed at the
        // end of this statement, before the mode is changed.
        std::ofstream(stub) << "#!/bin/sh\n"
                               "out=\"$(dirname \"$0\")/updater-args.txt\"\n"
                               "echo \"$#\" > \"$out.tmp\"\n"
                               "for a in \"$@\"; do echo \"$a\" >> \"$out.tmp\"; done\n"
                               "mv \"$out.tmp\" \"$out\"\n";
        ::chmod(stub.c_str(), 0700);
    }
    std::vector<std::string> UpdaterArguments() {
        const std::filesystem::path out = m_dir / "updater-args.txt";
        // The result of the wait is not checked here. If the updater was never run, the file
        // cannot be opened and the returned vector is empty, which the caller's size check
        // reports.
        Until([&] { return std::filesystem::exists(out); }, 5000);
        std::vector<std::string> lines;
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The system account uploads a package and sends the notice with its link.
    std::string OfferPackage(Client& system, const std::string& bytes) {
        const std::string path = m_upload.write("zel-setup-9.exe", bytes).string();
        const char* url = vesk_agent_http_upload(system.agent(), path.c_str(), 0);
        EXPECT_NE(url, nullptr);
        // A null result is turned into an empty link, so a failed upload is reported by the EXPECT
        // above and the test goes on without building a string from null.
        const std::string link = url ? url : "";
        // The body is the text for the reader; the link travels separately in the jabber:x:oob
        // element. The link is inserted unescaped, so it has to be free of XML special characters.
        const std::string notice = "<message to='10001@vesk'><body>Talvex新版本，确定后下载</body>"
                                   "<x xmlns='jabber:x:oob'><url>" +
                                   link + "</url><desc/></x></message>";
        vesk_agent_send_raw(system.agent(), notice.c_str());
        return link;
    }

    // Opens the oldest unread record as the user does, confirming the
    // system-message window when it shows.
    void OpenOldestUnread(std::initializer_list<Client*> clients) {
        // The command below may not return until the system-message window is closed, so the
        // window has to be confirmed from inside its own event loop. A timer does that; the test's
        // next statement would come too late.
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // The cast gives null when no modal window is active or when another kind is, so other
            // dialogs are left alone.
            if (auto* sysmsg = qobject_cast<CSysMsgDlg*>(QApplication::activeModalWidget())) {
                ++m_sysmsgShown;
                sysmsg->done(kIdOk);
            }
        });
        watch.start();
        // Taken before the command, because the wait below recognises an opened record by the list
        // having become shorter than this.
        const size_t before = theApp().m_unreadList.size();
        m_main->OnCommand(kCmdShowNewestUnread);
        // Accepting an update closes the main window, so that also ends the wait. The peers are
        // passed along to be served meanwhile.
        Until([&] { return theApp().m_unreadList.size() < before || m_main->Closed(); }, 15000,
              clients);
        Spin(50, clients);
    }

    Factory m_notifyFactory{m_log};
    testsupport::TempDir m_upload;
    // Adds up over all calls of OpenOldestUnread in one test.
    int m_sysmsgShown = 0;
};

TEST_F(NotifyE2E, AnUpdateOfferedByTheServiceIsDownloadedAndHandedToTheUpdater) {
    // Written before the login, so the stub is in place by the time the program could hand
    // anything over.
    WriteUpdater();
    LogIn();
    Client system(m_service, "vesksys", kPeerPassword);
    ASSERT_TRUE(system.login(Transport::Tls));
    // 307200 bytes of the pattern 3, 10, 17 and so on, taken modulo 256. As 7 is odd, every byte
    // value turns up within each 256 bytes, including zero, so treating the package as text or as
    // a C string would show in the comparison below.
    std::string package(300 * 1024, '\0');
    for (size_t i = 0; i < package.size(); ++i)
        package[i] = char((i * 7 + 3) & 0xFF);
    const std::string link = OfferPackage(system, package);
    ASSERT_TRUE(Until([&] { return theApp().m_unreadList.size() == 1; }, 5000, {&system}));

    OpenOldestUnread({&system});
    // A reference to the factory's own vector, not a copy.
    const std::vector<int>& positions = m_notifyFactory.positions;
    EXPECT_EQ(m_sysmsgShown, 1);
    EXPECT_EQ(m_notifyFactory.progressDialogs, 1);
    ASSERT_FALSE(positions.empty());
    // The highest position is checked, not the last, so the test does not depend on what the bar
    // does after reaching 100.
    EXPECT_EQ(*std::max_element(positions.begin(), positions.end()), 100);
    // The question named source, file, size and digest; OK closed the program.
    const std::string digest =
        QCryptographicHash::hash(QByteArray::fromStdString(package), QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    // Other boxes may have been recorded too, so the question is searched for by its wording and
    // not by its place in the list.
    const auto question = std::find_if(m_boxes.begin(), m_boxes.end(), [](const std::string& b) {
        return b.find("升级需要退出当前应用程序") != std::string::npos;
    });
    // The assertion also protects the loop below, which dereferences the iterator.
    ASSERT_NE(question, m_boxes.end()) << ::testing::PrintToString(m_boxes);
    for (const std::string& part : {std::string("127.0.0.1"), std::string("zel-setup-9.exe"),
                                    std::to_string(package.size()), digest})
        EXPECT_NE(question->find(part), std::string::npos) << part;
    EXPECT_TRUE(m_main->Closed());
    const std::vector<std::string> args = UpdaterArguments();
    // Two lines mean exactly one argument: the count and the path.
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], "1");
    // The file is read from the path the updater was given, so this covers both the content on
    // disk and the argument itself.
    EXPECT_EQ(testsupport::TempDir::read(args[1]), package);
    EXPECT_EQ(args[1], (m_dir / "data" / "zel-setup-9.exe").string());
    EXPECT_EQ(theApp().m_upgradeSize.load(), -1);
}

TEST_F(NotifyE2E, DecliningTheUpdateKeepsTheProgramRunning) {
    WriteUpdater();
    LogIn();
    // Still records each text, but answers Cancel to the upgrade question and OK to the rest. The
    // system-message window is confirmed separately by OpenOldestUnread, so the download does run
    // and only the final step is declined.
    theApp().SetMessageBoxHandler([this](const QString& text, unsigned) {
        m_boxes.push_back(text.toStdString());
        return text.contains(QStringLiteral("升级需要退出")) ? kIdCancel : kIdOk;
    });
    Client system(m_service, "vesksys", kPeerPassword);
    ASSERT_TRUE(system.login(Transport::Tls));
    OfferPackage(system, std::string(20000, 'u'));
    ASSERT_TRUE(Until([&] { return theApp().m_unreadList.size() == 1; }, 5000, {&system}));
    OpenOldestUnread({&system});
    EXPECT_EQ(m_notifyFactory.progressDialogs, 1);
    EXPECT_FALSE(m_main->Closed());
    // The stub updater is in place, so a handover would leave this file behind.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "updater-args.txt"));
    // Declining does not remove the package: the whole download stays in the data folder.
    EXPECT_EQ(testsupport::TempDir::read(m_dir / "data" / "zel-setup-9.exe"),
              std::string(20000, 'u'));
    // The program goes on: the session still answers.
    EXPECT_TRUE(theApp().IsLoggedIn());
}

TEST_F(NotifyE2E, ARoomNicknameOrAGatewayAddressOffersNothing) {
    WriteUpdater();
    LogIn();
    Client fake(m_service, "vesk1", kPeerPassword);
    ASSERT_TRUE(fake.login(Transport::Tls));
    Client system(m_service, "vesksys", kPeerPassword);
    ASSERT_TRUE(system.login(Transport::Tls));
    const std::string path = m_upload.write("zel-setup-9.exe", "MZ").string();
    const std::string link = vesk_agent_http_upload(system.agent(), path.c_str(), 0);
    const std::string oob = "<x xmlns='jabber:x:oob'><url>" + link + "</url><desc/></x>";

    // In a room the fake account is "vesk1"; through the gateway
    // "vesk1@msn.vesk".
    theApp().Session().Call([](vesk_agent* agent) {
        vesk_agent_send_raw(agent, "<presence to='lobby@conference.vesk/alice'/>");
    });
    vesk_agent_send_raw(fake.agent(), "<presence to='lobby@conference.vesk/vesk1'/>");
    Spin(200, {&fake, &system});
    vesk_agent_send_raw(fake.agent(), ("<message to='lobby@conference.vesk' type='groupchat'>"
                                       "<body>升级</body>" +
                                       oob + "</message>")
                                          .c_str());
    vesk_agent_send_raw(
        fake.agent(),
        ("<message to='10001@msn.vesk'><body>升级</body>" + oob + "</message>").c_str());
    // Both reached the program: the room's into its own list, the gateway's
    // waits as a stranger's.
    ASSERT_TRUE(Until(
        [&] {
            return theApp().Session().Call([](vesk_agent* agent) {
                return vesk_inbox_count(vesk_agent_get_inbox(agent), VESK_INBOX_ROOMS) == 1;
            });
        },
        5000, {&fake, &system}));
    ASSERT_TRUE(Until(
        [&] {
            for (const auto& r : theApp().m_unreadList)
                if (r->sender == "vesk1@msn.vesk") return true;
            return false;
        },
        5000, {&fake, &system}));
    for (int i = 0; i < 3 && !theApp().m_unreadList.empty(); ++i)
        OpenOldestUnread({&fake, &system});
    EXPECT_EQ(m_notifyFactory.progressDialogs, 0);
    EXPECT_FALSE(m_main->Closed());
    EXPECT_FALSE(std::filesystem::exists(m_dir / "data" / "zel-setup-9.exe"));
}

// Event 3 of a harness agent: the subscription requests it was sent.
std::vector<std::string> g_requests;
// A plain function serves as the agent's callback, so it stores into a global. For this event data
// is read as two C strings, the sender and the text; a null one becomes empty. The pair is kept as
// one line, such as "10001@vesk 我是小明".
void KeepRequest(int code, void* data, vesk_userdata) {
    if (code != VESK_EVENT_SUBSCRIBE_REQUEST || !data) return;
    const auto* words = static_cast<const char* const*>(data);
    g_requests.push_back(std::string(words[0] ? words[0] : "") + " " + (words[1] ? words[1] : ""));
}

TEST_F(NotifyE2E, AddingABuddyReachesThePeerOnceAndADuplicateSendsNothing) {
    LogIn();
    Client carol(m_service, "10003", "333333");
    ASSERT_TRUE(carol.login(Transport::Tls));
    // The vector is global and outlives a single test, so it is emptied before use.
    g_requests.clear();
    vesk_agent_set_event_cb(carol.agent(), KeepRequest);
    // The last field is the text that reaches the peer and is expected at the end of the recorded
    // request.
    m_notifyFactory.addBuddy = AddBuddyInput{QStringLiteral("10003"), QString(),
                                             QStringLiteral("同事"), QStringLiteral("我是小明")};
    m_main->OnCommand(kIdAddBuddyButton);
    ASSERT_TRUE(Until([&] { return !g_requests.empty(); }, 5000, {&carol}));
    EXPECT_EQ(g_requests, std::vector<std::string>{"10001@vesk 我是小明"});
    EXPECT_NE(
        std::find(m_boxes.begin(), m_boxes.end(), "你已经请求增加对方为好友，请等待对方验证。"),
        m_boxes.end());

    // 10002 is a buddy already: refused before anything goes out.
    Client bob(m_service, "10002", "222222");
    ASSERT_TRUE(bob.login(Transport::Tls));
    // Both peers now report into g_requests, so a request sent to either of them would be noticed.
    vesk_agent_set_event_cb(bob.agent(), KeepRequest);
    g_requests.clear();
    m_notifyFactory.addBuddy =
        AddBuddyInput{QStringLiteral("10002"), QString(), QStringLiteral("同事"), QString()};
    m_main->OnCommand(kIdAddBuddyButton);
    // Nothing is expected to arrive, so there is no event to wait for; half a second is given for
    // a wrong request to show up.
    Spin(500, {&carol, &bob});
    EXPECT_TRUE(g_requests.empty());
    EXPECT_EQ(m_boxes.back(), "您要添加的好友已经存在了");
}

TEST_F(NotifyE2E, AThreeDayQuietPeriodGoesOutInSeconds) {
    LogIn();
    // The dialog opens on the remembered choice; the user picks three days.
    QString preselected;
    // The first function works on the dialog once it is shown; the second opens it through the
    // command, as the menu does.
    EXPECT_TRUE(WhileShown<CSmsQuietDlg>(
        [&](CSmsQuietDlg& d) {
            // Read before the selection is changed, otherwise the test would see its own choice.
            preselected = d.SelectedText();
            d.RadioGroup()->SelectItem(QStringLiteral("三天不接收短信"));
            d.findChild<CSkinButton*>(ControlName(CSmsQuietDlg::kIdOkButton))->click();
        },
        [&] { m_main->OnCommand(kCmdSmsQuiet); }));
    EXPECT_EQ(preselected, QStringLiteral("取消免打扰设置"));
    EXPECT_TRUE(Until(
        [&] {
            // Three days in seconds: 3 * 24 * 3600 = 259200.
            return m_service.log().find("10001 sms quiet period 259200 s") != std::string::npos;
        },
        5000))
        << m_service.log();
    EXPECT_EQ(m_main->Commands().SmsQuietChoice(), QStringLiteral("三天不接收短信"));

    // Opened again it shows that choice; cancelled it sends nothing.
    const std::string before = m_service.log();
    EXPECT_TRUE(WhileShown<CSmsQuietDlg>(
        [&](CSmsQuietDlg& d) {
            preselected = d.SelectedText();
            // A different choice is picked before cancelling, so a dialog that stored its
            // selection in spite of Cancel would be caught by the last check.
            d.RadioGroup()->SelectItem(QStringLiteral("一周不接收短信"));
            d.findChild<CSkinButton*>(ControlName(CSmsQuietDlg::kIdCancelButton))->click();
        },
        [&] { m_main->OnCommand(kCmdSmsQuiet); }));
    EXPECT_EQ(preselected, QStringLiteral("三天不接收短信"));
    Spin(300);
    // The search starts at the old length of the log, which skips the entry of the first change.
    // This relies on the log only being appended to.
    EXPECT_EQ(m_service.log().find("sms quiet", before.size()), std::string::npos)
        << m_service.log();
    EXPECT_EQ(m_main->Commands().SmsQuietChoice(), QStringLiteral("三天不接收短信"));
}

TEST_F(NotifyE2E, APasswordChangeConfirmedByTheServiceLogsInNextTime) {
    LogIn();
    EXPECT_TRUE(WhileShown<CChangePwdDlg>(
        [](CChangePwdDlg& d) {
            // The fields are found by control name and filled directly, then the dialog's own OK
            // handler is called as the button would do.
            d.findChild<QLineEdit*>(ControlName(kIdPwdOld))->setText(QStringLiteral("111111"));
            d.findChild<QLineEdit*>(ControlName(kIdPwdNew))->setText(QStringLiteral("new444"));
            d.findChild<QLineEdit*>(ControlName(kIdPwdConfirm))->setText(QStringLiteral("new444"));
            d.OnOkButton();
        },
        [&] { m_main->OnCommand(kCmdChangePassword); }));
    // The confirmation comes only after an exchange with the service, so the box is waited for and
    // not read straight after the command.
    ASSERT_TRUE(Until(
        [&] {
            return std::find(m_boxes.begin(), m_boxes.end(), "密码已成功修改!") != m_boxes.end();
        },
        5000))
        << ::testing::PrintToString(m_boxes);
    // The program has to keep the new password itself, not only have it accepted by the service.
    EXPECT_EQ(theApp().m_curPassword, QStringLiteral("new444"));
    EXPECT_EQ(m_service.log().find("new444"), std::string::npos) << "a password in the log";
    // The service takes the new password (this second login also ends the
    // program's session, as any login elsewhere does).
    Client again(m_service, "10001", "new444");
    EXPECT_TRUE(again.login(Transport::Tls));
}

TEST_F(NotifyE2E, AMoodPhraseComesBackAsTheOwnProfile) {
    LogIn();
    ASSERT_TRUE(Until([&] { return !theApp().m_own.nick.isEmpty(); }, 5000));
    // The combo is made hidden and nothing of the program shows it; shown,
    // it sends the phrase typed into it when it loses the focus.
    auto* combo = m_main->findChild<CSkinComboBox*>(ControlName(kIdMoodCombo));
    ASSERT_NE(combo, nullptr);
    combo->show();
    m_main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_main));
    combo->lineEdit()->setFocus();
    ASSERT_TRUE(Until([&] { return combo->lineEdit()->hasFocus(); }, 2000));
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("rainy day"));
    EXPECT_NE(theApp().m_own.mood, QStringLiteral("rainy day")) << "nothing sent while typing";
    // The user turns to another window.
    QWidget other;
    other.show();
    other.activateWindow();
    EXPECT_TRUE(Until([&] { return theApp().m_own.mood == QStringLiteral("rainy day"); }, 5000));
}

TEST_F(NotifyE2E, PopupsOfOnlineBuddiesAndMessagesAfterTheQuietPeriod) {
    // Set before LogIn, so the shorter period is in place when the program starts.
    m_quietMs = 500;
    LogIn();
    // 700 ms is longer than the 500 ms quiet period, so the buddy's login below falls after it.
    Spin(700);
    Client bob(m_service, "10002", "222222");
    ASSERT_TRUE(bob.login(Transport::Tls));
    ASSERT_TRUE(Until([&] { return NotifyPopups().Online() != nullptr; }, 5000, {&bob}));
    // section with start 1 gives all the text after the first line break, so the first line of the
    // popup is left unchecked here.
    EXPECT_EQ(NotifyPopups().Online()->Text().section(QLatin1Char('\n'), 1),
              QStringLiteral("上线了"));
    vesk_agent_send_raw(bob.agent(),
                        "<message to='10001@vesk'><body>晚上一起吃饭吗</body></message>");
    ASSERT_TRUE(Until([&] { return !NotifyPopups().MessagePopups().empty(); }, 5000, {&bob}));
    const CNotifyDlg* popup = NotifyPopups().MessagePopups().back();
    EXPECT_EQ(popup->Sender(), "10002@vesk");
    // The popup puts six dots after the message text. What stands before the text is not fixed by
    // this check.
    EXPECT_TRUE(popup->Text().endsWith(QStringLiteral("晚上一起吃饭吗......")))
        << popup->Text().toStdString();
}

} // namespace
