/*
 * Runs an X server, a tray panel and xdotool as child processes, and turns xdotool's output into
 * window lists and the caller's wishes into clicks and keys. Processes are started through Spawn:
 * Child looks after the long-lived ones, and RunCommand waits for a short one and collects its
 * output. The Desktop constructor must first get a display name from the server and a visible
 * panel, because the later xdotool calls and screenshots use that display. Callers of Xdo don't
 * look at its status, so a failed command shows up as empty output or as no effect.
 */
#include "desktop.h"

#include "testsupport/poll.h"

#include <QImage>

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace whole {

using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

// Merges the changes into this process's environment through a map, so a changed variable appears
// once and not twice. Entries are split at the first '=', so "A=b=c" keeps the value "b=c".
std::vector<std::string> Environment(const Env& changes) {
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [key, value] : changes) {
        if (value.empty())
            all.erase(key);
        else
            all[key] = value;
    }
    std::vector<std::string> out;
    for (const auto& [key, value] : all)
        out.push_back(key + "=" + value);
    return out;
}

// The pointers lead into the strings' own buffers, so the vector must outlive them and stay
// unchanged. The null at the end is how exec finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// fork and exec with everything prepared before the fork; the child's
// standard output goes to outFd, its errors to errFd.
pid_t Spawn(std::vector<std::string> argv, const Env& env, int outFd, int errFd, int keepFd) {
    // Memory is allocated here in the parent, because in a child forked from a threaded process
    // malloc may wait for a lock whose holder doesn't exist there.
    std::vector<std::string> envs = Environment(env);
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> envp = Pointers(envs);
    const pid_t pid = ::fork();
    if (pid != 0) {
        // Parent and child both set the group, so it exists whichever runs first and a kill of
        // -pid works as soon as Spawn returns. If the child has already called exec, this call
        // fails without harm, as the child did it itself.
        if (pid > 0) ::setpgid(pid, pid);
        return pid;
    }
    ::setpgid(0, 0);
    // Standard input is empty for the child, and a negative outFd or errFd sends that stream to
    // /dev/null. The copies made by dup2 have no close-on-exec flag, so they survive exec while
    // the originals opened with it close.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(outFd >= 0 ? outFd : null, STDOUT_FILENO);
    ::dup2(errFd >= 0 ? errFd : null, STDERR_FILENO);
    // Clearing the flag in the child leaves the parent's descriptor close-on-exec, so programs
    // started later don't inherit it.
    if (keepFd >= 0) ::fcntl(keepFd, F_SETFD, 0);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
}

// Reads up to the end of the file without asking for its size, since files in /proc report a size
// of 0. A file that can't be opened gives an empty string.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

Child::~Child() {
    Stop();
}

bool Child::Start(const std::vector<std::string>& argv, const Env& env, const std::string& log,
                  int keepFd) {
    // Append mode lets the server and the panel share one log without overwriting each other. If
    // the open fails, the program still runs with its output discarded.
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    m_pid = Spawn(argv, env, fd, fd, keepFd);
    if (fd >= 0) ::close(fd);
    m_status.reset();
    // True says only that the fork worked. A program that can't be executed ends with exit code
    // 127, which shows later through Running or Wait.
    return m_pid > 0;
}

// A process can be reaped only once, and its number may then be used again. So the status is kept,
// and once it is set waitpid is not called again.
bool Child::Running() {
    if (m_pid <= 0 || m_status) return false;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_status = status;
        return false;
    }
    return true;
}

// Gives no value when the limit passes, and also when nothing was started, because Running is
// false then and there is no status. The status is the raw one: exit code 127 reads as 127 * 256 =
// 32512.
std::optional<int> Child::Wait(milliseconds limit) {
    if (!testsupport::PollUntil([&] { return !Running(); }, int(limit.count()), 20))
        return std::nullopt;
    return m_status;
}

void Child::Stop() {
    if (!Running()) return;
    ::kill(-m_pid, SIGTERM);
    // The test is whether Wait gave a value, so a status of 0 counts as ended. The negative pid in
    // the kills reaches the whole group, helpers of the program included. Stop can take about ten
    // seconds in the worst case.
    if (Wait(seconds(5))) return;
    ::kill(-m_pid, SIGKILL);
    Wait(seconds(5));
}

RunResult RunCommand(const std::vector<std::string>& argv, const Env& env, milliseconds limit) {
    RunResult result;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    // The parent closes its own write end right after this; while it held one, the read loop would
    // never see the end of the output.
    const pid_t pid = Spawn(argv, env, pipeFds[1], -1, -1);
    ::close(pipeFds[1]);
    if (pid <= 0) {
        ::close(pipeFds[0]);
        return result;
    }
    // One deadline covers the whole run, so a command that keeps printing can't extend it.
    const auto deadline = steady_clock::now() + limit;
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check at the top.
        if (::poll(&p, 1, int(left)) <= 0) continue;
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.out.append(buffer, size_t(n));
    }
    ::close(pipeFds[0]);
    if (timedOut) ::kill(-pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // On a timeout the status is -1, not that of the kill, while out keeps what was read until
    // then.
    result.status = timedOut ? -1 : status;
    return result;
}

bool ProcessAlive(pid_t pid) {
    const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may contain spaces or ')' itself, so the last ')'
    // is searched for. In "42 (a) b) S 1" the state S is two characters after it.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    const char state = stat[close + 2];
    return state != 'Z' && state != 'X';
}

std::vector<std::string> CommandLine(pid_t pid) {
    const std::string raw = ReadAll("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> args;
    size_t start = 0;
    // Each argument ends with a NUL: "ls\0-l\0" gives "ls" and then "-l", and the loop stops at
    // start 6. Empty arguments are kept, and a last one without a NUL is taken to the end.
    while (start < raw.size()) {
        const size_t end = raw.find('\0', start);
        args.push_back(raw.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return args;
}

std::vector<pid_t> ProcessesRunningFrom(const std::string& folder) {
    // The slash at the end keeps /tmp/app from matching /tmp/application. The folder is resolved
    // first because the exe links in /proc hold resolved paths.
    const std::string prefix = fs::weakly_canonical(folder).string() + "/";
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string exe = fs::read_symlink(entry.path() / "exe", ec).string();
        // The link can't be read when the process has just ended or belongs to another user; such
        // entries are skipped.
        if (ec) continue;
        // A program whose file was replaced while it runs.
        const std::string deleted = " (deleted)";
        if (exe.size() > deleted.size() && exe.ends_with(deleted))
            exe.resize(exe.size() - deleted.size());
        const pid_t pid = pid_t(std::stol(name));
        if (exe.starts_with(prefix) && ProcessAlive(pid)) found.push_back(pid);
    }
    return found;
}

// Gives the absent tools as one list, such as "Xvfb, xdotool", and an empty string when all were
// found.
std::string Desktop::Missing() {
    std::string missing;
    for (const char* tool : {"Xvfb", "trayer", "xdotool"})
        if (RunCommand({"sh", "-c", std::string("command -v ") + tool}, {}).status != 0)
            missing += std::string(missing.empty() ? "" : ", ") + tool;
    return missing;
}

Desktop::Desktop() {
    // A server that went at once, or a tray host that could not reach it
    // (another server starting at the same moment on a busy machine), gets
    // one more try on a fresh server.
    for (int attempt = 0; attempt < 3 && !m_ready; ++attempt) {
        // Both children are stopped first, since Child::Start overwrites the pid of the earlier
        // process. After three failed attempts the object exists but Ready() is false.
        if (attempt > 0) {
            m_tray.Stop();
            m_server.Stop();
        }
        Start();
    }
}

void Desktop::Start() {
    // The server names its display when it is ready to take clients.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    const std::string log = (m_dir / "desktop.log").string();
    // The pipe's write end stays open in the server under the same number as in its arguments.
    // This process closes its copy afterwards, so a server that dies causes an end of file and the
    // loop below breaks off before the 20 seconds are over.
    m_server.Start({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", "1280x1024x24",
                    "-nolisten", "tcp"},
                   {}, log, ready[1]);
    ::close(ready[1]);
    std::string number;
    const auto deadline = steady_clock::now() + seconds(20);
    while (number.find('\n') == std::string::npos && steady_clock::now() < deadline) {
        pollfd p{ready[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char c = 0;
        if (::read(ready[0], &c, 1) != 1) break;
        number += c;
    }
    ::close(ready[0]);
    if (number.find('\n') == std::string::npos) return;
    // Drops the newline that marked the number as complete: "99\n" becomes ":99".
    number.pop_back();
    m_display = ":" + number;

    // A panel of fixed size at the top right, shown from the start.
    m_tray.Start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                  "120", "--heighttype", "pixel", "--height", "24", "--transparent", "false",
                  "--SetDockType", "false", "--SetPartialStrut", "false"},
                 {{"DISPLAY", m_display}}, log);
    // The panel gets what is left of the same 20 seconds, not a fresh limit.
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    testsupport::PollUntil(
        [&] {
            // Returning true here only ends the polling; m_ready stays false, so the constructor
            // tries again.
            if (!m_server.Running() || !m_tray.Running()) return true;
            const RunResult r = Xdo({"search", "--onlyvisible", "--class", "^trayer$"});
            std::istringstream ids(r.out);
            unsigned long id = 0;
            while (ids >> id) {
                const RunResult g = Xdo({"getwindowgeometry", "--shell", std::to_string(id)});
                std::map<std::string, int> v;
                std::istringstream lines(g.out);
                std::string line;
                while (std::getline(lines, line))
                    if (const size_t eq = line.find('='); eq != std::string::npos)
                        v[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
                // A window that vanished since the search has no WIDTH line and reads as 0, and a
                // tiny one isn't taken for the panel, which was asked to be 120 wide.
                if (v["WIDTH"] > 20) {
                    m_trayArea = QRect(v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]);
                    m_ready = true;
                    return true;
                }
            }
            return false;
        },
        int(std::max<long long>(left, 0)), 50);
}

Desktop::~Desktop() {
    // The panel is a client of the server, so it is stopped while its display still exists.
    m_tray.Stop();
    m_server.Stop();
}

std::string Desktop::Log() const {
    return ReadAll(m_dir / "desktop.log");
}

RunResult Desktop::Xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, {{"DISPLAY", m_display}});
}

std::vector<XWindow> Desktop::Windows(pid_t pid, const std::string& title) {
    // With --all a window has to meet both the pid and the name condition; otherwise xdotool
    // accepts either.
    std::vector<std::string> args{"search", "--all", "--onlyvisible"};
    if (pid > 0) args.insert(args.end(), {"--pid", std::to_string(pid)});
    args.insert(args.end(), {"--name", title});
    std::istringstream ids(Xdo(args).out);
    std::vector<XWindow> windows;
    unsigned long id = 0;
    while (ids >> id) {
        std::map<std::string, int> v;
        std::istringstream lines(Xdo({"getwindowgeometry", "--shell", std::to_string(id)}).out);
        std::string line;
        while (std::getline(lines, line))
            if (const size_t eq = line.find('='); eq != std::string::npos)
                v[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
        // A window closed between the search and this query gives no geometry and is left out.
        if (v.count("WIDTH"))
            windows.push_back({id, QRect(v["X"], v["Y"], v["WIDTH"], v["HEIGHT"])});
    }
    return windows;
}

pid_t Desktop::WindowPid(unsigned long id) {
    return pid_t(std::atol(Xdo({"getwindowpid", std::to_string(id)}).out.c_str()));
}

void Desktop::Move(QPoint at) {
    Xdo({"mousemove", std::to_string(at.x()), std::to_string(at.y())});
}

void Desktop::Click(QPoint at, int button) {
    // Move and click go in one xdotool run, so the pointer is in place before the button is
    // pressed.
    Xdo({"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click",
         std::to_string(button)});
}

void Desktop::DoubleClick(QPoint at) {
    Xdo({"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "--repeat", "2",
         "--delay", "80", "1"});
}

void Desktop::Type(const std::string& text) {
    // xdotool types a character the keyboard map lacks by binding it to a
    // spare key for the moment; with several such characters in one run, a
    // busy server may read a press after the key was bound again, and the
    // character is lost or another one comes. One run per such character.
    std::string ascii;
    // Sends the ASCII collected so far. It has to run before each other character and once at the
    // end, or the text would come out of order or lose its tail.
    auto flush = [&] {
        if (!ascii.empty()) Xdo({"type", "--delay", "30", ascii});
        ascii.clear();
    };
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte of a UTF-8 character tells its length: 0xE4 gives 3. The text must be
        // valid UTF-8. "a会b" is typed in three runs: "a", "会" and "b".
        const size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (n == 1) {
            ascii += text[i];
        } else {
            flush();
            Xdo({"type", "--delay", "30", text.substr(i, n)});
        }
        i += n;
    }
    flush();
}

void Desktop::Key(const std::string& keys) {
    std::vector<std::string> args{"key", "--delay", "60"};
    std::istringstream names(keys);
    std::string name;
    // Names are separated by spaces and pressed in order, so "Tab Tab Return" is three key presses
    // in one run.
    while (names >> name)
        args.push_back(name);
    Xdo(args);
}

QImage Desktop::Screen() {
    xcb_connection_t* c = xcb_connect(m_display.c_str(), nullptr);
    // xcb_connect returns an object even on failure, and that one has to be disconnected too.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return {};
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int w = screen->width_in_pixels;
    const int h = screen->height_in_pixels;
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                          uint16_t(w), uint16_t(h), ~0u),
                            nullptr);
    // Stays null when the server gave no reply or too few bytes; a 1280x1024 screen needs 5242880.
    QImage image;
    // 24-bit depth comes as 32 bits a pixel, blue first.
    if (reply && xcb_get_image_data_length(reply) >= w * h * 4)
        image = QImage(xcb_get_image_data(reply), w, h, w * 4, QImage::Format_RGB32).copy();
    // The QImage above only wraps the reply's memory, so copy() is needed before this frees it.
    std::free(reply);
    xcb_disconnect(c);
    return image;
}

bool Desktop::Shot(const std::string& path) {
    const QImage image = Screen();
    if (image.isNull()) return false;
    // Missing folders on the way to the file are created, as save does not do that.
    fs::create_directories(fs::path(path).parent_path());
    return image.save(QString::fromStdString(path));
}

} // namespace whole
