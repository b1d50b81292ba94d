/*
 * Skins a list by hiding its native scroll bars and setting two painted ones beside it. The hidden
 * bars still hold range and position: the painted ones send them steps, pages and drag values, and
 * their change signals move the painted thumbs. The free functions at the top convert between
 * scroll positions and thumb pixels and decide what a mouse release means. The painted bars are
 * siblings of the list, so the list must place them again when it moves or resizes and delete them
 * when it goes. The header paints its columns from the same set of bitmaps.
 */
#include "uikit/skin_list_ctrl.h"

#include "uikit/bitmap_file.h"
#include "uikit/colorref.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace uikit {

namespace {

// Every divisor is guarded: a list with nothing to scroll keeps its thumb at
// the start of the track.
double Scale(int track, int limit) {
    if (limit <= 0 || track <= 0) return 0.0;
    return double(track) / limit;
}

// Turns a thumb offset back into a scroll position. A positive scale implies a positive limit, so
// the bounds given to clamp are in order.
int DragTo(double scale, int offset, int limit) {
    if (scale <= 0.0) return 0;
    return std::clamp(int(std::trunc(offset / scale)), 0, limit);
}

} // namespace

// Maps position p of maximum m to the thumb's left edge; the track starts at 25, after the arrow.
// For W = 275 and m = 100 the scale is 200 / 100 = 2, so p = 50 gives 100 + 25 = 125. The result
// is held between 25 and W - 51, and 25 wins on a bar too narrow for both.
int HorizontalThumbX(int W, int p, int m) {
    const int x = int(std::trunc(Scale(W - 75, m) * std::clamp(p, 0, std::max(m, 0)))) + 25;
    return std::max(25, std::min(x, W - 51));
}

// The 13 subtracted is half the 26 pixel thumb, so its middle follows the pointer. With W = 275
// and m = 100, a pointer at 138 puts the thumb at 125 and gives (125 - 25) / 2 = 50.
int HorizontalDragPosition(int W, int pointerX, int m) {
    // The inner max keeps the upper bound from falling below 25 on a narrow bar, which clamp does
    // not allow.
    const int thumbX = std::clamp(pointerX - 13, 25, std::max(25, W - 51));
    return DragTo(Scale(W - 75, m), thumbX - 25, m);
}

// Works like the horizontal version, but the track starts at 36 because an end cap of 11 pixels
// lies before the arrow. For H = 298 and m = 50 the scale is 200 / 50 = 4, so p = 10 gives 40 + 36
// = 76.
int VerticalThumbY(int H, int p, int m) {
    const int y = int(std::trunc(Scale(H - 98, m) * std::clamp(p, 0, std::max(m, 0)))) + 36;
    return std::max(36, std::min(y, H - 62));
}

// Reverses VerticalThumbY: with H = 298 and m = 50, a pointer at 89 puts the thumb at 76 and gives
// 40 / 4 = 10.
int VerticalDragPosition(int H, int pointerY, int m) {
    const int thumbY = std::clamp(pointerY - 13, 36, std::max(36, H - 62));
    return DragTo(Scale(H - 98, m), thumbY - 36, m);
}

// Arrows are tested before the thumb, and what is left pages toward the pointer. With W = 275 and
// the thumb at 125, x = 10 steps back, x = 60 pages back, x = 130 on the thumb does nothing and x
// = 200 pages forward.
BarAction HorizontalRelease(int W, int x, int y, int thumbX) {
    if (x >= 0 && x < 26) return kBarLineLess;
    if (x >= W - 26 && x < W) return kBarLineMore;
    if (x >= thumbX && x < thumbX + 26 && y >= 0 && y < 20) return kBarNone;
    return x <= thumbX ? kBarPageLess : kBarPageMore;
}

// Here an arrow acts just when the press began on it; letting go over an arrow after pressing
// elsewhere does nothing.
BarAction VerticalRelease(int H, int x, int y, int thumbY, bool upPressed, bool downPressed) {
    const bool inX = x >= 0 && x < 12;
    const bool onUp = inX && y >= 11 && y < 37;
    const bool onDown = inX && y >= H - 37 && y < H - 11;
    if (onUp) return upPressed ? kBarLineLess : kBarNone;
    if (onDown) return downPressed ? kBarLineMore : kBarNone;
    if (inX && y >= thumbY && y < thumbY + 26) return kBarNone;
    return y <= thumbY ? kBarPageLess : kBarPageMore;
}

ListBarPlacement PlaceListBars(const QRect& list) {
    const int L = list.left();
    const int T = list.top();
    // left + width is the first column outside the list; QRect::right() would be one less and make
    // the bar overlap it.
    const int R = list.left() + list.width();
    const int B = list.top() + list.height();
    // The horizontal bar is 12 pixels longer to fill the corner under the vertical one. A list at
    // (10, 10) of 200 by 100 gets a vertical bar at (210, 10), 12 by 100, and a horizontal one at
    // (10, 110), 212 by 12.
    return {QRect(R, T, 12, B - T), QRect(L, B, R + 12 - L, 12)};
}

} // namespace uikit

namespace {

QImage ListSkin(const char16_t* name) {
    return LoadBitmapFile(QStringLiteral("SkinBmp\\list skin\\") + QString::fromUtf16(name));
}

// Applies the action to the native bar, which keeps the value within its range. kBarNone falls to
// the default and changes nothing.
void Act(QScrollBar* bar, uikit::BarAction action) {
    if (!bar) return;
    switch (action) {
    case uikit::kBarLineLess:
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case uikit::kBarLineMore:
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case uikit::kBarPageLess:
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case uikit::kBarPageMore:
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    default:
        break;
    }
}

// Repeats the first column of the span picture count times, stretched to the given height.
void ColumnsOf(QPainter& p, const QImage& span, int from, int count, int height) {
    if (span.isNull()) return;
    for (int i = 0; i < count; ++i)
        p.drawImage(QRect(from + i, 0, 1, height), span, QRect(0, 0, 1, span.height()));
}

// Repeats the first row of the span picture. Unlike ColumnsOf, the fourth argument is an end
// position, not a count, and is itself excluded.
void RowsOf(QPainter& p, const QImage& span, int from, int to, int width) {
    if (span.isNull()) return;
    for (int y = from; y < to; ++y)
        p.drawImage(QRect(0, y, width, 1), span, QRect(0, 0, span.width(), 1));
}

} // namespace

CSkinHeaderCtrl::CSkinHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setFixedHeight(15);
    setSectionsClickable(true);
}

void CSkinHeaderCtrl::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), Qt::white);
    // The span is laid over the whole width first, so the area after the last column is covered
    // too.
    ColumnsOf(p, ListSkin(u"ColumnHeaderSpan.bmp"), 2, viewport()->width(), 15);
    for (int i = 0; i < count(); ++i) {
        if (isSectionHidden(i)) continue;
        const QRect r(sectionViewportPosition(i), 0, sectionSize(i), height());
        paintSection(&p, r, i);
    }
}

void CSkinHeaderCtrl::paintSection(QPainter* p, const QRect& r, int logicalIndex) const {
    const QImage start = ListSkin(u"ColumnHeaderStart.bmp");
    const QImage span = ListSkin(u"ColumnHeaderSpan.bmp");
    const QImage end = ListSkin(u"ColumnHeaderEnd.bmp");
    const int l = r.left();
    const int w = r.width();
    // The visual index decides, so the start picture stays at the left when columns are reordered.
    if (visualIndex(logicalIndex) == 0) {
        if (!start.isNull()) p->drawImage(QPoint(l, r.top()), start);
    } else {
        // The separator is two pixels wide and reaches one pixel into the neighbour at the left.
        p->fillRect(QRect(l - 1, r.top(), 2, 15), ColorRef(0x9B9B9B));
        ColumnsOf(*p, span, l + 1, 1, 15);
    }
    // Two pixels at each side are left out: a 50 pixel section fills columns 2 to 47, and the end
    // picture starts at 48. The max guards sections narrower than 4.
    ColumnsOf(*p, span, l + 2, std::max(0, w - 4), 15);
    if (!end.isNull()) p->drawImage(QPoint(l + w - 2, 0), end);
    QFont font(QStringLiteral("Sevenet 7"));
    font.setPixelSize(14);
    p->setFont(font);
    p->setPen(Qt::black);
    const QRect textRect = r.adjusted(2, 1, -2, -1);
    const QString text =
        model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    p->drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                p->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
}

CSkinListBar::CSkinListBar(QWidget* parent, CSkinListCtrl* list, Qt::Orientation orientation,
                           int thumb)
    : QWidget(parent), m_thumb(thumb), m_list(list), m_orientation(orientation) {
    m_delay.setSingleShot(true);
    m_delay.setInterval(250);
    m_repeat.setInterval(50);
    // Holding an arrow waits 250 ms before repeating every 50 ms. The flags are checked again, so
    // nothing repeats if the arrow is no longer held.
    connect(&m_delay, &QTimer::timeout, this, [this] {
        if (m_lessPressed || m_morePressed) m_repeat.start();
    });
    connect(&m_repeat, &QTimer::timeout, this, &CSkinListBar::Repeat);
}

// The native bar is asked for each time, so this widget keeps no scroll position of its own, just
// the thumb's pixel.
QScrollBar* CSkinListBar::Bar() const {
    return m_orientation == Qt::Horizontal ? m_list->horizontalScrollBar()
                                           : m_list->verticalScrollBar();
}

// Must run whenever the value, the range or this widget's size changes, since the thumb depends on
// all three.
void CSkinListBar::UpdateThumb() {
    QScrollBar* bar = Bar();
    m_thumb = m_orientation == Qt::Horizontal
                  ? uikit::HorizontalThumbX(width(), bar->value(), bar->maximum())
                  : uikit::VerticalThumbY(height(), bar->value(), bar->maximum());
    update();
}

// A press doesn't scroll by itself. A short click gets its step from mouseReleaseEvent, a long one
// from Repeat.
void CSkinListBar::PressArrow(bool more) {
    (more ? m_morePressed : m_lessPressed) = true;
    m_delay.start();
}

void CSkinListBar::Repeat() {
    Act(Bar(), m_morePressed ? uikit::kBarLineMore : uikit::kBarLineLess);
    UpdateThumb();
}

void CSkinListBar::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) return;
    QScrollBar* bar = Bar();
    const bool horizontal = m_orientation == Qt::Horizontal;
    const int at = int(horizontal ? event->position().x() : event->position().y());
    bar->setValue(horizontal ? uikit::HorizontalDragPosition(width(), at, bar->maximum())
                             : uikit::VerticalDragPosition(height(), at, bar->maximum()));
    // Also needed when setValue changes nothing and so sends no signal; the thumb then still
    // settles on the pixel for the current value.
    UpdateThumb();
}

void CSkinListBar::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    m_delay.stop();
    m_repeat.stop();
    // The end of a drag is not a click, so it must not step or page.
    if (!m_dragging)
        Act(Bar(), m_orientation == Qt::Horizontal
                       ? uikit::HorizontalRelease(width(), p.x(), p.y(), m_thumb)
                       : uikit::VerticalRelease(height(), p.x(), p.y(), m_thumb, m_lessPressed,
                                                m_morePressed));
    // Cleared after the action, because VerticalRelease reads the arrow flags.
    m_lessPressed = m_morePressed = m_dragging = false;
    UpdateThumb();
}

CSkinHScrollBar::CSkinHScrollBar(QWidget* parent, CSkinListCtrl* list)
    : CSkinListBar(parent, list, Qt::Horizontal, 25) {}

void CSkinHScrollBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int W = width();
    p.fillRect(rect(), ColorRef(0x76554C));
    const QImage left = ListSkin(u"HorizontalScrollBarLeftArrow.bmp");
    const QImage span = ListSkin(u"HorizontalScrollBarSpan.bmp");
    const QImage right = ListSkin(u"HorizontalScrollBarRightArrow.bmp");
    const QImage thumb = ListSkin(u"HorizontalScrollBarThumb.bmp");
    // The columns run on to the right edge, so the right arrow has to be drawn after them.
    ColumnsOf(p, span, 26, std::max(0, W - 26), 12);
    if (!left.isNull()) p.drawImage(QPoint(0, 0), left);
    if (!right.isNull()) p.drawImage(QPoint(W - 26, 0), right);
    if (!thumb.isNull()) p.drawImage(QPoint(m_thumb, 0), thumb);
}

void CSkinHScrollBar::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // The thumb is tested first: at its start position, 25, it shares a column with the left
    // arrow. A press on the bare track sets nothing and pages on release.
    if (p.x() >= m_thumb && p.x() < m_thumb + 26 && p.y() < 20)
        m_dragging = true;
    else if (p.x() >= width() - 26)
        PressArrow(true);
    else if (p.x() < 26)
        PressArrow(false);
}

CSkinVScrollBar::CSkinVScrollBar(QWidget* parent, CSkinListCtrl* list)
    : CSkinListBar(parent, list, Qt::Vertical, 36) {}

void CSkinVScrollBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int H = height();
    p.fillRect(rect(), ColorRef(0x6B524A));
    const QImage top = ListSkin(u"VerticleScrollbarTop.bmp");
    const QImage up = ListSkin(u"VerticleScrollBarUpArrow.bmp");
    const QImage span = ListSkin(u"VerticleScrollBarSpan.bmp");
    const QImage down = ListSkin(u"VerticleScrollBarDownArrow.bmp");
    const QImage bottom = ListSkin(u"VerticleScrollbarBottom.bmp");
    const QImage thumb = ListSkin(u"VerticleScrollBarThumb.bmp");
    if (!top.isNull()) p.drawImage(QPoint(0, 0), top);
    if (!up.isNull()) p.drawImage(QPoint(0, 11), up);
    // From the top come the cap (rows 0 to 10), the up arrow (11 to 36) and the span; the down
    // arrow starts at H - 37 and the bottom cap at H - 11.
    RowsOf(p, span, 37, H - 37, 12);
    if (!down.isNull()) p.drawImage(QPoint(0, H - 37), down);
    if (!bottom.isNull()) p.drawImage(QPoint(1, H - 11), bottom);
    if (!thumb.isNull()) p.drawImage(QPoint(0, m_thumb), thumb);
}

void CSkinVScrollBar::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const int H = height();
    // The thumb comes before the arrows because at its start position, 36, it shares a row with
    // the up arrow.
    if (p.y() >= m_thumb && p.y() < m_thumb + 26)
        m_dragging = true;
    else if (p.y() >= 11 && p.y() < 37)
        PressArrow(false);
    else if (p.y() >= H - 37 && p.y() < H - 11)
        PressArrow(true);
}

CSkinListCtrl::CSkinListCtrl(QWidget* parent)
    : QTreeWidget(parent), m_header(new CSkinHeaderCtrl(this)) {
    setHeader(m_header);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    // The modes set the units of the native bars: pixels across, rows down.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
}

CSkinListCtrl::~CSkinListCtrl() {
    // The bars are children of the parent but point at this list: they go
    // with it, and the list's own bars stop telling them of changes first.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        disconnect(bar, nullptr, this, nullptr);
    // The pointer is null if Init made no bar or the parent has already destroyed it; deleting
    // null does nothing.
    delete m_vbar.data();
    delete m_hbar.data();
}

void CSkinListCtrl::Init() {
    // The bars need a parent to sit in, so the list must have one before this call. While the
    // vertical bar exists, further calls do nothing.
    if (m_vbar || !parentWidget()) return;
    // A native bar that is switched off still keeps its range and value, which the painted bars
    // depend on.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_vbar = new CSkinVScrollBar(parentWidget(), this);
    m_hbar = new CSkinHScrollBar(parentWidget(), this);
    // Each bar is checked because the parent may destroy it before the list.
    const auto follow = [this] {
        if (m_vbar) m_vbar->UpdateThumb();
        if (m_hbar) m_hbar->UpdateThumb();
    };
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, follow);
        connect(bar, &QScrollBar::rangeChanged, this, follow);
    }
    PlaceBars();
    // A child created after its parent was shown stays hidden until it is shown itself.
    m_vbar->show();
    m_hbar->show();
}

void CSkinListCtrl::PlaceBars() {
    // geometry() is in the parent's coordinates, which are also those of the bars.
    const uikit::ListBarPlacement place = uikit::PlaceListBars(geometry());
    if (m_vbar) {
        m_vbar->setGeometry(place.vertical);
        // The thumb is computed from the bar's size, so this follows setGeometry.
        m_vbar->UpdateThumb();
    }
    if (m_hbar) {
        m_hbar->setGeometry(place.horizontal);
        m_hbar->UpdateThumb();
    }
}

void CSkinListCtrl::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    PlaceBars();
}

// As siblings, the bars don't move along with the list by themselves.
void CSkinListCtrl::moveEvent(QMoveEvent* event) {
    QTreeWidget::moveEvent(event);
    PlaceBars();
}
