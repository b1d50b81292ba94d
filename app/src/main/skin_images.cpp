#include "main/skin_images.h"

#include "uikit/bitmap_file.h"
#include "uikit/skin_combo_box.h"

#include <QTextBoundaryFinder>

QImage LoadMaskedBitmap(const QString& name, std::uint32_t key) {
    return uikit::WithTransparentKey(LoadBitmapFile(name), key);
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
