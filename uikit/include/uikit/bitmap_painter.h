#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

namespace uikit {

// One cell of a nine-cell drawing: copied once unscaled, or tiled.
struct GridCell {
    QRect dst;
    QRect src;
    bool tiled = false;
};

// The cells DrawNineGrid draws for a bitmap of size (bw, bh) into dst with the
// given corner sizes; cells that would draw nothing are left out.
std::vector<GridCell> NineGridPlan(const QRect& dst, int bw, int bh, int cornerLeft, int cornerTop,
                                   int cornerRight, int cornerBottom);

// Unscaled copies of src that cover dst from its top-left, the last of each row
// and column cut at dst's edges: (target rectangle, source rectangle) pairs.
std::vector<std::pair<QRect, QRect>> TilePlan(const QRect& dst, const QRect& src);

// Shows a picture-load failure to the user; the default is the skinned message box.
using PictureErrorReporter = std::function<void(const QString& text)>;
void SetPictureErrorReporter(PictureErrorReporter reporter);

} // namespace uikit

// Draws skin bitmaps plainly or as a nine-cell grid, and loads pictures onto a
// background colour. Lives for one paint or load.
class CBitmapPainter {
  public:
    explicit CBitmapPainter(QImage* defaultBitmap = nullptr) : m_default(defaultBitmap) {}
    virtual ~CBitmapPainter() = default;

    bool Draw(QPainter& dc, int left, int top, int right, int bottom,
              const QImage* bitmap = nullptr) const;
    bool DrawNineGrid(QPainter& dc, int left, int top, int right, int bottom, int cornerLeft,
                      int cornerTop, int cornerRight, int cornerBottom,
                      const QImage* bitmap = nullptr) const;
    // Refuses a target that already holds a picture. Background 0xFFFFFFFF
    // leaves transparent parts transparent.
    bool LoadPicture(const QString& path, std::uint32_t background, QImage* target = nullptr);

  private:
    const QImage* Pick(const QImage* bitmap) const;

    QImage* m_default;
};
