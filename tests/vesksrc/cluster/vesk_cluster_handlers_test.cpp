#include "iks_test_support.h"

#include "im/vesk_agent_record.h"
#include "vesksrc/vesk_audio_cache.h"
#include "vesksrc/vesk_cluster.h"
#include "vesksrc/vesk_iks.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_profile.h"
#include "vesksrc/vesk_url.h"
#include "vesksrc/vesk_vcard.h"
#include "vesksrc/vesk_voice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using iks_test::Tree;

struct Event {
    vesk_cluster* cluster;
    int code;
    void* arg;
};

struct ListEvent {
    int code;
    vesk_cluster* cluster;
};

std::vector<Event>* g_events;
std::vector<ListEvent>* g_list_events;

void on_cluster(vesk_cluster* c, int code, void* arg, vesk_userdata) {
    g_events->push_back({c, code, arg});
}
void on_list(vesk_clusterlist*, int code, vesk_cluster* c, vesk_userdata) {
    g_list_events->push_back({code, c});
}

class ClusterHandlers : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(vesk_clusterlist_init(&list), 0);
        g_events = &events;
        g_list_events = &list_events;
        vesk_clusterlist_set_cluster_cb(list, on_cluster);
        vesk_clusterlist_set_list_cb(list, on_list);
    }
    void TearDown() override {
        vesk_clusterlist_free(list);
        g_events = nullptr;
        g_list_events = nullptr;
    }

    // Parses the stanza and hands its packet to the handler; the tree stays
    // alive until the next call, like the stream's packet stack.
    ikspak* packet(const std::string& xml) {
        int err = 0;
        tree.reset(iks_tree(xml.c_str(), xml.size(), &err));
        EXPECT_EQ(err, IKS_OK) << xml;
        return vesk_iks::iks_packet(tree.get());
    }

    vesk_cluster* joined(const char* address, int kind = 0) {
        vesk_cluster* c = vesk_cluster_update(list, address, "G", 0, 0, VESK_ROLE_MEMBER, "");
        vesk_cluster_set_kind(c, kind);
        c->active = 1;
        return c;
    }

    std::vector<std::string> members(const vesk_cluster* c) {
        std::vector<std::string> out;
        for (auto* m = c->first; m; m = m->next)
            out.push_back(m->jid);
        EXPECT_EQ(static_cast<int>(out.size()), c->member_count);
        return out;
    }

    vesk_clusterlist* list = nullptr;
    Tree tree;
    std::vector<Event> events;
    std::vector<ListEvent> list_events;
};

TEST_F(ClusterHandlers, ClusterListItemsWithOnlineCountsAndKinds) {
    vesk_cluster_on_list(list, packet("<iq type='result' from='cluster.vesk'>"
                                      "<query xmlns='vesk:cluster:clusterlist'>"
                                      "<item jid='a@cluster.vesk' name='A' subscription='member'"
                                      " online='12/30'><group>sport</group></item>"
                                      "<item jid='b@cluster.vesk' name='B' online='12'/>"
                                      "</query></iq>"));
    vesk_cluster* a = vesk_cluster_find(list, "a@cluster.vesk");
    vesk_cluster* b = vesk_cluster_find(list, "b@cluster.vesk");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->online, 12);
    EXPECT_EQ(a->total, 30);
    EXPECT_STREQ(a->category, "sport");
    EXPECT_EQ(a->role, VESK_ROLE_MEMBER);
    EXPECT_EQ(a->kind, VESK_CLUSTER_KIND_GROUP);
    EXPECT_EQ(b->online, 0);
    EXPECT_EQ(b->total, 0);
    ASSERT_EQ(list_events.size(), 1u);
    EXPECT_EQ(list_events[0].code, VESK_CLUSTERLIST_EV_LIST);
    EXPECT_EQ(list_events[0].cluster, b);

    vesk_cluster_on_list(list, packet("<iq type='result' from='cluster.vesk'>"
                                      "<query xmlns='vesk:cluster:roomlist'>"
                                      "<item jid='a@cluster.vesk'/><item jid='r@cluster.vesk'/>"
                                      "</query></iq>"));
    EXPECT_EQ(a->kind, VESK_CLUSTER_KIND_GROUP) << "the first answer decides the kind";
    EXPECT_EQ(vesk_cluster_find(list, "r@cluster.vesk")->kind, VESK_CLUSTER_KIND_ROOM);
    vesk_cluster_on_list(list, packet("<iq type='result' from='game.vesk'>"
                                      "<query xmlns='vesk:game:roomlist'>"
                                      "<item jid='t@game.vesk'/></query></iq>"));
    EXPECT_EQ(vesk_cluster_find(list, "t@game.vesk")->kind, VESK_CLUSTER_KIND_GAME);
}

TEST_F(ClusterHandlers, JoinAnswersGiveTheirListEvents) {
    struct Step {
        const char* subscription;
        int join_state;
        int code;
    };
    const Step steps[] = {
        {"pending", 1, VESK_CLUSTERLIST_EV_LIST},  // none -> pending
        {"none", 4, VESK_CLUSTERLIST_EV_REFUSED},  // pending -> none
        {"member", 2, VESK_CLUSTERLIST_EV_JOINED}, // none -> member
        {"none", 6, VESK_CLUSTERLIST_EV_REMOVED},  // member -> none
        {"pending", 1, VESK_CLUSTERLIST_EV_LIST},
        {"member", 5, VESK_CLUSTERLIST_EV_JOINED}, // pending -> member
        {"admin", 0, VESK_CLUSTERLIST_EV_LIST},
    };
    for (const Step& s : steps) {
        list_events.clear();
        vesk_cluster_on_list(list, packet(std::string("<iq type='set' from='cluster.vesk'>"
                                                      "<query xmlns='vesk:cluster:join'>"
                                                      "<item jid='j@cluster.vesk' subscription='") +
                                          s.subscription + "'/></query></iq>"));
        EXPECT_EQ(list->join_state, s.join_state) << s.subscription;
        ASSERT_EQ(list_events.size(), 1u);
        EXPECT_EQ(list_events[0].code, s.code) << s.subscription;
        EXPECT_EQ(list_events[0].cluster, vesk_cluster_find(list, "j@cluster.vesk"));
    }
    list_events.clear();
    vesk_cluster_on_list(list, packet("<iq type='set' from='cluster.vesk'>"
                                      "<query xmlns='vesk:cluster:join'/></iq>"));
    ASSERT_EQ(list_events.size(), 1u);
    EXPECT_EQ(list_events[0].cluster, nullptr) << "no item, no cluster of an older answer";
}

TEST_F(ClusterHandlers, RolePushes) {
    vesk_cluster* c = joined("g@cluster.vesk");
    vesk_cluster_get_member(c, "1%g@cluster.vesk", "me", VESK_ROLE_MEMBER);
    vesk_cluster_get_member(c, "2%g@cluster.vesk", "ann", VESK_ROLE_MEMBER);
    auto push = [&](const char* jid, const char* role) {
        events.clear();
        vesk_cluster_on_role(list, packet(std::string("<iq type='set' from='cluster.vesk'>"
                                                      "<query xmlns='vesk:cluster:role'>"
                                                      "<item jid='") +
                                          jid + "' role='" + role +
                                          "'><reason>why</reason></item></query></iq>"));
    };
    push("2%g@cluster.vesk", "admin");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, VESK_CLUSTER_EV_ROLE);
    EXPECT_STREQ(static_cast<const char*>(events[0].arg), "why");
    EXPECT_EQ(vesk_cluster_find_member(c, "2%g@cluster.vesk")->role, VESK_ROLE_ADMIN);
    EXPECT_EQ(c->role, VESK_ROLE_MEMBER);

    push("1%g@cluster.vesk", "owner");
    EXPECT_EQ(c->role, VESK_ROLE_OWNER);
    EXPECT_EQ(c->first->role, VESK_ROLE_OWNER);

    push("9%g@cluster.vesk", "none");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, VESK_CLUSTER_EV_ROLE);

    push("9%g@cluster.vesk", "admin");
    EXPECT_EQ(c->role, VESK_ROLE_OWNER) << "someone outside the list is not the user";

    push("1%g@cluster.vesk", "blacklist");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, VESK_CLUSTER_EV_REMOVED);
    EXPECT_EQ(members(c), (std::vector<std::string>{"1%g@cluster.vesk", "2%g@cluster.vesk"}));

    push("2%g@cluster.vesk", "none");
    EXPECT_EQ(events[0].code, VESK_CLUSTER_EV_ROLE);
    EXPECT_EQ(members(c), (std::vector<std::string>{"1%g@cluster.vesk"}));

    push("1%other@cluster.vesk", "none");
    EXPECT_TRUE(events.empty()) << "unknown cluster";
}

TEST_F(ClusterHandlers, ClusterAndMemberVcards) {
    vesk_cluster* c = joined("g@cluster.vesk");
    vesk_cluster_get_member(c, "1%g@cluster.vesk", "me", VESK_ROLE_MEMBER);
    vesk_cluster_on_vcard(list, packet("<iq type='result' from='g@cluster.vesk'>"
                                       "<query xmlns='vcard-temp'><NICKNAME>Band</NICKNAME>"
                                       "<AUTH>auth</AUTH></query></iq>"));
    ASSERT_NE(c->vcard, nullptr);
    EXPECT_STREQ(c->vcard->address, "g@cluster.vesk");
    EXPECT_STREQ(c->vcard->nickname, "Band");
    EXPECT_EQ(c->vcard->admission, VESK_ADMISSION_AUTH);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, VESK_CLUSTER_EV_VCARD);

    events.clear();
    vesk_cluster_on_vcard(list, packet("<iq type='result' from='1%g@cluster.vesk'>"
                                       "<query xmlns='vcard-temp'><NICKNAME>Me</NICKNAME>"
                                       "<SEX>f</SEX></query></iq>"));
    ASSERT_NE(c->first->summary, nullptr);
    EXPECT_EQ(c->first->summary->sex, VESK_SEX_FEMALE);
    EXPECT_STREQ(c->first->summary->nickname, "Me");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, VESK_CLUSTER_EV_MEMBER_VCARD);
    EXPECT_EQ(events[0].arg, c->first);

    events.clear();
    vesk_cluster_on_vcard(list, packet("<iq type='result' from='7%g@cluster.vesk'>"
                                       "<query xmlns='vcard-temp'/></iq>"));
    vesk_cluster_on_vcard(list, packet("<iq type='result' from='x@cluster.vesk'>"
                                       "<query xmlns='vcard-temp'/></iq>"));
    EXPECT_TRUE(events.empty()) << "unknown member and unknown cluster change nothing";
}

TEST_F(ClusterHandlers, PresenceOfMembers) {
    vesk_cluster* c = joined("g@cluster.vesk");
    struct Step {
        const char* what;
        std::string stanza;
        int code;
        std::vector<std::string> after;
    };
    const std::string from = "<presence from='1%g@cluster.vesk/r'";
    const Step steps[] = {
        {"enters",
         from + "><name>me</name><role>member</role><show>enter</show>"
                "<v_msg>yes</v_msg><wap>yes</wap><icon>4</icon><roomid>17</roomid>"
                "<speak>yes</speak></presence>",
         VESK_CLUSTER_EV_MEMBERS,
         {"1%g@cluster.vesk"}},
        {"another",
         "<presence from='2%g@cluster.vesk'><role>member</role></presence>",
         VESK_CLUSTER_EV_MEMBERS,
         {"1%g@cluster.vesk", "2%g@cluster.vesk"}},
        {"away in a standing group stays",
         "<presence type='unavailable' from='2%g@cluster.vesk'/>",
         VESK_CLUSTER_EV_MEMBERS,
         {"1%g@cluster.vesk", "2%g@cluster.vesk"}},
        {"leaves with role none",
         "<presence type='unavailable' from='2%g@cluster.vesk'><role>none</role></presence>",
         VESK_CLUSTER_EV_MEMBERS,
         {"1%g@cluster.vesk"}},
        {"speak and prvtmsg reset the list",
         "<presence from='3%g@cluster.vesk'><role>admin</role><speak>no</speak>"
         "<prvtmsg>yes</prvtmsg></presence>",
         VESK_CLUSTER_EV_RESET,
         {"3%g@cluster.vesk"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        events.clear();
        vesk_cluster_on_presence(list, packet(s.stanza));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].code, s.code);
        EXPECT_EQ(members(c), s.after);
        if (s.code == VESK_CLUSTER_EV_MEMBERS && s.after.size() == 1) {
            vesk_cluster_member* me = c->first;
            EXPECT_STREQ(me->name, "me");
            EXPECT_EQ(me->state, VESK_MEMBER_ENTERED);
            EXPECT_EQ(me->voice_message, 1);
            EXPECT_EQ(me->terminal_type, 5);
            EXPECT_EQ(me->icon, 4);
            EXPECT_EQ(me->room_id, 17);
            EXPECT_EQ(me->speak, 1);
        }
    }
    vesk_cluster_member* admin = c->first;
    EXPECT_EQ(admin->private_message, 1);
    EXPECT_EQ(admin->state, VESK_MEMBER_AVAILABLE);

    vesk_cluster* room = joined("r@cluster.vesk", VESK_CLUSTER_KIND_ROOM);
    vesk_cluster_on_presence(list, packet("<presence from='5%r@cluster.vesk'/>"));
    vesk_cluster_on_presence(list,
                             packet("<presence type='unavailable' from='5%r@cluster.vesk'/>"));
    EXPECT_EQ(members(room), std::vector<std::string>{});

    vesk_cluster* idle = vesk_cluster_update(list, "i@cluster.vesk", "I", 0, 0, 3, "");
    events.clear();
    vesk_cluster_on_presence(list, packet("<presence from='5%i@cluster.vesk'/>"));
    EXPECT_TRUE(events.empty()) << "a cluster that is not active ignores presence";
    EXPECT_EQ(idle->member_count, 0);
}

TEST_F(ClusterHandlers, MemberListStopsAtTheFirstOtherChild) {
    vesk_cluster* c = joined("g@cluster.vesk");
    vesk_cluster_on_members(list, packet("<iq type='result' from='g@cluster.vesk'>"
                                         "<query xmlns='jabber:cluster:roster'>"
                                         "<item jid='1%g@cluster.vesk' name='me' role='owner'"
                                         " icon='9'/>"
                                         "<item jid='2%g@cluster.vesk' name='ann' role='member'/>"
                                         "<note/><item jid='3%g@cluster.vesk' role='member'/>"
                                         "</query></iq>"));
    EXPECT_EQ(members(c), (std::vector<std::string>{"1%g@cluster.vesk", "2%g@cluster.vesk"}));
    EXPECT_EQ(c->first->role, VESK_ROLE_OWNER);
    EXPECT_EQ(c->first->icon, 9);
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(ClusterHandlers, BulletinNotifyAndCategory) {
    vesk_cluster* c = joined("g@cluster.vesk");
    vesk_cluster_on_bulletin(list, packet("<iq type='set' from='g@cluster.vesk'>"
                                          "<query xmlns='vesk:cluster:bulletin'/></iq>"));
    c->active = 0;
    vesk_cluster_on_bulletin(list, packet("<iq type='set' from='g@cluster.vesk'>"
                                          "<query xmlns='vesk:cluster:bulletin'/></iq>"));
    vesk_cluster_on_notify(list, packet("<iq type='set' from='g@cluster.vesk'>"
                                        "<query xmlns='vesk:cluster:notify'/></iq>"));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, VESK_CLUSTER_EV_BULLETIN);
    EXPECT_EQ(events[1].code, VESK_CLUSTER_EV_NOTIFY);

    vesk_cluster_on_category(list, packet("<iq type='result' from='cluster.vesk'>"
                                          "<query xmlns='vesk:cluster:category'>"
                                          "<CATEGORY>a/b;a/c</CATEGORY></query></iq>"));
    ASSERT_NE(list->categories, nullptr);
    EXPECT_STREQ(list->categories->name, "a");
    EXPECT_EQ(list->categories->next, nullptr);
    ASSERT_NE(list->categories->child, nullptr);
    EXPECT_STREQ(list->categories->child->name, "b");
    EXPECT_EQ(list->categories->child->depth, 2);
    EXPECT_STREQ(list->categories->child->next->name, "c");
}

class ClusterMessages : public ClusterHandlers {
  protected:
    void SetUp() override {
        ClusterHandlers::SetUp();
        ASSERT_EQ(vesk_url_init(&url), 0);
    }
    void TearDown() override {
        vesk_url_free(url);
        ClusterHandlers::TearDown();
    }
    vesk_msg* message(const std::string& xml) {
        return vesk_msg_from_packet("cluster.vesk", packet(xml), url);
    }
    vesk_url* url = nullptr;
};

TEST_F(ClusterMessages, FiledWithTheirClusterAndMarkedOwn) {
    vesk_cluster* c = joined("g@cluster.vesk");
    vesk_cluster_get_member(c, "1%g@cluster.vesk", "me", VESK_ROLE_MEMBER);

    vesk_msg* theirs = message("<message type='groupchat' from='2%g@cluster.vesk'>"
                               "<body>hi</body></message>");
    ASSERT_NE(theirs, nullptr);
    ASSERT_EQ(vesk_cluster_file_message(list, theirs), 1);
    EXPECT_FALSE(theirs->flags & VESK_MSG_OWN);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, VESK_CLUSTER_EV_MESSAGE);

    vesk_msg* mine = message("<message type='groupchat' from='1%g@cluster.vesk'><body>x</body>"
                             "</message>");
    ASSERT_EQ(vesk_cluster_file_message(list, mine), 1);
    EXPECT_TRUE(mine->flags & VESK_MSG_OWN);

    vesk_msg* sent = message("<message type='groupchat' to='x@cluster.vesk;g@cluster.vesk'>"
                             "<body>y</body></message>");
    ASSERT_NE(sent, nullptr);
    ASSERT_EQ(vesk_cluster_file_message(list, sent), 1);
    EXPECT_STREQ(sent->sender, "1%g@cluster.vesk");
    EXPECT_EQ(vesk_cluster_message_count(c), 3);
    EXPECT_EQ(vesk_cluster_message_get(c, 2), sent);

    vesk_msg* stray = message("<message type='groupchat' from='1%nowhere@cluster.vesk'/>");
    EXPECT_EQ(vesk_cluster_file_message(list, stray), 0);
    vesk_msg_destroy(stray);
}

TEST_F(ClusterMessages, WithoutSenderBeforeTheMemberListArrived) {
    vesk_cluster* c = joined("g@cluster.vesk");
    vesk_msg* sent = message("<message type='groupchat' to='g@cluster.vesk'><body>y</body>"
                             "</message>");
    ASSERT_NE(sent, nullptr);
    ASSERT_EQ(vesk_cluster_file_message(list, sent), 1);
    EXPECT_EQ(vesk_msg_get_sender(sent), std::string(""));
    EXPECT_EQ(vesk_cluster_message_count(c), 1);

    vesk_msg* plain = message("<message type='chat' from='1@vesk'><body>z</body></message>");
    EXPECT_EQ(vesk_cluster_file_message(list, plain), 0) << "not a cluster message";
    vesk_msg_destroy(plain);
    vesk_cluster_clear(c);
    EXPECT_EQ(vesk_cluster_message_count(c), 0);
}

// A member list reset frees the cluster's messages: the user's voice message
// being sent to the cluster must not stay in the send cache.
TEST_F(ClusterMessages, ResetLetsTheSendCacheGoOfTheFreedMessages) {
    vesk_agent* agent = nullptr;
    ASSERT_EQ(vesk_agent_init(&agent), 0);
    vesk_clusterlist_set_agent(list, agent);
    vesk_cluster* c = joined("g@cluster.vesk");
    vesk_msg* voice = message("<message type='groupchat' to='g@cluster.vesk'><body>v</body>"
                              "</message>");
    ASSERT_EQ(vesk_cluster_file_message(list, voice), 1);
    vesk_audio_cache_open(agent->send_cache, voice);
    agent->voice_sequence = 1;

    vesk_cluster_on_presence(list, packet("<presence from='3%g@cluster.vesk'><role>admin</role>"
                                          "<speak>no</speak><prvtmsg>yes</prvtmsg></presence>"));
    EXPECT_EQ(vesk_cluster_message_count(c), 0);
    EXPECT_EQ(agent->send_cache->owner, nullptr);
    EXPECT_EQ(vesk_agent_voice_end(agent), nullptr);
    vesk_clusterlist_set_agent(list, nullptr);
    vesk_agent_free(agent);
}

} // namespace
