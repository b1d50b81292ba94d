/*
 * Drives an agent whose output is captured by the fixture, checking when it sends on its own and
 * what it reports. Ticks advance an idle count that any send resets, and a long enough silence
 * produces a single blank. Fed stream text moves the session state and fires the callbacks.
 */
#include "vesk_transport_test_support.h"

#include "vesksrc/vesk_contacts.h"

namespace {

using transport_test::WiredAgent;

// The multiplier scales what one tick is worth, and the blank is due at 150: (149 + 1) * 1 and (29
// + 1) * 5 both reach it.
struct KeepaliveCase {
    int multiplier;
    int silent; // ticks that send nothing; the next one sends " "
};

class Keepalive : public WiredAgent, public testing::WithParamInterface<KeepaliveCase> {};

TEST_P(Keepalive, BlankAfterTheSilence) {
    vesk_agent_set_tick(m_agent, GetParam().multiplier);
    ticks(GetParam().silent);
    EXPECT_TRUE(m_wire.sent.empty());
    ticks(1);
    EXPECT_EQ(m_wire.sent, std::vector<std::string>{" "});
    EXPECT_EQ(m_agent->idle_ticks, 0);
    // The blank resets the count as well, so the same silence again adds nothing.
    ticks(GetParam().silent);
    EXPECT_EQ(m_wire.sent.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, Keepalive,
                         testing::Values(KeepaliveCase{1, 149}, KeepaliveCase{5, 29}));

TEST_F(WiredAgent, AnySendRestartsTheKeepaliveCount) {
    vesk_agent_set_tick(m_agent, 1);
    ticks(100);
    iks* m = vesk_iks::iks_make_msg(IKS_TYPE_CHAT, "2@vesk", "hi", m_agent->stack);
    ASSERT_EQ(vesk_agent_send_packet(m_agent, VESK_PACKET_NORMAL, m), 0);
    // This is tick 249 overall. Without the restart a blank would have gone out at tick 150, and
    // the size would be 2 instead of just the message.
    ticks(149);
    EXPECT_EQ(m_wire.sent.size(), 1u);
    ticks(1);
    EXPECT_EQ(last(), " ");
}

TEST_F(WiredAgent, HttpModeSendsNoBlank) {
    vesk_agent_set_http_mode(m_agent, 1);
    vesk_agent_set_tick(m_agent, 1);
    // Twice the 150 ticks that would bring a blank in the other mode.
    ticks(300);
    EXPECT_TRUE(m_wire.sent.empty());
}

TEST_F(WiredAgent, StreamEndPutsTheOwnSessionOffline) {
    // Static, so that the lambdas need no capture and convert to plain function pointers. It is
    // cleared because it outlives a run of the test.
    static std::vector<std::string> s_seen;
    s_seen.clear();
    vesk_agent_set_roster_cb(m_agent,
                             [](vesk_contacts*, vesk_userdata) { s_seen.push_back("roster"); });
    vesk_agent_set_roster_item_cb(m_agent, [](int service, int status, vesk_userdata) {
        s_seen.push_back("item " + std::to_string(service) + " " + std::to_string(status));
    });
    ASSERT_EQ(vesk_agent_login(m_agent, "10001", "pw", "1.0", 0), 0);
    feed("<stream:stream xmlns='jabber:client' id='x'>");
    EXPECT_EQ(m_agent->stream_open, 1);
    // Set by hand so that the stream end has a status to bring down to 0.
    m_agent->im_status[0] = 1;
    feed("</stream:stream>");
    EXPECT_EQ(m_agent->stream_open, 0);
    EXPECT_EQ(vesk_agent_get_im_status(m_agent, 0), 0);
    EXPECT_EQ(s_seen, (std::vector<std::string>{"roster", "item 0 0"}));
}

TEST_F(WiredAgent, TcpSendsGoStraightToTheConnection) {
    vesk_agent_set_socket(m_agent, 42);
    static vesk_socket s_sock;
    vesk_agent_set_send_cb(m_agent, [](const char* host, int port, vesk_socket sock, const void*,
                                       int len, vesk_userdata) {
        // Folds three checks into one value: 42 comes out only if the host is null, the port is 0
        // and the socket is the one set above.
        s_sock = host == nullptr && port == 0 ? sock : -2;
        return len;
    });
    m_agent->idle_ticks = 9;
    EXPECT_EQ(vesk_agent_transport_send(m_agent, "abc", 3), 3);
    EXPECT_EQ(s_sock, 42);
    EXPECT_EQ(m_agent->idle_ticks, 0);
    // With no send callback the send reports 0 bytes.
    vesk_agent_set_send_cb(m_agent, nullptr);
    EXPECT_EQ(vesk_agent_transport_send(m_agent, "abc", 3), 0);
}

} // namespace
