#include "vesksrc/vesk_cluster.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct ListDeleter {
    void operator()(vesk_clusterlist* l) const { vesk_clusterlist_free(l); }
};
using List = std::unique_ptr<vesk_clusterlist, ListDeleter>;

List make_list() {
    vesk_clusterlist* l = nullptr;
    EXPECT_EQ(vesk_clusterlist_init(&l), 0);
    return List(l);
}

std::vector<std::string> member_ids(const vesk_cluster* c) {
    std::vector<std::string> out;
    for (auto* m = vesk_cluster_first_member(c); m; m = m->next)
        out.push_back(m->jid);
    EXPECT_EQ(static_cast<int>(out.size()), c->member_count);
    return out;
}

TEST(ClusterCodes, RoleWords) {
    struct Case {
        const char* word;
        int code;
    };
    const Case cases[] = {
        {"owner", 7},     {"admin", 1}, {"au-member", 2}, {"member", 3}, {"pending", 4},
        {"blacklist", 5}, {"none", 6},  {"OWNER", 7},     {"Member", 3}, {"visitor", 0},
        {"", 0},          {nullptr, 0}, {"members", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vesk_cluster_role_code(c.word), c.code) << (c.word ? c.word : "null");
}

TEST(ClusterCodes, JoinStateForEveryPairOfRoles) {
    // Rows: role before; columns: new role 0..7.
    const int expected[8][8] = {
        /* 0 */ {0, 0, 0, 0, 0, 0, 0, 0},
        /* 1 admin */ {0, 0, 0, 0, 0, 0, 6, 0},
        /* 2 au-member */ {0, 0, 0, 0, 0, 0, 6, 0},
        /* 3 member */ {0, 0, 0, 0, 0, 0, 6, 0},
        /* 4 pending */ {0, 0, 0, 5, 0, 0, 4, 0},
        /* 5 blacklist */ {0, 0, 0, 0, 0, 0, 0, 0},
        /* 6 none */ {0, 0, 0, 2, 1, 0, 0, 3},
        /* 7 owner */ {0, 0, 0, 0, 0, 0, 6, 0},
    };
    for (int before = 0; before < 8; ++before)
        for (int now = 0; now < 8; ++now)
            EXPECT_EQ(vesk_cluster_join_state(before, now), expected[before][now])
                << before << " -> " << now;
}

TEST(Clusterlist, UpdateAppendsThenRenamesAndTracksJoinState) {
    List list = make_list();
    vesk_cluster* a =
        vesk_cluster_update(list.get(), "g1@cluster.vesk", "One", 3, 9, VESK_ROLE_PENDING, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->category, "");
    EXPECT_EQ(list->join_state, 1);
    EXPECT_EQ(list->last, a);
    vesk_cluster* b =
        vesk_cluster_update(list.get(), "g2@cluster.vesk", "Two", 0, 0, VESK_ROLE_MEMBER, "x");
    EXPECT_EQ(list->count, 2);
    EXPECT_EQ(list->first, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->total, 0);

    EXPECT_EQ(
        vesk_cluster_update(list.get(), "g1@cluster.vesk", "Uno", 4, 0, VESK_ROLE_MEMBER, "sport"),
        a);
    EXPECT_EQ(list->count, 2);
    EXPECT_EQ(list->join_state, 5);
    EXPECT_STREQ(a->name, "Uno");
    EXPECT_STREQ(a->category, "sport");
    EXPECT_EQ(a->online, 4);
    EXPECT_EQ(a->total, 9) << "a total of 0 keeps the old one";
    EXPECT_EQ(a->role, VESK_ROLE_MEMBER);
    EXPECT_EQ(vesk_cluster_update(list.get(), nullptr, "n", 0, 0, 0, nullptr), nullptr);
}

TEST(Clusterlist, LookupsUseTheTextBehindThePercentSign) {
    List list = make_list();
    vesk_cluster* c = vesk_cluster_update(list.get(), "g1@cluster.vesk", "One", 0, 0, 6, "");
    EXPECT_EQ(vesk_cluster_find(list.get(), "g1@cluster.vesk"), c);
    EXPECT_EQ(vesk_cluster_find(list.get(), "123%g1@cluster.vesk"), c);
    EXPECT_EQ(vesk_cluster_find(list.get(), "G1@cluster.vesk"), nullptr);
    EXPECT_EQ(vesk_cluster_find(list.get(), "g1@cluster.vesk%x"), nullptr);
    EXPECT_EQ(vesk_cluster_find_active(list.get(), "g1@cluster.vesk"), nullptr);
    c->active = 1;
    EXPECT_EQ(vesk_cluster_find_active(list.get(), "9%g1@cluster.vesk"), c);
}

TEST(Clusterlist, MembersAreAddedUpdatedAndRemoved) {
    List list = make_list();
    vesk_cluster* c = vesk_cluster_update(list.get(), "g@cluster.vesk", "G", 0, 0, 3, "");
    vesk_cluster_member* me = vesk_cluster_get_member(c, "1%g@cluster.vesk", "me", 3);
    ASSERT_NE(me, nullptr);
    vesk_cluster_get_member(c, "2%g@cluster.vesk", "ann", 1);
    EXPECT_EQ(vesk_cluster_get_member(c, "3%g@cluster.vesk", "gone", VESK_ROLE_NONE), nullptr)
        << "a standing group does not take members with role none";
    EXPECT_EQ(vesk_cluster_get_member(c, "1%g@cluster.vesk", "myself", 0), me);
    EXPECT_STREQ(me->name, "myself");
    EXPECT_EQ(me->role, 3) << "role 0 keeps the role";
    vesk_cluster_get_member(c, "1%g@cluster.vesk", nullptr, 7);
    EXPECT_STREQ(me->name, "myself");
    EXPECT_EQ(me->role, 7);
    EXPECT_EQ(member_ids(c), (std::vector<std::string>{"1%g@cluster.vesk", "2%g@cluster.vesk"}));

    vesk_cluster_set_kind(c, VESK_CLUSTER_KIND_ROOM);
    EXPECT_NE(vesk_cluster_get_member(c, "3%g@cluster.vesk", "guest", VESK_ROLE_NONE), nullptr);
    vesk_cluster_remove_member(c, "2%g@cluster.vesk");
    vesk_cluster_remove_member(c, "nobody");
    EXPECT_EQ(member_ids(c), (std::vector<std::string>{"1%g@cluster.vesk", "3%g@cluster.vesk"}));
    vesk_cluster_clear(c);
    EXPECT_EQ(member_ids(c), std::vector<std::string>{});
}

TEST(Clusterlist, MemberSettersHonourTheirMasks) {
    List list = make_list();
    vesk_cluster* c = vesk_cluster_update(list.get(), "g@cluster.vesk", "G", 0, 0, 3, "");
    vesk_cluster_member* m = vesk_cluster_get_member(c, "1%g@cluster.vesk", "m", 3);
    vesk_cluster_member_set_caps(m, 0, 1, 1, 4, 9);
    EXPECT_EQ(m->icon, 0);
    EXPECT_EQ(m->live_voice, 0);
    EXPECT_EQ(m->voice_message, 0);
    EXPECT_EQ(m->terminal_type, 4) << "the terminal type is always set";
    vesk_cluster_member_set_caps(m, 16 | 1 | 2, 5, 1, 2, 9);
    EXPECT_EQ(m->icon, 9);
    EXPECT_EQ(m->live_voice, 1);
    EXPECT_EQ(m->voice_message, 1);
    vesk_cluster_member_set_talk(m, 32, 1, 1);
    EXPECT_EQ(m->speak, 1);
    EXPECT_EQ(m->private_message, 0);
    vesk_cluster_member_set_talk(m, 64, 0, 1);
    EXPECT_EQ(m->speak, 1);
    EXPECT_EQ(m->private_message, 1);
    vesk_cluster_member_set_state(m, VESK_MEMBER_ENTERED);
    vesk_cluster_member_set_room(m, 42);
    EXPECT_EQ(m->state, VESK_MEMBER_ENTERED);
    EXPECT_EQ(m->room_id, 42);
}

std::string dump(const vesk_cluster_category* node) {
    std::string out;
    for (; node; node = node->next) {
        out += node->name;
        out += "(" + std::to_string(node->depth) + ")";
        if (node->child) out += "[" + dump(node->child) + "]";
        if (node->next) out += ",";
    }
    return out;
}

TEST(Clusterlist, CategoryTree) {
    struct Case {
        const char* text;
        const char* tree;
    };
    const Case cases[] = {
        {"a/b;a/c", "a(1)[b(2),c(2)]"},
        {"a/b;A/B/c;d", "a(1)[b(2)[c(3)]],d(1)"},
        {"x;;y/;/z", "x(1),y(1),z(1)"},
        {"", ""},
    };
    List list = make_list();
    for (const Case& c : cases) {
        ASSERT_EQ(vesk_cluster_categories_parse(list.get(), c.text), 0);
        EXPECT_EQ(dump(list->categories), c.tree) << c.text;
    }
    std::string longname(300, 'n');
    ASSERT_EQ(vesk_cluster_categories_parse(list.get(), longname.c_str()), 0);
    EXPECT_EQ(std::string(list->categories->name), std::string(127, 'n'));

    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "x/";
    ASSERT_EQ(vesk_cluster_categories_parse(list.get(), deep.c_str()), 0);
    int depth = 0;
    for (auto* n = list->categories; n; n = n->child)
        depth = n->depth;
    EXPECT_EQ(depth, 32);
}

} // namespace
