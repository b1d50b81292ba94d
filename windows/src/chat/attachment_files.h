#pragma once
// File rules of the attachment: the empty-file test and a copy that replaces
// its target.

#include <QString>

// The file opens and has no bytes.
bool IsEmptyFile(const QString& path);
// Replaces target with a copy of source.
bool CopyOver(const QString& source, const QString& target);
