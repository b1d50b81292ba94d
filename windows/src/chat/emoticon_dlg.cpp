/*
 * Shows a popup grid of emoticon pictures and answers its owner once, with Picked(true) for a
 * click on a picture or Picked(false) when it hides first. Drawing, hover and clicks take their
 * picture cells from CellRect, so a picture reacts where its cell is drawn. The choice is stored
 * before the signal goes out, so a receiver can read it from the picker. The context's pointer
 * holds the one open picker: OpenFacePicker fills it, and CloseFacePicker leaves the closing to
 * the context.
 */
#include "chat/emoticon_dlg.h"

#include "app/app_context.h"
#include "chat/emoticons.h"
#include "uikit/bitmap_file.h"
#include "uikit/colorref.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace emoticon_picker {

QPoint PlaceAbove(QPoint anchor) {
    const int x = anchor.x() - 108;
    return QPoint(x < 0 ? 0 : x, anchor.y() - 185);
}

// Index 10 gives column 1 and row 1, so its cell starts at (36, 36).
QRect CellRect(int index) {
    return QRect((index % kColumns) * kCell, (index / kColumns) * kCell, kCell, kCell);
}

int PictureAt(QPoint p) {
    for (int i = 0; i < kEmoticonCount; ++i)
        if (CellRect(i).contains(p)) return i;
    return -1;
}

// Counts all 45 cells, also those without a picture: the point (80, 170) gives 4 x 9 + 2 = 38,
// where PictureAt gives -1.
int TooltipCell(QPoint p) {
    if (p.x() < 0 || p.y() < 0 || p.x() >= kSize.width() || p.y() >= kSize.height()) return -1;
    const int cell = (p.y() / kCell) * kColumns + p.x() / kCell;
    return cell < kRows * kColumns ? cell : -1;
}

// drawRect with a one-pixel pen reaches one pixel past the size, so the 32 x 32 frame covers 33 x
// 33 pixels and still stays inside its cell.
QRect HoverFrame(QRect cell) {
    return QRect(cell.x() + 2, cell.y() + 3, cell.width() - 4, cell.height() - 4);
}

} // namespace emoticon_picker

CEmoticonDlg::CEmoticonDlg(QWidget* owner) : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("emoticonPicker"));
    // The object survives its closing, so the selection stays readable until the picker is
    // deleted.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Without tracking, moves arrive only while a button is held, and the hover frame would not
    // follow the mouse.
    setMouseTracking(true);
    setFixedSize(emoticon_picker::kSize);
    // Every entry is pushed, loaded or not, so a position in m_pictures stays the index in
    // g_emoticonTable.
    m_pictures.reserve(kEmoticonCount);
    for (int i = 0; i < kEmoticonCount; ++i)
        m_pictures.push_back(LoadBitmapFile(QString::fromLatin1(g_emoticonTable[i].path)));
}

CEmoticonDlg::~CEmoticonDlg() = default;

void CEmoticonDlg::Open(QPoint anchor) {
    move(emoticon_picker::PlaceAbove(anchor));
    show();
    raise();
    activateWindow();
}

void CEmoticonDlg::paintEvent(QPaintEvent*) {
    using namespace emoticon_picker;
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, Qt::white);
    p.setPen(ColorRef(0xE4E4E4));
    for (int row = 0; row < kRows; ++row)
        p.drawLine(r.left() + 1, r.top() + 1 + row * kCell, r.right() - 1,
                   r.top() + 1 + row * kCell);
    p.drawLine(r.left() + 1, r.bottom(), r.right() - 1, r.bottom());
    for (int col = 0; col < kColumns; ++col)
        p.drawLine(r.left() + col * kCell, r.top(), r.left() + col * kCell, r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    p.setPen(ColorRef(0xE44E4E));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    // A missing picture leaves its cell blank; it can still be chosen.
    for (int i = 0; i < kEmoticonCount; ++i)
        if (!m_pictures[static_cast<size_t>(i)].isNull())
            p.drawImage(CellRect(i).topLeft() + QPoint(3, 3), m_pictures[static_cast<size_t>(i)]);
    if (!m_hoverRect.isNull()) {
        p.setPen(ColorRef(0xFF0000));
        p.setBrush(Qt::NoBrush);
        p.drawRect(m_hoverRect);
    }
}

void CEmoticonDlg::mouseMoveEvent(QMouseEvent* event) {
    const int index = emoticon_picker::PictureAt(event->position().toPoint());
    const QRect frame =
        index < 0 ? QRect() : emoticon_picker::HoverFrame(emoticon_picker::CellRect(index));
    if (frame != m_hoverRect) {
        m_hoverRect = frame;
        update();
    }
}

void CEmoticonDlg::leaveEvent(QEvent*) {
    m_hoverRect = QRect();
    update();
}

void CEmoticonDlg::mousePressEvent(QMouseEvent* event) {
    // A press outside the popup closes it (the popup gets the press first).
    if (!rect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int index = emoticon_picker::PictureAt(event->position().toPoint());
    if (index < 0 || m_answered) return;
    m_selectedIndex = index;
    m_selectedPath = QString::fromLatin1(g_emoticonTable[index].path);
    m_selectedCode = EmoticonCodeText(index);
    // Set before the signal, because a receiver that closes the popup runs hideEvent, which would
    // otherwise answer a second time with false.
    m_answered = true;
    emit Picked(true);
}

void CEmoticonDlg::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!m_answered) {
        m_answered = true;
        emit Picked(false);
    }
}

bool CEmoticonDlg::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString name = EmoticonName(emoticon_picker::TooltipCell(help->pos()));
        if (name.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), name, this,
                               QRect(help->pos() - QPoint(2, 2), QSize(4, 4)));
        return true;
    }
    return QWidget::event(event);
}

CEmoticonDlg* FacePicker(IAppContext& context) {
    return qobject_cast<CEmoticonDlg*>(context.FacePicker().data());
}

CEmoticonDlg* OpenFacePicker(IAppContext& context, QWidget* owner, QPoint anchor) {
    QPointer<QWidget>& open = context.FacePicker();
    // A picker that is hidden but still held here blocks a new one; the QPointer turns null when
    // the picker is deleted.
    if (open) return nullptr;
    auto* picker = new CEmoticonDlg(owner);
    open = picker;
    picker->Open(anchor);
    return picker;
}

void CloseFacePicker(IAppContext& context) {
    context.CloseFacePicker();
}
