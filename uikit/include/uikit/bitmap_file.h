#pragma once

#include <QImage>
#include <QString>

// The program folder that skin names are relative to. Set once at start-up;
// until then the executable's folder is used.
void SetProgramFolder(const QString& folder);
QString ProgramFolder();

// Program folder + a skin name such as "SkinBmp\\close_normal.bmp" (backslashes
// become the platform's separator).
QString ProgramPath(const QString& relativeName);

// Decodes a BMP, JPEG or GIF file with bounded file size and pixel count, so a
// file from outside cannot make the decoder allocate without limit.
// Returns a null image on any failure.
QImage DecodePictureFile(const QString& path);
// The same bounds for a picture that is already in memory (a downloaded one).
QImage DecodePictureBytes(const QByteArray& bytes);

// Loads a skin picture relative to the program folder under the system-wide
// lock. A missing or broken file gives a null image and is never reported.
QImage LoadBitmapFile(const QString& relativeName);
