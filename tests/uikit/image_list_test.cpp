/*
 * Checks how an image list takes pictures from files: the first file fixes the picture size, and
 * later files are split into pieces of that width.
 */
#include "support/skin_fixture.h"

#include "uikit/image_list.h"

namespace {

class ImageList : public SkinFixture {};

TEST_F(ImageList, FirstFileSetsTheSizeWiderFilesAddSeveralMaskIsTransparent) {
    QImage one = Solid(16, 16, Qt::red);
    one.setPixel(0, 0, qRgb(255, 255, 255));
    Put(QStringLiteral("SkinBmp/one.bmp"), one);
    QImage strip = Solid(52, 16, Qt::blue); // three pictures and a 4-pixel rest
    strip.setPixel(20, 3, qRgb(255, 0, 255));
    Put(QStringLiteral("SkinBmp/strip.bmp"), strip);
    Put(QStringLiteral("SkinBmp/short.bmp"), Solid(32, 8, Qt::green));

    CImageList list;
    EXPECT_EQ(list.AddFile(QStringLiteral("SkinBmp\\one.bmp"), 0xFFFFFF), 1);
    EXPECT_EQ(list.Size(), QSize(16, 16));
    // 52 / 16 gives three pictures; the last 4 pixels are dropped. The next file is only 8 high
    // and adds none.
    EXPECT_EQ(list.AddFile(QStringLiteral("SkinBmp\\strip.bmp"), 0xFF00FF), 3);
    EXPECT_EQ(list.AddFile(QStringLiteral("SkinBmp\\short.bmp"), 0xFF00FF), 0);
    EXPECT_EQ(list.AddFile(QStringLiteral("SkinBmp\\missing.bmp"), 0xFF00FF), 0);
    // One picture from the first file plus three from the strip.
    ASSERT_EQ(list.Count(), 4);

    const QImage first = list.Picture(0).toImage();
    EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0); // white was the mask of that file
    EXPECT_EQ(first.pixel(1, 1), qRgb(255, 0, 0));
    const QImage second = list.Picture(2).toImage(); // x 16 to 31 of the strip
    // The mask pixel at x 20 of the strip is x 20 - 16 = 4 here, and its blue neighbour stays
    // opaque.
    EXPECT_EQ(qAlpha(second.pixel(4, 3)), 0);
    EXPECT_EQ(second.pixel(5, 3), qRgb(0, 0, 255));

    EXPECT_TRUE(list.Picture(4).isNull());
    EXPECT_TRUE(list.Picture(-1).isNull());
}

} // namespace
