#include "im/vesk_agent_record.h"
#include "vesksrc/vesk_cluster.h"
#include "vesksrc/vesk_crypto.h"
#include "vesksrc/vesk_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every handler slot records its name and who it was given as rule data.
std::vector<std::string> g_routes;
vesk_agent* g_agent = nullptr;

std::string who(void* data) {
    if (data == g_agent) return "";
    if (g_agent && data == g_agent->clusters) return "@groups";
    return "@?";
}

template <int N> int hook(void* data, ikspak*);
template <int N> int agentSlot(vesk_agent* a, ikspak*);

const char* const kSlotNames[] = {
    "stanza_error", "roster_exchange", "message",      "login_result",   "register_push",
    "outcall",      "ecard_list",      "ecard_count",  "roster",         "zone",
    "group_roster", "presence",        "subscription", "group_list",     "group_category",
    "group_join",   "group_profile",   "group_roles",  "group_presence", "search_result",
    "vcard_result", "group_bulletin",  "group_notice", "casturl"};

template <int N> int hook(void* data, ikspak*) {
    g_routes.push_back(std::string(kSlotNames[N]) + who(data));
    return IKS_FILTER_EAT;
}
template <int N> int agentSlot(vesk_agent* a, ikspak*) {
    return hook<N>(a, nullptr);
}

void loginError(vesk_agent*, iks* x) {
    g_routes.push_back(std::string("login_error:") + (iks_cdata(iks_child(x)) ?: ""));
}

vesk_stanza_handlers recordingHandlers() {
    vesk_stanza_handlers h = {};
    h.login_error = loginError;
    h.stanza_error = agentSlot<0>;
    h.roster_exchange = agentSlot<1>;
    h.message = agentSlot<2>;
    h.login_result = agentSlot<3>;
    h.register_push = agentSlot<4>;
    h.outcall_result = agentSlot<5>;
    h.ecard_list = agentSlot<6>;
    h.ecard_count = agentSlot<7>;
    h.roster = hook<8>;
    h.zone = hook<9>;
    h.group_roster = hook<10>;
    h.presence = hook<11>;
    h.subscription = hook<12>;
    h.group_list = hook<13>;
    h.group_category = hook<14>;
    h.group_join_request = hook<15>;
    h.group_profile = hook<16>;
    h.group_roles = hook<17>;
    h.group_presence = hook<18>;
    h.search_result = hook<19>;
    h.vcard_result = hook<20>;
    h.group_bulletin = hook<21>;
    h.group_notice = hook<22>;
    h.casturl = hook<23>;
    return h;
}

std::vector<std::string> g_sent;
int g_sendLimit = -1;

int recordSend(const char* host, int port, vesk_socket, const void* data, int len, vesk_userdata) {
    g_sent.emplace_back(static_cast<const char*>(data), static_cast<size_t>(len));
    return g_sendLimit >= 0 ? std::min(len, g_sendLimit) : len;
}

constexpr char kStreamStart[] =
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' id='abc' from='vesk'>";

class Stanza : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(vesk_agent_init(&m_agent), 0);
        g_agent = m_agent;
        g_routes.clear();
        g_sent.clear();
        g_sendLimit = -1;
        vesk_stanza_handlers h = recordingHandlers();
        ASSERT_EQ(vesk_agent_set_handlers(m_agent, &h), 0);
        vesk_agent_set_send_cb(m_agent, recordSend);
    }
    void TearDown() override {
        vesk_agent_free(m_agent);
        g_agent = nullptr;
    }
    int feed(const std::string& text) {
        return vesk_agent_recv(m_agent, text.data(), static_cast<int>(text.size()));
    }
    void feedBytes(const std::string& text) {
        for (char c : text)
            vesk_agent_recv(m_agent, &c, 1);
    }

    vesk_agent* m_agent = nullptr;
};

struct RouteCase {
    const char* stanza;
    const char* route; // "" = nobody
    int login_pending = 0;
};

class StanzaRoute : public Stanza, public testing::WithParamInterface<RouteCase> {};

TEST_P(StanzaRoute, GoesToItsHandler) {
    const RouteCase& c = GetParam();
    feed(kStreamStart);
    m_agent->login_pending = c.login_pending;
    ASSERT_EQ(feed(c.stanza), IKS_OK);
    std::vector<std::string> expect;
    if (*c.route) expect.push_back(c.route);
    EXPECT_EQ(g_routes, expect) << c.stanza;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StanzaRoute,
    testing::Values(
        // Dispatch before the rules.
        RouteCase{"<message from='1@vesk' type='error'><error code='404'>x</error></message>",
                  "stanza_error"},
        RouteCase{"<stream:error><conflict/></stream:error>", "stanza_error"},
        RouteCase{"<iq type='error' from='1@vesk'><error code='401'/></iq>", "stanza_error", 1},
        RouteCase{"<message from='1@vesk' type='chat'><body>hi</body></message>", "message"},
        RouteCase{"<message from='1@vesk'><x xmlns='jabber:x:roster'><item jid='2@vesk'/></x>"
                  "</message>",
                  "roster_exchange"},
        RouteCase{"<iq type='result' id='jcl-0'><query xmlns='jabber:iq:roster'/></iq>",
                  "login_result", 1},
        RouteCase{"<iq type='set' from='vesk'><query xmlns='jabber:iq:register'>"
                  "<password>pw</password></query></iq>",
                  "register_push"},
        RouteCase{"<iq type='result' from='ivr.vesk'><query xmlns='jabber:iq:outcall'/></iq>",
                  "outcall"},
        RouteCase{"<iq type='result' from='ecard.vesk'><query xmlns='vesk:ecard'/></iq>",
                  "ecard_list"},
        RouteCase{"<iq type='result' from='ecard.vesk'><query xmlns='vesk:count'/><num>3</num>"
                  "</iq>",
                  "ecard_count"},
        // Own rule table, in table order.
        RouteCase{"<iq type='result' from='cluster.vesk'><query "
                  "xmlns='vesk:cluster:clusterlist'/></iq>",
                  "group_list@groups"},
        RouteCase{"<iq type='result' from='cluster.vesk'><query xmlns='vesk:cluster:roomlist'/>"
                  "</iq>",
                  "group_list@groups"},
        RouteCase{"<iq type='result' from='game.vesk'><query xmlns='vesk:game:roomlist'/></iq>",
                  "group_list@groups"},
        RouteCase{"<iq type='result' from='cluster.vesk'><query xmlns='vesk:cluster:category'/>"
                  "</iq>",
                  "group_category@groups"},
        RouteCase{"<iq type='set' from='cluster.vesk'><query xmlns='vesk:cluster:join'/></iq>",
                  "group_list@groups"},
        RouteCase{"<iq type='get' from='9@cluster.vesk'><query xmlns='vesk:cluster:join'/></iq>",
                  "group_join@groups"},
        RouteCase{"<iq type='result' from='77@cluster.vesk'><query xmlns='vcard-temp'/></iq>",
                  "group_profile@groups"},
        RouteCase{"<iq type='set' from='77@cluster.vesk'><query xmlns='vcard-temp'/></iq>",
                  "group_profile@groups"},
        RouteCase{"<iq type='set' from='cluster.vesk'><query xmlns='vesk:cluster:role'/></iq>",
                  "group_roles@groups"},
        RouteCase{"<iq type='set' from='game.vesk'><query xmlns='vesk:game:role'/></iq>",
                  "group_roles@groups"},
        RouteCase{"<presence from='5%77@cluster.vesk/x'/>", "group_presence@groups"},
        RouteCase{"<presence type='unavailable' from='77@cluster.vesk'/>", "group_presence@groups"},
        RouteCase{"<presence from='r1@game.vesk'/>", "group_presence@groups"},
        RouteCase{"<presence type='unavailable' from='r1@game.vesk'/>", "group_presence@groups"},
        RouteCase{"<iq type='result' from='cluster.vesk'><query xmlns='jabber:iq:newsearch'/>"
                  "</iq>",
                  "search_result"},
        RouteCase{"<iq type='result' from='search.vesk'><query xmlns='jabber:iq:newsearch'/></iq>",
                  "search_result"},
        RouteCase{"<iq type='result' from='8@vesk'><query xmlns='vcard-temp'/></iq>",
                  "vcard_result"},
        RouteCase{"<iq type='set' from='8@vesk'><query xmlns='vcard-temp'/></iq>", "vcard_result"},
        RouteCase{"<iq type='set' from='cluster.vesk'><query xmlns='vesk:cluster:bulletin'/></iq>",
                  "group_bulletin@groups"},
        RouteCase{"<iq type='set' from='cluster.vesk'><query xmlns='vesk:cluster:notify'/></iq>",
                  "group_notice@groups"},
        RouteCase{"<iq type='result' from='user@example.com'><query xmlns='vesk:cast:casturl'/>"
                  "</iq>",
                  "casturl"},
        // Filter rules.
        RouteCase{"<iq type='result' from='vesk'><query xmlns='jabber:iq:roster'/></iq>", "roster"},
        RouteCase{"<iq type='set'><query xmlns='jabber:iq:blacklist'/></iq>", "roster"},
        RouteCase{"<iq type='result'><query xmlns='jabber:iq:veskzone'/></iq>", "zone"},
        RouteCase{"<iq type='result'><query xmlns='jabber:iq:newgroup'/></iq>", "zone"},
        RouteCase{"<iq type='result'><query xmlns='jabber:iq:browse'/></iq>", "zone"},
        RouteCase{"<iq type='result' from='cluster.vesk'><query xmlns='jabber:cluster:roster'/>"
                  "</iq>",
                  "group_roster@groups"},
        RouteCase{"<presence from='3@vesk/pc'><show>busy</show></presence>", "presence"},
        RouteCase{"<presence type='unavailable' from='3@vesk'/>", "presence"},
        RouteCase{"<presence/>", "presence"},
        RouteCase{"<presence type='subscribe' from='3@vesk'/>", "subscription"},
        RouteCase{"<presence type='unsubscribed' from='3@vesk'/>", "subscription"},
        // Falls through everything.
        RouteCase{"<iq type='result' from='cluster.vesk'><query xmlns='vesk:cluster:join'/></iq>",
                  ""},
        RouteCase{"<iq type='set' from='9@elsewhere.vesk'><query xmlns='vesk:cluster:join'/>"
                  "</iq>",
                  ""},
        RouteCase{"<iq type='result' from='8@vesk'><query xmlns='jabber:iq:newsearch'/></iq>", ""},
        RouteCase{"<iq type='result' from='other@example.com'><query "
                  "xmlns='vesk:cast:casturl'/></iq>",
                  ""},
        RouteCase{"<iq type='result'><query xmlns='vcard-temp'/></iq>", ""},
        RouteCase{"<iq type='get' from='vesk'/>", ""}, RouteCase{"<unknown/>", ""}));

TEST_F(Stanza, SameRoutesWhetherFedInOnePieceOrByteByByte) {
    const std::string conversation =
        std::string(kStreamStart) +
        "<message from='1@vesk' type='chat'><body>a &amp; b</body></message>"
        "<presence from='2@vesk'><show>iv</show><status>x</status></presence>\n"
        "<iq type='result' from='cluster.vesk'><query xmlns='vesk:cluster:category'/></iq>"
        "<presence type='subscribe' from='3@vesk'/>";
    feed(conversation);
    std::vector<std::string> whole = g_routes;
    ASSERT_EQ(whole, (std::vector<std::string>{"message", "presence", "group_category@groups",
                                               "subscription"}));
    g_routes.clear();
    ASSERT_EQ(vesk_agent_reset_parser(m_agent), 0);
    feedBytes(conversation);
    EXPECT_EQ(g_routes, whole);
}

TEST_F(Stanza, NothingIsDispatchedBeforeTheStreamStartOrAfterItsEnd) {
    std::vector<std::string> items;
    vesk_agent_set_roster_item_cb(m_agent, [](int service, int status, vesk_userdata ud) {
        reinterpret_cast<std::vector<std::string>*>(ud)->push_back(std::to_string(service) + ":" +
                                                                   std::to_string(status));
    });
    vesk_agent_set_userdata(m_agent, reinterpret_cast<vesk_userdata>(&items));
    feed("<message from='1@vesk'><body>early</body></message>");
    EXPECT_TRUE(g_routes.empty());
    feed(kStreamStart);
    EXPECT_EQ(m_agent->stream_open, 1);
    feed("<message from='1@vesk'><body>x</body></message></stream:stream>");
    EXPECT_EQ(g_routes, std::vector<std::string>{"message"});
    EXPECT_EQ(m_agent->stream_open, 0);
    EXPECT_EQ(items, std::vector<std::string>{"0:0"});
}

TEST_F(Stanza, BadXmlClosesTheStream) {
    feed(kStreamStart);
    EXPECT_EQ(feed("<message to=x></message>"), IKS_BADXML);
    ASSERT_FALSE(g_sent.empty());
    EXPECT_EQ(g_sent.back(), "</stream:stream>");
}

TEST_F(Stanza, AttributeValuesAreUnescaped) {
    std::string seen;
    vesk_stanza_handlers h = recordingHandlers();
    static std::string* s_seen;
    s_seen = &seen;
    h.message = [](vesk_agent*, ikspak* pak) {
        *s_seen = std::string(pak->from->full) + "|" + iks_find_cdata(pak->x, "body");
        return 1;
    };
    vesk_agent_set_handlers(m_agent, &h);
    feed(kStreamStart);
    feedBytes("<message from='a&amp;b@vesk/r&lt;1'><body>x &lt; y</body></message>");
    EXPECT_EQ(seen, "a&b@vesk/r<1|x < y");
}

TEST_F(Stanza, HttpReplyStoresTheFirstSidAndDispatchesTheRest) {
    vesk_agent_set_http_mode(m_agent, 1);
    feed("<jabber><jerror>bad</jerror><sid>S1</sid><id>k</id>"
         "<message from='1@vesk' type='chat'><body>b</body></message></jabber>");
    EXPECT_STREQ(m_agent->sid, "S1");
    EXPECT_EQ(g_routes, (std::vector<std::string>{"login_error:bad", "message"}));
    // The first poll waits in the queue for the next tick.
    EXPECT_TRUE(g_sent.empty());
    ASSERT_EQ(m_agent->queue->count, 1);
    EXPECT_TRUE(vesk_http_queue_contains(m_agent->queue, "GET /cache.xml?sid=S1 HTTP/1.1\r\n"));
    feed("<jabber><sid>S2</sid></jabber>");
    EXPECT_STREQ(m_agent->sid, "S1");
    EXPECT_EQ(m_agent->queue->count, 1);
}

TEST_F(Stanza, PacketsLeaveWithTheirIds) {
    iks* m = vesk_iks::iks_make_msg(IKS_TYPE_CHAT, "2@vesk", "hello", m_agent->stack);
    ASSERT_EQ(vesk_agent_send_packet(m_agent, VESK_PACKET_NORMAL, m), 0);
    iks* p = vesk_iks::iks_make_pres(VESK_SHOW_BUSY, "st", m_agent->stack);
    ASSERT_EQ(vesk_agent_send_packet(m_agent, VESK_PACKET_LOGIN, p), 0);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[0],
              "<message type='chat' to='2@vesk' id='jcl-0'><body>hello</body></message>");
    EXPECT_EQ(g_sent[1], "<presence id='jcl-1'><show>busy</show><status>st</status></presence>");

    // The login packet of a stream login carries the client key instead.
    vesk_agent_set_encryption(m_agent, 1);
    m_agent->key_ready = 1;
    strcpy(m_agent->client_key, "0123456789ABCDEF0123456789ABCDEF");
    iksid* id = vesk_iks::iks_id_new(m_agent->stack_small->s, "1@vesk/vesk");
    iks* auth = vesk_iks::iks_make_auth(id, "pw", m_agent->stack);
    ASSERT_EQ(vesk_agent_send_packet(m_agent, VESK_PACKET_LOGIN, auth), 0);
    EXPECT_NE(g_sent.back().find("id='0123456789ABCDEF0123456789ABCDEF'"), std::string::npos);
    EXPECT_EQ(m_agent->packet_counter, 3);

    m_agent->packet_counter = 65535;
    iks* q = vesk_iks::iks_make_iq(IKS_TYPE_GET, "jabber:iq:roster", m_agent->stack);
    vesk_agent_send_packet(m_agent, VESK_PACKET_NORMAL, q);
    EXPECT_NE(g_sent.back().find("id='jcl-65535'"), std::string::npos);
    EXPECT_EQ(m_agent->packet_counter, 0);
    EXPECT_EQ(vesk_agent_send_packet(m_agent, VESK_PACKET_NORMAL, nullptr), -1);
}

TEST_F(Stanza, ShortOrFailedSendIsReported) {
    g_sendLimit = 3;
    iks* m = vesk_iks::iks_make_msg(IKS_TYPE_CHAT, "2@vesk", "hello", m_agent->stack);
    EXPECT_EQ(vesk_agent_send_packet(m_agent, VESK_PACKET_NORMAL, m), VESK_IKS_SEND_FAILED);
    g_sendLimit = -1;
    EXPECT_EQ(vesk_iks::iks_send_header(m_agent->parser, "vesk"), 0);
    EXPECT_EQ(g_sent.back(), "<?xml version='1.0'?><stream:stream "
                             "xmlns:stream='http://etherx.jabber.org/streams' "
                             "xmlns='jabber:client' to='vesk'>");
    vesk_agent_set_send_cb(m_agent, nullptr);
    EXPECT_EQ(vesk_agent_send_raw(m_agent, " "), 0);
}

TEST_F(Stanza, RulesFollowTheClusterDomain) {
    ASSERT_EQ(vesk_set_cluster_domain_name(m_agent, "grp.vesk"), 0);
    ASSERT_EQ(vesk_agent_reset_parser(m_agent), 0);
    feed(kStreamStart);
    feed("<iq type='result' from='grp.vesk'><query xmlns='vesk:cluster:category'/></iq>"
         "<iq type='result' from='cluster.vesk'><query xmlns='vesk:cluster:category'/></iq>"
         "<presence from='77@grp.vesk'/>");
    EXPECT_EQ(g_routes,
              (std::vector<std::string>{"group_category@groups", "group_presence@groups"}));
}

TEST(StanzaEmptyTable, UnfilledSlotsDropTheirPackets) {
    vesk_agent* a = nullptr;
    ASSERT_EQ(vesk_agent_init(&a), 0);
    vesk_agent_set_handlers(a, nullptr);
    const std::string text = std::string(kStreamStart) +
                             "<presence from='1@vesk'/><iq type='result' from='cluster.vesk'>"
                             "<query xmlns='vesk:cluster:clusterlist'/></iq><message/>";
    EXPECT_EQ(vesk_agent_recv(a, text.data(), static_cast<int>(text.size())), IKS_OK);
    vesk_agent_free(a);
}

} // namespace

namespace {

TEST_F(Stanza, ClientKeyComesFromTheStreamStartOrTheFirstHttpId) {
    const std::string text = "1" + std::string("0123456789abcdefghijklmnopqrstuvwxyz");
    char expect[33] = {};
    ASSERT_EQ(vesk_client_key_derive(m_agent->key_tables, text.c_str(), expect), 0);

    vesk_agent_set_encryption(m_agent, 1);
    feed("<stream:stream xmlns='jabber:client' id='" + text + "'>");
    EXPECT_EQ(m_agent->key_ready, 1);
    EXPECT_STREQ(m_agent->client_key, expect);

    vesk_agent_set_encryption(m_agent, 0);
    vesk_agent_set_http_mode(m_agent, 1);
    ASSERT_EQ(vesk_agent_reset_parser(m_agent), 0);
    feed("<jabber><id>" + text + "</id></jabber>");
    EXPECT_STREQ(m_agent->client_key, expect);
    feed("<jabber><id>2" + text + "</id></jabber>");
    EXPECT_STREQ(m_agent->client_key, expect);
}

} // namespace
