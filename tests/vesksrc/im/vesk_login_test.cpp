#include "vesk_transport_test_support.h"

#include "vesksrc/vesk_crypto.h"
#include "vesksrc/vesk_des.h"
#include "vesksrc/vesk_machine_id.h"

#include <cstdlib>

namespace {

using transport_test::WiredAgent;

const std::string kServerText = "2" + std::string("abcdefghijklmnopqrstuvwxyz0123456789ABCD");

std::string header(const char* to) {
    return std::string("<?xml version='1.0'?><stream:stream "
                       "xmlns:stream='http://etherx.jabber.org/streams' xmlns='jabber:client' "
                       "to='") +
           to + "'>";
}

std::string streamStart(const std::string& id) {
    return "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
           "xmlns:stream='http://etherx.jabber.org/streams' from='vesk' id='" +
           id + "'>";
}

std::string machineAttr() {
    char id[33];
    return vesk_machine_id(id, sizeof id) ? std::string(" id2='") + id + "'" : "";
}

TEST_F(WiredAgent, StreamLoginWaitsForTheStartAndAnswersWithTheKey) {
    vesk_agent_set_encryption(m_agent, 1);
    ASSERT_EQ(vesk_agent_login(m_agent, "10001", "pw", "1.0", 0), 0);
    EXPECT_EQ(m_wire.sent, std::vector<std::string>{header("vesk")});
    EXPECT_EQ(m_agent->login_pending, 0);
    EXPECT_STREQ(m_agent->user, "10001");

    feed(streamStart(kServerText));
    char key[33];
    ASSERT_EQ(vesk_client_key_derive(m_agent->key_tables, kServerText.c_str(), key), 0);
    ASSERT_EQ(m_wire.sent.size(), 2u);
    EXPECT_EQ(m_wire.sent[1], "<iq type='set' id='" + std::string(key) + "'" + machineAttr() +
                                  "><query xmlns='jabber:iq:auth'><username>10001</username>"
                                  "<resource>vesk</resource><password>pw</password>"
                                  "<version>1.0</version><source>pc</source></query></iq>");
    EXPECT_EQ(m_agent->login_pending, 1);
    EXPECT_STREQ(m_agent->user, "10001@vesk");
    EXPECT_STREQ(m_agent->own_jid, "10001@vesk");

    // The answer to that id is the login result.
    feed("<iq type='result' id='" + std::string(key) + "'/>");
    EXPECT_EQ(m_agent->login_pending, 0);
    EXPECT_NE(m_wire.sent.back().find("jabber:iq:autoupdate"), std::string::npos);
}

TEST_F(WiredAgent, PlainLoginSendsHeaderAndAuthenticationBackToBack) {
    ASSERT_EQ(vesk_agent_login(m_agent, "10001@other", "pw", "", 0), 0);
    EXPECT_EQ(m_wire.sent,
              (std::vector<std::string>{header("other"),
                                        "<iq type='set' id='jcl-0'><query xmlns='jabber:iq:auth'>"
                                        "<username>10001</username><resource>vesk</resource>"
                                        "<password>pw</password></query></iq>"}));
    EXPECT_EQ(m_agent->login_pending, 1);
    EXPECT_STREQ(m_agent->domain, "other");
    EXPECT_STREQ(m_agent->user, "10001@other");
    EXPECT_STREQ(m_agent->login_id, "jcl-0");

    // With a version the query says it and the source; a second login starts the ids over.
    ASSERT_EQ(vesk_agent_login(m_agent, "10001", "pw", "1.0", 0), 0);
    EXPECT_EQ(m_wire.sent.back(), "<iq type='set' id='jcl-0'><query xmlns='jabber:iq:auth'>"
                                  "<username>10001</username><resource>vesk</resource>"
                                  "<password>pw</password><version>1.0</version>"
                                  "<source>pc</source></query></iq>");
    EXPECT_STREQ(m_agent->domain, "vesk");
}

TEST_F(WiredAgent, HttpLoginQueuesTheLoginSidRequest) {
    vesk_agent_set_http_mode(m_agent, 1);
    ASSERT_EQ(vesk_agent_set_server_address(m_agent, "10.1.2.3", 8000), 0);
    strcpy(m_agent->sid, "OLD");
    strcpy(m_agent->login_id, "jcl-4");
    ASSERT_EQ(vesk_agent_login(m_agent, "10001", "p w&x", "1.0", 1), 0);
    EXPECT_TRUE(m_wire.sent.empty()) << "the tick sends it";
    EXPECT_STREQ(m_agent->sid, "");
    EXPECT_STREQ(m_agent->login_id, "");
    EXPECT_EQ(m_agent->login_pending, 1);
    EXPECT_EQ(m_agent->invisible_login, 1);
    EXPECT_EQ(vesk_agent_get_im_status(m_agent, 0), 7);
    EXPECT_STREQ(m_agent->own_jid, "10001@vesk");

    std::string idd;
    char machine[33];
    if (vesk_machine_id(machine, sizeof machine)) {
        const std::string key = "10001@vesk" + std::string("p w&x") + "1.0";
        unsigned char cipher[32];
        char hex[65];
        ASSERT_EQ(vesk_des3_encrypt(key.c_str(), static_cast<int>(key.size()), machine, cipher,
                                    sizeof cipher),
                  32);
        vesk_hex_upper(cipher, sizeof cipher, hex, sizeof hex);
        idd = std::string("&idd=") + hex;
    }
    vesk_agent_tick(m_agent);
    EXPECT_EQ(m_wire.sent, std::vector<std::string>{
                               "GET /login-sid.xml?jid=10001@vesk&pass=p%20w%26x&version=1.0"
                               "&source=pc" +
                               idd +
                               " HTTP/1.1\r\nHost: 10.1.2.3:8000\r\nUser-Agent: vesklib\r\n"
                               "X-Online-Host: 10.1.2.3:8000\r\nContent-Type: text/xml\r\n"
                               "Content-Length: 0\r\n\r\n"});

    // Through a proxy the request line names the server.
    vesk_agent_set_http_header(m_agent, "fake-proxy: need\r\n");
    ASSERT_EQ(vesk_agent_login(m_agent, "10001@other", "pw", "1.0", 0), 0);
    vesk_http_slot* s = vesk_http_queue_pop(m_agent->queue);
    ASSERT_NE(s, nullptr);
    std::string req(s->data);
    EXPECT_EQ(req.rfind("GET http://10.1.2.3:8000/login-sid.xml?jid=10001@other&pass=pw", 0), 0u);
    EXPECT_NE(req.find("User-Agent: vesklib\r\nfake-proxy: need\r\nX-Online-Host"),
              std::string::npos);
}

struct Refused {
    const char* name;
    const char* number;
    std::string password;
    std::string version;
};

class LoginRefused : public WiredAgent, public testing::WithParamInterface<Refused> {};

TEST_P(LoginRefused, SendsNothing) {
    const Refused& c = GetParam();
    for (int http : {0, 1}) {
        vesk_agent_set_http_mode(m_agent, http);
        EXPECT_EQ(vesk_agent_login(m_agent, c.number, c.password.c_str(), c.version.c_str(), 0),
                  -1);
    }
    EXPECT_TRUE(m_wire.sent.empty());
    EXPECT_TRUE(vesk_http_queue_is_empty(m_agent->queue));
    EXPECT_EQ(m_agent->login_pending, 0);
}

const std::string kNumber58(58, '1');
const std::string kNumber59(59, '1');

INSTANTIATE_TEST_SUITE_P(
    Table, LoginRefused,
    testing::Values(Refused{"NoNumber", nullptr, "pw", "1"}, Refused{"EmptyNumber", "", "pw", "1"},
                    Refused{"NumberAndSuffixTooLong", kNumber59.c_str(), "pw", "1"},
                    Refused{"DomainTooLong", "1@ddddddddddddddddddddddddddddddddd", "pw", "1"},
                    Refused{"PasswordTooLong", "10001", std::string(32, 'p'), "1"},
                    Refused{"VersionTooLong", "10001", "pw", std::string(64, 'v')}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

TEST_F(WiredAgent, LongestNumberThatFitsLogsIn) {
    ASSERT_EQ(vesk_agent_login(m_agent, kNumber58.c_str(), std::string(31, 'p').c_str(), "", 0), 0);
    EXPECT_EQ(std::string(m_agent->user), kNumber58 + "@vesk");
}

TEST_F(WiredAgent, NoPasswordOrKeyInTheLog) {
    setenv("VESK_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    vesk_agent_set_encryption(m_agent, 1);
    vesk_agent_login(m_agent, "10001", "hushhush", "1.0", 0);
    feed(streamStart(kServerText));
    const std::string key = m_agent->client_key;
    ASSERT_EQ(key.size(), 32u);
    feed("<iq type='result'/><bad<<");
    vesk_agent_set_http_mode(m_agent, 1);
    vesk_agent_set_server_address(m_agent, "10.1.2.3", 80);
    vesk_agent_login(m_agent, "10001", "hushhush", "1.0", 0);
    vesk_agent_tick(m_agent);
    std::string log = testing::internal::GetCapturedStderr();
    unsetenv("VESK_DEBUG");
    EXPECT_EQ(log.find("hushhush"), std::string::npos) << log;
    EXPECT_EQ(log.find(key), std::string::npos) << log;
}

} // namespace
