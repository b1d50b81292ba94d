#pragma once
// File rules of the attachment: what a terminal takes, the empty-file test,
// the blank-free copy in "tempdir/" and a copy that replaces its target.

#include <QString>

// What a terminal type can receive by message kind: voice (3, 10, 11) goes
// to mobile and PC clients (1, 2); pictures (7, 8, 9, 14) and files (15) to
// PC clients only.
bool CanTerminalTake(int kind, int terminal);
// The file opens and has no bytes.
bool IsEmptyFile(const QString& path);
// A copy of the file in appDir + "tempdir/" under its name without blanks,
// or the path itself when the name has none; name gets the blank-free name.
// Empty when the copy cannot be made: an older copy never stands in for it.
QString BlankFreePath(const QString& appDir, const QString& path, QString* name);
// Replaces target with a copy of source.
bool CopyOver(const QString& source, const QString& target);
