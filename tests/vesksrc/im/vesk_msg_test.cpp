#include "iks_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_url.h"

namespace {

class MsgTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(vesk_url_init(&url), 0); }
    void TearDown() override {
        for (vesk_msg* m : made)
            vesk_msg_destroy(m);
        vesk_url_free(url);
    }

    // The record of one stanza; the tree is gone afterwards, as it is in the agent.
    vesk_msg* make(const std::string& xml, const char* cluster_domain = "cluster.vesk") {
        int err = 0;
        iks_test::Tree x(iks_tree(xml.c_str(), 0, &err));
        EXPECT_NE(x, nullptr) << xml;
        if (!x) return nullptr;
        ikspak* pak = iks_packet(x.get());
        vesk_msg* m = vesk_msg_from_packet(cluster_domain, pak, url);
        if (m) made.push_back(m);
        return m;
    }

    static std::string oob(const std::string& link) {
        return "<x xmlns='jabber:x:oob'><url>" + link + "</url><desc/></x>";
    }

    vesk_url* url = nullptr;
    std::vector<vesk_msg*> made;
};

TEST_F(MsgTest, OwnMessageIsReadAndKeepsItsReceivers) {
    vesk_msg* m = make("<message to='a@vesk;b@vesk;'><body>hi</body><style>s</style>"
                       "<x xmlns='vesk:form' type='msg'/></message>");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->flags, VESK_MSG_OWN | VESK_MSG_READ);
    EXPECT_EQ(m->kind, VESK_MSG_KIND_TEXT);
    EXPECT_EQ(m->sender, nullptr);
    EXPECT_EQ(m->style, nullptr);
    EXPECT_EQ(m->form, nullptr);
    ASSERT_EQ(vesk_msg_receiver_count(m), 2);
    EXPECT_STREQ(vesk_msg_receiver(m, 0), "a@vesk");
    EXPECT_STREQ(vesk_msg_receiver(m, 1), "b@vesk");
    EXPECT_STREQ(vesk_msg_receiver(m, 2), "");
    EXPECT_STREQ(vesk_msg_get_body(m), "hi");
}

TEST_F(MsgTest, ReceiverListKeepsEmptyTokensBetweenSeparators) {
    vesk_msg* m = make("<message from='1@vesk/pc' list='a;;b'><body/></message>");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->receiver_count, 3);
    EXPECT_STREQ(m->receivers[1], "");
    EXPECT_STREQ(m->receivers[2], "b");
    std::string many = "<message from='1@vesk' list='";
    for (int i = 0; i < 80; ++i)
        many += std::to_string(i) + ";";
    m = make(many + "'/>");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->receiver_count, VESK_MSG_MAX_RECEIVERS);
    std::string longest(300, 'r');
    m = make("<message from='1@vesk' list='" + longest + "'/>");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(strlen(m->receivers[0]), VESK_MSG_RECEIVER_MAX - 1);
}

TEST_F(MsgTest, ChatMessageFromABuddy) {
    vesk_msg* m = make("<message type='chat' from='100@vesk/pc'><body>b</body><thread>42</thread>"
                       "<style>font</style><gsid>g1</gsid>"
                       "<x xmlns='vesk:form' type='sms' auth='yes'/></message>");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->flags, 0);
    EXPECT_STREQ(m->sender, "100@vesk");
    EXPECT_EQ(m->thread, 42);
    EXPECT_STREQ(vesk_msg_get_style(m), "font");
    EXPECT_STREQ(vesk_msg_get_gsid(m), "g1");
    ASSERT_NE(m->form, nullptr);
    EXPECT_EQ(m->form->type, VESK_FORM_SMS);
    EXPECT_STREQ(m->form->text, "100@vesk");
    EXPECT_EQ(m->receiver_count, 0);
    EXPECT_EQ(m->recv_time, m->sent_time);

    m = make("<message from='100@vesk'><gsid></gsid></message>");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->gsid, nullptr);
    EXPECT_STREQ(vesk_msg_get_gsid(m), "");
    EXPECT_STREQ(vesk_msg_get_body(m), "");
    EXPECT_STREQ(vesk_msg_get_text(m), "");
}

TEST_F(MsgTest, RoomAndClusterMessagesGetTheirGroupBits) {
    struct {
        const char* xml;
        const char* cluster_domain;
        int flags;
        const char* sender;
        const char* name;
    } cases[] = {
        {"<message type='groupchat' from='r1@conference.vesk/nick'/>", "cluster.vesk",
         VESK_MSG_ROOM | VESK_MSG_GROUPCHAT, "nick", ""},
        {"<message type='chat' from='r1@Conference.Vesk'/>", "cluster.vesk", VESK_MSG_ROOM, "", ""},
        {"<message type='chat' from='7@cluster.vesk/9' name='Ann'/>", "cluster.vesk",
         VESK_MSG_CLUSTER | VESK_MSG_ROOM, "7@cluster.vesk", "Ann"},
        {"<message type='groupchat' from='7@game.vesk' name='Bo'/>", "cluster.vesk",
         VESK_MSG_CLUSTER | VESK_MSG_GROUPCHAT, "7@game.vesk", "Bo"},
        {"<message from='7@my.cluster'/>", "my.cluster", VESK_MSG_CLUSTER | VESK_MSG_GROUPCHAT,
         "7@my.cluster", ""},
        // An empty cluster domain matches nobody.
        {"<message from='7@cluster.vesk'/>", "", 0, "7@cluster.vesk", ""},
        {"<message to='7@vesk'/>", "", VESK_MSG_OWN | VESK_MSG_READ, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        vesk_msg* m = make(c.xml, c.cluster_domain);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->flags, c.flags);
        EXPECT_STREQ(vesk_msg_get_sender(m), c.sender);
        EXPECT_STREQ(vesk_msg_get_name(m), c.name);
        EXPECT_EQ(m->room, (c.flags & VESK_MSG_CLUSTER) ? VESK_MSG_NO_ROOM : 0);
    }
}

TEST_F(MsgTest, LinksGiveTheKindAndText) {
    struct {
        std::string link;
        int kind;
        const char* text;
    } cases[] = {
        {"http://f.example:8080/up/x.JPG", 9, "http://f.example:8080/up/x.JPG"},
        {"http://f.example/up/x.doc", 0, "http://f.example:80/up/x.doc"},
        {"rtsp://m.example/clip.3gp", 12, "rtsp://m.example:80/clip.3gp"},
        {"ptt://h:9000/12_3.amr?session_id=12;message_id=3;session_key=k;sequence_id=0", 10,
         "data/12_3.amr"},
        // A peer's name that is not one plain file name falls back to the numbers.
        {"ptt://h:9000/a.b.amr?session_id=12;message_id=3;sequence_id=0", 10, "data/12_3.amr"},
        {"ptt://h:9000/x%20y.amr?session_id=12;message_id=3;sequence_id=0", 10, "data/12_3.amr"},
        {"ptt://h:9000/..?session_id=12;message_id=3;sequence_id=0", 10, "data/12_3.amr"},
        {"ptt://h:9000/" + std::string(200, 'n') + ".amr?session_id=1;message_id=2;sequence_id=0",
         10, "data/1_2.amr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        vesk_msg* m = make("<message from='5@vesk'>" + oob(c.link) + "</message>");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->kind, c.kind);
        EXPECT_STREQ(vesk_msg_get_text(m), c.text);
    }
    vesk_msg* m =
        make("<message from='5@vesk'>" +
             oob("ptt://h:9000/12_3.amr?session_id=12;message_id=3;sequence_id=0") + "</message>");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->session_id, 12u);
    EXPECT_EQ(m->message_id, 3u);

    std::string too_long = "http://h/" + std::string(300, 'p') + ".gif";
    m = make("<message from='5@vesk'>" + oob(too_long) + "</message>");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, VESK_MSG_KIND_GIF);
    EXPECT_EQ(m->text, nullptr);
}

TEST_F(MsgTest, LiveVoiceLinkMakesNoRecord) {
    EXPECT_EQ(make("<message from='5@vesk'>" +
                   oob("ptt://h:9000/12_3.amr?session_id=12;message_id=3;sequence_id=4") +
                   "</message>"),
              nullptr);
}

TEST_F(MsgTest, DelayStampSetsTheSentTime) {
    vesk_msg* m =
        make("<message from='5@vesk'><x xmlns='jabber:x:delay' stamp='20240102T03:04:05'/>"
             "</message>");
    ASSERT_NE(m, nullptr);
    struct tm t = {};
    t.tm_year = 124;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    t.tm_isdst = -1;
    EXPECT_EQ(m->sent_time, static_cast<uint32_t>(mktime(&t)));
    EXPECT_NE(m->recv_time, m->sent_time);

    m = make("<message from='5@vesk'><x xmlns='jabber:x:delay'/></message>");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->sent_time, 0u);
}

TEST(MsgMediaKind, ExtensionTable) {
    struct {
        const char* ext;
        int kind;
    } cases[] = {{"txt", 15},  {"GIF", 7},  {"png", 8},   {"jpg", 9},  {"JPEG", 9},
                 {"bmp", 14},  {"amr", 3},  {"gsm", 4},   {"qcp", 5},  {"mp3", 6},
                 {"3gp", 12},  {"mp4", 13}, {"wbmp", 16}, {"wav", 17}, {"mid", 18},
                 {"MIDI", 18}, {"doc", 0},  {"", 0},      {nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(vesk_msg_media_kind(c.ext), c.kind) << (c.ext ? c.ext : "null");
}

TEST(MsgFlags, SetFlagOrsBitsAndSenderIsReplaced) {
    vesk_msg m = {};
    EXPECT_EQ(vesk_msg_set_flag(&m, VESK_MSG_READ), VESK_MSG_READ);
    EXPECT_EQ(vesk_msg_set_flag(&m, VESK_MSG_OUTSIDE | VESK_MSG_CAST), 4 | 16 | 32);
    vesk_msg_set_sender(&m, "a@vesk");
    vesk_msg_set_sender(&m, "bb@vesk");
    EXPECT_STREQ(vesk_msg_get_sender(&m), "bb@vesk");
    vesk_port_free(m.sender);
}

} // namespace
