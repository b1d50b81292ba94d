#include "app/client_app.h"

#include "app/app_event.h"
#include "app/bridge_payloads.h"
#include "app/callback_bridge.h"
#include "app/window_messages.h"
#include "inbox_writer.h"
#include "tls_channel.h"

#include "platform/secret_store.h"
#include "uikit/bitmap_file.h"
#include "uikit/bmp_menu.h"
#include "uikit/skin_message_box.h"
#include "uikit/tip_wnd.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_requests.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include <openssl/ssl.h>

#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The name of the program's entries in the secret store.
// The program's name: the secret store's service and the message boxes' caption.
const QString kProgramName = QStringLiteral("Talvex");
const QString kSecretService = kProgramName;
// RGB(244,244,244) as a COLORREF.
constexpr uint32_t kStatusMask = 0x00F4F4F4;

// Descriptors 0 to 2 stay taken, so no socket of the program is ever one of
// them (the library takes socket 0 for "none").
void KeepStandardDescriptors() {
    // F_GETFD fails for a closed descriptor, and open hands out the lowest free number. Going
    // upwards therefore fills each gap exactly: with 0 open and 1 closed, the open for 1 yields 1.
    // It must run before the program opens its first socket.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0) ::open("/dev/null", O_RDWR | O_CLOEXEC);
}

} // namespace

CClientApp::CClientApp(int& argc, char** argv)
    : QApplication(argc, argv), m_setting(DefaultSystemSetting()) {
    // A peer that closes its connection never ends the program: the TLS
    // stream writes with plain write calls.
    std::signal(SIGPIPE, SIG_IGN);
    m_listFont.setFamily(QStringLiteral("Arial"));
    m_listFont.setPixelSize(14);
    m_listFont.setWeight(QFont::Light);
    m_listFont.setStyleHint(QFont::SansSerif);
    CSkinMessageBox::SetCaption(kProgramName);
    installEventFilter(this);
    m_session.SetRemovalListener(
        [this](const std::vector<uint64_t>& ids) { OnMessagesRemoved(ids); });
}

CClientApp::~CClientApp() {
    // What ExitInstance frees, for a run (or a test) that did not reach it;
    // the windows go while the application still exists.
    ExitInstance();
}

int CClientApp::ExitInstance() {
    StopReceiveThreads();
    m_notifyPopups.reset();
    m_popupMenus.reset();
    m_pMainDlg.reset();
    // The last snapshot is on the disk before the program goes.
    m_inboxWriter.reset();
    m_pLoginDlg.reset();
    m_pDriftDlg.reset();
    m_searchResultWnd.reset();
    if (m_pFacePicker) delete m_pFacePicker.data();
    m_pPopupMenu.reset();
    m_pTipWnd.reset();
    ReleaseTls();
    CloseUdpSocket();
    {
        CAgentSession::Hold hold(m_session);
        CloseTunnelSocket(0);
        if (m_session.m_agent) {
            vesk_agent_free(m_session.m_agent);
            m_session.m_agent = nullptr;
        }
    }
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
        m_wakeFd = -1;
    }
    if (m_abortFd >= 0) {
        ::close(m_abortFd);
        m_abortFd = -1;
    }
    if (m_sslCtx) {
        SSL_CTX_free(m_sslCtx);
        m_sslCtx = nullptr;
    }
    if (m_secretStore) m_secretStore->Flush(3000);
    return 0;
}

bool CClientApp::InitInstance() {
    // Sockets need no start-up here.
    KeepStandardDescriptors();
    // The TLS library initialises itself.
    OPENSSL_init_ssl(0, nullptr);

    // The program folder is the executable's; every relative path of the
    // program lies under it.
    m_appDir = QDir(applicationDirPath()).absolutePath() + QLatin1Char('/');
    QDir::setCurrent(m_appDir);
    SetProgramFolder(m_appDir);
    m_service = LoadServiceConfig(m_appDir + QStringLiteral("Config/service.conf"), m_appDir);
    // The TLS context is made by the first stream connection: reading the
    // system's trusted certificates costs more than the rest of the start-up.
    if (!m_secretStore) m_secretStore = MakeKeychainSecretStore(kSecretService);
    setQuitOnLastWindowClosed(false);

    LoadUserList();
    if (!CreateVeskAgent()) return false;
    InitServerAddress();

    // The windows follow in the start-up of the layer above (RunStartup).
    return true;
}

bool CClientApp::CreateVeskAgent() {
    CAgentSession::Hold hold(m_session);
    if (m_session.m_agent) return true;
    vesk_agent* agent = nullptr;
    if (vesk_agent_init(&agent) != 0) {
        if (agent) vesk_agent_free(agent);
        return false;
    }
    m_session.m_agent = agent;
    vesk_agent_set_tick(agent, 1);
    vesk_agent_set_http_header(agent, "fake-proxy: need\r\n");
    vesk_agent_set_userdata(agent, reinterpret_cast<vesk_userdata>(agent));
    vesk_agent_set_source(agent, "pc");
    vesk_agent_set_dispatch_cb(agent, &application_dispatch);
    vesk_agent_set_send_cb(agent, &application_send_message);
    vesk_agent_set_error_cb(agent, &application_s2c_error);
    vesk_agent_set_roster_cb(agent, &application_update_buddy_list);
    vesk_agent_set_message_cb(agent, &OnMessageReceived);
    vesk_agent_set_event_cb(agent, &OnInfoResult);
    vesk_agent_set_presence_cb(agent, &application_presence_status);
    vesk_agent_set_roster_item_cb(agent, &application_status_changed);
    vesk_agent_set_voice_cb(agent, &application_audio_message);
    vesk_agent_set_resource(agent, "vesk");
    vesk_agent_set_options(agent, 1, 1, 2, 0);
    vesk_agent_set_conn_mode(agent, 0);
    vesk_agent_set_http_cb(agent, &OnTransferProgress);
    vesk_agent_set_reset_cb(agent, &CloseTunnelSocket);
    vesk_agent_sms_status(agent, 0);
    return true;
}

int CClientApp::DoMessageBox(const QString& text, unsigned type, unsigned helpId) {
    if (m_messageBox) return m_messageBox(text, type);
    return SkinMessageBox(text, type, helpId);
}

void CClientApp::WinHelp() {
    QDesktopServices::openUrl(QUrl(m_service.portalUrl));
}

bool CClientApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::HelpContents)) {
        WinHelp();
        return true;
    }
    return QApplication::eventFilter(watched, event);
}

bool CClientApp::CheckNotFolder(const QString& path) {
    // Every folder is refused, whatever else is true of it.
    const QFileInfo info(path);
    // A path that does not exist is no folder either and passes.
    if (!info.isDir()) return true;
    DoMessageBox(QStringLiteral("暂时不支持文件夹类型"), kMbOk | kMbIconExclamation);
    return false;
}

void CClientApp::LoadTitleBitmaps() {
    m_titleLeft = LoadBitmapFile(QStringLiteral("SkinBmp\\titleleft.bmp"));
    m_titleRight = LoadBitmapFile(QStringLiteral("SkinBmp\\titleright.bmp"));
    m_titleMiddle = LoadBitmapFile(QStringLiteral("SkinBmp\\titlemiddle.bmp"));
}

void CClientApp::LoadStatusImages(const QString& largeMale, const QString& smallMale,
                                  const QString& largeFemale, const QString& smallFemale) {
    const QString names[4] = {largeMale, smallMale, largeFemale, smallFemale};
    for (int i = 0; i < 4; ++i) {
        const QImage picture = LoadBitmapFile(names[i]);
        CImageList& list = m_statusImages[size_t(i)];
        // The picture is a strip of four images side by side, so one is a quarter of its width:
        // 160 by 40 gives images of 40 by 40. When loading failed, the list stays empty.
        list = CImageList(QSize(picture.width() / 4, picture.height()));
        if (picture.isNull()) continue;
        // The picture twice (images 0-3 and 4-7), then the offline face.
        list.AddStrip(picture, kStatusMask);
        list.AddStrip(picture, kStatusMask);
        // The offline face becomes image 8. Even places in names are the large pictures (0 and 2),
        // odd ones the small (1 and 3).
        list.AddFile(i % 2 == 0 ? QStringLiteral("SkinBmp\\大离线.bmp")
                                : QStringLiteral("SkinBmp\\小离线.bmp"),
                     kStatusMask);
    }
}

void CClientApp::CloseFacePicker() {
    if (m_pFacePicker) delete m_pFacePicker.data();
    m_pFacePicker = nullptr;
}

bool CClientApp::RefreshWindowRect(QWidget* window) {
    if (!window || !window->isVisible()) return false;
    window->update();
    return true;
}

bool HasNoAutoLoginOption(const QStringList& arguments) {
    // The space put in front lets the option match as the first word too, while the space before
    // the option keeps it from matching inside another word.
    return (QLatin1Char(' ') + arguments.join(QLatin1Char(' ')))
        .contains(QLatin1Char(' ') + kNoAutoLoginOption);
}

QStringList RestartArguments(const QStringList& arguments) {
    // The first argument is the program itself, which startDetached gets separately. The option is
    // added only when missing, so repeated restarts do not pile it up.
    QStringList args = arguments.mid(1);
    if (!HasNoAutoLoginOption(arguments)) args << kNoAutoLoginOption;
    return args;
}

void CClientApp::RestartProgram() {
    // Built once: every attempt starts the same command, with the option once.
    const QStringList args = RestartArguments(arguments());
    const QString program = applicationFilePath();
    for (int attempt = 0; attempt < m_restartAttempts; ++attempt) {
        if (QProcess::startDetached(program, args, m_appDir)) break;
        qDebug("restart: the program could not be started (attempt %d)", attempt + 1);
        QThread::msleep(200);
    }
    // The process ends in any case.
    quit();
}

int CClientApp::StreamSocket() const {
    return m_tls ? m_tls->Fd() : -1;
}

bool CClientApp::UseAlternativePort() {
    if (!m_altPort) return false;
    m_remoteport = m_altPort;
    return true;
}

void CClientApp::SetAssignedServer(const std::string& host, uint16_t port) {
    m_remoteip = host;
    m_remoteport = port;
}

void CClientApp::SetConnectBounds(int tlsMs, int dispatchMs) {
    m_tlsTimeoutMs = tlsMs;
    m_dispatchTimeoutMs = dispatchMs;
}

bool CClientApp::HttpRequestOpen() const {
    return m_tunnel.Active();
}

void CClientApp::ApplyOwnProfile(const OwnProfilePayload& p) {
    // The card does not carry the portrait's local file: keep the one fetched.
    QString portraitPath = std::move(m_own.portraitPath);
    m_own = p.profile;
    m_own.portraitPath = std::move(portraitPath);
}

bool CClientApp::OnCoreEvent(CAppEvent* event) {
    if (!event) return false;
    switch (event->Id()) {
    case WM_OWN_PROFILE:
        if (auto* p = event->PayloadAs<OwnProfilePayload>()) ApplyOwnProfile(*p);
        return false;
    case WM_IM_SERVER_ERROR:
        if (auto* p = event->PayloadAs<ServerErrorPayload>()) m_lastError = p->text;
        return false;
    case WM_SHOW_INFO_TEXT:
        if (auto* p = event->PayloadAs<InfoTextPayload>()) DoMessageBox(p->text, p->type);
        return true;
    case WM_HTTP_PROXY_REFUSED:
        // The main window ends the session and brings the login dialog back
        // in front of its message; without one the core says it alone.
        if (m_pMainDlg) return false;
        DoMessageBox(QStringLiteral("HTTP 代理用户信息设置有误，请重新设置！"),
                     kMbOk | kMbIconExclamation);
        return true;
    default:
        return false;
    }
}

bool CClientApp::IsLoggedIn() {
    CAgentSession::Hold hold(m_session);
    return m_session.m_agent && vesk_agent_get_im_status(m_session.m_agent, 0) == 1;
}

bool CClientApp::StreamHasLocalAddress() const {
    if (!m_tls) return false;
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (getsockname(m_tls->Fd(), reinterpret_cast<sockaddr*>(&local), &length) != 0) return false;
    if (local.ss_family == AF_INET) return reinterpret_cast<sockaddr_in*>(&local)->sin_port != 0;
    if (local.ss_family == AF_INET6) return reinterpret_cast<sockaddr_in6*>(&local)->sin6_port != 0;
    return false;
}

CClientApp& theApp() {
    // The cast is unchecked: it holds only while the one application object exists and is a
    // CClientApp.
    return *static_cast<CClientApp*>(QCoreApplication::instance());
}
