/*
 * Checks the text form of a chat font in both directions: building it from a format, and parsing
 * it back from intact, damaged or extreme text. Two readers are covered, and they differ in
 * strictness: ParseFontDescription yields whatever the text holds, even an empty face or a zero
 * height, while ReceivedFormat turns that result into something that can be shown. The last test
 * carries formats on to Qt text formats and back from a font dialog choice.
 */
#include "app/text_convert.h"
#include "chat/font_description.h"
#include "uikit/colorref.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Builds a format whose mask marks all four styles as valid, whether or not the effects turn them
// on. Tests that care about the mask change it afterwards.
ChatCharFormat Format(const QString& face, int height, uint32_t color, uint32_t effects) {
    ChatCharFormat f{};
    f.cbSize = sizeof f;
    // The low four bits are the bold, italic, underline and strike-out mask bits. Without them
    // ToTextFormat would leave those styles unset.
    f.dwMask = 0xE000000F;
    f.yHeight = height;
    f.crTextColor = color;
    f.dwEffects = effects;
    SetFaceName(&f, face);
    return f;
}

TEST(FontDescription, GoldenStrings) {
    struct Case {
        ChatCharFormat format;
        const char* text;
    };
    // Heights are in twentieths of a point, so 200 is 10 points. Colours hold red in the lowest
    // byte and are written in decimal: 0xFF0000, which is blue, becomes 16711680, and 0x0000FF,
    // red, becomes 255.
    const Case cases[] = {
        {DefaultChatFormat(), "<font name='宋体',size='200',color='0',bold='no',italic='no',"
                              "underline='no',strike-out='no'/>"},
        {Format("Arial", 240, 0xFF0000, kCfeBold),
         "<font name='Arial',size='240',color='16711680',bold='yes',italic='no',"
         "underline='no',strike-out='no'/>"},
        {Format("Verdana", 180, 0x0000FF, kCfeItalic | kCfeUnderline | kCfeStrikeOut),
         "<font name='Verdana',size='180',color='255',bold='no',italic='yes',"
         "underline='yes',strike-out='yes'/>"},
        // The colour is written as a signed number; the mask is not consulted.
        {Format("", 0, 0xFFFFFFFF, 0), "<font name='',size='0',color='-1',bold='no',italic='no',"
                                       "underline='no',strike-out='no'/>"},
        // A face that holds a "%" and a digit is written as it is.
        {Format("A%5%2B", 200, 0, kCfeBold), "<font name='A%5%2B',size='200',color='0',bold='yes',"
                                             "italic='no',underline='no',strike-out='no'/>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildFontDescription(c.format).toStdString(), c.text);
}

TEST(FontDescription, WrittenThenReadGivesTheFormatBack) {
    // The face is Chinese and the colour has three different bytes, so an encoding error or
    // swapped colour channels would show in the result.
    const ChatCharFormat in = Format("微软雅黑", 320, 0x123456, kCfeBold | kCfeStrikeOut);
    const ChatCharFormat out = ParseFontDescription(BuildFontDescription(in), DefaultChatFormat());
    EXPECT_EQ(FaceName(out), QStringLiteral("微软雅黑"));
    EXPECT_EQ(out.yHeight, 320);
    EXPECT_EQ(out.crTextColor, 0x123456u);
    EXPECT_EQ(out.dwEffects & 0xF, kCfeBold | kCfeStrikeOut);
    // Styles that are on carry their mask bit; size, colour, face and link always.
    EXPECT_EQ(out.dwMask, 0xE0000020u | kCfmBold | kCfmStrikeOut);
    // The automatic colour effect has to be off, since it would make a rich edit control ignore
    // the parsed colour.
    EXPECT_EQ(out.dwEffects & (kCfeAutoColor | 0x20), 0u);
}

// Each text breaks the template in one way. A value that can't be read becomes empty, zero or off;
// it is not taken from the default format passed in, so "hello" gives an empty face and height 0,
// not 宋体 and 200.
TEST(FontDescription, HostileTextsAreReadWithinTheText) {
    const QString good = BuildFontDescription(Format("Arial", 240, 255, kCfeBold));
    struct Case {
        const char* name;
        QString text;
        const char* face;
        int height;
        uint32_t color;
        uint32_t effects;
    };
    // A value needs its closing text to count: the height cut off after 200 reads as 0, and the
    // unclosed strike-out stays off. Numbers are limited to the signed 32-bit range, so the colour
    // 4294967296 ends at 0x7FFFFFFF. Style words are case sensitive, which is why "Yes" does not
    // switch bold on.
    const Case cases[] = {
        {"the template", good, "Arial", 240, 255, kCfeBold},
        {"capital Yes leaves bold off",
         QStringLiteral("<font name='A',size='200',color='0',bold='Yes',italic='no',"
                        "underline='no',strike-out='no'/>"),
         "A", 200, 0, 0},
        {"no markers at all", QStringLiteral("hello"), "", 0, 0, 0},
        {"only an equals sign at the end", QStringLiteral("x="), "", 0, 0, 0},
        {"size before the equals sign",
         QStringLiteral("size color bold italic underline strike/>="), "", 0, 0, 0},
        {"markers in reverse order",
         QStringLiteral("/> strike underline italic bold color size name='"), "", 0, 0, 0},
        {"cut off after the size", QStringLiteral("<font name='A',size='200"), "A", 0, 0, 0},
        {"height saturates",
         QStringLiteral("<font name='A',size='99999999999999',color='0',bold='no',italic='no',"
                        "underline='no',strike-out='no'/>"),
         "A", INT_MAX, 0, 0},
        {"negative height saturates",
         QStringLiteral("<font name='A',size='-99999999999999',color='0',bold='no',italic='no',"
                        "underline='no',strike-out='no'/>"),
         "A", INT_MIN, 0, 0},
        {"colour saturates",
         QStringLiteral("<font name='A',size='1',color='4294967296',bold='no',italic='no',"
                        "underline='no',strike-out='no'/>"),
         "A", 1, 0x7FFFFFFF, 0},
        {"a long face is cut to 31 bytes",
         QStringLiteral("<font name='%1',size='200',color='0',bold='no',italic='no',"
                        "underline='no',strike-out='no'/>")
             .arg(QString(40, QLatin1Char('F'))),
         "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 200, 0, 0},
        {"strike-out at the very end without its close",
         QStringLiteral("<font name='A',size='1',color='2',bold='no',italic='no',underline='no',"
                        "strike-out='yes'"),
         "A", 1, 2, 0},
    };
    for (const Case& c : cases) {
        const ChatCharFormat f = ParseFontDescription(c.text, DefaultChatFormat());
        EXPECT_EQ(FaceName(f).toStdString(), c.face) << c.name;
        EXPECT_EQ(f.yHeight, c.height) << c.name;
        EXPECT_EQ(f.crTextColor, c.color) << c.name;
        // Only the four style bits are compared; other effect bits are outside this table.
        EXPECT_EQ(f.dwEffects & 0xF, c.effects) << c.name;
    }
}

TEST(FontDescription, AChineseFaceIsNeverCutInsideACharacter) {
    // The face limit is 31 bytes, which would fall in the middle of the sixteenth character. The
    // cut moves back to 30 bytes, which is 15 whole characters.
    const QString face(20, QChar(0x5B8B)); // 宋 x 20: 40 GBK bytes
    const ChatCharFormat f = ParseFontDescription(
        QStringLiteral("<font name='%1',size='200',color='0',bold='no'").arg(face),
        DefaultChatFormat());
    EXPECT_EQ(FaceName(f), QString(15, QChar(0x5B8B)));
}

// Heights of zero or below are replaced by the default 200, and heights above 1440, which is 72
// points, are lowered to 1440. A height of 1 passes unchanged, so there is no larger minimum.
TEST(FontDescription, ReceivedFormatBoundsTheHeight) {
    const ChatCharFormat def = DefaultChatFormat();
    const struct {
        int height;
        int shown;
    } cases[] = {{0, 200}, {-40, 200}, {1, 1}, {1440, 1440}, {1441, 1440}, {INT_MAX, 1440}};
    for (const auto& c : cases) {
        const QString text = BuildFontDescription(Format("Arial", c.height, 0x00FF00, kCfeItalic));
        EXPECT_EQ(ReceivedFormat(text, def).yHeight, c.shown) << c.height;
    }
    // Empty or unreadable text gives the default face here, where ParseFontDescription alone would
    // return an empty one.
    EXPECT_EQ(FaceName(ReceivedFormat(QString(), def)), QStringLiteral("宋体"));
    EXPECT_EQ(FaceName(ReceivedFormat(QStringLiteral("junk"), def)), QStringLiteral("宋体"));
}

TEST(FontDescription, RunFormatFollowsTheMask) {
    ChatCharFormat f = Format("Arial", 240, 0xFF0000, kCfeBold | kCfeItalic);
    QTextCharFormat q = ToTextFormat(f);
    EXPECT_EQ(q.fontFamilies().toStringList().value(0), QStringLiteral("Arial"));
    // 240 twentieths of a point make 12 points.
    EXPECT_DOUBLE_EQ(q.fontPointSize(), 12.0);
    // The stored colour has blue in its highest byte, so 0xFF0000 must come out as pure blue.
    // Reading it as an RGB value would give red.
    EXPECT_EQ(q.foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(q.fontWeight(), QFont::Bold);
    EXPECT_TRUE(q.fontItalic());
    // A style outside the mask is not set at all.
    f.dwMask &= ~kCfmItalic;
    // The italic effect is still on in f, yet the property must be missing altogether, not set to
    // false, so that it can't override the format it is merged into.
    EXPECT_FALSE(ToTextFormat(f).hasProperty(QTextFormat::FontItalic));
    // Font dialog choices come back as the same format.
    QFont font(QStringLiteral("Arial"));
    // 12 points have to come back as a height of 240, which makes the text equal to the Arial case
    // of the golden strings.
    font.setPointSize(12);
    font.setBold(true);
    const ChatCharFormat chosen = FromFontChoice(font, ColorRef(0xFF0000));
    EXPECT_EQ(BuildFontDescription(chosen).toStdString(),
              "<font name='Arial',size='240',color='16711680',bold='yes',italic='no',"
              "underline='no',strike-out='no'/>");
}

} // namespace
