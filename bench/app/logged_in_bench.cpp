// Memory of the logged-in program: the real executable in a program folder of
// its own, on an X server of its own, logged in through its login dialog as a
// user does, its VmRSS read once the main window has stood for 5 s (the
// roster and its presences are in by then) and has stopped growing. Once with
// the sample roster (two buddies), once with 10,000 contacts in 50 groups.
#include "app_bench.h"

#include "desktop.h"
#include "harness.h"
#include "program_run.h"
#include "testsupport/tempdir.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

constexpr int kContacts = 10000;
constexpr int kGroups = 50;

// 10,000 more accounts, every one 10001's buddy (password 222222).
std::string LargeRoster() {
    std::string out;
    out.reserve(size_t(kContacts) * 150);
    char line[200];
    for (int i = 0; i < kContacts; ++i) {
        std::snprintf(line, sizeof line,
                      "account %d sha256:887f63286a4d1b53:031e95ed6012a1682ce9c53dd804a4dd10bba"
                      "20633346356616fc12af85204e4 好友%d\nbuddy 10001 %d 分组%02d\n",
                      20000 + i, i, 20000 + i, i % kGroups);
        out += line;
    }
    return out;
}

bool Until(const std::function<bool()>& done, milliseconds limit) {
    const auto deadline = steady_clock::now() + limit;
    while (!done()) {
        if (steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// VmRSS of the logged-in program in MB; 0 when a step failed (said on stderr).
double LoggedIn(const std::string& moreAccounts) {
    e2e::Service service(moreAccounts);
    whole::Desktop desktop;
    if (!desktop.Ready()) {
        std::fprintf(stderr, "logged-in memory: no desktop\n%s", desktop.Log().c_str());
        return 0;
    }
    testsupport::TempDir run;
    const std::filesystem::path folder = run.path() / "program";
    whole::MakeProgramFolder(Beside("../program"), folder);
    whole::WriteServiceConf(folder, service);
    whole::Child program;
    const std::string log = (run.path() / "program.log").string();
    if (!program.Start({(folder / "vesk").string()}, whole::ProgramEnvironment(desktop, run.path()),
                       log))
        return 0;
    std::optional<whole::XWindow> login;
    if (!Until([&] { return bool(login = whole::LoginDialog(desktop, program.Pid())); }, 30s)) {
        std::fprintf(stderr, "logged-in memory: no login dialog\n");
        return 0;
    }
    whole::FillInLogin(desktop, *login, "10001", "111111");
    desktop.Key("Return");
    if (!Until([&] { return bool(whole::MainWindow(desktop, program.Pid())); }, 60s)) {
        std::fprintf(stderr, "logged-in memory: no main window\n");
        return 0;
    }
    std::this_thread::sleep_for(5s);
    double rss = RssMb(program.Pid());
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(1s);
        const double now = RssMb(program.Pid());
        if (now <= rss * 1.01) return now;
        rss = now;
    }
    return rss;
}

} // namespace

void RunLoggedInMemory() {
    if (const std::string missing = whole::Desktop::Missing(); !missing.empty()) {
        std::printf("%-22s not measured (%s missing)\n", "logged-in memory", missing.c_str());
        return;
    }
    const double sample = LoggedIn(std::string());
    const double large = LoggedIn(LargeRoster());
    if (sample <= 0 || large <= 0) {
        std::printf("%-22s not measured (the login did not finish)\n", "logged-in memory");
        return;
    }
    std::printf("%-22s %8.1f MB VmRSS with %d contacts | with 2 buddies %8.1f MB | %+.1f KB per "
                "contact  figure only\n",
                "logged-in memory", large, kContacts, sample,
                (large - sample) * 1024.0 / kContacts);
}
