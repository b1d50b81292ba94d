/*
 * Checks the emoticon picker in two layers: first the functions that turn points into cells,
 * frames and names, then a real picker window driven by mouse events. The window test expects the
 * same position, cell and hover offsets as the geometry test, so a change to the layout shows up
 * in both. The window is opened, found and closed through the application object, which holds one
 * picker at a time.
 */
#include "app/client_app.h"
#include "chat/emoticon_dlg.h"
#include "chat/emoticons.h"
#include "uikit/bitmap_file.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace emoticon_picker;

TEST(EmoticonPicker, Geometry) {
    // The left edge lies 108 pixels left of the anchor and the top 185 above it: 300 - 108 = 192
    // and 400 - 185 = 215. For x = 50 the result would be -58, so it is held at 0.
    EXPECT_EQ(PlaceAbove(QPoint(50, 400)), QPoint(0, 215));
    EXPECT_EQ(PlaceAbove(QPoint(300, 400)), QPoint(192, 215));
    EXPECT_EQ(CellRect(0), QRect(0, 0, 36, 36));
    EXPECT_EQ(CellRect(20), QRect(72, 72, 36, 36)); // row 2, column 2
    EXPECT_EQ(PictureAt(QPoint(80, 80)), 20);
    // Nine cells make a row, so row 2, column 6 is 2 * 9 + 6 = 24, the last index that has a
    // picture.
    EXPECT_EQ(PictureAt(QPoint(6 * 36 + 5, 2 * 36 + 5)), 24);
    EXPECT_EQ(PictureAt(QPoint(7 * 36 + 5, 2 * 36 + 5)), -1); // no picture from column 7 of row 2
    EXPECT_EQ(PictureAt(QPoint(5, 4 * 36 + 5)), -1);
    // The frame is inset by 2 pixels across and 3 down, and measures 32 by 32 inside the 36 pixel
    // cell.
    EXPECT_EQ(HoverFrame(QRect(36, 0, 36, 36)), QRect(38, 3, 32, 32));
}

// The points (324, 10) and (10, 180) are the first ones past the right and bottom edges, while
// (323, 179) is still inside the grid but on a cell without a picture. All of them must give an
// empty name, not that of a neighbouring cell.
TEST(EmoticonPicker, TooltipsPastTheCellsShowNothing) {
    const struct {
        QPoint at;
        const char* name;
    } cases[] = {
        {{80, 80}, "亲吻"}, {{5, 5}, "微笑"}, {{7 * 36 + 1, 2 * 36 + 1}, ""},
        {{323, 179}, ""},   {{324, 10}, ""},  {{10, 180}, ""},
        {{400, 400}, ""},   {{-1, 5}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EmoticonName(TooltipCell(c.at)).toStdString(), c.name)
            << c.at.x() << "," << c.at.y();
}

TEST(EmoticonPicker, OneAtATimeAndTheChoiceReachesTheOwner) {
    SetProgramFolder(QStringLiteral(VESK_PROGRAM_DIR));
    QWidget owner;
    owner.show();
    CEmoticonDlg* picker = OpenFacePicker(theApp(), &owner, QPoint(300, 400));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(FacePicker(theApp()), picker);
    // The refused call must also leave the first picker where it was, which the position check
    // after it confirms.
    EXPECT_EQ(OpenFacePicker(theApp(), &owner, QPoint(0, 0)), nullptr);
    EXPECT_EQ(picker->pos(), QPoint(192, 215));
    EXPECT_EQ(picker->size(), QSize(324, 180));
    QSignalSpy picked(picker, &CEmoticonDlg::Picked);
    QTest::mouseMove(picker, QPoint(80, 80));
    EXPECT_EQ(picker->HoverRect(), QRect(74, 75, 32, 32));
    // The point falls in column 8 of row 2, index 26, which is past the last picture. Such a click
    // neither chooses nor reports anything.
    QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, QPoint(300, 100)); // empty cell
    EXPECT_EQ(picked.count(), 0);
    QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, QPoint(80, 80));
    ASSERT_EQ(picked.count(), 1);
    EXPECT_TRUE(picked.at(0).at(0).toBool());
    EXPECT_EQ(picker->SelectedIndex(), 20);
    EXPECT_EQ(picker->SelectedCode(), QStringLiteral("(K)"));
    EXPECT_EQ(picker->GetSelectedPath(), QStringLiteral("SmileFace\\5.1.gif"));
    CloseFacePicker(theApp());
    EXPECT_EQ(FacePicker(theApp()), nullptr);
    EXPECT_EQ(picked.count(), 1); // closing after a choice says nothing more
    CloseFacePicker(theApp());    // nothing open: nothing happens

    // Closing without a choice tells the owner so.
    CEmoticonDlg* second = OpenFacePicker(theApp(), &owner, QPoint(10, 10));
    ASSERT_NE(second, nullptr);
    // The spy has to be connected before hide(), because the signal is expected during that call
    // and no events are processed before the count is read.
    QSignalSpy closed(second, &CEmoticonDlg::Picked);
    second->hide();
    ASSERT_EQ(closed.count(), 1);
    EXPECT_FALSE(closed.at(0).at(0).toBool());
    CloseFacePicker(theApp());
}

} // namespace
