/*
 * Carries requests over a proxy connection without blocking whoever sends them: the Queue methods
 * and Reset change state under m_mutex and wake the receive thread, which connects, writes and
 * waits in Deliver and Wait. m_generation ties the two sides together: a new request, a reset, an
 * adopted socket or a close raises it, and a descriptor held under an older number is stale. m_fd
 * is the connection senders may use, m_ownFd the descriptor still to be closed, so a reset can
 * withdraw the first and leave the closing to the thread. Look-ups, connects, writes and polls run
 * with m_mutex released.
 */
#include "app/http_tunnel.h"

#include "network_wait.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// What one request may be; the library's largest are posts of a few stanzas.
constexpr size_t kRequestLimit = 16 * 1024 * 1024;
// Bounds of a connect (each address) and of writing one request, as the
// library's connect and the plain send had them.
constexpr int kConnectTimeoutMs = 15000;
constexpr int kWriteTimeoutMs = 5000;

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative time as no limit: a deadline 3 ms past gives 0, not
// -3.
int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : int(left);
}

void Drain(int fd) {
    // One read sets the eventfd's count back to zero, however many wake-ups were added to it.
    uint64_t count = 0;
    if (fd >= 0) (void)!::read(fd, &count, sizeof count);
}

// Polls fd for events together with the stop and the wake-up; >0 when fd is
// ready, 0 on the time-out or the wake-up, -1 when told to stop or on error.
int PollWith(int fd, short events, int stopFd, int wakeFd, int ms) {
    pollfd p[3] = {{fd, events, 0}, {stopFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int ready;
    do {
        ready = ::poll(p, 3, ms);
    } while (ready < 0 && errno == EINTR);
    // The stop wins over a ready fd and is left undrained, so later waits on it see it too.
    if (ready < 0 || (p[1].revents & POLLIN)) return -1;
    if (p[2].revents & POLLIN) Drain(wakeFd);
    // Errors and hang-ups count as ready, so the caller's next socket call reports them. An fd of
    // -1 is ignored by poll, which leaves a wait for the stop or the wake-up alone.
    return p[0].revents ? 1 : 0;
}

} // namespace

CHttpTunnel::~CHttpTunnel() {
    Close();
    if (m_wake >= 0) ::close(m_wake);
}

void CHttpTunnel::Prepare() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_wake < 0) m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

void CHttpTunnel::SetTarget(const std::string& host, int port) {
    // Looked up again for each login.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_host = host;
    m_port = port;
    m_addresses.clear();
    m_addressLengths.clear();
}

void CHttpTunnel::WakeLocked() {
    const uint64_t one = 1;
    if (m_wake >= 0) (void)!::write(m_wake, &one, sizeof one);
}

bool CHttpTunnel::QueueOnNew(const void* data, int length) {
    if (!data || length <= 0 || size_t(length) > kRequestLimit) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Busy lasts until Reset or Close, so a second request cannot overwrite one still under way.
    if (m_busy) return false;
    ++m_generation;
    m_busy = true;
    m_wantConnect = true;
    m_out.assign(static_cast<const char*>(data), size_t(length));
    WakeLocked();
    return true;
}

bool CHttpTunnel::QueueOnCurrent(const void* data, int length) {
    if (!data || length <= 0) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_fd is -1 until Deliver has connected, so bytes are refused while the connection is being
    // opened. The limit covers all that is still unsent: with 10 MiB waiting, 7 MiB more is turned
    // down.
    if (m_fd < 0 || m_out.size() + size_t(length) > kRequestLimit) return false;
    m_out.append(static_cast<const char*>(data), size_t(length));
    WakeLocked();
    return true;
}

// The socket is not closed here because the receive thread may be polling it, and a closed number
// could be reused under that thread. With the generation raised, CloseStaleLocked closes it at the
// next Deliver or Wait.
void CHttpTunnel::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_generation;
    m_busy = false;
    m_wantConnect = false;
    m_out.clear();
    // Closed by its owner; shut down now, so the proxy sees the end before
    // the next request's connection.
    if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
    m_fd = -1;
    WakeLocked();
}

bool CHttpTunnel::Active() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_wantConnect || m_fd >= 0;
}

bool CHttpTunnel::Stale(const unsigned* generation) const {
    if (!generation) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return *generation != m_generation;
}

bool CHttpTunnel::IsCurrent(unsigned generation) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fd >= 0 && generation == m_generation;
}

bool CHttpTunnel::Resolve() {
    std::string host;
    int port;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_addresses.empty()) return true;
        host = m_host;
        port = m_port;
    }
    if (host.empty() || port < 1 || port > 65535) return false;
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    char service[8];
    std::snprintf(service, sizeof service, "%d", port);
    addrinfo* list = nullptr;
    // The look-up can take long, so it works on copies with the mutex free; that is why the target
    // is compared again before the result is kept.
    CheckNoLockHeld("name look-up");
    if (getaddrinfo(host.c_str(), service, &hints, &list) != 0 || !list) return false;
    std::vector<sockaddr_storage> addresses;
    std::vector<socklen_t> lengths;
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
        sockaddr_storage a{};
        std::memcpy(&a, ai->ai_addr, ai->ai_addrlen);
        addresses.push_back(a);
        lengths.push_back(ai->ai_addrlen);
    }
    freeaddrinfo(list);
    std::lock_guard<std::mutex> lock(m_mutex);
    // A new target meanwhile keeps its own addresses.
    if (host != m_host || port != m_port) return false;
    m_addresses = std::move(addresses);
    m_addressLengths = std::move(lengths);
    return !m_addresses.empty();
}

int CHttpTunnel::Connect(int stopFd) {
    return ConnectFor(stopFd, nullptr);
}

int CHttpTunnel::ConnectFor(int stopFd, const unsigned* generation) {
    if (!Resolve()) return -1;
    std::vector<sockaddr_storage> addresses;
    std::vector<socklen_t> lengths;
    int wake;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        addresses = m_addresses;
        lengths = m_addressLengths;
        wake = m_wake;
    }
    // Each address in turn, each within the bound, as the library's connect.
    for (size_t i = 0; i < addresses.size(); ++i) {
        const auto* address = reinterpret_cast<const sockaddr*>(&addresses[i]);
        const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) continue;
        int rc = ::connect(fd, address, lengths[i]);
        if (rc < 0 && errno == EINPROGRESS) {
            CheckNoLockHeld("request connect");
            const auto deadline = Clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
            int ready = 0;
            // A wake-up ends the wait only when the request was reset.
            while ((ready = PollWith(fd, POLLOUT, stopFd, wake, RemainingMs(deadline))) == 0 &&
                   RemainingMs(deadline) > 0 && !Stale(generation)) {
            }
            // A stop or a reset gives up the whole attempt, while a time-out (ready still 0) only
            // moves on to the next address.
            if (ready == 0 && Stale(generation)) ready = -1;
            if (ready < 0) {
                ::close(fd);
                return -1;
            }
            // Writable means only that the connect has ended; SO_ERROR tells whether it succeeded.
            int error = 0;
            socklen_t size = sizeof error;
            rc = ready > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
                         error == 0
                     ? 0
                     : -1;
        }
        if (rc == 0) return fd;
        ::close(fd);
    }
    return -1;
}

// Takes ownership of fd as the current connection. Being marked busy, it accepts QueueOnCurrent at
// once but refuses QueueOnNew until a reset.
void CHttpTunnel::Adopt(int fd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseStaleLocked();
    if (m_ownFd >= 0) ::close(m_ownFd);
    ++m_generation;
    m_busy = true;
    m_wantConnect = false;
    m_out.clear();
    m_fd = fd;
    m_ownFd = fd;
    m_ownGeneration = m_generation;
}

// Called with m_mutex held. Example: a socket opened under generation 5 is stale once Reset makes
// it 6, and still is when the next QueueOnNew makes it 7.
void CHttpTunnel::CloseStaleLocked() {
    if (m_ownFd >= 0 && m_ownGeneration != m_generation) {
        ::close(m_ownFd);
        m_ownFd = -1;
    }
}

bool CHttpTunnel::WriteAll(int fd, const std::string& bytes, int stopFd) {
    int wake;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        wake = m_wake;
    }
    // One deadline for the whole request, not for each piece sent. After a wait that ran out, send
    // is tried once more and then fails the remaining-time test.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    size_t done = 0;
    while (done < bytes.size()) {
        // Without MSG_NOSIGNAL, sending on a connection that has been shut would raise SIGPIPE,
        // which by default ends the process; with it the send just fails.
        const ssize_t n =
            ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) &&
            RemainingMs(deadline) > 0) {
            CheckNoLockHeld("request write");
            if (PollWith(fd, POLLOUT, stopFd, wake, RemainingMs(deadline)) < 0) return false;
            continue;
        }
        return false;
    }
    return true;
}

CHttpTunnel::Io CHttpTunnel::Deliver(int stopFd, int* connected) {
    unsigned generation;
    bool wantConnect;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        CloseStaleLocked();
        generation = m_generation;
        wantConnect = m_wantConnect;
    }
    Io result = Io::Nothing;
    if (wantConnect) {
        const int fd = ConnectFor(stopFd, &generation);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (generation != m_generation) {
            // Reset while it was opened: the request is gone.
            if (fd >= 0) ::close(fd);
            return Io::Nothing;
        }
        // The flag and m_fd change under one lock, so Active never sees a successful connect as
        // neither wanted nor open.
        m_wantConnect = false;
        if (fd < 0) {
            m_out.clear();
            return Io::Failed;
        }
        m_fd = fd;
        m_ownFd = fd;
        m_ownGeneration = generation;
        if (connected) *connected = fd;
        result = Io::Connected;
    }
    std::string out;
    int fd;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ownFd < 0 || m_ownGeneration != m_generation) return result;
        // Taken under the lock and written without it: bytes queued meanwhile gather in the
        // emptied m_out for the next Deliver.
        out.swap(m_out);
        fd = m_ownFd;
    }
    if (!out.empty() && !WriteAll(fd, out, stopFd)) return Io::Failed;
    return result;
}

CHttpTunnel::Io CHttpTunnel::Wait(int waitMs, int stopFd, int* fd, unsigned* generation) {
    int own;
    int wake;
    {
        // The state is looked at before the poll, so a request whose wake-up was already drained
        // during a connect or a write is still noticed.
        std::lock_guard<std::mutex> lock(m_mutex);
        CloseStaleLocked();
        own = m_ownFd;
        *generation = m_ownGeneration;
        wake = m_wake;
        // Something waits to be delivered: no wait.
        if (m_wantConnect || (own >= 0 && !m_out.empty())) return Io::Nothing;
    }
    CheckNoLockHeld("answer wait");
    const int ready = PollWith(own, POLLIN, stopFd, wake, waitMs);
    if (ready < 0) return Io::Stop;
    if (ready == 0) return Io::Nothing;
    *fd = own;
    return Io::Readable;
}

// Closes the descriptor at once, unlike Reset, so no thread may still be waiting on it;
// StopReceiveThreads joins its threads first.
void CHttpTunnel::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_generation;
    m_busy = false;
    m_wantConnect = false;
    m_out.clear();
    if (m_ownFd >= 0) {
        ::shutdown(m_ownFd, SHUT_RDWR);
        ::close(m_ownFd);
    }
    m_ownFd = -1;
    m_fd = -1;
}
