// What callers outside the library see of the agent: only the public header,
// so every value here is reached through the accessors.
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_inbox.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class AgentAccess : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(vesk_agent_init(&m_agent), 0); }
    void TearDown() override { vesk_agent_free(m_agent); }
    vesk_agent* m_agent = nullptr;
};

int sendNothing(const char*, int, vesk_socket, const void*, int len, vesk_userdata) {
    return len;
}
void rosterChanged(vesk_contacts*, vesk_userdata) {}
void resetHttp(vesk_userdata) {}

TEST_F(AgentAccess, IdentityTakesTheLoginFormOrChangesNothing) {
    const std::string longPassword(32, 'p');
    const struct {
        std::string number;
        const char* password;
        int rc;
        const char* user; // after the call: a refusal keeps the values before it
        const char* domain;
    } cases[] = {
        {"10001", "111111", 0, "10001@vesk", "vesk"},
        {"alice@example.org", nullptr, 0, "alice@example.org", "example.org"},
        {"", "x", -1, "alice@example.org", "example.org"},
        {std::string(60, '1'), nullptr, -1, "alice@example.org", "example.org"},
        {"10002", longPassword.c_str(), -1, "alice@example.org", "example.org"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vesk_agent_set_identity(m_agent, c.number.c_str(), c.password), c.rc) << c.number;
        EXPECT_STREQ(vesk_agent_get_user(m_agent), c.user) << c.number;
        EXPECT_STREQ(vesk_agent_get_own_jid(m_agent), c.user) << c.number;
        EXPECT_STREQ(vesk_agent_get_domain(m_agent), c.domain) << c.number;
        EXPECT_STREQ(vesk_agent_get_inbox(m_agent)->own, c.user) << c.number;
    }
    EXPECT_EQ(vesk_agent_set_identity(nullptr, "10001", nullptr), -1);
}

TEST_F(AgentAccess, GettersGiveWhatTheSettersStored) {
    vesk_agent_set_tick(m_agent, 1);
    vesk_agent_set_http_header(m_agent, "fake-proxy: need\r\n");
    vesk_agent_set_userdata(m_agent, 77);
    vesk_agent_set_source(m_agent, "pc");
    vesk_agent_set_options(m_agent, 1, 1, 2, 0);
    vesk_agent_set_options(m_agent, 0, 0, 0, 9);
    vesk_agent_set_http_mode(m_agent, 5);
    vesk_agent_set_conn_mode(m_agent, 0);
    vesk_agent_set_send_cb(m_agent, sendNothing);
    vesk_agent_set_roster_cb(m_agent, rosterChanged);
    vesk_agent_set_reset_cb(m_agent, resetHttp);

    EXPECT_EQ(vesk_agent_get_tick(m_agent), 1);
    EXPECT_STREQ(vesk_agent_get_http_header(m_agent), "fake-proxy: need\r\n");
    EXPECT_EQ(vesk_agent_get_userdata(m_agent), 77u);
    EXPECT_STREQ(vesk_agent_get_source(m_agent), "pc");
    int v_stream = 0, v_msg = 0, kind = 0, icon = 0;
    vesk_agent_get_options(m_agent, &v_stream, &v_msg, &kind, &icon);
    EXPECT_EQ(v_stream, 1);
    EXPECT_EQ(v_msg, 1);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(icon, 9);
    vesk_agent_get_options(m_agent, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(vesk_agent_get_http_mode(m_agent), 1);
    EXPECT_EQ(vesk_agent_get_conn_mode(m_agent), 2);
    vesk_agent_callbacks cb;
    vesk_agent_get_callbacks(m_agent, &cb);
    EXPECT_EQ(cb.send, sendNothing);
    EXPECT_EQ(cb.roster, rosterChanged);
    EXPECT_EQ(cb.reset, resetHttp);
    EXPECT_EQ(cb.vcard, nullptr);
    EXPECT_EQ(cb.dispatch, nullptr);
    EXPECT_NE(vesk_agent_get_inbox(m_agent), nullptr);
    EXPECT_NE(vesk_agent_get_groups(m_agent), nullptr);
}

TEST_F(AgentAccess, ServerAddressesKeepTheirBounds) {
    ASSERT_EQ(vesk_agent_set_audio_server(m_agent, "127.0.0.1", 9000), 0);
    const struct {
        std::string host;
        int port;
    } refused[] = {{"10.0.0.1", -1}, {"10.0.0.1", 65536}, {std::string(128, 'h'), 1}};
    for (const auto& r : refused)
        EXPECT_EQ(vesk_agent_set_audio_server(m_agent, r.host.c_str(), r.port), -1) << r.port;
    EXPECT_EQ(vesk_agent_set_audio_server(m_agent, nullptr, 1), -1);

    EXPECT_EQ(vesk_agent_set_upload_url(m_agent, std::string(255, 'u').c_str()), 0);
    EXPECT_EQ(vesk_agent_set_upload_url(m_agent, std::string(256, 'v').c_str()), -1);
    EXPECT_EQ(vesk_agent_get_upload_url(m_agent), std::string(255, 'u'));
    EXPECT_EQ(vesk_agent_set_upload_url(m_agent, nullptr), -1);
}

TEST(AgentAccessNull, NoAgentGivesEmptyValues) {
    const char* texts[] = {vesk_agent_get_user(nullptr),        vesk_agent_get_own_jid(nullptr),
                           vesk_agent_get_domain(nullptr),      vesk_agent_get_source(nullptr),
                           vesk_agent_get_http_header(nullptr), vesk_agent_get_server_host(nullptr),
                           vesk_agent_get_alt_host(nullptr),    vesk_agent_get_login_id(nullptr),
                           vesk_agent_get_sid(nullptr),         vesk_agent_get_upload_url(nullptr)};
    for (const char* t : texts)
        EXPECT_STREQ(t, "");
    EXPECT_EQ(vesk_agent_get_dispatch_url(nullptr), nullptr);
    EXPECT_EQ(vesk_agent_get_string1(nullptr), nullptr);
    EXPECT_EQ(vesk_agent_get_chat_msg(nullptr), nullptr);
    EXPECT_EQ(vesk_agent_get_inbox(nullptr), nullptr);
    EXPECT_EQ(vesk_agent_get_userdata(nullptr), 0u);
    vesk_agent_callbacks cb;
    cb.send = sendNothing;
    vesk_agent_get_callbacks(nullptr, &cb);
    EXPECT_EQ(cb.send, nullptr);
    EXPECT_EQ(vesk_agent_set_audio_server(nullptr, "127.0.0.1", 1), -1);
    vesk_agent_set_session_id(nullptr, 1);
}

} // namespace
