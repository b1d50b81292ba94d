// The main window's life: construction and initialisation, the login it runs
// (by hand or automatic), the logged-in layout, hiding and showing, and the
// close routine.
#include "main/main_dlg.h"

#include "app/app_event.h"
#include "app/chat_opener.h"
#include "app/client_app.h"
#include "app/command_ids.h"
#include "app/sound_player.h"
#include "app/text_convert.h"
#include "main/buddy_list_wnd.h"
#include "main/login_dlg.h"
#include "main/login_rules.h"
#include "main/voice_glue.h"
#include "notify/drift_dlg.h"
#include "notify/notify_dlg.h"
#include "platform/global_hotkey.h"
#include "platform/idle_time.h"
#include "uikit/bitmap_file.h"
#include "uikit/chat_rich_edit.h"
#include "uikit/skin_button.h"
#include "uikit/skin_combo_box.h"
#include "uikit/skin_message_box.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "voice/audio_engine.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QtDebug>

// The core's calls a login makes, and the main window's timers.
class CMainDlg::LoginBackend : public ILoginBackend {
  public:
    explicit LoginBackend(CMainDlg& main) : m_main(main) {}

    int ConnectionType() override {
        CClientApp& app = theApp();
        app.InitServerAddress();
        return app.m_setting.nConnType;
    }
    void PrepareAgent(const std::string& number, const std::string& password) override {
        CClientApp& app = theApp();
        app.Session().Call([&](vesk_agent* agent) {
            if (!agent) return;
            vesk_agent_set_config(agent, 0, number.c_str());
            vesk_agent_set_config2(agent, 0, password.c_str());
            vesk_agent_set_server(agent, app.m_service.dispatchHost.c_str(),
                                  app.m_service.dispatchPort);
            vesk_agent_set_flags(agent, 1, 2);
        });
    }
    void PrepareDispatch() override { theApp().PrepareDispatch(); }
    int DispatchServer(const std::string& numberWithDomain) override {
        return theApp().DispatchExchange(numberWithDomain);
    }
    void SetAgentNumber(const std::string& number) override {
        theApp().Session().Call([&](vesk_agent* agent) {
            if (agent) vesk_agent_set_config(agent, 0, number.c_str());
        });
    }
    void PrepareStream() override {
        theApp().StopReceiveThreads();
        theApp().ArmConnect();
    }
    int CreateVeskSocket() override { return theApp().OpenStream(); }
    void AbortConnect() override { theApp().AbortConnect(); }
    bool UseAlternativePort() override { return theApp().UseAlternativePort(); }
    void StartSessionTimers() override {
        m_main.SetTimer(MainTimer::AgentTick, 1000);
        m_main.SetTimer(MainTimer::InboxSave, 60000);
        m_main.SetTimer(MainTimer::InputWatch, 1000);
    }
    void ClearPreviousSession() override {
        // Loading the inbox again frees every message record: nothing may
        // still point at one.
        theApp().m_unreadList.clear();
        m_main.m_router->DeleteChatWindows();
        if (m_main.m_update) m_main.m_update->Shutdown();
        m_main.update();
        if (m_main.DriftVisible()) theApp().m_pDriftDlg->Refresh();
    }
    void LoadInbox(const std::string& number) override { theApp().LoadInbox(number); }
    void LoadUnreadMessages() override {
        theApp().LoadUnreadMessages();
        if (!theApp().m_unreadList.empty()) m_main.StartBlinking();
    }
    void StartReceiveThreads() override { theApp().StartReceiveThreads(); }
    void SetEncryption(int connectionType) override {
        theApp().Session().Call([connectionType](vesk_agent* agent) {
            if (!agent) return;
            if (connectionType == kConnHttpProxy)
                vesk_agent_set_encryption(agent, 0);
            else if (connectionType == kConnDirect)
                vesk_agent_set_encryption(agent, 1);
        });
    }
    int Login(const std::string& number, const std::string& password, bool invisible) override {
        CClientApp& app = theApp();
        return app.Session().Login(number, password, app.m_service.clientVersion, invisible);
    }
    void AbandonSession() override {
        theApp().StopReceiveThreads();
        m_main.StopSessionTimers();
    }
    int MessageBox(const QString& text, unsigned type) override {
        return theApp().DoMessageBox(text, type);
    }

  private:
    CMainDlg& m_main;
};

// What the voice glue needs of the window.
class CMainDlg::VoiceHost : public IVoiceGlueHost {
  public:
    explicit VoiceHost(CMainDlg& main) : m_main(main) {}
    QWidget* Window() override { return &m_main; }
    const BuddyRecord* SelectedBuddy() override { return m_main.SelectedBuddy(); }
    void ReleasePttButton() override { m_main.ReleaseTalkButton(); }
    void SetProgressText(const QString& text) override {
        m_main.m_voiceProgress = text;
        m_main.update();
    }
    // A voice message's record takes the way of every incoming message.
    void DeliverMessage(std::unique_ptr<UnreadMessage> record) override {
        m_main.m_router->Route(std::move(record));
    }

  private:
    CMainDlg& m_main;
};

// What the router needs of the window.
class CMainDlg::RouterHost : public IRouterHost {
  public:
    explicit RouterHost(CMainDlg& main) : m_main(main) {}
    QWidget* Window() override { return &m_main; }
    void OnUnreadAdded() override {
        if (CSkinButton* b = m_main.Button(kIdNewMessageButton)) b->show();
        m_main.update();
        m_main.StartBlinking();
        m_main.RepaintDrift();
    }
    void OnUnreadTaken() override {
        RepaintViews();
        if (theApp().m_unreadList.empty()) m_main.SetTrayIcon(m_main.m_status);
    }
    void RepaintViews() override {
        m_main.RepaintDrift();
        m_main.update();
    }
    CUpdateDownload& Update() override { return *m_main.m_update; }

  private:
    CMainDlg& m_main;
};

CMainDlg::CMainDlg(QWidget* parent, MainDlgOptions options)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::Tool),
      m_options(std::move(options)), m_voice(std::make_unique<VoiceEngineSlot>()) {
    setWindowTitle(QStringLiteral("Talvex"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setAcceptDrops(true);
    m_designSize = QSize(mainrules::kDesignWidth, mainrules::kDesignHeight);
    m_loginBackend = std::make_unique<LoginBackend>(*this);
    m_login = std::make_unique<CLoginSequence>(*m_loginBackend, *this);
    m_commands = std::make_unique<CMainCommands>(*this);
    m_update = std::make_unique<CUpdateDownload>(*this);
    m_voiceHost = std::make_unique<VoiceHost>(*this);
    m_voiceGlue = std::make_unique<CVoiceGlue>(*m_voiceHost);
    m_routerHost = std::make_unique<RouterHost>(*this);
    m_router = std::make_unique<CMessageRouter>(*m_routerHost, theApp(), theApp().m_unreadList);
    // Records dropped with their removed messages: the count and blinking follow.
    connect(&theApp(), &CClientApp::UnreadListChanged, this, [this] {
        update();
        if (CDriftDlg* drift = theApp().m_pDriftDlg.get()) drift->update();
    });
    m_titleLeft = LoadBitmapFile(QStringLiteral("SkinBmp\\主界面标题栏左.bmp"));
    m_titleMiddle = LoadBitmapFile(QStringLiteral("SkinBmp\\主界面标题栏中.bmp"));
    m_titleRight = LoadBitmapFile(QStringLiteral("SkinBmp\\主界面标题栏右.bmp"));
    m_logo = LoadBitmapFile(QStringLiteral("SkinBmp\\Norvia图标.bmp"));
    MakeTimers();
}

CMainDlg::~CMainDlg() {
    // The event target is reset only while it is still this window, so a target set by another
    // object survives. The chat opener captured this window and must go in any case. After
    // CloseApp, the cancel and shutdown below run a second time.
    if (EventTarget() == this) SetEventTarget(nullptr);
    SetChatWindowOpener(nullptr);
    m_login->Cancel();
    m_update->Shutdown();
    for (auto& [id, timer] : m_timers)
        timer->stop();
    DestroyWindowParts();
}

// Sets the window up before any login: targets and tray first, then voice, login dialog and hot
// key, and the automatic login last because it relies on them. The result is always true.
bool CMainDlg::OnInitDialog() {
    CClientApp& app = theApp();
    SetEventTarget(this);
    // The multi-person windows open one-to-one chats through the registry here.
    SetChatWindowOpener([this](const BuddyRecord& buddy) { OpenChatWindowFor(buddy); });
    InitTrayIcon();

    // Before a login: no size, no caption, no task-bar button.
    setGeometry(0, 0, 0, 0);
    hide();
    setWindowIcon(StatusToIcon(mainrules::kStatusOnline));
    UpdateStatusImages();

    // The slot keeps owning the engine; the application and the glue get plain pointers, which
    // DestroyWindowParts takes back before the engine is released. Devices given in the options
    // take the place of the ALSA ones.
    if (m_options.voiceEngine) {
        InitVoiceEngine(*m_voice, m_options.audioDevices ? m_options.audioDevices
                                                         : voice::CreateAlsaDevices());
        app.m_pAudioEngine = m_voice->engine.get();
        m_voiceGlue->AttachEngine(m_voice->engine.get());
    }

    if (CLoginDlg* login = app.m_pLoginDlg.get()) {
        login->SetMainWnd(this);
        login->show();
        login->raise();
        login->activateWindow();
    }

    if (m_options.hotKey) {
        // The hot key is Alt+Z. The connection has this window as its context, so Qt drops it when
        // the window is destroyed.
        m_hotKey = std::make_unique<CGlobalHotKey>();
        connect(m_hotKey.get(), &CGlobalHotKey::Activated, this, [this](int id) {
            if (id == kHotKeyId) OnHotKey();
        });
        m_hotKey->Register(kHotKeyId, platform::kModAlt, 'z');
    }
    m_idle = std::make_unique<CIdleTime>();

    // Needs both the option and the rule's consent, which depends on the stored accounts and the
    // command-line arguments.
    if (m_options.autoLogin && loginrules::ShouldAutoLogin(app.m_accountList, app.arguments()))
        StartAutoLogin();
    return true;
}

// Takes the first stored account, so the list must not be empty; OnInitDialog asks ShouldAutoLogin
// before it calls this. The dialog is hidden first and comes back through OnLoginFailed when that
// is told to show it.
void CMainDlg::StartAutoLogin() {
    CClientApp& app = theApp();
    const AccountRecord& first = app.m_accountList.front();
    if (CLoginDlg* login = app.m_pLoginDlg.get()) login->hide();
    StartLogin(loginrules::NumberOf(first), loginrules::PasswordOf(first),
               first.invisibleLogin != 0, true);
}

bool CMainDlg::StartLogin(const QString& number, const QString& password, bool invisible,
                          bool automatic) {
    // One login at a time, and none once CloseApp has begun; false means that nothing was started
    // and no state was changed.
    if (m_closed || m_login->Running()) return false;
    CLoginSequence::Request r;
    r.number = number.toStdString();
    r.password = password.toStdString();
    r.invisible = invisible;
    r.automatic = automatic;
    // Reset before the start, so that the first buddy list of the new session counts as the first
    // again.
    m_firstRosterDone = false;
    return m_login->Start(r);
}

bool CMainDlg::LoginRunning() const {
    return m_login->Running();
}

void CMainDlg::OnDispatched(const QString& number) {
    if (CLoginDlg* login = theApp().m_pLoginDlg.get()) login->ShowDispatchedNumber(number);
}

// The status text is cleared in either case. Only with showDialog does the main window give way to
// the dialog; otherwise both windows stay as they are.
void CMainDlg::OnLoginFailed(bool showDialog) {
    CLoginDlg* login = theApp().m_pLoginDlg.get();
    if (!login) return;
    login->SetStatusText(QString());
    if (showDialog) {
        hide();
        login->show();
        login->raise();
        login->activateWindow();
    }
}

// An automatic login only puts the dialog away here. A later login by hand finds the layout
// already built and does not raise the window again.
void CMainDlg::OnLoginSent(bool automatic) {
    if (CLoginDlg* login = theApp().m_pLoginDlg.get()) {
        login->SetStatusText(QString());
        login->hide();
    }
    // By hand the window comes up now; the buddy list fills it when it comes.
    if (!automatic && m_layoutNotBuilt) {
        ShowLoggedInUI();
        showNormal();
        raise();
        activateWindow();
    }
}

// Unlike OnLoginFailed, this leaves the main window as it is.
void CMainDlg::ShowLoginDialog() {
    if (CLoginDlg* login = theApp().m_pLoginDlg.get()) {
        login->SetStatusText(QString());
        login->show();
        login->raise();
        login->activateWindow();
    }
}

void CMainDlg::ShowLoggedInUI() {
    if (!m_layoutNotBuilt) return;
    CClientApp& app = theApp();
    hide();
    // A window of the task bar from now on.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    app.LoadStatusImages(
        QStringLiteral("SkinBmp\\male-L.bmp"), QStringLiteral("SkinBmp\\male-S.bmp"),
        QStringLiteral("SkinBmp\\female-L.bmp"), QStringLiteral("SkinBmp\\female-S.bmp"));
    m_layoutNotBuilt = false;

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
    const mainrules::Placement place =
        mainrules::PlaceMainWindow(app.m_setting.rcMain, work, m_designSize);
    if (place.store)
        app.m_setting.rcMain =
            RectRecord{place.rect.left(), place.rect.top(), place.rect.left() + place.rect.width(),
                       place.rect.top() + place.rect.height()};
    setMinimumSize(mainrules::kMinWidth, mainrules::kMinHeight);
    setGeometry(place.rect);

    CreateSkinButtons();
    m_buddyList = new CBuddyListWnd(app.m_roster, this);
    m_buddyList->SetImageLists(app.m_statusImages, m_smallFaces, m_largeFaces);
    connect(m_buddyList, &CBuddyListWnd::OpenChatRequested, this, &CMainDlg::OnOpenChat,
            Qt::QueuedConnection);
    connect(m_buddyList, &CBuddyListWnd::BuddyListChanged, this, &CMainDlg::PostBuddyListChanged);
    app.m_roster.SetLayoutChanged([this] {
        if (m_buddyList) m_buddyList->Relayout();
    });
    m_buddyList->show();
    // The tab reaches 3 pixels into the list's left edge: it is drawn over it.
    if (QWidget* tab = m_buttons.count(kIdContactsTab) ? m_buttons[kIdContactsTab] : nullptr)
        tab->raise();
    PlaceControls();

    if (CDriftDlg* drift = app.m_pDriftDlg.get()) {
        drift->SetCommandTarget(this);
        drift->Create();
        drift->hide();
    }
    SetTimer(MainTimer::AddressWatch, 100);
}

// --- Hiding and showing ----------------------------------------------------------

bool CMainDlg::TrayAvailable() const {
    return m_tray && QSystemTrayIcon::isSystemTrayAvailable();
}

void CMainDlg::HideMainWindow() {
    hide();
    // Without a tray the drift window keeps the program reachable.
    if (m_loggedIn && !TrayAvailable() && !DriftVisible()) ShowDriftWindow();
}

void CMainDlg::ShowMainWindow() {
    // Before the layout is built the window has no size or controls, so a request to show it is
    // ignored.
    if (m_layoutNotBuilt) return;
    showNormal();
    raise();
    activateWindow();
}

void CMainDlg::ShowDriftWindow() {
    CDriftDlg* drift = theApp().m_pDriftDlg.get();
    if (!drift) return;
    if (!drift->IsCreated()) {
        drift->SetCommandTarget(this);
        drift->Create();
    }
    drift->ShowDrift();
}

void CMainDlg::HideDriftWindow() {
    if (CDriftDlg* drift = theApp().m_pDriftDlg.get()) drift->hide();
}

bool CMainDlg::DriftVisible() const {
    CDriftDlg* drift = theApp().m_pDriftDlg.get();
    return drift && drift->IsCreated() && drift->isVisible();
}

void CMainDlg::RepaintDrift() {
    if (DriftVisible()) theApp().m_pDriftDlg->Refresh();
}

void CMainDlg::SetTopmost(bool topmost) {
    // Changing a window flag makes Qt hide the window, so its visibility is noted first and
    // restored afterwards. A hidden window stays hidden.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    if (shown) show();
}

void CMainDlg::closeEvent(QCloseEvent* event) {
    // Closing never ends the program: the window hides behind the drift window.
    event->ignore();
    // Once logged in, the drift window is shown whether or not there is a tray, unlike in
    // HideMainWindow. It is hidden first, so that it is shown afresh even if it was already
    // visible.
    hide();
    if (m_loggedIn) {
        HideDriftWindow();
        ShowDriftWindow();
    }
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && m_moodCombo && watched == m_moodCombo)
        m_commands->OnMoodPhraseChanged(m_moodCombo->currentText());
    return QWidget::eventFilter(watched, event);
}

void CMainDlg::showEvent(QShowEvent* event) {
    if (!m_layoutNotBuilt) m_shownLoggedIn = true;
    QWidget::showEvent(event);
}

void CMainDlg::changeEvent(QEvent* event) {
    // A minimise request hides the window.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        // The minimised bit is removed before hiding, so the window does not come back minimised.
        // The state change this causes no longer carries the bit and does not enter this branch
        // again.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        HideMainWindow();
    }
    QWidget::changeEvent(event);
}

// --- Commands and the host ------------------------------------------------------------

void CMainDlg::OnCommand(int id) {
    // Commands that still arrive after CloseApp, such as queued ones, are dropped.
    if (m_closed) return;
    m_commands->OnCommand(id);
}

const BuddyRecord* CMainDlg::SelectedBuddy() {
    return m_buddyList ? m_buddyList->SelectedBuddy() : nullptr;
}

void CMainDlg::SetOwnStatus(int command) {
    ApplyStatus(command);
}

void CMainDlg::OpenMultiChatWindow(const std::string& clusterId) {
    m_router->OpenMultiChatWindow(clusterId, nullptr);
}

void CMainDlg::ClearInput() {
    if (m_input) m_input->Clear();
}

// Carries over what the format holds and keeps the current font for the rest: an empty face name
// or a height of 0 or less changes nothing. Heights are in twips, 20 to a point, so 200 gives 10
// points.
void CMainDlg::ApplyInputFormat(const ChatCharFormat& format) {
    if (!m_input) return;
    QFont font = m_input->font();
    const QString face = FromGbkField(format.szFaceName, sizeof format.szFaceName);
    if (!face.isEmpty()) font.setFamily(face);
    if (format.yHeight > 0) font.setPointSizeF(format.yHeight / 20.0);
    font.setBold(format.dwEffects & kCfeBold);
    font.setItalic(format.dwEffects & kCfeItalic);
    font.setUnderline(format.dwEffects & kCfeUnderline);
    m_input->setFont(font);
}

void CMainDlg::InsertInputPicture(const QString& path) {
    if (m_input) m_input->InsertImageFile(path, 0);
}

QPoint CMainDlg::EmoticonAnchor() {
    CSkinButton* b = Button(kIdEmoticonButton);
    // Before the buttons exist the window's own top-left corner serves as the anchor.
    return b ? b->mapToGlobal(QPoint(0, 0)) : mapToGlobal(QPoint(0, 0));
}

void CMainDlg::SetLoginPassword(const QString& password) {
    if (CLoginDlg* login = theApp().m_pLoginDlg.get()) login->SetPassword(password);
}

bool CMainDlg::SaveCharFormat(const ChatCharFormat& format) {
    // The store reports success as 0, which is turned into true here.
    return theApp().SaveCharFormat(&format) == 0;
}

void CMainDlg::SaveUserList() {
    theApp().SaveUserList();
}

void CMainDlg::ApplyAutoStart() {
    theApp().ApplyAutoStart();
}

void CMainDlg::RestartProgram() {
    // Once per process, however many paths ask for it.
    if (m_restarting) return;
    m_restarting = true;
    // A restart function in the options replaces the application's own restart.
    if (m_options.restart)
        m_options.restart();
    else
        theApp().RestartProgram();
}

int CMainDlg::MessageBox(const QString& text, unsigned type) {
    return theApp().DoMessageBox(text, type);
}

void CMainDlg::SaveInbox() {
    CClientApp& app = theApp();
    const int count = app.Session().Call(
        [](vesk_agent* agent) { return agent ? vesk_agent_inbox_count(agent) : 0; });
    if (count > 0) app.SaveInbox();
}

// --- The end ----------------------------------------------------------------------

void CMainDlg::StopSessionTimers() {
    for (MainTimer id : {MainTimer::HttpPoll, MainTimer::AgentTick, MainTimer::InboxSave,
                         MainTimer::AutoAway, MainTimer::InputWatch})
        KillTimer(id);
}

void CMainDlg::CloseApp() {
    if (m_closed) return;
    m_closed = true;
    CClientApp& app = theApp();
    m_login->Cancel();
    // Nothing of the session may arrive while the windows go.
    app.StopReceiveThreads();
    m_update->Shutdown();
    m_router->MarkQueuedUnread();
    app.SaveLoginState();
    CDriftDlg* drift = app.m_pDriftDlg.get();
    app.SaveSystemSetting(m_shownLoggedIn ? this : nullptr,
                          drift && drift->ShownInRun() ? drift : nullptr);
    app.SaveUserList();
    if (CLoginDlg* login = app.m_pLoginDlg.release()) {
        // The close button of the dialog may be what runs this.
        login->hide();
        login->deleteLater();
    }
    if (m_tray) m_tray->hide();
    // The windows' workers go before their windows and before the agent.
    WindowFactory().StopWorkers();
    m_router->DeleteChatWindows();
    if (m_hotKey) m_hotKey->Unregister();
    StopSessionTimers();
    KillTimer(MainTimer::AddressWatch);
    NotifyPopups().CloseAll();
    HideDriftWindow();
    hide();
    QCoreApplication::quit();
}

void CMainDlg::DestroyWindowParts() {
    if (m_tray) m_tray->hide();
    WindowFactory().StopWorkers();
    // Nothing may use the engine once it goes.
    m_voiceGlue->DetachEngine();
    CClientApp* app = qobject_cast<CClientApp*>(QCoreApplication::instance());
    if (app && app->Session().HasAgent()) SaveInbox();
    if (app && app->m_pAudioEngine == m_voice->engine.get()) app->m_pAudioEngine = nullptr;
    if (app && m_buddyList) app->m_roster.SetLayoutChanged(nullptr);
    ReleaseVoiceEngine(*m_voice);
    m_router->DeleteChatWindows();
}
