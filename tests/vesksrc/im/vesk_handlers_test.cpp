/*
 * Feeds raw XML stanzas to an agent through vesk_agent_recv and checks what comes out: callbacks,
 * sent packets, and changes to its contacts, inbox, voice queue and status fields. The callbacks
 * are plain functions that write into a Seen record through the global g, which the fixture sets
 * before each test and clears afterwards. The fixture writes the account details straight into the
 * agent and opens a stream, so a test can begin with any stanza without logging in. Many tests
 * send the same stanza from several senders, because the sender decides whether it is obeyed. A
 * few plain tests call the text and lookup functions without the fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "im/vesk_agent_record.h"
#include "vesksrc/vesk_chatrooms.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_handlers.h"
#include "vesksrc/vesk_inbox.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_sesslist.h"
#include "vesksrc/vesk_url.h"

namespace {

// Everything the callbacks reported since the last reset. Tests assign a fresh Seen() between
// steps; that keeps the object's address, so g stays valid.
struct Seen {
    std::vector<std::string> sent;
    std::vector<std::pair<int, std::string>> errors;
    std::vector<int> events;
    std::vector<std::string> event_words;
    int event_number = 0;
    // These are the pointers the callback received, not copies, so a test may read them only while
    // the messages exist.
    std::vector<vesk_msg*> messages;
    // Copied as text during the callback because the message's style is null again once the
    // callback has returned.
    std::string style_in_callback;
    int roster_calls = 0;
    struct Presence {
        int status, previous;
        vesk_contact* contact;
    };
    std::vector<Presence> presences;
};

// Lets the callbacks reach the running test's record without using their userdata argument. It
// must be set before a callback can fire, as each of them follows it unchecked.
Seen* g = nullptr;

// Each call adds one entry, so the size of sent counts packets and its order is the sending order.
// Returning len reports the whole packet as taken.
int on_send(const char*, int, vesk_socket, const void* data, int len, vesk_userdata) {
    g->sent.emplace_back(static_cast<const char*>(data), static_cast<size_t>(len));
    return len;
}
void on_error(int code, const char* text, vesk_userdata) {
    g->errors.emplace_back(code, text);
}
// The type behind data depends on the code: an array of two words closed by a null, a pointer to
// int, or a single string. Codes without a branch are only recorded, so their data is never
// touched.
void on_event(int code, void* data, vesk_userdata) {
    g->events.push_back(code);
    if (code == VESK_EVENT_SUBSCRIBE_REQUEST || code == VESK_EVENT_CASTURL) {
        auto** words = static_cast<const char**>(data);
        // Either word may be null, and a std::string cannot be built from null, so "(null)" stands
        // in for it and keeps the words in pairs.
        for (int i = 0; i < 2; ++i)
            g->event_words.push_back(words[i] ? words[i] : "(null)");
        EXPECT_EQ(words[2], nullptr);
    } else if (code == VESK_EVENT_ECARD_COUNT) {
        g->event_number = *static_cast<int*>(data);
    } else if (code == VESK_EVENT_REGISTER_PUSH) {
        g->event_words.push_back(static_cast<const char*>(data));
    }
}
void on_message(vesk_msg* msg, vesk_userdata) {
    g->messages.push_back(msg);
    g->style_in_callback = vesk_msg_get_style(msg);
}
void on_roster(vesk_contacts*, vesk_userdata) {
    ++g->roster_calls;
}
void on_presence(int status, int previous, vesk_contact* c, vesk_userdata) {
    g->presences.push_back({status, previous, c});
}

// Gives each test a new agent for the account 100@vesk, with its callbacks attached and its stream
// already open.
class HandlersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g = &seen;
        ASSERT_EQ(vesk_agent_init(&agent), 0);
        vesk_agent_set_send_cb(agent, on_send);
        vesk_agent_set_error_cb(agent, on_error);
        vesk_agent_set_event_cb(agent, on_event);
        vesk_agent_set_message_cb(agent, on_message);
        vesk_agent_set_roster_cb(agent, on_roster);
        vesk_agent_set_presence_cb(agent, on_presence);
        // The address is written into the agent and also given to the inbox, since the inbox holds
        // its own field for it.
        strcpy(agent->own_jid, "100@vesk");
        vesk_inbox_set_own(agent->inbox, agent->own_jid);
        strcpy(agent->domain, "vesk");
        strcpy(agent->server_host, "10.9.8.7");
        agent->server_port = 5222;
        // The stream element is left open on purpose: every later feed is then parsed as a child
        // of it. Whatever the agent sends in reply to the header is cleared, so packet counts in
        // the tests start at zero.
        feed("<stream:stream xmlns='jabber:client' "
             "xmlns:stream='http://etherx.jabber.org/streams' id='s1'>");
        seen.sent.clear();
    }
    void TearDown() override {
        // The agent goes first and g is cleared after it, so a callback raised during the free
        // would still find its record.
        vesk_agent_free(agent);
        g = nullptr;
    }

    void feed(const std::string& xml) {
        vesk_agent_recv(agent, xml.data(), static_cast<int>(xml.size()));
    }

    // Roster of one buddy, one stranger and one blocked contact.
    void roster() {
        // 200@vesk has no group and lands among the buddies, while 201@vesk goes into Work. Tests
        // use the pair to tell the default group from a named one.
        feed("<iq type='result' id='r1'><query xmlns='jabber:iq:roster'>"
             "<item jid='200@vesk' subscription='both'/>"
             "<item jid='201@vesk' subscription='both'><group>Work</group></item>"
             "</query></iq>");
        feed("<iq type='set' id='p1'><query xmlns='jabber:iq:blacklist'>"
             "<item jid='666@vesk' status='block'/></query></iq>");
        vesk_contacts_add_stranger(agent->contacts, "300@vesk");
        // Loading the roster itself sends packets and calls the roster callback, so the record is
        // emptied to leave only what the test causes.
        seen = Seen();
    }

    bool sent_contains(const std::string& part) const {
        for (const auto& s : seen.sent)
            if (s.find(part) != std::string::npos) return true;
        return false;
    }

    Seen seen;
    vesk_agent* agent = nullptr;
};

TEST(LoginRefusal, TextsMapToTheirCodes) {
    // Text that matches no known reason, including the empty one, falls back to 506. The row
    // holding both the password and the timeout phrase expects 506, not 401, so the timeout phrase
    // must win even when it comes second.
    struct {
        const char* text;
        int code;
    } cases[] = {
        {"当前连接已超时，请重新登录", 506},
        {"与服务器的连接已中断", 506},
        {"您已在其它地方登录", 600},
        {"密码错误", 401},
        {"用户名不存在", 401},
        {"无效版本", 411},
        {"版本已过期", 411},
        {"别的原因", 506},
        {"密码错误 当前连接已超时", 506},
        {"", 506},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vesk_login_error_code(c.text), c.code) << c.text;
}

TEST_F(HandlersTest, LoginRefusalInAnHttpReplyReachesTheErrorCallback) {
    vesk_agent_set_http_mode(agent, 1);
    agent->login_pending = 1;
    // The refusal arrives as a jerror element rather than as an iq error. The callback must get
    // the mapped code together with the server's text unchanged, and the login must stop being
    // pending.
    feed("<jabber><jerror>您已在其它地方登录</jerror></jabber>");
    ASSERT_EQ(seen.errors.size(), 1u);
    EXPECT_EQ(seen.errors[0].first, 600);
    EXPECT_EQ(seen.errors[0].second, "您已在其它地方登录");
    EXPECT_EQ(agent->login_pending, 0);
}

TEST_F(HandlersTest, LoginResultIsTheAnswerToTheLoginPacket) {
    agent->login_pending = 1;
    strcpy(agent->login_id, "jcl-7");
    strcpy(agent->source, "pc");
    // The id jcl-3 differs from the awaited jcl-7, so this result is handled as an ordinary ecard
    // count of 4 and the login stays pending.
    feed("<iq type='result' id='jcl-3' from='ecard.vesk'><query "
         "xmlns='other'><num>4</num></query></iq>");
    EXPECT_EQ(agent->login_pending, 1);
    EXPECT_EQ(seen.events, std::vector<int>{VESK_EVENT_ECARD_COUNT}); // took its normal way
    EXPECT_EQ(seen.event_number, 4);

    // The audio value is split at its colon into host and port. The http value supplies both the
    // upload address and the port of the link mapping, here 8081 for each.
    feed("<iq type='result' id='jcl-7'><x xmlns='jabber:x:config'><audio>1.2.3.4:5000</audio>"
         "<clustername>Groups</clustername><mapping>pub.example:10.0.0.1</mapping>"
         "<http>5.6.7.8:8081</http></x></iq>");
    EXPECT_EQ(agent->login_pending, 0);
    EXPECT_STREQ(agent->audio_host, "1.2.3.4");
    EXPECT_EQ(agent->audio_port, 5000);
    EXPECT_STREQ(agent->clustername, "Groups");
    EXPECT_STREQ(agent->upload_url, "http://5.6.7.8:8081/j2up.do/");
    ASSERT_NE(agent->url->mapping, nullptr);
    EXPECT_EQ(agent->url->mapping->port, 8081);
    EXPECT_STREQ(agent->url->mapping->pairs[0].link_host, "10.0.0.1");
    // The session id is not a fixed value, so only its range of 16 unsigned bits is checked.
    EXPECT_GE(agent->session_id, 0);
    EXPECT_LE(agent->session_id, 65535);
    EXPECT_STREQ(agent->inbox->own, "100@vesk");
    // A login result triggers four requests in a fixed order: own card, roster, blacklist, update
    // check. As sent was not cleared after the ecard count, the total of 4 also shows that the
    // earlier result sent nothing.
    ASSERT_EQ(seen.sent.size(), 4u);
    EXPECT_NE(seen.sent[0].find("vcard-temp"), std::string::npos);
    EXPECT_NE(seen.sent[0].find("to='100@vesk'"), std::string::npos);
    EXPECT_NE(seen.sent[0].find("version='2'"), std::string::npos);
    EXPECT_NE(seen.sent[1].find("jabber:iq:roster"), std::string::npos);
    EXPECT_NE(seen.sent[2].find("jabber:iq:blacklist"), std::string::npos);
    EXPECT_NE(seen.sent[3].find("jabber:iq:autoupdate"), std::string::npos);
    EXPECT_NE(seen.sent[3].find("<source>pc</source>"), std::string::npos);

    // Without configuration the stream server is the audio server.
    agent->login_pending = 1;
    // With an empty login_id the result is accepted although its id is x. The upload address is
    // emptied too, so the default found below must have been set by this result and not left from
    // the first.
    agent->login_id[0] = '\0';
    agent->upload_url[0] = '\0';
    feed("<iq type='result' id='x'/>");
    EXPECT_STREQ(agent->audio_host, "10.9.8.7");
    EXPECT_EQ(agent->audio_port, 5222);
    EXPECT_STREQ(agent->upload_url, "http://10.9.8.7:8080/j2up.do/");
    // The pair from the earlier configuration must be gone, and the port back at 8080, so a login
    // without configuration does not inherit the previous mapping.
    EXPECT_EQ(agent->url->mapping->count, 0);
    EXPECT_EQ(agent->url->mapping->port, 8080);
}

TEST_F(HandlersTest, ErrorAnswerEndsThePendingLogin) {
    agent->login_pending = 1;
    strcpy(agent->login_id, "jcl-0");
    // The id matches the awaited one, so the error both reaches the callback and ends the login.
    // The default upload address is still filled in, as the check below shows.
    feed("<iq type='error' id='jcl-0'><error code='401'>Unauthorized</error></iq>");
    EXPECT_EQ(agent->login_pending, 0);
    ASSERT_EQ(seen.errors.size(), 1u);
    EXPECT_EQ(seen.errors[0], std::make_pair(401, std::string("Unauthorized")));
    EXPECT_STREQ(agent->upload_url, "http://10.9.8.7:8080/j2up.do/");
    EXPECT_STREQ(agent->login_id, "");
    // A late result with the same id must not revive the login. An accepted one would send its
    // four requests, so an empty sent list is the proof.
    seen.sent.clear();
    feed("<iq type='result' id='jcl-0'/>");
    EXPECT_TRUE(seen.sent.empty()); // not taken as a login result
}

TEST_F(HandlersTest, StanzaAndStreamErrorsCarryTheirCodes) {
    feed("<message type='error' from='200@vesk'><error code='404'>Not found</error></message>");
    // This error has no code attribute, so it is reported with code 0. The error message before it
    // must go to the error callback alone and never to the message callback.
    feed("<stream:error><conflict/></stream:error>");
    ASSERT_EQ(seen.errors.size(), 2u);
    EXPECT_EQ(seen.errors[0], std::make_pair(404, std::string("Not found")));
    EXPECT_EQ(seen.errors[1].first, 0);
    EXPECT_TRUE(seen.messages.empty());
}

// The codes that end or restart the session count only from the service;
// the same error bounced by a peer (or sent as one) is an ordinary error.
TEST_F(HandlersTest, SessionErrorCodesOnlyFromTheServer) {
    // The code is the one the callback should get. A 0 means the error is still reported, but
    // stripped of its session code.
    struct Case {
        const char* stanza;
        int code;
    } cases[] = {
        {"<message type='error'><error code='600'>elsewhere</error></message>", 600},
        {"<iq type='error' from='vesk' id='x'><error code='401'>pw</error></iq>", 401},
        {"<message type='error' from='VESK'><error code='411'>v</error></message>", 411},
        {"<stream:error code='506'>gone</stream:error>", 506},
        {"<message type='error' from='200@vesk/vesk'><error code='600'>x</error></message>", 0},
        {"<message type='error' from='200@vesk'><error code='401'>x</error></message>", 0},
        {"<message type='error' from='100@vesk'><error code='506'>x</error></message>", 0},
        {"<iq type='error' from='evil' id='y'><error code='411'>x</error></iq>", 0},
        {"<message type='error' from='200@vesk'><error code='404'>Not found</error></message>",
         404},
    };
    // Accepted senders are none at all, the bare service domain in any letter case, and the stream
    // itself. A resource that spells the domain, as in 200@vesk/vesk, does not count, nor does the
    // own address 100@vesk. An ordinary code such as 404 passes unchanged from a peer.
    for (const Case& c : cases) {
        // All rows share one agent, so the stream error in the fourth row must leave it able to
        // report the rows that follow.
        seen.errors.clear();
        feed(c.stanza);
        ASSERT_EQ(seen.errors.size(), 1u) << c.stanza;
        EXPECT_EQ(seen.errors[0].first, c.code) << c.stanza;
    }
    EXPECT_TRUE(seen.messages.empty());
}

TEST_F(HandlersTest, RosterResultKeepsBothAndAskDropsNoneAndFrom) {
    // The five items cover the choices: both and to are kept, from and plain none are dropped, and
    // none with ask='subscribe' is kept in the class for pending requests.
    feed("<iq type='result' id='r'><query xmlns='jabber:iq:roster'>"
         "<item jid='1@vesk' subscription='both'/>"
         "<item jid='2@vesk' subscription='from'/>"
         "<item jid='3@vesk' subscription='none' ask='subscribe'/>"
         "<item jid='4@vesk' subscription='none'/>"
         "<item jid='5@vesk' subscription='to'/>"
         "</query></iq>");
    vesk_contacts* c = agent->contacts;
    EXPECT_NE(vesk_contacts_find(c, "1@vesk"), nullptr);
    EXPECT_EQ(vesk_contacts_find(c, "2@vesk"), nullptr);
    ASSERT_NE(vesk_contacts_find(c, "3@vesk"), nullptr);
    EXPECT_EQ(vesk_contacts_find(c, "3@vesk")->kind_class, VESK_CLASS_ASK);
    EXPECT_EQ(vesk_contacts_find(c, "4@vesk"), nullptr);
    EXPECT_NE(vesk_contacts_find(c, "5@vesk"), nullptr);
    EXPECT_EQ(seen.roster_calls, 1);
    ASSERT_FALSE(seen.sent.empty());
    // The first packet after a roster result is the own presence. This is a reference into
    // seen.sent, so it must not be read after the next feed, which may grow the vector and move
    // its strings.
    const std::string& presence = seen.sent[0];
    EXPECT_NE(presence.find("<presence"), std::string::npos);
    EXPECT_NE(presence.find("<status>Online</status>"), std::string::npos);
    EXPECT_NE(presence.find("<v_stream>"), std::string::npos);
    EXPECT_EQ(agent->im_status[0], 1);

    // A new full roster replaces the old one.
    feed("<iq type='result' id='r2'><query xmlns='jabber:iq:roster'>"
         "<item jid='9@vesk' subscription='both'/></query></iq>");
    EXPECT_EQ(vesk_contacts_find(c, "1@vesk"), nullptr);
    EXPECT_NE(vesk_contacts_find(c, "9@vesk"), nullptr);
}

TEST_F(HandlersTest, InvisibleLoginSendsTheInvisibleShow) {
    // The flag is read when the roster result arrives, so it has to be set before that feed. The
    // own status then becomes 7 instead of the usual 1.
    agent->invisible_login = 1;
    feed("<iq type='result' id='r'><query xmlns='jabber:iq:roster'/></iq>");
    ASSERT_FALSE(seen.sent.empty());
    EXPECT_NE(seen.sent[0].find("<show>iv</show>"), std::string::npos);
    EXPECT_EQ(agent->im_status[0], 7);
}

TEST_F(HandlersTest, RosterResultPresenceCarriesTheOwnDescription) {
    agent->client_kind = 2;
    // The own card's DESC is remembered by the agent and reappears later as descr in the presence,
    // so the card has to arrive before the roster. Its packets are cleared to make the presence
    // entry 0.
    feed("<iq type='result' from='100@vesk'><query xmlns='vcard-temp'><DESC>mood</DESC>"
         "</query></iq>");
    seen.sent.clear();
    feed("<iq type='result' id='r'><query xmlns='jabber:iq:roster'/></iq>");
    ASSERT_FALSE(seen.sent.empty());
    const std::string& presence = seen.sent[0];
    EXPECT_NE(presence.find("<status>Online</status>"), std::string::npos) << presence;
    EXPECT_NE(presence.find("<pc>yes</pc>"), std::string::npos) << presence;
    EXPECT_NE(presence.find("<descr>mood</descr>"), std::string::npos) << presence;
}

TEST_F(HandlersTest, RosterPushesOnlyFromTheServerOrTheOwnAccount) {
    const char* push =
        "<query xmlns='jabber:iq:roster'><item jid='%s' subscription='both'/></query>";
    // Builds a push for one contact. A null from leaves the attribute out, which counts as coming
    // from the server.
    auto iq = [&](const char* from, const char* jid) {
        char body[256];
        snprintf(body, sizeof body, push, jid);
        std::string f = from ? std::string(" from='") + from + "'" : "";
        return "<iq type='set' id='p'" + f + ">" + body + "</iq>";
    };
    // Each sender pushes a different contact, so the contact list itself shows who was obeyed: no
    // sender, the own account with a resource, and the service domain are; another user of the
    // service and a foreign domain are not.
    feed(iq(nullptr, "a@vesk"));
    feed(iq("100@vesk/pc", "b@vesk"));
    feed(iq("vesk", "c@vesk"));
    feed(iq("666@vesk", "d@vesk"));
    feed(iq("evil.example", "e@vesk"));
    vesk_contacts* c = agent->contacts;
    EXPECT_NE(vesk_contacts_find(c, "a@vesk"), nullptr);
    EXPECT_NE(vesk_contacts_find(c, "b@vesk"), nullptr);
    EXPECT_NE(vesk_contacts_find(c, "c@vesk"), nullptr);
    EXPECT_EQ(vesk_contacts_find(c, "d@vesk"), nullptr);
    EXPECT_EQ(vesk_contacts_find(c, "e@vesk"), nullptr);

    // The same rule for roster children of a message.
    feed("<message from='666@vesk'><x xmlns='jabber:x:roster'><item jid='f@vesk'>"
         "<group>Swap</group></item></x></message>");
    EXPECT_EQ(vesk_contacts_find(c, "f@vesk"), nullptr);
    // The same content without a sender is accepted, and the group it creates is marked as an
    // exchange group.
    feed("<message><x xmlns='jabber:x:roster'><item jid='f@vesk'><group>Swap</group></item></x>"
         "</message>");
    EXPECT_NE(vesk_contacts_find(c, "f@vesk"), nullptr);
    EXPECT_EQ(vesk_contacts_find_group(c, "Swap")->kind, VESK_GROUP_KIND_EXCHANGE);
}

TEST_F(HandlersTest, RegistrationPushOnlyFromTheServer) {
    // A push from another user must raise no event at all. The same kind of push without a sender
    // hands its password to the event callback.
    feed("<iq type='set' id='g' from='666@vesk'><query xmlns='jabber:iq:register'>"
         "<password>x</password></query></iq>");
    EXPECT_TRUE(seen.events.empty());
    feed("<iq type='set' id='g'><query "
         "xmlns='jabber:iq:register'><password>pw1</password></query></iq>");
    EXPECT_EQ(seen.events, std::vector<int>{VESK_EVENT_REGISTER_PUSH});
    EXPECT_EQ(seen.event_words, std::vector<std::string>{"pw1"});
}

TEST_F(HandlersTest, MessagesGetTheirMarksAndReachTheCallback) {
    roster();
    vesk_contacts* c = agent->contacts;
    // Adds one zone contact of type cast and one of type show, because the type recorded here
    // decides how their later messages are marked.
    feed("<iq type='result' id='z'><query xmlns='jabber:iq:veskzone'>"
         "<item jid='z1@vesk' type='cast'><group>Zone</group></item>"
         "<item jid='z2@vesk' type='show'><group>Zone</group></item></query></iq>");
    struct {
        const char* from;
        int flags;
        int marks;
    } cases[] = {
        {"200@vesk/pc", 0, 0},
        {"z1@vesk", VESK_MSG_OUTSIDE | VESK_MSG_CAST, 0},
        {"z2@vesk", VESK_MSG_OUTSIDE, VESK_MSG_MARK_SHOW},
        {"7@other.example", VESK_MSG_OUTSIDE, 0},
        {"7@cast.vesk", VESK_MSG_OUTSIDE | VESK_MSG_CAST, 0},
        {"user@example.com", VESK_MSG_OUTSIDE, VESK_MSG_MARK_SHOW},
        // The domain decides, not a piece of the identifier.
        {"x@vesk.example.net", VESK_MSG_OUTSIDE, 0},
        {"9@msn.vesk", 0, 0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.from);
        seen.messages.clear();
        feed(std::string("<message type='chat' from='") + t.from +
             "'><body>b</body><style>s1</style></message>");
        // Marks and flags are read after the callback, straight from the stored message; only the
        // style had to be saved during it.
        ASSERT_EQ(seen.messages.size(), 1u);
        EXPECT_EQ(seen.messages[0]->flags, t.flags);
        EXPECT_EQ(seen.messages[0]->marks, t.marks);
        EXPECT_EQ(seen.style_in_callback, "s1");
        EXPECT_EQ(seen.messages[0]->style, nullptr); // gone once the callback returned
    }
    // Clearing seen.messages in the loop does not touch the inbox, so all eight rows are counted
    // here. Outside senders are stored there without becoming contacts.
    EXPECT_EQ(vesk_inbox_count(agent->inbox, VESK_INBOX_MESSAGES), 8);
    EXPECT_EQ(vesk_contacts_find(c, "7@other.example"), nullptr);
}

TEST_F(HandlersTest, UnknownSendersOfTheServiceBecomeStrangers) {
    roster();
    // Only the first sender becomes a stranger, stored without its resource. The own account on
    // another device and an address behind a gateway must not be added to the contacts.
    feed("<message from='555@vesk/pc'><body>hi</body></message>");
    feed("<message from='100@vesk/pc'><body>me</body></message>");
    feed("<message from='556@msn.vesk'><body>gw</body></message>");
    vesk_contacts* c = agent->contacts;
    EXPECT_EQ(vesk_contacts_group_of(c, "555@vesk"),
              vesk_contacts_find_group(c, VESK_GROUP_STRANGERS));
    EXPECT_EQ(vesk_contacts_find(c, "100@vesk"), nullptr);
    EXPECT_EQ(vesk_contacts_find(c, "556@msn.vesk"), nullptr);
}

TEST_F(HandlersTest, OwnMessageToAZoneContactIsNotStored) {
    feed("<iq type='result' id='z'><query xmlns='jabber:iq:veskzone'>"
         "<item jid='z1@vesk' type='cast'><group>Zone</group></item></query></iq>");
    // A message with a recipient but no sender is the account's own, so it is marked as own and
    // read at once. A zone recipient adds the outside flag; a list of ordinary recipients does
    // not.
    feed("<message to='z1@vesk'><body>x</body></message>");
    feed("<message to='200@vesk;201@vesk'><body>y</body></message>");
    ASSERT_EQ(seen.messages.size(), 2u);
    EXPECT_EQ(seen.messages[0]->flags, VESK_MSG_OWN | VESK_MSG_READ | VESK_MSG_OUTSIDE);
    EXPECT_EQ(seen.messages[1]->flags, VESK_MSG_OWN | VESK_MSG_READ);
    // The missing sender is filled in with the own address.
    EXPECT_STREQ(seen.messages[1]->sender, "100@vesk");
}

TEST_F(HandlersTest, VoiceAnnouncementIsQueuedForItsRelay) {
    feed("<message from='200@vesk'><body/><x xmlns='jabber:x:oob'><url>"
         "ptt://10.0.0.5:9000/12_3.amr?session_id=12;message_id=3;session_key=k;sequence_id=0"
         "</url></x></message>");
    ASSERT_EQ(vesk_inbox_count(agent->inbox, VESK_INBOX_MESSAGES), 1);
    vesk_msg* msg = vesk_inbox_get(agent->inbox, VESK_INBOX_MESSAGES, 0);
    EXPECT_EQ(msg->kind, VESK_MSG_KIND_VOICE);
    EXPECT_EQ(vesk_sesslist_count(agent->sessions), 1);
    EXPECT_STREQ(agent->relay_host, "10.0.0.5");
    EXPECT_EQ(agent->relay_port, 9000);
    // The callback must receive the very message held in the inbox, not a copy.
    EXPECT_EQ(seen.messages, std::vector<vesk_msg*>{msg});
    // Deleting the message takes it out of the voice queue too.
    vesk_inbox_delete(agent->inbox, VESK_INBOX_MESSAGES, 0);
    EXPECT_EQ(vesk_sesslist_count(agent->sessions), 0);
}

TEST(TerminalType, FirstCapabilitySayingYes) {
    // Where several capabilities say yes, a fixed order decides, not the number: ivr (6) beats ppc
    // (7), and sms (4) beats wap (5). A norbrew counts only if there is no brew element, so
    // brew=no hides it and pc gives 2. The word must be lower case yes, hence 0 for YES.
    struct {
        const char* children;
        int type;
    } cases[] = {
        {"<ppc>yes</ppc>", 7},
        {"<brew>yes</brew><pc>yes</pc>", 1},
        {"<norbrew>yes</norbrew><pc>yes</pc>", 1},
        {"<brew>no</brew><norbrew>yes</norbrew><pc>yes</pc>", 2},
        {"<pc>no</pc><kjava>yes</kjava>", 3},
        {"<sms>yes</sms><wap>yes</wap>", 4},
        {"<wap>yes</wap>", 5},
        {"<ivr>yes</ivr><ppc>yes</ppc>", 6},
        {"<pc>YES</pc>", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        std::string xml = std::string("<presence>") + c.children + "</presence>";
        int err = 0;
        // Each row owns its tree and has to delete it. The check is an EXPECT and not an ASSERT,
        // so a failing row still reaches the delete.
        iks* x = iks_tree(xml.c_str(), 0, &err);
        EXPECT_EQ(vesk_presence_terminal_type(x), c.type) << c.children;
        iks_delete(x);
    }
}

TEST_F(HandlersTest, PresenceOfABuddyIsStoredAndReported) {
    roster();
    agent->bare_numbers = 1;
    // The show value busy becomes status 6 and the pc capability terminal type 2. The absent
    // v_stream reads as 0. The resource /pc is dropped when looking up the contact.
    feed("<presence from='200@vesk/pc'><show>busy</show><v_msg>yes</v_msg><pc>yes</pc>"
         "<icon>4</icon><descr>out</descr></presence>");
    ASSERT_EQ(seen.presences.size(), 1u);
    vesk_contact* c = seen.presences[0].contact;
    EXPECT_EQ(seen.presences[0].status, 6);
    EXPECT_EQ(seen.presences[0].previous, 0);
    EXPECT_STREQ(c->identifier, "200@vesk");
    EXPECT_EQ(c->status, 6);
    EXPECT_EQ(c->terminal_type, 2);
    EXPECT_EQ(c->icon, 4);
    EXPECT_EQ(c->v_msg, 1);
    EXPECT_EQ(c->v_stream, 0);
    EXPECT_STREQ(c->descr, "out");
    // Only 200@vesk is online, and 201@vesk sits in Work, so the buddies count exactly one.
    EXPECT_EQ(vesk_contacts_find_group(agent->contacts, VESK_GROUP_BUDDIES)->online_count, 1);

    // The previous status of 6 comes from what the first presence stored, so this step depends on
    // the one before it.
    feed("<presence type='unavailable' from='200@vesk/pc'/>");
    ASSERT_EQ(seen.presences.size(), 2u);
    EXPECT_EQ(seen.presences[1].status, 0);
    EXPECT_EQ(seen.presences[1].previous, 6);

    feed("<presence from='999@vesk'/>"); // not on the roster
    EXPECT_EQ(seen.presences.size(), 2u);
}

TEST_F(HandlersTest, GatewayPresenceSetsItsServiceStatus) {
    // A gateway's bare domain selects a slot of im_status: qq is 3 and msn is 1. Letter case and
    // resource are ignored, as MSN.vesk/registered shows. A presence from icq.vesk leaves slot 2
    // at 0.
    feed("<presence from='qq.vesk'><show>away</show></presence>");
    EXPECT_EQ(agent->im_status[3], 3);
    feed("<presence from='MSN.vesk/registered'/>");
    EXPECT_EQ(agent->im_status[1], 1);
    feed("<presence from='icq.vesk'/>");
    EXPECT_EQ(agent->im_status[2], 0);
}

TEST_F(HandlersTest, SubscriptionRequests) {
    roster();
    // A buddy's request is granted at once without asking the user, so a packet goes out and no
    // event is raised.
    feed("<presence type='subscribe' from='200@vesk'/>");
    EXPECT_TRUE(sent_contains("type='subscribed'"));
    EXPECT_TRUE(seen.events.empty());

    seen = Seen();
    // An unknown sender and a listed stranger both lead to the question event, with the status
    // text as second word or null if there is none. Nothing may be sent until the user has
    // answered.
    feed("<presence type='subscribe' from='777@vesk'><status>hello</status></presence>");
    feed("<presence type='subscribe' from='300@vesk'/>");
    EXPECT_EQ(seen.events, (std::vector<int>{3, 3}));
    EXPECT_EQ(seen.event_words,
              (std::vector<std::string>{"777@vesk", "hello", "300@vesk", "(null)"}));
    EXPECT_TRUE(seen.sent.empty());

    seen = Seen();
    feed("<presence type='subscribe' from='666@vesk'/>"); // blocked
    EXPECT_TRUE(seen.sent.empty());
    EXPECT_TRUE(seen.events.empty());

    // A refusal whose status is AUTOREPLY stays silent. Any other is reported as error 0, with the
    // number cut from the address, 201 out of 201@vesk, placed in the text.
    feed("<presence type='unsubscribed' from='201@vesk'><status>AUTOREPLY</status></presence>");
    EXPECT_TRUE(seen.errors.empty());
    feed("<presence type='unsubscribed' from='201@vesk'/>");
    ASSERT_EQ(seen.errors.size(), 1u);
    EXPECT_EQ(seen.errors[0].first, 0);
    EXPECT_EQ(seen.errors[0].second, "用户（201）拒绝了你的验证请求。");
}

TEST_F(HandlersTest, SubscriptionAnswers) {
    // Answer 0 refuses with a single packet, and a bare number is completed with the agent's
    // domain, so 42 becomes 42@vesk.
    vesk_agent_send_s10n(agent, "42", 0);
    ASSERT_EQ(seen.sent.size(), 1u);
    EXPECT_NE(seen.sent[0].find("type='unsubscribed'"), std::string::npos);
    EXPECT_NE(seen.sent[0].find("to='42@vesk'"), std::string::npos);
    seen.sent.clear();
    // Answer 3 grants the request, adds the contact to the roster and then asks for a subscription
    // in return, in that order.
    vesk_agent_send_s10n(agent, "43@vesk", 3);
    ASSERT_EQ(seen.sent.size(), 3u);
    EXPECT_NE(seen.sent[0].find("type='subscribed'"), std::string::npos);
    EXPECT_NE(seen.sent[1].find("jabber:iq:roster"), std::string::npos);
    EXPECT_NE(seen.sent[1].find("jid='43@vesk'"), std::string::npos);
    EXPECT_NE(seen.sent[2].find("type='subscribe'"), std::string::npos);
}

TEST_F(HandlersTest, ZoneNewGroupAndRoomList) {
    roster();
    vesk_contacts* c = agent->contacts;
    // Another user may neither rename the groups nor add zone contacts.
    feed("<iq type='set' id='p' from='666@vesk/x'><query xmlns='jabber:iq:newgroup'>"
         "<item oldgroup='Work' newgroup='Pwned'/></query></iq>");
    feed("<iq type='set' id='p' from='666@vesk/x'><query xmlns='jabber:iq:veskzone'>"
         "<item jid='z9@vesk' type='cast'><group>Zone</group></item></query></iq>");
    // Group names from the server are stored with a leading space, so Work is looked up as "
    // Work". The untouched roster count confirms that neither push had an effect.
    EXPECT_NE(vesk_contacts_find_group(c, " Work"), nullptr);
    EXPECT_EQ(vesk_contacts_find_group(c, " Pwned"), nullptr);
    EXPECT_EQ(vesk_contacts_find(c, "z9@vesk"), nullptr);
    EXPECT_EQ(seen.roster_calls, 0);
    feed("<iq type='result' id='n'><query xmlns='jabber:iq:newgroup'>"
         "<item oldgroup='Work' newgroup='Office'/></query></iq>");
    EXPECT_EQ(vesk_contacts_find_group(c, " Work"), nullptr);
    // Renaming keeps the members: 201@vesk has to be found in the group under its new name.
    EXPECT_EQ(vesk_contacts_group_of(c, "201@vesk"), vesk_contacts_find_group(c, " Office"));
    EXPECT_EQ(seen.roster_calls, 1);
    // Without oldgroup the rename applies to the default group, which is where 200@vesk was put
    // for lack of a group.
    feed("<iq type='result' id='n'><query xmlns='jabber:iq:newgroup'>"
         "<item newgroup='Home'/></query></iq>");
    EXPECT_EQ(vesk_contacts_group_of(c, "200@vesk"), vesk_contacts_find_group(c, " Home"));

    // The browse result fills the room list, and a room message then stores the index of its room,
    // here 0. A message from the unlisted r9 is kept as well, but with VESK_MSG_NO_ROOM.
    feed("<iq type='result' id='b' from='conference.vesk'><query xmlns='jabber:iq:browse'>"
         "<item jid='r1@conference.vesk' name='Room'/></query></iq>");
    EXPECT_EQ(agent->chatrooms->room_count, 1);
    feed("<message type='groupchat' from='r1@conference.vesk/ann'><body>x</body></message>");
    EXPECT_EQ(vesk_inbox_count(agent->inbox, VESK_INBOX_ROOMS), 1);
    EXPECT_EQ(vesk_inbox_get(agent->inbox, VESK_INBOX_ROOMS, 0)->room, 0);
    feed("<message type='groupchat' from='r9@conference.vesk/ann'><body>x</body></message>");
    EXPECT_EQ(vesk_inbox_get(agent->inbox, VESK_INBOX_ROOMS, 1)->room, VESK_MSG_NO_ROOM);
}

TEST_F(HandlersTest, ResultEvents) {
    // The outcall answer raises event 10 and adds no words. A cast answer without an item still
    // raises event 8, with both words null, so the receiver must be ready for that.
    feed("<iq type='result' id='o'><query xmlns='jabber:iq:outcall'/></iq>");
    feed("<iq type='result' id='c' from='user@example.com'><query xmlns='vesk:cast:casturl'>"
         "<item jid='9@vesk' casturl='http://c.example/x'/></query></iq>");
    feed(
        "<iq type='result' id='c' from='user@example.com'><query xmlns='vesk:cast:casturl'/></iq>");
    EXPECT_EQ(seen.events, (std::vector<int>{10, 8, 8}));
    EXPECT_EQ(seen.event_words,
              (std::vector<std::string>{"9@vesk", "http://c.example/x", "(null)", "(null)"}));
}

// The rule finds the cast service's address anywhere in the sender; only the
// service itself may hand over an address to open.
TEST_F(HandlersTest, CastAddressOnlyFromTheCastService) {
    // The three senders hold the address with a letter in front, with a further domain behind, or
    // not at all. None may raise the event; the exact address with a resource does.
    for (const char* from : {"auser@example.com", "user@example.com.evil", "200@vesk"}) {
        feed(std::string("<iq type='result' id='c' from='") + from +
             "'><query xmlns='vesk:cast:casturl'>"
             "<item jid='9@vesk' casturl='http://evil.example/x'/></query></iq>");
    }
    EXPECT_TRUE(seen.events.empty());
    feed("<iq type='result' id='c' from='user@example.com/cast'><query xmlns='vesk:cast:casturl'>"
         "<item jid='9@vesk' casturl='http://c.example/y'/></query></iq>");
    EXPECT_EQ(seen.events, (std::vector<int>{8}));
    EXPECT_EQ(seen.event_words, (std::vector<std::string>{"9@vesk", "http://c.example/y"}));
}

// The texts do not need an agent, so null is passed throughout. Texts 3 and 4 are the two halves
// of text 2 around its number, and an index of -1 gives the same buddies name as 5, with the
// leading space that stored group names have.
TEST(AgentText, TextsByIndex) {
    EXPECT_STREQ(vesk_agent_text(nullptr, 0), "黑名单");
    EXPECT_STREQ(vesk_agent_text(nullptr, 1), "陌生人");
    EXPECT_STREQ(vesk_agent_text(nullptr, 2), "用户（%s）拒绝了你的验证请求。");
    EXPECT_STREQ(vesk_agent_text(nullptr, 3), "用户（");
    EXPECT_STREQ(vesk_agent_text(nullptr, 4), "）拒绝了你的验证请求。");
    EXPECT_STREQ(vesk_agent_text(nullptr, 5), " 我的好友");
    EXPECT_STREQ(vesk_agent_text(nullptr, -1), " 我的好友");
}

} // namespace
