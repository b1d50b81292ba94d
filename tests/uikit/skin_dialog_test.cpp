/*
 * Builds frame pictures with known marker pixels, has a dialog load and rebuild them to its own
 * size, then reads pixels, region and inner rectangle back. The second test runs the same calls
 * with no picture present and expects an empty region and no error report.
 */
#include "support/skin_fixture.h"

#include "uikit/skin_dialog.h"

namespace {

using SkinDialogTest = SkinFixture;

// The default frame: magenta outside a rounded-off body, distinct corners.
QImage Frame(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(200, 220, 240));
    // Magenta covers the first and last three pixels of the top row only, so both upper corners
    // must drop out of the region.
    for (int i = 0; i < 3; ++i) {
        img.setPixel(i, 0, qRgb(255, 0, 255));
        img.setPixel(w - 1 - i, 0, qRgb(255, 0, 255));
    }
    // This marker must still be at (5, 5) after growing from 120x90 to 300x200, which holds only
    // if the corner is copied unstretched.
    img.setPixel(5, 5, qRgb(1, 2, 3));
    return img;
}

TEST_F(SkinDialogTest, FramesFromTheSkinRebuiltAndShaped) {
    Put(QStringLiteral("SkinBmp/不可拖拽对话框.bmp"), Frame(120, 90));
    Put(QStringLiteral("SkinBmp/不可拖拽对话框_unfocus.bmp"), Frame(120, 90));
    CSkinDialog dlg;
    dlg.SetPaintMode(CSkinDialog::kPaintBlit);
    dlg.resize(300, 200);
    dlg.ResizeFrameBitmaps();
    dlg.ApplyFrameRegion();
    EXPECT_EQ(dlg.ActiveFrame().size(), QSize(300, 200));
    EXPECT_EQ(dlg.UnfocusedFrame().size(), QSize(300, 200));
    EXPECT_EQ(dlg.ActiveFrame().pixel(5, 5), qRgb(1, 2, 3));
    EXPECT_FALSE(dlg.WindowRegion().contains(QPoint(0, 0)));
    EXPECT_FALSE(dlg.WindowRegion().contains(QPoint(299, 0)));
    EXPECT_TRUE(dlg.WindowRegion().contains(QPoint(150, 100)));
    QRect inner;
    dlg.GetInnerRect(&inner);
    // The margins are 4 left, right and below and 12 above: 300 - 8 = 292 and 200 - 16 = 184.
    EXPECT_EQ(inner, QRect(4, 12, 292, 184));
    const QImage shot = dlg.grab().toImage();
    EXPECT_EQ(shot.pixel(5, 5), qRgb(1, 2, 3));
}

TEST_F(SkinDialogTest, WithoutFramesTheDialogStaysRectangular) {
    CSkinDialog dlg;
    dlg.SetPaintMode(CSkinDialog::kPaintNineGrid);
    dlg.resize(200, 100);
    dlg.ResizeFrameBitmaps();
    dlg.ApplyFrameRegion();
    EXPECT_TRUE(dlg.ActiveFrame().isNull());
    EXPECT_TRUE(dlg.WindowRegion().isEmpty());
    EXPECT_TRUE(dlg.mask().isEmpty());
    dlg.grab(); // paints nothing of its own, without failing
    EXPECT_TRUE(m_reports.isEmpty());
}

} // namespace
