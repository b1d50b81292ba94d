/*
 * Turns plain values such as points, sizes, codes and flags into decisions that the caller then
 * carries out; no window, timer or icon is touched here. Most of the code is stateless, so equal
 * arguments give equal answers. The two blink classes and the address watch are the exception:
 * they remember earlier ticks, so each needs one long-lived object that is ticked once per timer
 * event. Pressing and cursor display share one border test, and both use the same band limits.
 */
#include "main/main_rules.h"

#include "app/command_ids.h"

namespace mainrules {

namespace {
constexpr int kBorder = 3;
constexpr int kCaptionBand = 35;
// Both limits belong to the band, so it covers the 49 rows from 46 to 94. The caption band, by
// contrast, ends before its limit and covers rows 0 to 34.
constexpr int kStatusBandTop = 46;
constexpr int kStatusBandBottom = 94;
} // namespace

Placement PlaceMainWindow(const RectRecord& stored, const QRect& workArea, QSize design) {
    Placement p;
    if (stored.left == stored.right) {
        // With a work area of 1920 x 1040 at (0, 0) and a 283 x 582 design, x is 1637 * 2 / 3 =
        // 1091 and y is 458 / 2 = 229. Multiplying before dividing keeps the rounding loss below
        // one pixel.
        const int x = workArea.left() + (workArea.width() - design.width()) * 2 / 3;
        const int y = workArea.top() + (workArea.height() - design.height()) / 2;
        p.rect = QRect(QPoint(x, y), design);
        p.store = true;
        return p;
    }
    // The stored right and bottom are exclusive, while QRect's corner constructor includes its
    // second point, hence the -1. A stored left of 100 and right of 383 gives a width of 283.
    QRect r(QPoint(stored.left, stored.top), QPoint(stored.right - 1, stored.bottom - 1));
    // setWidth and setHeight keep the top left corner, so a rectangle that is too small grows to
    // the right and downwards.
    if (r.width() < kMinWidth) r.setWidth(kMinWidth);
    if (r.height() < kMinHeight) r.setHeight(kMinHeight);
    if (r.left() > workArea.right()) r.moveLeft(0);
    if (r.top() > workArea.bottom()) r.moveTop(0);
    p.rect = r;
    return p;
}

QRegion RoundedWindowRegion(QSize client) {
    const int w = client.width();
    const int h = client.height();
    if (w <= 0 || h <= 0) return {};
    constexpr int d = 13;
    // A 13 x 13 corner ellipse does not fit into a smaller client area, so the shape stays a plain
    // rectangle.
    if (w < d || h < d) return QRegion(0, 0, w, h);
    constexpr int r = d / 2;
    // The two crossing rectangles cover everything but a 6 x 6 square in each corner, and the
    // ellipses then fill the rounded part of those squares. At a width of 283 the upright strip
    // starts at x = 6 and is 271 wide.
    QRegion region(QRect(r, 0, w - 2 * r, h));
    region += QRect(0, r, w, h - 2 * r);
    region += QRegion(QRect(0, 0, d, d), QRegion::Ellipse);
    region += QRegion(QRect(w - d, 0, d, d), QRegion::Ellipse);
    region += QRegion(QRect(0, h - d, d, d), QRegion::Ellipse);
    region += QRegion(QRect(w - d, h - d, d, d), QRegion::Ellipse);
    return region;
}

namespace {

Press BorderAt(QPoint p, QSize c) {
    const bool left = p.x() < kBorder;
    const bool right = p.x() >= c.width() - kBorder;
    const bool top = p.y() < kBorder;
    const bool bottom = p.y() >= c.height() - kBorder;
    // Corners are tested before sides, since a corner point also meets both side conditions and
    // would otherwise size in one direction only. At a width of 283 the left border is x 0 to 2
    // and the right one 280 to 282.
    if (top && left) return Press::SizeTopLeft;
    if (top && right) return Press::SizeTopRight;
    if (bottom && left) return Press::SizeBottomLeft;
    if (bottom && right) return Press::SizeBottomRight;
    if (left) return Press::SizeLeft;
    if (right) return Press::SizeRight;
    if (top) return Press::SizeTop;
    if (bottom) return Press::SizeBottom;
    return Press::None;
}

} // namespace

Press ClassifyPress(QPoint p, QSize c, bool attachmentIsFile) {
    const int r = c.width();
    const int b = c.height();
    // Measured from the bottom edge, so the line moves along when the window grows. In a 283 x 582
    // client it covers x 1 to 273 and y 470 to 489.
    if (attachmentIsFile && p.x() >= 1 && p.x() <= r - 10 && p.y() >= b - 112 && p.y() <= b - 93)
        return Press::AttachmentMenu;
    if (p.y() < kCaptionBand) return Press::Caption;
    // The bands win over the side borders: a press at (1, 60) gives the status menu, not a left
    // sizing.
    if (p.y() >= kStatusBandTop && p.y() <= kStatusBandBottom) return Press::StatusMenu;
    return BorderAt(p, c);
}

CursorShape CursorAt(QPoint p, QSize c) {
    switch (BorderAt(p, c)) {
    case Press::SizeTopLeft:
    case Press::SizeBottomRight:
        return CursorShape::SizeFDiag;
    case Press::SizeTopRight:
    case Press::SizeBottomLeft:
        return CursorShape::SizeBDiag;
    case Press::SizeLeft:
    case Press::SizeRight:
        return CursorShape::SizeHor;
    case Press::SizeTop:
    case Press::SizeBottom:
        return CursorShape::SizeVer;
    default:
        break;
    }
    // Reached only for points off the borders. At a width of 283 the hand covers x 4 to 279; x = 3
    // is neither border nor hand and shows the arrow.
    if (p.y() >= kStatusBandTop && p.y() <= kStatusBandBottom && p.x() > kBorder &&
        p.x() < c.width() - kBorder)
        return CursorShape::Hand;
    return CursorShape::Arrow;
}

Qt::Edges EdgesOf(Press press) {
    switch (press) {
    case Press::SizeTopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case Press::SizeTopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case Press::SizeBottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case Press::SizeBottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    case Press::SizeLeft:
        return Qt::LeftEdge;
    case Press::SizeRight:
        return Qt::RightEdge;
    case Press::SizeTop:
        return Qt::TopEdge;
    case Press::SizeBottom:
        return Qt::BottomEdge;
    default:
        return {};
    }
}

CButtonBlink::Step CButtonBlink::Tick(bool unreadEmpty) {
    Step s;
    if (unreadEmpty) {
        s.stop = true;
        s.repaintDrift = true;
        return s;
    }
    // Once the limit is reached the count stands still, so further ticks just repeat the stop with
    // the normal face until Reset is called.
    if (m_count >= kMaxCount) {
        s.stop = true;
        return s;
    }
    s.face = m_count % 2 == 0 ? Face::Hover : Face::Pressed;
    ++m_count;
    // The tick that starts at count 7199 would show the pressed face. It is replaced by the normal
    // one, so the button does not stay pressed after the last tick.
    if (m_count >= kMaxCount) {
        s.face = Face::Normal;
        s.stop = true;
    }
    return s;
}

CTrayBlink::Step CTrayBlink::Tick(bool unreadEmpty) {
    Step s;
    if (unreadEmpty) {
        s.stop = true;
        return s;
    }
    // The first tick after a Reset blanks the icon and the second shows the status again. There is
    // no upper count here; only an empty unread list stops it.
    s.blank = m_count % 2 == 0;
    ++m_count;
    return s;
}

// m_lost makes the report fire once per loss, and any of the three conditions arms it again. Ticks
// with the address present, gone, gone, present, gone return false, true, false, false, true.
bool CAddressWatch::Tick(bool loggedIn, bool httpProxyMode, bool hasLocalAddress) {
    if (!loggedIn || httpProxyMode || hasLocalAddress) {
        m_lost = false;
        return false;
    }
    if (m_lost) return false;
    m_lost = true;
    return true;
}

TrayAnswer DecideTray(bool loggedIn, TrayMouse mouse, bool mainVisible, bool driftVisible,
                      bool unreadWaiting) {
    TrayAnswer a;
    if (!loggedIn) {
        if (mouse == TrayMouse::LeftDoubleClick)
            a.action = TrayAction::ShowLoginDialog;
        else if (mouse == TrayMouse::RightDown)
            a.action = TrayAction::ShowMenu;
        return a;
    }
    const bool bothHidden = !mainVisible && !driftVisible;
    switch (mouse) {
    case TrayMouse::LeftDown:
        if (bothHidden && unreadWaiting) a.action = TrayAction::OpenOldestUnread;
        break;
    case TrayMouse::RightDown:
        a.action = TrayAction::ShowMenu;
        break;
    case TrayMouse::LeftDoubleClick:
        // In this state the single click already opens the unread record, so the double click adds
        // nothing and leaves the blink running.
        if (bothHidden && unreadWaiting) break;
        // Only the main window decides the direction: with both windows hidden and nothing unread,
        // the main window is shown.
        a.action = mainVisible ? TrayAction::ToDrift : TrayAction::ToMain;
        a.restoreIcon = true;
        break;
    }
    return a;
}

ServerErrorAction ClassifyServerError(int code, const QString& text) {
    // Tested before the code, so even a 600 without text is ignored and causes no restart.
    if (text.isEmpty()) return ServerErrorAction::Ignore;
    switch (code) {
    case 0:
        return ServerErrorAction::DebugOnly;
    case 600:
    case 506:
        return ServerErrorAction::Restart;
    case 502:
        return ServerErrorAction::QqGatewayOff;
    case 601:
        return ServerErrorAction::MsnGatewayOff;
    case 401:
    case 411:
        return ServerErrorAction::EndSession;
    default:
        return ServerErrorAction::ShowText;
    }
}

// The two numbers are separate code sets and differ for busy: 5 is sent while the window keeps 6.
// Passing one where the other is expected would go wrong for that status.
StatusCommand StatusForCommand(int commandId) {
    switch (commandId) {
    case kCmdStatusOnline:
        return {1, kStatusOnline};
    case kCmdStatusAway:
        return {3, kStatusAway};
    case kCmdStatusBusy:
        return {5, kStatusBusy};
    case kCmdStatusInvisible:
        return {7, kStatusInvisible};
    default:
        return {};
    }
}

// Takes the agent's numbers, so busy is 5 here and not kStatusBusy. States 3 and 4 share a text,
// and an unknown state reads as online.
QString StatusText(int agentState) {
    switch (agentState) {
    case 3:
    case 4:
        return QStringLiteral("离开");
    case 5:
        return QStringLiteral("忙碌");
    case 7:
        return QStringLiteral("隐身");
    default:
        return QStringLiteral("上线");
    }
}

int StatusOverlayIndex(int agentState) {
    switch (agentState) {
    case 3:
    case 4:
        return 0;
    case 5:
        return 1;
    case 7:
        return 3;
    default:
        return -1;
    }
}

// A count of 0 also yields 0, so the result is a valid index only when the list has at least one
// face.
int ClampFace(int face, int faceCount) {
    return face >= 0 && face < faceCount ? face : 0;
}

QRect NextChatPlacement(const std::optional<QRect>& last, QSize own, const QRect& workArea) {
    if (!last) {
        QRect r(QPoint(0, 0), own);
        r.moveCenter(workArea.center());
        return r;
    }
    // Only the last window is tested, so the new one may reach past the edge. With the work area
    // ending at x = 1919, a last right edge of 1910 still passes and an equally wide window ends
    // at 1930; the one after that starts again at the top left.
    if (last->right() <= workArea.right() && last->bottom() <= workArea.bottom())
        return QRect(last->topLeft() + QPoint(20, 20), own);
    return QRect(workArea.topLeft() + QPoint(20, 20), own);
}

} // namespace mainrules
