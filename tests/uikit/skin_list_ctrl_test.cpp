/*
 * Tests the list's separate scroll bars on two levels. The ListBars tests feed plain numbers to
 * the functions that turn a scroll position into a thumb place, a drag into a position and a
 * release into an action. The fixture tests then build a real list under a parent widget, call
 * Init, and check that the bars follow its geometry, scroll it and share its lifetime.
 */
#include "support/skin_fixture.h"

#include "uikit/skin_list_ctrl.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

namespace {

using namespace uikit;

// For length 175 the thumb starts at 25 and has 100 pixels to move, so position 50 of 100 gives 25
// + 50 = 75. The end would be 125 but is held at 124. A limit of 0, a negative position or a bar
// too short for a track gives 25.
TEST(ListBars, ThumbPlacesAreClampedToTheirTracks) {
    struct Case {
        int length, position, limit, thumb;
    } cases[] = {
        {175, 0, 100, 25}, {175, 50, 100, 75}, {175, 100, 100, 124}, {175, 30, 0, 25},
        {40, 5, 10, 25},   {175, -5, 100, 25}, {175, 500, 100, 124},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HorizontalThumbX(c.length, c.position, c.limit), c.thumb) << c.position;
    EXPECT_EQ(VerticalThumbY(198, 0, 100), 36);
    EXPECT_EQ(VerticalThumbY(198, 50, 100), 86);
    EXPECT_EQ(VerticalThumbY(198, 100, 100), 136);
    EXPECT_EQ(VerticalThumbY(198, 10, 0), 36);
}

TEST(ListBars, DraggingTheVerticalThumbBy26PixelsAtScaleOneScrolls26Rows) {
    // Height 198: track 100 for a limit of 100, one pixel a row.
    EXPECT_EQ(VerticalDragPosition(198, 36 + 13 + 26, 100), 26);
    // Pointer places beyond either end are clamped to 0 and to the limit, and a limit of 0 leaves
    // nothing to scroll.
    EXPECT_EQ(VerticalDragPosition(198, -100, 100), 0);
    EXPECT_EQ(VerticalDragPosition(198, 1000, 100), 100);
    EXPECT_EQ(VerticalDragPosition(198, 80, 0), 0);
    // The 13 is the pointer's offset inside the thumb: 78 - 25 - 13 = 40.
    EXPECT_EQ(HorizontalDragPosition(175, 25 + 13 + 40, 100), 40);
    EXPECT_EQ(HorizontalDragPosition(30, 20, 100), 0);
}

TEST(ListBars, ReleaseActions) {
    // The thumb starts at 80, so 50 lies between the arrow and the thumb, 90 on the thumb and 150
    // beyond it. The vertical calls below take the place along the bar as their third argument.
    EXPECT_EQ(HorizontalRelease(200, 5, 5, 80), kBarLineLess);
    EXPECT_EQ(HorizontalRelease(200, 190, 5, 80), kBarLineMore);
    EXPECT_EQ(HorizontalRelease(200, 90, 5, 80), kBarNone);
    EXPECT_EQ(HorizontalRelease(200, 50, 5, 80), kBarPageLess);
    EXPECT_EQ(HorizontalRelease(200, 150, 5, 80), kBarPageMore);
    // The vertical arrows scroll only when they were the arrow pressed.
    EXPECT_EQ(VerticalRelease(200, 5, 20, 80, true, false), kBarLineLess);
    EXPECT_EQ(VerticalRelease(200, 5, 20, 80, false, false), kBarNone);
    EXPECT_EQ(VerticalRelease(200, 5, 170, 80, false, true), kBarLineMore);
    EXPECT_EQ(VerticalRelease(200, 5, 50, 80, false, false), kBarPageLess);
    EXPECT_EQ(VerticalRelease(200, 5, 130, 80, false, false), kBarPageMore);
    EXPECT_EQ(VerticalRelease(200, 5, 90, 80, false, false), kBarNone);
}

TEST(ListBars, OnePlacementRule) {
    const ListBarPlacement p = PlaceListBars(QRect(10, 20, 300, 150));
    EXPECT_EQ(p.vertical, QRect(310, 20, 12, 150));
    // The horizontal bar is 300 + 12 wide, so that it also fills the corner under the vertical
    // one.
    EXPECT_EQ(p.horizontal, QRect(10, 170, 312, 12));
}

using SkinListCtrlTest = SkinFixture;

TEST_F(SkinListCtrlTest, BarsFollowTheListAndScrollIt) {
    QWidget parent;
    parent.resize(500, 400);
    CSkinListCtrl list(&parent);
    list.setColumnCount(2);
    list.setHeaderLabels({QStringLiteral("号码"), QStringLiteral("一个很长很长很长的列标题")});
    for (int i = 0; i < 200; ++i)
        list.addTopLevelItem(new QTreeWidgetItem({QString::number(i), QStringLiteral("x")}));
    list.setGeometry(10, 10, 300, 200);
    list.Init();
    parent.show();
    ASSERT_NE(list.VerticalBar(), nullptr);
    EXPECT_EQ(list.VerticalBar()->geometry(), QRect(310, 10, 12, 200));
    EXPECT_EQ(list.HorizontalBar()->geometry(), QRect(10, 210, 312, 12));
    // Init is not called again: a resize alone must move the bars, here to 10 + 250 = 260.
    list.resize(250, 150);
    EXPECT_EQ(list.VerticalBar()->geometry(), QRect(260, 10, 12, 150));
    EXPECT_FALSE(list.verticalScrollBar()->isVisible());

    // A click on the track below the thumb scrolls a page down.
    CSkinVScrollBar* bar = list.VerticalBar();
    const int before = list.verticalScrollBar()->value();
    // The bar is 150 high, so this is y 105: below the thumb, which starts at 36 while the value
    // is 0, and above the lower arrow.
    const QPoint below(5, bar->height() - 45);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, QPointF(below), bar->mapToGlobal(QPointF(below)), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
    }
    EXPECT_EQ(list.verticalScrollBar()->value(), before + list.verticalScrollBar()->pageStep());
    EXPECT_GT(bar->ThumbY(), 36);
}

TEST_F(SkinListCtrlTest, BarsNeverOutliveTheListNorTheListItsBars) {
    QWidget parent;
    parent.resize(500, 400);
    auto* list = new CSkinListCtrl(&parent);
    for (int i = 0; i < 50; ++i)
        list->addTopLevelItem(new QTreeWidgetItem({QString::number(i)}));
    list->setGeometry(10, 10, 300, 200);
    list->Init();
    parent.show();

    // A bar the parent lost first: the list scrolls and moves without it.
    delete list->HorizontalBar();
    list->verticalScrollBar()->setValue(10);
    list->move(20, 20);
    // The accessor must give null once the bar is gone, not a dangling pointer.
    EXPECT_EQ(list->HorizontalBar(), nullptr);

    // A list deleted before its parent takes its bars along, so no click on a
    // bar can reach the deleted list.
    QPointer<CSkinVScrollBar> bar = list->VerticalBar();
    // QPointer turns null when its object is destroyed. It must be set now, or the check after the
    // delete would prove nothing.
    ASSERT_FALSE(bar.isNull());
    delete list;
    EXPECT_TRUE(bar.isNull());
    EXPECT_TRUE(parent.findChildren<CSkinListBar*>().isEmpty());
}

} // namespace
