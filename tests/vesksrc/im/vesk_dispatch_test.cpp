#include "vesk_transport_test_support.h"

#include "vesksrc/vesk_dispatch.h"

#include <cstdlib>

namespace {

using transport_test::WiredAgent;

std::string ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct ReplyCase {
    const char* name;
    std::string reply;
    std::string result; // what the callback got
    std::string server; // server_host:server_port afterwards
    std::string alt = ":0";
    int port2 = 0;
    std::string id = "";
};

class DispatchReply : public WiredAgent, public testing::WithParamInterface<ReplyCase> {};

TEST_P(DispatchReply, SetsTheServerAndCallsBack) {
    const ReplyCase& c = GetParam();
    m_agent->dispatch_pending = 1;
    feed(c.reply);
    EXPECT_EQ(m_agent->dispatch_pending, 0);
    EXPECT_EQ(m_wire.dispatched, std::vector<std::string>{c.result});
    EXPECT_EQ(std::string(m_agent->server_host) + ":" + std::to_string(m_agent->server_port),
              c.server);
    EXPECT_EQ(std::string(m_agent->alt_host) + ":" + std::to_string(m_agent->alt_port), c.alt);
    EXPECT_EQ(vesk_agent_get_port2(m_agent), c.port2);
    EXPECT_EQ(m_agent->dispatch_id, c.id);
}

const std::string kLongId(64, '7');

INSTANTIATE_TEST_SUITE_P(
    Table, DispatchReply,
    testing::Values(
        ReplyCase{"FourItems", ok("id=10001@vesk&ip=10.0.0.5:8000&10.0.0.6:8001&port2=443"),
                  "10.0.0.5:8000", "10.0.0.5:8000", "10.0.0.6:8001", 443, "10001@vesk"},
        ReplyCase{"PrefixesWithoutRegardToCase",
                  ok("ID_x=9&IPADDR=host-a.example:80&ZWP=host-b:81&Port2x=5"), "host-a.example:80",
                  "host-a.example:80", "host-b:81", 5, "9"},
        ReplyCase{"RunsOfAmpersandsAndUnknownItems", ok("&&&id=3&&&what=1&notice=x&ip=1.2.3.4:5"),
                  "1.2.3.4:5", "1.2.3.4:5", ":0", 0, "3"},
        // An alternative is only a bare host and port right after "ip".
        ReplyCase{"BareItemElsewhereIsNoAlternative", ok("id=1&port2=2&1.1.1.1:9&ip=2.2.2.2:3"),
                  "2.2.2.2:3", "2.2.2.2:3", ":0", 2, "1"},
        ReplyCase{"UnknownNumber", ok("id=5&ip=0.0.0.0:1"), "0.0.0.0:1", "0.0.0.0:1", ":0", 0, "5"},
        ReplyCase{"NotFoundWithABody", "HTTP/1.1 404 Not Found\r\n\r\nid=1&ip=1.2.3.4:80",
                  "0.0.0.0:0", "0.0.0.0:0"},
        ReplyCase{"CodeOnlyInTheBody", "HTTP/1.1 500 Error\r\n\r\nid=200&ip=1.2.3.4:200",
                  "0.0.0.0:0", "0.0.0.0:0"},
        ReplyCase{"NoBody", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "0.0.0.0:0",
                  "0.0.0.0:0"},
        ReplyCase{"NoBlankLine", "http/1.0 200 OK\r\nid=1&ip=1.2.3.4:80", "0.0.0.0:0", "0.0.0.0:0"},
        ReplyCase{"NoServer", ok("id=1&ip=1.2.3.4"), "0.0.0.0:0", "0.0.0.0:0"},
        // Values that do not fit their fields, or could rewrite a request line.
        ReplyCase{"IdTooLong", ok("id=" + kLongId + "&ip=1.2.3.4:80"), "0.0.0.0:0", "0.0.0.0:0"},
        ReplyCase{"PasswordTooLong", ok("password=" + std::string(32, 'p') + "&ip=1.2.3.4:80"),
                  "0.0.0.0:0", "0.0.0.0:0"},
        ReplyCase{"HostTooLong", ok("ip=a-host-name-too-long.example:80"), "0.0.0.0:0",
                  "0.0.0.0:0"},
        ReplyCase{"HostWithAPath", ok("ip=evil.example/x:80"), "0.0.0.0:0", "0.0.0.0:0"},
        ReplyCase{"HostWithABlank", ok("ip=1.2.3.4 X:80"), "0.0.0.0:0", "0.0.0.0:0"},
        ReplyCase{"AlternativeNoHost", ok("ip=1.2.3.4:80&zwp=a\rb:81"), "0.0.0.0:0", "0.0.0.0:0"},
        ReplyCase{"PortPastRange", ok("ip=1.2.3.4:70000"), "0.0.0.0:0", "0.0.0.0:0"},
        ReplyCase{"ItemPastTheWorkBuffer", ok("ip=1.2.3.4:80&dest=" + std::string(4096, 'd')),
                  "0.0.0.0:0", "0.0.0.0:0"}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST_F(WiredAgent, DispatchValuesAreStored) {
    m_agent->dispatch_pending = 1;
    m_agent->ad_enabled = 1;
    feed(ok("id=1&password=secret&ip=1.2.3.4:80&ad_interval=60&dest=d1&mo=m1&version=2.1"
            "&url=http://x/?a=1>{!<?|#b=2 \t\r\n&disp_ip=disp.example:2246"));
    EXPECT_EQ(m_agent->ad_interval, 60);
    EXPECT_EQ(m_agent->ad_enabled, 1);
    EXPECT_STREQ(m_agent->dispatch_password, "secret");
    EXPECT_STREQ(m_agent->dispatch_dest, "d1");
    EXPECT_STREQ(m_agent->dispatch_mo, "m1");
    EXPECT_STREQ(m_agent->dispatch_version, "2.1");
    EXPECT_STREQ(m_agent->dispatch_url, "http://x/?a=1&b=2");
    EXPECT_STREQ(m_agent->disp_host, "disp.example");
    EXPECT_EQ(m_agent->disp_port, 2246);

    // A failed reply empties what the callback hands on; ad 0 clears the flag.
    m_agent->dispatch_pending = 1;
    feed(ok("ad=0&ip=1.2.3.4:80"));
    EXPECT_EQ(m_agent->ad_enabled, 0);
    m_agent->dispatch_pending = 1;
    feed("HTTP/1.1 404 Not Found\r\n\r\n");
    EXPECT_STREQ(m_agent->dispatch_id, "");
    EXPECT_STREQ(m_agent->dispatch_password, "");
    EXPECT_EQ(m_wire.dispatched.back(), "0.0.0.0:0");
}

TEST_F(WiredAgent, SameReplyTwiceIsParsedOnce) {
    ASSERT_EQ(vesk_agent_dispatch(m_agent, "10001", "1.0", "s"), 0);
    const std::string reply = ok("id=1&ip=1.2.3.4:80");
    feed(reply);
    feed(reply);
    EXPECT_EQ(m_wire.dispatched.size(), 1u);
}

TEST_F(WiredAgent, PasswordNeverReachesTheLog) {
    setenv("VESK_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    m_agent->dispatch_pending = 1;
    feed(ok("id=10001&password=hushhush&ip=1.2.3.4:80"));
    std::string log = testing::internal::GetCapturedStderr();
    unsetenv("VESK_DEBUG");
    EXPECT_NE(log.find("10001"), std::string::npos);
    EXPECT_NE(log.find("1.2.3.4"), std::string::npos);
    EXPECT_EQ(log.find("hushhush"), std::string::npos);
}

struct RequestCase {
    const char* name;
    const char* number;
    int http_mode;
    int conn_mode;
    int bare;
    const char* header;
    const char* host; // null: the built-in one
    int port;
    std::string expect;
};

class DispatchRequest : public WiredAgent, public testing::WithParamInterface<RequestCase> {};

TEST_P(DispatchRequest, IsSentAsItStands) {
    const RequestCase& c = GetParam();
    vesk_agent_set_http_mode(m_agent, c.http_mode);
    vesk_agent_set_conn_mode(m_agent, c.conn_mode);
    vesk_agent_set_flags(m_agent, c.bare, 2);
    vesk_agent_set_http_header(m_agent, c.header);
    vesk_agent_set_server(m_agent, c.host, c.port);
    m_agent->port2 = 7;
    strcpy(m_agent->disp_host, "old");
    ASSERT_EQ(vesk_agent_dispatch(m_agent, c.number, "2.0", "a"), 0);
    EXPECT_EQ(m_agent->dispatch_pending, 1);
    EXPECT_EQ(m_agent->port2, 0);
    EXPECT_STREQ(m_agent->disp_host, "");
    EXPECT_EQ(m_wire.sent, std::vector<std::string>{c.expect});
}

INSTANTIATE_TEST_SUITE_P(
    Table, DispatchRequest,
    testing::Values(
        RequestCase{
            "TcpOneLine", "10001", 0, 0, 0, "", "d.example", 80,
            "GET /dispatch.xml?id=10001@vesk&version=2.0&type=a&source=pc HTTP/1.1\r\n\r\n"},
        RequestCase{"NumberWithItsDomain", "10001@other", 0, 0, 0, "", nullptr, 0,
                    "GET /dispatch.xml?id=10001@other&version=2.0&type=a&source=pc "
                    "HTTP/1.1\r\n\r\n"},
        RequestCase{"BareNumbers", "10001", 0, 0, 1, "", nullptr, 0,
                    "GET /dispatch.xml?id=10001&version=2.0&type=a&source=pc HTTP/1.1\r\n\r\n"},
        RequestCase{"ConnModeTwoHasHeaders", "10001", 0, 2, 0, "", nullptr, 0,
                    "GET /dispatch.xml?id=10001@vesk&version=2.0&type=a&source=pc HTTP/1.1\r\n"
                    "Host: 127.0.0.1:2246\r\nUser-Agent: vesklib\r\n"
                    "X-Online-Host: 127.0.0.1:2246\r\n\r\n"},
        RequestCase{"ProxyFormWithTheExtraHeader", "10001", 1, 0, 0, "fake-proxy: need\r\n",
                    "d.example", 80,
                    "GET http://d.example:80/dispatch.xml?id=10001@vesk&version=2.0&type=a"
                    "&source=pc HTTP/1.1\r\nHost: d.example:80\r\nUser-Agent: vesklib\r\n"
                    "fake-proxy: need\r\nX-Online-Host: d.example:80\r\n\r\n"},
        // What could split or rewrite the request line is percent-encoded.
        RequestCase{"ValuesAreEncoded", "1 0&x=#%+\r\n\xe4", 0, 0, 0, "", nullptr, 0,
                    "GET /dispatch.xml?id=1%200%26x=%23%25%2B%0D%0A%E4@vesk&version=2.0&type=a"
                    "&source=pc HTTP/1.1\r\n\r\n"}),
    [](const testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

TEST_F(WiredAgent, DispatchInHttpModeGoesAheadOfTheQueue) {
    vesk_agent_set_http_mode(m_agent, 1);
    vesk_http_queue_push(m_agent->queue, "GET /a", 6);
    m_agent->request_len = 3;
    m_agent->request_stamp = 4;
    ASSERT_EQ(vesk_agent_dispatch(m_agent, "10001", "2.0", "a"), 0);
    EXPECT_EQ(m_wire.events, (std::vector<std::string>{"reset", "send"}));
    EXPECT_TRUE(vesk_http_queue_is_empty(m_agent->queue));
    EXPECT_EQ(m_agent->request_len, 0);
    EXPECT_EQ(m_agent->request_stamp, 0);
    // The reply closes the connection it came on.
    feed(ok("ip=1.2.3.4:80"));
    EXPECT_EQ(m_wire.events.back(), "reset");
}

TEST_F(WiredAgent, DispatchRefusesWhatDoesNotFit) {
    vesk_agent_set_conn_mode(m_agent, 2);
    strcpy(m_agent->dispatch_host, "bad host");
    EXPECT_EQ(vesk_agent_dispatch(m_agent, "10001", "2.0", "a"), -1);
    vesk_agent_set_server(m_agent, nullptr, 0);
    EXPECT_EQ(vesk_agent_dispatch(m_agent, std::string(64, '1').c_str(), "2.0", "a"), -1);
    EXPECT_EQ(vesk_agent_dispatch(m_agent, nullptr, "2.0", "a"), -1);
    EXPECT_TRUE(m_wire.sent.empty());
    EXPECT_EQ(m_agent->dispatch_pending, 0);
}

} // namespace
