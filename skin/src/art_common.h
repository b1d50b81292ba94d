#pragma once

// Shared palette and drawing helpers of the skin painters.

#include "skin/inventory.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>

namespace art {

// The look: a light blue around the dialogs' background, blue frame lines,
// a deeper blue band behind the white texts of the main and login windows.
inline const QColor kBody(240, 247, 255);
inline const QColor kWhite(255, 255, 255);
inline const QColor kLine(117, 155, 198);
inline const QColor kLine2(143, 154, 174);
inline const QColor kInk(30, 52, 92);
inline const QColor kAccent(52, 108, 182);
inline const QColor kPanel(74, 128, 180);
inline const QColor kDeep(40, 92, 160);
inline const QColor kMagenta(255, 0, 255);

QColor Mix(const QColor& a, const QColor& b, double t);

// Caption band of the dialog frames (rows 0 to 34).
QColor LightBand(int y);
// Band of the main window's status area and the login window (rows 0 to 114).
QColor MainBand(int y);
// The drift window's bar (rows 0 to 21).
QColor DriftBand(int y);

// Colour behind a picture at its row y, from a look value: body, white,
// panel, band:light@N, band:main@N or band:drift@N (N: the picture's top
// within the band).
QColor Backdrop(const QString& backdrop, int y);
void FillBackdrop(QImage* img, const QString& backdrop);

// A new picture of the entry's size filled with its backdrop.
QImage NewPicture(int w, int h, const QColor& fill);
QImage NewTransparent(int w, int h);

// Cut rounded corners: pixels outside a rounded rectangle of radius r take
// the key colour, the outermost inside pixels take the border colour (when
// valid). Works per pixel, without antialiasing, so that the key stays exact.
void CutCorners(QImage* img, int r, const QColor& key, const QColor& border);
bool InsideRounded(int x, int y, int w, int h, int r);

// Fills and frames a crisp rounded rectangle (no antialiasing).
void CrispRoundRect(QImage* img, const QRect& rect, int r, const QColor& fill,
                    const QColor& border);
void CrispRoundRectGradient(QImage* img, const QRect& rect, int r, const QColor& top,
                            const QColor& bottom, const QColor& border);

// Flattens an ARGB drawing onto a key colour: pixels at least half covered are
// blended onto the matte colour, the rest become the key.
QImage FlattenOnKey(const QImage& argb, const QColor& key, const QColor& matte);
// Blends an ARGB drawing onto an opaque picture.
void Compose(QImage* base, const QImage& over, QPoint at = QPoint());

// Pictures that the program masks with different colours in different lists
// must not contain any of them: nudges such pixels to a neighbouring colour.
void AvoidKeyColours(QImage* img);

QFont UiFont(int pixelSize, bool bold = false);
void DrawText(QPainter& p, const QRectF& box, const QString& text, const QColor& colour,
              int pixelSize, bool bold = false, int flags = Qt::AlignCenter);

} // namespace art

// Painters by kind (art_*.cpp).
QImage PaintFrame(const SkinEntry& e);
QImage PaintTitlePiece(const SkinEntry& e);
QImage PaintMainBand(const SkinEntry& e);
QImage PaintLoginBackground(const SkinEntry& e);
QImage PaintDriftBackground(const SkinEntry& e);
QImage PaintCaptionButton(const SkinEntry& e);
QImage PaintStdButton(const SkinEntry& e);
QImage PaintScrollPart(const SkinEntry& e);
QImage PaintListSkinPart(const SkinEntry& e);
QImage PaintMenuStrip(const SkinEntry& e);
QImage PaintLogo(const SkinEntry& e);
QImage PaintButton(const SkinEntry& e);
QImage PaintIcon(const SkinEntry& e);
QImage PaintFaces(const SkinEntry& e);
QImage PaintStatusMarks(const SkinEntry& e);
QImage PaintTrayIcon(const SkinEntry& e);
std::vector<QImage> PaintEmoticon(const SkinEntry& e);

// Glyphs shared by icons and buttons: draws the named glyph into box with
// the given ink. Returns false for an unknown name.
bool DrawGlyph(QPainter& p, const QString& name, const QRectF& box, const QColor& ink);
