// The two receive threads: the stream (TLS, or in HTTP-proxy mode the
// requests' connections and their replies) and the UDP voice socket. Each
// waits on its socket and on the wake-up of StopReceiveThreads without the
// agent lock, feeds the agent under it, and posts what the UI thread must know.
#include "app/client_app.h"

#include "app/app_event.h"
#include "app/callback_bridge.h"
#include "app/window_messages.h"
#include "network_wait.h"
#include "tls_channel.h"

#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_stanza.h"
#include "vesksrc/vesk_voice.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The buffers are one byte larger, 8192, to leave room for a terminator after a full read.
constexpr int kReadSize = 8191;
constexpr int kStreamWaitMs = 200;
// Empty reads in a row before the proxy connection counts as lost. With a pause of 210 ms after
// each, that is about 6 seconds; any data starts the count again.
constexpr int kEmptyReadsLost = 30;
constexpr int kHeadLimit = 4096;

} // namespace

// StopReceiveThreads clears m_bRunThreads under the same mutex, so once it has done so no further
// event is posted by a receive thread.
bool CClientApp::PostFromThread(int id) {
    std::lock_guard<std::mutex> lock(m_postMutex);
    return m_bRunThreads && PostAppEvent(id);
}

bool CClientApp::WaitWake(int ms) {
    CheckNoLockHeld("receive thread pause");
    pollfd p = {m_wakeFd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, ms);
    } while (ready < 0 && errno == EINTR);
    return ready == 0 && m_bRunThreads;
}

void CClientApp::StartReceiveThreads() {
    StopReceiveThreads();
    m_tunnel.Prepare();
    if (m_wakeFd < 0) m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    uint64_t drained = 0;
    (void)!::read(m_wakeFd, &drained, sizeof drained);
    m_bRunThreads = true;
    m_tcpThreadRunning = true;
    m_hTcpThread = std::thread(&CClientApp::ReceiveThreadTcp, this);
    // Without a UDP socket (SOCKS4, HTTP proxy) there is nothing to read.
    if (m_connMode != kConnSocks4 && m_udpSocket >= 0)
        m_hUdpThread = std::thread(&CClientApp::ReceiveThreadUdp, this);
}

void CClientApp::StopReceiveThreads() {
    const bool running = m_hTcpThread.joinable() || m_hUdpThread.joinable();
    {
        std::lock_guard<std::mutex> lock(m_postMutex);
        m_bRunThreads = false;
    }
    if (!running) return;
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        (void)!::write(m_wakeFd, &one, sizeof one);
    }
    // Blocked reads return; the threads see the wake-up at their next wait
    // (the HTTP-proxy connections wait on it too, a connect included).
    if (m_tls) m_tls->Shutdown();
    if (m_udpSocket >= 0) ::shutdown(m_udpSocket, SHUT_RDWR);
    if (m_hTcpThread.joinable()) m_hTcpThread.join();
    if (m_hUdpThread.joinable()) m_hUdpThread.join();
    m_tcpThreadRunning = false;
    if (m_connMode == kConnHttpProxy) m_tunnel.Close();
}

void CClientApp::ReceiveThreadTcp() {
    if (m_connMode == kConnHttpProxy)
        ReceiveHttpProxy();
    else
        ReceiveTls();
    m_tcpThreadRunning = false;
}

void CClientApp::ReceiveTls() {
    CTlsChannel* tls = m_tls.get();
    if (!tls) return;
    char buffer[kReadSize + 1];
    while (m_bRunThreads) {
        int got = 0;
        switch (tls->Pump(buffer, kReadSize, &got, kStreamWaitMs, m_wakeFd)) {
        case CTlsChannel::Io::Stop:
            return;
        case CTlsChannel::Io::Lost:
            PostFromThread(WM_CONNECTION_LOST);
            return;
        case CTlsChannel::Io::Nothing:
            break;
        case CTlsChannel::Io::Data: {
            buffer[got] = '\0';
            CAgentSession::Hold hold(m_session);
            if (m_session.m_agent) vesk_agent_recv(m_session.m_agent, buffer, got);
            break;
        }
        }
    }
}

void CClientApp::ReceiveHttpProxy() {
    char buffer[kReadSize + 1];
    int emptyReads = 0;
    // The response head of the current connection: the proxy's refusal is
    // looked for there only, never in a body.
    unsigned headGeneration = ~0u;
    QByteArray head;
    bool headDone = false;
    while (m_bRunThreads) {
        // The request the send queued: its connection is opened and the
        // request written here, never under the agent lock.
        int opened = -1;
        switch (m_tunnel.Deliver(m_wakeFd, &opened)) {
        case CHttpTunnel::Io::Stop:
            return;
        case CHttpTunnel::Io::Connected: {
            CAgentSession::Hold hold(m_session);
            if (m_session.m_agent) vesk_agent_set_socket(m_session.m_agent, opened);
            break;
        }
        default:
            break;
        }
        int fd = -1;
        unsigned generation = 0;
        const CHttpTunnel::Io io = m_tunnel.Wait(kStreamWaitMs, m_wakeFd, &fd, &generation);
        if (io == CHttpTunnel::Io::Stop) return;
        if (io != CHttpTunnel::Io::Readable) continue;
        bool refused = false;
        bool lost = false;
        {
            CAgentSession::Hold hold(m_session);
            // The library may have reset (and the send queued the next
            // request) meanwhile; only the current connection is read.
            if (!m_tunnel.IsCurrent(generation)) continue;
            const ssize_t n = ::recv(fd, buffer, kReadSize, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            if (n > 0) {
                if (headGeneration != generation) {
                    headGeneration = generation;
                    head.clear();
                    headDone = false;
                }
                if (!headDone) {
                    head.append(buffer, qsizetype(std::min<ssize_t>(n, kHeadLimit)));
                    const qsizetype end = head.indexOf("\r\n\r\n");
                    if (end >= 0) head.truncate(end);
                    headDone = end >= 0 || head.size() >= kHeadLimit;
                    refused = IsProxyUnauthorized(head);
                }
                if (!refused) {
                    emptyReads = 0;
                    buffer[n] = '\0';
                    if (m_session.m_agent) vesk_agent_recv(m_session.m_agent, buffer, int(n));
                }
            } else {
                lost = ++emptyReads >= kEmptyReadsLost;
            }
        }
        if (refused) {
            PostFromThread(WM_HTTP_PROXY_REFUSED);
            return;
        }
        if (lost) {
            PostFromThread(WM_CONNECTION_LOST);
            return;
        }
        // Empty reads are paced as the blocking reads of the stream were.
        if (emptyReads > 0 && !WaitWake(kStreamWaitMs + 10)) return;
    }
}

void CClientApp::ReceiveThreadUdp() {
    const int udp = m_udpSocket;
    if (udp < 0) return;
    char buffer[8192 + 1];
    while (m_bRunThreads) {
        pollfd p[2] = {{udp, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        CheckNoLockHeld("voice socket wait");
        const int ready = ::poll(p, 2, 2000);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (p[1].revents & POLLIN)) return;
        if (ready == 0 || !(p[0].revents & (POLLIN | POLLERR))) continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const int n =
            m_udpConn.RecvFrom(udp, buffer, 8192, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n > 0) {
            buffer[n] = '\0';
            char host[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, host, sizeof host);
            CAgentSession::Hold hold(m_session);
            if (m_session.m_agent)
                vesk_agent_parsez(m_session.m_agent, buffer, n, host, ntohs(from.sin_port));
        }
        if (!WaitWake(50)) return;
    }
}
