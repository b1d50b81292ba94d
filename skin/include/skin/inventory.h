#pragma once

#include <QMap>
#include <QString>

#include <vector>

// One run-time file of the default skin, as declared in skin/inventory.tsv.
struct SkinEntry {
    QString path;  // relative to the program folder, '/' separated, exact case
    int width = 0; // pixels; 0 for files that are not pictures
    int height = 0;
    QString key;           // none, opaque, magenta, white, f4f4f4 or alpha (see inventory.tsv)
    int cornerRadius = -1; // -1: rectangular; else the corners are cut in the key colour
    QString kind;          // which painter draws it
    QString state;         // normal, hover, down, active, unfocused, selected or -
    QString label;         // text shown in the picture, or -
    QMap<QString, QString> look; // painter parameters (key=value;...)
    int line = 0;                // line in the table, for messages
};

enum class SkinFormat { Bmp, Gif, Wav, Text, Unknown };

// Format by file name extension (case-insensitive).
SkinFormat SkinFormatOf(const QString& path);

// True for the key values that name a colour cut away by the program.
bool SkinKeyIsColour(const QString& key);
// The colour of a colour key as 0xRRGGBB; 0 for other keys.
unsigned SkinKeyRgb(const QString& key);

// Reads the table. Returns false with a message naming the line on the first
// malformed line; the table is small, so a bounded size is enforced.
bool LoadSkinInventory(const QString& file, std::vector<SkinEntry>* out, QString* error);
