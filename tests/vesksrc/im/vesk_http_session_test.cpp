#include "vesk_transport_test_support.h"

#include "vesksrc/vesk_session.h"

#include <cstring>

namespace {

using transport_test::WiredAgent;

std::string response(const std::string& body, const char* lengthName = "Content-Length") {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n" + std::string(lengthName) + ": " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string bodyOf(const std::string& request) {
    size_t at = request.find("\r\n\r\n");
    return at == std::string::npos ? "" : request.substr(at + 4);
}

// --- Body buffer ---------------------------------------------------------

TEST(HttpBuffer, ResetKeepsTheHeaderReserve) {
    vesk_http_buffer* b = vesk_http_buffer_create(VESK_HTTP_BODY_SIZE);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->capacity, 4096);
    EXPECT_EQ(b->used, 512);
    EXPECT_EQ(std::string(b->data), std::string(512, '0'));
    EXPECT_TRUE(vesk_http_buffer_is_empty(b));
    EXPECT_EQ(vesk_http_post_header(b, "", 0), nullptr);
    ASSERT_EQ(vesk_http_buffer_append(b, "<a/>", 4), 0);
    EXPECT_FALSE(vesk_http_buffer_is_empty(b));
    vesk_http_buffer_reset(b);
    EXPECT_EQ(b->used, 512);
    EXPECT_TRUE(vesk_http_buffer_is_empty(b));
    vesk_http_buffer_free(b);
}

TEST(HttpBuffer, GrowingKeepsTheWholeContent) {
    vesk_http_buffer* b = vesk_http_buffer_create(600);
    const std::string a(100, 'a'), c(3000, 'c');
    ASSERT_EQ(vesk_http_buffer_append(b, a.data(), 100), 0);
    EXPECT_EQ(b->capacity, 1200) << "twice the capacity when that is enough";
    ASSERT_EQ(vesk_http_buffer_append(b, c.data(), 3000), 0);
    EXPECT_EQ(b->capacity, 512 + 100 + 3000 + 1) << "else the size needed";
    EXPECT_EQ(std::string(b->data + 512), a + c);
    EXPECT_EQ(std::string(b->data, 512), std::string(512, '0'));
    vesk_http_buffer_free(b);
}

TEST(HttpBuffer, PostHeaderEndsAtByte512) {
    vesk_http_buffer* b = vesk_http_buffer_create(VESK_HTTP_BODY_SIZE);
    const std::string stanzas = "<message id='jcl-1'/><presence id='jcl-2'/>";
    vesk_http_buffer_append(b, stanzas.data(), static_cast<int>(stanzas.size()));
    ASSERT_EQ(vesk_http_buffer_set_target(b, "S1", "10.1.2.3", 8000), 0);
    const char* start = vesk_http_post_header(b, "", 0);
    ASSERT_NE(start, nullptr);
    const std::string head = "POST /raw.xml?sid=S1 HTTP/1.1\r\nHost: 10.1.2.3:8000\r\n"
                             "User-Agent: vesklib\r\nX-Online-Host: 10.1.2.3:8000\r\n"
                             "Content-Type: text/xml\r\nContent-Length:         60 \r\n\r\n";
    EXPECT_EQ(std::string(start), head + "<jabber>" + stanzas + "</jabber>");
    EXPECT_EQ(start + head.size() + 8, b->data + 512);
    EXPECT_EQ(60u, 8 + stanzas.size() + 9);

    // The proxy form names the server in the request line; the extra header follows the agent.
    vesk_http_buffer_reset(b);
    vesk_http_buffer_append(b, "<x/>", 4);
    start = vesk_http_post_header(b, "fake-proxy: need\r\n", 1);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(std::string(start), "POST http://10.1.2.3:8000/raw.xml?sid=S1 HTTP/1.1\r\n"
                                  "Host: 10.1.2.3:8000\r\nUser-Agent: vesklib\r\n"
                                  "fake-proxy: need\r\nX-Online-Host: 10.1.2.3:8000\r\n"
                                  "Content-Type: text/xml\r\nContent-Length:         21 \r\n\r\n"
                                  "<jabber><x/></jabber>");
    EXPECT_EQ(std::string(b->data + 504, 8), "<jabber>");

    // A header that cannot fit the reserve is not written.
    vesk_http_buffer_reset(b);
    vesk_http_buffer_append(b, "<x/>", 4);
    EXPECT_EQ(vesk_http_post_header(b, std::string(480, 'h').c_str(), 0), nullptr);
    EXPECT_EQ(vesk_http_buffer_set_target(b, std::string(16, 's').c_str(), "h", 1), -1);
    vesk_http_buffer_free(b);
}

// --- Request queue -------------------------------------------------------

TEST(HttpQueue, EightSlotsOldestFirst) {
    vesk_http_request_queue* q = vesk_http_request_queue_create(VESK_HTTP_QUEUE_SIZE);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(vesk_http_queue_is_empty(q));
    for (int i = 0; i < 8; ++i) {
        std::string r = "GET /" + std::to_string(i);
        EXPECT_EQ(vesk_http_queue_push(q, r.data(), static_cast<int>(r.size())), i + 1);
    }
    EXPECT_TRUE(vesk_http_queue_is_full(q));
    EXPECT_EQ(vesk_http_queue_push(q, "GET /8", 6), 0) << "a ninth request is dropped";
    EXPECT_TRUE(vesk_http_queue_contains(q, "/7"));
    EXPECT_FALSE(vesk_http_queue_contains(q, "/8"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::string(vesk_http_queue_pop(q)->data), "GET /" + std::to_string(i));
    EXPECT_FALSE(vesk_http_queue_contains(q, "/0")) << "taken requests are gone";

    // Around the ring; a slot's block is reused while it is larger, else replaced.
    const std::string big(5000, 'b');
    EXPECT_EQ(vesk_http_queue_push(q, "GET /8", 6), 6);
    EXPECT_EQ(vesk_http_queue_push(q, big.data(), 5000), 7);
    for (int i = 3; i < 8; ++i)
        vesk_http_queue_pop(q);
    vesk_http_slot* s = vesk_http_queue_pop(q);
    EXPECT_EQ(std::string(s->data), "GET /8");
    EXPECT_EQ(s->size, 2049);
    s = vesk_http_queue_pop(q);
    EXPECT_EQ(s->len, 5000);
    EXPECT_EQ(s->size, 5001);
    EXPECT_EQ(std::string(s->data), big);
    EXPECT_EQ(vesk_http_queue_pop(q), nullptr);
    vesk_http_queue_push(q, "x", 1);
    vesk_http_queue_clear(q);
    EXPECT_TRUE(vesk_http_queue_is_empty(q));
    vesk_http_queue_free(q);
}

// --- The session through the agent ----------------------------------------

class HttpSession : public WiredAgent {
  protected:
    void SetUp() override {
        WiredAgent::SetUp();
        vesk_agent_set_http_mode(m_agent, 1);
        ASSERT_EQ(vesk_agent_set_server_address(m_agent, "10.1.2.3", 8000), 0);
    }
    // Logs in and answers with a session id; the first poll is then queued.
    void logIn() {
        ASSERT_EQ(vesk_agent_login(m_agent, "10001", "pw", "1.0", 0), 0);
        ticks(1);
        ASSERT_EQ(m_wire.sent.size(), 1u);
        ASSERT_EQ(m_wire.sent[0].rfind("GET /login-sid.xml?jid=10001@vesk&pass=pw", 0), 0u);
        feed(response("<jabber><sid>S1</sid></jabber>"));
        ASSERT_STREQ(m_agent->sid, "S1");
        m_wire.sent.clear();
        m_wire.events.clear();
    }
    void sendStanza(const char* to) {
        iks* m = vesk_iks::iks_make_msg(IKS_TYPE_CHAT, to, "hi", m_agent->stack);
        ASSERT_EQ(vesk_agent_send_packet(m_agent, VESK_PACKET_NORMAL, m), 0);
    }
};

const char kPoll[] = "GET /cache.xml?sid=S1 HTTP/1.1\r\nHost: 10.1.2.3:8000\r\n"
                     "User-Agent: vesklib\r\nX-Online-Host: 10.1.2.3:8000\r\n"
                     "Content-Type: text/xml\r\nContent-Length: 0\r\n\r\n";

TEST_F(HttpSession, OneRequestInFlightEachEndedByTheReset) {
    logIn();
    sendStanza("2@vesk"); // posted at once, queued behind the poll
    ASSERT_EQ(m_agent->queue->count, 2);
    ticks(1);
    EXPECT_EQ(m_wire.sent, std::vector<std::string>{kPoll});
    ticks(3);
    EXPECT_EQ(m_wire.sent.size(), 1u) << "nothing goes while the poll is in flight";
    feed(response("<jabber></jabber>"));
    EXPECT_EQ(m_wire.events, (std::vector<std::string>{"send", "reset"}));
    ticks(1);
    ASSERT_EQ(m_wire.sent.size(), 2u);
    EXPECT_EQ(m_wire.sent[1].rfind("POST /raw.xml?sid=S1 HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(bodyOf(m_wire.sent[1]),
              "<jabber><message type='chat' to='2@vesk' id='jcl-0'><body>hi</body></message>"
              "</jabber>");
}

TEST_F(HttpSession, StanzasOfOneResponseLeaveInOnePost) {
    logIn();
    ticks(1); // the poll goes
    feed("HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\n<jabber>");
    EXPECT_EQ(m_agent->body_pending, 1);
    sendStanza("2@vesk");
    sendStanza("3@vesk");
    sendStanza("44@vesk");
    EXPECT_EQ(m_agent->queue->count, 0) << "nothing is posted while the response runs";
    size_t stanzas = static_cast<size_t>(m_agent->body->used - 512);
    feed("</jabber>");
    ASSERT_EQ(m_agent->queue->count, 1);
    ticks(1);
    const std::string post = last();
    const std::string number = std::to_string(stanzas + 17);
    const std::string length =
        "Content-Length: " + std::string(10 - number.size(), ' ') + number + " \r\n";
    EXPECT_NE(post.find(length), std::string::npos) << post;
    EXPECT_EQ(bodyOf(post).size(), stanzas + 17);
}

TEST_F(HttpSession, PostWithoutAnswerIsSentAgainAfter30TicksPollIsNot) {
    logIn();
    ticks(1); // poll in flight
    ticks(29);
    EXPECT_EQ(m_wire.sent.size(), 1u);
    ticks(1); // 30 ticks: given up, and polls are not sent again
    EXPECT_EQ(m_wire.events, (std::vector<std::string>{"send", "reset"}));
    EXPECT_EQ(m_agent->request_len, 0);

    sendStanza("2@vesk");
    ticks(1);
    ASSERT_EQ(m_wire.sent.size(), 2u);
    const std::string post = m_wire.sent[1];
    ASSERT_EQ(post.rfind("POST ", 0), 0u);
    ticks(29);
    EXPECT_EQ(m_wire.sent.size(), 2u);
    ticks(1);
    ASSERT_EQ(m_wire.sent.size(), 3u);
    EXPECT_EQ(m_wire.sent[2], post);
    EXPECT_EQ(m_wire.events.back(), "send");
    EXPECT_EQ(m_wire.events[m_wire.events.size() - 2], "reset");
}

TEST_F(HttpSession, StanzasWaitInTheBodyWhileTheQueueIsFull) {
    logIn(); // the first poll is queued
    for (int i = 0; i < 7; ++i)
        sendStanza("2@vesk"); // seven POSTs fill the queue
    ASSERT_EQ(m_agent->queue->count, 8);
    sendStanza("3@vesk");
    sendStanza("4@vesk");
    EXPECT_EQ(m_agent->queue->count, 8);
    EXPECT_FALSE(vesk_http_buffer_is_empty(m_agent->body)) << "the stanzas are kept";

    // Each exchange makes room; the kept stanzas leave together in the end.
    std::string all;
    for (int round = 0;
         round < 12 && m_agent->queue->count + !vesk_http_buffer_is_empty(m_agent->body); ++round) {
        ticks(1);
        all += last();
        feed(response("<jabber></jabber>"));
    }
    ticks(1);
    all += last();
    EXPECT_NE(all.find("to='3@vesk'"), std::string::npos);
    EXPECT_NE(all.find("to='4@vesk'"), std::string::npos);
    EXPECT_TRUE(vesk_http_buffer_is_empty(m_agent->body));
}

TEST_F(HttpSession, PostWhoseHeadArrivedIsNotSentAgain) {
    logIn();
    vesk_http_queue_clear(m_agent->queue);
    sendStanza("2@vesk");
    ticks(1);
    ASSERT_EQ(m_wire.sent.size(), 1u);
    feed("HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n<jabber>"); // the rest never comes
    ticks(30);
    EXPECT_EQ(m_wire.sent.size(), 1u);
    EXPECT_EQ(m_wire.events.back(), "reset");
}

TEST_F(HttpSession, KeepalivesQueueOnePollAndNeedASession) {
    EXPECT_EQ(vesk_agent_keepalive(m_agent), 0);
    EXPECT_TRUE(vesk_http_queue_is_empty(m_agent->queue)) << "no session, no poll";
    logIn();
    vesk_agent_keepalive(m_agent);
    vesk_agent_keepalive(m_agent);
    EXPECT_EQ(m_agent->queue->count, 1);
    EXPECT_EQ(std::string(m_agent->queue->slots[m_agent->queue->read].data), kPoll);
}

TEST_F(HttpSession, FailedSendLeavesTheRequestCurrent) {
    logIn();
    m_wire.send_result = 0;
    ticks(1);
    EXPECT_EQ(m_agent->request_stamp, 0);
    EXPECT_GT(m_agent->request_len, 0);
    m_wire.send_result = -1;
    ticks(1);
    EXPECT_EQ(m_wire.sent, (std::vector<std::string>{kPoll, kPoll}));
    EXPECT_NE(m_agent->request_stamp, 0);
}

struct Pieces {
    const char* name;
    std::vector<std::string> pieces;
    bool over; // the exchange ended (reset called)
};

class HttpResponsePieces : public HttpSession, public testing::WithParamInterface<Pieces> {};

// The stanzas of a response are handled however it is cut, and the
// exchange ends where its Content-Length says.
TEST_P(HttpResponsePieces, AreHandledAsOne) {
    std::vector<std::string> got;
    static std::vector<std::string>* s_got;
    s_got = &got;
    vesk_stanza_handlers h = m_agent->handlers;
    h.message = [](vesk_agent*, ikspak* pak) {
        s_got->push_back(iks_find_cdata(pak->x, "body"));
        return 1;
    };
    vesk_agent_set_handlers(m_agent, &h);
    logIn();
    ticks(1);
    for (const std::string& p : GetParam().pieces)
        feed(p);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(!m_wire.events.empty() && m_wire.events.back() == "reset", GetParam().over);
    EXPECT_EQ(m_agent->request_stamp == 0, GetParam().over);
}

const std::string kTwo = "<jabber><message from='1@vesk'><body>a</body></message>"
                         "<message from='1@vesk'><body>b</body></message></jabber>";

INSTANTIATE_TEST_SUITE_P(
    Table, HttpResponsePieces,
    testing::Values(Pieces{"OnePiece", {response(kTwo)}, true},
                    Pieces{"LowerCaseName", {response(kTwo, "content-length")}, true},
                    Pieces{"HeadInThreePieces",
                           {"HTTP/1.1 200 OK\r\nConte",
                            "nt-Length: " + std::to_string(kTwo.size()) + "\r\n\r", "\n" + kTwo},
                           true},
                    Pieces{"StatusSplitEarly",
                           {"HT",
                            "TP/1.1 200 OK\r\nContent-Length: " + std::to_string(kTwo.size()) +
                                "\r\n\r\n" + kTwo.substr(0, 20),
                            kTwo.substr(20, 50), kTwo.substr(70)},
                           true},
                    Pieces{"NoContentLength",
                           {"HTTP/1.1 200 OK\r\n\r\n" + kTwo.substr(0, 30), kTwo.substr(30)},
                           false},
                    // A broken answer before does not spoil the next one.
                    Pieces{"AfterATruncatedDocument",
                           {"HTTP/1.1 200 OK\r\n\r\n<jabber><message from='1@vesk'><bo",
                            response(kTwo)},
                           true}),
    [](const testing::TestParamInfo<Pieces>& info) { return std::string(info.param.name); });

TEST_F(HttpSession, EmptyAnswerEndsTheExchange) {
    logIn();
    ticks(1);
    feed("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(m_wire.events.back(), "reset");
    EXPECT_EQ(m_agent->request_stamp, 0);
    EXPECT_EQ(m_agent->body_pending, 0);
}

TEST_F(HttpSession, OverlongHeadGivesTheExchangeUp) {
    logIn();
    ticks(1);
    feed("HTTP/1.1 200 OK\r\nX-Pad: " + std::string(3000, 'p'));
    EXPECT_EQ(m_wire.events.back(), "reset");
    EXPECT_EQ(m_agent->http_head_len, 0);
    feed(response(kTwo)); // the next answer is read normally
    EXPECT_EQ(m_agent->http_remaining, 0);
}

TEST_F(HttpSession, NewLoginForgetsTheOldSession) {
    logIn();
    ticks(1); // the poll is in flight
    m_agent->body_pending = 1;
    sendStanza("2@vesk");
    ASSERT_EQ(vesk_agent_login(m_agent, "10001", "pw", "1.0", 0), 0);
    EXPECT_EQ(m_wire.events, (std::vector<std::string>{"send", "reset"}));
    EXPECT_EQ(m_agent->request_stamp, 0);
    EXPECT_TRUE(vesk_http_buffer_is_empty(m_agent->body));
    ASSERT_EQ(m_agent->queue->count, 1);
    EXPECT_TRUE(vesk_http_queue_contains(m_agent->queue, "GET /login-sid.xml?"));
    EXPECT_STREQ(m_agent->sid, "");
}

TEST_F(HttpSession, ServerSessionIdIsEncodedInRequestLines) {
    ASSERT_EQ(vesk_agent_login(m_agent, "10001", "pw", "1.0", 0), 0);
    ticks(1);
    feed(response("<jabber><sid>a b&amp;\r\nX</sid></jabber>"));
    ASSERT_EQ(m_agent->queue->count, 1);
    EXPECT_TRUE(vesk_http_queue_contains(m_agent->queue, "GET /cache.xml?sid=a%20b%26%0D%0AX "))
        << m_agent->sid;
}

} // namespace
