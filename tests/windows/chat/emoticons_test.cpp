/*
 * Checks the emoticon tables against each other and the splitting of chat text into runs of plain
 * text and emoticons. A run with an index of 0 or more is an emoticon, and a negative one carries
 * text. Walk flattens the runs into one string, so a case can be read as input beside result.
 */
#include "chat/emoticons.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The runs as text: emoticons as {index}.
std::string Walk(const QString& text) {
    std::string out;
    for (const EmoticonRun& r : SplitEmoticons(text))
        out += r.emoticon >= 0 ? "{" + std::to_string(r.emoticon) + "}" : r.text.toStdString();
    return out;
}

TEST(Emoticons, TablesAgree) {
    for (int i = 0; i < kEmoticonCount; ++i) {
        EXPECT_STREQ(g_emoticonTable[i].code, g_emoticonCodes[i].code) << i;
        // The stored length has to be kept in step by hand whenever a code in the table changes.
        EXPECT_EQ(g_emoticonTable[i].codeLength, int(std::strlen(g_emoticonTable[i].code))) << i;
        EXPECT_EQ(QString::fromLatin1(g_emoticonTable[i].path),
                  QStringLiteral("SmileFace\\%1").arg(QLatin1String(g_emoticonCodes[i].file)));
        EXPECT_EQ(EmoticonPicture(i), QString::fromLatin1(g_emoticonTable[i].path));
        // Every code starts with a lead character.
        EXPECT_NE(std::strchr(g_emoticonLeadChars, g_emoticonTable[i].code[0]), nullptr) << i;
    }
    EXPECT_STREQ(g_emoticonCodes[20].file, "5.1.gif");
    EXPECT_EQ(EmoticonName(20), QStringLiteral("亲吻"));
    EXPECT_EQ(EmoticonName(24), QStringLiteral("魔鬼"));
    // Cells 25 to 44 exist in the picker's grid but have no name; 45 and -1 lie outside it.
    EXPECT_TRUE(EmoticonName(25).isEmpty());
    EXPECT_TRUE(EmoticonName(44).isEmpty());
    EXPECT_TRUE(EmoticonName(45).isEmpty());
    EXPECT_TRUE(EmoticonName(-1).isEmpty());
    EXPECT_TRUE(EmoticonPicture(25).isEmpty());
}

TEST(Emoticons, TheWalkGoesOverCharacters) {
    // "P(:" is emoticon 15 but "p(:" stays text. 丳 ends in byte 0x50, the letter P, so a walk over
    // bytes would wrongly find 15 there. For the line break, "\nab" and "\n中" both make three GBK
    // bytes and lose it, "\na" makes two and keeps it; "\r\n" stays too.
    const struct {
        QString text;
        const char* runs;
    } cases[] = {
        {QStringLiteral(":)(6)"), "{0}{24}"},
        {QStringLiteral("a:)b"), "a{0}b"},
        {QStringLiteral(":d and :p"), "{1} and {3}"},
        {QStringLiteral("P(: p(:"), "{15} p(:"},
        {QStringLiteral("8-| 8"), "{9} 8"},
        {QStringLiteral(":-o:-#"), "{5}{18}"},
        {QStringLiteral("({)"), "{23}"},
        {QStringLiteral(":"), ":"},
        {QStringLiteral(""), ""},
        // GBK trail bytes 0x7C and 0x50 inside characters start no code.
        {QStringLiteral("億-)"), "億-)"},
        {QStringLiteral("丳(:"), "丳(:"},
        {QStringLiteral("亅-)"), "亅-)"},
        // The line break after an emoticon goes when three GBK bytes remain.
        {QStringLiteral(":)\nab"), "{0}ab"},
        {QStringLiteral(":)\na"), "{0}\na"},
        {QStringLiteral(":)\n"), "{0}\n"},
        {QStringLiteral(":)\n中"), "{0}中"},
        {QStringLiteral("x:)\r\nab"), "x{0}\r\nab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Walk(c.text), c.runs) << c.text.toStdString();
}

TEST(Emoticons, ALongTextIsWalkedWhole) {
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("x:)");
    const auto runs = SplitEmoticons(text);
    // Each "x:)" gives a text run and an emoticon run, so 3000 repeats make 6000.
    ASSERT_EQ(runs.size(), 6000u);
    EXPECT_EQ(runs.back().emoticon, 0);
}

} // namespace
