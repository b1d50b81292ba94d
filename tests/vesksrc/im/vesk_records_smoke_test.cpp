#include <gtest/gtest.h>

#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_inbox.h"
#include "vesksrc/vesk_url.h"

TEST(RecordsInit, ListsStartWithTheirDefaults) {
    vesk_contacts* contacts = nullptr;
    ASSERT_EQ(vesk_contacts_init(nullptr, &contacts), 0);
    EXPECT_EQ(contacts->groups.count, 3);
    EXPECT_STREQ(contacts->stamp1, "2006-01-01 00:00:00");
    vesk_contacts_free(contacts);

    vesk_inbox* inbox = nullptr;
    ASSERT_EQ(vesk_inbox_init(&inbox, nullptr), 0);
    EXPECT_EQ(inbox->word_b, 2);
    EXPECT_EQ(inbox->messages.capacity, 256);
    EXPECT_EQ(inbox->rooms.capacity, 128);
    vesk_inbox_free(inbox);

    vesk_url* url = nullptr;
    ASSERT_EQ(vesk_url_init(&url), 0);
    EXPECT_EQ(url->port, 80);
    vesk_url_free(url);
}
