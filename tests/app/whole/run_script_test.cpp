// scripts/run as a newcomer meets it, after its build (tools/run-with-service
// on a build folder of the test's own): the first run starts the service and
// a client meant for 10001; the service is stopped while that client is
// logged in; the next run starts the service again, on another port since
// its old one is taken, writes every program folder's service settings and
// starts a second client meant for 10002. The first client, told that the
// connection broke, restarts and logs in again; the second logs in with the
// password 10002 changed before the restart.
#include "desktop.h"
#include "harness.h"
#include "program_run.h"
#include "testsupport/poll.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "vesksrc/vesk_requests.h"

namespace {

using namespace std::chrono;
using whole::Desktop;
using whole::XWindow;
namespace fs = std::filesystem;

// The message box's one button, centred, above its bottom edge; the login
// dialog's password box.
constexpr int kOkFromBottom = 21;
constexpr QPoint kPasswordField(80, 275);

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int PortOf(const fs::path& ready) {
    std::ifstream in(ready);
    int port = 0;
    in >> port;
    return port;
}

class RunScript : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string missing = Desktop::Missing();
        if (!missing.empty())
            GTEST_SKIP() << "not installed (scripts/setup installs it): " << missing;
        m_run = fs::path(VESK_WHOLE_DIR) / "run_script";
        m_build = m_run / "build";
        fs::remove_all(m_run);
        whole::MakeProgramFolder(VESK_PROGRAM_DIR, m_build / "program");
        fs::create_directories(m_build / "bin");
        fs::create_symlink(VESK_SERVICE_BIN, m_build / "bin" / "vesk-service");
        m_desktop = std::make_unique<Desktop>();
        ASSERT_TRUE(m_desktop->Ready()) << m_desktop->Log();
        m_env = whole::ProgramEnvironment(*m_desktop, m_run);
    }

    void TearDown() override {
        // What the runs started is ended by its id: the clients, then the service.
        for (const char* folder : {"program", "program-2"})
            for (pid_t pid : whole::ProcessesRunningFrom((m_build / folder).string()))
                ::kill(pid, SIGKILL);
        if (const pid_t service = ServicePid(); service > 0 && whole::ProcessAlive(service)) {
            ::kill(service, SIGTERM);
            testsupport::PollUntil([&] { return !whole::ProcessAlive(service); }, 10000, 20);
        }
    }

    pid_t ServicePid() const {
        std::ifstream in(m_build / "run-service" / "pid");
        pid_t pid = 0;
        in >> pid;
        return pid;
    }

    // A run of the script; its output goes to the log.
    void Run(whole::Child& run, const std::string& log) {
        ASSERT_TRUE(run.Start(
            {"bash", std::string(VESK_SOURCE_DIR) + "/tools/run-with-service", m_build.string()},
            m_env, (m_run / log).string()));
    }

    // The client of a folder, once its login dialog is up.
    pid_t LoginDialogOf(const std::string& folder, pid_t notThis = 0) {
        pid_t found = 0;
        testsupport::PollUntil(
            [&] {
                for (pid_t pid : whole::ProcessesRunningFrom((m_build / folder).string()))
                    if (pid != notThis && whole::LoginDialog(*m_desktop, pid)) found = pid;
                return found > 0;
            },
            40000, 20);
        return found;
    }

    // Types the account into the client's login dialog (or, when the client
    // remembers it, only the password) and presses Return; true once its
    // main window is up and the dialog gone.
    bool LogIn(pid_t pid, const std::string& number, const std::string& password,
               bool remembered = false) {
        const std::optional<XWindow> login = whole::LoginDialog(*m_desktop, pid);
        if (!login) return false;
        if (remembered) {
            m_desktop->Click(login->rect.topLeft() + kPasswordField);
            m_desktop->Type(password);
        } else {
            whole::FillInLogin(*m_desktop, *login, number, password);
        }
        m_desktop->Key("Return");
        return testsupport::PollUntil(
            [&] {
                return whole::MainWindow(*m_desktop, pid) && !whole::LoginDialog(*m_desktop, pid);
            },
            40000, 20);
    }

    void Shot(const std::string& name) { m_desktop->Shot((m_run / (name + ".png")).string()); }

    fs::path m_run, m_build;
    std::unique_ptr<Desktop> m_desktop;
    whole::Env m_env;
};

TEST_F(RunScript, TheServiceStartedAgainFindsTheRunningClientAndTheChangedPassword) {
    whole::Child first;
    Run(first, "run-1.log");
    const pid_t a = LoginDialogOf("program");
    ASSERT_GT(a, 0) << Read(m_run / "run-1.log");
    EXPECT_NE(Read(m_run / "run-1.log").find("Log in as 10001"), std::string::npos)
        << Read(m_run / "run-1.log");
    ASSERT_TRUE(LogIn(a, "10001", "111111")) << Read(m_build / "run-service" / "service.log");
    Shot("1-first-client");

    // 10002 changes the password; the service keeps it.
    const fs::path ready = m_build / "run-service" / "ready";
    {
        e2e::Service running(e2e::Service::Running{ready.string()});
        e2e::Client bob(running, "10002", "222222");
        ASSERT_TRUE(bob.login(e2e::Transport::Tls));
        ASSERT_EQ(vesk_agent_change_password(bob.agent(), "newpass"), 0);
        const std::string sampleHash =
            "887f63286a4d1b53"; // the salt of 222222 in the sample accounts
        ASSERT_TRUE(bob.pumpUntil([&] {
            const std::string kept = Read(m_build / "run-service" / "data" / "accounts.json");
            return !kept.empty() && kept.find(sampleHash) == std::string::npos;
        })) << "the new password is not kept";
    }

    // The service stops; the client says the connection broke.
    const int oldPort = PortOf(ready);
    const pid_t service = ServicePid();
    ASSERT_GT(service, 0);
    ::kill(service, SIGTERM);
    ASSERT_TRUE(testsupport::PollUntil([&] { return !whole::ProcessAlive(service); }, 30000, 20));
    std::optional<XWindow> box;
    ASSERT_TRUE(testsupport::PollUntil(
        [&] {
            return bool(box = whole::FindWindow(*m_desktop, a, ".*", [](const QRect& r) {
                            return r.size() != whole::kLoginSize &&
                                   r.width() < whole::kMainMinimum.width();
                        }));
        },
        30000, 20))
        << "no message about the broken connection";
    Shot("2-connection-broken");

    // The next run, with the old port taken by another program.
    e2e::HeldPort taken(oldPort);
    ASSERT_TRUE(taken.held());
    whole::Child second;
    Run(second, "run-2.log");
    const pid_t b = LoginDialogOf("program-2");
    ASSERT_GT(b, 0) << Read(m_run / "run-2.log");
    const std::string said = Read(m_run / "run-2.log");
    EXPECT_NE(said.find("Local service started"), std::string::npos) << said;
    EXPECT_NE(said.find("Log in as 10002"), std::string::npos) << said;
    const int newPort = PortOf(ready);
    EXPECT_NE(newPort, oldPort);
    for (const char* folder : {"program", "program-2"})
        EXPECT_NE(Read(m_build / folder / "Config" / "service.conf")
                      .find("dispatch_port=" + std::to_string(newPort) + "\n"),
                  std::string::npos)
            << folder;

    // The first client, its message confirmed, restarts and logs in again,
    // the number remembered.
    m_desktop->Click(QPoint(box->rect.center().x(), box->rect.bottom() - kOkFromBottom));
    const pid_t a2 = LoginDialogOf("program", a);
    ASSERT_GT(a2, 0) << "the first client did not restart";
    Shot("3-first-client-restarted");
    EXPECT_TRUE(LogIn(a2, "10001", "111111", true))
        << Read(m_build / "run-service" / "service.log");
    Shot("4-first-client-again");

    // The second client logs in with the password changed before the restart.
    EXPECT_TRUE(LogIn(b, "10002", "newpass")) << Read(m_build / "run-service" / "service.log");
    Shot("5-second-client");
}

} // namespace
