/*
 * Exercises the session list through its C interface: entries join at the back, the oldest is
 * served first, and a flag on the entry tells whether it is busy. The fixture gives every test a
 * new list. The tests set the busy flag themselves, since finding an idle entry does not mark it.
 */
#include "vesksrc/vesk_sesslist.h"

#include <gtest/gtest.h>

namespace {

// Gives distinct, aligned addresses with no object behind them, such as 0x10 for 1. They serve for
// comparing owners and must not be dereferenced.
vesk_msg* fake_msg(uintptr_t n) {
    return reinterpret_cast<vesk_msg*>(n * 16);
}

struct Sesslist : ::testing::Test {
    vesk_sesslist* list = nullptr;
    void SetUp() override { ASSERT_EQ(0, vesk_sesslist_init(&list)); }
    void TearDown() override { vesk_sesslist_free(list); }
};

TEST_F(Sesslist, EntriesAreTakenOldestFirstAndOneAtATimeIsBusy) {
    for (uintptr_t i = 1; i <= 3; ++i)
        ASSERT_EQ(0, vesk_sesslist_add(list, fake_msg(i), static_cast<uint32_t>(i), 0x1234));
    EXPECT_EQ(3, vesk_sesslist_count(list));
    vesk_session_entry* e = vesk_sesslist_next_idle(list);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(fake_msg(1), e->owner);
    EXPECT_EQ(0x1234, e->relay_port);
    e->busy = 1;
    EXPECT_EQ(1, vesk_sesslist_any_busy(list));
    // The busy entry is still the head, yet the search passes over it to the second one.
    EXPECT_EQ(fake_msg(2), vesk_sesslist_next_idle(list)->owner);
    vesk_sesslist_drop_head(list);
    EXPECT_EQ(0, vesk_sesslist_any_busy(list));
    EXPECT_EQ(fake_msg(2), vesk_sesslist_head(list)->owner);
    EXPECT_EQ(2, vesk_sesslist_count(list));
}

TEST_F(Sesslist, RefusesPastCapacityAndMovesEntriesToTheFront) {
    for (uintptr_t i = 1; i <= VESK_SESSLIST_CAPACITY; ++i)
        ASSERT_EQ(0, vesk_sesslist_add(list, fake_msg(i), 0, 0));
    EXPECT_EQ(-1, vesk_sesslist_add(list, fake_msg(999), 0, 0));
    EXPECT_EQ(VESK_SESSLIST_CAPACITY, vesk_sesslist_count(list));

    // With the head advanced the next entry goes in after moving the live ones.
    vesk_sesslist_drop_head(list);
    vesk_sesslist_drop_head(list);
    // The count is two below capacity here, but the free slots lie before the head. Afterwards
    // index 0 is message 3 and the new entry sits at capacity - 2, as indexes count from the head.
    ASSERT_EQ(0, vesk_sesslist_add(list, fake_msg(1000), 0, 0));
    EXPECT_EQ(0, list->head);
    EXPECT_EQ(fake_msg(3), vesk_sesslist_head(list)->owner);
    EXPECT_EQ(fake_msg(1000), vesk_sesslist_get(list, VESK_SESSLIST_CAPACITY - 2)->owner);
    EXPECT_EQ(nullptr, vesk_sesslist_get(list, VESK_SESSLIST_CAPACITY - 1));
}

TEST_F(Sesslist, DetachRemovesEveryEntryOfAMessage) {
    vesk_sesslist_add(list, fake_msg(1), 0, 0);
    vesk_sesslist_add(list, fake_msg(2), 0, 0);
    vesk_sesslist_add(list, fake_msg(1), 0, 0);
    vesk_sesslist_add(list, fake_msg(3), 0, 0);
    vesk_sesslist_head(list)->busy = 1;
    // Two entries go but the result is 1: it tells whether a removed entry was busy, not how many
    // were removed. Detaching the idle message 3, or the unknown 42, gives 0.
    EXPECT_EQ(1, vesk_sesslist_detach(list, fake_msg(1)));
    ASSERT_EQ(2, vesk_sesslist_count(list));
    EXPECT_EQ(fake_msg(2), vesk_sesslist_get(list, 0)->owner);
    EXPECT_EQ(fake_msg(3), vesk_sesslist_get(list, 1)->owner);
    EXPECT_EQ(0, vesk_sesslist_detach(list, fake_msg(3)));
    EXPECT_EQ(1, vesk_sesslist_count(list));
    EXPECT_EQ(0, vesk_sesslist_detach(list, fake_msg(42)));
}

TEST_F(Sesslist, EmptyListIsSafe) {
    EXPECT_EQ(nullptr, vesk_sesslist_head(list));
    EXPECT_EQ(nullptr, vesk_sesslist_next_idle(list));
    vesk_sesslist_drop_head(list);
    EXPECT_EQ(0, vesk_sesslist_count(list));
    // A null list is refused with the same -1 as a full one.
    EXPECT_EQ(-1, vesk_sesslist_add(nullptr, fake_msg(1), 0, 0));
}

} // namespace
