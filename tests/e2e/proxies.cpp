#include "proxies.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {

namespace {

constexpr char kDanted[] = "/usr/sbin/danted";

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Binding to port 0 lets the system choose, and getsockname then fills in the chosen number. On
// failure it returns -1 and leaves *port alone, which is why FreePort() then gives 0.
int ListenOnLoopback(int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    socklen_t n = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd, 16) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

} // namespace

int FreePort() {
    int port = 0;
    const int fd = ListenOnLoopback(&port);
    // The listener is closed again so that another program can bind the port.
    if (fd >= 0) ::close(fd);
    return port;
}

namespace {

constexpr char kTinyproxy[] = "/usr/bin/tinyproxy";

// Waits until something listens on the port; *pid becomes -1 when the child
// ended instead.
bool WaitListening(int port, int* pid) {
    for (int i = 0; i < 100; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(port);
        const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (up) return true;
        int status = 0;
        if (::waitpid(*pid, &status, WNOHANG) == *pid) {
            *pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace

void StopProcessGroup(int pid) {
    if (pid <= 0) return;
    ::kill(-pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 40 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

bool Dante::Installed() {
    return ::access(kDanted, X_OK) == 0;
}

Dante::Dante() {
    if (!Installed()) return;
    m_port = FreePort();
    std::string conf = "logoutput: " + (m_dir / "danted.log").string() +
                       "\n"
                       "internal: 127.0.0.1 port = " +
                       std::to_string(m_port) +
                       "\n"
                       "external: 127.0.0.1\n"
                       "clientmethod: none\n"
                       "socksmethod: none\n";
    if (::geteuid() == 0) conf += "user.privileged: root\nuser.unprivileged: nobody\n";
    conf += "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
            // Each relayed connection is logged, so a test can tell what went through.
            "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: connect udpassociate udpreply\n"
            "  log: connect }\n";
    const std::string confPath = m_dir.write("danted.conf", conf).string();
    const std::string pidPath = (m_dir / "danted.pid").string();
    m_pid = ::fork();
    if (m_pid == 0) {
        // Its own process group, so the workers it forks go with it.
        ::setpgid(0, 0);
        ::execl(kDanted, kDanted, "-f", confPath.c_str(), "-p", pidPath.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(m_pid, m_pid);
    m_running = WaitListening(m_port, &m_pid);
}

Dante::~Dante() {
    StopProcessGroup(m_pid);
}

std::string Dante::log() const {
    return testsupport::TempDir::read(m_dir / "danted.log");
}

bool Tinyproxy::Installed() {
    return ::access(kTinyproxy, X_OK) == 0;
}

Tinyproxy::Tinyproxy(const std::string& user, const std::string& password) {
    if (!Installed()) return;
    m_port = FreePort();
    const std::string conf = "Port " + std::to_string(m_port) +
                             "\n"
                             "Listen 127.0.0.1\n"
                             "Timeout 60\n"
                             "MaxClients 64\n"
                             "LogFile \"" +
                             (m_dir / "tinyproxy.log").string() +
                             "\"\n"
                             "LogLevel Connect\n"
                             "BasicAuth " +
                             user + " " + password + "\n";
    const std::string confPath = m_dir.write("tinyproxy.conf", conf).string();
    m_pid = ::fork();
    if (m_pid == 0) {
        ::setpgid(0, 0);
        // In the foreground, so the test holds the process it stops.
        ::execl(kTinyproxy, kTinyproxy, "-d", "-c", confPath.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(m_pid, m_pid);
    m_running = WaitListening(m_port, &m_pid);
}

Tinyproxy::~Tinyproxy() {
    StopProcessGroup(m_pid);
}

std::string Tinyproxy::log() const {
    return testsupport::TempDir::read(m_dir / "tinyproxy.log");
}

std::vector<std::string> Tinyproxy::requests() const {
    std::vector<std::string> lines;
    const std::string text = log();
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        const size_t mark = line.find("]: Request (");
        if (mark != std::string::npos) {
            const size_t colon = line.find("): ", mark);
            if (colon != std::string::npos) lines.push_back(line.substr(colon + 3));
        }
        at = end + 1;
    }
    return lines;
}

SilentStream::SilentStream() {
    m_dispatch = ListenOnLoopback(&m_dispatchPort);
    m_stream = ListenOnLoopback(&m_streamPort);
    if (m_dispatch < 0 || m_stream < 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) return;
    m_thread = std::thread(&SilentStream::run, this);
}

SilentStream::~SilentStream() {
    if (m_thread.joinable()) {
        (void)!::write(m_wake[1], "x", 1);
        m_thread.join();
    }
    for (int fd : {m_dispatch, m_stream, m_wake[0], m_wake[1]})
        if (fd >= 0) ::close(fd);
}

void SilentStream::run() {
    std::vector<int> held;
    std::vector<std::pair<int, std::string>> asking; // dispatch connections and their heads
    const std::string body = "id=10001%40vesk&ip=127.0.0.1:" + std::to_string(m_streamPort);
    const std::string answer = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body;
    for (;;) {
        std::vector<pollfd> fds = {
            {m_wake[0], POLLIN, 0}, {m_dispatch, POLLIN, 0}, {m_stream, POLLIN, 0}};
        for (const auto& a : asking)
            fds.push_back({a.first, POLLIN, 0});
        if (::poll(fds.data(), nfds_t(fds.size()), 1000) < 0 && errno != EINTR) break;
        if (fds[0].revents) break;
        const size_t polled = asking.size();
        if (fds[1].revents & POLLIN) {
            const int c = ::accept4(m_dispatch, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) asking.push_back({c, std::string()});
        }
        if (fds[2].revents & POLLIN) {
            const int c = ::accept4(m_stream, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                held.push_back(c);
                ++m_held;
            }
        }
        // The connections polled this round (one accepted now waits for the
        // next): a whole request head gets the answer, and the connection ends.
        std::vector<bool> done(asking.size(), false);
        for (size_t i = 0; i < polled; ++i) {
            if (!(fds[3 + i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = ::recv(asking[i].first, buf, sizeof buf, 0);
            if (n > 0) asking[i].second.append(buf, size_t(n));
            if (n > 0 && asking[i].second.find("\r\n\r\n") == std::string::npos) continue;
            if (n > 0) (void)!::send(asking[i].first, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(asking[i].first);
            done[i] = true;
        }
        size_t kept = 0;
        for (size_t i = 0; i < asking.size(); ++i)
            if (!done[i]) asking[kept++] = std::move(asking[i]);
        asking.resize(kept);
    }
    for (int fd : held)
        ::close(fd);
    for (const auto& a : asking)
        ::close(a.first);
}

HttpProxy::HttpProxy(Mode mode, int targetPort) : m_mode(mode), m_target(targetPort) {
    m_listen = ListenOnLoopback(&m_port);
    // The pipe has to exist before the thread, which polls it from its first round. If either step
    // fails no thread starts, and the destructor skips the join.
    if (m_listen < 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) return;
    m_thread = std::thread(&HttpProxy::run, this);
}

HttpProxy::~HttpProxy() {
    if (m_thread.joinable()) {
        (void)!::write(m_wake[1], "x", 1);
        // The descriptors are closed only after the join, since the thread uses them until it
        // ends.
        m_thread.join();
    }
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0) ::close(fd);
}

std::vector<std::string> HttpProxy::heads() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_heads;
}

// A client of -1 also marks the pair for removal at the end of the round in run().
void HttpProxy::close(Pair& p) {
    for (int* fd : {&p.client, &p.upstream})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

void HttpProxy::run() {
    static const char kRefusal[] =
        "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    for (;;) {
        // Rebuilt every round: the pipe is entry 0, the listener 1, and pair i has entries 2 + 2i
        // and 3 + 2i, so pair 1 uses 4 and 5. A missing upstream still takes its place, as poll
        // skips negative descriptors.
        std::vector<pollfd> fds = {{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (const Pair& p : m_pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.upstream, p.upstream >= 0 ? short(POLLIN) : short(0), 0});
        }
        if (::poll(fds.data(), nfds_t(fds.size()), 1000) < 0 && errno != EINTR) return;
        if (fds[0].revents) break;
        // Taken before accepting: a pair added below has no poll entry yet, and reading one would
        // run past the end of fds.
        const size_t polled = m_pairs.size();
        if (fds[1].revents & POLLIN) {
            Pair p;
            p.client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (p.client >= 0 && m_mode == Mode::Relay) {
                p.upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in a = Loopback(m_target);
                // If the target cannot be reached, close() resets the client too, so the
                // connection is neither counted nor stored.
                if (::connect(p.upstream, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) close(p);
            }
            if (p.client >= 0) {
                ++m_connections;
                m_pairs.push_back(p);
            }
        }
        char buf[16384];
        for (size_t i = 0; i < polled; ++i) {
            Pair& p = m_pairs[i];
            const pollfd& c = fds[2 + 2 * i];
            const pollfd& u = fds[3 + 2 * i];
            // When both sides are ready the client goes first; the upstream data stays in its
            // socket and the next poll reports it again.
            if (c.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(p.client, buf, sizeof buf, 0);
                if (n <= 0) {
                    close(p);
                    continue;
                }
                if (!p.headDone) {
                    p.head.append(buf, size_t(n));
                    // A head may arrive in pieces, so the search runs over everything gathered so
                    // far. Past 8192 bytes it counts as finished even without a blank line.
                    const size_t end = p.head.find("\r\n\r\n");
                    if (end != std::string::npos || p.head.size() > 8192) {
                        p.headDone = true;
                        // Cuts off the blank line and any body bytes behind it: for "A\r\n\r\nxy"
                        // end is 1 and "A" is recorded. Relaying uses buf and is not affected.
                        p.head.resize(std::min(p.head.size(),
                                               end == std::string::npos ? p.head.size() : end));
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_heads.push_back(p.head);
                        // Counts open clients whose head is complete, including this one; a
                        // connection that has sent no full head is left out.
                        const int open =
                            int(std::count_if(m_pairs.begin(), m_pairs.end(), [](const Pair& q) {
                                return q.client >= 0 && q.headDone;
                            }));
                        if (open > m_mostAtOnce) m_mostAtOnce = open;
                    }
                }
                if (m_mode == Mode::Refuse) {
                    if (p.headDone) {
                        (void)!::send(p.client, kRefusal, sizeof kRefusal - 1, MSG_NOSIGNAL);
                        close(p);
                    }
                    continue;
                }
                // A partial send also closes the pair, because the unsent rest is not kept.
                if (p.upstream < 0 || ::send(p.upstream, buf, size_t(n), MSG_NOSIGNAL) != n)
                    close(p);
                continue;
            }
            if (p.upstream >= 0 && (u.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(p.upstream, buf, sizeof buf, 0);
                if (n <= 0 || ::send(p.client, buf, size_t(n), MSG_NOSIGNAL) != n) close(p);
            }
        }
        // Removal waits until the loop is over, since erasing earlier would shift the pairs
        // against their poll entries.
        std::erase_if(m_pairs, [](const Pair& p) { return p.client < 0; });
    }
    for (Pair& p : m_pairs)
        close(p);
}

SilentProxy::SilentProxy(Mode mode) : m_mode(mode) {
    m_listen = ListenOnLoopback(&m_port);
    if (m_listen < 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) return;
    m_thread = std::thread(&SilentProxy::run, this);
}

SilentProxy::~SilentProxy() {
    if (m_thread.joinable()) {
        (void)!::write(m_wake[1], "x", 1);
        m_thread.join();
    }
    for (int fd : {m_listen, m_filler, m_wake[0], m_wake[1]})
        if (fd >= 0) ::close(fd);
}

void SilentProxy::run() {
    const std::string body = "id=10001%40vesk&ip=127.0.0.1:" + std::to_string(FreePort());
    const std::string answer = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body;
    std::vector<std::pair<int, std::string>> held; // connections and their heads
    for (;;) {
        std::vector<pollfd> fds = {{m_wake[0], POLLIN, 0},
                                   {m_listen, m_stalled ? short(0) : short(POLLIN), 0}};
        for (const auto& h : held)
            fds.push_back({h.first, POLLIN, 0});
        if (::poll(fds.data(), nfds_t(fds.size()), 1000) < 0 && errno != EINTR) break;
        if (fds[0].revents) break;
        const size_t polled = held.size();
        if (fds[1].revents & POLLIN) {
            const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) held.push_back({c, std::string()});
        }
        for (size_t i = 0; i < polled; ++i) {
            if (!(fds[2 + i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = ::recv(held[i].first, buf, sizeof buf, 0);
            if (n <= 0) {
                ::close(held[i].first);
                held[i].first = -1;
                continue;
            }
            std::string& head = held[i].second;
            const bool had = head.find("\r\n\r\n") != std::string::npos;
            head.append(buf, size_t(n));
            if (had || head.find("\r\n\r\n") == std::string::npos) continue;
            ++m_requests;
            if (m_mode != Mode::Stalling || m_stalled ||
                head.find("/dispatch.xml") == std::string::npos)
                continue;
            (void)!::send(held[i].first, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(held[i].first);
            held[i].first = -1;
            // No more accepts, and a queue of one that its own connection
            // fills: the kernel drops the next connections' first packets.
            ::listen(m_listen, 0);
            m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            const sockaddr_in a = Loopback(m_port);
            (void)!::connect(m_filler, reinterpret_cast<const sockaddr*>(&a), sizeof a);
            m_stalled = true;
        }
        std::erase_if(held, [](const auto& h) { return h.first < 0; });
    }
    for (const auto& h : held)
        ::close(h.first);
}

} // namespace e2e
