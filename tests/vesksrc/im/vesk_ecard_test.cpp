/*
 * Checks that vesk_ecard_list_parse turns the ecard children of a query into a linked list, and
 * that the path table, the getter by index and the named members agree on each field's place. The
 * full card is built from the same path table that the getter is tested against, so a few literal
 * paths and members pin the table down independently. Cards are read while the parsed tree and the
 * stack given to the parser are both still in scope.
 */
#include "iks_test_support.h"

#include "vesksrc/vesk_ecard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

using namespace iks_test;

// An ecard element carrying every field, each with the text "v<i>".
std::string full_card() {
    // Children are gathered by group before writing, so that a group becomes one element however
    // many paths share it. Path "n/family" at index 2 adds "<family>v2</family>" to groups["n"].
    std::map<std::string, std::string> groups;
    std::string flat;
    for (int i = 0; i < VESK_ECARD_FIELDS; ++i) {
        std::string path = vesk_ecard_field_path(i);
        std::string value = "v" + std::to_string(i);
        size_t slash = path.find('/');
        if (slash == std::string::npos) {
            flat += "<" + path + ">" + value + "</" + path + ">";
        } else {
            std::string child = path.substr(slash + 1);
            groups[path.substr(0, slash)] += "<" + child + ">" + value + "</" + child + ">";
        }
    }
    std::string xml = "<ecard>" + flat;
    // The map yields groups by name, not in table order, and the flat fields come before them all,
    // so the parser has to find fields by path rather than by position.
    for (auto& [group, children] : groups)
        xml += "<" + group + ">" + children + "</" + group + ">";
    return xml + "</ecard>";
}

TEST(Ecard, EveryFieldOfAFullCard) {
    // A null path one past the last index shows that VESK_ECARD_FIELDS matches the table's length.
    ASSERT_EQ(vesk_ecard_field_path(VESK_ECARD_FIELDS), nullptr);
    EXPECT_STREQ(vesk_ecard_field_path(0), "uid");
    EXPECT_STREQ(vesk_ecard_field_path(2), "n/family");
    EXPECT_STREQ(vesk_ecard_field_path(53), "sound");
    Tree q = parse("<query xmlns='vesk:ecard'>" + full_card() + "</query>");
    Stack stack(iks_stack_new(1024, 1024));
    vesk_ecard* card = vesk_ecard_list_parse(q.get(), stack.get());
    ASSERT_NE(card, nullptr);
    for (int i = 0; i < VESK_ECARD_FIELDS; ++i) {
        const char* v = vesk_ecard_field(card, i);
        ASSERT_NE(v, nullptr) << vesk_ecard_field_path(i);
        EXPECT_EQ(std::string(v), "v" + std::to_string(i)) << vesk_ecard_field_path(i);
    }
    // Spot checks that the named fields sit where the table says.
    EXPECT_STREQ(card->uid, "v0");
    EXPECT_STREQ(card->n_family, "v2");
    EXPECT_STREQ(card->tel_cell, "v34");
    EXPECT_STREQ(card->email_internet, "v42");
    EXPECT_STREQ(card->sound, "v53");
    EXPECT_EQ(card->next, nullptr);
}

TEST(Ecard, ListInDocumentOrderAndGroupChildrenOnlyInsideTheirGroup) {
    // The loose family lies directly under the ecard, so it must not fill n_family, whose path is
    // n/family. The other element between the two cards must be passed over without ending the
    // list.
    Tree q = parse("<query><ecard><fn>first</fn><family>loose</family></ecard><other/>"
                   "<ecard><fn>second</fn><tel><cell>1</cell></tel></ecard></query>");
    Stack stack(iks_stack_new(1024, 1024));
    vesk_ecard* card = vesk_ecard_list_parse(q.get(), stack.get());
    ASSERT_NE(card, nullptr);
    EXPECT_STREQ(card->fn, "first");
    EXPECT_EQ(card->n_family, nullptr);
    EXPECT_EQ(card->uid, nullptr);
    ASSERT_NE(card->next, nullptr);
    EXPECT_STREQ(card->next->fn, "second");
    EXPECT_STREQ(card->next->tel_cell, "1");
    EXPECT_EQ(card->next->next, nullptr);

    // A query without any ecard gives a null list, not one empty card.
    Tree none = parse("<query/>");
    EXPECT_EQ(vesk_ecard_list_parse(none.get(), stack.get()), nullptr);
}

} // namespace
