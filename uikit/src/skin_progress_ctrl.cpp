/*
 * Paints a one-pixel border, a white interior and a bar whose width ProgressBarWidth derives from
 * value and maximum, with no part for the minimum.
 */
#include "uikit/skin_progress_ctrl.h"

#include "uikit/colorref.h"
#include "uikit/skin_scroll_bar.h"

#include <QPainter>

CSkinProgressCtrl::CSkinProgressCtrl(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(false);
    // paintEvent covers the whole rectangle itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CSkinProgressCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.setPen(ColorRef(0xBCBCBC));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(ColorRef(0x9B9B9B));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    const QRect inside = r.adjusted(1, 1, -1, -1);
    p.fillRect(inside, ColorRef(0xFFFFFF));
    const int bar = uikit::ProgressBarWidth(inside.width(), value(), maximum());
    if (bar > 0)
        p.fillRect(QRect(inside.left(), inside.top(), bar, inside.height()), ColorRef(0xFF0000));
}
