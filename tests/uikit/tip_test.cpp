/*
 * Tests tip windows from text to screen: wrapping, measuring, placing and finally a real window.
 * The first three take the text width or the work area as a parameter, so a fake width function
 * gives exact results on any machine. Only the last test creates a widget.
 */
#include "uikit/tip_wnd.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

using namespace uikit;

// Ten pixels a character: the rules without a font.
const TextWidth kTenEach = [](QStringView s) { return int(s.size()) * 10; };

// A text of 20 letters, 200 wide, stays whole, but once a text has to be cut its lines stop at 19
// letters, 190 wide. So 45 letters become 19 + 19 + 7 and 30 become 19 + 11.
TEST(WrapTipText, BreaksLongTextIntoLinesNarrowerThanTheLimit) {
    struct Case {
        QString text;
        QString wrapped;
    } cases[] = {
        {QStringLiteral("short"), QStringLiteral("short")},
        {QString(20, QLatin1Char('a')), QString(20, QLatin1Char('a'))},
        {QString(45, QLatin1Char('b')), QString(19, QLatin1Char('b')) + "\n" +
                                            QString(19, QLatin1Char('b')) + "\n" +
                                            QString(7, QLatin1Char('b'))},
        {QString(30, QChar(0x4E2D)),
         QString(19, QChar(0x4E2D)) + "\n" + QString(11, QChar(0x4E2D))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapTipText(c.text, kTenEach), c.wrapped) << c.text.toStdString();
}

TEST(WrapTipText, ALineBreakDoesNotShortenTheNextLine) {
    const QString text = QStringLiteral("name\n") + QString(25, QLatin1Char('c'));
    // The width count starts again after the break: the 25 letters split into 19 + 6 as if "name"
    // were not there.
    EXPECT_EQ(WrapTipText(text, kTenEach), QStringLiteral("name\n") +
                                               QString(19, QLatin1Char('c')) + "\n" +
                                               QString(6, QLatin1Char('c')));
    EXPECT_EQ(WrapTipText(QStringLiteral("a\n\nb"), kTenEach), QStringLiteral("a\n\nb"));
}

TEST(WrapTipText, ALineTakesAtLeastOneCharacterAndNeverSplitsAPair) {
    // One character is already wider than a line. Wrapping must still take it, or it would never
    // move on through the text.
    const TextWidth wide = [](QStringView s) { return int(s.size()) * 300; };
    EXPECT_EQ(WrapTipText(QStringLiteral("abc"), wide), QStringLiteral("a\nb\nc"));
    // 19 letters then an emoji (a surrogate pair) that would straddle the cut.
    QString text = QString(19, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x98\x80") + "yy";
    QString wrapped = WrapTipText(text, kTenEach);
    for (QStringView line : QStringView(wrapped).split(QLatin1Char('\n'))) {
        ASSERT_FALSE(line.isEmpty());
        // A line that ends in a high surrogate or begins with a low one would mean the emoji was
        // cut in half.
        EXPECT_FALSE(line.back().isHighSurrogate());
        EXPECT_FALSE(line.front().isLowSurrogate());
    }
}

TEST(MeasureTipText, EmptyLinesCountAsWidthZero) {
    // The widest line gives 3 x 10 + 3 = 33, and three lines, the empty one included, give 3 x 16
    // + 1 = 49. An empty text still counts as one line.
    EXPECT_EQ(MeasureTipText(QStringLiteral("abc\n\nab"), kTenEach, 16), QSize(33, 49));
    EXPECT_EQ(MeasureTipText(QString(), kTenEach, 16), QSize(3, 17));
}

TEST(PlaceTip, StaysInsideTheWorkArea) {
    const QRect area(0, 0, 1000, 700);
    // The tip normally starts 20 left of the point and 20 below it. For x 990 that would end at
    // 970 + 150 = 1120, so it is pushed back to 1000 - 150 = 850. For y 680 it flips above: 680 -
    // 20 - 40 = 620.
    const QSize size(150, 40);
    struct Case {
        QPoint point;
        QRect expected;
    } cases[] = {
        {{300, 300}, QRect(280, 320, 150, 40)},
        {{5, 300}, QRect(0, 320, 150, 40)},
        {{990, 300}, QRect(850, 320, 150, 40)},
        // At the bottom the tip goes above, its bottom 20 pixels above the point.
        {{300, 680}, QRect(280, 620, 150, 40)},
        {{300, -50}, QRect(280, 0, 150, 40)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceTip(c.point, size, area), c.expected);
}

TEST(CTipWnd, ShowsPlainTextAndClosesOnClick) {
    CTipWnd tip;
    // The tags must come back as typed, not be taken for markup.
    ASSERT_TRUE(tip.ShowTip(QStringLiteral("<b>bold?</b>"), QPoint(100, 100), nullptr));
    EXPECT_TRUE(tip.isVisible());
    EXPECT_EQ(tip.Text(), QStringLiteral("<b>bold?</b>"));
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tip, &click);
    EXPECT_FALSE(tip.isVisible());
}

} // namespace
