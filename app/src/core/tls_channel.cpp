/*
 * Runs the client side of a TLS stream over a socket handed to it. Open hands out a channel only
 * after the handshake has succeeded and the certificate has matched the expected name. Queue then
 * collects outgoing bytes under a mutex and signals an eventfd, while Pump moves them to m_out,
 * sends them through Flush and reads what has arrived. Pump and Flush use the SSL object and m_out
 * without a lock, so one thread at a time may pump.
 */
#include "tls_channel.h"

#include "network_wait.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// What may wait for the TLS connection before sends are dropped.
constexpr size_t kQueueLimit = 16 * 1024 * 1024;

// Never negative, because poll takes a negative timeout as no limit.
int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : int(left.count());
}

} // namespace

// Takes over fd from the call on: each failure closes it. On failure the error tells whether the
// setup or the handshake ended it.
std::unique_ptr<CTlsChannel> CTlsChannel::Open(SSL_CTX* ctx, int fd, const std::string& serverName,
                                               int timeoutMs, int* error, int stopFd) {
    *error = kBindFailed;
    const int flags = fd >= 0 ? fcntl(fd, F_GETFL, 0) : -1;
    SSL* ssl = ctx ? SSL_new(ctx) : nullptr;
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!ssl || wake < 0 || flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0 ||
        SSL_set_fd(ssl, fd) != 1) {
        if (ssl) SSL_free(ssl);
        if (wake >= 0) ::close(wake);
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    std::unique_ptr<CTlsChannel> channel(new CTlsChannel(ssl, fd, wake));
    // m_out may move in memory between two tries of the same write, which SSL_write refuses
    // without the moving-buffer mode.
    SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // The name the certificate must carry is a setting of the program, never
    // a text of the plain dispatch answer.
    if (SSL_set1_host(ssl, serverName.c_str()) != 1 ||
        SSL_set_tlsext_host_name(ssl, serverName.c_str()) != 1)
        return nullptr;
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);

    *error = kHandshakeFailed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // SSL_get_error also looks at the thread's error queue, so an old entry would make a mere
        // wait look like a failure.
        ERR_clear_error();
        const int rc = SSL_connect(ssl);
        if (rc == 1) break;
        const int why = SSL_get_error(ssl, rc);
        short events = why == SSL_ERROR_WANT_READ    ? POLLIN
                       : why == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                     : 0;
        if (events == 0) return nullptr;
        pollfd p[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        CheckNoLockHeld("TLS handshake");
        int ready;
        // The time left is worked out anew after a signal, so interruptions do not stretch the one
        // deadline that covers all rounds.
        do {
            ready = ::poll(p, stopFd >= 0 ? 2 : 1, RemainingMs(deadline));
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0 || (p[1].revents & POLLIN)) return nullptr;
    }
    // The verify result is also X509_V_OK when the peer sent no certificate, so its presence is
    // checked too.
    if (SSL_get_verify_result(ssl) != X509_V_OK || !SSL_get0_peer_certificate(ssl)) return nullptr;
    *error = 0;
    return channel;
}

CTlsChannel::~CTlsChannel() {
    // SSL_set_fd leaves the socket with its caller, so SSL_free does not close it.
    SSL_free(m_ssl);
    ::close(m_fd);
    ::close(m_wakeFd);
}

// Ends the connection but keeps the descriptor open until the destructor, so a Pump waiting in
// poll wakes up and its number cannot be reused meanwhile.
void CTlsChannel::Shutdown() {
    ::shutdown(m_fd, SHUT_RDWR);
}

// Takes all of the data or, past the limit, none. True means queued, not sent.
bool CTlsChannel::Queue(const void* data, int length) {
    if (!data || length <= 0) return true;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_queued.size() + size_t(length) > kQueueLimit) return false;
        m_queued.append(static_cast<const char*>(data), size_t(length));
    }
    // The eventfd stays readable until Pump reads it, so a signal given before the poll is not
    // lost.
    const uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
    return true;
}

// True may leave bytes in m_out. They stay at the front, because a repeated SSL_write must offer
// the same data; Pump only appends behind them.
bool CTlsChannel::Flush() {
    m_writeWaits = 0;
    while (!m_out.empty()) {
        ERR_clear_error();
        const int n = SSL_write(m_ssl, m_out.data(), int(std::min<size_t>(m_out.size(), 1 << 20)));
        if (n > 0) {
            m_out.erase(0, size_t(n));
            continue;
        }
        const int why = SSL_get_error(m_ssl, n);
        if (why == SSL_ERROR_WANT_WRITE || why == SSL_ERROR_WANT_READ) {
            // The record goes out once the socket takes it (or, during a key
            // update, once the peer's record is read).
            m_writeWaits = why == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
            return true;
        }
        return false;
    }
    return true;
}

CTlsChannel::Io CTlsChannel::Pump(char* buffer, int capacity, int* got, int waitMs, int stopFd) {
    *got = 0;
    {
        // The lock covers only the move, so Queue never waits for the network.
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (!m_queued.empty()) {
            m_out += m_queued;
            m_queued.clear();
        }
    }
    if (!m_out.empty() && !Flush()) return Io::Lost;

    // Bytes already decrypted inside the SSL object do not make the socket readable, so polling
    // first could wait while data is at hand.
    if (SSL_pending(m_ssl) <= 0) {
        pollfd p[3] = {
            {m_fd, short(POLLIN | m_writeWaits), 0}, {m_wakeFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        CheckNoLockHeld("TLS stream wait");
        const int ready = ::poll(p, stopFd >= 0 ? 3 : 2, waitMs);
        if (ready < 0) return errno == EINTR ? Io::Nothing : Io::Lost;
        if (stopFd >= 0 && (p[2].revents & POLLIN)) return Io::Stop;
        if (p[1].revents & POLLIN) {
            uint64_t count = 0;
            (void)!::read(m_wakeFd, &count, sizeof count);
        }
        // After a wake-up or with only room to write there is nothing to read; the next call sends
        // what is waiting.
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) return Io::Nothing;
    }
    ERR_clear_error();
    const int n = SSL_read(m_ssl, buffer, capacity);
    if (n > 0) {
        *got = n;
        return Io::Data;
    }
    const int why = SSL_get_error(m_ssl, n);
    if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) return Io::Nothing;
    // An orderly close by the peer ends here as well.
    return Io::Lost;
}
