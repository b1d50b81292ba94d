// Connection set-up: the default server and the proxies, HTTP-proxy mode, the
// dispatch exchange and the TLS stream with the UDP voice socket.
#include "app/client_app.h"

#include "app/callback_bridge.h"
#include "app/text_convert.h"
#include "network_wait.h"
#include "tls_channel.h"

#include "uikit/skin_message_box.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_dispatch.h"

#include <QFile>

#include <openssl/ssl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kDispatchBuffer = 2048;
constexpr int kDispatchReads = 3;
const QByteArray kDefaultHttpHeader = "fake-proxy: need\r\n";

} // namespace

// The context is kept together with the CA path it was built for. A second call with the same path
// returns at once, while a changed path drops the old context and builds another. SSL_CTX_free
// gives up one reference, so a stream still made from the old context keeps it alive.
bool CClientApp::MakeSslContext() {
    if (m_sslCtx && m_sslCtxCaFile == m_service.caFile) return true;
    if (m_sslCtx) {
        SSL_CTX_free(m_sslCtx);
        m_sslCtx = nullptr;
    }
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) return false;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // For a client this makes the handshake fail when the server's certificate chain does not
    // verify.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(ctx);
    // The configured file adds to the system's default certificates and does not replace them.
    if (!m_service.caFile.isEmpty())
        SSL_CTX_load_verify_locations(ctx, QFile::encodeName(m_service.caFile).constData(),
                                      nullptr);
    m_sslCtx = ctx;
    m_sslCtxCaFile = m_service.caFile;
    return true;
}

void CClientApp::ReleaseTls() {
    CAgentSession::Hold hold(m_session);
    m_tls.reset();
}

void CClientApp::CloseUdpSocket() {
    const int fd = m_udpSocket.exchange(-1);
    {
        CAgentSession::Hold hold(m_session);
        if (m_session.m_agent) vesk_agent_set_udp_socket(m_session.m_agent, 0);
    }
    if (fd >= 0) ::close(fd);
    // A SOCKS5 association ends with its control connection.
    m_udpConn.Client().Cleanup();
}

int CClientApp::InitServerAddress() {
    // A send of a running session may be using the connection objects now.
    CAgentSession::Hold hold(m_session);
    for (CProxySocket* conn : {&m_tcpConn, &m_udpConn}) {
        conn->SetTargetHost(m_service.dispatchHost.c_str());
        conn->SetTargetPort(m_service.dispatchPort);
    }
    m_connMode = m_setting.nConnType;
    if ((m_connMode == kConnSocks4 || m_connMode == kConnSocks5) && m_setting.szSocksHost[0]) {
        for (CProxySocket* conn : {&m_tcpConn, &m_udpConn}) {
            conn->SetProxyHost(m_setting.szSocksHost);
            conn->SetProxyPort(m_setting.nSocksPort);
            if (m_connMode == kConnSocks5) {
                conn->SetProxyUser(m_setting.szSocksUser);
                conn->SetProxyPassword(m_setting.szSocksPassword);
            }
        }
    }
    return 1;
}

bool CClientApp::SetupHttpProxy() {
    CAgentSession::Hold hold(m_session);
    vesk_agent* agent = m_session.m_agent;
    if (m_setting.nConnType != kConnHttpProxy) {
        // A login after HTTP-proxy mode runs on the stream again.
        if (agent) {
            vesk_agent_set_http_mode(agent, 0);
            vesk_agent_set_http_header(agent, kDefaultHttpHeader.constData());
        }
        return false;
    }
    if (!agent) return false;
    vesk_agent_set_http_mode(agent, 1);
    QByteArray line;
    const QByteArray user(m_setting.szHttpUser, qsizetype(strnlen(m_setting.szHttpUser, 255)));
    const QByteArray password(m_setting.szHttpPassword,
                              qsizetype(strnlen(m_setting.szHttpPassword, 255)));
    if (!BuildProxyAuthorization(user, password, &line)) {
        DoMessageBox(QStringLiteral("HTTP proxy username and password length overflow"),
                     kMbOk | kMbIconExclamation);
        vesk_agent_set_http_header(agent, kDefaultHttpHeader.constData());
    } else {
        // Without a user no credentials travel, and none of an earlier user.
        vesk_agent_set_http_header(agent, line.isEmpty() ? kDefaultHttpHeader.constData()
                                                         : line.constData());
    }
    line.fill('\0');
    m_tcpConn.SetTargetHost(m_setting.szHttpHost);
    m_tcpConn.SetTargetPort(m_setting.nHttpPort);
    // The connection object's fields, as it keeps them.
    m_tunnel.SetTarget(m_tcpConn.TargetHost(), m_tcpConn.TargetPort());
    emit HttpProxyModeStarted();
    return true;
}

void CClientApp::ArmConnect() {
    m_tunnel.Prepare();
    if (m_abortFd < 0) m_abortFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    uint64_t drained = 0;
    (void)!::read(m_abortFd, &drained, sizeof drained);
}

void CClientApp::AbortConnect() {
    if (m_abortFd < 0) return;
    const uint64_t one = 1;
    (void)!::write(m_abortFd, &one, sizeof one);
}

bool CClientApp::PrepareDispatch() {
    // A session of an earlier login must not read the answer.
    StopReceiveThreads();
    ArmConnect();
    m_dispatchHttpMode = SetupHttpProxy();
    return m_dispatchHttpMode;
}

int CClientApp::DispatchServer(const char* number) {
    if (!m_session.HasAgent() || !number) return -1;
    PrepareDispatch();
    return DispatchExchange(number);
}

int CClientApp::DispatchExchange(const std::string& numberText) {
    if (!m_session.HasAgent()) return -1;
    const char* number = numberText.c_str();
    const bool httpMode = m_dispatchHttpMode;
    m_remoteip = "0.0.0.0";
    m_remoteport = 0;
    m_altPort = 0;
    m_tunnel.Close();
    CheckNoLockHeld("dispatch connect");
    const int fd = httpMode ? m_tunnel.Connect(m_abortFd) : m_tcpConn.BuildSocket(m_connMode);
    if (fd < 0) return -1;
    {
        CAgentSession::Hold hold(m_session);
        vesk_agent* agent = m_session.m_agent;
        m_tunnel.Adopt(fd);
        vesk_agent_set_socket(agent, fd);
        m_bPlainSend = true;
        if (httpMode) {
            vesk_agent_set_options(agent, 0, 1, 2, 0);
            vesk_agent_set_conn_mode(agent, 2);
        } else {
            vesk_agent_set_options(agent, 1, 1, 2, 0);
            vesk_agent_set_conn_mode(agent, 0);
        }
        // The send only queues the request: it is written below, without the
        // lock. In HTTP-proxy mode the agent closes this connection first and
        // the request goes out on a new one, so the reads below take the
        // current connection.
        vesk_agent_dispatch(agent, number, m_service.clientVersion.c_str(), httpMode ? "a" : "s");
    }
    const bool delivered = m_tunnel.Deliver(m_abortFd) != CHttpTunnel::Io::Failed;

    char reply[kDispatchBuffer] = {};
    int length = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_dispatchTimeoutMs);
    // Three reads bound an answer without a length; a head not yet whole, or
    // one that names its body's length, is read on until the body is there
    // (an HTTP proxy may pass the answer on in many small pieces), within
    // the time-out and the buffer.
    for (int reads = 0; delivered && (reads < kDispatchReads || DispatchReplyAwaitsMore(reply)) &&
                        length < kDispatchBuffer - 1;) {
        if (!m_tunnel.Active()) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        int current = -1;
        unsigned generation = 0;
        const CHttpTunnel::Io io = m_tunnel.Wait(int(std::max<int64_t>(0, left.count())), m_abortFd,
                                                 &current, &generation);
        if (io == CHttpTunnel::Io::Stop) break;
        if (io != CHttpTunnel::Io::Readable) {
            if (left.count() <= 0) break;
            continue;
        }
        const ssize_t n =
            ::recv(current, reply + length, size_t(kDispatchBuffer - 1 - length), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        ++reads;
        if (n <= 0) break;
        length += int(n);
        reply[length] = '\0';
        if (DispatchReplyComplete(reply)) break;
    }
    {
        CAgentSession::Hold hold(m_session);
        vesk_agent_recv(m_session.m_agent, reply, int(std::strlen(reply)));
        // The exchange is over: its connection is not kept.
        m_tunnel.Close();
        m_bPlainSend = false;
    }
    // A proxy that took the request and said nothing is no way to the
    // service: the login ends here, with its message, instead of going on
    // to a session nobody answers.
    if (httpMode && length == 0) return -1;
    return 0;
}

int CClientApp::CreateVeskSocket() {
    StopReceiveThreads();
    ArmConnect();
    const int rc = OpenStream();
    if (rc == 1)
        DoMessageBox(QStringLiteral("你输入的Talvex号不存在或者已被禁用！"),
                     kMbOk | kMbIconExclamation);
    return rc;
}

int CClientApp::OpenStream() {
    if (m_remoteip == "0.0.0.0" && m_remoteport == 1) return 1;
    ReleaseTls();
    m_tcpConn.SetTargetHost(m_remoteip.c_str());
    m_tcpConn.SetTargetPort(m_remoteport);
    CheckNoLockHeld("stream connect");
    const int fd = m_connMode == kConnHttpProxy ? -1 : m_tcpConn.BuildSocket(m_connMode);
    if (fd < 0) return -1;
    if (!MakeSslContext()) {
        ::close(fd);
        return CTlsChannel::kBindFailed;
    }
    int error = 0;
    std::unique_ptr<CTlsChannel> tls =
        CTlsChannel::Open(m_sslCtx, fd, m_service.serviceName, m_tlsTimeoutMs, &error, m_abortFd);
    if (!tls) return error;
    {
        CAgentSession::Hold hold(m_session);
        m_tls = std::move(tls);
        if (m_session.m_agent) vesk_agent_set_socket(m_session.m_agent, m_tls->Fd());
    }
    CloseUdpSocket();
    // The connection mode: no UDP relay through SOCKS4, so voice travels as
    // uploaded files there.
    const bool udp = m_connMode != kConnSocks4;
    {
        CAgentSession::Hold hold(m_session);
        if (vesk_agent* agent = m_session.m_agent) {
            vesk_agent_set_options(agent, udp ? 1 : 0, 1, 2, 0);
            vesk_agent_set_conn_mode(agent, udp ? 0 : 2);
        }
    }
    if (!udp) return 0;
    CheckNoLockHeld("voice socket set-up");
    const int socket = m_udpConn.BuildSocket(m_connMode + 4096);
    if (socket < 0) {
        ReleaseTls();
        return -4;
    }
    // Datagrams are sent under the agent lock: a full send buffer drops one
    // instead of waiting for room.
    const int flags = ::fcntl(socket, F_GETFL, 0);
    if (flags >= 0) ::fcntl(socket, F_SETFL, flags | O_NONBLOCK);
    m_udpSocket = socket;
    CAgentSession::Hold hold(m_session);
    if (m_session.m_agent) vesk_agent_set_udp_socket(m_session.m_agent, socket);
    return 0;
}
