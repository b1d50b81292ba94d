/*
 * Checks that text is cut to a number of GBK bytes without splitting a character, first as a plain
 * function and then through a validator on a line edit.
 */
#include "uikit/gbk_length.h"
#include "uikit/gbk_validator.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

TEST(CutToGbkBytes, KeepsWholeCharactersThatFit) {
    struct Case {
        const char16_t* text;
        int max;
        const char16_t* kept;
    } cases[] = {
        {u"abc", 3, u"abc"},
        {u"abcd", 3, u"abc"},
        {u"中文字", 4, u"中文"},
        {u"中文字", 5, u"中文"},
        {u"a中", 2, u"a"},
        {u"", 5, u""},
        {u"abc", 0, u""},
        // A character GBK lacks counts as its one '?' and stays whole.
        {u"😀a", 1, u"😀"},
    };
    // With 5 bytes, three two-byte characters keep two: the third would need 6, so one byte stays
    // unused.
    for (const Case& c : cases) {
        const QString kept = CutToGbkBytes(QString::fromUtf16(c.text), c.max);
        EXPECT_EQ(kept, QString::fromUtf16(c.kept)) << c.max;
        EXPECT_LE(GbkByteLength(kept), std::max(c.max, 0));
    }
}

TEST(CGbkLengthValidator, AnEditKeepsItsTextWithinTheBytes) {
    QLineEdit edit;
    // A line edit does not own its validator, so the edit is made its parent.
    edit.setValidator(new CGbkLengthValidator(20, &edit));
    edit.insert(QStringLiteral("一二三四五六七八九十"));
    EXPECT_EQ(GbkByteLength(edit.text()), 20);
    edit.insert(QStringLiteral("a"));
    EXPECT_EQ(edit.text(), QStringLiteral("一二三四五六七八九十"));
    edit.clear();
    // A paste too long is cut, not dropped.
    edit.insert(QStringLiteral("abcdefghijklmnopqrs中文"));
    // The 19 letters fit, but the next character would make 21 bytes.
    EXPECT_EQ(edit.text(), QStringLiteral("abcdefghijklmnopqrs"));
}

} // namespace
