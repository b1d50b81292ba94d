#pragma once
// The folder the chat window's file dialogs open in.

#include <QString>

// The folder of the file last chosen in any of them while it still exists,
// else the home folder.
QString FileDialogFolder();
// Keeps the folder of a chosen file (nothing for an empty path).
void RememberFileDialogChoice(const QString& path);
