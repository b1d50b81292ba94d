#include "support/skin_fixture.h"

#include "testsupport/user_input.h"
#include "uikit/skin_progress_ctrl.h"
#include "uikit/skin_scroll_bar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace {

using namespace uikit;

// The position keeps its share of the range, rounded down: 33 of 100 becomes 3 of 10. An empty old
// range has no share, so the position becomes the new minimum. The last case gives 60, the new
// minimum, and not 70, the middle of the new range.
TEST(ScrollModel, SetRangeRescalesThePosition) {
    struct Case {
        int oldMin, oldMax, pos, newMin, newMax, expected;
    } cases[] = {
        {0, 100, 50, 0, 200, 100}, {0, 100, 100, 0, 50, 50}, {0, 0, 7, 0, 100, 0},
        {0, 100, 33, 0, 10, 3},    {0, 100, 80, 0, 0, 0},    {0, 100, 50, 60, 80, 60},
    };
    for (const Case& c : cases) {
        ScrollModel m;
        m.minimum = c.oldMin;
        m.maximum = c.oldMax;
        m.position = c.pos;
        m.SetRange(c.newMin, c.newMax);
        EXPECT_EQ(m.position, c.expected) << c.pos << " to " << c.newMax;
    }
}

// A line is 8 units and a positive count moves up: 50 by 2 gives 50 - 16 = 34. The last case would
// reach 8000000000, beyond 32 bits, and must still end at 100.
TEST(ScrollModel, ScrollByMovesLinesTowardsTheMinimumAndClamps) {
    struct Case {
        int pos, n, expected;
    } cases[] = {{0, -3, 24}, {50, 2, 34}, {4, 1, 0}, {96, -1, 100}, {0, -1000000000, 100}};
    for (const Case& c : cases) {
        ScrollModel m;
        m.position = c.pos;
        m.ScrollBy(c.n);
        EXPECT_EQ(m.position, c.expected) << c.pos << " by " << c.n;
    }
}

// The result says whether repeating makes sense. Code 100 moves a line up: 10 goes to 2 and
// returns true, then 2 is clamped to 0 and returns false. An unknown code returns false as well.
TEST(ScrollModel, RepeatStepsStopAtTheLimits) {
    ScrollModel m;
    m.position = 96;
    EXPECT_FALSE(m.Step(101));
    EXPECT_EQ(m.position, 100);
    m.position = 10;
    EXPECT_TRUE(m.Step(100));
    EXPECT_EQ(m.position, 2);
    EXPECT_FALSE(m.Step(100));
    EXPECT_EQ(m.position, 0);
    m.position = 50;
    EXPECT_FALSE(m.Step(103)); // a page of 128 passes the maximum
    EXPECT_EQ(m.position, 100);
    EXPECT_FALSE(m.Step(999));
}

TEST(LayoutScrollBar, ThumbLengthAndPlace) {
    ScrollModel m;
    m.maximum = 400;
    m.position = 200;
    // Height 240, arrows 20: track 200, thumb 200 / 400 x 200 = 100, travel 100.
    ScrollLayout l = LayoutScrollBar(QSize(12, 240), 20, 20, 8, m);
    EXPECT_EQ(l.thumbLength, 100);
    // Half the range puts the thumb at half its travel: 20 for the arrow plus 50 gives y 70. Both
    // track parts are then 50 high, and together with the thumb they fill the 200 between the
    // arrows.
    EXPECT_EQ(l.thumb, QRect(0, 70, 12, 100));
    EXPECT_EQ(l.upperTrack, QRect(0, 20, 12, 50));
    EXPECT_EQ(l.lowerTrack, QRect(0, 170, 12, 50));
    EXPECT_EQ(HitScrollPart(l, QPoint(3, 5)), kPartUpArrow);
    EXPECT_EQ(HitScrollPart(l, QPoint(3, 235)), kPartDownArrow);
    EXPECT_EQ(HitScrollPart(l, QPoint(3, 100)), kPartThumb);
    EXPECT_EQ(HitScrollPart(l, QPoint(3, 30)), kPartUpperTrack);
    EXPECT_EQ(HitScrollPart(l, QPoint(3, 200)), kPartLowerTrack);
}

// The cases cover an empty range, windows lower than two arrows, a position beyond the maximum and
// a range so large that a proportional thumb would be under a pixel high.
TEST(LayoutScrollBar, DegenerateRangesAndSizesStayOnTheTrack) {
    struct Case {
        QSize client;
        int min, max, pos;
    } cases[] = {
        {{12, 240}, 0, 0, 0},          {{12, 240}, 0, 1, 1},  {{12, 30}, 0, 100, 100},
        {{12, 10}, 0, 100, 50},        {{12, 0}, 0, 100, 50}, {{12, 240}, 0, 100, 5000},
        {{12, 240}, 0, 100000, 99999},
    };
    for (const Case& c : cases) {
        ScrollModel m;
        m.minimum = c.min;
        m.maximum = c.max;
        m.position = c.pos;
        ScrollLayout l = LayoutScrollBar(c.client, 20, 20, 8, m);
        EXPECT_GE(l.thumb.top(), l.arrow);
        // In a window lower than two arrows the height minus one arrow can be less than the arrow,
        // so the larger value is taken as the end of the track.
        EXPECT_LE(l.thumb.top() + l.thumb.height(), std::max(l.arrow, c.client.height() - l.arrow));
        EXPECT_GE(l.upperTrack.height(), 0);
        EXPECT_GE(l.lowerTrack.height(), 0);
    }
}

TEST(DragPosition, FollowsThePointerWithinTheTrack) {
    ScrollModel m;
    m.maximum = 400;
    ScrollLayout l = LayoutScrollBar(QSize(12, 240), 20, 20, 8, m);
    EXPECT_EQ(DragPosition(l, 240, -50, 10, m), 0); // above the track
    // Pointer 80 minus the grab offset 10 puts the thumb at 70, which is 50 below the track's
    // start; 50 of 100 travel in a range of 400 is 200.
    EXPECT_EQ(DragPosition(l, 240, 80, 10, m), 200);
    EXPECT_EQ(DragPosition(l, 240, 900, 10, m), 400);
    ScrollLayout full = LayoutScrollBar(QSize(12, 40), 20, 20, 8, m);
    EXPECT_EQ(DragPosition(full, 40, 30, 0, m), 0); // no travel: no division
}

// The position is limited to 0 and the upper bound, and an upper bound of 0 gives an empty bar
// instead of a division by zero.
TEST(ProgressBarWidth, FillsByPositionOfTheUpperBound) {
    EXPECT_EQ(ProgressBarWidth(100, 30, 60), 50);
    EXPECT_EQ(ProgressBarWidth(100, 30, 0), 0);
    EXPECT_EQ(ProgressBarWidth(100, 90, 60), 100);
    EXPECT_EQ(ProgressBarWidth(100, -5, 60), 0);
}

using SkinScrollBarTest = SkinFixture;

void Mouse(QWidget* w, QEvent::Type type, QPoint at) {
    // sendEvent delivers at once, so the caller can check the bar's state on the next line.
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST_F(SkinScrollBarTest, HoldingTheDownArrowStopsAtTheMaximum) {
    QImage arrow(12, 20, QImage::Format_RGB32);
    arrow.fill(Qt::gray);
    Put(QStringLiteral("SkinBmp/up.bmp"), arrow);
    Put(QStringLiteral("SkinBmp/down.bmp"), arrow);
    CSkinScrollBar bar;
    bar.SetBitmaps(QStringLiteral("SkinBmp\\up.bmp"), QStringLiteral("SkinBmp\\down.bmp"),
                   QStringLiteral("SkinBmp\\track.bmp"), QString(), QString(), QString(),
                   QString());
    bar.resize(12, 240);
    bar.SetPos(96);
    int changes = 0;
    QObject::connect(&bar, &CSkinScrollBar::PositionChanged, [&](int) { ++changes; });
    Mouse(&bar, QEvent::MouseButtonPress, QPoint(5, 230));
    EXPECT_EQ(bar.HitPart(), kPartDownArrow);
    EXPECT_TRUE(bar.Repeating());
    // Still held: the repeat runs to the maximum and stops there.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !bar.Repeating(); }));
    EXPECT_EQ(bar.GetPos(), 100);
    EXPECT_EQ(changes, 1);
    Mouse(&bar, QEvent::MouseButtonRelease, QPoint(5, 230));
    EXPECT_EQ(bar.HitPart(), kPartNone);
}

TEST_F(SkinScrollBarTest, DraggingTheThumbAboveTheTrackGivesTheMinimum) {
    CSkinScrollBar bar;
    bar.resize(12, 240);
    bar.SetRange(0, 1000);
    bar.SetPos(500);
    // The thumb is taken from the bar's own layout, so the press hits it whatever arrow height
    // applies without bitmaps.
    const QRect thumb = bar.Layout().thumb;
    Mouse(&bar, QEvent::MouseButtonPress, thumb.center());
    EXPECT_EQ(bar.HitPart(), kPartThumb);
    Mouse(&bar, QEvent::MouseMove, QPoint(5, -300));
    EXPECT_EQ(bar.GetPos(), 0);
    // The drag goes on after the pointer has left the bar and the minimum was reached, so it can
    // run straight to the other end.
    Mouse(&bar, QEvent::MouseMove, QPoint(5, 1000));
    EXPECT_EQ(bar.GetPos(), 1000);
}

TEST(CSkinProgressCtrl, HalfwayFillsHalfTheInside) {
    CSkinProgressCtrl bar;
    bar.resize(102, 10);
    bar.setRange(0, 60);
    bar.setValue(30);
    QImage shot = bar.grab().toImage();
    EXPECT_EQ(shot.pixelColor(10, 5), QColor(0, 0, 255));
    // The middle of the bar is x 51, so blue at 50 and white at 52 pin the edge of the fill to it.
    EXPECT_EQ(shot.pixelColor(50, 5), QColor(0, 0, 255));
    EXPECT_EQ(shot.pixelColor(52, 5), QColor(255, 255, 255));
}

} // namespace
