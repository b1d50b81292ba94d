/*
 * Tests attachments for emptiness and copies them over existing files.
 */
#include "chat/attachment_files.h"

#include <QFile>
#include <QFileInfo>

bool IsEmptyFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.size() == 0;
}

bool CopyOver(const QString& source, const QString& target) {
    const QString from = QFileInfo(source).canonicalFilePath();
    // When both paths lead to one file, removing the target would destroy the source.
    if (!from.isEmpty() && from == QFileInfo(target).canonicalFilePath()) return true;
    QFile::remove(target);
    return QFile::copy(source, target);
}
