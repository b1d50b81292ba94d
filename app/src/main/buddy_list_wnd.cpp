/*
 * Draws the roster as a scrolling list and turns mouse events into selection, group toggling,
 * dragging, menus and chat requests. Relayout is the hub: it asks LayoutRoster for rows in content
 * coordinates, fits the scroll bar to them and notes in the records where each row lies. Painting
 * and hit testing then read that same layout, shifted by ScrollPosition, and go through Resolve to
 * reach the live records. Hover and selection are held as group name and identifier and looked up
 * when needed. A change to the roster, the face size or the widget's size therefore needs a
 * Relayout before rows are drawn or hit.
 */
#include "main/buddy_list_wnd.h"

#include "app/client_app.h"
#include "app/command_ids.h"
#include "app/text_convert.h"
#include "main/skin_images.h"
#include "platform/vesk_mutex_lock.h"
#include "uikit/bitmap_file.h"
#include "uikit/colorref.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_message_box.h"
#include "uikit/skin_scroll_bar.h"
#include "uikit/tip_wnd.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

using namespace buddylist;

namespace {

constexpr int kScrollLine = 22;
constexpr int kTerminalIconZone = 30;

// These values hold blue in the high byte and red in the low one: 0xC69B75 is red 0x75 (117),
// green 0x9B (155), blue 0xC6 (198).
const QColor kFrameColor = ColorRef(0xC69B75);        // RGB(117,155,198)
const QColor kHeaderLine = ColorRef(0xFFEEE8);        // RGB(232,238,255)
const QColor kRowHighlight = ColorRef(0xFEFAF8);      // RGB(248,250,254)
const QColor kRowHighlightFrame = ColorRef(0xFBB999); // RGB(153,185,251)

} // namespace

CBuddyListWnd::CBuddyListWnd(CRosterModel& roster, QWidget* parent)
    : QWidget(parent), m_roster(roster), m_listFont(KitFont(14)),
      m_tip(std::make_unique<CTipWnd>()) {
    setObjectName(ControlName(kIdBuddyList));
    // Without tracking, Qt sends move events only while a button is held, and hover would not
    // follow the pointer.
    setMouseTracking(true);
    // Qt then does not clear the background first, so paintEvent has to cover the whole widget;
    // its opening white fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_blogMark = LoadMaskedBitmap(QStringLiteral("SkinBmp\\博客更新16-16.bmp"), kMaskMagenta);
    const QImage marks = LoadBitmapFile(QStringLiteral("SkinBmp\\小状态.bmp"));
    // The strip holds four marks side by side, so a quarter of its width is one mark.
    m_statusMarks = CImageList(QSize(marks.width() / 4, marks.height()));
    m_statusMarks.AddStrip(marks, kMaskMagenta);
    // Index 0 is drawn for an expanded group and 1 for a collapsed one; PaintHeader picks by the
    // same order.
    m_toggle[0] = LoadMaskedBitmap(QStringLiteral("SkinBmp\\组展开.bmp"), kMaskGrey);
    m_toggle[1] = LoadMaskedBitmap(QStringLiteral("SkinBmp\\组合并.bmp"), kMaskGrey);
    m_iconPc = LoadMaskedBitmap(QStringLiteral("SkinBmp\\电脑.bmp"), kMaskMagenta);
    m_iconSms = LoadMaskedBitmap(QStringLiteral("SkinBmp\\SMS登录.bmp"), kMaskMagenta);
    m_iconWap = LoadMaskedBitmap(QStringLiteral("SkinBmp\\wap登录.bmp"), kMaskMagenta);
    m_iconMobileVoice = LoadMaskedBitmap(QStringLiteral("SkinBmp\\手机语音.bmp"), kMaskMagenta);
    m_iconMobile = LoadMaskedBitmap(QStringLiteral("SkinBmp\\手机.bmp"), kMaskMagenta);

    // The bar is a child widget and is deleted by Qt with the list, while the tip window is owned
    // by m_tip.
    m_scroll = new CSkinScrollBar(this);
    m_scroll->setObjectName(ControlName(kIdBuddyListScrollBar));
    m_scroll->SetBitmaps(
        QStringLiteral("SkinBmp\\滚动条向上.bmp"), QStringLiteral("SkinBmp\\滚动条向下.bmp"),
        QStringLiteral("SkinBmp\\滚动条背景.bmp"), QStringLiteral("SkinBmp\\滚动条拖动条-底.bmp"),
        QStringLiteral("SkinBmp\\滚动条拖动条-顶端.bmp"),
        QStringLiteral("SkinBmp\\滚动条拖动条-中.bmp"),
        QStringLiteral("SkinBmp\\滚动条拖动条-突起.bmp"));
    m_scroll->SetLineStep(kScrollLine);
    m_scroll->hide();
    // Painting and hit testing read the position when they run, so the handler has no offset to
    // store.
    connect(m_scroll, &CSkinScrollBar::PositionChanged, this, [this](int) { update(); });
}

// Defined here, where CTipWnd is a complete type; the header only declares it, and unique_ptr
// cannot delete an incomplete type.
CBuddyListWnd::~CBuddyListWnd() = default;

// A shower set through SetMenuShower replaces the popup menus entirely. Otherwise the list passes
// itself as the target that receives the chosen command.
void CBuddyListWnd::ShowMenu(MenuKind kind) {
    if (m_showMenu) {
        m_showMenu(kind, this);
        return;
    }
    switch (kind) {
    case MenuKind::None:
        break;
    case MenuKind::NewGroupOnly:
        PopupMenus().Show({{kCmdNewGroup, QStringLiteral("创建新组"), QString()}}, this);
        break;
    case MenuKind::Group:
        ShowGroupMenu(this);
        break;
    case MenuKind::GatewayBuddy:
        ShowGatewayBuddyMenu(this);
        break;
    case MenuKind::Blacklist:
        ShowBlacklistMenu(this);
        break;
    case MenuKind::Stranger:
        ShowStrangerMenu(this);
        break;
    case MenuKind::UnreadBuddy:
        ShowUnreadBuddyMenu(this);
        break;
    case MenuKind::Buddy:
        // Its first item offers the other face size.
        ShowBuddyMenu(this, m_mode);
        break;
    }
}

void CBuddyListWnd::SetImageLists(const std::array<CImageList, 4>& statusImages,
                                  const CImageList& smallFaces, const CImageList& largeFaces) {
    m_statusImages = statusImages;
    m_smallFaces = smallFaces;
    m_largeFaces = largeFaces;
    Relayout();
}

// Any mode other than 1 or 2 is ignored and the current one stays. The row height depends on the
// mode, hence the new layout.
void CBuddyListWnd::SetMode(int mode) {
    if (mode != kModeSmall && mode != kModeLarge) return;
    m_mode = mode;
    Relayout();
}

const CImageList& CBuddyListWnd::Faces() const {
    return m_mode == kModeSmall ? m_smallFaces : m_largeFaces;
}

int CBuddyListWnd::RowHeight() const {
    const CImageList& faces = Faces();
    // With no faces loaded yet, 16 or 32 pixels stand in for the face height, giving rows of 22 or
    // 38 pixels.
    const int face = faces.Count() ? faces.Size().height() : (m_mode == kModeSmall ? 16 : 32);
    return face + 6;
}

// The width left for rows. The overflow test must stay the same as the one in Relayout, or rows
// would be laid out for one width and clipped and hit for another.
int CBuddyListWnd::DrawWidth() const {
    return m_layout.contentHeight > height() ? width() - kScrollBarWidth : width();
}

int CBuddyListWnd::ScrollPosition() const {
    return m_scroll->isVisible() ? m_scroll->GetPos() : 0;
}

void CBuddyListWnd::Relayout() {
    const int full = width();
    m_layout = LayoutRoster(m_roster, full, RowHeight());
    // The first pass finds out whether the content overflows. If it does, the rows are laid out
    // again beside the bar: a list 200 pixels wide gets rows of 186. Header and row heights do not
    // depend on the width, so the second pass overflows as well.
    if (m_layout.contentHeight > height())
        m_layout = LayoutRoster(m_roster, full - kScrollBarWidth, RowHeight());
    // Has to come before the position is read, since it may pull the position back or hide the
    // bar.
    UpdateScrollBar();
    // The records' rectangles say where they were drawn last.
    const int top = ScrollPosition();
    for (const Row& row : m_layout.rows) {
        GroupRecord* group = nullptr;
        BuddyRecord* buddy = nullptr;
        if (!Resolve(row, &group, &buddy)) continue;
        if (buddy)
            buddy->rowRect = row.rect.translated(0, -top);
        else
            group->headerRect = row.rect.translated(0, -top);
    }
    update();
}

// Turns a layout row into live records. On success group is set, and buddy is null for a header.
// On false the outputs are not to be used: a bad buddy index has already set group by then. The
// records come back writable from a const method because m_roster is a reference.
bool CBuddyListWnd::Resolve(const Row& row, GroupRecord** group, BuddyRecord** buddy) const {
    // The layout is made again after every change; a row it names that the
    // roster no longer holds is passed over, never read.
    if (row.group < 0 || size_t(row.group) >= m_roster.m_groupList.size()) return false;
    GroupRecord* g = m_roster.m_groupList[size_t(row.group)].get();
    *group = g;
    *buddy = nullptr;
    if (row.header) return true;
    if (row.buddy < 0 || size_t(row.buddy) >= g->buddies.size()) return false;
    *buddy = g->buddies[size_t(row.buddy)].get();
    return true;
}

// Clearing m_pressed matters as much as ending the drag: with the button still held, the next move
// could otherwise start a new one.
void CBuddyListWnd::ForgetRows() {
    m_hoverGroup.clear();
    m_hoverId.clear();
    m_hoverHeader = false;
    ClearSelection();
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        unsetCursor();
    }
    m_tip->hide();
}

void CBuddyListWnd::UpdateScrollBar() {
    const int overflow = m_layout.contentHeight - height();
    if (overflow <= 0) {
        m_scroll->SetPos(0);
        m_scroll->hide();
        return;
    }
    // The old position is cut to the new overflow before the range changes. If content shrinks
    // from 500 to 350 pixels in a list 300 high, the overflow falls from 200 to 50, and a position
    // of 120 becomes 50.
    const int pos = std::min(m_scroll->GetPos(), overflow);
    m_scroll->SetRange(0, overflow);
    m_scroll->SetPos(pos);
    m_scroll->SetPageStep(std::max(1, height()));
    m_scroll->setGeometry(width() - kScrollBarWidth, 0, kScrollBarWidth, height());
    m_scroll->show();
}

void CBuddyListWnd::ScrollSteps(int steps) {
    if (!m_scroll->isVisible() || steps == 0) return;
    // The bar's ScrollBy moves towards the minimum for positive counts.
    m_scroll->ScrollBy(steps);
    // Brings the rectangles kept in the records in line with the new position.
    Relayout();
}

// Takes widget coordinates and adds the scroll position to search the layout. Empty space, the
// scroll bar's strip and rows that no longer resolve all give an empty target. The pointers are
// good only until the roster changes.
CBuddyListWnd::Target CBuddyListWnd::TargetAt(QPoint p) const {
    Target t;
    const Row* row = RowAt(m_layout, p + QPoint(0, ScrollPosition()));
    if (!row || p.x() >= DrawWidth()) return t;
    GroupRecord* group = nullptr;
    BuddyRecord* buddy = nullptr;
    if (!Resolve(*row, &group, &buddy)) return t;
    t.group = group;
    t.buddy = buddy;
    return t;
}

// Searches the roster and not the layout, so a selected buddy is still found when its group is
// collapsed. The group name is part of the key, so the same identifier in another group does not
// count.
const BuddyRecord* CBuddyListWnd::SelectedBuddy() const {
    if (m_selectedId.empty()) return nullptr;
    const GroupRecord* group = m_roster.FindGroup(m_selectedGroup);
    if (!group) return nullptr;
    for (const auto& b : group->buddies)
        if (b->fullId == m_selectedId) return b.get();
    return nullptr;
}

// A null id is allowed and merely asks whether a selection exists. When -1 is returned, the string
// is left untouched.
int CBuddyListWnd::GetSelectedId(std::string* id) const {
    const BuddyRecord* b = SelectedBuddy();
    if (!b) return -1;
    if (id) *id = b->fullId;
    return 0;
}

void CBuddyListWnd::ClearSelection() {
    m_selectedGroup.clear();
    m_selectedId.clear();
    update();
}

int CBuddyListWnd::Box(const QString& text, unsigned type) const {
    return theApp().DoMessageBox(text, type);
}

// --- Painting ----------------------------------------------------------------

void CBuddyListWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const int top = ScrollPosition();
    const int drawWidth = DrawWidth();
    // Keeps rows out of the scroll bar's strip; the clip is lifted again below so that the frame
    // can go round the whole widget.
    p.setClipRect(QRect(0, 0, drawWidth, height()));
    for (const Row& row : m_layout.rows) {
        const QRect r = row.rect.translated(0, -top);
        if (r.bottom() < 0) continue;
        // Rows run from top to bottom, so the first one below the widget ends the loop.
        if (r.top() > height()) break;
        GroupRecord* group = nullptr;
        BuddyRecord* buddy = nullptr;
        if (!Resolve(row, &group, &buddy)) continue;
        if (!buddy) {
            PaintHeader(p, *group, r);
            continue;
        }
        if (m_dragging && buddy->fullId == m_selectedId && group->name == m_selectedGroup)
            continue; // the row being dragged is not drawn
        PaintRow(p, *buddy, r);
    }
    p.setClipping(false);
    p.setPen(kFrameColor);
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom lines just outside the rectangle's size, so it is
    // shrunk by one to stay visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CBuddyListWnd::PaintHeader(QPainter& p, const GroupRecord& group, const QRect& r) const {
    p.fillRect(r, Qt::white);
    p.fillRect(QRect(r.left(), r.bottom() - 1, r.width(), 2), kHeaderLine);
    if (m_hoverHeader && m_hoverGroup == group.name) {
        p.setPen(kHeaderLine);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    p.setFont(m_listFont);
    p.setPen(Qt::black);
    // The numbers are online over total, so 3 online of 12 reads "(3/12)" after the name.
    const QString text =
        group.name + QStringLiteral("(%1/%2)").arg(group.onlineCount).arg(group.totalCount);
    p.drawText(QRect(r.left() + 4, r.top() + 4, r.width() - 24, r.height() - 4),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    const QImage& toggle = m_toggle[group.expanded ? 0 : 1];
    // QRect::right() is the last pixel inside, hence the + 1. In a header 200 pixels wide starting
    // at 0, the mark begins at x 188, while the text area ends at 179.
    if (!toggle.isNull()) p.drawImage(QPoint(r.right() + 1 - 12, r.bottom() + 1 - 12), toggle);
}

void CBuddyListWnd::PaintRow(QPainter& p, const BuddyRecord& b, const QRect& r) const {
    // Both tests compare the group too, so that a buddy listed in two groups lights up in one of
    // them only.
    const bool hovered = !m_hoverHeader && m_hoverId == b.fullId && m_hoverGroup == b.groupName;
    const bool selected = m_selectedId == b.fullId && m_selectedGroup == b.groupName;
    p.fillRect(r, Qt::white);
    if (hovered || selected) {
        p.fillRect(r, kRowHighlight);
        p.setPen(kRowHighlightFrame);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    const bool large = m_mode == kModeLarge;
    const CImageList& faces = Faces();
    const bool offline = IsOfflineStatus(b.status);
    // A face number the list does not hold draws face 0.
    const int faceIndex = offline ? 9 : (b.face >= 0 && b.face < faces.Count() ? b.face : 0);
    QRect faceRect;
    // Fails when the list is empty or too short to hold the offline face. The branch below then
    // reserves a square of the same size, so that the marks still have a place.
    if (faceIndex < faces.Count()) {
        const QPixmap face = faces.Picture(faceIndex);
        faceRect =
            QRect(QPoint(r.left() + 18, r.top() + (r.height() - face.height()) / 2), face.size());
        p.drawPixmap(faceRect.topLeft(), face);
    } else {
        const int side = RowHeight() - 6;
        faceRect = QRect(r.left() + 18, r.top() + 3, side, side);
    }
    if (b.castFlag && !m_blogMark.isNull()) {
        // In small mode the mark is shrunk to the face; in large mode it keeps its own size at the
        // face's upper left.
        const QImage mark = large ? m_blogMark : m_blogMark.scaled(faceRect.size());
        p.drawImage(faceRect.topLeft(), mark);
    }
    auto drawMark = [&](int index) {
        const QPixmap mark = m_statusMarks.Picture(index);
        if (!mark.isNull())
            p.drawPixmap(
                faceRect.bottomRight() + QPoint(1, 1) - QPoint(mark.width(), mark.height()), mark);
    };
    drawMark(StatusMarkIndex(b.status));
    // Drawn second and at the same corner, so it lies over the away or do-not-disturb mark.
    if (b.pending) drawMark(2);

    p.setFont(m_listFont);
    p.setPen(Qt::black);
    const QFontMetrics fm(m_listFont);
    QRect text =
        large ? QRect(QPoint(r.left() + 54, r.top() + 12), QPoint(r.right() - 22, r.bottom() - 12))
              : QRect(QPoint(r.left() + 40, r.top() + 4), QPoint(r.right() - 22, r.bottom() - 4));
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    // Rows of these groups end here, with neither signature nor terminal icon.
    if (IsGatewayGroup(b.groupName) || IsNumberGroup(b.groupName)) {
        p.drawText(text, flags, FitTextWithEllipsis(b.nickname, fm, text.width()));
        return;
    }
    if (!large) {
        QString line = b.nickname;
        if (!b.signature.isEmpty()) line += QStringLiteral("--") + b.signature;
        p.drawText(text, flags, FitTextWithEllipsis(line, fm, text.width()));
    } else if (!b.signature.isEmpty()) {
        // Widens the one-line area for two lines. In a row of 38 pixels it grows from 12..25 to
        // 7..33, which is 27 high: 13 for the nickname and 14 for the signature.
        text.adjust(0, -5, 0, 8);
        const int half = text.height() / 2;
        p.drawText(QRect(text.left(), text.top(), text.width(), half), flags,
                   FitTextWithEllipsis(b.nickname, fm, text.width()));
        p.drawText(QRect(text.left(), text.top() + half, text.width(), text.height() - half), flags,
                   FitTextWithEllipsis(b.signature, fm, text.width()));
    } else {
        text.adjust(0, 2, 0, 0);
        p.drawText(text, flags, FitTextWithEllipsis(b.nickname, fm, text.width()));
    }
    const QImage* icon = nullptr;
    switch (TerminalIconFor(b)) {
    case TerminalIcon::Pc:
        icon = &m_iconPc;
        break;
    case TerminalIcon::Sms:
        icon = &m_iconSms;
        break;
    case TerminalIcon::Wap:
        icon = &m_iconWap;
        break;
    case TerminalIcon::MobileVoice:
        icon = &m_iconMobileVoice;
        break;
    case TerminalIcon::Mobile:
        icon = &m_iconMobile;
        break;
    }
    // The icon starts 17 pixels from the row's right edge, clear of the text, which stops 22 short
    // of the last pixel.
    if (icon && !icon->isNull())
        p.drawImage(QPoint(r.right() + 1 - 17, r.top() + (large ? 13 : 5)), *icon);
}

// --- Mouse ---------------------------------------------------------------------

void CBuddyListWnd::resizeEvent(QResizeEvent*) {
    Relayout();
}

void CBuddyListWnd::SetHover(const Target& t) {
    const bool header = t.group && !t.buddy;
    const QString group = t.group ? t.group->name : QString();
    const std::string id = t.buddy ? t.buddy->fullId : std::string();
    // Moves within one row change nothing and return here, which spares a repaint for every mouse
    // event.
    if (header == m_hoverHeader && group == m_hoverGroup && id == m_hoverId) return;
    m_hoverHeader = header;
    m_hoverGroup = group;
    m_hoverId = id;
    update();
}

void CBuddyListWnd::leaveEvent(QEvent*) {
    SetHover({});
    m_tip->hide();
}

void CBuddyListWnd::mousePressEvent(QMouseEvent* event) {
    m_tip->hide();
    const Target t = TargetAt(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        if (t.buddy) {
            // The selection is set before the menu opens, because the commands of a buddy menu
            // work on the selected buddy.
            m_selectedGroup = t.group->name;
            m_selectedId = t.buddy->fullId;
            update();
            ShowMenu(MenuForBuddy(*t.buddy));
        } else if (t.group) {
            m_menuGroup = t.group->name;
            ShowMenu(MenuForHeader(t.group->name));
        } else {
            ShowMenu(MenuKind::NewGroupOnly);
        }
        // The target is not touched once a menu has been shown: a command may change the roster
        // and leave its pointers dangling.
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    if (t.buddy) {
        m_selectedGroup = t.group->name;
        m_selectedId = t.buddy->fullId;
        m_pressed = true;
        m_pressTime.start();
        update();
    } else if (t.group) {
        // Target holds const pointers, but the record belongs to the roster, which this list holds
        // as non-const, so writing through the cast is allowed.
        auto* group = const_cast<GroupRecord*>(t.group);
        group->expanded = group->expanded ? 0 : 1;
        Relayout();
    } else {
        ClearSelection();
    }
}

void CBuddyListWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (m_pressed && (event->buttons() & Qt::LeftButton)) {
        // The delay is only checked when the mouse moves. With 300 ms, a move 120 ms after the
        // press does nothing and one at 350 ms starts the drag, provided the selected buddy still
        // exists.
        if (!m_dragging && m_pressTime.elapsed() >= m_dragDelayMs && SelectedBuddy()) {
            m_dragging = true;
            setCursor(Qt::DragMoveCursor);
            update();
        }
        if (m_dragging) {
            // Positive steps of the bar go up.
            const int step = DragScrollStep(at.y(), height());
            if (step) ScrollSteps(-step);
        }
    }
    SetHover(TargetAt(at));
}

void CBuddyListWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_pressed = false;
    if (!m_dragging) return;
    // The drag is ended before Drop runs, so nothing that Drop sets off still sees it active or
    // the row hidden.
    m_dragging = false;
    unsetCursor();
    update();
    const BuddyRecord* dragged = SelectedBuddy();
    const Target t = TargetAt(event->position().toPoint());
    // The dragged buddy is looked up afresh, and a release outside any group drops nothing. A
    // header and the rows under it count alike as their group.
    if (dragged && t.group) Drop(*dragged, t.group->name);
}

void CBuddyListWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const Target t = TargetAt(event->position().toPoint());
    if (t.buddy) {
        const OpenRefusal refusal = CheckOpen(*t.buddy);
        if (refusal != OpenRefusal::None) {
            // Cleared before the box opens, so that no press is left pending behind it to turn
            // into a drag.
            m_pressed = false;
            Box(OpenRefusalText(refusal), kMbOk | kMbIconExclamation);
            return;
        }
        m_selectedGroup = t.group->name;
        m_selectedId = t.buddy->fullId;
        emit OpenChatRequested();
    } else if (t.group) {
        auto* group = const_cast<GroupRecord*>(t.group);
        // Qt sends this event in place of the second press, so the first click toggled the group
        // once and this toggles it again. Two quick clicks thus act like two slow ones.
        group->expanded = group->expanded ? 0 : 1;
        Relayout();
    }
}

void CBuddyListWnd::wheelEvent(QWheelEvent* event) {
    ScrollSteps(WheelSteps(event->angleDelta().y()));
    event->accept();
}

QString CBuddyListWnd::TipTextAt(QPoint at) const {
    // Held until the function returns, so the record is found and its text built under one lock;
    // the caller gets a string of its own.
    CVeskMutexLock lock;
    const Target t = TargetAt(at);
    if (!t.buddy) return {};
    // Measured from the drawn width, so the zone shifts with the scroll bar: from x 170 in a list
    // 200 wide, or from 156 when the bar is shown.
    return TooltipText(*t.buddy, at.x() >= DrawWidth() - kTerminalIconZone);
}

bool CBuddyListWnd::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = TipTextAt(help->pos());
        if (text.isEmpty())
            m_tip->hide();
        else
            m_tip->ShowTip(text, help->pos() + QPoint(0, 20), this);
        // Reported as handled even without a text, so QWidget's own tooltip handling does not run.
        return true;
    }
    return QWidget::event(event);
}
