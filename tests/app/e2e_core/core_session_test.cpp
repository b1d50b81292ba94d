// The application core logs in to the local service as the login dialog
// does, over TLS, through SOCKS and through an HTTP proxy, and every event of
// the session reaches a recording event target (in place of the main window).
#include "../support/core_session.h"

#include "loopback_test_support.h"
#include "proxies.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_requests.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

using Seen = apptest::SeenEvent;

class CoreSession : public apptest::CoreSessionFixture {
  protected:
    // Bob sends Alice one message with a font description.
    static void SendFromBob(e2e::Client& bob, const char* body, const char* style) {
        vesk_agent_contacts_clear_flags(bob.agent());
        vesk_agent_contact_mark(bob.agent(), "10001@vesk");
        vesk_agent_set_chat_mode(bob.agent(), nullptr, 0);
        if (style) vesk_agent_set_string1(bob.agent(), style);
        ASSERT_TRUE(vesk_agent_send_text(bob.agent(), body));
    }
    const Seen* MessageWithBody(const char* body) {
        for (const Seen& s : m_target.seen) {
            if (s.id != WM_IM_MESSAGE) continue;
            const auto* p = s.As<MessagePayload>();
            if (p && p->message.body == QString::fromUtf8(body)) return &s;
        }
        return nullptr;
    }
};

// Held as UTF-8 here; the first test compares it both as a QString and as GBK bytes.
const char kStyle[] = "<font name='宋体',size='12',color='255',bold='yes',italic='no',"
                      "underline='no',strike-out='no'/>";

} // namespace

TEST_F(CoreSession, TlsLoginBuddyListPresenceAndAMessageWithItsStyle) {
    ASSERT_EQ(Login("10001", "111111"), 0);
    ASSERT_TRUE(LoggedIn()) << m_boxes.join('|').toStdString();
    EXPECT_TRUE(app().HasVoiceSocket()); // the voice socket of a direct connection
    EXPECT_EQ(app().AssignedHost(), "127.0.0.1");
    EXPECT_EQ(app().AssignedPort(), m_service.port());
    app().Session().Call(
        [](vesk_agent* agent) { EXPECT_TRUE(vesk_agent_find_contact(agent, "10002@vesk")); });
    // The own card follows the login; the UI thread fills the own profile.
    ASSERT_TRUE(Pump([&] { return m_target.Count(WM_OWN_PROFILE) > 0; }));
    EXPECT_EQ(app().m_own.jid, QStringLiteral("10001"));
    EXPECT_EQ(app().m_own.nick, QStringLiteral("Alice"));

    e2e::Client bob(m_service, "10002", "222222");
    ASSERT_TRUE(bob.login(e2e::Transport::Tls));
    ASSERT_TRUE(Pump(
        [&] {
            const Seen* p = m_target.Last(WM_IM_PRESENCE);
            return p && p->As<PresencePayload>()->jid == "10002@vesk" &&
                   p->As<PresencePayload>()->presence == 1;
        },
        10s, &bob));

    SendFromBob(bob, "你好，小明", kStyle);
    ASSERT_TRUE(Pump([&] { return MessageWithBody("你好，小明") != nullptr; }, 10s, &bob));
    const Seen* m = MessageWithBody("你好，小明");
    const QString style = m->As<MessagePayload>()->message.style;
    EXPECT_EQ(style, QString::fromUtf8(kStyle));
    EXPECT_EQ(ToGbk(style), QByteArray("<font name='\xCB\xCE\xCC\xE5',size='12',color='255',"
                                       "bold='yes',italic='no',underline='no',strike-out='no'/>"));
    EXPECT_TRUE(m_boxes.isEmpty());
}

TEST_F(CoreSession, AWrongServiceNameOrNoCaRefusesTheStreamBeforeAnyCredentials) {
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        if (variant == 0)
            app().m_service.serviceName = "not-the-service";
        else
            app().m_service = [&] {
                ServiceConfig c;
                c.dispatchHost = "127.0.0.1";
                c.dispatchPort = m_service.port();
                return c; // only the system's roots
            }();
        EXPECT_EQ(Login("10001", "111111"), -3);
        EXPECT_FALSE(app().HasStream());
        // Nothing can go out on the refused stream: a login sends nothing.
        app().StartReceiveThreads();
        app().Session().Call([](vesk_agent* agent) {
            vesk_agent_set_encryption(agent, 1);
            vesk_agent_login(agent, "10001", "111111", "1", 0);
        });
        // Once the threads are stopped nothing more is posted: what the
        // login caused has been delivered with the queue.
        app().StopReceiveThreads();
        QCoreApplication::sendPostedEvents(&m_target);
        EXPECT_EQ(m_target.Count(WM_IM_BUDDYLIST), 0);
        EXPECT_EQ(m_target.Count(WM_IM_SERVER_ERROR), 0);
    }
}

TEST_F(CoreSession, ASilentServerEndsTheHandshakeWithinItsBound) {
    int port = 0;
    const int fd = loopback_test::BoundSocket(SOCK_STREAM | SOCK_CLOEXEC, &port);
    ASSERT_GT(port, 0);
    ::listen(fd, 1); // accepted by the kernel, never answered
    app().SetConnectBounds(500, app().DispatchBoundMs());
    app().InitServerAddress();
    app().SetAssignedServer("127.0.0.1", uint16_t(port));
    const auto start = steady_clock::now();
    EXPECT_EQ(app().CreateVeskSocket(), -3);
    EXPECT_LT(steady_clock::now() - start, 2s);
    ::close(fd);
}

TEST_F(CoreSession, AnUnknownNumberAndAnUnreachableDispatch) {
    EXPECT_EQ(Login("99999", "x"), 1);
    EXPECT_EQ(m_boxes, QStringList{QStringLiteral("你输入的Talvex号不存在或者已被禁用！")});
    EXPECT_EQ(app().AssignedHost(), "0.0.0.0");
    EXPECT_EQ(app().AssignedPort(), 1);

    app().m_service.dispatchPort = e2e::FreePort();
    EXPECT_EQ(Login("10001", "111111"), -10);
}

TEST_F(CoreSession, TheServiceStoppingIsOneLostConnection) {
    ASSERT_EQ(Login("10001", "111111"), 0);
    ASSERT_TRUE(LoggedIn());
    m_service.stop();
    ASSERT_TRUE(Pump([&] { return m_target.Count(WM_CONNECTION_LOST) > 0; }));
    // Ten more ticks of the agent on the dead connection, then the threads
    // stopped: whatever else the loss posted has been delivered.
    PumpTicks(10);
    const auto start = steady_clock::now();
    app().StopReceiveThreads();
    EXPECT_LT(steady_clock::now() - start, 2s);
    QCoreApplication::sendPostedEvents(&m_target);
    EXPECT_EQ(m_target.Count(WM_CONNECTION_LOST), 1);
}

TEST_F(CoreSession, StoppingTheThreadsOfALiveSessionPostsNothing) {
    ASSERT_EQ(Login("10001", "111111"), 0);
    ASSERT_TRUE(LoggedIn());
    // The login's answers are in: the own card follows the roster.
    ASSERT_TRUE(Pump([&] { return m_target.Count(WM_OWN_PROFILE) > 0; }));
    QCoreApplication::sendPostedEvents(&m_target);
    const size_t before = m_target.seen.size();
    const auto start = steady_clock::now();
    app().StopReceiveThreads();
    EXPECT_LT(steady_clock::now() - start, 2s);
    EXPECT_FALSE(app().ReceiveThreadsRunning());
    // The stop itself posted nothing, and nothing posts after it.
    PumpTicks(5);
    EXPECT_EQ(m_target.Count(WM_CONNECTION_LOST), 0);
    EXPECT_EQ(m_target.seen.size(), before);
}

TEST_F(CoreSession, Socks5ThroughDanteCarriesTheStreamAndTheVoiceSocket) {
    if (!e2e::Dante::Installed())
        GTEST_SKIP() << "dante-server is not installed (scripts/setup installs it)";
    e2e::Dante dante;
    ASSERT_TRUE(dante.running()) << dante.log();
    for (int type : {kConnSocks5, kConnSocks4}) {
        SCOPED_TRACE(type);
        m_target.seen.clear();
        app().m_setting.nConnType = type;
        std::strcpy(app().m_setting.szSocksHost, "127.0.0.1");
        app().m_setting.nSocksPort = dante.port();
        app().ApplyProxySettings();
        ASSERT_EQ(Login("10001", "111111"), 0) << dante.log();
        ASSERT_TRUE(LoggedIn());
        // SOCKS4 has no UDP relay: no voice socket, no UDP thread.
        if (type == kConnSocks5)
            EXPECT_TRUE(app().HasVoiceSocket());
        else
            EXPECT_FALSE(app().HasVoiceSocket());

        e2e::Client bob(m_service, "10002", "222222");
        ASSERT_TRUE(bob.login(e2e::Transport::Tls));
        SendFromBob(bob, "through the proxy", nullptr);
        EXPECT_TRUE(
            Pump([&] { return MessageWithBody("through the proxy") != nullptr; }, 10s, &bob));
        app().StopReceiveThreads();
    }
}

TEST_F(CoreSession, HttpProxyModeOneRequestAtATimeAndAPeersWordIsNoRefusal) {
    e2e::HttpProxy proxy(e2e::HttpProxy::Mode::Relay, m_service.port());
    app().m_setting.nConnType = kConnHttpProxy;
    std::strcpy(app().m_setting.szHttpHost, "127.0.0.1");
    app().m_setting.nHttpPort = proxy.port();
    std::strcpy(app().m_setting.szHttpUser, "user");
    std::strcpy(app().m_setting.szHttpPassword, "pass");
    ASSERT_EQ(Login("10001", "111111"), 0);
    ASSERT_TRUE(LoggedIn());
    EXPECT_FALSE(app().HasVoiceSocket());

    e2e::Client bob(m_service, "10002", "222222");
    ASSERT_TRUE(bob.login(e2e::Transport::Tls));
    SendFromBob(bob, "HTTP/1.1 401 Unauthorized", nullptr);
    ASSERT_TRUE(
        Pump([&] { return MessageWithBody("HTTP/1.1 401 Unauthorized") != nullptr; }, 15s, &bob));
    SendFromBob(bob, "still here", nullptr);
    ASSERT_TRUE(Pump([&] { return MessageWithBody("still here") != nullptr; }, 15s, &bob));
    EXPECT_EQ(m_target.Count(WM_HTTP_PROXY_REFUSED), 0);
    EXPECT_TRUE(m_boxes.isEmpty());

    EXPECT_EQ(proxy.mostAtOnce(), 1);
    EXPECT_GT(proxy.connections(), 3);
    for (const std::string& head : proxy.heads())
        EXPECT_NE(head.find("Proxy-Authorization: Basic dXNlcjpwYXNz\r\n"), std::string::npos)
            << head;
}

TEST_F(CoreSession, AProxyRefusalIsReportedOnce) {
    e2e::HttpProxy proxy(e2e::HttpProxy::Mode::Refuse);
    app().m_setting.nConnType = kConnHttpProxy;
    std::strcpy(app().m_setting.szHttpHost, "127.0.0.1");
    app().m_setting.nHttpPort = proxy.port();
    std::strcpy(app().m_setting.szHttpUser, "user");
    std::strcpy(app().m_setting.szHttpPassword, "wrong");
    ASSERT_EQ(Login("10001", "111111"), 0);
    // The refused dispatch leaves no server; the login then meets the refusal.
    EXPECT_EQ(app().AssignedHost(), "0.0.0.0");
    ASSERT_TRUE(Pump([&] { return m_target.Count(WM_HTTP_PROXY_REFUSED) > 0; }, 15s));
    // The receive thread ended with the refusal: later polls (more than the
    // library's request time-out of ticks) add no second report.
    PumpTicks(40);
    app().StopReceiveThreads();
    QCoreApplication::sendPostedEvents(&m_target);
    EXPECT_EQ(m_target.Count(WM_HTTP_PROXY_REFUSED), 1);
    EXPECT_EQ(m_boxes.count(QStringLiteral("HTTP 代理用户信息设置有误，请重新设置！")), 1);
    EXPECT_EQ(m_target.Count(WM_CONNECTION_LOST), 0);
}
