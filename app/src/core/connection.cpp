// Connection set-up: the default server and the proxies, HTTP-proxy mode, the
// dispatch exchange and the TLS stream with the UDP voice socket.
#include "app/client_app.h"

#include "app/callback_bridge.h"
#include "app/text_convert.h"
#include "tls_channel.h"

#include "uikit/skin_message_box.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_dispatch.h"

#include <QFile>

#include <openssl/ssl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kDispatchBuffer = 2048;
constexpr int kDispatchReads = 3;
constexpr int kDispatchTimeoutMs = 10000;
const QByteArray kDefaultHttpHeader = "fake-proxy: need\r\n";

} // namespace

bool CClientApp::MakeSslContext() {
    if (m_sslCtx && m_sslCtxCaFile == m_service.caFile) return true;
    if (m_sslCtx) {
        SSL_CTX_free(m_sslCtx);
        m_sslCtx = nullptr;
    }
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) return false;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(ctx);
    if (!m_service.caFile.isEmpty())
        SSL_CTX_load_verify_locations(ctx, QFile::encodeName(m_service.caFile).constData(),
                                      nullptr);
    m_sslCtx = ctx;
    m_sslCtxCaFile = m_service.caFile;
    return true;
}

void CClientApp::ReleaseTls() {
    AgentLock lock(m_agentLock);
    m_tls.reset();
}

void CClientApp::CloseUdpSocket() {
    const int fd = m_udpSocket.exchange(-1);
    {
        AgentLock lock(m_agentLock);
        if (m_pAgent) vesk_agent_set_udp_socket(m_pAgent, 0);
    }
    if (fd >= 0) ::close(fd);
    // A SOCKS5 association ends with its control connection.
    m_udpConn.Client().Cleanup();
}

int CClientApp::InitServerAddress() {
    // A send of a running session may be opening a connection right now.
    AgentLock lock(m_agentLock);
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
    AgentLock lock(m_agentLock);
    if (m_setting.nConnType != kConnHttpProxy) {
        // A login after HTTP-proxy mode runs on the stream again.
        if (m_pAgent) {
            vesk_agent_set_http_mode(m_pAgent, 0);
            vesk_agent_set_http_header(m_pAgent, kDefaultHttpHeader.constData());
        }
        return false;
    }
    if (!m_pAgent) return false;
    vesk_agent_set_http_mode(m_pAgent, 1);
    QByteArray line;
    const QByteArray user(m_setting.szHttpUser, qsizetype(strnlen(m_setting.szHttpUser, 255)));
    const QByteArray password(m_setting.szHttpPassword,
                              qsizetype(strnlen(m_setting.szHttpPassword, 255)));
    if (!BuildProxyAuthorization(user, password, &line)) {
        DoMessageBox(QStringLiteral("HTTP proxy username and password length overflow"),
                     kMbOk | kMbIconExclamation);
        vesk_agent_set_http_header(m_pAgent, kDefaultHttpHeader.constData());
    } else {
        // Without a user no credentials travel, and none of an earlier user.
        vesk_agent_set_http_header(m_pAgent, line.isEmpty() ? kDefaultHttpHeader.constData()
                                                            : line.constData());
    }
    line.fill('\0');
    m_tcpConn.SetTargetHost(m_setting.szHttpHost);
    m_tcpConn.SetTargetPort(m_setting.nHttpPort);
    emit HttpProxyModeStarted();
    return true;
}

void CClientApp::ArmConnect() {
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
    if (!m_pAgent || !number) return -1;
    PrepareDispatch();
    return DispatchExchange(number);
}

int CClientApp::DispatchExchange(const std::string& numberText) {
    if (!m_pAgent) return -1;
    const char* number = numberText.c_str();
    const bool httpMode = m_dispatchHttpMode;
    m_remoteip = "0.0.0.0";
    m_remoteport = 0;
    m_altPort = 0;
    {
        AgentLock lock(m_agentLock);
        const int old = m_tcpSocket.exchange(-1);
        if (old >= 0) ::close(old);
    }
    const int fd = m_tcpConn.BuildSocket(m_connMode);
    if (fd < 0) return -1;
    {
        AgentLock lock(m_agentLock);
        m_tcpSocket = fd;
        ++m_tunnelGeneration;
        vesk_agent_set_socket(m_pAgent, fd);
        m_bPlainSend = true;
        if (httpMode) {
            vesk_agent_set_options(m_pAgent, 0, 1, 2, 0);
            vesk_agent_set_conn_mode(m_pAgent, 2);
        } else {
            vesk_agent_set_options(m_pAgent, 1, 1, 2, 0);
            vesk_agent_set_conn_mode(m_pAgent, 0);
        }
        // In HTTP-proxy mode the agent closes this connection first and the
        // request goes out on a new one, so the reads below take the current
        // socket.
        vesk_agent_dispatch(m_pAgent, number, m_service.clientVersion.c_str(),
                            httpMode ? "a" : "s");
    }

    char reply[kDispatchBuffer] = {};
    int length = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kDispatchTimeoutMs);
    // Three reads bound an answer without a length; a head not yet whole, or
    // one that names its body's length, is read on until the body is there
    // (an HTTP proxy may pass the answer on in many small pieces), within
    // the time-out and the buffer.
    for (int reads = 0; (reads < kDispatchReads || DispatchReplyAwaitsMore(reply)) &&
                        length < kDispatchBuffer - 1;) {
        const int current = m_tcpSocket;
        if (current < 0) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p[2] = {{current, POLLIN, 0}, {m_abortFd, POLLIN, 0}};
        const int ready =
            ::poll(p, m_abortFd >= 0 ? 2 : 1, int(std::max<int64_t>(0, left.count())));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (p[1].revents & POLLIN)) break;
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
        AgentLock lock(m_agentLock);
        vesk_agent_recv(m_pAgent, reply, int(std::strlen(reply)));
        // The exchange is over: its connection is not kept.
        const int done = m_tcpSocket.exchange(-1);
        if (done >= 0) {
            ::shutdown(done, SHUT_RDWR);
            ::close(done);
        }
        m_bPlainSend = false;
    }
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
        AgentLock lock(m_agentLock);
        m_tls = std::move(tls);
        if (m_pAgent) vesk_agent_set_socket(m_pAgent, m_tls->Fd());
    }
    CloseUdpSocket();
    if (m_connMode == kConnSocks4) {
        // No UDP relay through SOCKS4: voice travels as uploaded files.
        AgentLock lock(m_agentLock);
        if (m_pAgent) {
            vesk_agent_set_options(m_pAgent, 0, 1, 2, 0);
            vesk_agent_set_conn_mode(m_pAgent, 2);
        }
        return 0;
    }
    {
        AgentLock lock(m_agentLock);
        if (m_pAgent) {
            vesk_agent_set_options(m_pAgent, 1, 1, 2, 0);
            vesk_agent_set_conn_mode(m_pAgent, 0);
        }
    }
    const int udp = m_udpConn.BuildSocket(m_connMode + 4096);
    if (udp < 0) {
        ReleaseTls();
        return -4;
    }
    m_udpSocket = udp;
    AgentLock lock(m_agentLock);
    if (m_pAgent) vesk_agent_set_udp_socket(m_pAgent, udp);
    return 0;
}
