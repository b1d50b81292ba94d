/*
 * Runs a session bus and an unlocked keyring daemon of its own for a test, with the keyring's home
 * and data under a temporary folder. The constructor works in a fixed order: the bus comes first
 * because its address goes into the keyring's environment, and then into this process's, so that
 * clients here reach the private bus. It ends by storing a probe secret until that succeeds or
 * time runs out. The daemons and probes share one log, and the destructor stops both process
 * groups.
 */
#include "secret_service.h"

#include "proxies.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace logine2e {

namespace {

constexpr char kBus[] = "/usr/bin/dbus-daemon";
constexpr char kKeyring[] = "/usr/bin/gnome-keyring-daemon";
constexpr char kSecretTool[] = "/usr/bin/secret-tool";

// Starts argv in a process group of its own with the environment changed by
// env ("NAME=value"), its output appended to log; *input (when given) becomes
// its standard input, and the write end of outFd (when not null) its
// descriptor 3.
int Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& log, const std::string* input, int* outFd) {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    // Close-on-exec keeps the started program from inheriting the write end of its own standard
    // input, which would hold off its end of input.
    if ((input && ::pipe2(in, O_CLOEXEC) != 0) || (outFd && ::pipe2(out, O_CLOEXEC) != 0))
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        for (const std::string& e : env)
            ::putenv(const_cast<char*>(e.c_str()));
        // O_APPEND lets several processes write to the one log without overwriting each other.
        const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (logFd >= 0) {
            ::dup2(logFd, 1);
            ::dup2(logFd, 2);
        }
        if (input) ::dup2(in[0], 0);
        if (outFd) ::dup2(out[1], 3);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    // Closing the write end is what gives the child its end of input after the text.
    if (input) {
        ::close(in[0]);
        (void)!::write(in[1], input->data(), input->size());
        ::close(in[1]);
    }
    // With the parent's write end closed, a child that exits early gives the reader end of file
    // instead of a wait to the deadline.
    if (outFd) {
        ::close(out[1]);
        *outFd = out[0];
    }
    // A program that could not be executed still yields a pid here; it shows only later, as exit
    // status 127.
    return pid;
}

// The first line the bus writes: its address.
std::string ReadAddress(int fd) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        // Waiting in slices of 200 ms lets the loop look at its deadline even when nothing
        // arrives.
        pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, size_t(n));
    }
    // A line cut off before its newline counts as no address.
    const size_t end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(0, end);
}

} // namespace

std::string PrivateSecretService::Missing() {
    std::string missing;
    for (const char* program : {kBus, kKeyring, kSecretTool})
        if (::access(program, X_OK) != 0)
            missing += std::string(missing.empty() ? "" : ", ") + program;
    return missing;
}

PrivateSecretService::PrivateSecretService() {
    if (!Missing().empty()) return;
    const std::string log = (m_dir / "session.log").string();
    const std::string home = m_dir.str();
    const std::string run = (m_dir / "run").string();
    ::mkdir(run.c_str(), 0700);
    int addressFd = -1;
    // --nofork keeps the daemon under the pid Spawn returned, the one the destructor stops.
    m_bus = Spawn({kBus, "--session", "--nofork", "--nopidfile", "--print-address=3"}, {}, log,
                  nullptr, &addressFd);
    if (m_bus <= 0) return;
    m_address = ReadAddress(addressFd);
    ::close(addressFd);
    if (m_address.empty()) return;
    const std::string password = "vesk-test";
    m_keyring = Spawn({kKeyring, "--foreground", "--unlock", "--components=secrets"},
                      {"DBUS_SESSION_BUS_ADDRESS=" + m_address, "HOME=" + home,
                       "XDG_DATA_HOME=" + home + "/data", "XDG_RUNTIME_DIR=" + run},
                      log, &password, nullptr);
    if (m_keyring <= 0) return;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
    // Ready once a secret can be kept (by a client of its own, so nothing of
    // the keychain library in this process is used before the test's store).
    const std::string probe = "up";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!m_ready && std::chrono::steady_clock::now() < deadline) {
        const int pid = Spawn({kSecretTool, "store", "--label=vesk probe", "vesk-probe", "1"},
                              {"DBUS_SESSION_BUS_ADDRESS=" + m_address}, log, &probe, nullptr);
        int status = -1;
        if (pid > 0) ::waitpid(pid, &status, 0);
        // Only a normal exit with status 0 counts; a signal or a 127 leads to another try after
        // 200 ms.
        m_ready = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!m_ready) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// The keyring goes first, while its bus is still there.
PrivateSecretService::~PrivateSecretService() {
    e2e::StopProcessGroup(m_keyring);
    e2e::StopProcessGroup(m_bus);
}

std::string PrivateSecretService::Log() const {
    return testsupport::TempDir::read(m_dir / "session.log");
}

} // namespace logine2e
