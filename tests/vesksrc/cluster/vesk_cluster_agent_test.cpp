#include "vesk_cluster_agent_test.h"

#include "vesksrc/vesk_chatrooms.h"

namespace {

using testagent::Tree;

struct Seen {
    std::vector<int> codes;
    std::vector<std::string> words;
    std::vector<int> rooms;
};
Seen* g_seen;

void on_event(int code, void* data, vesk_userdata) {
    g_seen->codes.push_back(code);
    if (code == 3) {
        auto** w = static_cast<const char**>(data);
        for (int i = 0; i < 3; ++i)
            g_seen->words.push_back(w[i] ? w[i] : "(null)");
    }
    if (code == 6 || code == 7) {
        auto* e = static_cast<vesk_chatroom_event*>(data);
        g_seen->words.push_back(e->actor);
        g_seen->words.push_back(std::to_string(e->status));
        g_seen->words.push_back(e->reason);
    }
}

void on_room(int room, vesk_userdata) {
    g_seen->rooms.push_back(room);
}

class ClusterAgent : public testagent::AgentTest {
  protected:
    void SetUp() override {
        AgentTest::SetUp();
        g_seen = &seen;
        vesk_agent_set_event_cb(agent, on_event);
    }
    void TearDown() override {
        AgentTest::TearDown();
        g_seen = nullptr;
    }

    // The "show" texts and addresses of the presences sent, in order.
    std::vector<std::string> presences() {
        std::vector<std::string> out;
        for (const std::string& s : sent.stanzas) {
            Tree t = testagent::parse(s);
            if (std::string(iks_name(t.get())) != "presence") continue;
            const char* show = iks_find_cdata(t.get(), "show");
            out.push_back(std::string(iks_find_attrib(t.get(), "to")) + ":" + (show ? show : ""));
        }
        return out;
    }

    Seen seen;
};

TEST_F(ClusterAgent, JoinRequestSentAndAnswered) {
    ASSERT_EQ(vesk_cluster_join(agent, "g@cluster.vesk", 1), 0);
    Tree iq = last_sent();
    EXPECT_STREQ(iks_find_attrib(iq.get(), "type"), "set");
    EXPECT_STREQ(iks_find_attrib(iq.get(), "to"), "cluster.vesk");
    iks* q = iks_find(iq.get(), "query");
    EXPECT_STREQ(iks_find_attrib(q, "xmlns"), "vesk:cluster:join");
    iks* item = iks_find(q, "item");
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(iks_find_attrib(item, "jid"), "g@cluster.vesk");
    EXPECT_STREQ(iks_find_attrib(item, "subscription"), "member");
    vesk_cluster_join(agent, "g@cluster.vesk", 0);
    EXPECT_STREQ(
        iks_find_attrib(iks_find(iks_find(last_sent().get(), "query"), "item"), "subscription"),
        "none");

    sent.stanzas.clear();
    // Own role none, then pending: join state 1 and the online presence.
    feed("<iq type='set' from='cluster.vesk' id='j1'><query xmlns='vesk:cluster:join'>"
         "<item jid='g@cluster.vesk' subscription='pending'/></query></iq>");
    EXPECT_EQ(agent->clusters->join_state, 1);
    EXPECT_EQ(presences(), std::vector<std::string>{"g@cluster.vesk:online"});
    sent.stanzas.clear();
    feed("<iq type='set' from='cluster.vesk' id='j2'><query xmlns='vesk:cluster:join'>"
         "<item jid='g@cluster.vesk' subscription='member'/></query></iq>");
    EXPECT_EQ(presences(), std::vector<std::string>{"g@cluster.vesk:member"});
    sent.stanzas.clear();
    feed("<iq type='set' from='cluster.vesk' id='j3'><query xmlns='vesk:cluster:join'>"
         "<item jid='n@cluster.vesk' subscription='owner'/></query></iq>");
    EXPECT_EQ(presences(), std::vector<std::string>{"n@cluster.vesk:create"});
}

TEST_F(ClusterAgent, ListAnswerAnnouncesEveryGroupOnce) {
    feed("<iq type='result' from='cluster.vesk' id='l'><query xmlns='vesk:cluster:roomlist'>"
         "<item jid='room@cluster.vesk'/></query></iq>");
    feed("<iq type='result' from='cluster.vesk' id='m'><query xmlns='vesk:cluster:clusterlist'>"
         "<item jid='a@cluster.vesk' subscription='member'/>"
         "<item jid='b@cluster.vesk' subscription='owner'/></query></iq>");
    EXPECT_EQ(presences(),
              (std::vector<std::string>{"a@cluster.vesk:online", "b@cluster.vesk:online"}));
    sent.stanzas.clear();
    feed("<iq type='result' from='cluster.vesk' id='n'><query xmlns='vesk:cluster:clusterlist'>"
         "<item jid='a@cluster.vesk' subscription='member'/></query></iq>");
    EXPECT_TRUE(presences().empty());
}

TEST_F(ClusterAgent, JoinRequestOfSomebodyRaisesEventThree) {
    feed("<iq type='get' from='cluster.vesk' id='r'><query xmlns='vesk:cluster:join'>"
         "<item jid='5%g@cluster.vesk' status='let me in' nickname='Five'/></query></iq>");
    EXPECT_EQ(seen.codes, std::vector<int>{3});
    EXPECT_EQ(seen.words, (std::vector<std::string>{"5%g@cluster.vesk", "let me in", "Five"}));
}

TEST_F(ClusterAgent, GroupStanzasFromElsewhereAreNotTaken) {
    feed("<iq type='set' from='evil.example' id='x'><query xmlns='vesk:cluster:join'>"
         "<item jid='g@cluster.vesk' subscription='member'/></query></iq>");
    EXPECT_EQ(vesk_cluster_find(agent->clusters, "g@cluster.vesk"), nullptr);
}

TEST_F(ClusterAgent, RoomPresenceThroughTheAgent) {
    Tree list = testagent::parse("<query><item jid='lobby@conference.vesk'/></query>");
    vesk_chatrooms_on_list(agent->chatrooms, list.get());
    vesk_chatrooms_set_room_cb(agent->chatrooms, on_room);
    auto presence = [&](const std::string& xml) {
        Tree t = testagent::parse(xml);
        return vesk_chatrooms_on_presence(agent, vesk_iks::iks_packet(t.get()));
    };
    EXPECT_EQ(presence("<presence from='lobby@conference.vesk/me'/>"), 1);
    EXPECT_EQ(presence("<presence from='other@conference.vesk/me'/>"), 0);
    EXPECT_EQ(presence("<presence from='lobby@conference.vesk/me' type='unavailable'>"
                       "<x xmlns='http://jabber.org/protocol/muc#user'>"
                       "<item affiliation='outcast'><actor jid='boss@vesk'/>"
                       "<reason>spam</reason></item><status code='301'/></x></presence>"),
              1);
    EXPECT_EQ(seen.codes, std::vector<int>{6});
    EXPECT_EQ(seen.words, (std::vector<std::string>{"boss@vesk", "301", "spam"}));
    EXPECT_EQ(seen.rooms, (std::vector<int>{0, 0}));
    EXPECT_EQ(agent->chatrooms->rooms[0].occupant_count, 0);
}

} // namespace
