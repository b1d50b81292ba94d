/*
 * Cuts horizontal image strips into equal cells, turns the mask colour transparent and stores each
 * cell as a pixmap that is fetched by index.
 */
#include "uikit/image_list.h"

#include "uikit/bitmap_file.h"
#include "uikit/skin_combo_box.h"

CImageList::CImageList(QSize size) : m_size(size) {}

int CImageList::AddStrip(const QImage& strip, std::uint32_t maskColorRef) {
    if (strip.isNull()) return 0;
    // Without a preset size, the first strip becomes one cell and fixes the size for later strips.
    if (m_size.isEmpty()) m_size = strip.size();
    if (strip.height() < m_size.height() || strip.width() < m_size.width()) return 0;
    const QImage keyed = uikit::WithTransparentKey(strip, maskColorRef);
    // A 50 pixel strip with 16 pixel cells gives 3 pictures; the last 2 columns are dropped.
    const int count = strip.width() / m_size.width();
    for (int i = 0; i < count; ++i)
        m_pictures.push_back(
            QPixmap::fromImage(keyed.copy(i * m_size.width(), 0, m_size.width(), m_size.height())));
    return count;
}

int CImageList::AddFile(const QString& relativeName, std::uint32_t maskColorRef) {
    return AddStrip(LoadBitmapFile(relativeName), maskColorRef);
}

QPixmap CImageList::Picture(int index) const {
    if (index < 0 || index >= Count()) return QPixmap();
    return m_pictures[std::size_t(index)];
}
