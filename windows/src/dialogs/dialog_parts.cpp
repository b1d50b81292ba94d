/*
 * Builds, places and paints the common pieces of the skinned dialogs, and controls what their
 * edits accept. Created widgets, filters and validators are given a Qt parent, which deletes them.
 * Framed edits come in two halves: MakeFramedEdit places the widget one pixel inside a rectangle,
 * and the dialog must call DrawFrame on the same rectangle when it paints.
 */
#include "dialogs/dialog_parts.h"

#include "uikit/colorref.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_dialog.h"

#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

// Qt delivers key events to the focused widget, so a filter on the dialog alone would miss them;
// this one is installed on the whole tree of child widgets.
class SpaceBarFilter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
            return true;
        // Widgets added later are picked up here, because their parent is already watched. The
        // child may still be under construction when this event arrives, so only QObject calls are
        // made on it.
        if (event->type() == QEvent::ChildAdded) {
            auto* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) Watch(child);
        }
        return QObject::eventFilter(watched, event);
    }

  public:
    void Watch(QObject* object) {
        // Installing the same filter again on an object leaves a single entry, so watching a
        // widget twice does not filter its events twice.
        object->installEventFilter(this);
        for (QObject* child : object->children())
            if (child->isWidgetType()) Watch(child);
    }
};

constexpr int kTextButtonHeight = 22;

} // namespace

void SetFixedSkinSize(CSkinDialog* dialog, QSize size) {
    dialog->setFixedSize(size);
    dialog->ResizeFrameBitmaps();
    dialog->ApplyFrameRegion();
    CentreDialog(dialog);
}

// Over a visible parent it uses the frame of the parent's top-level window, even if the parent is
// a nested widget. For an area of 800 by 600 at the origin the centre is (399, 299), so a 240 by
// 220 dialog moves to (279, 189). With no usable area the dialog stays where it is.
void CentreDialog(QWidget* dialog) {
    QRect area;
    if (QWidget* parent = dialog->parentWidget(); parent && parent->isVisible())
        area = parent->window()->frameGeometry();
    else if (QScreen* screen =
                 dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    const QSize size = dialog->size();
    if (!area.isEmpty()) dialog->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

CSkinButton* MakeCaptionButton(QWidget* parent, int id, const QString& normal, const QString& hover,
                               const QString& pressed, QPoint at) {
    auto* button = new CSkinButton(QString(), parent);
    button->setObjectName(ControlName(id));
    SetButtonSkin(button, normal, hover, pressed, normal);
    button->move(at);
    return button;
}

CSkinButton* MakeCloseButton(QWidget* parent, QPoint at) {
    return MakeCaptionButton(parent, kIdCloseButton, QStringLiteral("SkinBmp\\close_normal.bmp"),
                             QStringLiteral("SkinBmp\\close_on.bmp"),
                             QStringLiteral("SkinBmp\\close_down.bmp"), at);
}

CSkinButton* MakeMinimizeButton(QWidget* dialog, QPoint at) {
    CSkinButton* button =
        MakeCaptionButton(dialog, kIdMinimizeButton, QStringLiteral("SkinBmp\\titlemin_normal.bmp"),
                          QStringLiteral("SkinBmp\\titlemin_on.bmp"),
                          QStringLiteral("SkinBmp\\titlemin_down.bmp"), at);
    QObject::connect(button, &QPushButton::clicked, dialog, &QWidget::showMinimized);
    return button;
}

CSkinButton* MakeTextButton(QWidget* parent, int id, const QString& text, QPoint at) {
    auto* button = new CSkinButton(text, parent);
    button->setObjectName(ControlName(id));
    button->setGeometry(at.x(), at.y(), 60, kTextButtonHeight);
    button->BuildFaces();
    return button;
}

QLineEdit* MakeFramedEdit(QWidget* parent, int id, const QRect& frame) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(ControlName(id));
    edit->setFrame(false);
    edit->setFont(KitFont(14));
    edit->setGeometry(frame.adjusted(1, 1, -1, -1));
    return edit;
}

// A one-pixel outline covers one pixel more than the rectangle's width and height, hence the
// reduction: a frame 100 wide at x 96 is drawn from 96 to 195. The painter keeps the new pen and
// empty brush, so callers set their own again before drawing anything else.
void DrawFrame(QPainter& painter, const QRect& frame, std::uint32_t colorRef) {
    painter.setPen(ColorRef(colorRef));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
}

QFont NoteFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    font.setWeight(QFont::Light);
    return font;
}

void DrawOpenFrame(QPainter& painter, QSize size, std::uint32_t colorRef) {
    const int right = size.width() - 1;
    const int bottom = size.height() - 1;
    painter.setPen(ColorRef(colorRef));
    const QPoint points[] = {{0, 10}, {0, bottom}, {right, bottom}, {right, 10}};
    painter.drawPolyline(points, 4);
}

// Only two or more adjacent blanks split a label; text with single blanks is drawn in one piece.
void DrawLabel(QPainter& painter, const QRect& place, const QString& text) {
    constexpr int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
    const qsizetype gap = text.indexOf(QStringLiteral("  "));
    if (gap < 0) {
        painter.drawText(place, Qt::AlignLeft | flags, text);
        return;
    }
    const QString head = text.left(gap);
    const QString tail = text.mid(gap).trimmed();
    QRect spread = place;
    // The place is widened when four characters of the current font need more room, and never
    // narrowed, so the tail lines up with the end of a full four-character label.
    spread.setWidth(std::max(place.width(),
                             painter.fontMetrics().horizontalAdvance(QStringLiteral("好友号码"))));
    painter.drawText(spread, Qt::AlignLeft | flags, head);
    painter.drawText(spread, Qt::AlignRight | flags, tail);
}

void SwallowSpaceBar(QWidget* dialog) {
    auto* filter = new SpaceBarFilter(dialog);
    filter->Watch(dialog);
}

// Removes non-digits and moves the cursor back by the number removed before it. For "12-3a4" with
// the cursor at 4, the text becomes "1234" and the cursor 3, since only the dash stood before it.
// Empty text is acceptable.
QValidator::State CDigitsValidator::validate(QString& input, int& pos) const {
    QString digits;
    digits.reserve(input.size());
    int removedBeforeCursor = 0;
    for (qsizetype i = 0; i < input.size(); ++i) {
        if (input[i] >= QLatin1Char('0') && input[i] <= QLatin1Char('9'))
            digits += input[i];
        else if (i < pos)
            ++removedBeforeCursor;
    }
    // Tested before input is assigned, so a refused edit leaves the caller's text and cursor
    // untouched.
    if (digits.size() > m_max) return Invalid;
    input = digits;
    pos = std::clamp(pos - removedBeforeCursor, 0, int(input.size()));
    return Acceptable;
}

void SetNumberText(QLineEdit* edit, const QString& number, int limit) {
    // Room for separators a paste brings along; the validator counts digits.
    edit->setMaxLength(std::max<int>(64, int(number.size())));
    // With a limit of 10 and a stored number of 12 digits the validator allows 12, so the number
    // shown at the start passes its own check.
    edit->setValidator(new CDigitsValidator(std::max<int>(limit, int(number.size())), edit));
    edit->setText(number);
}

void SetLimitedText(QLineEdit* edit, const QString& text, int limit) {
    // The maximum has to grow before the text is set, because QLineEdit cuts text that exceeds it.
    edit->setMaxLength(std::max<int>(limit, int(text.size())));
    edit->setText(text);
}
