// The UI roster rebuilt from the library's roster, fed as roster stanzas to a
// real agent: group names without the library's leading blank, the special
// groups, groups kept without members, expanded flags kept, online first.
#include "main/roster_rebuild.h"

#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << text.toStdString();
}

namespace {

// Claims the full length as sent, so the agent runs without a socket and its output is dropped.
int Swallow(const char*, int, vesk_socket, const void*, int len, vesk_userdata) {
    return len;
}

// Each test gets a new agent and an empty roster model. Stanzas change only the agent's contacts;
// the model follows when a test calls RebuildRoster or UpdateBuddyStatus, so the tests can look at
// the roster before and after such a call.
class RosterRebuild : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here skips the test body, so no test runs on an agent that was not made.
        ASSERT_EQ(vesk_agent_init(&m_agent), 0);
        vesk_agent_set_send_cb(m_agent, Swallow);
        ASSERT_EQ(vesk_agent_set_identity(m_agent, "10001", nullptr), 0);
        // The stream element stays open on purpose: the stanzas fed later are its children, so
        // this has to come before any of them.
        Feed("<stream:stream xmlns='jabber:client' "
             "xmlns:stream='http://etherx.jabber.org/streams' id='s1'>");
    }
    void TearDown() override { vesk_agent_free(m_agent); }

    void Feed(const std::string& xml) {
        vesk_agent_recv(m_agent, xml.data(), static_cast<int>(xml.size()));
    }
    // The roster result of the login; the agent sends its presence and is online.
    void Roster(const std::string& items) {
        // The items are pasted in as they are, so a caller must pass well-formed XML.
        Feed("<iq type='result' id='r1'><query xmlns='jabber:iq:roster'>" + items +
             "</query></iq>");
    }
    // Takes the bare identifier and adds the resource itself. Without children it is a plain
    // presence, which means available.
    void Presence(const std::string& from, const std::string& children = "") {
        Feed("<presence from='" + from + "/vesk'>" + children + "</presence>");
    }

    // Names come in list order, so comparing the result checks the order of the groups as well as
    // which ones exist.
    std::vector<QString> Groups() const {
        std::vector<QString> names;
        for (const auto& g : m_roster.m_groupList)
            names.push_back(g->name);
        return names;
    }
    // A missing group and an empty one both give an empty vector. A test that must tell them apart
    // has to check Groups() or FindGroup() as well.
    std::vector<std::string> Ids(const QString& group) const {
        std::vector<std::string> ids;
        if (const GroupRecord* g = m_roster.FindGroup(group))
            for (const auto& b : g->buddies)
                ids.push_back(b->fullId);
        return ids;
    }

    vesk_agent* m_agent = nullptr;
    // Lives through all rebuilds of one test, which is what lets a test see what a second rebuild
    // keeps.
    CRosterModel m_roster;
};

const QString kWork = QStringLiteral("同事");

} // namespace

TEST_F(RosterRebuild, GroupsInLibraryOrderWithoutTheLeadingBlank) {
    // One contact without a group, who lands in the default group, and two in 同事, of whom 10004
    // has been asked but has not agreed yet.
    Roster("<item jid='10002@vesk' name='Bob' subscription='both'/>"
           "<item jid='10003@vesk' subscription='both'><group>同事</group></item>"
           "<item jid='10004@vesk' subscription='none' ask='subscribe'><group>同事</group></item>");
    Feed("<iq type='set' id='b1'><query xmlns='jabber:iq:blacklist'>"
         "<item jid='10009@vesk' status='block'/></query></iq>");
    vesk_contacts_add_stranger(vesk_agent_get_groups(m_agent), "10008@vesk");
    // 同事 is named here although the library has it too, and 新组 has no contact at all. The expected
    // list below holds 同事 once, at its library place, and adds only 新组 at the end.
    m_roster.m_emptyGroups = {QStringLiteral("新组"), kWork};

    EXPECT_TRUE(RebuildRoster(m_agent, m_roster));
    EXPECT_EQ(Groups(), (std::vector<QString>{kGroupMyBuddies, kGroupStrangers, kGroupBlacklist,
                                              kWork, QStringLiteral("新组")}));

    const BuddyRecord* bob = m_roster.FindBuddyById("10002@vesk");
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->nickname, QStringLiteral("Bob"));
    EXPECT_EQ(bob->number, QStringLiteral("10002"));
    EXPECT_EQ(bob->groupName, kGroupMyBuddies);
    const BuddyRecord* unnamed = m_roster.FindBuddyById("10003@vesk");
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->nickname, QStringLiteral("10003")); // no name: the number
    EXPECT_FALSE(unnamed->pending);
    const BuddyRecord* asked = m_roster.FindBuddyById("10004@vesk");
    ASSERT_NE(asked, nullptr);
    // Pending comes from subscription='none' with ask='subscribe'; 10003, with
    // subscription='both', is the counterexample above.
    EXPECT_TRUE(asked->pending);
    // In the strangers and blacklist groups the row shows the number.
    EXPECT_EQ(Ids(kGroupStrangers), (std::vector<std::string>{"10008@vesk"}));
    EXPECT_EQ(m_roster.FindBuddyById("10008@vesk")->nickname, QStringLiteral("10008"));
    EXPECT_EQ(Ids(kGroupBlacklist), (std::vector<std::string>{"10009@vesk"}));
    // The pending contact counts too: 10003 and 10004 make 2.
    EXPECT_EQ(m_roster.FindGroup(kWork)->totalCount, 2);
    EXPECT_EQ(m_roster.FindGroup(QStringLiteral("新组"))->totalCount, 0);
}

TEST_F(RosterRebuild, MissingSpecialGroupsComeLastAndEmpty) {
    Roster("<item jid='10002@vesk' subscription='both'><group>同事</group></item>");
    // The library keeps its special groups; a roster without them is made by
    // unlinking them for the rebuild (and linking them back to be freed).
    vesk_group* buddies = vesk_contacts_groups(vesk_agent_get_groups(m_agent))->first;
    // The test relies on the three special groups heading the list in this order. The two name
    // checks below prove it before any link is cut.
    vesk_group* strangers = buddies->next;
    vesk_group* blacklist = strangers->next;
    ASSERT_STREQ(strangers->name, VESK_GROUP_STRANGERS);
    ASSERT_STREQ(blacklist->name, VESK_GROUP_BLACKLIST);
    // Skips two nodes at once, so the list reads buddies, 同事. The blacklist node keeps its own
    // next pointer, so setting buddies->next back to strangers restores the whole chain.
    buddies->next = blacklist->next;
    RebuildRoster(m_agent, m_roster);
    buddies->next = strangers;
    // 同事 moves up behind the buddies, and the two groups the library did not deliver are added at
    // the end.
    EXPECT_EQ(Groups(),
              (std::vector<QString>{kGroupMyBuddies, kWork, kGroupStrangers, kGroupBlacklist}));
    // Ids() is also empty for a group that does not exist; the comparison above has already shown
    // that this one does.
    EXPECT_TRUE(Ids(kGroupStrangers).empty());
}

TEST_F(RosterRebuild, OnlineFirstWithPresenceValuesAndExpandedFlagsKept) {
    Roster("<item jid='10002@vesk' subscription='both'/>"
           "<item jid='10003@vesk' subscription='both'/>"
           "<item jid='10004@vesk' subscription='both'/>"
           "<item jid='10005@vesk' subscription='both'/>");
    // 10003 comes online before 10005, so the later arrival, 10005, must stand first. 10002 and
    // 10004 send nothing and keep their roster order.
    Presence("10003@vesk", "<pc>yes</pc><icon>4</icon><v_msg>yes</v_msg>");
    Presence("10005@vesk", "<show>away</show><wap>yes</wap>");
    RebuildRoster(m_agent, m_roster);
    // Online in reverse order of arrival, then offline in order.
    EXPECT_EQ(Ids(kGroupMyBuddies),
              (std::vector<std::string>{"10005@vesk", "10003@vesk", "10002@vesk", "10004@vesk"}));
    GroupRecord* buddies = m_roster.FindGroup(kGroupMyBuddies);
    EXPECT_EQ(buddies->onlineCount, 2);
    EXPECT_EQ(buddies->totalCount, 4);
    const BuddyRecord* pc = m_roster.FindBuddyById("10003@vesk");
    // The terminal type follows the presence children: <pc> gives 2 here, and <wap> gives 5 for
    // 10005 below.
    EXPECT_EQ(pc->terminalType, 2);
    EXPECT_EQ(pc->face, 4);
    EXPECT_TRUE(pc->voiceCapable);
    EXPECT_EQ(m_roster.FindBuddyById("10005@vesk")->status, 3);
    EXPECT_EQ(m_roster.FindBuddyById("10005@vesk")->terminalType, 5);

    // Set on the model only; the library knows nothing of it, so the rebuild itself has to carry
    // it over.
    buddies->expanded = 1;
    int relayouts = 0;
    // Installed after the first rebuild, so the counter sees the second one alone.
    m_roster.SetLayoutChanged([&] { ++relayouts; });
    RebuildRoster(m_agent, m_roster);
    EXPECT_EQ(relayouts, 1); // one relayout for the whole rebuild
    // Looked up again by name, so the check does not depend on the earlier pointer outliving the
    // rebuild. The strangers group, never expanded, shows that the flag is kept for each group
    // separately.
    EXPECT_EQ(m_roster.FindGroup(kGroupMyBuddies)->expanded, 1);
    EXPECT_EQ(m_roster.FindGroup(kGroupStrangers)->expanded, 0);
}

TEST_F(RosterRebuild, PresenceOfOneContactMovesItsRow) {
    Roster("<item jid='10002@vesk' subscription='both'/>"
           "<item jid='10003@vesk' subscription='both'/>");
    // Both rows are offline at this point. The presence that follows reaches only the agent's
    // contact, and the row stays as it was until the update is applied.
    RebuildRoster(m_agent, m_roster);
    Presence("10003@vesk", "<show>dnd</show><descr>开会</descr><icon>2</icon>");
    const vesk_contact* c = vesk_contacts_find(vesk_agent_get_groups(m_agent), "10003@vesk");
    ASSERT_NE(c, nullptr);
    // Turns the contact into a status update, so one row can change without a full rebuild.
    // <show>dnd</show> becomes status 5.
    const CRosterModel::StatusUpdate u = StatusFromContact(c);
    EXPECT_EQ(u.status, 5);
    EXPECT_TRUE(m_roster.UpdateBuddyStatus(u));
    // Going online moves the row as well as changing its values: 10003 was second and is now ahead
    // of the offline 10002.
    EXPECT_EQ(Ids(kGroupMyBuddies), (std::vector<std::string>{"10003@vesk", "10002@vesk"}));
    EXPECT_EQ(m_roster.FindBuddyById("10003@vesk")->face, 2);
}

TEST_F(RosterRebuild, OfflineSessionLeavesTheRosterEmpty) {
    Roster("<item jid='10002@vesk' subscription='both'/>");
    RebuildRoster(m_agent, m_roster);
    m_roster.FindGroup(kGroupMyBuddies)->expanded = 1;
    // Takes the session offline while the library still has its contacts, so the empty roster
    // below comes from the status and not from missing data.
    vesk_agent_set_im_status(m_agent, 0, 0);
    EXPECT_FALSE(RebuildRoster(m_agent, m_roster));
    EXPECT_TRUE(m_roster.m_groupList.empty());
    EXPECT_EQ(m_roster.BuddyCount(), 0);
    // The group record is gone, but its expanded flag was saved under the group's name.
    EXPECT_EQ(m_roster.GetSavedGroupState(kGroupMyBuddies), 1);
}

TEST(RosterNames, GroupNames) {
    EXPECT_EQ(GroupDisplayName(" 我的好友"), kGroupMyBuddies);
    EXPECT_EQ(GroupDisplayName("  two"), QStringLiteral(" two")); // only one blank
    // A null QString equals an empty one, so this says only that a null name gives no text.
    EXPECT_EQ(GroupDisplayName(nullptr), QString());
}

TEST_F(RosterRebuild, ARebuildKeepsTheRecordsOfContactsFoundAgainWithTheirNewValues) {
    Roster("<item jid='10002@vesk' name='Bob' subscription='both'/>"
           "<item jid='10003@vesk' subscription='both'><group>同事</group></item>"
           "<item jid='10004@vesk' subscription='both'/>");
    RebuildRoster(m_agent, m_roster);
    // Kept as raw pointers so that the test can tell a reused record from a new one with equal
    // values.
    const BuddyRecord* bob = m_roster.FindBuddyById("10002@vesk");
    const BuddyRecord* work = m_roster.FindBuddyById("10003@vesk");
    // A second record of an identifier, as a stranger's row made by hand.
    BuddyRecord copy = *bob;
    // Same identifier, other group: the roster now holds two records of 10002, and the rebuild may
    // keep only one.
    copy.groupName = kGroupStrangers;
    ASSERT_NE(m_roster.AddBuddyToGroup(copy), nullptr);

    // Bob renamed into 同事, 10004 gone, 10005 new, 10003 online with a mood.
    Feed("<iq type='set' id='p1'><query xmlns='jabber:iq:roster'>"
         "<item jid='10002@vesk' name='Bobby' subscription='both'><group>同事</group></item>"
         "<item jid='10005@vesk' name='Eve' subscription='both'/></query></iq>");
    // With no target group the contact leaves the library's groups, so the next rebuild does not
    // find it.
    vesk_contacts_move(vesk_agent_get_groups(m_agent),
                       vesk_contacts_find(vesk_agent_get_groups(m_agent), "10004@vesk"), nullptr);
    Presence("10003@vesk", "<pc>yes</pc>");
    // Set on the contact directly instead of through a presence; the rebuild must pick it up as
    // the signature.
    vesk_contact_set_descr(vesk_contacts_find(vesk_agent_get_groups(m_agent), "10003@vesk"),
                           "开会");
    RebuildRoster(m_agent, m_roster);

    // Equal addresses show that the record was reused; the new nickname and group read through the
    // old pointer show that it was changed in place.
    EXPECT_EQ(m_roster.FindBuddyById("10002@vesk"), bob);
    EXPECT_EQ(bob->nickname, QStringLiteral("Bobby"));
    EXPECT_EQ(bob->groupName, kWork);
    EXPECT_EQ(m_roster.GroupOf(bob), m_roster.FindGroup(kWork));
    EXPECT_EQ(m_roster.FindBuddyById("10003@vesk"), work);
    EXPECT_EQ(work->signature, QStringLiteral("开会"));
    EXPECT_FALSE(IsOfflineStatus(work->status));
    EXPECT_EQ(m_roster.FindBuddyById("10004@vesk"), nullptr);
    ASSERT_NE(m_roster.FindBuddyById("10005@vesk"), nullptr);
    EXPECT_EQ(m_roster.FindBuddyById("10005@vesk")->nickname, QStringLiteral("Eve"));
    // 10002, 10003 and 10005 remain. 10004 is gone, and so is the second record of 10002, which
    // the empty strangers group confirms.
    EXPECT_EQ(m_roster.BuddyCount(), 3);
    EXPECT_TRUE(Ids(kGroupStrangers).empty());
    // 10003 is online and so stands before the offline 10002.
    EXPECT_EQ(Ids(kWork), (std::vector<std::string>{"10003@vesk", "10002@vesk"}));

    // Offline: every record goes; the next login's roster makes new ones.
    vesk_agent_set_im_status(m_agent, 0, 0);
    // From here on bob and work point to removed records and must not be read, so the last checks
    // look up by identifier.
    RebuildRoster(m_agent, m_roster);
    EXPECT_EQ(m_roster.BuddyCount(), 0);
    EXPECT_EQ(m_roster.FindBuddyById("10002@vesk"), nullptr);
}
