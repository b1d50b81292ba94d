/*
 * Checks the small helpers: URL encoding, in-place text fixes, owned strings, the pointer array
 * and set, the arena and the form parser. The container tests also read the structs' own fields,
 * such as head, capacity and used, so a change in how they store their items can break these tests
 * even if the results stay right.
 */
#include "vesksrc/vesk_arena.h"
#include "vesksrc/vesk_form.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_util.h"

#include <gtest/gtest.h>
#include <iksemel.h>

#include <string>
#include <vector>

namespace {

TEST(UrlEncode, EscapesAllButUnreservedAndStopsBeforeAPartialEscape) {
    struct Case {
        const char* in;
        int max;
        const char* out;
    } cases[] = {
        {"a b/c", 64, "a%20b%2Fc"}, {"Az09-._", 64, "Az09-._"}, {"\xc3\xa9", 64, "%C3%A9"},
        {"ab cd", 4, "ab"},         {"ab cd", 5, "ab%20"},      {"", 8, ""},
        {nullptr, 8, ""},
    };
    for (const Case& c : cases) {
        // The limit doesn't include the terminator, so the largest limit of 64 needs 65 bytes. For
        // "ab cd" a limit of 5 just holds "ab%20"; with 4 the three characters of the escape don't
        // fit after "ab", and the output ends there.
        char out[65];
        memset(out, 'z', sizeof out);
        int n = vesk_url_encode(c.in, out, c.max);
        EXPECT_STREQ(out, c.out) << (c.in ? c.in : "null");
        EXPECT_EQ(n, static_cast<int>(strlen(c.out)));
    }
}

TEST(TextFixups, TrimAndAmpersand) {
    struct Case {
        const char* in;
        const char* trimmed;
    } cases[] = {{"abc \r\n", "abc"}, {" ", " "}, {"a\t", "a"}, {"", ""}, {"x y", "x y"}};
    // Trailing blanks, tabs and line ends go, but a text that is a single blank stays as it is.
    for (const Case& c : cases) {
        std::string s = c.in;
        vesk_trim_right(s.data());
        EXPECT_STREQ(s.c_str(), c.trimmed);
    }
    char amp[] = "a>{!<?|#b>{!<?|#c";
    // Each seven-character mark shrinks to one character, so the text can be rewritten in its own
    // array.
    vesk_unescape_amp(amp);
    EXPECT_STREQ(amp, "a&b&c");
}

TEST(Strings, SetStringReusesBlockOfSameLength) {
    // The field has to start as null or as an owned block, since setting it may reuse or replace
    // what it points to.
    char* field = nullptr;
    vesk_set_string(&field, "abc");
    char* first = field;
    vesk_set_string(&field, "xyz");
    // The new text is written over the old one when the lengths match, so any other pointer to
    // that block sees it change.
    EXPECT_EQ(field, first);
    EXPECT_STREQ(field, "xyz");
    // Null means "leave it alone", not "clear it".
    vesk_set_string(&field, nullptr);
    EXPECT_STREQ(field, "xyz");
    vesk_set_string(&field, "longer");
    EXPECT_STREQ(field, "longer");
    vesk_port_free(field);
    EXPECT_EQ(vesk_strdup(nullptr), nullptr);
}

TEST(Strings, ReplaceStringKeepsTheOldValueForNull) {
    char* field = nullptr;
    vesk_replace_string(&field, "abc");
    EXPECT_STREQ(field, "abc");
    vesk_replace_string(&field, nullptr);
    EXPECT_STREQ(field, "abc");
    // An empty string does replace the value; only null keeps it.
    vesk_replace_string(&field, "");
    EXPECT_STREQ(field, "");
    vesk_port_free(field);
}

TEST(PtrArray, ReusesFrontRoomBeforeGrowing) {
    int a, b, c, d;
    vesk_ptrarray arr;
    ASSERT_EQ(vesk_ptrarray_init(&arr, 2), 0);
    vesk_ptrarray_append(&arr, &a);
    vesk_ptrarray_append(&arr, &b);
    // The result is the count before the removal, 2 here and 3 further down, or -1 if there is no
    // such index.
    EXPECT_EQ(vesk_ptrarray_remove(&arr, 0), 2);
    void** block = arr.items;
    vesk_ptrarray_append(&arr, &c);
    // The block of 2 was full at its end, but removing a had freed the first slot. The items move
    // back to the front and head returns to 0, so nothing is allocated until d makes the capacity
    // double to 4.
    EXPECT_EQ(arr.items, block);
    EXPECT_EQ(arr.capacity, 2);
    EXPECT_EQ(arr.head, 0);
    vesk_ptrarray_append(&arr, &d);
    EXPECT_EQ(arr.capacity, 4);
    EXPECT_EQ(vesk_ptrarray_get(&arr, 0), &b);
    EXPECT_EQ(vesk_ptrarray_get(&arr, 2), &d);
    EXPECT_EQ(vesk_ptrarray_get(&arr, 3), nullptr);
    EXPECT_EQ(vesk_ptrarray_get(&arr, -1), nullptr);
    EXPECT_EQ(vesk_ptrarray_find(&arr, &c), 1);
    // From the newest end, past a head moved by a removal: the same index.
    EXPECT_EQ(vesk_ptrarray_find_last(&arr, &c), 1);
    EXPECT_EQ(vesk_ptrarray_find_last(&arr, &b), 0);
    EXPECT_EQ(vesk_ptrarray_find_last(&arr, &a), -1);
    EXPECT_EQ(vesk_ptrarray_remove(&arr, 1), 3);
    // The items after a removed one move down by one index, so d takes the place of c.
    EXPECT_EQ(vesk_ptrarray_get(&arr, 1), &d);
    EXPECT_EQ(vesk_ptrarray_remove(&arr, 5), -1);
    EXPECT_EQ(vesk_ptrarray_find(&arr, &a), -1);
    vesk_ptrarray_free(&arr);
    // A freed array behaves like an empty one here.
    EXPECT_EQ(vesk_ptrarray_remove(&arr, 0), -1);
}

TEST(PtrSet, HoldsWhatWasAddedThroughGrowthAndRemovals) {
    vesk_ptrset set;
    vesk_ptrset_init(&set);
    // The set's own address serves as a pointer that was never added; the lookup must also work
    // before the first add.
    EXPECT_FALSE(vesk_ptrset_has(&set, &set));
    // The addresses of the elements are the members, so the vector must keep its size: growing it
    // would move them.
    std::vector<int> items(5000);
    for (int& i : items)
        ASSERT_EQ(vesk_ptrset_add(&set, &i), 0);
    EXPECT_EQ(set.count, 5000);
    EXPECT_EQ(vesk_ptrset_add(&set, &items[7]), 0); // once only
    EXPECT_EQ(set.count, 5000);
    // Every other one goes, then comes back, many times over: removed slots
    // never make a held pointer unfound, nor fill the table.
    for (int round = 0; round < 20; ++round) {
        for (size_t i = 0; i < items.size(); i += 2)
            vesk_ptrset_remove(&set, &items[i]);
        for (size_t i = 0; i < items.size(); ++i)
            ASSERT_EQ(vesk_ptrset_has(&set, &items[i]), i % 2 == 1) << i;
        for (size_t i = 0; i < items.size(); i += 2)
            ASSERT_EQ(vesk_ptrset_add(&set, &items[i]), 0);
    }
    EXPECT_EQ(set.count, 5000);
    // Fewer than two thirds of the slots may be in use, even after 20 rounds of taking out and
    // adding back 2500 pointers.
    EXPECT_LT(set.used * 3, set.capacity * 2);
    // Null can't be a member: adding it fails and looking it up finds nothing.
    EXPECT_EQ(vesk_ptrset_add(&set, nullptr), -1);
    EXPECT_FALSE(vesk_ptrset_has(&set, nullptr));
    vesk_ptrset_remove(&set, &set); // not held: nothing happens
    EXPECT_EQ(set.count, 5000);
    vesk_ptrset_clear(&set);
    EXPECT_EQ(set.count, 0);
    EXPECT_FALSE(vesk_ptrset_has(&set, &items[1]));
    // After clearing, the set takes new pointers without another init.
    ASSERT_EQ(vesk_ptrset_add(&set, &items[1]), 0);
    EXPECT_TRUE(vesk_ptrset_has(&set, &items[1]));
    vesk_ptrset_free(&set);
    EXPECT_FALSE(vesk_ptrset_has(&set, &items[1]));
}

TEST(Arena, RoundsPiecesAndBoundsStringCopies) {
    vesk_arena arena;
    ASSERT_EQ(vesk_arena_init(&arena, 16), 0);
    EXPECT_EQ(vesk_arena_alloc(&arena, 0), nullptr);
    EXPECT_NE(vesk_arena_alloc(&arena, 5), nullptr);
    // Pieces are rounded up to 8 bytes: 5 takes 8, the next 8 fill the 16, and after that even a
    // single byte is refused, on every further try.
    EXPECT_EQ(arena.used, 8u);
    EXPECT_NE(vesk_arena_alloc(&arena, 8), nullptr);
    EXPECT_EQ(vesk_arena_alloc(&arena, 1), nullptr);
    EXPECT_EQ(vesk_arena_alloc(&arena, 1), nullptr);
    // The arena is released as one block, which ends all its pieces together, and it needs a new
    // init before the next use.
    vesk_port_free(arena.buffer);

    std::string longText(70000, 'q');
    ASSERT_EQ(vesk_arena_init(&arena, vesk_arena_strsize(longText.c_str())), 0);
    char* copy = vesk_arena_strdup(&arena, longText.c_str());
    ASSERT_NE(copy, nullptr);
    // A string copy holds at most 65535 characters, so the 70000 are cut there and not refused.
    EXPECT_EQ(strlen(copy), 65535u);
    vesk_port_free(arena.buffer);
}

TEST(Form, ParsesTypeFlagsAndOptionsInOneBlock) {
    struct Case {
        const char* xml;
        int type, sub, auth, options;
    } cases[] = {
        {"<form type='WAP' extype='sub' auth='yes'><option name='a' value='1' to='x'/>"
         "<other/><option name='b'/></form>",
         VESK_FORM_WAP, 1, 1, 2},
        {"<form type='wap' ztype='s'/>", VESK_FORM_WAP, 1, 0, 0},
        {"<form type='sms' extype='s' auth='Yes'/>", VESK_FORM_SMS, 0, 0, 0},
        {"<form type='fax'/>", VESK_FORM_OTHER, 0, 0, 0},
        {"<form/>", VESK_FORM_OTHER, 0, 0, 0},
    };
    // The type is matched whatever its case, as 'WAP' and 'wap' show, and an unknown or missing
    // one gives VESK_FORM_OTHER. ztype='s' sets sub just as extype='sub' does, yet in the sms row
    // neither extype='s' nor auth='Yes' sets a flag. Children other than option aren't counted.
    for (const Case& c : cases) {
        int err = 0;
        iks* x = iks_tree(c.xml, 0, &err);
        ASSERT_NE(x, nullptr) << c.xml;
        vesk_form* f = vesk_form_parse("12345@vesk", x);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->type, c.type) << c.xml;
        EXPECT_EQ(f->sub, c.sub) << c.xml;
        EXPECT_EQ(f->auth, c.auth) << c.xml;
        EXPECT_EQ(f->option_count, c.options) << c.xml;
        EXPECT_STREQ(f->text, "12345@vesk");
        EXPECT_EQ(f->next, nullptr);
        if (c.options == 2) {
            EXPECT_STREQ(f->options[0].name, "a");
            EXPECT_STREQ(f->options[0].value, "1");
            EXPECT_STREQ(f->options[0].to, "x");
            EXPECT_STREQ(f->options[1].name, "b");
            // An attribute that isn't there gives null and not an empty string, so code reading an
            // option must check for it.
            EXPECT_EQ(f->options[1].value, nullptr);
        }
        vesk_form_free(f);
        iks_delete(x);
    }
}

} // namespace
