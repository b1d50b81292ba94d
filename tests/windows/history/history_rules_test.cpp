/*
 * Checks the rules of the chat history that need no window: what a message kind shows and does,
 * how text splits around emoticons, how dates are written, where the parts of the dialog lie and
 * what its menu offers. Most tests run a table of inputs with expected results through one
 * function. A failing row of a table names its input, so a new case needs only a new row.
 */
#include "chat/emoticons.h"
#include "history/history_rules.h"
#include "history_test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(HistoryCategories, EveryKindHasItsPictureAndDoubleClick) {
    using O = HistoryOpen;
    // The kind leads to a category, and the category alone decides picture and double click: kind
    // 12 gives category 3, hence picture 2 and Nothing. A kind as high as 255 falls to category 0
    // and is simply shown.
    const struct {
        int kind;
        int category;
        int picture;
        HistoryOpen open;
    } cases[] = {
        {0, 5, 2, O::PlayOrOpen},  {1, 0, 0, O::Show},        {2, 0, 0, O::Show},
        {3, 1, 1, O::PlayOrOpen},  {4, 1, 1, O::PlayOrOpen},  {5, 1, 1, O::PlayOrOpen},
        {6, 1, 1, O::PlayOrOpen},  {7, 2, 2, O::PlayOrOpen},  {8, 2, 2, O::PlayOrOpen},
        {9, 2, 2, O::PlayOrOpen},  {10, 1, 1, O::PlayOrOpen}, {11, 1, 1, O::PlayOrOpen},
        {12, 3, 2, O::Nothing},    {13, 3, 2, O::Nothing},    {14, 2, 2, O::PlayOrOpen},
        {15, 4, 2, O::PlayOrOpen}, {16, 0, 0, O::Show},       {17, 0, 0, O::Show},
        {18, 0, 0, O::Show},       {255, 0, 0, O::Show},
    };
    for (const auto& c : cases) {
        const int category = HistoryCategory(c.kind);
        EXPECT_EQ(category, c.category) << c.kind;
        EXPECT_EQ(HistoryPicture(category), c.picture) << c.kind;
        EXPECT_EQ(HistoryOpenAction(category), c.open) << c.kind;
    }
}

TEST(HistoryPlay, ByKindAndLink) {
    using P = HistoryPlay;
    // Kind and link decide together: kind 3 plays from a local path but downloads from an http
    // link, while kind 11 does nothing with the same sort of link. Local files of kinds 9 and 15
    // are opened, not played.
    const struct {
        int kind;
        const char* link;
        HistoryPlay step;
    } cases[] = {
        {11, "", P::Nothing},
        // A voice message never fetched is not played.
        {11, "http://h/v.amr", P::Nothing},
        {11, "data/v.amr", P::Play},
        {10, "data/v.amr", P::Play},
        {3, "data/x.amr", P::Play},
        {3, "http://h/x.amr", P::Download},
        {9, "http://h/a.jpg", P::Download},
        {0, "http://h/a.doc", P::Download},
        {9, "data/a.jpg", P::Open},
        {15, "data/notes.txt", P::Open},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HistoryPlayStep(c.kind, QString::fromLatin1(c.link)), c.step)
            << c.kind << " " << c.link;
}

// The runs as text: emoticons as {index}.
std::string Walk(const QString& text) {
    std::string out;
    // A run with a negative emoticon index is plain text, so "x(6)(H)y" walks to "x{24}{4}y".
    for (const EmoticonRun& r : SplitEmoticons(text, EmoticonBreak::History))
        out += r.emoticon >= 0 ? "{" + std::to_string(r.emoticon) + "}" : r.text.toStdString();
    return out;
}

TEST(HistoryEmoticons, ALineBreakAfterACodeGoesUnlessItEndsTheText) {
    // Only "\r\n" is swallowed, and only once: a lone "\n" stays, and of two breaks after a code
    // the second remains because it ends the text.
    const struct {
        const char* text;
        const char* runs;
    } cases[] = {
        {":)\r\nab", "{0}ab"}, {":)\r\na", "{0}a"},       {"a:)\r\n", "a{0}\r\n"},
        {":)\nab", "{0}\nab"}, {":)\r\n\r\n", "{0}\r\n"}, {"x(6)(H)y", "x{24}{4}y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Walk(QString::fromLatin1(c.text)), c.runs) << c.text;
}

TEST(HistoryRows, TheDateIsMonthDayHourAndPaddedMinute) {
    using history_test::LocalSeconds;
    // The seconds are built from local time, so the expected text holds in any time zone. Only the
    // minute is padded, and midnight is hour 0.
    EXPECT_EQ(HistoryDate(LocalSeconds(3, 3, 9, 5)), QStringLiteral("3/3 9:05"));
    EXPECT_EQ(HistoryDate(LocalSeconds(12, 31, 23, 59)), QStringLiteral("12/31 23:59"));
    EXPECT_EQ(HistoryDate(LocalSeconds(1, 1, 0, 0)), QStringLiteral("1/1 0:00"));
}

TEST(HistoryLayout, ListAndBoxFollowTheWidthAndHeight) {
    const HistoryLayout l = ComputeHistoryLayout(kHistorySize);
    // QRect takes width and height, so the sizes are written as far edge minus near edge: the tree
    // is 570 - 5 - 40 = 525 high. The list ends at 40 + 444 = 484, 17 above the box.
    EXPECT_EQ(l.tree, QRect(3, 40, 180, 570 - 5 - 40));
    EXPECT_EQ(l.list, QRect(188, 40, 800 - 17 - 188, 444));
    EXPECT_EQ(l.messageBox, QRect(188, 501, 800 - 17 - 188, 570 - 5 - 501));
    EXPECT_EQ(l.minimize, QPoint(730, 0));
    EXPECT_EQ(l.close, QPoint(770, 0));
    // At the smallest size the box below the list has no room left.
    EXPECT_TRUE(ComputeHistoryLayout(kHistoryMinimumSize).messageBox.isEmpty());
}

TEST(HistoryMenu, DeleteOnlyForABuddy) {
    const auto buddy = HistoryMenuItems(true);
    ASSERT_EQ(buddy.size(), 2u);
    EXPECT_EQ(buddy[0].id, 32816);
    EXPECT_EQ(buddy[0].text, QStringLiteral("导出聊天记录"));
    EXPECT_EQ(buddy[1].id, 32817);
    EXPECT_EQ(buddy[1].text, QStringLiteral("删除聊天记录"));
    // Without a buddy the export entry keeps its id and only the deletion drops out.
    const auto other = HistoryMenuItems(false);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].id, 32816);
}

} // namespace
