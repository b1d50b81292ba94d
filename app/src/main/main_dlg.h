#pragma once
// The program's main window. Before a login it is a hidden, frameless tool
// window of no size that owns the tray icon, the hot key, the voice engine and
// the login; after the first buddy list it becomes the skinned, resizable
// window with rounded corners: the own face, nickname, status and mood phrase
// at the top, the buddy list in the middle, skinned buttons and the
// advertisement pane at the bottom.
//
// Every event the core posts arrives here (event()); incoming messages, the
// registry of open chat windows and the opening of unread records are its
// router's (message_router.h). Its code is split by what it does:
// main_dlg.cpp (life cycle, login, close), main_dlg_paint.cpp (layout,
// painting, mouse), main_dlg_tray.cpp (tray icon, hot key, unread opening),
// main_dlg_timers.cpp (timers, presence, auto-away) and main_dlg_events.cpp
// (the core's events).

#include "app/window_factory.h"
#include "main/auto_away.h"
#include "main/buddy_list_rules.h"
#include "main/core_intake.h"
#include "main/login_sequence.h"
#include "main/main_commands.h"
#include "main/main_rules.h"
#include "main/main_timers.h"
#include "main/message_router.h"
#include "main/popup_menus.h"
#include "notify/update_download.h"
#include "uikit/image_list.h"

#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CAppEvent;
class CBuddyListWnd;
class CChatRichEdit;
class CGlobalHotKey;
class CIdleTime;
class CSkinButton;
class CSkinComboBox;
class CVeskHtmlView;
class CVoiceGlue;
class QSystemTrayIcon;
struct VoiceEngineSlot;

namespace voice {
class IAudioDevices;
}

// What the window may leave out where tests run it (no X server, no sound).
struct MainDlgOptions {
    bool hotKey = true;
    bool trayIcon = true;
    // Devices of the voice engine; null: the system's.
    std::shared_ptr<voice::IAudioDevices> audioDevices;
    bool voiceEngine = true;
    // The quiet period after each buddy list.
    int quietPeriodMs = 10000;
    // The auto-login at start-up (the command line may still forbid it).
    bool autoLogin = true;
    // Starts the program again; null: the application object's restart.
    std::function<void()> restart;
};

constexpr int kHotKeyId = 8;
// Controls of the main window beyond the command buttons.
constexpr int kIdMainInput = 1025;
constexpr int kIdTalkButton = 1030;
constexpr int kIdContactsTab = 1137;
constexpr int kIdAdPane = 11010;

class CMainDlg : public QWidget,
                 public IMenuCommandTarget,
                 public IMainCommandHost,
                 public IUpdateHost,
                 public ILoginView {
    Q_OBJECT
  public:
    explicit CMainDlg(QWidget* parent = nullptr, MainDlgOptions options = {});
    ~CMainDlg() override;

    // The window's initialisation, run once by the application object after
    // construction; false ends the program.
    bool OnInitDialog();
    // Starts the timer; the HTTP-proxy set-up starts the poll.
    void SetTimer(MainTimer id, int intervalMs);
    void KillTimer(MainTimer id);
    bool TimerRunning(MainTimer id) const;

    // --- Login ---------------------------------------------------------------
    // The login dialog's login: the sequence of the login command (one at a
    // time; false when one runs).
    bool StartLogin(const QString& number, const QString& password, bool invisible, bool automatic);
    bool LoginRunning() const;
    CLoginSequence& LoginSequence() { return *m_login; }
    // The logged-in window's parts are made (the first buddy list made them).
    bool LayoutBuilt() const { return !m_layoutNotBuilt; }
    void ShowLoggedInUI();
    bool IsLoggedInWindow() const { return m_loggedIn; }

    // --- The end ---------------------------------------------------------------
    // The orderly end of the program: runs once.
    void CloseApp() override;
    bool Closed() const { return m_closed; }

    // --- Status -----------------------------------------------------------------
    int Status() const { return m_status; }
    // The icon of an own status code; null for others.
    QIcon StatusToIcon(int status) const;
    void SetStatusOnline();
    void SetStatusAway();
    void SetStatusBusy();
    void SetStatusInvisible();
    // Input seen (the once-a-second watch, or a test).
    void OnUserInput();
    const CAutoAway& AutoAway() const { return m_autoAway; }

    // --- Unread list and routing ---------------------------------------------
    CMessageRouter& Router() { return *m_router; }
    void ShowNewestUnread() override;
    // The buddy's chat window found or made, refreshed, shown and focused;
    // 0, or -1 when it cannot be made.
    int OpenChatWindowFor(const BuddyRecord& buddy) { return m_router->OpenChatWindowFor(buddy); }
    IChatWindow* FindChatWindow(const std::string& peer) const {
        return m_router->FindChatWindow(peer);
    }
    size_t ChatWindowCount() const { return m_router->ChatWindowCount(); }
    void HideOpenDialogs();
    void PostBuddyListChanged();

    CBuddyListWnd* BuddyList() const { return m_buddyList; }
    CSkinButton* Button(int id) const;
    CMainCommands& Commands() { return *m_commands; }
    QSystemTrayIcon* TrayIcon() const { return m_tray.get(); }
    // The tray icon's answer to a mouse event (also without a tray host).
    void OnTrayNotify(mainrules::TrayMouse mouse);
    // The hot key or Alt+Z: the newest unread record when logged in.
    void OnHotKey();

    // The face lists (small and large faces; large has the big offline face).
    const CImageList& SmallFaces() const { return m_smallFaces; }
    const CImageList& LargeFaces() const { return m_largeFaces; }

    // Every command of the window (buttons, menus, forwarded ones).
    void OnCommand(int id) override;

    // IMainCommandHost.
    QWidget* Window() override { return this; }
    const BuddyRecord* SelectedBuddy() override;
    void Repaint() override { update(); }
    void HideMainWindow() override;
    void ShowMainWindow() override;
    void ShowDriftWindow() override;
    void HideDriftWindow() override;
    void SetTopmost(bool topmost) override;
    void SetOwnStatus(int command) override;
    void OpenChatWindow(const BuddyRecord& buddy) override { OpenChatWindowFor(buddy); }
    void OpenMultiChatWindow(const std::string& clusterId) override;
    void ClearInput() override;
    void ApplyInputFormat(const ChatCharFormat& format) override;
    void InsertInputPicture(const QString& path) override;
    QPoint EmoticonAnchor() override;
    void SetLoginPassword(const QString& password) override;
    bool SaveCharFormat(const ChatCharFormat& format) override;
    void SaveUserList() override;
    void ApplyAutoStart() override;
    void RestartProgram() override;

    // IUpdateHost.
    int MessageBox(const QString& text, unsigned type) override;
    void SaveInbox() override;

    // ILoginView.
    void OnDispatched(const QString& number) override;
    void OnLoginFailed(bool showDialog) override;
    void OnLoginSent(bool automatic) override;

    // The blink machines, for the window's painting and tests.
    bool NewMessageButtonShown() const;
    CVoiceGlue* VoiceGlue() const { return m_voiceGlue.get(); }

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    class LoginBackend;
    friend class LoginBackend;
    class VoiceHost;
    friend class VoiceHost;
    class RouterHost;
    friend class RouterHost;

    // main_dlg.cpp
    void StartAutoLogin();
    void ShowLoginDialog();
    void DestroyWindowParts();
    void StopSessionTimers();

    // main_dlg_paint.cpp
    void UpdateStatusImages();
    void CreateSkinButtons();
    void PlaceControls();
    void PaintStatusArea(QPainter& p);
    QRect ClientRect() const { return rect(); }
    QRect ScreenRect() const;

    // The push-to-talk button of the window: the voice glue takes its press
    // and release.
    void OnTalkButtonDown(QPoint position);
    void OnTalkButtonUp();

    // main_dlg_tray.cpp
    void InitTrayIcon();
    void SetTrayIcon(int status);
    void UpdateTrayTip();
    void PostShowUnread(const std::string& sender);
    bool TrayAvailable() const;

    // main_dlg_timers.cpp
    void MakeTimers();
    void OnTimer(MainTimer id);
    void OnQuietPeriodOver();
    void OnButtonBlink();
    void OnTrayBlink();
    void OnHttpPoll();
    void OnAgentTick();
    void OnAddressWatch();
    void OnInputWatch();
    void OnAutoAwayTimer();
    void OnInboxSave();
    void ApplyStatus(int commandId);
    void StartBlinking();

    // main_dlg_events.cpp
    void HandleCoreEvent(CAppEvent* event);
    void OnAppEvent(CAppEvent* event);
    void OnIMBuddylistCallback();
    void OnIMPresenceCallback(CAppEvent* event);
    void OnServer2ClientError(int code, const QString& text);
    void OnAuthRequest(CAppEvent* event);
    void OnOwnProfile();
    void OnOpenPushedUrl(const QString& url);
    void OnShowMain();
    void OnOpenChat();
    void OnConnectionLost();
    void OnConnectionBroken();
    void OnHttpProxyRefused();
    void EndSession();
    // The push-to-talk and voice playback glue takes the voice messages.
    bool ForwardVoiceEvent(CAppEvent* event);
    void ReleaseTalkButton();

    void RepaintDrift();
    bool DriftVisible() const;

    MainDlgOptions m_options;

    // Children.
    CBuddyListWnd* m_buddyList = nullptr;
    CSkinComboBox* m_moodCombo = nullptr;
    CChatRichEdit* m_input = nullptr;
    QWidget* m_adPane = nullptr;
    std::map<int, CSkinButton*> m_buttons;
    // The tray pictures by status code, loaded at their first use.
    mutable std::map<int, QIcon> m_trayIcons;
    CImageList m_largeFaces;
    CImageList m_smallFaces;
    CImageList m_statusIcons;
    QImage m_titleLeft, m_titleMiddle, m_titleRight, m_logo;

    // Session objects.
    std::unique_ptr<ILoginBackend> m_loginBackend;
    std::unique_ptr<CLoginSequence> m_login;
    std::unique_ptr<CMainCommands> m_commands;
    std::unique_ptr<CUpdateDownload> m_update;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<CGlobalHotKey> m_hotKey;
    std::unique_ptr<CIdleTime> m_idle;
    std::unique_ptr<VoiceEngineSlot> m_voice;
    std::unique_ptr<VoiceHost> m_voiceHost;
    std::unique_ptr<CVoiceGlue> m_voiceGlue;
    std::unique_ptr<RouterHost> m_routerHost;
    std::unique_ptr<CMessageRouter> m_router;
    // The recorded length of the window's own push-to-talk (empty: none).
    QString m_voiceProgress;

    // Own status of the window (tray icon): 1, 3, 6, 7, 109 offline.
    int m_status = mainrules::kStatusOffline;

    // Timers by id.
    std::map<MainTimer, std::unique_ptr<QTimer>> m_timers;
    mainrules::CButtonBlink m_buttonBlink;
    mainrules::CTrayBlink m_trayBlink;
    mainrules::CAddressWatch m_addressWatch;
    CAutoAway m_autoAway;
    CInputWatch m_inputWatch;
    qint64 m_lastPollMs = 0;
    int m_pollCount = 0;

    bool m_loggedIn = false;
    bool m_firstRosterDone = false;
    bool m_quietOver = false;
    bool m_layoutNotBuilt = true;
    // The logged-in window stood on screen in this run.
    bool m_shownLoggedIn = false;
    bool m_docked = false;
    bool m_dragging = false;
    QPoint m_dragOffset;
    bool m_closed = false;
    bool m_restarting = false;
    QSize m_designSize;
    CCoreIntake m_intake{[this](CAppEvent* event) { HandleCoreEvent(event); }};
};
