// GBK crossings and the piece copy of outgoing chat text.
#include "app/text_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(TextConvert, GbkRoundTripAndReplacement) {
    const QString chinese = QStringLiteral("你好，Talvex");
    QByteArray gbk = ToGbk(chinese);
    EXPECT_EQ(gbk, QByteArray("\xC4\xE3\xBA\xC3\xA3\xAC" "Talvex"));
    EXPECT_EQ(FromGbk(gbk), chinese);
    // A character GBK cannot hold becomes one '?', the rest still converts.
    EXPECT_EQ(ToGbk(QStringLiteral("a\U0001F600b")), QByteArray("a?b"));
    // A byte sequence that is not GBK becomes '?' too.
    EXPECT_EQ(FromGbk(QByteArray("x\xFF" "y")), QStringLiteral("x?y"));
    EXPECT_TRUE(ToGbk(QString()).isEmpty());
    const char field[4] = {'a', 'b', 'c', 'd'}; // no terminator inside the field
    EXPECT_EQ(FromGbkField(field, sizeof field), QStringLiteral("abcd"));
}

TEST(TextConvert, CopyGbkBoundedCutsWholeCharacters) {
    struct Case {
        const char* name;
        std::string source;
        int budget;
        int copied;
    };
    std::string leadAt599(599, 'a');
    leadAt599 += "\xC4\xE3" "bbb";
    std::string lone = "ab\xC4";
    std::vector<Case> cases = {
        {"700 letters give 600", std::string(700, 'x'), 1000, 600},
        {"a character at 599 is copied whole", leadAt599, 1000, 601},
        {"the budget stops first", std::string(50, 'x'), 10, 10},
        {"a character does not fit the last byte", "a\xC4\xE3", 2, 1},
        {"a final lone lead byte goes alone", lone, 1000, 3},
        {"empty", "", 10, 0},
    };
    for (const auto& c : cases) {
        std::vector<char> dest(602, 0);
        int budget = c.budget;
        EXPECT_EQ(CopyGbkBounded(c.source.c_str(), dest.data(), &budget), c.copied) << c.name;
        EXPECT_EQ(budget, c.budget - c.copied) << c.name;
        EXPECT_EQ(std::string(dest.data(), c.copied), c.source.substr(0, c.copied)) << c.name;
        EXPECT_EQ(dest[c.copied], 0) << c.name << ": nothing past the copy";
    }
    int budget = 0;
    char dest[4] = {};
    EXPECT_EQ(CopyGbkBounded("a", dest, &budget), -1);
    budget = 5;
    EXPECT_EQ(CopyGbkBounded(nullptr, dest, &budget), -1);
}
