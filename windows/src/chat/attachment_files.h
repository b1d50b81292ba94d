#pragma once
// File rules of the attachment: the empty-file test, a copy that replaces
// its target, and the opening of a received file that tells the user when
// the desktop could not open it.

#include <QString>

class IAppContext;

// The file opens and has no bytes.
bool IsEmptyFile(const QString& path);
// Replaces target with a copy of source.
bool CopyOver(const QString& source, const QString& target);
// Opens a received file of the program folder with the opener of received files; when the
// desktop has no program for it (or starting it failed) a message says so.
// False when the file was not opened.
bool OpenReceivedFileOrSay(IAppContext& context, const QString& path);
