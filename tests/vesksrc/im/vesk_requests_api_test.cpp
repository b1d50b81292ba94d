#include "im/vesk_agent_record.h"
#include "vesk_requests_test.h"

#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_cluster.h"
#include "vesksrc/vesk_config.h"
#include "vesksrc/vesk_msg.h"

namespace {

using namespace requests_test;

TEST_F(Requests, GroupMembersAreNamedByTheirGroup) {
    vesk_cluster* c =
        vesk_cluster_update(agent->clusters, "55@cluster.vesk", "G", 0, 0, VESK_ROLE_MEMBER, "");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(vesk_cluster_get_member(c, "300%55@cluster.vesk", "Nick", VESK_ROLE_MEMBER), nullptr);
    EXPECT_STREQ(vesk_agent_get_name_of(agent, "300%55@cluster.vesk"), "Nick");
    EXPECT_STREQ(vesk_agent_get_name_of(agent, "301%55@cluster.vesk"), "301%55@cluster.vesk");
    vesk_msg group_msg = {};
    group_msg.flags = VESK_MSG_CLUSTER;
    group_msg.sender = const_cast<char*>("55@cluster.vesk");
    group_msg.name = const_cast<char*>("Member nick");
    EXPECT_STREQ(vesk_agent_get_sender_name(agent, &group_msg), "Member nick");
}

TEST_F(Requests, AccountNamesAndContactCapabilities) {
    // Kind 2 is the "d" field, kind 3 the "c" field.
    ASSERT_EQ(vesk_agent_set_config(agent, 2, "yahoo-name"), 0);
    ASSERT_EQ(vesk_agent_set_config2(agent, 2, "pw2"), 0);
    EXPECT_STREQ(vesk_config_field(agent->config, 'd'), "yahoo-name");
    EXPECT_STREQ(vesk_config_secret(agent->config, VESK_CONFIG_SECRET2), "pw2");
    EXPECT_STREQ(vesk_agent_get_config(agent, 2), "yahoo-name");
    EXPECT_STREQ(vesk_agent_get_config(agent, 3), "");
    EXPECT_EQ(vesk_agent_set_config(agent, 4, "x"), -1);
    EXPECT_STREQ(vesk_agent_get_config(agent, 4), "");

    feed("<presence from='200@vesk/pc'><icon>4</icon><v_stream>yes</v_stream><v_msg>no</v_msg>"
         "<kjava>yes</kjava></presence>");
    vesk_contact* bob = vesk_agent_find_contact(agent, "200@vesk");
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(vesk_contact_get_presence(bob), 1);
    EXPECT_EQ(vesk_record_get_b4(bob), 4);
    EXPECT_EQ(vesk_record_get_b5(bob), 1);
    EXPECT_EQ(vesk_record_get_b6(bob), 0);
    int (*const kinds[])(const vesk_contact*) = {vesk_record_is_kind1, vesk_record_is_kind2,
                                                 vesk_record_is_kind3, vesk_record_is_kind4,
                                                 vesk_record_is_kind5, vesk_record_is_kind6};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(kinds[k](bob), k == 2 ? 1 : 0) << "kind " << k + 1;
    bob->cast_flag = 1;
    EXPECT_EQ(vesk_record_get_b9(bob), 1);
    vesk_record_clear_b9(bob);
    EXPECT_EQ(vesk_record_get_b9(bob), 0);
    EXPECT_STREQ(vesk_record_get6(bob), "");
}

} // namespace
