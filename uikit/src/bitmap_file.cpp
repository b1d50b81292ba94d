/*
 * Finds picture files under a program folder and decodes them within fixed size limits.
 * LoadBitmapFile builds the path under a lock, DecodePictureFile reads the bytes, and
 * DecodePictureBytes turns them into an image. A failure at any of these steps comes back as a
 * null image.
 */
#include "uikit/bitmap_file.h"

#include "platform/vesk_mutex_lock.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>

namespace {

constexpr qint64 kMaxPictureFileBytes = 32 * 1024 * 1024;
constexpr qint64 kMaxPicturePixels = 4096LL * 4096LL;
constexpr int kMaxPictureSide = 16384;

QString& Folder() {
    static QString folder;
    return folder;
}

} // namespace

void SetProgramFolder(const QString& folder) {
    Folder() = QDir::cleanPath(folder);
}

QString ProgramFolder() {
    // Until a folder is set, the executable's folder serves, which needs an application object to
    // exist.
    if (Folder().isEmpty() && QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return Folder();
}

QString ProgramPath(const QString& relativeName) {
    QString rel = relativeName;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return ProgramFolder() + QLatin1Char('/') + rel;
}

QImage DecodePictureFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    if (file.size() <= 0 || file.size() > kMaxPictureFileBytes) return {};
    const QByteArray bytes = file.readAll();
    file.close();
    return DecodePictureBytes(bytes);
}

QImage DecodePictureBytes(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > kMaxPictureFileBytes) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    // The declared size is checked before pixels are decoded, so a small file cannot claim huge
    // memory: 16384 x 1024 just passes, 16384 x 1025 does not.
    if (size.isValid()) {
        if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
            qint64(size.width()) * size.height() > kMaxPicturePixels)
            return {};
    }
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}

QImage LoadBitmapFile(const QString& relativeName) {
    CVeskMutexLock lock;
    return DecodePictureFile(ProgramPath(relativeName));
}
