#include "main/skin_images.h"

#include "uikit/bitmap_file.h"
#include "uikit/skin_combo_box.h"

#include <QTextBoundaryFinder>

QImage LoadMaskedBitmap(const QString& name, std::uint32_t key) {
    return uikit::WithTransparentKey(LoadBitmapFile(name), key);
}

std::vector<QImage> CutStrip(const QImage& strip, int cellWidth, std::uint32_t key) {
    std::vector<QImage> out;
    if (strip.isNull() || cellWidth < 1) return out;
    const QImage masked = uikit::WithTransparentKey(strip, key);
    for (int x = 0; x + cellWidth <= masked.width(); x += cellWidth)
        out.push_back(masked.copy(x, 0, cellWidth, masked.height()));
    return out;
}

std::vector<QImage> BuildImageList(const std::vector<StripPart>& parts) {
    std::vector<QImage> out;
    int cell = 0;
    int cellHeight = 0;
    for (const StripPart& part : parts) {
        QImage picture = LoadBitmapFile(part.name);
        if (picture.isNull()) continue;
        if (!cell) {
            cell = picture.height();
            cellHeight = picture.height();
        }
        if (picture.height() != cellHeight) picture = picture.scaledToHeight(cellHeight);
        for (QImage& image : CutStrip(picture, cell, part.key))
            out.push_back(std::move(image));
    }
    return out;
}

QString FitToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    const QString dots = QStringLiteral("...");
    QTextBoundaryFinder chars(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = text.size();
    while (end > 0) {
        chars.setPosition(end);
        end = chars.toPreviousBoundary();
        if (end < 0) end = 0;
        const QString candidate = text.left(end) + dots;
        if (metrics.horizontalAdvance(candidate) <= width) return candidate;
    }
    return dots;
}
