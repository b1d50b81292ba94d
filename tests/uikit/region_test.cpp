/*
 * Covers the geometry of skinned windows: the region cut from a bitmap, the part of the window
 * under a point, and a frame bitmap rebuilt for another size. A region leaves out the pixels close
 * to the key colour, so a magenta border gives a window its shape. Rebuilding copies the corners
 * unchanged and fills the rest from the middle of the source. The pictures are generated in
 * memory, so that every expected pixel can be computed from its coordinates.
 */
#include "uikit/skin_region.h"

#include <gtest/gtest.h>

namespace {

QImage Filled(int w, int h, QRgb c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// True when the region holds exactly the pixels that are not key-coloured.
void ExpectShape(const QRegion& region, const QImage& img, const std::function<bool(QRgb)>& key) {
    // Comparing pixel by pixel works for any shape, and the first mismatch stops the check, so a
    // large bitmap does not flood the log.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ASSERT_EQ(region.contains(QPoint(x, y)), !key(img.pixel(x, y)))
                << "at " << x << "," << y;
}

// Each channel may differ from magenta by up to 17: red 238 is still key, 237 is not, and green
// goes from 17 to 18. The tested pixel sits between two black ones, which shows that the hole is
// exactly one pixel wide.
TEST(BitmapToRegion, KeyRangeEndsSeventeenFromMagenta) {
    struct Case {
        int r, g, b;
        bool key;
    } cases[] = {
        {255, 0, 255, true},  {238, 0, 255, true},   {237, 0, 255, false},
        {255, 17, 255, true}, {255, 18, 255, false}, {255, 0, 238, true},
        {255, 0, 237, false}, {240, 10, 250, true},  {220, 0, 255, false},
    };
    for (const Case& c : cases) {
        QImage img = Filled(3, 1, qRgb(0, 0, 0));
        img.setPixel(1, 0, qRgb(c.r, c.g, c.b));
        QRegion region = BitmapToRegion(img, kKeyColorMagenta);
        EXPECT_EQ(region.contains(QPoint(1, 0)), !c.key) << c.r << "," << c.g << "," << c.b;
        EXPECT_TRUE(region.contains(QPoint(0, 0)));
        EXPECT_TRUE(region.contains(QPoint(2, 0)));
    }
}

TEST(BitmapToRegion, MagentaBorderShapesTheWindow) {
    QImage img = Filled(10, 8, qRgb(255, 0, 255));
    for (int y = 2; y < 6; ++y)
        for (int x = 3; x < 7; ++x)
            img.setPixel(x, y, qRgb(10, 20, 30));
    QRegion region = BitmapToRegion(img, kKeyColorMagenta);
    // The dark pixels span x 3 to 6 and y 2 to 5, which is one rectangle of 4 by 4.
    EXPECT_EQ(region, QRegion(3, 2, 4, 4));
}

TEST(BitmapToRegion, AFrameWithMoreThan3000RunsGivesOneRegion) {
    // Every other pixel magenta: 100 runs a row, 4000 in all.
    QImage img = Filled(200, 40, qRgb(1, 2, 3));
    // The start shifts by one from row to row, so runs in neighbouring rows never line up and
    // cannot be merged into taller rectangles.
    for (int y = 0; y < 40; ++y)
        for (int x = (y % 2); x < 200; x += 2)
            img.setPixel(x, y, qRgb(255, 0, 255));
    QRegion region = BitmapToRegion(img, kKeyColorMagenta);
    ExpectShape(region, img, [](QRgb c) { return c == qRgb(255, 0, 255); });
}

// A null image gives an empty region just as a bitmap of nothing but key colour does, so the two
// cannot be told apart by the result.
TEST(BitmapToRegion, NullAndAllKeyBitmaps) {
    EXPECT_TRUE(BitmapToRegion(QImage(), kKeyColorMagenta).isEmpty());
    EXPECT_TRUE(BitmapToRegion(Filled(5, 5, qRgb(255, 0, 255)), kKeyColorMagenta).isEmpty());
    EXPECT_EQ(BitmapToRegion(Filled(5, 4, qRgb(0, 0, 0)), kKeyColorMagenta), QRegion(0, 0, 5, 4));
}

// The sizing border is 3 pixels wide: x 2 is left and x 3 is client, while at width 200 x 197 is
// right and x 196 is client. The caption covers the rows above y 35. The border wins over the
// caption, so y 2 is the top edge; without resizing the same places fall back to caption or
// client. Points outside the window hit nothing in either mode.
TEST(SkinHitTest, Table) {
    using namespace uikit;
    const QSize size(200, 100);
    struct Case {
        int x, y;
        bool resizable;
        int expected;
    } cases[] = {
        {1, 1, true, kHitTopLeft},     {198, 0, true, kHitTopRight},
        {0, 99, true, kHitBottomLeft}, {199, 97, true, kHitBottomRight},
        {2, 50, true, kHitLeft},       {197, 50, true, kHitRight},
        {100, 2, true, kHitTop},       {100, 97, true, kHitBottom},
        {3, 50, true, kHitClient},     {196, 50, true, kHitClient},
        {100, 20, true, kHitCaption},  {100, 34, true, kHitCaption},
        {100, 35, true, kHitClient},   {197, 50, false, kHitClient},
        {197, 10, false, kHitCaption}, {1, 1, false, kHitCaption},
        {100, 99, false, kHitClient},  {-1, 50, true, kHitNowhere},
        {200, 50, false, kHitNowhere},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SkinHitTest(QPoint(c.x, c.y), size, c.resizable), c.expected)
            << c.x << "," << c.y << " resizable " << c.resizable;
}

// A frame with distinct corners, title art and bands, like the skin's dialog frame.
QImage TestFrame(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    // Red depends on the column and green on the row. 7 and 11 share no factor with 256, so no two
    // columns or rows of these small frames look alike, and a pixel copied from the wrong place
    // shows up.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 7) % 256, (y * 11) % 256, (x * y) % 256));
    return img;
}

// The corners are 35 by 35. The offsets follow from that: 300 - 35 = 265 and 200 - 35 = 165 in the
// result, 120 - 35 = 85 and 90 - 35 = 55 in the source. The middle column is 120 / 2 = 60 and the
// middle row 90 / 2 = 45.
TEST(RebuildFrame, CornersOfA300x200FrameEqualTheSource) {
    const QImage src = TestFrame(120, 90);
    const QImage out = uikit::RebuildFrame(src, QSize(300, 200));
    ASSERT_EQ(out.size(), QSize(300, 200));
    for (int y = 0; y < 35; ++y) {
        for (int x = 0; x < 35; ++x) {
            ASSERT_EQ(out.pixel(x, y), src.pixel(x, y));
            ASSERT_EQ(out.pixel(265 + x, y), src.pixel(85 + x, y));
            ASSERT_EQ(out.pixel(x, 165 + y), src.pixel(x, 55 + y));
            ASSERT_EQ(out.pixel(265 + x, 165 + y), src.pixel(85 + x, 55 + y));
        }
        // The title art of the left half is kept.
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(out.pixel(x, y), src.pixel(x, y));
        // The top band repeats the middle column.
        ASSERT_EQ(out.pixel(150, y), src.pixel(60, y));
    }
    // Left band repeats the middle row; the inside takes the centre pixel.
    EXPECT_EQ(out.pixel(10, 100), src.pixel(10, 45));
    EXPECT_EQ(out.pixel(150, 100), src.pixel(60, 45));
}

// Here the source or the target is too small for two full corners, so the corners have to shrink
// without reading or writing outside the images.
TEST(RebuildFrame, SmallFramesAndClientsGiveTheRequestedSize) {
    struct Case {
        QSize src, dst;
    } cases[] = {
        {{20, 10}, {300, 200}},
        {{120, 90}, {40, 30}},
        {{1, 1}, {5, 5}},
        {{120, 90}, {1, 1}},
    };
    for (const Case& c : cases) {
        const QImage src = TestFrame(c.src.width(), c.src.height());
        const QImage out = uikit::RebuildFrame(src, c.dst);
        EXPECT_EQ(out.size(), c.dst);
        // With room for a band, the top-left pixel comes from the source's top-left.
        if (c.dst.width() >= 2 && c.dst.height() >= 2) {
            EXPECT_EQ(out.pixel(0, 0), src.pixel(0, 0));
        }
    }
    // An empty target or a null source gives a null image.
    EXPECT_TRUE(uikit::RebuildFrame(TestFrame(10, 10), QSize(0, 5)).isNull());
    EXPECT_TRUE(uikit::RebuildFrame(QImage(), QSize(10, 5)).isNull());
}

} // namespace
