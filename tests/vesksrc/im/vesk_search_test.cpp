/*
 * Feeds hand-written iq trees to vesk_search_result_parse and checks the result it builds on the
 * stack it is given. The last argument selects the page: persons are read back through
 * vesk_search_get_field and the record getters, clusters straight from the clusters array. The
 * tree stays alive while the result is checked, because the result keeps a pointer to the packet.
 */
#include "iks_test_support.h"

#include "vesksrc/vesk_search.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace iks_test;

TEST(SearchResult, PageOfPersonsParsedInDocumentOrder) {
    // The note element between the items must not be counted or leave a gap, so three items give
    // indexes 0 to 2. The second and third items leave fields out on purpose.
    Tree iq = parse("<iq type='result' from='search.vesk'><query xmlns='jabber:iq:newsearch'>"
                    "<item jid='1@vesk'><NICKNAME>Ann</NICKNAME><ADR><PCODE>F</PCODE>"
                    "<REGION>East</REGION></ADR><ROLE>22</ROLE><ONLINE>yes</ONLINE>"
                    "<ICON>3</ICON></item>"
                    "<note>not an item</note>"
                    "<item jid='2@vesk'><NICKNAME>Bob</NICKNAME><ROLE>31</ROLE></item>"
                    "<item jid='3@vesk'/>"
                    "</query></iq>");
    Stack stack(iks_stack_new(1024, 1024));
    vesk_search_result* r = vesk_search_result_parse(stack.get(), iq.get(), iks_first_tag(iq.get()),
                                                     VESK_SEARCH_PERSONS);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->packet, iq.get());
    EXPECT_EQ(r->kind, 0);
    ASSERT_EQ(r->count, 3);
    EXPECT_EQ(r->clusters, nullptr);
    struct Row {
        const char* jid;
        const char* nick;
        const char* sex;
        const char* area;
        int age, online, icon;
    };
    // A missing string field reads as "(null)" through str, and a missing number or flag as 0; for
    // Ann, "yes" becomes 1.
    const Row rows[] = {
        {"1@vesk", "Ann", "F", "East", 22, 1, 3},
        {"2@vesk", "Bob", "(null)", "(null)", 31, 0, 0},
        {"3@vesk", "(null)", "(null)", "(null)", 0, 0, 0},
    };
    for (int i = 0; i < 3; ++i) {
        vesk_profile* p = vesk_search_get_field(r, i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(str(p->jid), rows[i].jid);
        EXPECT_EQ(str(vesk_record_get2(p)), rows[i].nick);
        EXPECT_EQ(str(vesk_record_get4(p)), rows[i].sex);
        EXPECT_EQ(str(p->region), rows[i].area);
        EXPECT_EQ(vesk_record_get_int5(p), rows[i].age);
        EXPECT_EQ(vesk_record_get_b34(p), rows[i].online);
        EXPECT_EQ(vesk_record_get_b35(p), rows[i].icon);
    }
    // Both neighbours of the valid range 0 to 2 give null.
    EXPECT_EQ(vesk_search_get_field(r, 3), nullptr);
    EXPECT_EQ(vesk_search_get_field(r, -1), nullptr);
}

TEST(SearchResult, ClusterPageAndEmptyAnswer) {
    Tree iq = parse("<iq><query><item jid='g@cluster.vesk'><NICKNAME>G</NICKNAME>"
                    "<AUTH>close</AUTH></item></query></iq>");
    Stack stack(iks_stack_new(1024, 1024));
    vesk_search_result* r = vesk_search_result_parse(stack.get(), iq.get(), iks_first_tag(iq.get()),
                                                     VESK_SEARCH_CLUSTERS);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, 1);
    ASSERT_EQ(r->count, 1);
    EXPECT_EQ(str(r->clusters[0].address), "g@cluster.vesk");
    EXPECT_EQ(str(r->clusters[0].nickname), "G");
    // The AUTH text "close" is stored as the number 2.
    EXPECT_EQ(r->clusters[0].admission, 2);
    EXPECT_EQ(vesk_search_get_field(r, 0), nullptr) << "no person items in a cluster page";

    // No items, or no query tag at all, still yields a result with count 0, so null is not how an
    // empty answer is reported.
    Tree empty = parse("<iq><query/></iq>");
    r = vesk_search_result_parse(stack.get(), empty.get(), iks_first_tag(empty.get()), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->count, 0);
    r = vesk_search_result_parse(stack.get(), empty.get(), nullptr, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->count, 0);
}

} // namespace
