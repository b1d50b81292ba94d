#include "uikit/skin_scroll_bar.h"

#include "uikit/bitmap_file.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>

namespace uikit {

// std::clamp needs its bounds in order, so a reversed range is sorted first.
int ScrollModel::Clamp(int value) const {
    return std::clamp(value, std::min(minimum, maximum), std::max(minimum, maximum));
}

void ScrollModel::SetRange(int newMinimum, int newMaximum) {
    const int oldRange = maximum - minimum;
    // The position is scaled with the span, so 50 in 0 to 100 becomes 100 in 0 to 200. This must
    // precede storing the new bounds, and an empty old range starts from 0.
    double scaled = 0;
    if (oldRange != 0) scaled = double(newMaximum - newMinimum) * position / oldRange;
    minimum = newMinimum;
    maximum = newMaximum;
    position = Clamp(int(std::trunc(scaled)));
}

// A positive n lowers the position: 30 with n 2 and lineStep 5 becomes 20. The sum is done in 64
// bits and limited to int before the cast.
void ScrollModel::ScrollBy(int n) {
    position =
        Clamp(int(std::clamp<long long>(position - (long long)n * lineStep, INT_MIN, INT_MAX)));
}

// Returns whether the timer should go on. Position 95 with pageStep 10 and maximum 100 stops at
// 100 and returns false; landing exactly on a limit still returns true, and the following tick
// ends it.
bool ScrollModel::Step(int timerId) {
    long long next = position;
    switch (timerId) {
    case 100:
        next -= lineStep;
        break;
    case 101:
        next += lineStep;
        break;
    case 102:
        next -= pageStep;
        break;
    case 103:
        next += pageStep;
        break;
    default:
        return false;
    }
    if (next < minimum) {
        position = minimum;
        return false;
    }
    if (next > maximum) {
        position = maximum;
        return false;
    }
    position = int(next);
    return true;
}

// Height 200 and arrow 16 leave a track of 168. With range 336 the thumb is 168 / 336 * 168 = 84
// long, and position 168 puts its top at 0.5 * 84 + 16 = 58.
ScrollLayout LayoutScrollBar(QSize client, int a, int downH, int gripH, const ScrollModel& m) {
    ScrollLayout l;
    const int w = client.width();
    const int h = client.height();
    a = std::clamp(a, 0, h / 2);
    downH = std::clamp(downH, 0, h / 2);
    l.arrow = a;
    l.up = QRect(0, 0, w, a);
    l.down = QRect(0, h - downH, w, downH);
    const int track = std::max(0, h - 2 * a);
    const int range = m.maximum - m.minimum;
    double length = range > 0 ? double(track) / range * track : track;
    int thumb = int(std::min<double>(length, track));
    thumb = std::max(thumb, std::max(20, gripH));
    // The track length outranks the minimum thumb length, so travel never goes negative.
    thumb = std::min(thumb, track);
    l.thumbLength = thumb;
    const int travel = track - thumb;
    int top = a;
    if (range > 0 && travel > 0)
        top = int(double(std::clamp(m.position - m.minimum, 0, range)) / range * travel) + a;
    l.thumb = QRect(0, top, w, thumb);
    l.upperTrack = QRect(0, a, w, top - a);
    l.lowerTrack = QRect(0, top + thumb, w, std::max(0, h - a - (top + thumb)));
    return l;
}

int HitScrollPart(const ScrollLayout& l, QPoint p) {
    if (l.up.contains(p)) return kPartUpArrow;
    if (l.down.contains(p)) return kPartDownArrow;
    if (l.thumb.contains(p)) return kPartThumb;
    if (l.upperTrack.contains(p)) return kPartUpperTrack;
    if (l.lowerTrack.contains(p)) return kPartLowerTrack;
    return kPartNone;
}

// Inverse of the thumb placement in LayoutScrollBar: there position 168 gave a top of 58, and here
// 336 * (58 - 16) / 84 gives 168 again. A thumb without room to move gives the minimum.
int DragPosition(const ScrollLayout& l, int h, int pointerY, int dragOffset, const ScrollModel& m) {
    const int a = l.arrow;
    const int travel = h - 2 * a - l.thumbLength;
    if (travel <= 0) return m.minimum;
    const int top = std::clamp(pointerY - dragOffset, a, a + travel);
    const long long range = (long long)m.maximum - m.minimum;
    return m.Clamp(m.minimum + int(std::trunc(double(range * (top - a)) / travel)));
}

int ProgressBarWidth(int insideWidth, int position, int upper) {
    if (upper <= 0 || insideWidth <= 0) return 0;
    const long long pos = std::clamp(position, 0, upper);
    return int(pos * insideWidth / upper);
}

} // namespace uikit

CSkinScrollBar::CSkinScrollBar(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (int i = 0; i < 4; ++i) {
        m_repeat[std::size_t(i)].setInterval(60);
        // Timer i drives Step with id 100 + i, and StartRepeat and OnRepeat subtract 100 to find
        // it again.
        connect(&m_repeat[std::size_t(i)], &QTimer::timeout, this,
                [this, i] { OnRepeat(100 + i); });
    }
}

CSkinScrollBar::~CSkinScrollBar() = default;

void CSkinScrollBar::SetBitmaps(const QString& up, const QString& down, const QString& track,
                                const QString& thumbBottom, const QString& thumbTop,
                                const QString& thumbMiddle, const QString& grip) {
    const QString names[7] = {up, down, track, thumbBottom, thumbTop, thumbMiddle, grip};
    for (int i = 0; i < 7; ++i)
        m_pictures[std::size_t(i)] = LoadBitmapFile(names[i]);
    update();
}

void CSkinScrollBar::SetRange(int minimum, int maximum) {
    m_model.SetRange(minimum, maximum);
}

// Moves made through this call emit no PositionChanged, unlike those by the user.
void CSkinScrollBar::ScrollBy(int n) {
    m_model.ScrollBy(n);
    update();
}

uikit::ScrollLayout CSkinScrollBar::Layout() const {
    return uikit::LayoutScrollBar(size(), m_pictures[kUp].height(), m_pictures[kDown].height(),
                                  m_pictures[kGrip].height(), m_model);
}

void CSkinScrollBar::paintEvent(QPaintEvent*) {
    const uikit::ScrollLayout l = Layout();
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    auto stretch = [&](const QImage& img, const QRect& to) {
        if (!img.isNull() && !to.isEmpty()) p.drawImage(to, img);
    };
    auto at = [&](const QImage& img, QPoint to) {
        if (!img.isNull()) p.drawImage(to, img);
    };
    stretch(m_pictures[kTrack], rect());
    at(m_pictures[kUp], l.up.topLeft());
    stretch(m_pictures[kThumbMiddle], l.thumb);
    at(m_pictures[kThumbTop], l.thumb.topLeft());
    const QImage& bottomCap = m_pictures[kThumbBottom];
    at(bottomCap, QPoint(l.thumb.left(), l.thumb.top() + l.thumb.height() - bottomCap.height()));
    const QImage& grip = m_pictures[kGrip];
    // QRect::center rounds down, which the added pixel makes up for: a 20-pixel thumb at 0 has
    // centre 9, and an 8-pixel grip starts at 9 - 4 + 1 = 6, with 6 free on both sides.
    at(grip, l.thumb.center() - QPoint(grip.width() / 2, grip.height() / 2) + QPoint(1, 1));
    at(m_pictures[kDown], l.down.topLeft());
}

void CSkinScrollBar::StartRepeat(int timerId) {
    QTimer& t = m_repeat[std::size_t(timerId - 100)];
    if (!t.isActive()) t.start();
}

void CSkinScrollBar::OnRepeat(int timerId) {
    // A final step may still have moved the position to its limit, so the change is announced
    // after the timer stops too.
    if (!m_model.Step(timerId)) m_repeat[std::size_t(timerId - 100)].stop();
    UserChanged();
}

bool CSkinScrollBar::Repeating() const {
    for (const QTimer& t : m_repeat)
        if (t.isActive()) return true;
    return false;
}

void CSkinScrollBar::StopRepeats() {
    for (QTimer& t : m_repeat)
        t.stop();
}

void CSkinScrollBar::UserChanged() {
    update();
    if (parentWidget()) parentWidget()->update();
    emit PositionChanged(m_model.position);
}

void CSkinScrollBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = event->position().toPoint();
    const uikit::ScrollLayout l = Layout();
    m_hit = uikit::HitScrollPart(l, p);
    switch (m_hit) {
    case uikit::kPartUpArrow:
        StartRepeat(100);
        break;
    case uikit::kPartDownArrow:
        StartRepeat(101);
        break;
    case uikit::kPartUpperTrack:
        StartRepeat(102);
        break;
    case uikit::kPartLowerTrack:
        StartRepeat(103);
        break;
    case uikit::kPartThumb:
        m_dragOffset = p.y() - l.thumb.top();
        m_dragging = true;
        break;
    default:
        break;
    }
    repaint();
}

void CSkinScrollBar::mouseReleaseEvent(QMouseEvent*) {
    StopRepeats();
    m_dragging = false;
    m_hit = uikit::kPartNone;
    update();
}

void CSkinScrollBar::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (!m_dragging) {
        // A part held by a press stays in m_hit; just the idle and hover states follow the
        // pointer.
        if (m_hit == uikit::kPartNone || m_hit == uikit::kPartInside)
            m_hit = rect().contains(p) ? uikit::kPartInside : uikit::kPartNone;
        return;
    }
    m_model.position = uikit::DragPosition(Layout(), height(), p.y(), m_dragOffset, m_model);
    UserChanged();
}
