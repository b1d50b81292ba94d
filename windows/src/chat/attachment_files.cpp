#include "chat/attachment_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

bool CanTerminalTake(int kind, int terminal) {
    switch (kind) {
    case 3:
    case 10:
    case 11:
        return terminal == 1 || terminal == 2;
    case 7:
    case 8:
    case 9:
    case 14:
    case 15:
        return terminal == 2;
    default:
        return false;
    }
}

bool IsEmptyFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.size() == 0;
}

QString BlankFreePath(const QString& appDir, const QString& path, QString* name) {
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString original = path.mid(cut + 1);
    QString safe = original;
    safe.remove(QLatin1Char(' '));
    if (name) *name = safe;
    if (safe == original) return path;
    if (safe.isEmpty()) return QString();
    const QString folder = appDir + QLatin1String("tempdir");
    if (!QDir().mkpath(folder)) return QString();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString copy = folder + QLatin1Char('/') + safe;
    QFile::remove(copy);
    if (!QFile::copy(path, copy)) return QString();
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    return copy;
}

bool CopyOver(const QString& source, const QString& target) {
    const QString from = QFileInfo(source).canonicalFilePath();
    if (!from.isEmpty() && from == QFileInfo(target).canonicalFilePath()) return true;
    QFile::remove(target);
    return QFile::copy(source, target);
}
