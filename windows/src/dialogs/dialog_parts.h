#pragma once
// Pieces the secondary dialogs share: the fixed-size skinned frame, the
// caption and text buttons, framed edits, the open frame line, the swallowed
// space bar and the font of fixed-width texts.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QValidator>

#include <cstdint>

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

// Sizes the dialog, rebuilds its frames to that size, cuts its shape from the
// frame and centres it over its parent (or the screen).
void SetFixedSkinSize(CSkinDialog* dialog, QSize size);
// Centres the dialog over its parent when that shows, else on the screen.
void CentreDialog(QWidget* dialog);

// The caption close button from "SkinBmp\<prefix>_normal.bmp" and its
// "_on" (hover) and "_down" (pressed) faces, at the given place.
CSkinButton* MakeCaptionButton(QWidget* parent, int id, const QString& normal, const QString& hover,
                               const QString& pressed, QPoint at);
CSkinButton* MakeCloseButton(QWidget* parent, QPoint at);
// The minimise button (1051); it minimises the dialog.
CSkinButton* MakeMinimizeButton(QWidget* dialog, QPoint at);
// A text button whose faces are drawn from its text.
CSkinButton* MakeTextButton(QWidget* parent, int id, const QString& text, QPoint at);

// An edit without a frame of its own, inside the frame rectangle less one
// pixel; the dialog paints the frame (DrawFrame).
QLineEdit* MakeFramedEdit(QWidget* parent, int id, const QRect& frame);
// A one-pixel frame of a colour on the rectangle.
void DrawFrame(QPainter& painter, const QRect& frame, std::uint32_t colorRef);
// The font of texts the dialogs paint in a fixed width (notes, information
// texts): Arial as tall as the system's "height 14", whose Chinese characters
// take 12 pixels, so the lines break where they were written to.
QFont NoteFont();

// A line from (0, 10) down the left edge, along the bottom and up the right
// edge to (width-1, 10).
void DrawOpenFrame(QPainter& painter, QSize size, std::uint32_t colorRef);

// A label left-aligned in its place, never clipped. A label spread by a run
// of blanks ("分        组") is set with its first word at the left and its
// last at the right of a four-character label, so it lines up with them.
void DrawLabel(QPainter& painter, const QRect& place, const QString& text);

// Key presses of the space bar anywhere in the dialog do nothing.
void SwallowSpaceBar(QWidget* dialog);

// Typed and pasted text keeps only its ASCII digits; input that would make
// the number longer than its limit is refused whole, never cut.
class CDigitsValidator : public QValidator {
  public:
    CDigitsValidator(int maxDigits, QObject* parent) : QValidator(parent), m_max(maxDigits) {}
    State validate(QString& input, int& pos) const override;

  private:
    int m_max;
};

// A number edit of the given limit for typed and pasted digits; a longer
// number shown at the start is shown whole and the limit grows to it.
void SetNumberText(QLineEdit* edit, const QString& number, int limit);

// Shows a text in an edit of the given limit for typed and pasted input; a
// longer text is shown whole, never cut, and the limit grows to it.
void SetLimitedText(QLineEdit* edit, const QString& text, int limit);
