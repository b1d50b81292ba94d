#pragma once
// The one application object: it starts the process, owns what lives as long
// as the process (agent, connections, stores, roster, unread list, settings,
// voice engine) and is reached by every window through theApp().

#include "app/account_record.h"
#include "app/agent_session.h"
#include "app/app_context.h"
#include "app/chat_char_format.h"
#include "app/http_tunnel.h"
#include "app/own_profile.h"
#include "app/roster_model.h"
#include "app/search_page.h"
#include "app/service_config.h"
#include "app/system_setting.h"
#include "app/unread_message.h"
#include "app/upper_ptr.h"

#include "platform/secret_store.h"
#include "uikit/image_list.h"
#include "vesksrc/vesk_proxy.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct vesk_agent;
struct ssl_ctx_st;
class CAppEvent;
class CAudioEngine;
class CAmrRecordThread;
class CBmpMenu;
class CDriftDlg;
class CInboxWriter;
class CLoginDlg;
class CMainDlg;
class CNotifyPopups;
class CPopupMenus;
class CTipWnd;
class CTlsChannel;
class QWidget;
struct OwnProfilePayload;

// Shows a message box and gives its result; tests install one that records.
using MessageBoxHandler = std::function<int(const QString& text, unsigned type)>;

// The command-line option that suppresses the automatic login.
inline const QString kNoAutoLoginOption = QStringLiteral("do not auto login");

class CClientApp : public QApplication, public IAppContext {
    Q_OBJECT
  public:
    // Only the defaults: no file, socket or window is touched, so tests can
    // make one without starting the program.
    CClientApp(int& argc, char** argv);
    ~CClientApp() override;

    // --- Start-up, shut-down, restart -------------------------------------

    // The core's start-up: the program folder, the service, the secret store,
    // the remembered accounts and settings, the agent and the server address.
    // False when the program is to end without running its event loop.
    // RunStartup (app/startup.h) runs it, then makes the windows.
    bool InitInstance();
    // After the event loop: stops the threads, frees the TLS context and the
    // agent, lets the secret store finish its writes. Returns the exit code.
    int ExitInstance();
    // Starts the program again with its arguments and "do not auto login"
    // (once), a bounded number of times, then ends the event loop.
    void RestartProgram();

    // Every message box of the program, through the skinned message box.
    int DoMessageBox(const QString& text, unsigned type, unsigned helpId = 0);
    void SetMessageBoxHandler(MessageBoxHandler handler) { m_messageBox = std::move(handler); }
    // Opens the service's web portal: the help key (F1) of every window of
    // the program ends here.
    void WinHelp();
    // False (after "暂时不支持文件夹类型") for a folder.
    bool CheckNotFolder(const QString& path) override;
    void LoadTitleBitmaps();
    // The four status image lists: large male, small male, large female,
    // small female.
    void LoadStatusImages(const QString& largeMale, const QString& smallMale,
                          const QString& largeFemale, const QString& smallFemale);
    // The window repaints when it is shown; false when it is not.
    bool RefreshWindowRect(QWidget* window);

    // Creates the agent and registers the bridge in it.
    bool CreateVeskAgent();

    // The core's share of an event that reached the main window: fills the
    // own profile, keeps the last error, shows the information texts (and,
    // without a main window, the HTTP proxy's refusal). The main window calls it
    // first for every CAppEvent; true when nothing is left to do.
    bool OnCoreEvent(CAppEvent* event);
    void ApplyOwnProfile(const OwnProfilePayload& profile);

    // --- Connection set-up (UI thread) --------------------------------------

    // The default server on both connection objects, the connection type and
    // the SOCKS settings. Returns 1.
    int InitServerAddress();
    // HTTP-proxy mode (connection type 4): false otherwise.
    bool SetupHttpProxy();
    // The dispatch exchange for the number: 0, or -1 when no connection could
    // be opened or, in HTTP-proxy mode, the proxy gave no byte within the
    // bound. Fills m_remoteip, m_remoteport and m_altPort ("0.0.0.0", 0
    // when no usable answer came). PrepareDispatch (UI thread) then
    // DispatchExchange (any thread, waits on the network).
    int DispatchServer(const char* number);
    bool PrepareDispatch();
    int DispatchExchange(const std::string& number);
    // The TLS stream and the UDP voice socket to the assigned server: 0, 1 for
    // the number that does not exist (after its message), -1 TCP, -2 TLS
    // set-up, -3 handshake or certificate, -4 UDP. OpenStream is its network
    // part, without the message, for a worker thread once the receive
    // threads are stopped.
    int CreateVeskSocket();
    int OpenStream();
    // Makes the network waits of DispatchExchange and OpenStream end now
    // (any thread); ArmConnect (before them) takes a stop back.
    void AbortConnect();
    void ArmConnect();

    // Connection type of the current login (kConnDirect ... kConnHttpProxy).
    int ConnectionMode() const { return m_connMode; }
    // The session's voice socket is open (direct and SOCKS5 logins).
    bool HasVoiceSocket() const { return m_udpSocket.load() >= 0; }
    // The session's TLS stream exists.
    bool HasStream() const { return m_tls != nullptr; }
    // The assigned server of the dispatch answer ("0.0.0.0" and 0 when no
    // usable answer came), and its alternative port (0 for none).
    const std::string& AssignedHost() const { return m_remoteip; }
    uint16_t AssignedPort() const { return m_remoteport; }
    uint16_t AlternativePort() const { return m_altPort; }
    // The next stream goes to the alternative port; false when there is none.
    bool UseAlternativePort();
    // The server the next stream opens to, in place of a dispatch answer.
    void SetAssignedServer(const std::string& host, uint16_t port);
    // Bounds of the TLS handshake and of the dispatch answer, in milliseconds.
    void SetConnectBounds(int tlsMs, int dispatchMs);
    int TlsBoundMs() const { return m_tlsTimeoutMs; }
    int DispatchBoundMs() const { return m_dispatchTimeoutMs; }
    // An HTTP-proxy request's connection is open.
    bool HttpRequestOpen() const;

    // --- Receive threads (UI thread; never with the agent lock held) --------

    void StartReceiveThreads();
    // Shuts the sockets down, wakes and joins both threads; after it returns
    // no receive thread runs or posts.
    void StopReceiveThreads();
    bool ReceiveThreadsRunning() const { return m_bRunThreads; }
    // The stream connection's socket (its local and peer addresses); -1 when
    // there is none.
    int StreamSocket() const;

    // --- Settings and stores (UI thread) -------------------------------------

    // The remembered accounts, then the settings. -1 when there is no
    // accounts file (the settings are loaded all the same).
    int LoadUserList();
    // 0, or -1 after "对不起，保存用户列表失败" (the old file stays).
    int SaveUserList();
    void LoadSystemSetting();
    // Stores the drift and main windows' client rectangles, each only when
    // the window was shown in this run (null: that window's stays as
    // stored), then writes.
    void SaveSystemSetting(QWidget* mainWindow, QWidget* driftWindow);
    // Writes m_setting as it is; every settings window saves through here.
    bool WriteSystemSetting();
    // The connection fields to the library's connect function.
    void ApplyProxySettings();

    // "<program folder>ptt/<number>/", or empty without a usable number.
    QString AccountFolder(const std::string& number) const;
    void CreateUserFolders();
    int SaveInbox();
    // The same with the file written off the UI thread: only the snapshot of
    // the inbox is taken under the agent lock (the periodic save).
    void SaveInboxLater();
    int LoadInbox(const std::string& number);
    void LoadUnreadMessages();
    // Messages went from the inbox: their unread records go, the inbox is
    // saved at once (a kill before the next timed save must not bring back
    // entries whose files are gone), and UnreadListChanged is signalled.
    void OnMessagesRemoved(const std::vector<uint64_t>& ids);
    int LoadCharFormat();
    void ApplyAutoStart() override;
    // A blank-free copy of a file to send, under "tempdir/"; the path itself
    // when its name has no blank.
    QString MakeSafeFilePath(const QString& path) override;
    void SaveLoginState() override;

    // An agent exists and its own session's status is 1.
    bool IsLoggedIn();
    // The TLS stream has a local address (its connection stands); UI thread.
    bool StreamHasLocalAddress() const;

    // --- What the windows are given (IAppContext) -----------------------------

    CAgentSession& Session() override { return m_session; }
    int MessageBox(const QString& text, unsigned type, unsigned helpId = 0) override {
        return DoMessageBox(text, type, helpId);
    }
    const QString& ProgramFolder() const override { return m_appDir; }
    const ServiceConfig& Service() const override { return m_service; }
    const OwnProfile& Own() const override { return m_own; }
    const QString& CurrentPassword() const override { return m_curPassword; }
    std::string AccountNumber() override;
    CRosterModel& Roster() override { return m_roster; }
    UnreadList& Unread() override { return m_unreadList; }
    SystemSetting& Settings() override { return m_setting; }
    bool WriteSettings() override { return WriteSystemSetting(); }
    QStringList& InvitedNumbers() override { return m_invitedNumbers; }
    ChatCharFormat& CharFormat() override { return m_charFormat; }
    int SaveCharFormat(const ChatCharFormat* format) override;
    std::vector<SearchPage>& SearchPages() override { return g_searchPages; }
    std::unique_ptr<QWidget>& SearchResultWindow() override { return m_searchResultWnd; }
    QPointer<QWidget>& FacePicker() override { return m_pFacePicker; }
    void CloseFacePicker() override;
    void RefreshAvatarViews(const std::string& identifier) override;

    // The secret store of the passwords (the program's keychain unless a test
    // installs another); null means none is reachable.
    void SetSecretStore(std::unique_ptr<ISecretStore> store);
    ISecretStore* SecretStore() const { return m_secretStore.get(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  signals:
    // The own portrait's local file changed (UI thread).
    void OwnPortraitChanged(const QString& localPath);
    // The HTTP-proxy mode was set up for a login: its keep-alive poll is due.
    void HttpProxyModeStarted();
    // The login state is being saved: the login dialog remembers the account.
    void LoginStateSaving();
    // Records left the unread list outside the main window's routing (UI thread).
    void UnreadListChanged();

  public:
    // The program folder with a trailing '/'; relative paths of the program
    // ("Config/", "SkinBmp/", "ptt/", "data/", "tempdir/") lie under it.
    QString m_appDir;
    ServiceConfig m_service;

  private:
    // Declared before everything that may use the agent, so it goes last.
    CAgentSession m_session;

  public:
    // The windows the start-up makes (app/src/main/startup.cpp).
    UpperPtr<CLoginDlg> m_pLoginDlg;
    UpperPtr<CDriftDlg> m_pDriftDlg;
    UpperPtr<CMainDlg> m_pMainDlg;
    QPointer<QWidget> m_pFacePicker;
    std::unique_ptr<CBmpMenu> m_pPopupMenu;
    std::unique_ptr<CTipWnd> m_pTipWnd;
    // Owned by the main window; null while it has none.
    CAudioEngine* m_pAudioEngine = nullptr;
    CAmrRecordThread* m_pRecordThread = nullptr;

    // Title pictures, and the status image lists of LoadStatusImages.
    QImage m_titleLeft, m_titleRight, m_titleMiddle;
    std::array<CImageList, 4> m_statusImages;
    // Text font of the lists and the drift window.
    QFont m_listFont;

    SystemSetting m_setting;
    // Remembered accounts, most recently used first.
    std::vector<AccountRecord> m_accountList;
    CRosterModel m_roster;
    UnreadList m_unreadList;
    // Result pages of the search being browsed (UI thread).
    std::vector<SearchPage> g_searchPages;
    // The program's one search results window once the first search made it
    // (windows/); it lives as long as the application object.
    std::unique_ptr<QWidget> m_searchResultWnd;
    ChatCharFormat m_charFormat{};

    // The own profile (the own-profile event and the login fill it).
    OwnProfile m_own;
    QString m_curPassword;

    // Size of an offered update package while its download runs, else -1.
    std::atomic<int64_t> m_upgradeSize{-1};
    // QQ and MSN gateway logged-in flags and their companions.
    uint8_t m_gatewayFlags[4] = {0, 0, 0, 0};
    // Text of the last server error (the UI thread keeps it from the event).
    QString m_lastError;
    // Numbers invited by SMS during this run (not stored).
    QStringList m_invitedNumbers;
    // Who gets the commands of the popup menu (popup_menus.h), made at first use.
    UpperPtr<CPopupMenus> m_popupMenus;
    // The online popup and the message popups (notify_dlg.h), made at first use.
    UpperPtr<CNotifyPopups> m_notifyPopups;

  private:
    // The white-box tests of the core's connections reach them directly.
    friend struct CoreTestAccess;

    // --- Connections ----------------------------------------------------------

    // Connection type of the current login: 1 direct, 2 SOCKS4, 3 SOCKS5, 4 HTTP proxy.
    std::atomic<int> m_connMode{kConnDirect};
    CProxySocket m_tcpConn; // stream and dispatch connections
    CProxySocket m_udpConn; // voice datagrams
    ssl_ctx_st* m_sslCtx = nullptr;
    // Bounds of the TLS handshake and of the dispatch answer, in milliseconds.
    int m_tlsTimeoutMs = 10000;
    int m_dispatchTimeoutMs = 10000;
    // The TLS stream of the session; once the TCP receive thread runs, only
    // that thread reads and writes it.
    std::unique_ptr<CTlsChannel> m_tls;
    // The plain connections of the dispatch exchange and of the HTTP-proxy
    // requests.
    CHttpTunnel m_tunnel;
    std::atomic<int> m_udpSocket{-1};
    // While set the send callback writes stream data to the plain socket.
    std::atomic<bool> m_bPlainSend{true};
    // The assigned server of the dispatch answer.
    std::string m_remoteip;
    uint16_t m_remoteport = 0;
    uint16_t m_altPort = 0;

  private:
    friend struct CoreBridge;

    void ReceiveThreadTcp();
    void ReceiveThreadUdp();
    void ReceiveHttpProxy();
    void ReceiveTls();
    // Posts an event of a receive thread unless the threads were stopped.
    bool PostFromThread(int id);
    // Waits on the wake-up of the threads at most ms; false when told to stop.
    bool WaitWake(int ms);
    void ReleaseTls();
    void CloseUdpSocket();
    bool MakeSslContext();
    void LoadAccountSecrets();
    void StoreAccountSecrets();
    // This program folder's secrets: keys under the folder's identifier
    // (Config/secrets.id, written with the first secret kept).
    void LoadFolderId();
    void EnsureFolderId();
    bool StoreFolderId();
    QString FolderSecretKey(const QString& name) const;
    ISecretStore::ReadResult ReadSecret(const QString& name, QString* secret);
    void WriteSecret(const QString& name, const QString& secret);
    // Removes only what this folder stored or took over.
    void RemoveSecret(const QString& name);
    void ReadSecretField(const QString& name, char* field, size_t size);
    void StoreSecretField(const QString& name, const char* field, size_t size);
    // Once per run: a password to keep found no store.
    void TellSecretsNotKept();
    bool SecretStoreReachable(const QString& name);
    // The account just used keeps its password: tells when no store takes it.
    void CheckRememberedPasswordKept();

    MessageBoxHandler m_messageBox;
    // The CA file the TLS context trusts besides the system's.
    QString m_sslCtxCaFile;
    std::unique_ptr<ISecretStore> m_secretStore;
    QString m_folderId;
    QString m_folderIdDir; // the program folder the identifier belongs to
    bool m_folderIdStored = false;
    // Secret names this folder keeps in the store, and names of the shared
    // form read before the folder had an identifier (moved at the next save).
    std::set<QString> m_storedSecrets;
    std::set<QString> m_legacySecrets;
    bool m_toldSecretsNotKept = false;

    std::unique_ptr<CInboxWriter> m_inboxWriter;
    std::thread m_hTcpThread;
    std::thread m_hUdpThread;
    std::atomic<bool> m_bRunThreads{false};
    std::atomic<bool> m_tcpThreadRunning{false};
    // Taken to post and to stop, so no post follows a stop.
    std::mutex m_postMutex;
    // Wakes both threads (eventfd); made with the threads.
    int m_wakeFd = -1;
    // Ends the connection set-up's waits (eventfd); made by the first login.
    int m_abortFd = -1;
    // Set by PrepareDispatch for the exchange that follows.
    bool m_dispatchHttpMode = false;
    int m_restartAttempts = 3;
};

// The application object; valid while one exists.
CClientApp& theApp();

// Whether the command line suppresses the automatic login: the option
// appears anywhere in the arguments joined by blanks.
bool HasNoAutoLoginOption(const QStringList& arguments);
// The arguments of a restart: the program's own (without the program
// itself) and the option, added once.
QStringList RestartArguments(const QStringList& arguments);
