/*
 * Remembers the folder of the last chosen file in one static string, shared by both functions and
 * lost when the program ends.
 */
#include "chat/file_dialog_folder.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString& LastFolder() {
    static QString folder;
    return folder;
}

} // namespace

QString FileDialogFolder() {
    const QString& last = LastFolder();
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

void RememberFileDialogChoice(const QString& path) {
    if (!path.isEmpty()) LastFolder() = QFileInfo(path).absolutePath();
}
