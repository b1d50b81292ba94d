// The login the user's way against the local service and real peers: Return
// in the password box and a click on 登录 through an HTTP proxy with Basic
// authorisation, a wrong proxy password, an unknown number, the remembered
// passwords of two program folders in one secret service, the stored window
// rectangles of a run that ends at the login dialog, and the windows while a
// stream server or an HTTP proxy holds the connection.
#include "e2e_main_support.h"

#include "app/proxy_setting_dlg.h"
#include "main/main_rules.h"
#include "proxies.h"
#include "secret_service.h"
#include "uikit/small_controls.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <filesystem>

using namespace e2emain;

namespace {

const QString kProxyRefused = QStringLiteral("HTTP 代理用户信息设置有误，请重新设置！");
const QString kUnknownNumber = QStringLiteral("你输入的Talvex号不存在或者已被禁用！");
const QString kBusy = QStringLiteral("网络忙，请稍后再试！");
const QString kNoNetwork = QStringLiteral("网络连接失败，请检查网络是否可用");

// The longest the event loop went without running a timer due every 10 ms,
// from its making on.
class LoopLag {
  public:
    LoopLag() {
        m_clock.start();
        m_beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_beat, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_worst = std::max(m_worst, now - m_last);
            m_last = now;
            ++m_beats;
        });
        m_beat.start(10);
    }
    qint64 Worst() const { return std::max(m_worst, m_clock.elapsed() - m_last); }
    int Beats() const { return m_beats; }

  private:
    QElapsedTimer m_clock;
    QTimer m_beat;
    qint64 m_last = 0;
    qint64 m_worst = 0;
    int m_beats = 0;
};

// How the user starts the login.
enum class Press { ReturnInPassword, ClickLogin };

// What stood on screen when a message box came up.
struct BoxSeen {
    QString text;
    bool loginVisible = false;
    bool mainVisible = false;
    bool loginActive = false;
};

class LoginE2E : public ProgramFixture {
  protected:
    // The service keeps its log: it shows every HTTP request it was given.
    LoginE2E() : ProgramFixture(std::string()) {}

    void SetUp() override {
        ProgramFixture::SetUp();
        theApp().SetMessageBoxHandler([this](const QString& text, unsigned) {
            CLoginDlg* login = Login();
            m_seen.push_back({text, login && login->isVisible(), m_main && m_main->isVisible(),
                              login && QApplication::activeWindow() == login});
            m_boxes.push_back(text.toStdString());
            return 1;
        });
    }

    template <class W> W* Control(QWidget* parent, int id) const {
        W* w = parent ? parent->findChild<W*>(ControlName(id)) : nullptr;
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    QLineEdit* PasswordEdit() const { return Control<QLineEdit>(Login(), kIdPasswordEdit); }
    QLineEdit* AccountEdit() const {
        auto* combo = Control<CSkinComboBox>(Login(), kIdAccountCombo);
        return combo ? combo->lineEdit() : nullptr;
    }
    void Fill(const QString& number, const QString& password) {
        QLineEdit* account = AccountEdit();
        QLineEdit* edit = PasswordEdit();
        ASSERT_TRUE(account && edit);
        account->clear();
        QTest::keyClicks(account, number);
        edit->clear();
        QTest::keyClicks(edit, password);
    }
    void PressToLogin(Press how) {
        if (how == Press::ClickLogin) {
            PressLogin();
            return;
        }
        QLineEdit* edit = PasswordEdit();
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
    }
    void ClickAt(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    }
    void UseHttpProxy(int port, const char* user, const char* password) {
        SystemSetting& s = theApp().m_setting;
        s.nConnType = kConnHttpProxy;
        std::strcpy(s.szHttpHost, "127.0.0.1");
        s.nHttpPort = port;
        std::strcpy(s.szHttpUser, user);
        std::strcpy(s.szHttpPassword, password);
    }
    // A key typed into the number box lands there (the number was 10001).
    void TypeAtTheEndOfTheNumber() {
        QLineEdit* account = AccountEdit();
        ASSERT_NE(account, nullptr);
        account->setFocus();
        QTest::keyClick(account, Qt::Key_End);
        QTest::keyClicks(account, QStringLiteral("9"));
        EXPECT_EQ(account->text(), QStringLiteral("100019"));
    }
    int BoxCount(const QString& text) const {
        return int(std::count_if(m_seen.begin(), m_seen.end(),
                                 [&](const BoxSeen& b) { return b.text == text; }));
    }
    // The HTTP requests the service was given ("http GET /path" lines).
    int ServiceRequests() const {
        const std::string log = m_service.log();
        int n = 0;
        for (size_t at = log.find("http "); at != std::string::npos; at = log.find("http ", at + 5))
            if (log.compare(at, 9, "http GET ") == 0 || log.compare(at, 10, "http POST ") == 0) ++n;
        return n;
    }

    // Another program folder next to the fixture's, pointing at the service.
    QString MakeFolder(testsupport::TempDir& dir) {
        const QString folder = QString::fromStdString(dir.str()) + QLatin1Char('/');
        QDir().mkpath(folder + QStringLiteral("Config"));
        QDir().mkpath(folder + QStringLiteral("data"));
        std::filesystem::copy_file(m_dir / "Config/service.conf", dir / "Config/service.conf");
        return folder;
    }
    // One run of the program in the folder, as the fixture's Start.
    void StartIn(const QString& folder) {
        m_folder = folder;
        theApp().m_setting = DefaultSystemSetting();
        theApp().m_accountList.clear();
        Start();
    }
    // The run ends (if it did not) and everything of it goes, the secret
    // store excepted, as at the end of a process.
    void EndRun() {
        if (m_main && !m_main->Closed()) m_main->CloseApp();
        QCoreApplication::processEvents();
        EndProgram();
    }

    std::vector<BoxSeen> m_seen;
};

class LoginThroughTinyproxy
    : public LoginE2E,
      public ::testing::WithParamInterface<std::tuple<Press, bool /* right password */>> {};

TEST_P(LoginThroughTinyproxy, OneLoginWhoseEveryRequestGoesThroughTheProxy) {
    if (!e2e::Tinyproxy::Installed())
        GTEST_SKIP() << "tinyproxy is not installed (scripts/setup installs it)";
    const auto [how, right] = GetParam();
    e2e::Tinyproxy proxy("alice", "s3cret");
    ASSERT_TRUE(proxy.running()) << proxy.log();
    Start();
    UseHttpProxy(proxy.port(), "alice", right ? "s3cret" : "wrong");
    Fill(QStringLiteral("10001"), QStringLiteral("111111"));
    PressToLogin(how);
    auto dispatches = [&] {
        const auto r = proxy.requests();
        return std::count_if(r.begin(), r.end(), [](const std::string& line) {
            return line.find("/dispatch.xml") != std::string::npos;
        });
    };

    if (right) {
        ASSERT_TRUE(Until([&] { return LoggedIn(); }, 20000))
            << ::testing::PrintToString(m_boxes) << proxy.log() << m_service.log();
        // The session polls on: wait for a few of its requests.
        ASSERT_TRUE(Until([&] { return proxy.requests().size() >= 4; }, 10000));
        EXPECT_EQ(dispatches(), 1) << "one key press, one login";
        // Nothing reached the service past the proxy: it saw no more requests
        // than the proxy passed on (one may still be on its way).
        const int seen = ServiceRequests();
        EXPECT_GE(seen, 3);
        EXPECT_LE(seen, int(proxy.requests().size())) << proxy.log() << m_service.log();
        EXPECT_TRUE(m_boxes.empty()) << ::testing::PrintToString(m_boxes);
        return;
    }

    ASSERT_TRUE(Until([&] { return BoxCount(kProxyRefused) > 0; }, 20000))
        << ::testing::PrintToString(m_boxes);
    // The login's pauses run out; nothing of it hides the dialog again.
    Spin(3000);
    ASSERT_EQ(m_seen.size(), 1u) << ::testing::PrintToString(m_boxes);
    EXPECT_EQ(m_seen[0].text, kProxyRefused);
    EXPECT_TRUE(m_seen[0].loginVisible);
    EXPECT_TRUE(m_seen[0].loginActive) << "the message stands over the login dialog";
    EXPECT_FALSE(m_seen[0].mainVisible);
    EXPECT_TRUE(Login()->isVisible());
    EXPECT_FALSE(m_main->isVisible());
    EXPECT_FALSE(LoggedIn());
    EXPECT_EQ(m_main->Status(), mainrules::kStatusOffline);
    EXPECT_EQ(dispatches(), 1);
    // No request loop: the program asks the proxy nothing more.
    const size_t asked = proxy.requests().size();
    Spin(4500);
    EXPECT_EQ(proxy.requests().size(), asked) << proxy.log();
    EXPECT_EQ(ServiceRequests(), 0) << m_service.log();
}

INSTANTIATE_TEST_SUITE_P(ReturnOrClick, LoginThroughTinyproxy,
                         ::testing::Combine(::testing::Values(Press::ReturnInPassword,
                                                              Press::ClickLogin),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Press::ReturnInPassword
                                                    ? "Return"
                                                    : "Click") +
                                    (std::get<1>(info.param) ? "RightPassword" : "WrongPassword");
                         });

TEST_F(LoginE2E, AnUnknownNumberWithReturnGivesOneMessageBox) {
    Start();
    Fill(QStringLiteral("99999"), QStringLiteral("secret"));
    PressToLogin(Press::ReturnInPassword);
    ASSERT_TRUE(Until([&] { return !m_seen.empty() && !m_main->LoginRunning(); }));
    Spin(1000);
    ASSERT_EQ(m_seen.size(), 1u) << ::testing::PrintToString(m_boxes);
    EXPECT_EQ(m_seen[0].text, kUnknownNumber);
    EXPECT_TRUE(Login()->isVisible());
}

TEST_F(LoginE2E, APasswordBoxMasksWhatIsTyped) {
    Start();
    Fill(QStringLiteral("10001"), QStringLiteral("111111"));
    EXPECT_EQ(PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(PasswordEdit()->displayText(), QString(6, PasswordEdit()->displayText().at(0)));
    EXPECT_NE(PasswordEdit()->displayText(), QStringLiteral("111111"));
}

TEST_F(LoginE2E, TwoProgramFoldersKeepTheirOwnRememberedPasswords) {
    if (!logine2e::PrivateSecretService::Missing().empty())
        GTEST_SKIP() << "no secret service to start: " << logine2e::PrivateSecretService::Missing();
    if (!e2e::Tinyproxy::Installed())
        GTEST_SKIP() << "tinyproxy is not installed (scripts/setup installs it)";
    logine2e::PrivateSecretService secrets;
    ASSERT_TRUE(secrets.Ready()) << secrets.Log();
    e2e::Tinyproxy proxy("alice", "s3cret");
    ASSERT_TRUE(proxy.running()) << proxy.log();
    // One store for every run: the keychain's jobs are the process's, as in
    // the program, which makes its store once.
    theApp().SetSecretStore(MakeKeychainSecretStore(QStringLiteral("Talvex"), 5000));
    const QString folderA = m_folder;
    testsupport::TempDir dirB;
    const QString folderB = MakeFolder(dirB);

    // Folder A: 10001 remembered with its password, through the proxy.

    StartIn(folderA);
    UseHttpProxy(proxy.port(), "alice", "s3cret");
    Fill(QStringLiteral("10001"), QStringLiteral("111111"));
    ClickAt(Control<CSkinCheckBox>(Login(), kIdRememberBox));
    ASSERT_TRUE(Control<CSkinCheckBox>(Login(), kIdRememberBox)->IsChecked());
    PressLogin();
    ASSERT_TRUE(Until([&] { return LoggedIn(); }, 20000)) << ::testing::PrintToString(m_boxes);
    EndRun();

    // Folder B, the same desktop session: a login without remembering the
    // password and without a proxy, then a run closed at the login dialog.
    StartIn(folderB);
    Fill(QStringLiteral("10001"), QStringLiteral("111111"));
    PressToLogin(Press::ReturnInPassword);
    ASSERT_TRUE(Until([&] { return LoggedIn(); }, 20000)) << ::testing::PrintToString(m_boxes);
    EndRun();
    StartIn(folderB);
    ClickAt(Control<CSkinButton>(Login(), kIdCloseButton));
    ASSERT_TRUE(Until([&] { return m_main->Closed(); }));
    EndRun();

    // Folder A again: its number, password and proxy password are all there,
    // and the login through the proxy goes through with them.
    StartIn(folderA);
    EXPECT_EQ(AccountEdit()->text(), QStringLiteral("10001"));
    EXPECT_EQ(PasswordEdit()->text(), QStringLiteral("111111"));
    EXPECT_STREQ(theApp().m_setting.szHttpPassword, "s3cret");
    EXPECT_EQ(theApp().m_setting.nConnType, kConnHttpProxy);
    const size_t before = proxy.requests().size();
    PressLogin();
    ASSERT_TRUE(Until([&] { return LoggedIn(); }, 20000)) << ::testing::PrintToString(m_boxes);
    EXPECT_GT(proxy.requests().size(), before);
    EXPECT_TRUE(m_boxes.empty()) << ::testing::PrintToString(m_boxes);
    EndRun();
    theApp().SetSecretStore(std::make_unique<CMemorySecretStore>());
}

TEST_F(LoginE2E, ARunThatEndsAtTheLoginDialogKeepsTheStoredRectangles) {
    struct Case {
        const char* name;
        bool tryUnknownNumber;
    } cases[] = {{"closed at once", false}, {"closed after a refused number", true}};
    for (const Case& c : cases) {
        SystemSetting stored = DefaultSystemSetting();
        stored.rcMain = RectRecord{300, 120, 583, 702};
        stored.rcDrift = RectRecord{700, 0, 860, 22};
        const QByteArray bytes = SettingsFileBytes(stored);
        QFile::remove(m_folder + QStringLiteral("Config/SystemSetting.conf"));
        m_dir.write("Config/SystemSetting.conf", bytes.toStdString());
        m_seen.clear();
        StartIn(m_folder);
        if (c.tryUnknownNumber) {
            Fill(QStringLiteral("99999"), QStringLiteral("secret"));
            PressToLogin(Press::ClickLogin);
            ASSERT_TRUE(Until([&] { return !m_seen.empty() && !m_main->LoginRunning(); }))
                << c.name;
        }
        ClickAt(Control<CSkinButton>(Login(), kIdCloseButton));
        ASSERT_TRUE(Until([&] { return m_main->Closed(); })) << c.name;
        EndRun();
        const std::string after = testsupport::TempDir::read(m_dir / "Config/SystemSetting.conf");
        ASSERT_EQ(after.size(), size_t(bytes.size())) << c.name;
        // rcMain and rcDrift: bytes 8 to 39.
        EXPECT_EQ(QByteArray::fromStdString(after.substr(8, 32)).toHex(), bytes.mid(8, 32).toHex())
            << c.name;
    }
}

TEST_F(LoginE2E, TheLoginDialogAnswersWhileASilentServerHoldsTheConnection) {
    e2e::SilentStream silent;
    {
        std::ofstream conf((m_dir / "Config/service.conf").string());
        conf << "dispatch_host=127.0.0.1\ndispatch_port=" << silent.dispatchPort()
             << "\nservice_name=vesk\nca_file=" << m_service.caFile() << "\n";
    }
    Start();
    // A shorter bound than the program's, so the test ends sooner.
    theApp().SetConnectBounds(4000, theApp().DispatchBoundMs());
    Fill(QStringLiteral("10001"), QStringLiteral("111111"));
    PressLogin();
    // The click came back at once: the login waits off the UI thread.
    EXPECT_TRUE(m_main->LoginRunning());
    EXPECT_TRUE(m_seen.empty());
    ASSERT_TRUE(Until([&] { return silent.held() > 0; }, 5000));
    // While the server holds the handshake the dialog takes keys and clicks
    // and paints.
    TypeAtTheEndOfTheNumber();
    ClickAt(Control<CSkinButton>(Login(), kIdProxyButton));
    ASSERT_NE(Login()->ProxyPage(), nullptr);
    EXPECT_TRUE(Login()->ProxyPage()->isVisible());
    EXPECT_FALSE(Login()->grab().isNull());
    EXPECT_TRUE(m_main->LoginRunning());
    EXPECT_TRUE(m_seen.empty());
    // The bound passes: the login gives up with its message, once.
    ASSERT_TRUE(Until([&] { return !m_main->LoginRunning(); }, 15000));
    Spin(300);
    ASSERT_EQ(m_seen.size(), 1u) << ::testing::PrintToString(m_boxes);
    EXPECT_EQ(m_seen[0].text, kBusy);
    EXPECT_TRUE(Login()->isVisible());
}

TEST_F(LoginE2E, AnHttpProxyThatNeverAnswersEndsTheLoginAtTheBoundWithTheWindowsFree) {
    e2e::SilentProxy proxy(e2e::SilentProxy::Mode::Silent);
    Start();
    // A shorter bound than the program's, so the test ends sooner.
    theApp().SetConnectBounds(theApp().TlsBoundMs(), 3000);
    UseHttpProxy(proxy.port(), "alice", "s3cret");
    Fill(QStringLiteral("10001"), QStringLiteral("111111"));
    LoopLag lag;
    QElapsedTimer clock;
    clock.start();
    PressToLogin(Press::ReturnInPassword);
    EXPECT_TRUE(m_main->LoginRunning());
    ASSERT_TRUE(Until([&] { return proxy.requests() > 0; }, 5000));
    // While the proxy holds the request the dialog takes keys.
    TypeAtTheEndOfTheNumber();
    ASSERT_TRUE(Until([&] { return !m_main->LoginRunning(); }, 15000));
    const qint64 took = clock.elapsed();
    Spin(300);
    EXPECT_LE(lag.Worst(), 100) << "the event loop stood still";
    EXPECT_GE(took, 3000);
    EXPECT_LT(took, 3000 + 2000);
    // The login gives up with its message, once, over the login dialog.
    ASSERT_EQ(m_seen.size(), 1u) << ::testing::PrintToString(m_boxes);
    EXPECT_EQ(m_seen[0].text, kNoNetwork);
    EXPECT_TRUE(m_seen[0].loginVisible);
    EXPECT_FALSE(m_seen[0].mainVisible);
    EXPECT_TRUE(Login()->isVisible());
    EXPECT_FALSE(LoggedIn());
    EXPECT_EQ(proxy.requests(), 1) << "the dispatch request only";
}

TEST_F(LoginE2E, RequestsWaitingForAStalledHttpProxyLeaveTheWindowsFree) {
    e2e::SilentProxy proxy(e2e::SilentProxy::Mode::Stalling);
    Start();
    UseHttpProxy(proxy.port(), "alice", "s3cret");
    Fill(QStringLiteral("10001"), QStringLiteral("111111"));
    LoopLag lag;
    PressToLogin(Press::ClickLogin);
    // The dispatch was answered and the login sent: the main window is up
    // while the session's requests wait to reach the proxy.
    ASSERT_TRUE(Until([&] { return proxy.stalled() && !m_main->LoginRunning(); }, 15000))
        << ::testing::PrintToString(m_boxes);
    EXPECT_TRUE(m_main->isVisible());
    // The session's first request waits for its connection, and the event
    // loop runs on meanwhile: fifty more beats of the timer.
    ASSERT_TRUE(Until([&] { return theApp().HttpRequestOpen(); }, 5000));
    const int beats = lag.Beats();
    ASSERT_TRUE(Until([&] { return lag.Beats() >= beats + 50; }, 5000));
    EXPECT_LE(lag.Worst(), 100) << "the event loop stood still";
    EXPECT_TRUE(m_boxes.empty()) << ::testing::PrintToString(m_boxes);
    // The end of the run does not wait for that connection.
    QElapsedTimer clock;
    clock.start();
    EndRun();
    EXPECT_LT(clock.elapsed(), 1000);
}

// Stands for the browser: keeps the addresses the program opens.
class Browser : public QObject {
    Q_OBJECT
  public:
    std::vector<QUrl> opened;
    Q_INVOKABLE void open(const QUrl& url) { opened.push_back(url); }
};

TEST_F(LoginE2E, TheHelpKeyOpensThePortal) {
    Browser browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    Start();
    QLineEdit* account = AccountEdit();
    account->setFocus();
    QTest::keyClick(account, Qt::Key_F1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    EXPECT_EQ(browser.opened, std::vector<QUrl>{QUrl(theApp().m_service.portalUrl)});
    EXPECT_TRUE(account->text().isEmpty()) << "the key went to the portal, not the box";
}

} // namespace

#include "login_e2e_test.moc"
