#include "im/vesk_agent_record.h"
#include "vesksrc/vesk_chatrooms.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Agent : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(vesk_agent_init(&m_agent), 0); }
    void TearDown() override { vesk_agent_free(m_agent); }
    vesk_agent* m_agent = nullptr;
};

TEST_F(Agent, CreationStateAndSubRecords) {
    vesk_agent* a = m_agent;
    EXPECT_EQ(a->session_id, -1);
    EXPECT_EQ(a->tick_multiplier, 5);
    EXPECT_EQ(a->socket, VESK_INVALID_SOCKET);
    EXPECT_EQ(a->udp_socket, VESK_INVALID_SOCKET);
    EXPECT_STREQ(a->cluster_domain, "cluster.vesk");
    EXPECT_STREQ(a->cluster_suffix, "@cluster.vesk");
    EXPECT_EQ(a->ad_enabled, 1);
    EXPECT_EQ(a->ad_interval, 300);
    EXPECT_EQ(a->request_timeout, 30);
    EXPECT_EQ(strlen(a->session_key), 1u);
    const char* names[] = {"vesk", "msn", "yahoo", "qq"};
    for (int i = 0; i < VESK_IM_COUNT; ++i) {
        EXPECT_STREQ(a->im_names[i], names[i]);
        EXPECT_EQ(vesk_agent_get_im_status(a, i), 0);
    }
    EXPECT_EQ(a->header_stream.size, 9);
    EXPECT_EQ(a->body_stream.size, 1015);
    EXPECT_TRUE(a->contacts && a->inbox && a->chatrooms && a->clusters && a->recv_cache &&
                a->send_cache && a->sessions && a->config && a->http && a->url);
    ASSERT_TRUE(a->body && a->queue);
    EXPECT_EQ(a->body->capacity, 4096);
    EXPECT_TRUE(vesk_http_buffer_is_empty(a->body));
    EXPECT_EQ(a->queue->capacity, 8);
    EXPECT_TRUE(a->parser && a->filter && a->stack && a->stack_small && a->stack_info &&
                a->own_info);
    EXPECT_STREQ(a->rules[20].ns, "vesk:cast:casturl");
    EXPECT_EQ(a->rules[21].type, 0);
    EXPECT_EQ(a->string1, nullptr);
}

TEST_F(Agent, SettersKeepTheirBounds) {
    vesk_agent* a = m_agent;
    std::string line(191, 'h');
    vesk_agent_set_http_header(a, line.c_str());
    EXPECT_EQ(std::string(a->extra_header), line);
    line.push_back('h');
    vesk_agent_set_http_header(a, line.c_str());
    EXPECT_STREQ(a->extra_header, "");

    vesk_agent_set_server(a, "disp.example", 80);
    EXPECT_STREQ(a->dispatch_host, "disp.example");
    EXPECT_EQ(a->dispatch_port, 80);
    vesk_agent_set_server(a, nullptr, 80);
    EXPECT_STREQ(a->dispatch_host, "");
    EXPECT_EQ(a->dispatch_port, 2246);
    vesk_agent_set_server(a, std::string(40, 'x').c_str(), 80);
    EXPECT_STREQ(a->dispatch_host, "");

    EXPECT_EQ(vesk_agent_set_server_address(a, "192.168.100.200", 8080), 0);
    EXPECT_STREQ(a->server_host, "192.168.100.200");
    EXPECT_EQ(vesk_agent_set_server_address(a, "a-host-name-too-long.example", 1), -1);
    EXPECT_STREQ(a->server_host, "192.168.100.200");
    // It goes into request lines: nothing but a host name is taken.
    for (const char* bad :
         std::initializer_list<const char*>{"", "a b", "h\r\nX: 1", "h/x", "-h", "h@x", nullptr})
        EXPECT_EQ(vesk_agent_set_server_address(a, bad, 1), -1) << (bad ? bad : "null");
    EXPECT_STREQ(a->server_host, "192.168.100.200");

    vesk_agent_set_http_mode(a, 5);
    EXPECT_EQ(a->http_mode, 1);
    vesk_agent_set_conn_mode(a, 0);
    EXPECT_EQ(a->conn_mode, 2);
    vesk_agent_set_http_mode(a, 0);
    vesk_agent_set_conn_mode(a, 0);
    EXPECT_EQ(a->conn_mode, 0);

    vesk_agent_set_options(a, 1, 1, 2, 0);
    EXPECT_EQ(vesk_agent_set_options(a, 0, 0, 0, 9), 0);
    EXPECT_EQ(a->icon, 9);
    EXPECT_EQ(a->v_stream, 1);
    EXPECT_EQ(a->v_msg, 1);
    EXPECT_EQ(a->client_kind, 2);

    vesk_agent_set_source(a, "pc");
    vesk_agent_set_source(a, nullptr);
    EXPECT_STREQ(a->source, "pc");
    EXPECT_EQ(vesk_agent_set_resource(a, "vesk"), 0);
    EXPECT_STREQ(a->domain, "vesk");

    strcpy(a->client_key, "ABC");
    a->key_ready = 1;
    vesk_agent_set_encryption(a, 7);
    EXPECT_EQ(a->stream_login, 1);
    EXPECT_EQ(a->key_ready, 0);
    EXPECT_STREQ(a->client_key, "");

    EXPECT_EQ(vesk_set_cluster_domain_name(a, std::string(32, 'c').c_str()), -1);
    EXPECT_STREQ(vesk_get_cluster_domain_name(a), "cluster.vesk");
    EXPECT_EQ(vesk_agent_get_im_status(a, 4), 0);
    EXPECT_EQ(vesk_agent_set_socket(a, 5), 0);
    EXPECT_EQ(a->socket, 5);
    EXPECT_EQ(a->parser->sock, 5);
}

std::vector<std::string> g_events;

TEST_F(Agent, GatewayOfflineRemovesItsGroupAndOwnOfflineEmptiesTheRoster) {
    vesk_agent* a = m_agent;
    g_events.clear();
    vesk_agent_set_roster_cb(a,
                             [](vesk_contacts*, vesk_userdata) { g_events.push_back("roster"); });
    vesk_agent_set_roster_item_cb(a, [](int service, int status, vesk_userdata) {
        g_events.push_back("status " + std::to_string(service) + "=" + std::to_string(status));
    });
    ASSERT_NE(vesk_contacts_get_group(a->contacts, "MSN"), nullptr);
    vesk_group* qq = vesk_contacts_get_group(a->contacts, "qq");
    ASSERT_NE(qq, nullptr);
    vesk_contact* one = vesk_contacts_get_contact(a->contacts, "1@vesk", "one");
    ASSERT_NE(one, nullptr);
    vesk_contacts_move(a->contacts, one, qq);
    ASSERT_NE(vesk_contacts_find(a->contacts, "1@vesk"), nullptr);

    vesk_agent_set_im_status(a, 3, 1);
    EXPECT_EQ(vesk_agent_get_im_status(a, 3), 1);
    vesk_agent_set_im_status(a, 1, 0);
    EXPECT_EQ(vesk_contacts_find_group(a->contacts, "MSN"), nullptr);
    EXPECT_NE(vesk_contacts_find_group(a->contacts, "qq"), nullptr);
    EXPECT_EQ(g_events, (std::vector<std::string>{"status 3=1", "roster", "status 1=0"}));

    g_events.clear();
    a->stream_open = 1;
    vesk_agent_set_im_status(a, 0, 0);
    EXPECT_EQ(vesk_contacts_find_group(a->contacts, "qq"), nullptr);
    EXPECT_EQ(vesk_contacts_find(a->contacts, "1@vesk"), nullptr);
    EXPECT_EQ(a->stream_open, 0);
    EXPECT_EQ(g_events, (std::vector<std::string>{"roster", "status 0=0"}));
    vesk_agent_set_im_status(a, 9, 0);
    EXPECT_EQ(g_events.size(), 2u);
}

TEST_F(Agent, ParserResetKeepsNothingOfTheOldStream) {
    const std::string start = "<stream:stream xmlns='jabber:client'><message from='1@vesk'>";
    vesk_agent_recv(m_agent, start.data(), static_cast<int>(start.size()));
    vesk_agent_set_udp_socket(m_agent, 9);
    ASSERT_EQ(vesk_agent_reset_parser(m_agent), 0);
    EXPECT_EQ(m_agent->parser->current, nullptr);
    EXPECT_EQ(m_agent->packet_counter, 0);
    EXPECT_EQ(m_agent->udp_socket, 9);
    const std::string again = "<stream:stream xmlns='jabber:client'>";
    EXPECT_EQ(vesk_agent_recv(m_agent, again.data(), static_cast<int>(again.size())), IKS_OK);
}

TEST(AgentInit, NullOutIsRefused) {
    EXPECT_EQ(vesk_agent_init(nullptr), -1);
}

} // namespace

namespace {

struct Seen {
    std::vector<std::string> events;
    std::vector<std::string> sent;
};

// The agent as the application wires it: stanzas reach the real handlers and
// come back out through the callbacks.
TEST(AgentWired, StanzasReachTheHandlersAndTheCallbacks) {
    vesk_agent* a = nullptr;
    ASSERT_EQ(vesk_agent_init(&a), 0);
    Seen seen;
    vesk_agent_set_userdata(a, reinterpret_cast<vesk_userdata>(&seen));
    vesk_agent_set_send_cb(
        a, [](const char*, int, vesk_socket, const void* data, int len, vesk_userdata ud) {
            reinterpret_cast<Seen*>(ud)->sent.emplace_back(static_cast<const char*>(data),
                                                           static_cast<size_t>(len));
            return len;
        });
    vesk_agent_set_roster_cb(a, [](vesk_contacts*, vesk_userdata ud) {
        reinterpret_cast<Seen*>(ud)->events.push_back("roster");
    });
    vesk_agent_set_message_cb(a, [](vesk_msg*, vesk_userdata ud) {
        reinterpret_cast<Seen*>(ud)->events.push_back("message");
    });
    vesk_agent_set_error_cb(a, [](int code, const char*, vesk_userdata ud) {
        reinterpret_cast<Seen*>(ud)->events.push_back("error " + std::to_string(code));
    });
    const std::string in =
        "<stream:stream xmlns='jabber:client' id='x'>"
        "<iq type='result' from='vesk'><query xmlns='jabber:iq:roster'>"
        "<item jid='2@vesk' name='two' subscription='both'><group>friends</group></item>"
        "</query></iq>"
        "<message from='2@vesk/pc' type='chat'><body>hello</body></message>"
        "<iq type='error' from='vesk'><error code='503'>gone</error></iq>";
    EXPECT_EQ(vesk_agent_recv(a, in.data(), static_cast<int>(in.size())), IKS_OK);
    EXPECT_EQ(seen.events, (std::vector<std::string>{"roster", "message", "error 503"}));
    EXPECT_NE(vesk_contacts_find(a->contacts, "2@vesk"), nullptr);
    ASSERT_FALSE(seen.sent.empty());
    EXPECT_EQ(seen.sent[0].rfind("<presence", 0), 0u) << seen.sent[0];
    EXPECT_NE(seen.sent[0].find("id='jcl-"), std::string::npos);
    vesk_agent_free(a);
}

} // namespace
