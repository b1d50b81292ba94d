#pragma once
// File rules of the attachment: the empty-file test, a copy that replaces
// its target, and the folder the file dialogs open in.

#include <QString>

// The file opens and has no bytes.
bool IsEmptyFile(const QString& path);
// Replaces target with a copy of source.
bool CopyOver(const QString& source, const QString& target);

// The folder a file dialog opens in: the one of the file last chosen in any
// of them while it still exists, else the home folder.
QString FileDialogFolder();
// Keeps the folder of a chosen file (nothing for an empty path).
void RememberFileDialogChoice(const QString& path);
