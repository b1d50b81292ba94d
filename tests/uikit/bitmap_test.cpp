/*
 * Checks how bitmaps are measured, planned, painted and loaded. The plan tests compare source and
 * target rectangles as numbers, and a painter test reads pixels back from a QImage. The loading
 * tests run on SkinFixture: Put writes an image and returns its path, while m_reports collects the
 * messages raised by a load. LoadBitmapFile fails without a message, whereas LoadPicture reports a
 * missing file.
 */
#include "support/skin_fixture.h"

#include "platform/vesk_mutex_lock.h"
#include "uikit/bitmap_file.h"
#include "uikit/bitmap_painter.h"
#include "uikit/gbk_length.h"

#include <QFile>
#include <QPainter>

namespace {

using uikit::GridCell;

// A Chinese character counts two bytes and an ASCII one counts one, so "A确定B" gives 1 + 2 + 2 + 1
// = 6.
TEST(GbkByteLength, CountsGbkBytes) {
    struct Case {
        const char* utf8;
        int bytes;
    } cases[] = {
        {"", 0},       {"OK", 2},    {"取消", 4},
        {"A确定B", 6}, {"头像1", 5}, {"\xF0\x9F\x98\x80", 1}, // emoji has no GBK form: '?'
    };
    for (const Case& c : cases)
        EXPECT_EQ(GbkByteLength(QString::fromUtf8(c.utf8)), c.bytes) << c.utf8;
}

// The source corners are cropped to the target size, not scaled, and stay at the bitmap's outer
// edges: the right ones start at 40 - 10 = 30, the bottom right one at y = 40 - 5 = 35.
TEST(NineGridPlan, CornersShrinkToHalfTheTargetWhenTheyDoNotFit) {
    auto cells = uikit::NineGridPlan(QRect(0, 0, 20, 10), 40, 40, 15, 8, 15, 8);
    // Corners become 10 x 5; edges and centre have no room.
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0].dst, QRect(0, 0, 10, 5));
    EXPECT_EQ(cells[1].dst, QRect(10, 0, 10, 5));
    EXPECT_EQ(cells[1].src, QRect(30, 0, 10, 5));
    EXPECT_EQ(cells[3].dst, QRect(10, 5, 10, 5));
    EXPECT_EQ(cells[3].src, QRect(30, 35, 10, 5));
}

// Corners of 5 + 5 need 10 pixels but the bitmap has 8, so no source is left for edges or centre,
// however much room the target has.
TEST(NineGridPlan, ABitmapSmallerThanItsCornersDrawsOnlyCorners) {
    auto cells = uikit::NineGridPlan(QRect(0, 0, 100, 100), 8, 8, 5, 5, 5, 5);
    for (const GridCell& c : cells)
        EXPECT_FALSE(c.tiled);
    EXPECT_EQ(cells.size(), 4u);
}

TEST(NineGridPlan, ZeroCornersTileTheWholeBitmap) {
    auto cells = uikit::NineGridPlan(QRect(5, 5, 30, 20), 8, 6, 0, 0, 0, 0);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_TRUE(cells[0].tiled);
    EXPECT_EQ(cells[0].dst, QRect(5, 5, 30, 20));
    EXPECT_EQ(cells[0].src, QRect(0, 0, 8, 6));
    EXPECT_TRUE(uikit::NineGridPlan(QRect(0, 0, -1, 5), 8, 6, 0, 0, 0, 0).empty());
}

TEST(TilePlan, CutsTheLastCopiesAtTheEdges) {
    // A 4 x 3 tile over 10 x 5 starts at x = 0, 4, 8 and y = 0, 3, row by row. The third column
    // has 10 - 8 = 2 pixels left and the second row 5 - 3 = 2. In copies[2] the source narrows
    // with the target, so the copy is cut, not squeezed.
    auto copies = uikit::TilePlan(QRect(0, 0, 10, 5), QRect(2, 3, 4, 3));
    ASSERT_EQ(copies.size(), 6u);
    EXPECT_EQ(copies[2].first, QRect(8, 0, 2, 3));
    EXPECT_EQ(copies[2].second, QRect(2, 3, 2, 3));
    EXPECT_EQ(copies[5].first, QRect(8, 3, 2, 2));
    EXPECT_TRUE(uikit::TilePlan(QRect(0, 0, 10, 5), QRect(0, 0, 0, 3)).empty());
}

TEST(CBitmapPainter, NineGridKeepsCornersAndTilesTheMiddle) {
    QImage src(6, 6, QImage::Format_RGB32);
    src.fill(Qt::blue);
    src.setPixel(0, 0, qRgb(255, 0, 0));
    src.setPixel(5, 5, qRgb(0, 255, 0));
    src.setPixel(2, 2, qRgb(9, 9, 9));
    QImage out(20, 14, QImage::Format_RGB32);
    out.fill(Qt::white);
    {
        // The scope ends the QPainter before the pixels of out are read.
        QPainter p(&out);
        CBitmapPainter painter(&src);
        EXPECT_TRUE(painter.DrawNineGrid(p, 0, 0, 20, 14, 2, 2, 2, 2));
    }
    EXPECT_EQ(out.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(19, 13), qRgb(0, 255, 0));
    // The centre cell (2,2)-(3,3) repeats every 2 pixels from (2, 2).
    EXPECT_EQ(out.pixel(2, 2), qRgb(9, 9, 9));
    EXPECT_EQ(out.pixel(4, 4), qRgb(9, 9, 9));
    // Source pixel (3,3) is still blue; a stretched centre would have spread the marked pixel over
    // this spot.
    EXPECT_EQ(out.pixel(3, 3), qRgb(0, 0, 255));
}

TEST(CBitmapPainter, NothingToDrawWithoutABitmap) {
    QImage out(4, 4, QImage::Format_RGB32);
    QPainter p(&out);
    CBitmapPainter painter;
    QImage empty;
    EXPECT_FALSE(painter.Draw(p, 0, 0, 4, 4));
    EXPECT_FALSE(painter.Draw(p, 0, 0, 4, 4, &empty));
    EXPECT_FALSE(painter.DrawNineGrid(p, 0, 0, 4, 4, 1, 1, 1, 1));
}

using LoadBitmapFileTest = SkinFixture;

TEST_F(LoadBitmapFileTest, LoadsFromTheProgramFolderWithBackslashNames) {
    Put(QStringLiteral("SkinBmp/不可拖拽对话框.bmp"), Solid(7, 5, Qt::red));
    QImage img = LoadBitmapFile(QStringLiteral("SkinBmp\\不可拖拽对话框.bmp"));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(7, 5));
    EXPECT_EQ(img.pixel(3, 3), qRgb(255, 0, 0));
}

TEST_F(LoadBitmapFileTest, MissingOrBrokenFilesGiveNothingSilently) {
    EXPECT_TRUE(LoadBitmapFile(QStringLiteral("SkinBmp\\missing.bmp")).isNull());
    QFile junk(ProgramPath(QStringLiteral("junk.bmp")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("BM not really a bitmap");
    // Closing flushes the bytes to disk, so the load sees the junk and not an empty file.
    junk.close();
    EXPECT_TRUE(LoadBitmapFile(QStringLiteral("junk.bmp")).isNull());
    EXPECT_TRUE(m_reports.isEmpty());
}

TEST_F(LoadBitmapFileTest, RefusesPicturesTooLargeToDecode) {
    // A BMP header that claims 60000 x 60000 pixels.
    QByteArray bmp(54, '\0');
    // Writes little-endian, as BMP requires: 60000 is 0xEA60 and becomes 60 EA 00 00.
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, 60000);
    put32(22, 60000);
    bmp[26] = 1;
    bmp[28] = 24;
    QFile f(ProgramPath(QStringLiteral("huge.bmp")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bmp);
    f.close();
    EXPECT_TRUE(LoadBitmapFile(QStringLiteral("huge.bmp")).isNull());
    EXPECT_TRUE(DecodePictureBytes(bmp).isNull());
}

TEST_F(LoadBitmapFileTest, LoadingWhileTheThreadHoldsTheLockDoesNotBlock) {
    Put(QStringLiteral("a.bmp"), Solid(2, 2, Qt::green));
    // Taken after Put and held to the end of the test, so the load runs on a thread that already
    // owns the lock. A load that waited for it would hang here.
    CVeskMutexLock held;
    EXPECT_FALSE(LoadBitmapFile(QStringLiteral("a.bmp")).isNull());
}

using LoadPictureTest = SkinFixture;

TEST_F(LoadPictureTest, AMissingFileIsReportedOnceWithItsPath) {
    QImage target;
    CBitmapPainter painter;
    const QString path = ProgramPath(QStringLiteral("SkinBmp/none.bmp"));
    EXPECT_FALSE(painter.LoadPicture(path, 0, &target));
    ASSERT_EQ(m_reports.size(), 1);
    EXPECT_EQ(m_reports[0], QStringLiteral("没有找到 %1。").arg(path));
    EXPECT_TRUE(target.isNull());
}

// The file is valid, so the refusal comes from the target alone, here the one given to the
// constructor. The old 1 x 1 picture must survive.
TEST_F(LoadPictureTest, RefusesATargetThatHoldsAPicture) {
    const QString path = Put(QStringLiteral("b.bmp"), Solid(3, 3, Qt::red));
    QImage target = Solid(1, 1, Qt::blue);
    CBitmapPainter painter(&target);
    EXPECT_FALSE(painter.LoadPicture(path, 0));
    EXPECT_EQ(target.size(), QSize(1, 1));
}

TEST_F(LoadPictureTest, TransparentPartsTakeTheBackgroundColour) {
    QImage gif(4, 4, QImage::Format_ARGB32);
    gif.fill(Qt::transparent);
    gif.setPixel(1, 1, qRgba(255, 255, 255, 255));
    const QString path = Put(QStringLiteral("t.png"), gif);
    QImage onBlack;
    QImage untouched;
    CBitmapPainter painter;
    ASSERT_TRUE(painter.LoadPicture(path, 0, &onBlack));
    // 0xFFFFFFFF means "leave transparency alone", not white: the alpha of pixel (0,0) stays 0,
    // whereas colour 0 turns it black.
    ASSERT_TRUE(painter.LoadPicture(path, 0xFFFFFFFF, &untouched));
    EXPECT_EQ(onBlack.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(onBlack.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(qAlpha(untouched.pixel(0, 0)), 0);
}

} // namespace
