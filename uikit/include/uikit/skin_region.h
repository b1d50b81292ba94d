#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QSize>
#include <cstdint>

// Key colour of window shapes and picture masks.
constexpr std::uint32_t kKeyColorMagenta = 0xFF00FF;

// The region of every pixel whose colour is not within 17 of the key colour on
// each channel; an empty region for a null bitmap.
QRegion BitmapToRegion(const QImage& bitmap, std::uint32_t keyColorRef);

namespace uikit {

// Hit-test answers of a skinned dialog.
enum HitCode {
    kHitNowhere = 0,
    kHitClient = 1,
    kHitCaption = 2,
    kHitLeft = 10,
    kHitRight = 11,
    kHitTop = 12,
    kHitTopLeft = 13,
    kHitTopRight = 14,
    kHitBottom = 15,
    kHitBottomLeft = 16,
    kHitBottomRight = 17,
};

constexpr int kDragBandHeight = 35;
constexpr int kResizeBorder = 3;

// What a point of the dialog (client coordinates) is: a resize border when the
// dialog is resizable, the caption within the top band, else the client.
int SkinHitTest(QPoint point, QSize clientSize, bool resizable);

// The frame picture rebuilt to a new size: bands stretched from the old frame's
// middle column and row, corners and the left half of the title copied as they are.
// Frames and clients smaller than two bands get narrower bands, never overlapping ones.
QImage RebuildFrame(const QImage& oldFrame, QSize size);

} // namespace uikit
