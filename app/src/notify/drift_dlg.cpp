#include "notify/drift_dlg.h"

#include "app/app_event.h"
#include "app/bridge_payloads.h"
#include "app/client_app.h"
#include "app/command_ids.h"
#include "app/window_factory.h"
#include "app/window_messages.h"
#include "uikit/bitmap_file.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_region.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_requests.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

const QString kBackground = QStringLiteral("SkinBmp\\浮动窗口背景.bmp");
const QString kNewNormal = QStringLiteral("SkinBmp\\浮窗-新信息-正常.bmp");
const QString kNewHover = QStringLiteral("SkinBmp\\浮窗-新信息-划过.bmp");
const QString kNewPressed = QStringLiteral("SkinBmp\\浮窗-新信息-点击.bmp");

} // namespace

namespace drift {

QRect InitialRect(const RectRecord& stored, const QRect& desktop, bool* fresh) {
    if (stored.left != stored.right) {
        *fresh = false;
        // Only positions past the right or bottom edge are reset; a negative left or top is kept
        // as stored.
        int left = stored.left > desktop.right() ? 0 : stored.left;
        int top = stored.top > desktop.bottom() ? 0 : stored.top;
        // Stored edges are exclusive, so left 100 and right 260 give a width of 160, with no extra
        // one added.
        int width = stored.right - stored.left;
        int height = stored.bottom - stored.top;
        // A stored size the window cannot take is replaced by its own.
        if (width <= 0 || height <= 0 || width > desktop.width() || height > desktop.height())
            return QRect(QPoint(left, top), kDefaultSize);
        return QRect(left, top, width, height);
    }
    *fresh = true;
    // On a desktop 1920 wide this is (3840 - 320) / 3 = 1173, with integer division.
    return QRect(QPoint((2 * desktop.width() - 320) / 3, 0), kDefaultSize);
}

Dock SnapToTop(const QRect& proposed, const QRect& screen, bool docked) {
    // A docked window gets the smaller limit so that it can be pulled off the edge: with the
    // screen top at 0, an undocked window at 10 snaps to 0, while a docked one moved to 10 stays
    // there. A top above the screen gives a negative distance and snaps as well.
    const int limit = docked ? kDockedDistance : kDockDistance;
    if (proposed.top() - screen.top() < limit) {
        QRect snapped = proposed;
        snapped.moveTop(screen.top());
        return {snapped, true};
    }
    // The mark is passed through unchanged here; StillDocked is what clears it once the window is
    // too far away.
    return {proposed, docked};
}

bool StillDocked(const QRect& rect, const QRect& screen, bool docked) {
    // The limit itself counts as docked: at a distance of exactly 4 SnapToTop no longer moves the
    // window, but the mark stays.
    return docked && rect.top() - screen.top() <= kDockedDistance;
}

QRect FaceArea() {
    // Both corners are inside a QRect built from two points, so this is 16 by 16 pixels, starting
    // at 1.
    return QRect(QPoint(1, 1), QPoint(16, 16));
}

QRect NicknameBox(const QRect& client) {
    // For a client of 160 by 22, right() is 159 and the box spans x 6 to 114, which is the 109
    // pixels the nickname is elided to.
    return QRect(QPoint(client.left() + 6, client.top() + 5),
                 QPoint(client.right() - 45, client.bottom()));
}

QRect UnreadCountBox(const QRect& client) {
    return QRect(QPoint(client.right() - 34, client.top() + 4),
                 QPoint(client.right() + 1, client.top() + 20));
}

QPoint NewMessageButtonPos(const QRect& client) {
    return QPoint(client.right() - 56, client.top() + 3);
}

QRegion WindowShape(const QImage& background) {
    return BitmapToRegion(background, kKeyColorMagenta);
}

} // namespace drift

CDriftDlg::CDriftDlg(QWidget* parent) : CSkinDialog(parent) {
    // A floating tool window: on top, no task-bar button, no frame.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Talvex"));
    m_font = KitFont(14);
    // Without tracking, moves arrive only while a button is held, and the hand cursor over the
    // face area would not appear on hovering.
    setMouseTracking(true);
}

CDriftDlg::~CDriftDlg() = default;

QRect CDriftDlg::ScreenRect() const {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

void CDriftDlg::Create() {
    // Later calls return here, so the window keeps the position the user gave it and the buttons
    // are not made twice.
    if (m_created) return;
    m_created = true;
    m_background = LoadBitmapFile(kBackground);
    SetActiveFrame(m_background);
    SetUnfocusedFrame(m_background);

    bool fresh = false;
    SystemSetting& setting = theApp().m_setting;
    const QRect rect = drift::InitialRect(setting.rcDrift, ScreenRect(), &fresh);
    setGeometry(rect);
    if (fresh) {
        // Written as left plus width because QRect::right() is one less; InitialRect subtracts
        // these edges to get the size back. Left and right now differ, so the next call takes the
        // stored branch.
        setting.rcDrift = RectRecord{rect.left(), rect.top(), rect.left() + rect.width(),
                                     rect.top() + rect.height()};
    }
    m_shape = drift::WindowShape(m_background);
    // With an empty shape no mask is set and the window stays rectangular.
    if (!m_shape.isEmpty()) setMask(m_shape);

    m_newMessage = new CSkinButton(QString(), this);
    m_newMessage->setObjectName(ControlName(kIdNewMessage));
    SetButtonSkin(m_newMessage, kNewNormal, kNewHover, kNewPressed, kNewNormal);
    m_newMessage->move(drift::NewMessageButtonPos(QRect(QPoint(0, 0), size())));
    m_newMessage->setFocusPolicy(Qt::NoFocus);
    connect(m_newMessage, &QPushButton::clicked, this, &CDriftDlg::OnNewMessage);

    // The gateway buttons exist, as in the template, but are not offered.
    m_qq = new CSkinButton(QStringLiteral("QQ"), this);
    m_qq->setObjectName(ControlName(kIdLoginQq));
    m_qq->hide();
    connect(m_qq, &QPushButton::clicked, this, &CDriftDlg::OnLoginQQ);
    m_msn = new CSkinButton(QStringLiteral("MSN"), this);
    m_msn->setObjectName(ControlName(kIdLoginMsn));
    m_msn->hide();
    connect(m_msn, &QPushButton::clicked, this, &CDriftDlg::OnLoginMSN);

    m_newMessage->setVisible(!theApp().m_unreadList.empty());
    hide();
}

void CDriftDlg::ShowDrift() {
    Create();
    // Never minimised: a minimised tool window cannot be reached again.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    showNormal();
    raise();
}

void CDriftDlg::showEvent(QShowEvent* event) {
    Create();
    m_shownInRun = true;
    CSkinDialog::showEvent(event);
    Refresh();
}

void CDriftDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        // The state is put back from the event loop, after this change has been handled. Having
        // the window as context drops the call if the window is destroyed first.
        QTimer::singleShot(0, this,
                           [this] { setWindowState(windowState() & ~Qt::WindowMinimized); });
    }
    CSkinDialog::changeEvent(event);
}

void CDriftDlg::closeEvent(QCloseEvent* event) {
    // Closing only hides it: the main window decides when it goes.
    hide();
    event->ignore();
}

void CDriftDlg::Refresh() {
    // The button is null until Create has run, and Refresh may be called before that.
    if (m_newMessage) m_newMessage->setVisible(!theApp().m_unreadList.empty());
    update();
}

void CDriftDlg::SetBlinkPhase(int phase) {
    if (!m_newMessage) return;
    // The phase's face replaces the resting face only; the hover and pressed faces stay in their
    // own places, so the button still answers the mouse while blinking. A phase other than 1 or 2
    // restores the normal face.
    const QString& face = phase == 1 ? kNewHover : phase == 2 ? kNewPressed : kNewNormal;
    SetButtonSkin(m_newMessage, face, kNewHover, kNewPressed, face);
    m_newMessage->update();
}

void CDriftDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!m_background.isNull()) p.drawImage(QPoint(0, 0), m_background);
    const QRect client(QPoint(0, 0), size());
    p.setFont(m_font);
    p.setPen(Qt::white);
    const QRect nick = drift::NicknameBox(client);
    const QString name =
        p.fontMetrics().elidedText(theApp().m_own.nick, Qt::ElideRight, nick.width());
    p.drawText(nick, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, name);
    const size_t unread = theApp().m_unreadList.size();
    if (unread > 0)
        p.drawText(drift::UnreadCountBox(client), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   QStringLiteral("(%1)").arg(unread));
}

void CDriftDlg::OnLButtonDown(QPoint pos) {
    // The face area returns before the press is noted, so a drag cannot start from it.
    if (drift::FaceArea().contains(pos)) {
        ShowStatusMenu(this);
        return;
    }
    m_pressed = true;
    m_pressPos = pos;
}

void CDriftDlg::OnRButtonDown() {
    ShowFloatMenu(this);
}

void CDriftDlg::OnLButtonDblClk() {
    // Disarms the drag, so that a slight movement after the double-click does not start moving a
    // window that is being hidden.
    m_pressed = false;
    hide();
    Forward(kCmdShowMain);
}

void CDriftDlg::mousePressEvent(QMouseEvent* event) {
    // A system move may end without a release reaching this window, which would leave the flag
    // set; clearing it at the next press keeps later moves made by the program from docking.
    m_userMoving = false;
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(event->position().toPoint());
    else if (event->button() == Qt::RightButton)
        OnRButtonDown();
    event->accept();
}

void CDriftDlg::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    setCursor(drift::FaceArea().contains(pos) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (m_manualDrag) {
        // The offset is the press position inside the window, which keeps the grabbed point under
        // the cursor: pressed at (30, 10) with the cursor at (530, 60) on the screen, the window
        // goes to (500, 50). Working from the cursor and not from the current geometry means a
        // snap does not shift the grab.
        const QRect proposed(event->globalPosition().toPoint() - m_dragOffset, size());
        const drift::Dock dock = drift::SnapToTop(proposed, ScreenRect(), m_docked);
        m_docked = dock.docked;
        move(dock.rect.topLeft());
        return;
    }
    // Only a press that travelled the drag distance moves the window, so
    // clicks and double-clicks reach their handlers.
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)) return;
    if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared so that one press starts one move; further mouse moves stop at the check above.
    m_pressed = false;
    // Set before the move starts, because moveEvent docks only while this flag is on.
    m_userMoving = true;
    QWindow* handle = windowHandle();
    // The platform may refuse a system move, and then this window follows the cursor itself in the
    // branch above.
    if (!handle || !handle->startSystemMove()) {
        m_manualDrag = true;
        m_dragOffset = m_pressPos;
    }
}

void CDriftDlg::mouseReleaseEvent(QMouseEvent* event) {
    m_pressed = false;
    m_manualDrag = false;
    m_userMoving = false;
    event->accept();
}

void CDriftDlg::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) OnLButtonDblClk();
    event->accept();
}

void CDriftDlg::moveEvent(QMoveEvent* event) {
    CSkinDialog::moveEvent(event);
    // Moves by the program, and the correcting move below, must not snap. StillDocked can only
    // clear the mark, so such a move never docks the window.
    if (m_snapping || !m_userMoving) {
        m_docked = drift::StillDocked(geometry(), ScreenRect(), m_docked);
        return;
    }
    // The window system moves the window itself during a system move: dock here.
    const drift::Dock dock = drift::SnapToTop(geometry(), ScreenRect(), m_docked);
    m_docked = drift::StillDocked(dock.rect, ScreenRect(), dock.docked);
    if (dock.rect.topLeft() != geometry().topLeft()) {
        // move() can bring moveEvent back in before it returns; the flag sends that nested call to
        // the short branch above, so the correction does not trigger another one.
        m_snapping = true;
        move(dock.rect.topLeft());
        m_snapping = false;
    }
}

void CDriftDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space:
        // These keys are swallowed before the base dialog can act on them.
        event->accept();
        return;
    case Qt::Key_Z:
        // Alt+Z stands for a click and works only while the button is showing; Z without Alt is
        // swallowed too.
        if ((event->modifiers() & Qt::AltModifier) && m_newMessage && m_newMessage->isVisible())
            OnNewMessage();
        event->accept();
        return;
    default:
        CSkinDialog::keyPressEvent(event);
    }
}

void CDriftDlg::OnNewMessage() {
    CClientApp& app = theApp();
    // With nothing unread no event is posted, and the Refresh below hides a button that was still
    // showing.
    if (!app.m_unreadList.empty()) {
        // A copy of the sender: opening the record may free it.
        auto payload = std::make_unique<ShowUnreadPayload>();
        payload->sender = app.m_unreadList.back()->sender;
        PostAppEvent(WM_SHOW_UNREAD, 0, 0, std::move(payload));
    }
    Refresh();
}

void CDriftDlg::OnLoginQQ() {
    GatewayLogin(kGatewayQq);
}

void CDriftDlg::OnLoginMSN() {
    GatewayLogin(kGatewayMsn);
}

void CDriftDlg::GatewayLogin(int kind) {
    CClientApp& app = theApp();
    if (app.m_gatewayFlags[GatewayFlagIndex(kind)]) {
        ShowImLogoutMenu(this, kind);
        return;
    }
    std::optional<GatewayLoginInput> login = WindowFactory().RunGatewayLogin(this, kind);
    if (!login) return;
    QByteArray user = login->user.toUtf8();
    QByteArray password = login->password.toUtf8();
    app.Session().Call([&](vesk_agent* agent) {
        if (agent)
            vesk_agent_register(agent, user.constData(), password.constData(), kind,
                                login->options);
    });
    password.fill('\0');
    login->password.fill(QChar(0));
    app.m_gatewayFlags[GatewayFlagIndex(kind)] = 1;
}

void CDriftDlg::Forward(int id) {
    // Posted, as a command from a menu would arrive.
    QPointer<QWidget> target = m_target;
    QTimer::singleShot(0, this, [target, id] {
        if (auto* t = dynamic_cast<IMenuCommandTarget*>(target.data())) t->OnCommand(id);
    });
}

void CDriftDlg::OnCommand(int id) {
    // Only the ids listed here reach the target window.
    switch (id) {
    case kCmdPersonalSettings:
    case kCmdStatusOnline:
    case kCmdStatusAway:
    case kCmdStatusBusy:
    case kCmdStatusInvisible:
    case kCmdChangeFace:
    case kCmdHideDrift:
    case kCmdShowMain:
        Forward(id);
        break;
    default:
        // The gateway logout items have no action yet.
        break;
    }
}
