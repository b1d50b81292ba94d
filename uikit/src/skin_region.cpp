/*
 * Supplies the shape, mouse zones and background picture of a skinned window. BitmapToRegion scans
 * a picture for pixels near a key colour and returns the area that remains without them.
 * SkinHitTest sorts a point into border, caption or client zones. RebuildFrame redraws a frame
 * picture at another size, stretching its edges and copying its corners unscaled. The three share
 * no state.
 */
#include "uikit/skin_region.h"

#include <QPainter>
#include <QRect>
#include <algorithm>
#include <vector>

namespace {

// Runs are joined to the region in pieces, so one region call never takes
// an unbounded rectangle list.
constexpr std::size_t kRunsPerPiece = 3000;
constexpr std::size_t kRunGrowth = 100;

struct Range {
    int lo;
    int hi;
    bool Has(int v) const { return v >= lo && v <= hi; }
};

// The tolerance is 17 each way, cut to the byte range: 250 accepts 233 to 255.
Range KeyRange(int v) {
    return {std::max(0, v - 17), std::min(255, v + 17)};
}

// QRegion::setRects needs rectangles sorted by row and then by column, without overlap. The scan
// in BitmapToRegion delivers them in that order, and runs is emptied so that the next piece starts
// afresh.
void Flush(std::vector<QRect>& runs, QRegion& keyRegion) {
    if (runs.empty()) return;
    QRegion piece;
    piece.setRects(runs.data(), int(runs.size()));
    keyRegion = keyRegion.united(piece);
    runs.clear();
}

} // namespace

QRegion BitmapToRegion(const QImage& bitmap, std::uint32_t key) {
    if (bitmap.isNull()) return {};
    // The cast to QRgb below relies on 32-bit pixels.
    const QImage img = bitmap.convertToFormat(QImage::Format_RGB32);
    // The key holds red in its lowest byte, the reverse of QRgb.
    const Range red = KeyRange(int(key & 0xFF));
    const Range green = KeyRange(int((key >> 8) & 0xFF));
    const Range blue = KeyRange(int((key >> 16) & 0xFF));
    auto isKey = [&](QRgb px) {
        return red.Has(qRed(px)) && green.Has(qGreen(px)) && blue.Has(qBlue(px));
    };

    std::vector<QRect> runs;
    runs.reserve(kRunGrowth);
    QRegion keyRegion;
    const int w = img.width();
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        int x = 0;
        while (x < w) {
            if (!isKey(line[x])) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < w && isKey(line[x]))
                ++x;
            if (runs.size() == runs.capacity()) runs.reserve(runs.capacity() + kRunGrowth);
            runs.emplace_back(x0, y, x - x0, 1);
            if (runs.size() >= kRunsPerPiece) Flush(runs, keyRegion);
        }
    }
    Flush(runs, keyRegion);
    // keyRegion lies inside the full rectangle, so xor yields its complement: the pixels to keep.
    return keyRegion.xored(QRegion(0, 0, w, img.height()));
}

namespace uikit {

int SkinHitTest(QPoint p, QSize size, bool resizable) {
    const int w = size.width();
    const int h = size.height();
    if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h) return kHitNowhere;
    if (resizable) {
        const bool left = p.x() < kResizeBorder;
        const bool right = p.x() >= w - kResizeBorder;
        const bool top = p.y() < kResizeBorder;
        const bool bottom = p.y() >= h - kResizeBorder;
        // Corners are tested before edges, since a corner point also satisfies two edge tests.
        if (left && top) return kHitTopLeft;
        if (right && top) return kHitTopRight;
        if (left && bottom) return kHitBottomLeft;
        if (right && bottom) return kHitBottomRight;
        if (left) return kHitLeft;
        if (right) return kHitRight;
        if (top) return kHitTop;
        if (bottom) return kHitBottom;
    }
    return p.y() < kDragBandHeight ? kHitCaption : kHitClient;
}

QImage RebuildFrame(const QImage& old, QSize size) {
    const int W = size.width();
    const int H = size.height();
    if (old.isNull() || W <= 0 || H <= 0) return {};
    const int w = old.width();
    const int h = old.height();
    const int band = kDragBandHeight;
    // Bands of the source and of the target; each no more than half its side.
    const int srcV = std::min(band, std::max(1, h / 2));
    // A one-pixel picture still yields a source band of 1, while a target band may shrink to 0 and
    // is then skipped.
    const int srcH = std::min(band, std::max(1, w / 2));
    const int dstV = std::min(band, H / 2);
    const int dstH = std::min(band, W / 2);

    QImage frame(W, H, QImage::Format_RGB32);
    frame.fill(old.pixel(w / 2, h / 2));
    QPainter p(&frame);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (dstV > 0) {
        // One column from the middle is stretched along the width. The side bands then overdraw
        // its ends, and the corners go last.
        p.drawImage(QRect(0, 0, W, dstV), old, QRect(w / 2, 0, 1, srcV));
        p.drawImage(QRect(0, H - dstV, W, dstV), old, QRect(w / 2, h - srcV, 1, srcV));
    }
    if (dstH > 0) {
        p.drawImage(QRect(0, 0, dstH, H), old, QRect(0, h / 2, srcH, 1));
        p.drawImage(QRect(W - dstH, 0, dstH, H), old, QRect(w - srcH, h / 2, srcH, 1));
    }
    // Corners: as much of the old corner as fits in the new band.
    const int cw = std::min(srcH, dstH);
    const int ch = std::min(srcV, dstV);
    // The top-left piece takes up to half the old width, not just a corner, and stops short of the
    // right band: old width 300, W 120 and dstH 20 give min(150, 100) = 100.
    const int titleW = std::min(w / 2, W - dstH);
    if (titleW > 0 && ch > 0) p.drawImage(QPoint(0, 0), old, QRect(0, 0, titleW, ch));
    if (cw > 0 && ch > 0) {
        p.drawImage(QPoint(W - cw, 0), old, QRect(w - cw, 0, cw, ch));
        p.drawImage(QPoint(0, H - ch), old, QRect(0, h - ch, cw, ch));
        p.drawImage(QPoint(W - cw, H - ch), old, QRect(w - cw, h - ch, cw, ch));
    }
    return frame;
}

} // namespace uikit
