#include "iks_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vesksrc/vesk_contacts.h"

namespace {

int g_calls = 0;
vesk_contacts* g_seen = nullptr;
vesk_userdata g_ud = 0;

void on_roster(vesk_contacts* list, vesk_userdata ud) {
    ++g_calls;
    g_seen = list;
    g_ud = ud;
}

class ContactsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(vesk_contacts_init(nullptr, &list), 0);
        vesk_contacts_set_cb(list, on_roster);
        vesk_contacts_set_user(list, 77);
        g_calls = 0;
        g_seen = nullptr;
    }
    void TearDown() override { vesk_contacts_free(list); }

    int update(const std::string& items, const char* ns = "jabber:iq:roster") {
        std::string xml = std::string("<query xmlns='") + ns + "'>" + items + "</query>";
        int err = 0;
        iks_test::Tree q(iks_tree(xml.c_str(), 0, &err));
        EXPECT_NE(q, nullptr) << xml;
        return vesk_contacts_update(list, q.get(), ns);
    }

    std::vector<std::string> group_names() const {
        std::vector<std::string> names;
        for (vesk_group* g = list->groups.first; g; g = g->next)
            names.push_back(g->name);
        return names;
    }

    std::vector<std::string> members(const char* group) const {
        std::vector<std::string> ids;
        vesk_group* g = vesk_contacts_find_group(list, group);
        for (vesk_contact* c = g ? g->first : nullptr; c; c = c->next)
            ids.push_back(c->identifier);
        return ids;
    }

    vesk_contacts* list = nullptr;
};

TEST_F(ContactsTest, InitMakesTheSpecialGroupsInOrder) {
    EXPECT_EQ(group_names(), (std::vector<std::string>{VESK_GROUP_BUDDIES, VESK_GROUP_STRANGERS,
                                                       VESK_GROUP_BLACKLIST}));
    EXPECT_EQ(list->groups.first->kind, VESK_GROUP_KIND_BUDDIES);
    EXPECT_EQ(list->groups.first->expanded, 1);
    EXPECT_EQ(list->groups.first->next->kind, VESK_GROUP_KIND_STRANGERS);
    EXPECT_EQ(list->groups.first->next->next->kind, VESK_GROUP_KIND_BLACKLIST);
}

TEST_F(ContactsTest, RosterItemsFindTheirGroups) {
    ASSERT_EQ(
        update("<item jid='1@vesk' name='Ann' subscription='both'><group>Friends</group></item>"
               "<item jid='2@vesk' subscription='to' descr='d2'/>"
               "<item jid='3@vesk' status='block'/>"
               "<item jid='4@vesk' subscription='none' ask='subscribe'/>"
               "<item jid='5@vesk' subscription='both' cast='yes'><group></group></item>"),
        0);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_seen, list);
    EXPECT_EQ(g_ud, 77u);
    EXPECT_EQ(members(" Friends"), std::vector<std::string>{"1@vesk"});
    EXPECT_EQ(members(VESK_GROUP_BUDDIES),
              (std::vector<std::string>{"2@vesk", "4@vesk", "5@vesk"}));
    EXPECT_EQ(members(VESK_GROUP_BLACKLIST), std::vector<std::string>{"3@vesk"});

    vesk_contact* ann = vesk_contacts_find(list, "1@vesk");
    EXPECT_STREQ(ann->nickname, "Ann");
    EXPECT_EQ(ann->kind_class, VESK_CLASS_BUDDY);
    EXPECT_EQ(vesk_contacts_find_group(list, " Friends")->kind, VESK_GROUP_KIND_ORDINARY);
    EXPECT_STREQ(vesk_contacts_find(list, "2@vesk")->descr, "d2");
    EXPECT_EQ(vesk_contacts_find(list, "3@vesk")->kind_class, VESK_CLASS_BLACKLIST);
    EXPECT_EQ(vesk_contacts_find(list, "4@vesk")->kind_class, VESK_CLASS_ASK);
    EXPECT_EQ(vesk_contacts_find(list, "5@vesk")->cast_flag, 1);
    EXPECT_EQ(vesk_contacts_group_of(list, "1@vesk"), vesk_contacts_find_group(list, " Friends"));
    EXPECT_EQ(list->groups.count, 4);
}

TEST_F(ContactsTest, BlockedContactIsForcedOffline) {
    update("<item jid='3@vesk' subscription='both'/>");
    vesk_contacts_find(list, "3@vesk")->status = 1;
    update("<item jid='3@vesk' status='block'/>");
    vesk_contact* c = vesk_contacts_find(list, "3@vesk");
    EXPECT_EQ(c->status, 0);
    EXPECT_EQ(c->kind_class, VESK_CLASS_BLACKLIST);
    EXPECT_EQ(members(VESK_GROUP_BUDDIES), std::vector<std::string>{});
    // An unblock ("status" other than block, no group) takes it off the list.
    update("<item jid='3@vesk' status='unblock'/>");
    EXPECT_EQ(vesk_contacts_find(list, "3@vesk"), nullptr);
    update("<item jid='8@vesk' status='unblock'/>");
    EXPECT_EQ(vesk_contacts_find(list, "8@vesk"), nullptr);
}

TEST_F(ContactsTest, NoneOrFromRemovesKnownContactsAndStopsAtUnknownOnes) {
    update("<item jid='1@vesk' subscription='both'><group>G</group></item>"
           "<item jid='2@vesk' subscription='both'/>");
    g_calls = 0;
    update("<item jid='1@vesk' subscription='from'/>"
           "<item jid='9@vesk' subscription='none'/>"
           "<item jid='2@vesk' subscription='none'/>");
    EXPECT_EQ(g_calls, 0); // stopped at 9@vesk
    EXPECT_EQ(vesk_contacts_find(list, "1@vesk"), nullptr);
    EXPECT_EQ(vesk_contacts_find_group(list, " G"), nullptr);
    EXPECT_NE(vesk_contacts_find(list, "2@vesk"), nullptr);

    update("<item jid='3@vesk' status='block'/>");
    g_calls = 0;
    update("<item jid='3@vesk' subscription='none'/><item jid='2@vesk' subscription='none'/>");
    EXPECT_EQ(g_calls, 0);
    EXPECT_NE(vesk_contacts_find(list, "3@vesk"), nullptr);
    EXPECT_NE(vesk_contacts_find(list, "2@vesk"), nullptr);
}

TEST_F(ContactsTest, ZoneAndExchangeItems) {
    update("<item jid='z1@vesk' type='cast'><group>Zone</group>"
           "<x xmlns='vesk:form' type='wap' extype='sub'/><x xmlns='vesk:form' type='msg'/></item>"
           "<item jid='z2@vesk' type='show'><group>Zone</group></item>",
           "jabber:iq:veskzone");
    vesk_group* zone = vesk_contacts_find_group(list, "Zone");
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->kind, VESK_GROUP_KIND_ZONE);
    EXPECT_EQ(list->groups.zone, 0);
    vesk_contact* z1 = vesk_contacts_find(list, "z1@vesk");
    EXPECT_EQ(z1->kind_class, VESK_CLASS_ZONE);
    EXPECT_EQ(z1->status, 1);
    EXPECT_EQ(z1->cast_type, 1);
    EXPECT_EQ(vesk_contacts_find(list, "z2@vesk")->cast_type, 2);
    ASSERT_NE(z1->forms, nullptr);
    EXPECT_EQ(z1->forms->type, VESK_FORM_WAP);
    ASSERT_NE(z1->forms->next, nullptr);
    EXPECT_EQ(z1->forms->next->type, VESK_FORM_MSG);
    EXPECT_EQ(zone->online_count, 2);

    update("<item jid='x1@vesk'><group>Swap</group></item>", "jabber:x:roster");
    EXPECT_EQ(vesk_contacts_find_group(list, "Swap")->kind, VESK_GROUP_KIND_EXCHANGE);
    EXPECT_EQ(vesk_contacts_find(list, "x1@vesk")->kind_class, VESK_CLASS_EXCHANGE);
}

TEST_F(ContactsTest, MovingUnlinksFromTheOldGroupFirst) {
    update("<item jid='a' subscription='both'><group>G</group></item>"
           "<item jid='b' subscription='both'><group>G</group></item>"
           "<item jid='c' subscription='both'><group>G</group></item>");
    vesk_group* h = vesk_contacts_get_group(list, "H");
    // Moving a middle member must leave both chains whole.
    vesk_contacts_move(list, vesk_contacts_find(list, "b"), h);
    EXPECT_EQ(members(" G"), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(members("H"), std::vector<std::string>{"b"});
    EXPECT_EQ(vesk_contacts_find_group(list, " G")->member_count, 2);
    vesk_contacts_move(list, vesk_contacts_find(list, "a"), h);
    vesk_contacts_move(list, vesk_contacts_find(list, "c"), h);
    EXPECT_EQ(members("H"), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(vesk_contacts_find_group(list, " G"), nullptr); // emptied ordinary group goes

    vesk_contacts_add_stranger(list, "s");
    vesk_contacts_move(list, vesk_contacts_find(list, "s"), h);
    EXPECT_NE(vesk_contacts_find_group(list, VESK_GROUP_STRANGERS), nullptr); // special stays
    // Same group: nothing changes.
    vesk_contacts_move(list, vesk_contacts_find(list, "s"), h);
    EXPECT_EQ(members("H"), (std::vector<std::string>{"b", "a", "c", "s"}));
}

TEST_F(ContactsTest, RecountDropsEmptyGroupsBeforeCounting) {
    vesk_contacts_get_group(list, "Empty1");
    vesk_contacts_get_group(list, "Empty2");
    update("<item jid='a' subscription='both'><group>Full</group></item>"
           "<item jid='b' subscription='both'><group>Full</group></item>");
    vesk_contacts_find(list, "a")->status = 3;
    vesk_contacts_find(list, "b")->status = 7;
    vesk_contacts_recount(list);
    EXPECT_EQ(group_names(), (std::vector<std::string>{VESK_GROUP_BUDDIES, VESK_GROUP_STRANGERS,
                                                       VESK_GROUP_BLACKLIST, " Full"}));
    EXPECT_EQ(list->groups.count, 4);
    vesk_group* full = vesk_contacts_find_group(list, " Full");
    EXPECT_EQ(full->member_count, 2);
    EXPECT_EQ(full->online_count, 1);
}

TEST_F(ContactsTest, GroupOperations) {
    update("<item jid='a' subscription='both'><group>Old</group></item>"
           "<item jid='b' subscription='both'><group>Old</group></item>"
           "<item jid='c' subscription='both'/>");
    vesk_contacts_move_group(list, " Old", " New");
    EXPECT_EQ(vesk_contacts_find_group(list, " Old"), nullptr);
    EXPECT_EQ(members(" New"), (std::vector<std::string>{"a", "b"}));
    vesk_contacts_move_group(list, VESK_GROUP_BUDDIES, " New");
    EXPECT_EQ(members(" New"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_NE(vesk_contacts_find_group(list, VESK_GROUP_BUDDIES), nullptr);

    EXPECT_EQ(vesk_contacts_remove_group(list, " New"), 1);
    EXPECT_EQ(vesk_contacts_find(list, "a"), nullptr);
    EXPECT_EQ(vesk_contacts_remove_group(list, " New"), 0);
    vesk_contacts_add_stranger(list, "s");
    EXPECT_EQ(vesk_contacts_remove_group(list, VESK_GROUP_STRANGERS), 1);
    EXPECT_NE(vesk_contacts_find_group(list, VESK_GROUP_STRANGERS), nullptr);
    EXPECT_EQ(vesk_contacts_get_group(list, nullptr), nullptr);

    update("<item jid='q' subscription='both'><group>X</group></item>");
    strcpy(list->stamp1, "2020-01-01 00:00:00");
    vesk_contacts_clear(list);
    EXPECT_EQ(list->groups.count, 3);
    EXPECT_EQ(vesk_contacts_find(list, "q"), nullptr);
    EXPECT_STREQ(list->stamp1, "2006-01-01 00:00:00");
}

TEST_F(ContactsTest, StrangersAndContactRecords) {
    EXPECT_EQ(vesk_contacts_add_stranger(list, "s@vesk"), 0);
    EXPECT_EQ(vesk_contacts_add_stranger(list, "s@vesk"), 0);
    EXPECT_EQ(members(VESK_GROUP_STRANGERS), std::vector<std::string>{"s@vesk"});
    EXPECT_EQ(vesk_contacts_find(list, "s@vesk")->kind_class, VESK_CLASS_STRANGER);

    EXPECT_EQ(vesk_contacts_get_contact(list, "", "n"), nullptr);
    vesk_contact* known = vesk_contacts_get_contact(list, "s@vesk", "Sam");
    EXPECT_STREQ(known->nickname, "Sam");
    vesk_contact_set_descr(known, "abc");
    char* before = known->descr;
    vesk_contact_set_descr(known, "xyz");
    EXPECT_EQ(known->descr, before); // same length: same block
    EXPECT_STREQ(known->descr, "xyz");
    EXPECT_EQ(vesk_contacts_find(list, "S@vesk"), nullptr); // exact, case-sensitive
}

TEST_F(ContactsTest, Selection) {
    update("<item jid='a' subscription='both'><group>G</group></item>"
           "<item jid='b' subscription='both'><group>G</group></item>"
           "<item jid='c' subscription='both'/>");
    vesk_group_set_selected(vesk_contacts_find_group(list, " G"), 1);
    vesk_contact_set_selected(vesk_contacts_find(list, "c"), 1);
    EXPECT_EQ(vesk_contacts_count_selected(list), 3);
    vesk_contact_set_selected(vesk_contacts_find(list, "a"), 0);
    EXPECT_EQ(vesk_contacts_count_selected(list), 2);
    vesk_contacts_clear_selection(list);
    EXPECT_EQ(vesk_contacts_count_selected(list), 0);
    EXPECT_EQ(vesk_contacts_find_group(list, " G")->selected, 0);
}

TEST_F(ContactsTest, OneUpdateMovesContactsAsSeparateMovesWould) {
    update("<item jid='a' subscription='both'><group>G</group></item>"
           "<item jid='b' subscription='both'><group>G</group></item>"
           "<item jid='c' subscription='both'><group>G</group></item>"
           "<item jid='d' subscription='both'><group>H</group></item>"
           "<item jid='e' subscription='both'/>");
    // Middle and head leave G, G empties and goes, K empties and goes, G comes
    // back behind H; the head of H leaves the list.
    ASSERT_EQ(update("<item jid='b' subscription='both'><group>H</group></item>"
                     "<item jid='a' subscription='both'><group>H</group></item>"
                     "<item jid='c' subscription='both'><group>K</group></item>"
                     "<item jid='d' subscription='none'/>"
                     "<item jid='c' name='Cy' subscription='both'><group>G</group></item>"
                     "<item jid='e' subscription='both'><group>G</group></item>"
                     "<item jid='f' subscription='both'><group>H</group></item>"
                     "<item jid='f' subscription='both'><group>H</group></item>"),
              0);
    EXPECT_EQ(group_names(), (std::vector<std::string>{VESK_GROUP_BUDDIES, VESK_GROUP_STRANGERS,
                                                       VESK_GROUP_BLACKLIST, " H", " G"}));
    EXPECT_EQ(members(" H"), (std::vector<std::string>{"b", "a", "f"}));
    EXPECT_EQ(members(" G"), (std::vector<std::string>{"c", "e"}));
    EXPECT_EQ(members(VESK_GROUP_BUDDIES), std::vector<std::string>{});
    EXPECT_EQ(vesk_contacts_find(list, "d"), nullptr);
    EXPECT_STREQ(vesk_contacts_find(list, "c")->nickname, "Cy");
    EXPECT_EQ(vesk_contacts_find_group(list, " H")->member_count, 3);
    EXPECT_EQ(vesk_contacts_find_group(list, " G")->member_count, 2);
    EXPECT_EQ(list->groups.count, 5);
}

TEST_F(ContactsTest, ALargeRosterKeepsDocumentOrderAndCounts) {
    constexpr int kContacts = 20000;
    auto roster = [](int shift) {
        std::string items;
        for (int i = 0; i < kContacts; ++i)
            items += "<item jid='" + std::to_string(i) + "' subscription='both'><group>G" +
                     std::to_string((i + shift) % 3) + "</group></item>";
        return items;
    };
    auto expected = [](int shift, int group) {
        std::vector<std::string> ids;
        for (int i = 0; i < kContacts; ++i)
            if ((i + shift) % 3 == group) ids.push_back(std::to_string(i));
        return ids;
    };
    ASSERT_EQ(update(roster(0)), 0);
    ASSERT_EQ(update(roster(0)), 0); // the same again changes nothing
    for (int g = 0; g < 3; ++g) {
        std::string name = " G" + std::to_string(g);
        EXPECT_EQ(members(name.c_str()), expected(0, g)) << name;
        EXPECT_EQ(vesk_contacts_find_group(list, name.c_str())->member_count,
                  expected(0, g).size());
    }
    // Every contact changes group: each lands at its new group's end in turn.
    ASSERT_EQ(update(roster(1)), 0);
    for (int g = 0; g < 3; ++g) {
        std::string name = " G" + std::to_string(g);
        EXPECT_EQ(members(name.c_str()), expected(1, g)) << name;
    }
    EXPECT_EQ(list->groups.count, 6);
}

} // namespace
