// Start-up: from exec to the first top-level window mapped on the X display
// (the login dialog), and the process's resident memory 5 s later, for the
// program and for the floor, a bare Qt dialog with two edits, a check box and
// two buttons started the same way. Runs alternate, the median counts.
#include "app_bench.h"

#include "program_run.h"
#include "testsupport/tempdir.h"

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

constexpr int kRuns = 5;

struct Start {
    double ms = -1;            // exec to mapped; -1 when nothing was mapped
    double rssMb = 0;          // VmRSS 5 s later
    int width = 0, height = 0; // of the mapped window
};

// Watches the root window for a map of a top-level window, then starts the
// program (its folder as the working folder) and times exec to that map.
Start Measure(const std::string& program) {
    Start out;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return out;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    const auto started = steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        const std::string dir = program.substr(0, program.rfind('/'));
        if (chdir(dir.c_str()) != 0) _exit(126);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) {
        xcb_disconnect(c);
        return out;
    }
    const auto deadline = started + 20s;
    const int fd = xcb_get_file_descriptor(c);
    while (out.ms < 0 && steady_clock::now() < deadline) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY && out.ms < 0) {
                auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
                if (m->event == screen->root && !m->override_redirect) {
                    out.ms = duration<double, std::milli>(steady_clock::now() - started).count();
                    xcb_get_geometry_reply_t* g =
                        xcb_get_geometry_reply(c, xcb_get_geometry(c, m->window), nullptr);
                    if (g) {
                        out.width = g->width;
                        out.height = g->height;
                        free(g);
                    }
                }
            }
            free(e);
        }
        if (out.ms >= 0) break;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval tv{0, 2000};
        select(fd + 1, &set, nullptr, nullptr, &tv);
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;
    }
    xcb_disconnect(c);
    if (out.ms >= 0) {
        std::this_thread::sleep_until(started + milliseconds(int(out.ms)) + 5s);
        out.rssMb = RssMb(pid);
    }
    kill(pid, SIGTERM);
    for (int i = 0; i < 200 && waitpid(pid, nullptr, WNOHANG) != pid; ++i)
        std::this_thread::sleep_for(10ms);
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return out;
}

} // namespace

double RssMb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            in >> kb;
            return kb / 1024.0;
        }
        std::getline(in, key);
    }
    return 0;
}

std::string Beside(const char* name) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return name;
    self[n] = '\0';
    std::string dir(self);
    return dir.substr(0, dir.rfind('/') + 1) + name;
}

void RunStartup() {
    // The program in a folder of its own made from the build's program
    // folder (beside bin/), so no remembered account of the user's logs in.
    testsupport::TempDir run;
    whole::MakeProgramFolder(Beside("../program"), run.path() / "program");
    const std::string program = (run.path() / "program/vesk").string();
    const std::string floor = Beside("vesk_bare_dialog");
    std::vector<double> times, rss, floorTimes, floorRss;
    int width = 0, height = 0;
    // A first run of each warms the page cache; it does not count.
    Measure(floor);
    Measure(program);
    for (int i = 0; i < kRuns; ++i) {
        const Start f = Measure(floor);
        const Start p = Measure(program);
        if (f.ms >= 0) floorTimes.push_back(f.ms), floorRss.push_back(f.rssMb);
        if (p.ms >= 0) times.push_back(p.ms), rss.push_back(p.rssMb);
        if (p.ms >= 0) width = p.width, height = p.height;
    }
    if (times.empty() || floorTimes.empty()) {
        std::printf("%-22s not measured (%s mapped no window)\n", "start-up",
                    times.empty() ? "the program" : "the bare dialog");
        return;
    }
    const double t = Percentile(times, 50), ft = Percentile(floorTimes, 50);
    const double m = Percentile(rss, 50), fm = Percentile(floorRss, 50);
    std::printf("%-22s %8.1f ms to the login dialog (%dx%d) | bare dialog %8.1f ms | ratio %.2f "
                "(goal <= 1.50)",
                "start-up", t, width, height, ft, t / ft);
    std::printf("  %s\n", t / ft <= 1.5 ? "goal met" : "GOAL MISSED");
    std::printf("%-22s %8.1f MB VmRSS 5 s later | bare dialog %8.1f MB | ratio %.2f (goal <= 45 "
                "MB)  %s\n",
                "start-up memory", m, fm, m / fm, m <= 45.0 ? "goal met" : "GOAL MISSED");
}
