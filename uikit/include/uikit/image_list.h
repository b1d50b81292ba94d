#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <cstdint>
#include <vector>

// A row of equally sized pictures cut from skin files, as lists and trees
// show them. A file wider than one picture adds several, left to right; a
// narrower or shorter rest is left out.
class CImageList {
  public:
    // The picture size; an empty size takes the size of the first file added.
    explicit CImageList(QSize size = QSize());

    // Adds the pictures of one strip with the pixels of the mask colour made
    // transparent; returns how many were added.
    int AddStrip(const QImage& strip, std::uint32_t maskColorRef);
    // The same from a skin file relative to the program folder; a missing
    // file adds nothing.
    int AddFile(const QString& relativeName, std::uint32_t maskColorRef);

    int Count() const { return int(m_pictures.size()); }
    QSize Size() const { return m_size; }
    // The picture at the index; a null pixmap for an index outside the list.
    QPixmap Picture(int index) const;

  private:
    QSize m_size;
    std::vector<QPixmap> m_pictures;
};
