// The settings window, the proxy page, the gateway login, the password change
// and the SMS invitation of the program, the program's objects logged in to
// the local service as 10001 and harness clients as its peers.
#include "support/core_session.h"

#include "app/proxy_setting_dlg.h"
#include "app/store_files.h"
#include "app/vesk_html_view.h"
#include "chat/transfer.h"
#include "dialogs/change_pwd_dlg.h"
#include "dialogs/gateway_login_dlg.h"
#include "dialogs/portrait_upload.h"
#include "dialogs/setting_dlg.h"
#include "dialogs/sms_invite_dlg.h"
#include "loopback_test_support.h"
#include "notify/drift_dlg.h"
#include "platform/secret_store.h"
#include "proxies.h"
#include "support/while_shown.h"
#include "uikit/bitmap_file.h"
#include "uikit/control_ids.h"
#include "uikit/skin_combo_box.h"
#include "uikit/small_controls.h"
#include "vesksrc/vesk_profile.h"
#include "vesksrc/vesk_requests.h"
#include "windows/vesk_window_factory.h"

#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTextDocument>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A SOCKS5 server that asks for the user and password, keeps what it is
// offered and refuses: it shows what a client offers to its proxy.
class CredentialTrap {
  public:
    // The socket listens before the thread starts, so a client may connect as soon as the
    // constructor returns; its connection waits in the queue until Run accepts it.
    CredentialTrap() {
        m_fd = loopback_test::BoundSocket(SOCK_STREAM | SOCK_CLOEXEC, &m_port);
        ::listen(m_fd, 4);
        m_thread = std::thread([this] { Run(); });
    }
    // The thread is joined before the socket is closed, so Run never polls a closed descriptor.
    // When idle it sees the flag within about 50 ms; a client that stalls in the middle can hold
    // it for 2 seconds per wait.
    ~CredentialTrap() {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    int port() const { return m_port; }
    // Empty until a client has sent both its user and its password; after that, the latest pair as
    // user:password. The copy is made under the lock because Run writes from its own thread.
    std::string Offered() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_offered;
    }

  private:
    // Loops because a stream read may return fewer bytes than asked for. The 2 seconds apply to
    // each wait, not to the whole read. End of stream, an error and a timeout all give false; n of
    // 0 gives true at once, as for an empty password.
    static bool ReadExactly(int fd, unsigned char* out, size_t n) {
        while (n > 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) return false;
            const ssize_t r = ::read(fd, out, n);
            if (r <= 0) return false;
            out += r;
            n -= size_t(r);
        }
        return true;
    }
    void Run() {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // The short wait lets the loop look at m_stop again even when no client comes.
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            // The lengths on the wire are single bytes, at most 255, so the counts read from the
            // client cannot overrun these buffers.
            unsigned char head[2], methods[255], ver[2], user[256], plen[1], pass[256];
            if (ReadExactly(c, head, 2) && head[0] == 5 && ReadExactly(c, methods, head[1])) {
                // Version 5 and method 2, user and password. It is picked whatever methods the
                // client listed, since the credentials are what the test wants to see.
                const unsigned char pick[2] = {5, 2};
                (void)!::write(c, pick, 2);
                // The first two bytes are the version of the password exchange and the length of
                // the user name; the password follows with a length byte of its own.
                if (ReadExactly(c, ver, 2) && ReadExactly(c, user, ver[1]) &&
                    ReadExactly(c, plen, 1) && ReadExactly(c, pass, plen[0])) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    // Stored before the refusal is sent, so a caller whose login failed on that
                    // refusal finds the offer already there.
                    m_offered = std::string(reinterpret_cast<char*>(user), ver[1]) + ":" +
                                std::string(reinterpret_cast<char*>(pass), plen[0]);
                    // Any status other than 0 in the second byte tells the client that its
                    // credentials were refused.
                    const unsigned char refuse[2] = {1, 1};
                    (void)!::write(c, refuse, 2);
                }
            }
            ::close(c);
        }
    }

    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::string m_offered;
    std::thread m_thread;
};

// What a peer read of a vCard.
struct Card {
    // Tells a card that arrived with empty fields from one that has not arrived.
    bool got = false;
    std::string nickname, sex, birthday, mood;
    int icon = -1;
};
// A global because OnCard is handed over as a plain function and can capture nothing. SetUp resets
// it for each test.
Card g_card;

// Missing fields become empty strings, since a std::string must not be built from a null pointer.
// A null card still counts as an answer, with icon -1.
void OnCard(void* vcard, vesk_userdata) {
    const auto* p = static_cast<const vesk_profile*>(vcard);
    g_card.got = true;
    g_card.nickname = p && p->nickname ? p->nickname : "";
    // The sex travels in the postcode field of the vCard, and the mood below in the description.
    g_card.sex = p && p->postcode ? p->postcode : "";
    g_card.birthday = p && p->birthday ? p->birthday : "";
    g_card.mood = p && p->description ? p->description : "";
    g_card.icon = p ? p->icon : -1;
}

// A picture file of random pixels: it does not compress, so its size is
// about the pixels' bytes.
void WriteNoisePng(const QString& path, int side) {
    QImage img(side, side, QImage::Format_RGB888);
    // The fixed seed gives the same picture, and so about the same file size, in every run.
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        // Each row is fetched anew because QImage pads rows to multiples of 4 bytes: 130 pixels
        // take 390 bytes but 392 in memory.
        uchar* line = img.scanLine(y);
        for (int x = 0; x < side * 3; ++x)
            line[x] = uchar(random.bounded(256));
    }
    ASSERT_TRUE(img.save(path, "PNG"));
}

// Counts occurrences, not lines: a text that stands twice in one line counts twice. The search
// goes on one character after each find.
int CountLines(const std::string& log, const std::string& part) {
    int n = 0;
    for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1))
        ++n;
    return n;
}

// Adds to the core session what the windows need: the skin folder, a secret store kept in memory
// and a window factory. TearDown takes back what was put into the program's object, which outlives
// the fixture.
class SettingsSession : public apptest::CoreSessionFixture {
  protected:
    void SetUp() override {
        CoreSessionFixture::SetUp();
        SetProgramFolder(QStringLiteral(VESK_PROGRAM_DIR));
        auto store = std::make_unique<CMemorySecretStore>();
        m_secrets = store.get();
        app().SetSecretStore(std::move(store));
        InstallWindowFactory(&m_factory);
        g_card = Card{};
    }
    void TearDown() override {
        // The installed pointer refers to a member of this fixture, so it has to go before the
        // fixture does.
        InstallWindowFactory(nullptr);
        CoreSessionFixture::TearDown();
        app().SetSecretStore(nullptr);
        // The upload tests take a non-empty path as proof of success, so a path left by one test
        // would mislead the next.
        app().m_own.portraitPath.clear();
    }

    // Logged in as 10001, the own profile come back.
    void LogIn(const char* password = "111111") {
        ASSERT_EQ(Login("10001", password), 0) << m_boxes.join('|').toStdString();
        ASSERT_TRUE(LoggedIn());
        // Satisfied by any own profile recorded so far. A second login in the same test has to
        // clear m_target.seen first, or it would not wait.
        ASSERT_TRUE(Pump([&] { return m_target.Count(WM_OWN_PROFILE) > 0; }));
        app().m_curPassword = QString::fromLatin1(password);
    }
    std::string PortraitUrl() {
        // The explicit return type gives the caller a string of its own before the call on the
        // agent ends.
        return app().Session().Call([](vesk_agent* agent) -> std::string {
            return vesk_agent_portrait_url(agent, "10001@vesk");
        });
    }
    // The port the stream connection goes to: the service's, or a proxy's.
    int StreamPeerPort() {
        const int stream = app().StreamSocket();
        if (stream < 0) return -1;
        sockaddr_in peer{};
        socklen_t n = sizeof peer;
        if (::getpeername(stream, reinterpret_cast<sockaddr*>(&peer), &n) != 0) return -1;
        return ntohs(peer.sin_port);
    }
    // Waits for the service to log a line holding the text.
    bool ServiceLogged(const std::string& part, int times = 1) {
        // Searches the whole log, so a text already logged by an earlier step satisfies it at
        // once; times is for waiting until a repeated text has come again.
        return Pump([&] { return CountLines(m_service.log(), part) >= times; });
    }

    CVeskWindowFactory m_factory{theApp()};
    CMemorySecretStore* m_secrets = nullptr;
};

TEST_F(SettingsSession, TheProfileOfTheSettingsWindowIsWhatAPeerReadsBack) {
    LogIn();
    // The first function works the dialog while the second one runs it, so the fields are filled
    // and OK is pressed before RunSettings returns.
    EXPECT_TRUE(WhileShown<CSettingDlg>(
        [](CSettingDlg& d) {
            d.findChild<QLineEdit*>(ControlName(kIdSettingNickname))
                ->setText(QStringLiteral("小明"));
            d.findChild<CSkinComboBox*>(ControlName(kIdSettingSex))->setCurrentIndex(1);
            d.findChild<QDateEdit*>(ControlName(kIdSettingBirthday))->setDate(QDate(1991, 3, 4));
            d.findChild<QPlainTextEdit*>(ControlName(kIdSettingMood))
                ->setPlainText(QStringLiteral("今天很好"));
            d.findChild<CPortraitComboBox*>(ControlName(kIdSettingPortrait))->setCurrentIndex(5);
            d.findChild<QPushButton*>(ControlName(kIdSettingOk))->click();
        },
        [&] { EXPECT_TRUE(m_factory.RunSettings(nullptr, kSettingPersonal)); }));
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join('|').toStdString();
    // The peer may ask only after the service has taken the card, or it could read the one from
    // before.
    ASSERT_TRUE(ServiceLogged("10001 set the vCard"));

    e2e::Client bob(m_service, "10002", "222222");
    ASSERT_TRUE(bob.login(e2e::Transport::Tls));
    ASSERT_EQ(vesk_agent_get_vcard(bob.agent(), "10001", OnCard), 0);
    // Bob is passed along because the answer has to come in on his connection.
    ASSERT_TRUE(Pump([] { return g_card.got; }, 10s, &bob));
    EXPECT_EQ(g_card.nickname, "小明");
    // The combo's entry 1 came out as this text, so the entry's position and the text sent for it
    // are checked together.
    EXPECT_EQ(g_card.sex, "女");
    EXPECT_EQ(g_card.birthday, "1991-03-04");
    EXPECT_EQ(g_card.mood, "今天很好");
    EXPECT_EQ(g_card.icon, 5);
    // The options were written, without a password in the file.
    EXPECT_EQ(QFile(app().m_appDir + QStringLiteral("Config/SystemSetting.conf")).size(), 1212);
}

TEST_F(SettingsSession, AnUploadedPortraitShowsInThePaneAndATooLargeOneSendsNothing) {
    LogIn();
    CSettingDlg dialog(theApp());
    dialog.m_page = kSettingPersonal;
    dialog.show();
    CVeskHtmlView* pane = dialog.PortraitView();
    // No portrait yet: the service's 404 shows the default one.
    ASSERT_TRUE(Pump([&] { return pane->PageMode() == CVeskHtmlView::kModeLocal; }));
    EXPECT_EQ(pane->PicturePath(), CVeskHtmlView::DefaultPortraitPath());

    const QString picture = app().m_appDir + QStringLiteral("my face.png");
    WriteNoisePng(picture, 130);
    const qint64 size = QFileInfo(picture).size();
    // 130 by 130 pixels of 3 bytes are 50700 bytes, above 46080 and well below 102400: a fairly
    // large picture that is still accepted. The bounds guard the test's own input.
    ASSERT_GT(size, 45 * 1024);
    ASSERT_LT(size, 100 * 1024);
    dialog.UploadPortraitFile(picture);
    // Checked without pumping events in between, so the upload is still on its way here and the
    // click below meets a running one.
    ASSERT_TRUE(PortraitUploadRuns());
    // The portrait holds no file transfer back; a second portrait waits for it.
    EXPECT_FALSE(CTransferCenter::Instance().Busy());
    QWidget* upload = dialog.findChild<QWidget*>(ControlName(kIdSettingUpload));
    ASSERT_NE(upload, nullptr);
    // No file dialog may come up while an upload runs, hence the false. The first function would
    // only close one that did, so that the test does not hang on it.
    EXPECT_FALSE(WhileShown<QFileDialog>(
        [](QFileDialog& d) { d.reject(); },
        [&] { QTest::mouseClick(upload, Qt::LeftButton, {}, upload->rect().center()); }));
    ASSERT_TRUE(Pump([] { return !PortraitUploadRuns(); }, 15s));
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join('|').toStdString();
    EXPECT_FALSE(app().m_own.portraitPath.isEmpty());
    EXPECT_EQ(pane->Picture().size(), QSize(130, 130));

    // The service now answers the portrait page with it.
    CVeskHtmlView fresh;
    // A separate view with no picture of its own, so what it shows can only come from the address
    // it loads.
    fresh.resize(100, 100);
    fresh.SetPageMode(CVeskHtmlView::kModeRemote);
    ASSERT_TRUE(fresh.Navigate2(QString::fromStdString(PortraitUrl())));
    ASSERT_TRUE(Pump([&] { return !fresh.Picture().isNull(); }));
    EXPECT_EQ(fresh.Picture().size(), QSize(130, 130));

    const QString big = app().m_appDir + QStringLiteral("big.png");
    {
        // The inner block closes the file, and so writes it out, before its size is judged.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Exactly 100 times 1024 bytes: the limit itself already counts as too large.
        f.write(QByteArray(102400, 'x'));
    }
    const std::string before = m_service.log();
    dialog.UploadPortraitFile(big);
    EXPECT_FALSE(CTransferCenter::Instance().Busy());
    EXPECT_EQ(m_boxes, QStringList{QStringLiteral("请选择小于100k的头像！")});
    // Refused before any upload started: nothing can reach the service.
    EXPECT_FALSE(PortraitUploadRuns());
    EXPECT_EQ(m_service.log(), before);
}

TEST_F(SettingsSession, ProxyPageLoginsGoThroughDanteAndTheSocks5PasswordSurvivesARestart) {
    if (!e2e::Dante::Installed())
        GTEST_SKIP() << "dante-server is not installed (scripts/setup installs it)";
    e2e::Dante dante;
    ASSERT_TRUE(dante.running()) << dante.log();
    CProxySettingDlg page;
    page.show();
    auto edit = [&](int id) { return page.findChild<QLineEdit*>(ControlName(id)); };
    auto choose = [&](int index) {
        auto* combo = page.findChild<CSkinComboBox*>(ControlName(kIdProxyType));
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    };
    const QString port = QString::number(dante.port());

    choose(1);
    edit(kIdSocksHost)->setText(QStringLiteral("127.0.0.1"));
    edit(kIdSocksPort)->setText(port);
    page.OnOK();
    ASSERT_TRUE(m_boxes.isEmpty()) << m_boxes.join('|').toStdString();
    ASSERT_EQ(app().m_setting.nConnType, kConnSocks4);
    LogIn();
    // The peer of the stream is the proxy and not the service, so the login did go through it.
    EXPECT_EQ(StreamPeerPort(), dante.port());
    EXPECT_FALSE(app().HasVoiceSocket()); // no UDP relay through SOCKS4
    // Ends the first session before the page changes the proxy for the next one.
    app().StopReceiveThreads();

    page.show();
    choose(2);
    edit(kIdSocksUser)->setText(QStringLiteral("alice"));
    edit(kIdSocksPassword)->setText(QStringLiteral("wonderland"));
    page.OnOK();
    ASSERT_EQ(app().m_setting.nConnType, kConnSocks5);
    // The first login left its own-profile message here, and LogIn would take that for the answer
    // to the second.
    m_target.seen.clear();
    LogIn();
    EXPECT_EQ(StreamPeerPort(), dante.port());
    EXPECT_TRUE(app().HasVoiceSocket()); // the voice socket through the UDP relay
    app().StopReceiveThreads();

    // The file keeps no password; the store does.
    const QByteArray file = [&] {
        QFile f(app().m_appDir + QStringLiteral("Config/SystemSetting.conf"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The size is the full record's, so the password's place is in the file but blank.
    ASSERT_EQ(file.size(), 1212);
    EXPECT_FALSE(file.contains("wonderland"));
    EXPECT_EQ(file.mid(112, 5), QByteArray("alice"));

    // As after a restart: the settings come from the file and the store.
    app().m_setting = DefaultSystemSetting();
    // The defaults set just before wiped the password from memory, so it can only have come back
    // through this load.
    app().LoadSystemSetting();
    EXPECT_STREQ(app().m_setting.szSocksPassword, "wonderland");
    EXPECT_EQ(app().m_setting.nConnType, kConnSocks5);
    // And that password is what the program offers its proxy.
    CredentialTrap trap;
    app().m_setting.nSocksPort = trap.port();
    app().ApplyProxySettings();
    // The trap refuses every client, so this login must fail; what matters is what was offered on
    // the way.
    EXPECT_NE(Login("10001", "111111"), 0);
    EXPECT_EQ(trap.Offered(), "alice:wonderland");
}

TEST_F(SettingsSession, GatewayLoginsReachTheServiceWithTheirFlagsAndTheNamesComeBack) {
    LogIn();
    CDriftDlg drift;
    auto fill = [](const char* user, const char* password, bool qqBoxes) {
        // Captures by value, because the function runs after fill has returned. The pointers stay
        // good as they refer to string literals.
        return [=](CGatewayLoginDlg& d) {
            d.findChild<QLineEdit*>(ControlName(kIdGatewayUser))->setText(QString::fromUtf8(user));
            d.findChild<QLineEdit*>(ControlName(kIdGatewayPassword))
                ->setText(QString::fromUtf8(password));
            // The two boxes are what the service logs as [invisible,group]; the MSN login leaves
            // them alone and has to log an empty list.
            if (qqBoxes) {
                d.findChild<CSkinCheckBox*>(ControlName(kIdGatewayInvisible))->SetChecked(true);
                d.findChild<CSkinCheckBox*>(ControlName(kIdGatewayGroups))->SetChecked(true);
            }
            d.OnOkButton();
        };
    };
    EXPECT_TRUE(
        WhileShown<CGatewayLoginDlg>(fill("123456", "qqSecret", true), [&] { drift.OnLoginQQ(); }));
    ASSERT_TRUE(ServiceLogged("10001 logged in to qq.vesk as 123456 flags [invisible,group]"))
        << m_service.log();
    EXPECT_TRUE(WhileShown<CGatewayLoginDlg>(fill("me@live.example", "msnSecret", false),
                                             [&] { drift.OnLoginMSN(); }));
    ASSERT_TRUE(ServiceLogged("10001 logged in to msn.vesk as me@live.example flags []"))
        << m_service.log();
    // Both test passwords end in Secret, so one search covers the two of them.
    EXPECT_EQ(m_service.log().find("Secret"), std::string::npos);

    // Opened again, each shows its user name; QQ keeps its options.
    for (int kind : {kJidKindQq, kJidKindMsn}) {
        // A new dialog for each kind, so the names shown come from what was stored and not from
        // widgets filled before.
        CGatewayLoginDlg again(theApp());
        again.m_gatewayKind = kind;
        again.show();
        EXPECT_EQ(again.findChild<QLineEdit*>(ControlName(kIdGatewayUser))->text(),
                  kind == kJidKindQq ? QStringLiteral("123456")
                                     : QStringLiteral("me@live.example"));
        EXPECT_TRUE(again.findChild<QLineEdit*>(ControlName(kIdGatewayPassword))->text().isEmpty());
        if (kind == kJidKindQq) {
            EXPECT_TRUE(
                again.findChild<CSkinCheckBox*>(ControlName(kIdGatewayGroups))->IsChecked());
        }
    }
    QFile file(app().m_appDir + QStringLiteral("ptt/10001/msnqqinfo.conf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray plain = file.readAll();
    // The file is scrambled on the disk, so a search in its raw bytes would prove nothing. The
    // same call turns it back into readable text.
    ScrambleBytes(plain);
    EXPECT_FALSE(plain.contains("Secret"));
}

TEST_F(SettingsSession, AChangedPasswordLogsInTheOldIsRefusedAndAPortraitGoesUpAtOnce) {
    LogIn();
    // Optional, so that a dialog left without a new password differs from one that returns an
    // empty text.
    std::optional<QString> changed;
    EXPECT_TRUE(WhileShown<CChangePwdDlg>(
        [](CChangePwdDlg& d) {
            d.findChild<QLineEdit*>(ControlName(kIdPwdOld))->setText(QStringLiteral("111111"));
            d.findChild<QLineEdit*>(ControlName(kIdPwdNew))->setText(QStringLiteral("Fresh2024"));
            d.findChild<QLineEdit*>(ControlName(kIdPwdConfirm))
                ->setText(QStringLiteral("Fresh2024"));
            d.OnOkButton();
        },
        [&] { changed = m_factory.RunChangePassword(nullptr); }));
    // Has to end the test on a mismatch, because changed is dereferenced below.
    ASSERT_EQ(changed, std::optional<QString>(QStringLiteral("Fresh2024")));
    // Sent as the main window's command sends it.
    {
        // Kept in a variable of its own so that the pointer from constData stays valid during the
        // call.
        const QByteArray utf8 = changed->toUtf8();
        app().Session().Call([&](vesk_agent* agent) {
            ASSERT_EQ(vesk_agent_change_password(agent, utf8.constData()), 0);
        });
    }
    ASSERT_TRUE(ServiceLogged("10001 changed the password"));

    // The upload authenticates with the new password, at once.
    CSettingDlg dialog(theApp());
    dialog.m_page = kSettingPersonal;
    dialog.show();
    const QString picture = app().m_appDir + QStringLiteral("face.png");
    WriteNoisePng(picture, 40);
    // The program has not logged in again since the change, so the upload works only if the new
    // password is already the one in use.
    dialog.UploadPortraitFile(picture);
    ASSERT_TRUE(Pump([] { return !PortraitUploadRuns(); }, 15s));
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join('|').toStdString();
    EXPECT_FALSE(app().m_own.portraitPath.isEmpty());

    e2e::Client withNew(m_service, "10001", "Fresh2024");
    EXPECT_TRUE(withNew.login(e2e::Transport::Tls));
    e2e::Client withOld(m_service, "10001", "111111");
    // The refusal shows that the password was replaced and not that a second one was added.
    EXPECT_FALSE(withOld.login(e2e::Transport::Tls));
    EXPECT_FALSE(withOld.errors.empty());
}

TEST_F(SettingsSession, AnInvitationToANumberAndToItWith86IsOneSms) {
    LogIn();
    // The third number only marks the end: the service takes the requests in
    // order, so once it logs that one it has seen the two before.
    for (const char* number : {"13800138000", "8613800138000", "13900139000"}) {
        EXPECT_TRUE(WhileShown<CSmsInviteDlg>(
            [number](CSmsInviteDlg& d) {
                d.findChild<QLineEdit*>(ControlName(kIdSmsNumber))
                    ->setText(QString::fromLatin1(number));
                d.findChild<QLineEdit*>(ControlName(kIdSmsName))->setText(QStringLiteral("小明"));
                d.OnSend();
            },
            [&] { m_factory.RunSmsInvite(nullptr); }));
    }
    ASSERT_TRUE(ServiceLogged("10001 invited 13900139000 by SMS, signed 小明"));
    // The text also matches inside "8613800138000 by SMS", so the one hit covers both ways of
    // writing the number.
    EXPECT_EQ(CountLines(m_service.log(), "13800138000 by SMS"), 1) << m_service.log();
    // Two in all: one for the number sent in both forms and one for the marker.
    EXPECT_EQ(CountLines(m_service.log(), " by SMS"), 2) << m_service.log();
    EXPECT_TRUE(m_boxes.isEmpty());
}

} // namespace
