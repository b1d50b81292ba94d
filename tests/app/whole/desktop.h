#pragma once
// A desktop of the test's own for driving a real program from outside: an X
// server (Xvfb) with a tray host (trayer) at its top right, xdotool for the
// user's keys and clicks, and screenshots of the whole screen. Nothing here
// knows the program; the test says where to click.

#include "testsupport/tempdir.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace whole {

using Env = std::map<std::string, std::string>;

// A process the test started, in a process group of its own, with its output
// appended to a log file. Stopped (the group, TERM then KILL) when it goes.
class Child {
  public:
    Child() = default;
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Starts argv with this process's environment changed by env (an empty
    // value removes the variable). keepFd stays open in the child.
    bool Start(const std::vector<std::string>& argv, const Env& env, const std::string& log,
               int keepFd = -1);
    pid_t Pid() const { return m_pid; }
    bool Running();
    // The waitpid status once it ended within the limit.
    std::optional<int> Wait(std::chrono::milliseconds limit);
    void Stop();

  private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

struct RunResult {
    int status = -1; // the waitpid status; -1 when it could not run or took too long
    std::string out;
};
// Runs a command to its end (killed after the limit) and gives its output.
RunResult RunCommand(const std::vector<std::string>& argv, const Env& env,
                     std::chrono::milliseconds limit = std::chrono::seconds(10));

// True while the process exists and is not a zombie.
bool ProcessAlive(pid_t pid);
// The command line of a process, one entry per argument.
std::vector<std::string> CommandLine(pid_t pid);
// The processes whose executable lies in the folder (or below it).
std::vector<pid_t> ProcessesRunningFrom(const std::string& folder);

struct XWindow {
    unsigned long id = 0;
    QRect rect; // in screen coordinates
};

class Desktop {
  public:
    // The tools it needs: Xvfb, trayer and xdotool.
    static std::string Missing();

    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // The X server is up and the tray host has taken the tray.
    bool Ready() const { return m_ready; }
    const std::string& Display() const { return m_display; }
    // The tray host's panel on the screen.
    QRect TrayArea() const { return m_trayArea; }
    std::string Log() const;

    // The visible windows of a process, or of every process for pid 0, whose
    // title matches the pattern (xdotool's regular expression).
    std::vector<XWindow> Windows(pid_t pid, const std::string& title = ".*");
    pid_t WindowPid(unsigned long id);

    void Click(QPoint at, int button = 1);
    void DoubleClick(QPoint at);
    void Move(QPoint at);
    // Types text (UTF-8) at the keyboard focus.
    void Type(const std::string& text);
    // Presses keys by their X names ("Return", "Tab", "Up").
    void Key(const std::string& keys);

    // The whole screen; null when the server cannot be reached.
    QImage Screen();
    // A PNG of the whole screen.
    bool Shot(const std::string& path);

  private:
    void Start();
    RunResult Xdo(const std::vector<std::string>& args);

    testsupport::TempDir m_dir;
    Child m_server;
    Child m_tray;
    std::string m_display;
    QRect m_trayArea;
    bool m_ready = false;
};

} // namespace whole
