// The real program as its users run it: the executable in a fresh program
// folder, against the local service with the sample accounts, on an X server
// of its own with a tray, driven only from outside with the mouse and the
// keyboard. 10001 logs in, a buddy's message shows, the reply goes back with
// its style, the log-out restarts the program without its automatic login,
// and the tray menu ends it; once directly, once through an HTTP proxy and
// once through SOCKS5. A screenshot of every step lies in the build tree.
#include "desktop.h"
#include "harness.h"
#include "program_run.h"
#include "proxies.h"

#include "app/store_files.h"
#include "app/system_setting.h"
#include "chat/chat_layout.h"
#include "chat/font_description.h"
#include "main/buddy_list_rules.h"
#include "testsupport/poll.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_requests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono;
using whole::Desktop;
using whole::XWindow;
namespace fs = std::filesystem;

enum class Route { Direct, HttpProxy, Socks5 };

struct Mode {
    Route route;
    const char* name;
};

// Where the user clicks, in the windows' own coordinates.
constexpr QPoint kBuddyListOrigin(33, 115);
constexpr QPoint kEditOkButton(60, -22); // from the dialog's bottom left

const std::string kPassword = "111111";

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class WholeProgram : public ::testing::TestWithParam<Mode> {
  protected:
    void SetUp() override {
        const std::string missing = Desktop::Missing();
        if (!missing.empty())
            GTEST_SKIP() << "not installed (scripts/setup installs it): " << missing;
        m_run = fs::path(VESK_WHOLE_DIR) / GetParam().name;
        m_folder = m_run / "program";
        m_shots = m_run / "shots";
        fs::remove_all(m_run);
        fs::create_directories(m_shots);
        whole::MakeProgramFolder(VESK_PROGRAM_DIR, m_folder);
        m_log = (m_run / "program.log").string();
    }

    void TearDown() override {
        // A program left running by a failed step is ended by its id.
        for (pid_t pid : whole::ProcessesRunningFrom(m_folder.string()))
            ::kill(pid, SIGKILL);
    }

    // Config/service.conf as scripts/run writes it, and for a proxy the
    // settings file the proxy page would have written.
    void WriteConfig(const e2e::Service& service, int conn, int proxyPort) {
        whole::WriteServiceConf(m_folder, service);
        if (conn == kConnDirect) return;
        SystemSetting s = DefaultSystemSetting();
        s.nConnType = conn;
        if (conn == kConnHttpProxy) {
            std::strcpy(s.szHttpHost, "127.0.0.1");
            s.nHttpPort = proxyPort;
        } else {
            std::strcpy(s.szSocksHost, "127.0.0.1");
            s.nSocksPort = proxyPort;
        }
        const QByteArray bytes = SettingsFileBytes(s);
        std::ofstream(m_folder / "Config/SystemSetting.conf", std::ios::binary)
            .write(bytes.constData(), bytes.size());
    }

    // Polls until the condition holds, the harness client kept alive.
    bool Until(const std::function<bool()>& done, milliseconds limit = seconds(20)) {
        return testsupport::PollUntil(
            [&] {
                if (m_peer) m_peer->step(0);
                return done();
            },
            int(limit.count()), 20);
    }

    // Waits until the screen has changed from the picture before and holds
    // still between two looks: what the last input started is drawn.
    bool ScreenSettled(const QImage& before) {
        QImage last;
        return Until(
            [&] {
                QImage now = m_desktop->Screen();
                const bool still = !now.isNull() && now == last && now != before;
                last = std::move(now);
                return still;
            },
            seconds(10));
    }

    void Shot(const std::string& name) {
        EXPECT_TRUE(m_desktop->Shot((m_shots / (name + ".png")).string())) << name;
    }

    std::optional<XWindow> Find(pid_t pid, const std::string& title,
                                const std::function<bool(const QRect&)>& fits) {
        return whole::FindWindow(*m_desktop, pid, title, fits);
    }
    std::optional<XWindow> LoginDialog(pid_t pid) { return whole::LoginDialog(*m_desktop, pid); }
    std::optional<XWindow> MainWindow(pid_t pid) { return whole::MainWindow(*m_desktop, pid); }
    // The program's icon in the tray host's panel.
    std::optional<XWindow> TrayIcon(pid_t pid) {
        const QRect area = m_desktop->TrayArea();
        return Find(pid, ".*", [&](const QRect& r) {
            return area.contains(r.center()) && r.width() <= area.height() + 8;
        });
    }

    // A right click on the tray icon; the menu that opens at the pointer.
    std::optional<XWindow> OpenTrayMenu(pid_t pid) {
        std::optional<XWindow> icon;
        if (!Until([&] { return bool(icon = TrayIcon(pid)); }, seconds(10))) return std::nullopt;
        return OpenMenuAt(pid, icon->rect.center());
    }
    // A right click; the window of the program that opens at the pointer.
    std::optional<XWindow> OpenMenuAt(pid_t pid, QPoint at) {
        std::vector<unsigned long> before;
        for (const XWindow& w : m_desktop->Windows(pid))
            before.push_back(w.id);
        m_desktop->Click(at, 3);
        std::optional<XWindow> menu;
        Until(
            [&] {
                for (const XWindow& w : m_desktop->Windows(pid)) {
                    const bool isNew =
                        std::find(before.begin(), before.end(), w.id) == before.end();
                    if (isNew && w.rect.adjusted(-2, -2, 2, 2).contains(at)) menu = w;
                }
                return bool(menu);
            },
            seconds(10));
        return menu;
    }

    // 小红 learnt 小明's presence with a status the test accepts.
    bool PeerSaw(const std::function<bool(int)>& status) const {
        for (const auto& [s, who] : m_peer->presences)
            if (who.rfind("10001@vesk", 0) == 0 && status(s)) return true;
        return false;
    }

    void RunTheProgram(const e2e::Service& service);

    std::unique_ptr<Desktop> m_desktop;
    e2e::Client* m_peer = nullptr;
    fs::path m_run, m_folder, m_shots;
    std::string m_log;
};

TEST_P(WholeProgram, LogInChatLogOutAndQuitFromTheTray) {
    const Route route = GetParam().route;
    std::unique_ptr<e2e::HttpProxy> http;
    std::unique_ptr<e2e::Dante> socks;
    e2e::Service service(e2e::Service::AccountsFile{VESK_SAMPLE_ACCOUNTS});
    if (route == Route::HttpProxy) {
        http = std::make_unique<e2e::HttpProxy>(e2e::HttpProxy::Mode::Relay, service.port());
        WriteConfig(service, kConnHttpProxy, http->port());
    } else if (route == Route::Socks5) {
        if (!e2e::Dante::Installed())
            GTEST_SKIP() << "dante-server is not installed (scripts/setup installs it)";
        socks = std::make_unique<e2e::Dante>();
        ASSERT_TRUE(socks->running()) << socks->log();
        WriteConfig(service, kConnSocks5, socks->port());
    } else {
        WriteConfig(service, kConnDirect, 0);
    }
    m_desktop = std::make_unique<Desktop>();
    ASSERT_TRUE(m_desktop->Ready()) << m_desktop->Log();

    RunTheProgram(service);

    if (http) {
        EXPECT_GT(http->connections(), 0) << "the session went past the HTTP proxy";
    }
    if (socks) {
        // The stream to the service's port was relayed.
        EXPECT_NE(socks->log().find(" 127.0.0.1." + std::to_string(service.port()) + "\n"),
                  std::string::npos)
            << socks->log();
    }
}

void WholeProgram::RunTheProgram(const e2e::Service& service) {
    // 小红 is online before 小明 logs in.
    e2e::Client peer(service, "10002", "222222");
    ASSERT_TRUE(peer.login(e2e::Transport::Tls));
    m_peer = &peer;

    whole::Child program;
    ASSERT_TRUE(program.Start({(m_folder / "vesk").string()},
                              whole::ProgramEnvironment(*m_desktop, m_run), m_log));
    const pid_t first = program.Pid();

    // The login dialog: the number, the password, automatic login, Enter.
    std::optional<XWindow> login;
    ASSERT_TRUE(Until([&] { return bool(login = LoginDialog(first)); }, seconds(40)))
        << Read(m_log);
    Shot("1-login");
    const QPoint origin = login->rect.topLeft();
    m_desktop->Click(origin + whole::kAutoLoginBox);
    whole::FillInLogin(*m_desktop, *login, "10001", kPassword);
    Shot("2-login-typed");
    m_desktop->Key("Return");

    // The main window with the buddy list; both groups opened by a click.
    std::optional<XWindow> main;
    ASSERT_TRUE(Until([&] { return bool(main = MainWindow(first)); }, seconds(40)))
        << Read(m_log) << service.log();
    // This session has no secret store: the program says once, at the login,
    // that the password it was asked to remember cannot be kept; Enter takes
    // the message away.
    auto notice = [&]() {
        return whole::FindWindow(*m_desktop, first, ".*", [](const QRect& r) {
            return r.width() >= 120 && r.height() >= 60 && r.height() < 300;
        });
    };
    ASSERT_TRUE(Until([&] { return bool(notice()); }, seconds(20))) << Read(m_log);
    Shot("3-password-not-kept");
    m_desktop->Key("Return");
    ASSERT_TRUE(Until([&] { return !notice(); })) << "the message stays";
    EXPECT_TRUE(Until([&] { return !LoginDialog(first); })) << "the login dialog goes";
    EXPECT_TRUE(Until([&] { return PeerSaw([](int s) { return s > 0; }); }))
        << "小红 sees 小明 online";
    const QPoint buddies = main->rect.topLeft() + kBuddyListOrigin;
    const int header = buddylist::kHeaderHeight;
    const QImage closed = m_desktop->Screen();
    // 我的好友, 陌生人, 黑名单, 同事: the last first, so the first stays in place.
    m_desktop->Click(buddies + QPoint(30, 3 * header + header / 2));
    m_desktop->Click(buddies + QPoint(30, header / 2));
    m_desktop->Move(main->rect.topLeft() - QPoint(10, 10));
    EXPECT_TRUE(ScreenSettled(closed)) << "the list does not open its groups";
    Shot("3-buddy-list");

    // 小红 renamed from her menu (修改昵称, the fifth item); the service keeps
    // the name and gives it back with the roster.
    const std::string nickname = "小红同学";
    ASSERT_TRUE(OpenMenuAt(first, buddies + QPoint(60, header + 12))) << "no buddy menu";
    m_desktop->Key("Down Down Down Down Down Return");
    std::optional<XWindow> edit;
    ASSERT_TRUE(Until(
        [&] { return bool(edit = Find(first, "^修改昵称$", [](const QRect&) { return true; })); },
        seconds(10)))
        << "no nickname dialog";
    Shot("4-nickname-dialog");
    m_desktop->Type(nickname); // the new-name edit has the caret
    m_desktop->Click(edit->rect.bottomLeft() + kEditOkButton);
    ASSERT_TRUE(
        Until([&] { return !Find(first, "^修改昵称$", [](const QRect&) { return true; }); }));
    m_desktop->Move(main->rect.topLeft() - QPoint(10, 10));

    // 小红's message opens her chat window, named as she was renamed.
    const std::string style =
        "<font name='Arial',size='200',color='255',bold='yes',italic='no',underline='no',"
        "strike-out='no'/>";
    vesk_agent_contacts_clear_flags(peer.agent());
    vesk_agent_contact_mark(peer.agent(), "10001@vesk");
    vesk_agent_set_chat_mode(peer.agent(), nullptr, 0);
    vesk_agent_set_string1(peer.agent(), style.c_str());
    const QImage unread = m_desktop->Screen();
    ASSERT_NE(vesk_agent_send_text(peer.agent(), "你好，小明！"), nullptr);
    std::optional<XWindow> chat;
    ASSERT_TRUE(Until([&] {
        return bool(chat = Find(first, "^" + nickname + "$", [](const QRect& r) {
                        return r.width() >= kChatMinimumSize.width();
                    }));
    })) << Read(m_log);
    EXPECT_TRUE(ScreenSettled(unread));
    Shot("5-message-shown");

    // The reply, typed into the input box and sent with Enter.
    const std::string reply = "收到，谢谢！ See you";
    const ChatLayout layout = ComputeLayout(chat->rect.size());
    m_desktop->Click(chat->rect.topLeft() + layout.input.center());
    m_desktop->Type(reply);
    Shot("6-reply-typed");
    m_desktop->Key("Return");
    const e2e::Message* got = nullptr;
    ASSERT_TRUE(Until([&] {
        for (const e2e::Message& m : peer.messages)
            if (m.from.rfind("10001@vesk", 0) == 0) got = &m;
        return got != nullptr;
    })) << Read(m_log);
    EXPECT_EQ(got->body, reply);
    EXPECT_EQ(got->style, BuildFontDescription(DefaultChatFormat()).toStdString());
    Shot("7-reply-sent");

    // Away from the tray menu, with the keyboard (离开, the fourth item).
    ASSERT_TRUE(OpenTrayMenu(first)) << "no tray menu";
    m_desktop->Key("Down Down Down Down Return");
    EXPECT_TRUE(Until([&] { return PeerSaw([](int s) { return s == 3; }); }))
        << "小红 sees 小明 away";
    Shot("8-away");

    // Log out from the tray menu, with the keyboard: the program ends and
    // starts again without its automatic login.
    std::optional<XWindow> menu = OpenTrayMenu(first);
    ASSERT_TRUE(menu) << "no tray menu";
    Shot("9-tray-menu");
    m_desktop->Key("Up Up Return"); // 退出登录, above 退出程序
    const std::optional<int> ended = program.Wait(seconds(30));
    ASSERT_TRUE(ended) << "the program did not end at the log-out";
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << *ended << Read(m_log);
    // Over a stream the service sees the connection close; an HTTP session
    // only ends when the service's wait for its next poll runs out.
    if (GetParam().route != Route::HttpProxy) {
        EXPECT_TRUE(Until([&] { return PeerSaw([](int s) { return s == 0; }); }))
            << "小红 sees 小明 go offline";
    }

    pid_t second = 0;
    ASSERT_TRUE(Until(
        [&] {
            for (const XWindow& w : m_desktop->Windows(0, "^Talvex$"))
                if (w.rect.size() == whole::kLoginSize) second = m_desktop->WindowPid(w.id);
            return second > 0 && second != first;
        },
        seconds(40)))
        << Read(m_log);
    const std::vector<std::string> args = whole::CommandLine(second);
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(fs::path(args[0]).filename(), "vesk");
    EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end()),
              std::vector<std::string>{"do not auto login"});
    // The account is remembered with its automatic login, and the dialog is
    // up all the same.
    QByteArray list = QByteArray::fromStdString(Read(m_folder / "Config/userconfig.list"));
    ScrambleBytes(list);
    const std::vector<AccountRecord> accounts = ParseAccounts(list);
    ASSERT_FALSE(accounts.empty());
    EXPECT_STREQ(accounts.front().number, "10001");
    EXPECT_EQ(accounts.front().autoLogin, 1);
    EXPECT_TRUE(LoginDialog(second));
    EXPECT_FALSE(MainWindow(second));
    Shot("10-restarted");

    // Quit from the tray menu, with the mouse: its one item before a login.
    menu = OpenTrayMenu(second);
    ASSERT_TRUE(menu) << "no tray menu after the restart";
    Shot("11-tray-menu-logged-out");
    m_desktop->Click(QPoint(menu->rect.center().x(), menu->rect.bottom() - 6)); // 退出程序
    EXPECT_TRUE(Until([&] { return !whole::ProcessAlive(second); }, seconds(30)))
        << "the program did not end from the tray menu";
    EXPECT_TRUE(whole::ProcessesRunningFrom(m_folder.string()).empty()) << "a process was left";
    Shot("12-ended");
    m_peer = nullptr;

    // The service kept the new nickname: 10001's roster brings it back.
    e2e::Client again(service, "10001", kPassword);
    ASSERT_TRUE(again.login(e2e::Transport::Tls));
    const vesk_contact* red = vesk_agent_find_contact(again.agent(), "10002@vesk");
    ASSERT_NE(red, nullptr);
    EXPECT_STREQ(vesk_contact_get_name(red), nickname.c_str());

    // Nothing the program wrote holds the password, the remembered
    // accounts read back included; and no sanitizer spoke.
    EXPECT_EQ(list.indexOf(QByteArray::fromStdString(kPassword)), -1);
    for (const auto& entry : fs::recursive_directory_iterator(m_folder)) {
        if (entry.is_symlink() || !entry.is_regular_file() || entry.path().filename() == "vesk")
            continue;
        EXPECT_EQ(Read(entry.path()).find(kPassword), std::string::npos) << entry.path();
    }
    const std::string log = Read(m_log);
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        EXPECT_EQ(log.find(report), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Routes, WholeProgram,
                         ::testing::Values(Mode{Route::Direct, "direct"},
                                           Mode{Route::HttpProxy, "http_proxy"},
                                           Mode{Route::Socks5, "socks5"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
