// The tray icon with its status pictures and clicks, the hot key, and the
// openers of the unread record that has waited longest.
#include "main/main_dlg.h"

#include "app/bridge_payloads.h"
#include "app/client_app.h"
#include "app/command_ids.h"
#include "app/window_messages.h"
#include "main/login_dlg.h"
#include "notify/drift_dlg.h"

#include <QPainter>
#include <QSystemTrayIcon>

namespace {

// The status pictures of the tray, drawn once: a dot in the status's colour.
QIcon MakeStatusIcon(int status) {
    // A new QPixmap has undefined pixels, so it is cleared to transparent before anything is
    // drawn. The blank status leaves with this empty picture, which keeps the 16 x 16 size of the
    // others.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    if (status == mainrules::kStatusBlank) return QIcon(pixmap);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill;
    switch (status) {
    case mainrules::kStatusOnline:
        fill = QColor(0x2e, 0xa0, 0x43);
        break;
    case mainrules::kStatusAway:
        fill = QColor(0xe8, 0xb4, 0x1c);
        break;
    case mainrules::kStatusBusy:
        fill = QColor(0xd0, 0x30, 0x30);
        break;
    case mainrules::kStatusInvisible:
        fill = QColor(0xd8, 0xd8, 0xd8);
        break;
    // Offline has no case of its own and takes this grey, as does any code not listed above.
    default:
        fill = QColor(0x90, 0x90, 0x90);
        break;
    }
    p.setPen(QPen(QColor(0x30, 0x50, 0x80), 1));
    p.setBrush(fill);
    // The circle spans 1.5 to 14.5 and the outline adds half a pixel on each side, so the drawing
    // covers 1 to 15 and stays inside the pixmap.
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    if (status == mainrules::kStatusBusy) {
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
    }
    return QIcon(pixmap);
}

} // namespace

// The listed codes share one cache filled on first request, so a blinking icon is not redrawn at
// each change. Any other code gets a null icon and stays out of the map, which thus holds six
// entries at most.
QIcon CMainDlg::StatusToIcon(int status) const {
    switch (status) {
    case mainrules::kStatusOnline:
    case mainrules::kStatusAway:
    case mainrules::kStatusBusy:
    case mainrules::kStatusInvisible:
    case mainrules::kStatusBlank:
    case mainrules::kStatusOffline: {
        static std::map<int, QIcon> icons;
        auto it = icons.find(status);
        if (it == icons.end()) it = icons.emplace(status, MakeStatusIcon(status)).first;
        return it->second;
    }
    default:
        return QIcon();
    }
}

void CMainDlg::InitTrayIcon() {
    CLoginDlg* login = theApp().m_pLoginDlg.get();
    // Set before the option is tested, so m_status has its starting value even when no tray icon
    // is made. In that case m_tray stays null, which SetTrayIcon and UpdateTrayTip check for.
    m_status = login && login->InvisibleChecked() ? mainrules::kStatusInvisible
                                                  : mainrules::kStatusOffline;
    if (!m_options.trayIcon) return;
    m_tray = std::make_unique<QSystemTrayIcon>();
    m_tray->setIcon(StatusToIcon(m_status));
    UpdateTrayTip();
    connect(m_tray.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                switch (reason) {
                case QSystemTrayIcon::Trigger:
                    OnTrayNotify(mainrules::TrayMouse::LeftDown);
                    break;
                case QSystemTrayIcon::DoubleClick:
                    OnTrayNotify(mainrules::TrayMouse::LeftDoubleClick);
                    break;
                case QSystemTrayIcon::Context:
                    OnTrayNotify(mainrules::TrayMouse::RightDown);
                    break;
                default:
                    break;
                }
            });
    m_tray->show();
}

// Changes the picture only and leaves m_status alone. That is why a blink can pass kStatusBlank
// here and the real status can still be restored from m_status afterwards.
void CMainDlg::SetTrayIcon(int status) {
    if (m_tray) m_tray->setIcon(StatusToIcon(status));
}

void CMainDlg::UpdateTrayTip() {
    if (!m_tray) return;
    QString number;
    if (m_loggedIn) number = QString::fromStdString(theApp().AccountNumber());
    m_tray->setToolTip(QStringLiteral("Talvex %1").arg(number));
}

void CMainDlg::OnTrayNotify(mainrules::TrayMouse mouse) {
    if (m_closed) return;
    CClientApp& app = theApp();
    const mainrules::TrayAnswer answer = mainrules::DecideTray(
        m_loggedIn, mouse, isVisible(), DriftVisible(), !app.m_unreadList.empty());
    switch (answer.action) {
    case mainrules::TrayAction::None:
        break;
    case mainrules::TrayAction::ShowLoginDialog:
        ShowLoginDialog();
        break;
    case mainrules::TrayAction::ShowMenu:
        ShowTrayMenu(this, m_loggedIn);
        break;
    case mainrules::TrayAction::OpenOldestUnread:
        // DecideTray gives this action only when the unread list was not empty, so back() is valid
        // here. A new path to this action would have to keep that condition.
        PostShowUnread(app.m_unreadList.back()->sender);
        update();
        break;
    case mainrules::TrayAction::ToDrift:
        hide();
        ShowDriftWindow();
        break;
    case mainrules::TrayAction::ToMain:
        ShowMainWindow();
        HideDriftWindow();
        break;
    }
    // Set for a double click that switches windows. The icon may be in its blank phase at that
    // moment, so the status picture is put back as well as the blink timer being stopped.
    if (answer.restoreIcon) {
        SetTrayIcon(m_status);
        KillTimer(3);
    }
}

void CMainDlg::OnHotKey() {
    if (m_loggedIn && !m_closed) ShowNewestUnread();
}

void CMainDlg::PostShowUnread(const std::string& sender) {
    auto payload = std::make_unique<ShowUnreadPayload>();
    payload->sender = sender;
    PostAppEvent(WM_SHOW_UNREAD, 0, 0, std::move(payload));
}

// Unlike a left click on the tray, this opens the unread record even while the main or drift
// window is visible. With nothing unread it brings up a hidden main window, and does nothing if
// that window is already visible.
void CMainDlg::ShowNewestUnread() {
    CClientApp& app = theApp();
    if (!app.m_unreadList.empty()) {
        // The record that has waited longest.
        PostShowUnread(app.m_unreadList.back()->sender);
        update();
        return;
    }
    if (!isVisible()) {
        ShowMainWindow();
        HideDriftWindow();
    }
}
