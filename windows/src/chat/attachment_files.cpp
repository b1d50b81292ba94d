/*
 * Tests a file for emptiness, replaces one file with a copy of another, and opens a received file,
 * with a message only for the refusal that means nothing could open it.
 */
#include "chat/attachment_files.h"

#include "app/app_context.h"
#include "app/received_file.h"
#include "uikit/skin_message_box.h"

#include <QFile>
#include <QFileInfo>

bool IsEmptyFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.size() == 0;
}

bool CopyOver(const QString& source, const QString& target) {
    const QString from = QFileInfo(source).canonicalFilePath();
    // Two spellings or a link can name one file, and removing the target would then destroy the
    // source.
    if (!from.isEmpty() && from == QFileInfo(target).canonicalFilePath()) return true;
    QFile::remove(target);
    return QFile::copy(source, target);
}

bool OpenReceivedFileOrSay(IAppContext& context, const QString& path) {
    const OpenRefusal refusal = OpenReceivedFile(context.ProgramFolder(), path);
    if (refusal == OpenRefusal::NotOpened) {
        // Otherwise a click on a received file would seem to do nothing.
        context.MessageBox(
            QStringLiteral("无法打开文件：%1\n系统中没有能打开这种文件的程序。").arg(path),
            kMbOk | kMbIconInformation);
    }
    return refusal == OpenRefusal::None;
}
