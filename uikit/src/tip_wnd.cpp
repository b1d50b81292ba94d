/*
 * Shows a text in a small frameless window near a point. ShowTip wraps the text, measures the
 * result, places the rectangle on the screen and keeps the wrapped text in m_text, which
 * paintEvent later draws line for line. Wrapping, measuring and drawing must all use m_font, or
 * lines would outgrow the window. A mouse or key press that reaches the window hides it.
 */
#include "uikit/tip_wnd.h"

#include "uikit/colorref.h"
#include "uikit/skin_button.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

namespace uikit {

namespace {

constexpr std::uint32_t kTipBackground = 0xE6FFFF;

// Never end a line between the halves of a surrogate pair.
qsizetype SafeCut(QStringView text, qsizetype n) {
    if (n > 1 && n < text.size() && text.at(n).isLowSurrogate() && text.at(n - 1).isHighSurrogate())
        return n - 1;
    return n;
}

} // namespace

namespace {

// A rest as wide as the limit stays whole, but a line that is cut off must be narrower. With 10
// pixels per character and a limit of 100, 25 characters become lines of 9, 9 and 7.
QString WrapOneLine(QStringView rest, const TextWidth& width, int limit) {
    QString result;
    while (rest.size() > 1 && width(rest) > limit) {
        // Longest prefix narrower than the limit, found by halving: widths grow
        // with the prefix, so this gives the same line as shortening step by step.
        qsizetype lo = 1;
        // The whole rest is known to be too wide, so at least one character is left for the next
        // line.
        qsizetype hi = rest.size() - 1;
        while (lo < hi) {
            // Rounds up: with hi = lo + 1, rounding down would give mid = lo again and the loop
            // would not end.
            qsizetype mid = lo + (hi - lo + 1) / 2;
            if (width(rest.left(mid)) < limit)
                lo = mid;
            else
                hi = mid - 1;
        }
        qsizetype cut = SafeCut(rest, lo);
        if (cut < 1) cut = 1;
        result += rest.left(cut);
        result += QLatin1Char('\n');
        rest = rest.mid(cut);
    }
    result += rest;
    return result;
}

} // namespace

QString WrapTipText(const QString& text, const TextWidth& width, int limit) {
    // Each line of the text is wrapped on its own, so a line break never
    // shortens the line that follows it.
    QString result;
    const QList<QStringView> lines = QStringView(text).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) result += QLatin1Char('\n');
        result += WrapOneLine(lines[i], width, limit);
    }
    return result;
}

// Empty lines add height but no width. Lines of 50 and 80 pixels at line height 16 give 83 x 33.
QSize MeasureTipText(const QString& wrapped, const TextWidth& width, int lineHeight) {
    int widest = 0;
    int lines = 0;
    for (QStringView line : QStringView(wrapped).split(QLatin1Char('\n'))) {
        widest = std::max(widest, line.isEmpty() ? 0 : width(line));
        ++lines;
    }
    return QSize(widest + 3, lineHeight * lines + 1);
}

QRect PlaceTip(QPoint point, QSize size, const QRect& area) {
    int left = point.x() - 20;
    int top = point.y() + 20;
    const int w = size.width();
    const int h = size.height();
    if (top < area.top()) top = area.top();
    if (top + h > area.top() + area.height()) {
        // Flips the tip above the point: for y = 1000, height 30 and an area ending at 1040, top
        // 1020 is too low, so bottom becomes 980 and top 950.
        const int bottom = top - 40;
        top = bottom - h;
    }
    if (left < area.left()) left = area.left();
    if (left + w > area.left() + area.width()) left = area.left() + area.width() - w;
    return QRect(left, top, w, h);
}

} // namespace uikit

CTipWnd::CTipWnd() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint), m_font(KitFont(14)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(m_font);
}

CTipWnd::~CTipWnd() = default;

bool CTipWnd::ShowTip(const QString& text, QPoint point, QWidget* parent) {
    m_text = text;
    const QFontMetrics fm(m_font);
    const uikit::TextWidth width = [&fm](QStringView s) {
        return fm.horizontalAdvance(s.toString());
    };
    m_text = uikit::WrapTipText(text, width);
    const QSize size = uikit::MeasureTipText(m_text, width, fm.lineSpacing());
    const QPoint global = parent ? parent->mapToGlobal(point) : point;
    const QScreen* screen = QGuiApplication::screenAt(global);
    // screenAt gives null for a point outside every screen.
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
    setGeometry(uikit::PlaceTip(global, size, area));
    show();
    // A tip already visible at the same size gets no repaint from show(), so new text needs this.
    update();
    return true;
}

void CTipWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ColorRef(uikit::kTipBackground));
    p.setPen(Qt::black);
    // A one-pixel outline reaches one pixel past the rectangle's width and height, hence the -1.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setFont(m_font);
    // The text is wrapped already; drawing it wrapped again could break it elsewhere.
    p.drawText(rect().adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, m_text);
}

void CTipWnd::mousePressEvent(QMouseEvent* event) {
    hide();
    QWidget::mousePressEvent(event);
}

void CTipWnd::keyPressEvent(QKeyEvent* event) {
    hide();
    QWidget::keyPressEvent(event);
}
