#include "vesksrc/vesk_proxy.h"
#include "vesksrc/vesk_socks.h"

#include <gtest/gtest.h>

#include "loopback_test_support.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::string_literals;

// One step of a scripted proxy: take n bytes from the client, send bytes, or
// hang up.
struct Step {
    size_t expect = 0;
    std::string send;
    bool hangup = false;
};
Step Expect(size_t n) {
    return {n, {}, false};
}
Step Send(std::string bytes) {
    return {0, std::move(bytes), false};
}
Step Hangup() {
    return {0, {}, true};
}

// Sends every byte as its own piece, with a pause between, so the client sees
// a reply in several reads.
std::vector<Step> InPieces(const std::string& bytes) {
    std::vector<Step> steps;
    for (char c : bytes)
        steps.push_back(Send(std::string(1, c)));
    return steps;
}

std::string Hex(const std::string& bytes) {
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x ", c);
        out += b;
    }
    return out;
}

using loopback_test::BoundSocket;
using loopback_test::FreePort;
using loopback_test::WaitReadable;

// A SOCKS proxy played from a script on 127.0.0.1: accepts one client, runs
// the steps, then holds the connection until the client closes it.
class ScriptedProxy {
  public:
    explicit ScriptedProxy(std::vector<Step> steps) : m_steps(std::move(steps)) {
        m_listen = BoundSocket(SOCK_STREAM, &m_port);
        ::listen(m_listen, 1);
        m_thread = std::thread([this] { Run(); });
    }
    ~ScriptedProxy() {
        Finish();
        ::close(m_listen);
    }
    int Port() const { return m_port; }
    // Everything the client sent while the script ran. Valid after Finish.
    const std::string& Received() const { return m_received; }
    bool SawClose() const { return m_sawClose; }
    void Finish() {
        if (m_thread.joinable()) m_thread.join();
    }

  private:
    void Run() {
        if (!WaitReadable(m_listen, 5000)) return;
        int c = ::accept(m_listen, nullptr, nullptr);
        if (c < 0) return;
        for (const Step& s : m_steps) {
            if (s.hangup) {
                ::close(c);
                m_sawClose = true;
                return;
            }
            if (!s.send.empty()) {
                ::send(c, s.send.data(), s.send.size(), MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
                continue;
            }
            char buf[512];
            size_t left = s.expect;
            while (left > 0 && WaitReadable(c, 3000)) {
                ssize_t n = ::recv(c, buf, std::min(left, sizeof buf), 0);
                if (n <= 0) break;
                m_received.append(buf, static_cast<size_t>(n));
                left -= static_cast<size_t>(n);
            }
            if (left > 0) break;
        }
        // Hold the line until the client hangs up, so that a failure to close
        // on the client side shows.
        char b;
        while (WaitReadable(c, 3000)) {
            ssize_t n = ::recv(c, &b, 1, 0);
            if (n <= 0) {
                m_sawClose = true;
                break;
            }
        }
        ::close(c);
    }

    int m_listen = -1;
    int m_port = 0;
    std::vector<Step> m_steps;
    std::string m_received;
    bool m_sawClose = false;
    std::thread m_thread;
};

std::vector<Step> Concat(std::vector<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

const std::string kConnect5 = "\x05\x01\x00\x01\x7f\x00\x00\x01\x1f\x90"s; // 127.0.0.1:8080
const std::string kGranted5 = "\x05\x00\x00\x01\x0a\x00\x00\x07\x04\xd2"s; // bound 10.0.0.7:1234
const std::string kConnect4 = "\x04\x01\x1f\x90\x7f\x00\x00\x01\x00"s;
const std::string kGranted4 = "\x00\x5a\x04\xd2\x0a\x00\x00\x07"s;
const std::string kAuth = "\x01\x04user\x06secret"s;

struct NegotiationCase {
    const char* name;
    int version;
    const char* user;
    std::vector<Step> script;
    std::string expectSent;
    int expectError;
};

class SocksNegotiation : public ::testing::TestWithParam<NegotiationCase> {};

TEST_P(SocksNegotiation, SendsTheExpectedBytesAndReportsTheReply) {
    const NegotiationCase& c = GetParam();
    std::vector<Step> script = c.script;
    const bool ok = c.expectError == 0;
    // Application data right behind the reply must be left for the caller.
    if (ok) script.push_back(Send("DATA"));
    ScriptedProxy proxy(script);

    CSocksClient client;
    client.SetReplyTimeout(500);
    client.SetVersion(c.version);
    client.SetCommand(1);
    client.SetProxyHost("127.0.0.1");
    client.SetProxyPort(proxy.Port());
    client.SetTargetHost("127.0.0.1:8080");
    client.SetUser(c.user);
    client.SetPassword(c.user[0] ? "secret" : "");
    ASSERT_EQ(client.Validate(), 0);
    ASSERT_EQ(client.CreateSockets(), 0);
    const int rc = client.Negotiate();
    EXPECT_EQ(rc, c.expectError);
    EXPECT_EQ(client.LastError(), c.expectError);
    vesk_socket s = client.TcpSocket();
    if (ok) {
        ASSERT_GE(s, 0);
        EXPECT_TRUE(client.Connected());
        char data[4] = {};
        ASSERT_TRUE(WaitReadable(s, 2000));
        EXPECT_EQ(::recv(s, data, sizeof data, MSG_WAITALL), 4);
        EXPECT_EQ(std::string(data, 4), "DATA");
        EXPECT_EQ(client.RelayPort(), 1234);
        EXPECT_EQ(client.RelayAddress(), inet_addr("10.0.0.7"));
        ::close(s);
    } else {
        EXPECT_EQ(s, VESK_INVALID_SOCKET);
        EXPECT_FALSE(client.Connected());
    }
    proxy.Finish();
    EXPECT_EQ(Hex(proxy.Received()), Hex(c.expectSent));
    EXPECT_TRUE(proxy.SawClose()) << "the client's socket was left open";
}

std::vector<NegotiationCase> NegotiationCases() {
    std::vector<NegotiationCase> cases = {
        {"Socks5NoUserOneMethod",
         5,
         "",
         {Expect(3), Send("\x05\x00"s), Expect(10), Send(kGranted5)},
         "\x05\x01\x00"s + kConnect5,
         0},
        {"Socks5UserTwoMethodsAndSubNegotiation",
         5,
         "user",
         {Expect(4), Send("\x05\x02"s), Expect(kAuth.size()), Send("\x01\x00"s), Expect(10),
          Send(kGranted5)},
         "\x05\x02\x00\x02"s + kAuth + kConnect5,
         0},
        {"Socks5UserButProxyWantsNoAuth",
         5,
         "user",
         {Expect(4), Send("\x05\x00"s), Expect(10), Send(kGranted5)},
         "\x05\x02\x00\x02"s + kConnect5,
         0},
        {"Socks5RepliesInPieces", 5, "user",
         Concat({{Expect(4)},
                 InPieces("\x05\x02"s),
                 {Expect(kAuth.size())},
                 InPieces("\x01\x00"s),
                 {Expect(10)},
                 InPieces(kGranted5)}),
         "\x05\x02\x00\x02"s + kAuth + kConnect5, 0},
        {"Socks5NoAcceptableMethod",
         5,
         "user",
         {Expect(4), Send("\x05\xff"s)},
         "\x05\x02\x00\x02"s,
         VESK_SOCKS_EMETHOD},
        {"Socks5NoUserButProxyWantsAuth",
         5,
         "",
         {Expect(3), Send("\x05\x02"s), Expect(10), Send(kGranted5)},
         "\x05\x01\x00"s + kConnect5,
         0},
        {"Socks5GreetingWrongVersion",
         5,
         "",
         {Expect(3), Send("\x04\x00"s)},
         "\x05\x01\x00"s,
         VESK_SOCKS_EVERSION},
        {"Socks5AuthRefused",
         5,
         "user",
         {Expect(4), Send("\x05\x02"s), Expect(kAuth.size()), Send("\x01\x01"s)},
         "\x05\x02\x00\x02"s + kAuth,
         1},
        {"Socks5AuthWrongVersion",
         5,
         "user",
         {Expect(4), Send("\x05\x02"s), Expect(kAuth.size()), Send("\x05\x00"s)},
         "\x05\x02\x00\x02"s + kAuth,
         VESK_SOCKS_EVERSION},
        {"Socks5ReplyWrongVersion",
         5,
         "",
         {Expect(3), Send("\x05\x00"s), Expect(10),
          Send("\x04\x00\x00\x01\x00\x00\x00\x00\x00\x00"s)},
         "\x05\x01\x00"s + kConnect5,
         VESK_SOCKS_EVERSION},
        {"Socks5ReplyDomainAddress",
         5,
         "",
         {Expect(3), Send("\x05\x00"s), Expect(10), Send("\x05\x00\x00\x03\x01x\x00\x50"s)},
         "\x05\x01\x00"s + kConnect5,
         VESK_SOCKS_EADDRTYPE},
        {"Socks5ReplyIPv6Address",
         5,
         "",
         {Expect(3), Send("\x05\x00"s), Expect(10),
          Send("\x05\x00\x00\x04"s + std::string(18, '\0'))},
         "\x05\x01\x00"s + kConnect5,
         VESK_SOCKS_EADDRTYPE},
        {"Socks5ShortReplyThenClose",
         5,
         "",
         {Expect(3), Send("\x05\x00"s), Expect(10), Send("\x05\x00\x00\x01\x0a"s), Hangup()},
         "\x05\x01\x00"s + kConnect5,
         VESK_SOCKS_EIO},
        {"Socks5SilentProxyTimesOut", 5, "", {Expect(3)}, "\x05\x01\x00"s, VESK_SOCKS_EIO},
        {"Socks4Granted", 4, "", {Expect(9), Send(kGranted4)}, kConnect4, 0},
        {"Socks4GrantedInPieces", 4, "", Concat({{Expect(9)}, InPieces(kGranted4)}), kConnect4, 0},
        {"Socks4Refused",
         4,
         "",
         {Expect(9), Send("\x00\x5b\x00\x00\x00\x00\x00\x00"s)},
         kConnect4,
         91},
        {"Socks4IdentdRefused",
         4,
         "",
         {Expect(9), Send("\x00\x5d\x00\x00\x00\x00\x00\x00"s)},
         kConnect4,
         93},
        {"Socks4ShortReply",
         4,
         "",
         {Expect(9), Send("\x00\x5a\x00"s), Hangup()},
         kConnect4,
         VESK_SOCKS_EIO},
        {"Socks4ShortReplyTimesOut",
         4,
         "",
         {Expect(9), Send("\x00\x5a\x00"s)},
         kConnect4,
         VESK_SOCKS_EIO},
    };
    // Every refusal code of a SOCKS5 reply comes back as the error.
    static const char* const kRefusals[] = {"",
                                            "GeneralFailure",
                                            "NotAllowed",
                                            "NetUnreachable",
                                            "HostUnreachable",
                                            "ConnectionRefused",
                                            "TtlExpired",
                                            "CommandNotSupported",
                                            "AddressNotSupported"};
    for (int code = 1; code <= 8; ++code) {
        std::string reply = kGranted5;
        reply[1] = static_cast<char>(code);
        cases.push_back({kRefusals[code],
                         5,
                         "",
                         {Expect(3), Send("\x05\x00"s), Expect(10), Send(reply)},
                         "\x05\x01\x00"s + kConnect5,
                         code});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Script, SocksNegotiation, ::testing::ValuesIn(NegotiationCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SocksValidate, ChecksVersionCommandHostsAndPorts) {
    struct Case {
        int version, command;
        const char* proxy;
        const char* target;
        int targetPort;
        int expect;
        int proxyPortAfter;
    } cases[] = {
        {5, 1, "proxy", "target", 80, 0, 1080},
        {4, 1, "proxy", "target", 80, 0, 1080},
        {3, 1, "proxy", "target", 80, VESK_SOCKS_EINVAL, 1080},
        {5, 3, "proxy", "target", 80, VESK_SOCKS_EINVAL, 1080},
        {4, 2, "proxy", "", 0, VESK_SOCKS_EINVAL, 1080},
        {5, 2, "proxy", "", 0, 0, 1080},
        {5, 1, "", "target", 80, VESK_SOCKS_EINVAL, 1080},
        {5, 1, "proxy", "", 80, VESK_SOCKS_EINVAL, 1080},
        {5, 1, "proxy:1081", "target", 80, 0, 1081},
        {5, 1, "proxy:99999", "target", 80, VESK_SOCKS_EINVAL, 99999},
        {5, 1, "proxy:x1", "target", 80, VESK_SOCKS_EINVAL, 1080},
        {5, 1, "proxy", "target", 65536, VESK_SOCKS_EINVAL, 1080},
        {5, 1, "proxy", "target", -1, VESK_SOCKS_EINVAL, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.proxy) + " " + c.target + " v" + std::to_string(c.version));
        CSocksClient client;
        client.SetVersion(c.version);
        client.SetCommand(c.command);
        client.SetProxyHost(c.proxy);
        client.SetTargetHost(c.target);
        client.SetTargetPort(c.targetPort);
        EXPECT_EQ(client.Validate(), c.expect);
        EXPECT_EQ(client.ProxyPort(), c.proxyPortAfter);
    }
    CSocksClient client;
    client.SetProxyHost("proxy:1081");
    client.SetTargetHost("target:8080");
    ASSERT_EQ(client.Validate(), 0);
    EXPECT_STREQ(client.ProxyHost(), "proxy");
    EXPECT_STREQ(client.TargetHost(), "target");
    EXPECT_EQ(client.TargetPort(), 8080);
}

TEST(SocksNegotiate, UnreachableProxyAndUnknownHost) {
    // A port nobody listens on.
    CSocksClient client;
    client.SetProxyHost("127.0.0.1");
    client.SetProxyPort(FreePort());
    client.SetTargetHost("127.0.0.1");
    client.SetTargetPort(80);
    ASSERT_EQ(client.Validate(), 0);
    ASSERT_EQ(client.CreateSockets(), 0);
    EXPECT_EQ(client.Negotiate(), VESK_SOCKS_ECONNECT);
    EXPECT_EQ(client.TcpSocket(), VESK_INVALID_SOCKET);
    EXPECT_NE(client.LastSysError(), 0);

    client.SetTargetHost("no-such-host.invalid");
    ASSERT_EQ(client.CreateSockets(), 0);
    EXPECT_EQ(client.Negotiate(), VESK_SOCKS_ERESOLVE);
    EXPECT_EQ(client.TcpSocket(), VESK_INVALID_SOCKET);
}

// A UDP socket on 127.0.0.1 standing in for the proxy's relay.
struct UdpPeer {
    int fd = -1;
    int port = 0;
    UdpPeer() { fd = BoundSocket(SOCK_DGRAM, &port); }
    ~UdpPeer() { ::close(fd); }
    void SendTo(int toPort, const std::string& bytes) const {
        sockaddr_in to = loopback_test::Loopback(toPort);
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    std::string Recv() const {
        char buf[2048];
        if (!WaitReadable(fd, 2000)) return {};
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }
};

std::string U16(int v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v & 0xff)};
}

int LocalPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

class SocksUdp : public ::testing::Test {
  protected:
    // Associates through a scripted proxy whose reply names relayAddr and the
    // relay peer's port.
    void Associate(const std::string& relayAddr) {
        std::string reply = "\x05\x00\x00\x01"s + relayAddr + U16(m_relay.port);
        m_proxy = std::make_unique<ScriptedProxy>(
            std::vector<Step>{Expect(3), Send("\x05\x00"s), Expect(10), Send(reply)});
        m_client.SetReplyTimeout(2000);
        m_client.SetCommand(2);
        m_client.SetProxyHost("127.0.0.1");
        m_client.SetProxyPort(m_proxy->Port());
        ASSERT_EQ(m_client.Validate(), 0);
        ASSERT_EQ(m_client.CreateSockets(), 0);
        ASSERT_EQ(m_client.Negotiate(), 0);
        ASSERT_GE(m_client.UdpSocket(), 0);
        m_clientPort = LocalPort(m_client.UdpSocket());
    }
    void TearDown() override {
        m_client.Cleanup();
        if (m_client.UdpSocket() >= 0) ::close(m_client.UdpSocket());
        if (m_proxy) m_proxy->Finish();
    }

    UdpPeer m_relay;
    std::unique_ptr<ScriptedProxy> m_proxy;
    CSocksClient m_client;
    int m_clientPort = 0;
};

TEST_F(SocksUdp, AssociateAsksForTheLocalPortAndCleanupEndsIt) {
    Associate("\x7f\x00\x00\x01"s);
    EXPECT_EQ(m_client.TargetPort(), m_clientPort);
    m_client.Cleanup();
    EXPECT_EQ(m_client.TcpSocket(), VESK_INVALID_SOCKET);
    m_proxy->Finish();
    EXPECT_EQ(Hex(m_proxy->Received()),
              Hex("\x05\x01\x00\x05\x03\x00\x01\x00\x00\x00\x00"s + U16(m_clientPort)));
    EXPECT_TRUE(m_proxy->SawClose());
}

TEST_F(SocksUdp, HeaderBothWays) {
    Associate("\x7f\x00\x00\x01"s);
    EXPECT_EQ(m_client.UdpSend("ping", 4, "10.1.2.3", 7000), 4);
    EXPECT_EQ(Hex(m_relay.Recv()), Hex("\x00\x00\x00\x01\x0a\x01\x02\x03\x1b\x58ping"s));

    m_relay.SendTo(m_clientPort, "\x00\x00\x00\x01\x0a\x01\x02\x03\x1b\x58pong!"s);
    char buf[64] = {};
    sockaddr_in from{};
    socklen_t fromlen = sizeof from;
    ASSERT_TRUE(WaitReadable(m_client.UdpSocket(), 2000));
    ASSERT_EQ(m_client.UdpRecv(buf, sizeof buf, reinterpret_cast<sockaddr*>(&from), &fromlen), 5);
    EXPECT_EQ(std::string(buf, 5), "pong!");
    EXPECT_EQ(fromlen, sizeof(sockaddr_in));
    EXPECT_EQ(from.sin_addr.s_addr, inet_addr("10.1.2.3"));
    EXPECT_EQ(ntohs(from.sin_port), 7000);

    // An empty datagram is still a datagram; no address buffer is fine.
    m_relay.SendTo(m_clientPort, "\x00\x00\x00\x01\x0a\x01\x02\x03\x1b\x58"s);
    ASSERT_TRUE(WaitReadable(m_client.UdpSocket(), 2000));
    EXPECT_EQ(m_client.UdpRecv(buf, sizeof buf, nullptr, nullptr), 0);
}

TEST_F(SocksUdp, RelayBoundToAnyAddressIsReachedAtTheProxy) {
    Associate("\x00\x00\x00\x00"s);
    EXPECT_EQ(m_client.UdpSend("x", 1, "10.1.2.3", 7000), 1);
    EXPECT_EQ(m_relay.Recv().size(), 11u);
}

TEST_F(SocksUdp, DropsWhatIsNotAWholeDatagramFromTheRelay) {
    Associate("\x7f\x00\x00\x01"s);
    const std::string header = "\x00\x00\x00\x01\x0a\x01\x02\x03\x1b\x58"s;
    std::string fragment = header + "frag";
    fragment[2] = 1;
    std::string domain = header + "name";
    domain[3] = 3;
    UdpPeer stranger;
    struct Case {
        const char* name;
        const UdpPeer* from;
        std::string bytes;
    } cases[] = {
        {"fragment", &m_relay, fragment},
        {"domain address", &m_relay, domain},
        {"short", &m_relay, header.substr(0, 9)},
        {"not from the relay", &stranger, header + "forged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.from->SendTo(m_clientPort, c.bytes);
        char buf[64];
        ASSERT_TRUE(WaitReadable(m_client.UdpSocket(), 2000));
        EXPECT_EQ(m_client.UdpRecv(buf, sizeof buf, nullptr, nullptr), -1);
    }
}

TEST_F(SocksUdp, DatagramsThatCannotBeBuilt) {
    Associate("\x7f\x00\x00\x01"s);
    EXPECT_EQ(m_client.UdpSend("x", 1, "not-an-address", 7000), -1);
    EXPECT_EQ(m_client.LastError(), VESK_SOCKS_EPACKET);
    EXPECT_EQ(m_client.UdpSend("x", -1, "10.1.2.3", 7000), -1);
    EXPECT_EQ(m_client.LastError(), VESK_SOCKS_EPACKET);
    EXPECT_EQ(m_client.UdpSend("x", 1, "10.1.2.3", 70000), -1);
    EXPECT_EQ(m_client.LastError(), VESK_SOCKS_EPACKET);
    std::string big(65507, 'x');
    EXPECT_EQ(m_client.UdpSend(big.data(), static_cast<int>(big.size()), "10.1.2.3", 7000), -1);
    EXPECT_EQ(m_client.LastError(), VESK_SOCKS_EPACKET);
}

// The voice path sends from one thread and receives on another.
TEST_F(SocksUdp, SendAndReceiveOnTwoThreads) {
    Associate("\x7f\x00\x00\x01"s);
    constexpr int kCount = 200;
    std::thread relay([this] {
        char buf[2048];
        for (int i = 0; i < kCount && WaitReadable(m_relay.fd, 2000); ++i) {
            ssize_t n = ::recv(m_relay.fd, buf, sizeof buf, 0);
            if (n > 0) m_relay.SendTo(m_clientPort, std::string(buf, static_cast<size_t>(n)));
        }
    });
    std::thread sender([this] {
        std::string data;
        for (int i = 0; i < kCount; ++i) {
            data.assign(static_cast<size_t>(1 + i * 5), static_cast<char>('a' + i % 26));
            m_client.UdpSend(data.data(), static_cast<int>(data.size()), "10.1.2.3", 7000);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    int received = 0;
    char buf[2048];
    for (int i = 0; i < kCount && WaitReadable(m_client.UdpSocket(), 2000); ++i) {
        const int n = m_client.UdpRecv(buf, sizeof buf, nullptr, nullptr);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(n)),
                  std::string(static_cast<size_t>(n), buf[0]));
        ++received;
    }
    sender.join();
    relay.join();
    EXPECT_EQ(received, kCount);
}

TEST(SocksUdpWithoutAssociation, SendAndReceiveFail) {
    CSocksClient client;
    char buf[8];
    EXPECT_EQ(client.UdpSend("x", 1, "10.1.2.3", 7000), -1);
    EXPECT_EQ(client.UdpRecv(buf, sizeof buf, nullptr, nullptr), -1);
}

// The proxy object's SOCKS5 types pick the greeting from the user name.
TEST(ProxySocketSocks5, EmptyUserSendsOneMethodEvenForTheAuthType) {
    for (const char* user : {"", "user"}) {
        SCOPED_TRACE(user);
        const bool auth = user[0] != '\0';
        std::vector<Step> script = {Expect(auth ? 4 : 3), Send(auth ? "\x05\x02"s : "\x05\x00"s)};
        if (auth) script.insert(script.end(), {Expect(kAuth.size()), Send("\x01\x00"s)});
        script.insert(script.end(), {Expect(10), Send(kGranted5)});
        ScriptedProxy proxy(script);
        CProxySocket ps;
        ps.SetProxyHost("127.0.0.1");
        ps.SetProxyPort(proxy.Port());
        ps.SetTargetHost("127.0.0.1");
        ps.SetTargetPort(8080);
        ps.SetProxyUser(user);
        ps.SetProxyPassword("secret");
        vesk_socket s = ps.BuildSocket(VESK_CONN_SOCKS5);
        ASSERT_GE(s, 0);
        ::close(s);
        proxy.Finish();
        EXPECT_EQ(Hex(proxy.Received()),
                  Hex((auth ? "\x05\x02\x00\x02"s + kAuth : "\x05\x01\x00"s) + kConnect5));
    }
}

} // namespace
