#pragma once
// Pieces the secondary dialogs share: their close and minimise buttons, text
// buttons, framed edits and the shape and place of the window.

#include <QRect>
#include <QString>

class CSkinButton;
class QFont;
class CSkinDialog;
class QLineEdit;
class QPainter;
class QWidget;

// A rectangle given by its left, top, right and bottom edges (right and
// bottom outside it), as the layouts name them.
inline QRect Ltrb(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

// Sizes the dialog, rebuilds its frame, cuts its region and centres it on its
// parent (or on the screen).
void ShapeDialog(CSkinDialog* dialog, int width, int height);
void CentreDialog(QWidget* dialog);

// The close button (1052) with its skin, its right edge `fromRight` pixels
// left of the dialog's right edge.
CSkinButton* MakeCloseButton(CSkinDialog* dialog, int fromRight = 30);
// The minimise button (1051) left of the close button.
CSkinButton* MakeMinimizeButton(CSkinDialog* dialog, int fromRight = 58);
// A text button with faces built from its text.
CSkinButton* MakeTextButton(QWidget* parent, const QString& text, int id, int x, int y);
// An edit without frame of its own, inside the frame rectangle less one pixel.
QLineEdit* MakeFramedEdit(QWidget* parent, int id, const QRect& frame);
// The font of texts the dialogs paint in a fixed width (notes, information
// texts): Arial as tall as the system's "height 14", whose Chinese characters
// take 12 pixels, so the lines break where they were written to.
QFont NoteFont();
// A one-pixel frame of a colour (0x00BBGGRR) on the rectangle.
void DrawFrame(QPainter& painter, const QRect& frame, unsigned colorRef);
