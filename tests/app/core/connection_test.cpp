// Connection set-up without the service: the proxy settings on the connection
// objects, HTTP-proxy mode and its header, how the dispatch answer is read,
// and the check that no network wait runs with the agent lock held.
#include "app/client_app.h"
#include "core/network_wait.h"
#include "core_test_access.h"
#include "loopback_test_support.h"

#include "vesksrc/vesk_agent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono;

namespace {

// Gives every test an agent, default settings and a list that collects message boxes. The settings
// are plain data; InitServerAddress and SetupHttpProxy carry them over to the connection objects
// and the agent, so a test changes the settings first and then calls one of them.
class Connection : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(app().CreateVeskAgent());
        app().m_setting = DefaultSystemSetting();
        app().m_service = ServiceConfig();
        app().SetMessageBoxHandler([this](const QString& t, unsigned) {
            m_boxes << t;
            return 1;
        });
    }
    void TearDown() override {
        // The handler holds a pointer to this fixture and is removed before the fixture goes away.
        app().SetMessageBoxHandler(nullptr);
        // The order matters: the defaults come first, then the two calls that derive the agent's
        // mode and the connections' addresses from them.
        app().m_setting = DefaultSystemSetting();
        app().SetupHttpProxy();
        app().InitServerAddress();
    }
    static CClientApp& app() { return theApp(); }
    QStringList m_boxes;
};

// A dispatch server that answers the first request with the given pieces,
// a pause before each, and then waits for the client to close.
class FakeDispatch {
  public:
    explicit FakeDispatch(std::vector<std::string> pieces, milliseconds pause = milliseconds(0))
        : m_pieces(std::move(pieces)), m_pause(pause) {
        m_listen = loopback_test::BoundSocket(SOCK_STREAM | SOCK_CLOEXEC, &m_port);
        ::listen(m_listen, 4);
        // The thread starts last, when the socket and the other members Serve() uses are ready.
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeDispatch() {
        // The thread is joined before the listening socket it uses is closed.
        Finish();
        ::close(m_listen);
    }
    int port() const { return m_port; }
    // Waits for the exchange to end; true when the client closed its side.
    bool Finish() {
        // After the join, m_closed and m_request can be read without a lock. A second call, as
        // from the destructor, skips the join and returns the same answer.
        if (m_thread.joinable()) m_thread.join();
        return m_closed;
    }
    const std::string& request() const { return m_request; }

  private:
    void Serve() {
        pollfd p = {m_listen, POLLIN, 0};
        // Each wait in poll is limited to five seconds, so a client that never comes cannot hang
        // the join for good.
        if (::poll(&p, 1, 5000) != 1) return;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        char buf[4096];
        // The request may arrive in several parts; it is whole once the blank line after the
        // headers is there.
        while (m_request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            m_request.append(buf, size_t(n));
        }
        for (const std::string& piece : m_pieces) {
            std::this_thread::sleep_for(m_pause);
            ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
        }
        pollfd c = {fd, POLLIN, 0};
        // The connection stays open after the answer, so a client that waits for the end of the
        // stream gets none. A read of 0 bytes means the client closed in good order; an error or
        // five silent seconds leaves m_closed false.
        while (::poll(&c, 1, 5000) == 1) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                m_closed = n == 0;
                break;
            }
        }
        ::close(fd);
    }

    std::vector<std::string> m_pieces;
    milliseconds m_pause;
    int m_listen = -1;
    int m_port = 0;
    bool m_closed = false;
    std::string m_request;
    std::thread m_thread;
};

std::string Reply(const std::string& body, bool withLength) {
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
    if (withLength) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return head + "\r\n" + body;
}

std::vector<std::string> g_lockedWaits;

void RecordLockedWait(const char* where) {
    g_lockedWaits.emplace_back(where);
}

} // namespace

TEST_F(Connection, ProxySettingsReachBothConnectionObjects) {
    struct Case {
        int type;
        const char* host;
        const char* proxyHost; // expected on both objects
        const char* user;
    };
    const Case cases[] = {{kConnDirect, "10.0.0.1", "", ""},
                          {kConnSocks4, "10.0.0.2", "10.0.0.2", ""},
                          {kConnSocks5, "10.0.0.3", "10.0.0.3", "me"},
                          {kConnSocks5, "", "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CoreTestAccess::TcpConn(app()).SetProxyHost(nullptr);
        CoreTestAccess::UdpConn(app()).SetProxyHost(nullptr);
        CoreTestAccess::TcpConn(app()).SetProxyUser(nullptr);
        CoreTestAccess::UdpConn(app()).SetProxyUser(nullptr);
        app().m_setting = DefaultSystemSetting();
        app().m_setting.nConnType = c.type;
        std::strcpy(app().m_setting.szSocksHost, c.host);
        app().m_setting.nSocksPort = 1081;
        std::strcpy(app().m_setting.szSocksUser, "me");
        app().m_service.dispatchHost = "127.0.0.9";
        app().m_service.dispatchPort = 8080;
        EXPECT_EQ(app().InitServerAddress(), 1);
        EXPECT_EQ(CoreTestAccess::ConnMode(app()), c.type);
        for (const CProxySocket* conn :
             {&CoreTestAccess::TcpConn(app()), &CoreTestAccess::UdpConn(app())}) {
            EXPECT_STREQ(conn->TargetHost(), "127.0.0.9");
            EXPECT_EQ(conn->TargetPort(), 8080);
            EXPECT_STREQ(conn->ProxyHost(), c.proxyHost);
            EXPECT_STREQ(conn->ProxyUser(), c.user);
        }
    }
}

TEST_F(Connection, HttpProxyModeAndItsAuthorisationHeader) {
    vesk_agent* a = app().Session().Call([](vesk_agent* agent) { return agent; });
    EXPECT_FALSE(app().SetupHttpProxy());
    EXPECT_EQ(vesk_agent_get_http_mode(a), 0);

    app().m_setting.nConnType = kConnHttpProxy;
    std::strcpy(app().m_setting.szHttpHost, "127.0.0.8");
    app().m_setting.nHttpPort = 3128;
    std::strcpy(app().m_setting.szHttpUser, "user");
    std::strcpy(app().m_setting.szHttpPassword, "pass");
    EXPECT_TRUE(app().SetupHttpProxy());
    EXPECT_EQ(vesk_agent_get_http_mode(a), 1);
    EXPECT_STREQ(vesk_agent_get_http_header(a), "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n");
    EXPECT_STREQ(CoreTestAccess::TcpConn(app()).TargetHost(), "127.0.0.8");
    EXPECT_EQ(CoreTestAccess::TcpConn(app()).TargetPort(), 3128);

    // Credentials too long for the header: the message, and no credentials
    // of before.
    std::memset(app().m_setting.szHttpPassword, 'p', 200);
    EXPECT_TRUE(app().SetupHttpProxy());
    EXPECT_EQ(m_boxes,
              QStringList{QStringLiteral("HTTP proxy username and password length overflow")});
    EXPECT_STREQ(vesk_agent_get_http_header(a), "fake-proxy: need\r\n");

    // No user: no authorisation header.
    app().m_setting.szHttpUser[0] = '\0';
    EXPECT_TRUE(app().SetupHttpProxy());
    EXPECT_STREQ(vesk_agent_get_http_header(a), "fake-proxy: need\r\n");

    // Back to a direct connection: the stream again.
    app().m_setting.nConnType = kConnDirect;
    EXPECT_FALSE(app().SetupHttpProxy());
    EXPECT_EQ(vesk_agent_get_http_mode(a), 0);
}

TEST_F(Connection, TheDispatchAnswerIsReadAsItsLengthSays) {
    const std::string body = "id=10001@vesk&ip=127.0.0.5:8000";
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        milliseconds pause;
        std::string ip;
        int port;
    };
    const std::string whole = Reply(body, true);
    const std::string noLength = Reply(body, false);
    // The alternative address lies past byte 2,047 and is not read.
    const std::string longBody = body + "&notice=" + std::string(2100, 'n') + "&zwp=127.0.0.6:9";
    const Case cases[] = {
        {"complete at the first read", {whole}, milliseconds(0), "127.0.0.5", 8000},
        {"complete in two reads",
         {whole.substr(0, 40), whole.substr(40)},
         milliseconds(50),
         "127.0.0.5",
         8000},
        {"with a length, in more pieces than three reads",
         {whole.substr(0, 20), whole.substr(20, 20), whole.substr(40, 20), whole.substr(60)},
         milliseconds(50),
         "127.0.0.5",
         8000},
        {"no length: three reads",
         {noLength.substr(0, 30), noLength.substr(30, 30), noLength.substr(60)},
         milliseconds(50),
         "127.0.0.5",
         8000},
        {"longer than the buffer", {Reply(longBody, false)}, milliseconds(0), "127.0.0.5", 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDispatch server(c.pieces, c.pause);
        app().m_service.dispatchHost = "127.0.0.1";
        app().m_service.dispatchPort = server.port();
        app().InitServerAddress();
        const auto start = steady_clock::now();
        ASSERT_EQ(app().DispatchServer("10001@vesk"), 0);
        // No read waits for the time-out: the server keeps its connection open.
        EXPECT_LT(steady_clock::now() - start, seconds(3));
        EXPECT_EQ(app().AssignedHost(), c.ip);
        EXPECT_EQ(app().AssignedPort(), c.port);
        app().Session().Call(
            [](vesk_agent* agent) { EXPECT_EQ(std::string(vesk_agent_get_alt_host(agent)), ""); });
        EXPECT_FALSE(CoreTestAccess::PlainSend(app()));
        EXPECT_FALSE(CoreTestAccess::Tunnel(app()).Active());
        // The exchange's connection is closed once the answer is read.
        EXPECT_TRUE(server.Finish());
        EXPECT_EQ(server.request().rfind("GET /dispatch.xml?id=10001@vesk&", 0), 0u)
            << server.request();
    }
}

#ifndef NDEBUG
TEST_F(Connection, ADispatchWithTheAgentLockHeldIsCaughtAtItsNetworkWaits) {
    const LockedWaitHandler before = SetLockedWaitHandler(&RecordLockedWait);
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "with the lock held" : "without the lock");
        g_lockedWaits.clear();
        FakeDispatch server({Reply("id=10001@vesk&ip=127.0.0.5:8000", true)});
        app().m_service.dispatchHost = "127.0.0.1";
        app().m_service.dispatchPort = server.port();
        app().InitServerAddress();
        auto dispatch = [&] { return app().DispatchServer("10001@vesk"); };
        const int rc =
            locked ? app().Session().Call([&](vesk_agent*) { return dispatch(); }) : dispatch();
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(app().AssignedPort(), 8000);
        // The connect, then each wait for the answer.
        if (locked) {
            ASSERT_GE(g_lockedWaits.size(), 2u);
            EXPECT_EQ(g_lockedWaits.front(), "dispatch connect");
            EXPECT_TRUE(std::all_of(g_lockedWaits.begin() + 1, g_lockedWaits.end(),
                                    [](const std::string& w) { return w == "answer wait"; }))
                << ::testing::PrintToString(g_lockedWaits);
        } else
            EXPECT_TRUE(g_lockedWaits.empty()) << ::testing::PrintToString(g_lockedWaits);
    }
    SetLockedWaitHandler(before);
}

TEST(LockedNetworkWait, EndsTheProgramWithWhereItWas) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(theApp().Session().Call([](vesk_agent*) { CheckNoLockHeld("a test's wait"); }),
                 "network wait with the agent lock held: a test's wait");
}
#endif
