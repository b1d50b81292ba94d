/*
 * Checks how sockets are opened for the connection types, both through CProxySocket and through
 * ConnectUrlViaProxy. The target is an echo server in this process, so a returned socket is proved
 * by sending text and reading it back. Types that need a real SOCKS server use danted, started
 * once for the suite as a child process and stopped after its last test; those tests are skipped
 * where it is not installed. Failures must show up as VESK_INVALID_SOCKET.
 */
#include "vesksrc/vesk_proxy.h"

#include <gtest/gtest.h>

#include "loopback_test_support.h"
#include "testsupport/tempdir.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace loopback_test;

// TCP and UDP echo on 127.0.0.1, each on a port of its own.
class EchoServers {
  public:
    // Both sockets are bound, and the TCP one is listening, before the thread starts. A test can
    // therefore connect as soon as the constructor returns.
    EchoServers() {
        m_tcp = BoundSocket(SOCK_STREAM, &m_tcpPort);
        ::listen(m_tcp, 8);
        m_udp = BoundSocket(SOCK_DGRAM, &m_udpPort);
        m_thread = std::thread([this] { Run(); });
    }
    // The loop looks at m_stop at least about every 50 ms, the poll timeout. The descriptors are
    // closed only after the join, so the thread never polls one that is already closed.
    ~EchoServers() {
        m_stop = true;
        m_thread.join();
        for (int c : m_clients)
            ::close(c);
        ::close(m_tcp);
        ::close(m_udp);
    }
    int TcpPort() const { return m_tcpPort; }
    int UdpPort() const { return m_udpPort; }
    int UdpDatagrams() const { return m_udpCount; }

  private:
    void Run() {
        while (!m_stop) {
            // Rebuilt for every round: index 0 is the listener, 1 the UDP socket, and clients
            // start at 2.
            std::vector<pollfd> fds = {{m_tcp, POLLIN, 0}, {m_udp, POLLIN, 0}};
            for (int c : m_clients)
                fds.push_back({c, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
            char buf[2048];
            if (fds[0].revents & POLLIN) {
                int c = ::accept(m_tcp, nullptr, nullptr);
                if (c >= 0) m_clients.push_back(c);
            }
            if (fds[1].revents & POLLIN) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                ssize_t n =
                    ::recvfrom(m_udp, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
                if (n >= 0) {
                    // Counted before the echo is sent, so a test that has received the echo also
                    // sees it in the count.
                    ++m_udpCount;
                    ::sendto(m_udp, buf, static_cast<size_t>(n), 0,
                             reinterpret_cast<sockaddr*>(&from), len);
                }
            }
            // Walks the snapshot, not m_clients. A client accepted above waits for the next round,
            // and erasing a closed one does not disturb this loop.
            for (size_t i = 2; i < fds.size(); ++i) {
                // A hangup is read as well, since it is the recv result of 0 or less that gets the
                // client closed and removed.
                if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
                ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
                if (n > 0) {
                    ::send(fds[i].fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
                } else {
                    ::close(fds[i].fd);
                    std::erase(m_clients, fds[i].fd);
                }
            }
        }
    }

    int m_tcp = -1, m_udp = -1, m_tcpPort = 0, m_udpPort = 0;
    std::atomic<int> m_udpCount{0};
    // Needs no lock: the thread alone touches it until the destructor has joined.
    std::vector<int> m_clients;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Sends a line over a connected socket and expects it back.
void ExpectEcho(vesk_socket s, const std::string& text) {
    // Callers pass the result of a connect straight in, so a failed connect is reported here. The
    // socket is closed at the end and must not be used afterwards.
    ASSERT_GE(s, 0);
    ASSERT_EQ(::send(s, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    std::string got;
    char buf[256];
    // TCP may deliver the echo in pieces, so reading goes on until the full length has arrived, or
    // nothing comes for 3 s.
    while (got.size() < text.size() && WaitReadable(s, 3000)) {
        ssize_t n = ::recv(s, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, text);
    ::close(s);
}

// The braces zero the fields not set here. A password is filled in only together with a user name.
vesk_proxy_settings Settings(int type, int port, const char* user = "") {
    vesk_proxy_settings s{};
    s.conn_type = type;
    std::strcpy(s.socks_host, "127.0.0.1");
    s.socks_port = port;
    std::strcpy(s.socks_user, user);
    std::strcpy(s.socks_password, user[0] ? "secret" : "");
    return s;
}

std::string Url(int port) {
    return "http://127.0.0.1:" + std::to_string(port) + "/file";
}

// A value over the limit empties the field instead of being cut: 63 characters of host are kept
// and 64 are not, and for the user the border lies between 254 and 255. The field held a valid
// value just before, so the empty result shows that the old one does not survive.
TEST(ProxySocket, SettersKeepFieldsBounded) {
    CProxySocket p;
    EXPECT_EQ(p.Type(), VESK_CONN_DIRECT);
    const std::string host63(63, 'h');
    p.SetProxyHost(host63.c_str());
    EXPECT_EQ(std::string(p.ProxyHost()), host63);
    p.SetProxyHost(std::string(64, 'h').c_str());
    EXPECT_STREQ(p.ProxyHost(), "");
    p.SetTargetHost(host63.c_str());
    EXPECT_EQ(std::string(p.TargetHost()), host63);
    p.SetTargetHost(nullptr);
    EXPECT_STREQ(p.TargetHost(), "");
    const std::string user254(254, 'u');
    p.SetProxyUser(user254.c_str());
    EXPECT_EQ(std::string(p.ProxyUser()), user254);
    p.SetProxyUser(std::string(255, 'u').c_str());
    EXPECT_STREQ(p.ProxyUser(), "");
}

TEST(ProxySocket, UnknownTypesGiveTheInvalidSocket) {
    for (int type : {0, 6, 4096, 4101, -1}) {
        CProxySocket p;
        EXPECT_EQ(p.BuildSocket(type), VESK_INVALID_SOCKET) << type;
        // The type is recorded even though no socket could be built for it.
        EXPECT_EQ(p.Type(), type);
    }
}

// The HTTP proxy type connects to the target just like the direct one; no proxy host is set here
// at all.
TEST(ProxySocket, DirectTypesConnectToTheTarget) {
    EchoServers echo;
    for (int type : std::vector<int>{VESK_CONN_DIRECT, VESK_CONN_HTTP_PROXY}) {
        SCOPED_TRACE(type);
        CProxySocket p;
        p.SetTargetHost("localhost");
        p.SetTargetPort(echo.TcpPort());
        ExpectEcho(p.BuildSocket(type), "direct");
    }
    CProxySocket p;
    p.SetTargetHost("127.0.0.1");
    // Nobody listens on this port, so the connect is refused. The name below ends in .invalid, a
    // domain reserved so that it never resolves.
    p.SetTargetPort(FreePort());
    EXPECT_EQ(p.BuildSocket(VESK_CONN_DIRECT), VESK_INVALID_SOCKET);
    p.SetTargetHost("no-such-host.invalid");
    EXPECT_EQ(p.BuildSocket(VESK_CONN_DIRECT), VESK_INVALID_SOCKET);
    p.SetTargetHost("");
    EXPECT_EQ(p.BuildSocket(VESK_CONN_DIRECT), VESK_INVALID_SOCKET);
}

TEST(ProxySocket, PlainUdpGoesStraightAndTheHttpProxyUdpTypeDoesNot) {
    EchoServers echo;
    sockaddr_in to = Loopback(echo.UdpPort());
    CProxySocket p;
    vesk_socket s = p.BuildSocket(VESK_CONN_UDP);
    ASSERT_GE(s, 0);
    ASSERT_EQ(p.SendTo(s, "ping", 4, reinterpret_cast<sockaddr*>(&to), sizeof to), 4);
    char buf[16] = {};
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ASSERT_TRUE(WaitReadable(s, 2000));
    ASSERT_EQ(p.RecvFrom(s, buf, sizeof buf, reinterpret_cast<sockaddr*>(&from), &len), 4);
    EXPECT_EQ(std::string(buf, 4), "ping");
    // The sender is reported as the echo server itself, with nothing in between.
    EXPECT_EQ(ntohs(from.sin_port), echo.UdpPort());
    ::close(s);

    // Opened like plain UDP, but sending takes the relay path, and there is
    // no relay.
    CProxySocket h;
    s = h.BuildSocket(VESK_CONN_UDP_HTTP_PROXY);
    ASSERT_GE(s, 0);
    EXPECT_EQ(h.SendTo(s, "ping", 4, reinterpret_cast<sockaddr*>(&to), sizeof to), -1);
    // A plain datagram after it: once its echo is back, the server has read
    // whatever came before it.
    vesk_socket mark = p.BuildSocket(VESK_CONN_UDP);
    ASSERT_GE(mark, 0);
    ASSERT_EQ(p.SendTo(mark, "mark", 4, reinterpret_cast<sockaddr*>(&to), sizeof to), 4);
    ASSERT_TRUE(WaitReadable(mark, 2000));
    // The two are "ping" from the plain socket and "mark". A datagram that had gone out despite
    // the -1 would make it three.
    EXPECT_EQ(echo.UdpDatagrams(), 2);
    ::close(mark);
    ::close(s);
}

TEST(ConnectUrlViaProxy, RefusesWhatItCannotConnect) {
    // This type connects to the url itself, so the refusals below come from the url or the missing
    // settings and not from an unreachable proxy. Port 99999 is above 65535.
    vesk_proxy_settings s = Settings(VESK_CONN_HTTP_PROXY, 1080);
    EXPECT_EQ(ConnectUrlViaProxy("ftp://127.0.0.1/x", &s), VESK_INVALID_SOCKET);
    EXPECT_EQ(ConnectUrlViaProxy("http://127.0.0.1:99999/x", &s), VESK_INVALID_SOCKET);
    EXPECT_EQ(ConnectUrlViaProxy(nullptr, &s), VESK_INVALID_SOCKET);
    EXPECT_EQ(ConnectUrlViaProxy("http://127.0.0.1/x", nullptr), VESK_INVALID_SOCKET);
    for (int type : std::vector<int>{0, VESK_CONN_DIRECT, VESK_CONN_UDP}) {
        s.conn_type = type;
        EXPECT_EQ(ConnectUrlViaProxy("http://127.0.0.1/x", &s), VESK_INVALID_SOCKET) << type;
    }
    // A proxy nobody listens on is a failure, not a socket.
    s = Settings(VESK_CONN_SOCKS5, FreePort());
    EXPECT_EQ(ConnectUrlViaProxy("http://127.0.0.1/x", &s), VESK_INVALID_SOCKET);
}

// Debian's SOCKS server on 127.0.0.1 without authentication, started for
// this suite with a generated configuration.
class Dante : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static const char kDanted[] = "/usr/sbin/danted";
        // Leaves s_running false; SetUp makes the same check and skips the tests.
        if (::access(kDanted, X_OK) != 0) return;
        s_dir = new testsupport::TempDir();
        s_port = FreePort();
        std::string conf = "logoutput: " + (*s_dir / "danted.log").string() +
                           "\n"
                           "internal: 127.0.0.1 port = " +
                           std::to_string(s_port) +
                           "\n"
                           "external: 127.0.0.1\n"
                           "clientmethod: none\n"
                           "socksmethod: none\n";
        // The account settings are written only when the suite runs as root.
        if (::geteuid() == 0) conf += "user.privileged: root\nuser.unprivileged: nobody\n";
        conf += "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 "
                "command: connect udpassociate udpreply }\n";
        // Both paths are built before the fork, which leaves the child nothing to do but set its
        // group and exec.
        const std::string confPath = s_dir->write("danted.conf", conf).string();
        const std::string pidPath = (*s_dir / "danted.pid").string();

        // Parent and child both set the process group, so it exists whichever of them runs first.
        // TearDownTestSuite relies on it when it signals -s_pid.
        s_pid = ::fork();
        if (s_pid == 0) {
            // Its own process group, so the workers it forks go with it.
            ::setpgid(0, 0);
            ::execl(kDanted, kDanted, "-f", confPath.c_str(), "-p", pidPath.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setpgid(s_pid, s_pid);
        // Waits up to about 5 s, 100 tries 50 ms apart, until the port accepts a connection. It
        // stops early if the child has exited, for example with 127 after a failed exec.
        for (int i = 0; i < 100; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a = Loopback(s_port);
            bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(fd);
            if (up) {
                s_running = true;
                return;
            }
            int status = 0;
            if (::waitpid(s_pid, &status, WNOHANG) == s_pid) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    static void TearDownTestSuite() {
        // The check matters because s_pid starts as -1, and negating that would signal process 1.
        // The group gets SIGTERM and about 2 s to finish, then SIGKILL, and the child is reaped.
        if (s_pid > 0) {
            ::kill(-s_pid, SIGTERM);
            int status = 0;
            for (int i = 0; i < 40 && ::waitpid(s_pid, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ::kill(-s_pid, SIGKILL);
            ::waitpid(s_pid, &status, 0);
            s_pid = -1;
        }
        delete s_dir;
        s_dir = nullptr;
        s_running = false;
    }
    // A missing server skips the test, but one that is installed and did not come up is a failure
    // and shows its log.
    void SetUp() override {
        if (::access("/usr/sbin/danted", X_OK) != 0)
            GTEST_SKIP() << "dante-server is not installed (scripts/setup installs it)";
        ASSERT_TRUE(s_running) << "danted did not start: "
                               << testsupport::TempDir::read(*s_dir / "danted.log");
    }

    static inline testsupport::TempDir* s_dir = nullptr;
    static inline pid_t s_pid = -1;
    static inline int s_port = 0;
    static inline bool s_running = false;
    // Belongs to the single test, unlike the static members above, so ports and datagram counts
    // start anew each time.
    EchoServers m_echo;
};

TEST_F(Dante, TcpThroughSocks4AndSocks5) {
    struct Case {
        int type;
        const char* user;
    } cases[] = {{VESK_CONN_SOCKS4, ""},
                 {VESK_CONN_SOCKS4_ALT, ""},
                 {VESK_CONN_SOCKS5, ""},
                 // Offers both methods; the server picks none.
                 {VESK_CONN_SOCKS5, "user"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.user);
        CProxySocket p;
        p.SetProxyHost("127.0.0.1");
        p.SetProxyPort(s_port);
        p.SetTargetHost("127.0.0.1");
        p.SetTargetPort(m_echo.TcpPort());
        p.SetProxyUser(c.user);
        p.SetProxyPassword("secret");
        ExpectEcho(p.BuildSocket(c.type), "through the proxy");
        // A successful handshake leaves no error code behind.
        EXPECT_EQ(p.Client().LastError(), 0);
    }
}

TEST_F(Dante, RefusedTargetIsReportedWithTheServersCode) {
    CProxySocket p;
    p.SetProxyHost("127.0.0.1");
    p.SetProxyPort(s_port);
    p.SetTargetHost("127.0.0.1");
    p.SetTargetPort(FreePort());
    EXPECT_EQ(p.BuildSocket(VESK_CONN_SOCKS5), VESK_INVALID_SOCKET);
    // A SOCKS5 reply code other than 0 is a refusal. In SOCKS4, 90 means granted and refusals
    // start at 91, hence the different bound below.
    EXPECT_GT(p.Client().LastError(), 0);
    EXPECT_EQ(p.BuildSocket(VESK_CONN_SOCKS4), VESK_INVALID_SOCKET);
    EXPECT_GE(p.Client().LastError(), 91);
}

TEST_F(Dante, UdpAssociateRoundTrip) {
    CProxySocket p;
    p.SetProxyHost("127.0.0.1");
    p.SetProxyPort(s_port);
    vesk_socket s = p.BuildSocket(VESK_CONN_UDP_SOCKS5);
    ASSERT_GE(s, 0) << p.Client().LastError();
    sockaddr_in to = Loopback(m_echo.UdpPort());
    const std::string text = "voice frame";
    // Several rounds over the one association show that it lasts beyond the first datagram.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(p.SendTo(s, text.data(), static_cast<int>(text.size()),
                           reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<int>(text.size()));
        char buf[64] = {};
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ASSERT_TRUE(WaitReadable(s, 3000));
        ASSERT_EQ(p.RecvFrom(s, buf, sizeof buf, reinterpret_cast<sockaddr*>(&from), &len),
                  static_cast<int>(text.size()));
        EXPECT_EQ(std::string(buf, text.size()), text);
        // The sender must be the echo server and not the relay, and the text must come back
        // without the relay's header.
        EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
        EXPECT_EQ(ntohs(from.sin_port), m_echo.UdpPort());
    }
    // Done only after the last round, because SOCKS5 ends a UDP association when the TCP
    // connection that requested it closes.
    p.Client().Cleanup();
    ::close(s);
}

TEST_F(Dante, ConnectUrlViaProxyForEachProxyType) {
    for (int type : std::vector<int>{VESK_CONN_SOCKS4, VESK_CONN_SOCKS5, VESK_CONN_HTTP_PROXY}) {
        SCOPED_TRACE(type);
        vesk_proxy_settings s = Settings(type, s_port);
        // The target host and port are taken from the url. "GET /file" is merely text for the echo
        // server, which knows no HTTP.
        ExpectEcho(ConnectUrlViaProxy(Url(m_echo.TcpPort()).c_str(), &s), "GET /file");
    }
    // The HTTP proxy type connects to the url itself: a SOCKS port in the
    // settings plays no part.
    vesk_proxy_settings s = Settings(VESK_CONN_HTTP_PROXY, FreePort());
    ExpectEcho(ConnectUrlViaProxy(Url(m_echo.TcpPort()).c_str(), &s), "direct");
}

} // namespace
