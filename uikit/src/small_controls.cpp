#include "uikit/small_controls.h"

#include "uikit/colorref.h"
#include "uikit/gbk_length.h"
#include "uikit/skin_button.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace uikit {

CheckBoxColors CheckBoxColorsFor(int style, bool enabled) {
    if (style == 1) return {ColorRef(0xB4804A), ColorRef(enabled ? 0xFFFFFF : 0x731B04)};
    // With a style other than 1, a disabled box has equal frame and fill colours, so its outline
    // and tick blend into the fill.
    return {ColorRef(0xFFF7F0), ColorRef(enabled ? 0x5F1001 : 0xFFF7F0)};
}

// Columns are 90 apart and rows 19, with items 16 high: column 1, row 2 starts at (90, 38).
QRect RadioItemRect(int column, int row) {
    return QRect(column * 90, row * 19, 90, 16);
}

QRect RadioTextRect(QPoint p, const QString& text) {
    const int right = p.x() + std::max(90, 11 * GbkByteLength(text));
    // The row and the gap below it (the rows are 19 apart): the font's line
    // is taller than the 13 pixels the layout was made for.
    return QRect(QPoint(p.x() + 23, p.y()), QPoint(right - 1, p.y() + 18 - 1));
}

// The longest text in GBK bytes sets the width: 12 bytes at 7 pixels give 84, and an empty list
// gives 0.
int HorizontalExtent(const QStringList& texts, int averageCharWidth) {
    int widest = 0;
    for (const QString& t : texts)
        widest = std::max(widest, GbkByteLength(t));
    return widest * averageCharWidth;
}

} // namespace uikit

CSkinCheckBox::CSkinCheckBox(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setFont(KitFont(14));
}

QRect CSkinCheckBox::TextRect() const {
    return QRect(QPoint(21, 0), QPoint(width() - 1, height() - 1));
}

void CSkinCheckBox::paintEvent(QPaintEvent*) {
    const uikit::CheckBoxColors c = uikit::CheckBoxColorsFor(m_style, isEnabled());
    QPainter p(this);
    const QRect box(3, 3, 12, 12);
    p.fillRect(box, c.fill);
    p.setPen(c.frame);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    if (m_checked) {
        const QPoint a(box.left() + 2, box.top() + 5);
        const QPoint b(box.left() + 5, box.top() + 9);
        const QPoint d(box.left() + 10, box.top() + 1);
        p.drawLine(a, b);
        p.drawLine(b, d);
    }
    p.setFont(font());
    p.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
    if (m_showFocus && m_focused) {
        p.setPen(QPen(c.frame, 1, Qt::DotLine));
        p.drawRect(QRect(QPoint(18, 1), QPoint(width() - 2, height() - 2)));
    }
}

void CSkinCheckBox::Notify() {
    if (m_notify) emit Toggled();
}

void CSkinCheckBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_checked = !m_checked;
    update();
    Notify();
}

void CSkinCheckBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (m_focused || hasFocus()) m_checked = !m_checked;
    update();
    Notify();
}

CSkinRadioGroup::CSkinRadioGroup(QWidget* parent) : QWidget(parent) {
    setFont(KitFont(14));
}

void CSkinRadioGroup::AddItem(const QString& text, int column, int row) {
    RadioItem item;
    item.text = text;
    item.rect = uikit::RadioItemRect(column, row);
    // An item whose text equals m_value is selected as it is added.
    item.selected = text == m_value;
    m_items.push_back(item);
    if (item.selected) m_selected = int(m_items.size()) - 1;
    update();
}

// Selects the first item with this text without emitting Changed. An unknown text returns false
// and leaves the current choice alone.
bool CSkinRadioGroup::SelectItem(const QString& text) {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].text != text) continue;
        for (RadioItem& item : m_items)
            item.selected = false;
        m_items[i].selected = true;
        m_selected = int(i);
        m_value = text;
        update();
        return true;
    }
    return false;
}

void CSkinRadioGroup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font());
    for (const RadioItem& item : m_items) {
        const QPoint at = item.rect.topLeft();
        p.setPen(ColorRef(0xAE9A8F));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRect(at + QPoint(1, 1), QSize(14, 14)));
        p.setPen(ColorRef(0x5F1001));
        p.drawText(uikit::RadioTextRect(at, item.text),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item.text);
        if (item.selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(ColorRef(0x00FF00));
            p.drawEllipse(QRect(at + QPoint(3, 3), QSize(10, 10)));
        }
    }
}

void CSkinRadioGroup::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (!m_items[i].rect.contains(p)) continue;
        // A click on the current item is no change and emits nothing.
        if (int(i) == m_selected) return;
        if (m_selected >= 0) m_items[std::size_t(m_selected)].selected = false;
        m_items[i].selected = true;
        m_selected = int(i);
        m_value = m_items[i].text;
        update();
        emit Changed();
        return;
    }
}

CLinkButton::CLinkButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setFont(KitFont(14));
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
}

void CLinkButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ColorRef(0xFFF7F0));
    p.setPen(isEnabled() ? QColor(Qt::black) : ColorRef(0xC0C0C0));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

int SetListHorizontalExtent(QListWidget* list) {
    if (!list) return 0;
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    const int extent = uikit::HorizontalExtent(texts, list->fontMetrics().averageCharWidth());
    // The view's content width follows its items' widths.
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        // Items share one width, while the row keeps its own height. Items added or edited later
        // need another call.
        item->setSizeHint(QSize(extent, list->sizeHintForRow(i)));
    }
    return extent;
}
