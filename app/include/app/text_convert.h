#pragma once
// The one pair of crossings between the UI's text (QString) and GBK bytes, for
// files whose format is GBK and limits counted in GBK bytes. A character GBK
// cannot hold becomes '?'; the rest of the text still converts.

#include <QByteArray>
#include <QString>

QByteArray ToGbk(const QString& text);
QString FromGbk(const QByteArray& gbk);
// Up to the first NUL byte of a fixed field, and never past its size.
QString FromGbkField(const char* field, size_t size);

// Copies whole characters of a GBK text into dest, at most `budget` bytes and
// stopping once 600 or more were copied (a double-byte character that starts at
// byte 599 is copied whole, so a piece is at most 601 bytes). A lead byte at
// the very end of the source is copied alone. Writes no terminator; lowers
// *budget by the bytes copied. Returns the bytes copied, 0 for an empty
// source, -1 for a null argument or a budget below 1.
int CopyGbkBounded(const char* source, char* dest, int* budget);
