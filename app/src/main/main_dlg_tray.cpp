// The tray icon with its status pictures and clicks, the hot key, and the
// openers of the unread record that has waited longest.
#include "main/main_dlg.h"

#include "app/bridge_payloads.h"
#include "app/client_app.h"
#include "app/command_ids.h"
#include "app/window_messages.h"
#include "main/login_dlg.h"
#include "main/skin_images.h"
#include "notify/drift_dlg.h"

#include <QPixmap>
#include <QSystemTrayIcon>

namespace {

// The skin's picture of each status code of the tray.
const char* TrayPictureOf(int status) {
    switch (status) {
    case mainrules::kStatusOnline:
        return "SkinBmp\\tray_online.bmp";
    case mainrules::kStatusAway:
        return "SkinBmp\\tray_away.bmp";
    case mainrules::kStatusBusy:
        return "SkinBmp\\tray_busy.bmp";
    case mainrules::kStatusInvisible:
        return "SkinBmp\\tray_invisible.bmp";
    case mainrules::kStatusBlank:
        return "SkinBmp\\tray_blank.bmp";
    case mainrules::kStatusOffline:
        return "SkinBmp\\tray_offline.bmp";
    default:
        return nullptr;
    }
}

} // namespace

QIcon CMainDlg::StatusToIcon(int status) const {
    const char* picture = TrayPictureOf(status);
    if (!picture) return QIcon();
    auto it = m_trayIcons.find(status);
    if (it == m_trayIcons.end()) {
        // Loaded once each: the tray blinks twice a second.
        const QImage image = LoadMaskedBitmap(QString::fromUtf8(picture), kMaskMagenta);
        it = m_trayIcons.emplace(status, QIcon(QPixmap::fromImage(image))).first;
    }
    return it->second;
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
    if (answer.restoreIcon) {
        SetTrayIcon(m_status);
        KillTimer(MainTimer::TrayBlink);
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
