// The UI roster: order of groups and buddies, counts, presence moves, the
// expanded flags kept across rebuilds, and one relayout per batch.
#include "app/roster_model.h"

#include <gtest/gtest.h>

namespace {

// The nickname equals the number and the id is the number plus "@vesk", so tests can name a buddy
// by its number alone.
BuddyRecord Buddy(const char* number, const QString& group, int status) {
    BuddyRecord b;
    b.number = QString::fromLatin1(number);
    b.fullId = std::string(number) + "@vesk";
    b.nickname = b.number;
    b.groupName = group;
    b.status = status;
    return b;
}

std::vector<std::string> Order(const GroupRecord& g) {
    std::vector<std::string> ids;
    for (const auto& b : g.buddies)
        ids.push_back(b->fullId);
    return ids;
}

} // namespace

// An online buddy goes to the head of its group, an offline one to the tail. The order grows as 1,
// then 2 1, then 2 1 3, then 4 2 1 3.
TEST(RosterModel, OnlineBuddiesComeFirstInReverseArrivalOfflineInArrival) {
    CRosterModel roster;
    GroupRecord* g = roster.AddGroup(kGroupMyBuddies, 0);
    roster.AddBuddyToGroup(Buddy("1", kGroupMyBuddies, 0));
    roster.AddBuddyToGroup(Buddy("2", kGroupMyBuddies, 1));
    roster.AddBuddyToGroup(Buddy("3", kGroupMyBuddies, 7)); // invisible counts as offline
    roster.AddBuddyToGroup(Buddy("4", kGroupMyBuddies, 3));
    EXPECT_EQ(Order(*g), (std::vector<std::string>{"4@vesk", "2@vesk", "1@vesk", "3@vesk"}));
    EXPECT_EQ(g->onlineCount, 2);
    EXPECT_EQ(g->totalCount, 4);
    // A buddy whose group does not exist is not added.
    EXPECT_EQ(roster.AddBuddyToGroup(Buddy("5", QStringLiteral("nowhere"), 1)), nullptr);
    EXPECT_EQ(roster.BuddyCount(), 4);
}

TEST(RosterModel, PresenceMovesAndCounts) {
    CRosterModel roster;
    GroupRecord* g = roster.AddGroup(kGroupMyBuddies, 0);
    roster.AddBuddyToGroup(Buddy("1", kGroupMyBuddies, 1));
    roster.AddBuddyToGroup(Buddy("2", kGroupMyBuddies, 0));
    roster.AddBuddyToGroup(Buddy("3", kGroupMyBuddies, 0));

    // The rows build on each other: each starts from the order the previous one left. The first
    // starts from 1 2 3 with one buddy online, so rows cannot be moved or dropped singly.
    struct Case {
        const char* id;
        int status;
        std::vector<std::string> order;
        int online;
    } cases[] = {
        {"3@vesk", 1, {"3@vesk", "1@vesk", "2@vesk"}, 2}, // online: to the head
        {"1@vesk", 0, {"3@vesk", "2@vesk", "1@vesk"}, 1}, // offline: to the tail
        {"3@vesk", 3, {"3@vesk", "2@vesk", "1@vesk"}, 1}, // online to away: no count change
        {"3@vesk", 7, {"2@vesk", "1@vesk", "3@vesk"}, 0}, // invisible is offline
    };
    for (const auto& c : cases) {
        CRosterModel::StatusUpdate u;
        u.fullId = c.id;
        u.status = c.status;
        u.face = 5;
        EXPECT_TRUE(roster.UpdateBuddyStatus(u)) << c.id;
        EXPECT_EQ(Order(*g), c.order) << c.id << " -> " << c.status;
        EXPECT_EQ(g->onlineCount, c.online) << c.id << " -> " << c.status;
    }
    // An id that is not in the roster is reported with false, and no record is made for it.
    CRosterModel::StatusUpdate unknown;
    unknown.fullId = "9@vesk";
    EXPECT_FALSE(roster.UpdateBuddyStatus(unknown));
}

TEST(RosterModel, ExpandedFlagsSurviveARebuildAndRelayoutOncePerBatch) {
    CRosterModel roster;
    int relayouts = 0;
    roster.SetLayoutChanged([&] { ++relayouts; });
    roster.AddGroup(QStringLiteral("同事"), 1);
    roster.AddGroup(kGroupStrangers, 0);
    // Outside a batch each added group causes its own relayout.
    EXPECT_EQ(relayouts, 2);

    roster.BeginUpdate();
    roster.ClearRoster();
    // The groups are gone by now, yet their flags can still be read by name; a name never seen
    // gives 0, collapsed.
    EXPECT_EQ(roster.GetSavedGroupState(QStringLiteral("同事")), 1);
    EXPECT_EQ(roster.GetSavedGroupState(kGroupStrangers), 0);
    EXPECT_EQ(roster.GetSavedGroupState(QStringLiteral("never")), 0);
    roster.AddGroup(QStringLiteral("同事"), roster.GetSavedGroupState(QStringLiteral("同事")));
    for (int i = 0; i < 100; ++i)
        roster.AddBuddyToGroup(Buddy(std::to_string(i).c_str(), QStringLiteral("同事"), i % 2));
    roster.EndUpdate();
    // The clearing, the group and the hundred buddies add a single relayout to the two from
    // before, made when the batch ends.
    EXPECT_EQ(relayouts, 3);
    EXPECT_EQ(roster.m_groupList.front()->expanded, 1);
    // The second argument chooses what is searched: 1 the group names, 2 the buddies. A buddy is
    // found by "42" but not by its full id.
    EXPECT_TRUE(roster.FindInGroups(QStringLiteral("同事"), 1));
    EXPECT_TRUE(roster.FindInGroups(QStringLiteral("42"), 2));
    EXPECT_FALSE(roster.FindInGroups(QStringLiteral("42@vesk"), 2));
}

// The same id may stand in two groups. A lookup by id gives the record added first, and removing
// that one must leave the id pointing at the other instead of forgetting it.
TEST(RosterModel, RemovingTheFirstOfTwoRecordsFindsTheSecond) {
    CRosterModel roster;
    roster.AddGroup(QStringLiteral("a"), 0);
    roster.AddGroup(QStringLiteral("b"), 0);
    BuddyRecord* first = roster.AddBuddyToGroup(Buddy("7", QStringLiteral("a"), 1));
    BuddyRecord* second = roster.AddBuddyToGroup(Buddy("7", QStringLiteral("b"), 1));
    EXPECT_EQ(roster.FindBuddyById("7@vesk"), first);
    roster.RemoveBuddy(first);
    EXPECT_EQ(roster.FindBuddyById("7@vesk"), second);
    EXPECT_EQ(roster.GroupOf(second)->name, QStringLiteral("b"));
    roster.RemoveBuddy(second);
    EXPECT_EQ(roster.FindBuddyById("7@vesk"), nullptr);
}

// Adding one by one turns 1 2 into 1 2 3, then 4 1 2 3, then 5 4 1 2 3. The bulk call must end in
// the same order and with the same counts, three online of five.
TEST(RosterModel, AppendedBuddiesLandWhereAddingOneByOnePutsThem) {
    CRosterModel one;
    CRosterModel bulk;
    for (CRosterModel* r : {&one, &bulk}) {
        r->AddGroup(kGroupMyBuddies, 0);
        r->AddBuddyToGroup(Buddy("1", kGroupMyBuddies, 1));
        r->AddBuddyToGroup(Buddy("2", kGroupMyBuddies, 0));
    }
    one.AddBuddyToGroup(Buddy("3", kGroupMyBuddies, 0));
    one.AddBuddyToGroup(Buddy("4", kGroupMyBuddies, 1));
    one.AddBuddyToGroup(Buddy("5", kGroupMyBuddies, 3));
    std::vector<std::unique_ptr<BuddyRecord>> added;
    // The list has to come in the order the group will show: online buddies go before the existing
    // ones as they stand, offline ones after them. The group name "x" is wrong on purpose, to
    // prove that the target group's name replaces it.
    for (auto [n, s] : {std::pair{"5", 3}, {"4", 1}, {"3", 0}}) // online first, newest first
        added.push_back(std::make_unique<BuddyRecord>(Buddy(n, QStringLiteral("x"), s)));
    bulk.AppendBuddies(bulk.FindGroup(kGroupMyBuddies), std::move(added));

    const GroupRecord& a = *one.FindGroup(kGroupMyBuddies);
    const GroupRecord& b = *bulk.FindGroup(kGroupMyBuddies);
    EXPECT_EQ(Order(b), Order(a));
    EXPECT_EQ(b.onlineCount, a.onlineCount);
    EXPECT_EQ(b.totalCount, a.totalCount);
    EXPECT_EQ(bulk.FindBuddyById("4@vesk")->groupName, kGroupMyBuddies); // takes its group
    EXPECT_EQ(bulk.BuddyCount(), 5);
}
