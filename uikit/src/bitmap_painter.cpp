/*
 * Draws pictures unscaled, either as one piece or as a nine-part frame, and loads pictures from
 * files. Draw and DrawNineGrid use the passed picture or else m_default, and return false when the
 * one picked is null. A frame is planned as plain rectangles first: NineGridPlan splits the target
 * into corners and tiled cells, then TilePlan cuts each tiled cell into copies. LoadPicture fills
 * an image that is still null and sends missing or unreadable files to a replaceable reporter.
 */
#include "uikit/bitmap_painter.h"

#include "platform/vesk_mutex_lock.h"
#include "uikit/bitmap_file.h"
#include "uikit/colorref.h"
#include "uikit/skin_message_box.h"

#include <QFileInfo>
#include <QPainter>
#include <algorithm>

namespace uikit {

namespace {

void ShowInMessageBox(const QString& text) {
    SkinMessageBox(text, kMbIconExclamation);
}

PictureErrorReporter& Reporter() {
    static PictureErrorReporter reporter = ShowInMessageBox;
    return reporter;
}

} // namespace

void SetPictureErrorReporter(PictureErrorReporter reporter) {
    // An empty reporter restores the message box, so Reporter() can be called without a test.
    Reporter() = reporter ? std::move(reporter) : PictureErrorReporter(ShowInMessageBox);
}

std::vector<GridCell> NineGridPlan(const QRect& dst, int bw, int bh, int cl, int ct, int cr,
                                   int cb) {
    std::vector<GridCell> cells;
    const int W = dst.width();
    const int H = dst.height();
    if (W < 0 || H < 0 || bw <= 0 || bh <= 0) return cells;
    // Corners that do not fit side by side each get half the target: with W = 11 and corners of 8
    // + 8, both become 5 and one middle column remains. The source rectangles below use the
    // reduced sizes too.
    if (cl + cr > W) cl = cr = W / 2;
    if (ct + cb > H) ct = cb = H / 2;
    const int l = dst.left();
    const int t = dst.top();
    const int r = l + W;
    const int b = t + H;

    auto corner = [&](QRect d, QRect s) {
        if (d.width() >= 1 && d.height() >= 1) cells.push_back({d, s, false});
    };
    corner(QRect(l, t, cl, ct), QRect(0, 0, cl, ct));
    corner(QRect(r - cr, t, cr, ct), QRect(bw - cr, 0, cr, ct));
    corner(QRect(l, b - cb, cl, cb), QRect(0, bh - cb, cl, cb));
    corner(QRect(r - cr, b - cb, cr, cb), QRect(bw - cr, bh - cb, cr, cb));

    auto tile = [&](QRect d, QRect s) {
        if (d.width() >= 1 && d.height() >= 1 && s.width() >= 1 && s.height() >= 1)
            cells.push_back({d, s, true});
    };
    const int midW = W - cl - cr;
    const int midH = H - ct - cb;
    // A picture no larger than its two corners gives a middle of zero or less; tile() then drops
    // those cells and that part of the target stays unpainted.
    const int srcMidW = bw - cl - cr;
    const int srcMidH = bh - ct - cb;
    tile(QRect(l + cl, t, midW, ct), QRect(cl, 0, srcMidW, ct));
    tile(QRect(l + cl, b - cb, midW, cb), QRect(cl, bh - cb, srcMidW, cb));
    tile(QRect(l, t + ct, cl, midH), QRect(0, ct, cl, srcMidH));
    tile(QRect(r - cr, t + ct, cr, midH), QRect(bw - cr, ct, cr, srcMidH));
    tile(QRect(l + cl, t + ct, midW, midH), QRect(cl, ct, srcMidW, srcMidH));
    return cells;
}

std::vector<std::pair<QRect, QRect>> TilePlan(const QRect& dst, const QRect& src) {
    std::vector<std::pair<QRect, QRect>> copies;
    if (dst.width() < 1 || dst.height() < 1 || src.width() < 1 || src.height() < 1) return copies;
    const int right = dst.left() + dst.width();
    const int bottom = dst.top() + dst.height();
    for (int y = dst.top(); y < bottom; y += src.height()) {
        // The last row and column are cut to the target's edge instead of scaled: a target 10 wide
        // with a source 4 wide gets copies of 4, 4 and 2.
        const int h = std::min(src.height(), bottom - y);
        for (int x = dst.left(); x < right; x += src.width()) {
            const int w = std::min(src.width(), right - x);
            copies.emplace_back(QRect(x, y, w, h), QRect(src.left(), src.top(), w, h));
        }
    }
    return copies;
}

} // namespace uikit

const QImage* CBitmapPainter::Pick(const QImage* bitmap) const {
    const QImage* img = bitmap ? bitmap : m_default;
    return (img && !img->isNull()) ? img : nullptr;
}

bool CBitmapPainter::Draw(QPainter& dc, int left, int top, int right, int bottom,
                          const QImage* bitmap) const {
    const QImage* img = Pick(bitmap);
    if (!img) return false;
    // Right and bottom are exclusive. An empty rectangle paints nothing but still returns true,
    // because the result tells whether there was a picture.
    if (right - left > 0 && bottom - top > 0)
        dc.drawImage(QPoint(left, top), *img, QRect(0, 0, right - left, bottom - top));
    return true;
}

bool CBitmapPainter::DrawNineGrid(QPainter& dc, int left, int top, int right, int bottom,
                                  int cornerLeft, int cornerTop, int cornerRight, int cornerBottom,
                                  const QImage* bitmap) const {
    const QImage* img = Pick(bitmap);
    if (!img) return false;
    const QRect dst(left, top, right - left, bottom - top);
    for (const uikit::GridCell& cell : uikit::NineGridPlan(
             dst, img->width(), img->height(), cornerLeft, cornerTop, cornerRight, cornerBottom)) {
        if (!cell.tiled) {
            dc.drawImage(cell.dst.topLeft(), *img, cell.src);
            continue;
        }
        for (const auto& [to, from] : uikit::TilePlan(cell.dst, cell.src))
            dc.drawImage(to.topLeft(), *img, from);
    }
    return true;
}

bool CBitmapPainter::LoadPicture(const QString& path, std::uint32_t background, QImage* target) {
    QImage* out = target ? target : m_default;
    // A target that already holds a picture is left alone and gives false without a report, so
    // reloading needs a null image first.
    if (!out || !out->isNull()) return false;
    CVeskMutexLock lock;
    QFileInfo info(path);
    if (!info.exists()) {
        uikit::Reporter()(QStringLiteral("没有找到 %1。").arg(path));
        return false;
    }
    if (!info.isReadable() || !info.isFile()) {
        uikit::Reporter()(QStringLiteral("无法打开 %1。").arg(path));
        return false;
    }
    QImage picture = DecodePictureFile(path);
    if (picture.isNull()) return false;
    QImage result(picture.size(), QImage::Format_ARGB32_Premultiplied);
    // 0xFFFFFFFF keeps the picture's transparent parts transparent; another value becomes the
    // colour showing through them.
    result.fill(background == 0xFFFFFFFFu ? QColor(Qt::transparent) : ColorRef(background));
    {
        QPainter p(&result);
        p.drawImage(0, 0, picture);
    }
    *out = result;
    return true;
}
