#include "vesksrc/vesk_socks.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <unistd.h>

#include "vesk_socks_internal.h"

namespace {

// The IPv4 address of a dotted text or a host name, network order.
bool ResolveIPv4(const char* host, uint32_t* addr) {
    in_addr a{};
    if (inet_pton(AF_INET, host, &a) == 1) {
        *addr = a.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return false;
    *addr = reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(res);
    return true;
}

// "host:port" keeps "host" and gives the number as the port; false when the
// text after the colon is not a decimal number.
bool SplitHostPort(char* host, int* port) {
    char* colon = std::strchr(host, ':');
    if (!colon) return true;
    const char* digits = colon + 1;
    if (*digits == '\0' || std::strlen(digits) > 5) return false;
    int value = 0;
    for (const char* p = digits; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
    }
    *colon = '\0';
    *port = value;
    return true;
}

void CloseSocket(vesk_socket& s) {
    if (s != VESK_INVALID_SOCKET) ::close(s);
    s = VESK_INVALID_SOCKET;
}

void PutU16(uint8_t* p, int v) {
    p[0] = static_cast<uint8_t>((v >> 8) & 0xff);
    p[1] = static_cast<uint8_t>(v & 0xff);
}

} // namespace

void vesk_socks_copy_field(char* field, size_t capacity, const char* text) {
    field[0] = '\0';
    if (!text) return;
    size_t n = strnlen(text, capacity);
    if (n >= capacity) return;
    std::memcpy(field, text, n + 1);
}

CSocksClient::CSocksClient() = default;

CSocksClient::~CSocksClient() {
    Cleanup();
}

void CSocksClient::Cleanup() {
    if (m_controlSocket == VESK_INVALID_SOCKET) return;
    if (m_tcpSocket == m_controlSocket) m_tcpSocket = VESK_INVALID_SOCKET;
    CloseSocket(m_controlSocket);
    m_connected = 0;
}

void CSocksClient::SetProxyHost(const char* host) {
    vesk_socks_copy_field(m_proxyHost, sizeof m_proxyHost, host);
}

void CSocksClient::SetTargetHost(const char* host) {
    vesk_socks_copy_field(m_targetHost, sizeof m_targetHost, host);
}

void CSocksClient::SetUser(const char* user) {
    vesk_socks_copy_field(m_user, sizeof m_user, user);
}

void CSocksClient::SetPassword(const char* password) {
    vesk_socks_copy_field(m_password, sizeof m_password, password);
}

int CSocksClient::Fail(int error) {
    m_lastError = error;
    return error;
}

int CSocksClient::Validate() {
    if (m_version != 4 && m_version != 5) return Fail(VESK_SOCKS_EINVAL);
    if (m_command != 1 && m_command != 2) return Fail(VESK_SOCKS_EINVAL);
    if (m_command == 2 && m_version == 4) return Fail(VESK_SOCKS_EINVAL);
    if (!SplitHostPort(m_proxyHost, &m_proxyPort)) return Fail(VESK_SOCKS_EINVAL);
    if (!SplitHostPort(m_targetHost, &m_targetPort)) return Fail(VESK_SOCKS_EINVAL);
    if (m_proxyHost[0] == '\0') return Fail(VESK_SOCKS_EINVAL);
    if (m_command == 1 && m_targetHost[0] == '\0') return Fail(VESK_SOCKS_EINVAL);
    if (m_proxyPort < 0 || m_proxyPort > 65535) return Fail(VESK_SOCKS_EINVAL);
    if (m_targetPort < 0 || m_targetPort > 65535) return Fail(VESK_SOCKS_EINVAL);
    return Fail(0);
}

void CSocksClient::CloseSockets() {
    if (m_tcpSocket == m_controlSocket) m_controlSocket = VESK_INVALID_SOCKET;
    CloseSocket(m_tcpSocket);
    CloseSocket(m_udpSocket);
    m_connected = 0;
}

int CSocksClient::CreateSockets() {
    // A new association ends the old one; sockets handed out earlier are the
    // caller's and are only forgotten here.
    Cleanup();
    m_tcpSocket = VESK_INVALID_SOCKET;
    m_udpSocket = VESK_INVALID_SOCKET;
    m_connected = 0;
    m_relayAddr = 0;
    m_relayPort = 0;

    m_tcpSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_tcpSocket < 0) {
        m_tcpSocket = VESK_INVALID_SOCKET;
        m_lastSysError = errno;
        return Fail(VESK_SOCKS_ESOCKET);
    }
    if (m_command != 2) return Fail(0);

    m_udpSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t len = sizeof local;
    if (m_udpSocket < 0 || ::bind(m_udpSocket, reinterpret_cast<sockaddr*>(&local), len) != 0 ||
        ::getsockname(m_udpSocket, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
        m_lastSysError = errno;
        if (m_udpSocket < 0) m_udpSocket = VESK_INVALID_SOCKET;
        CloseSockets();
        return Fail(VESK_SOCKS_ESOCKET);
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    SetTargetHost(text);
    m_targetPort = ntohs(local.sin_port);
    return Fail(0);
}

int CSocksClient::Negotiate() {
    int rc = 0;
    if (!ResolveIPv4(m_proxyHost, &m_proxyAddr) || !ResolveIPv4(m_targetHost, &m_targetAddr))
        rc = Fail(VESK_SOCKS_ERESOLVE);
    else
        rc = m_version == 4 ? Socks4Connect() : Socks5Connect();
    if (rc != 0) {
        CloseSockets();
        return Fail(rc);
    }
    if (m_command == 2) m_controlSocket = m_tcpSocket;
    return 0;
}

int CSocksClient::ConnectProxy() {
    if (m_tcpSocket == VESK_INVALID_SOCKET) return Fail(VESK_SOCKS_ESOCKET);
    sockaddr_in proxy{};
    proxy.sin_family = AF_INET;
    proxy.sin_addr.s_addr = m_proxyAddr;
    proxy.sin_port = htons(static_cast<uint16_t>(m_proxyPort));
    if (::connect(m_tcpSocket, reinterpret_cast<sockaddr*>(&proxy), sizeof proxy) != 0) {
        m_lastSysError = errno;
        return Fail(VESK_SOCKS_ECONNECT);
    }
    return 0;
}

int CSocksClient::SendAll(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        ssize_t sent = ::send(m_tcpSocket, p, n, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) {
            m_lastSysError = errno;
            return Fail(VESK_SOCKS_EIO);
        }
        p += sent;
        n -= static_cast<size_t>(sent);
    }
    return 0;
}

// A reply may come in pieces; it is complete only when all n bytes are here.
int CSocksClient::RecvExact(void* data, size_t n) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_replyTimeoutMs);
    auto* p = static_cast<uint8_t*>(data);
    while (n > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            m_lastSysError = ETIMEDOUT;
            return Fail(VESK_SOCKS_EIO);
        }
        pollfd pfd{m_tcpSocket, POLLIN, 0};
        int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            m_lastSysError = ready == 0 ? ETIMEDOUT : errno;
            return Fail(VESK_SOCKS_EIO);
        }
        ssize_t got = ::recv(m_tcpSocket, p, n, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            m_lastSysError = got == 0 ? ECONNRESET : errno;
            return Fail(VESK_SOCKS_EIO);
        }
        p += got;
        n -= static_cast<size_t>(got);
    }
    return 0;
}

int CSocksClient::Socks4Connect() {
    if (int rc = ConnectProxy(); rc != 0) return rc;
    uint8_t request[9] = {4, 1};
    PutU16(request + 2, m_targetPort);
    std::memcpy(request + 4, &m_targetAddr, 4);
    request[8] = 0; // empty user id
    if (int rc = SendAll(request, sizeof request); rc != 0) return rc;

    uint8_t reply[8];
    if (int rc = RecvExact(reply, sizeof reply); rc != 0) return rc;
    if (reply[1] != 90) return Fail(reply[1]);
    m_relayPort = (reply[2] << 8) | reply[3];
    std::memcpy(&m_relayAddr, reply + 4, 4);
    m_connected = 1;
    return Fail(0);
}

int CSocksClient::Socks5Connect() {
    if (int rc = ConnectProxy(); rc != 0) return rc;
    const bool offerAuth = m_user[0] != '\0';
    const uint8_t greetingAuth[4] = {5, 2, 0, 2};
    const uint8_t greetingNone[3] = {5, 1, 0};
    int rc = offerAuth ? SendAll(greetingAuth, sizeof greetingAuth)
                       : SendAll(greetingNone, sizeof greetingNone);
    if (rc != 0) return rc;

    uint8_t choice[2];
    if ((rc = RecvExact(choice, sizeof choice)) != 0) return rc;
    if (choice[0] != 5) return Fail(VESK_SOCKS_EVERSION);
    if (choice[1] != 0 && choice[1] != 2) return Fail(VESK_SOCKS_EMETHOD);

    if (choice[1] == 2 && offerAuth) {
        // Lengths fit one byte: the fields hold at most 254 characters.
        const size_t ulen = std::strlen(m_user);
        const size_t plen = std::strlen(m_password);
        uint8_t auth[3 + sizeof m_user + sizeof m_password];
        size_t n = 0;
        auth[n++] = 1;
        auth[n++] = static_cast<uint8_t>(ulen);
        std::memcpy(auth + n, m_user, ulen);
        n += ulen;
        auth[n++] = static_cast<uint8_t>(plen);
        std::memcpy(auth + n, m_password, plen);
        n += plen;
        rc = SendAll(auth, n);
        OPENSSL_cleanse(auth, sizeof auth);
        if (rc != 0) return rc;
        uint8_t status[2];
        if ((rc = RecvExact(status, sizeof status)) != 0) return rc;
        if (status[0] != 1) return Fail(VESK_SOCKS_EVERSION);
        if (status[1] != 0) return Fail(status[1]);
    }

    uint8_t request[10] = {5, static_cast<uint8_t>(m_command == 2 ? 3 : 1), 0, 1};
    std::memcpy(request + 4, &m_targetAddr, 4);
    PutU16(request + 8, m_targetPort);
    if ((rc = SendAll(request, sizeof request)) != 0) return rc;

    // The head first: its address type tells how long the rest is.
    uint8_t reply[10];
    if ((rc = RecvExact(reply, 4)) != 0) return rc;
    if (reply[0] != 5) return Fail(VESK_SOCKS_EVERSION);
    if (reply[1] != 0) return Fail(reply[1]);
    if (reply[3] != 1) return Fail(VESK_SOCKS_EADDRTYPE);
    if ((rc = RecvExact(reply + 4, 6)) != 0) return rc;
    std::memcpy(&m_relayAddr, reply + 4, 4);
    m_relayPort = (reply[8] << 8) | reply[9];
    m_connected = 1;
    return Fail(0);
}

int CSocksClient::BuildUdpPacket(const void* data, int length, const char* host, int port) {
    m_packet.Clear();
    in_addr dest{};
    if (length < 0 || length > 65507 - VESK_SOCKS_UDP_HEADER || (length > 0 && !data) || !host ||
        inet_pton(AF_INET, host, &dest) != 1 || port < 0 || port > 65535)
        return Fail(VESK_SOCKS_EPACKET);
    if (m_packet.Reserve(static_cast<size_t>(length) + VESK_SOCKS_UDP_HEADER) != 0)
        return Fail(VESK_SOCKS_EPACKET);
    uint8_t header[VESK_SOCKS_UDP_HEADER] = {0, 0, 0, 1};
    std::memcpy(header + 4, &dest.s_addr, 4);
    PutU16(header + 8, port);
    m_packet.Append(header, sizeof header);
    m_packet.Append(data, static_cast<size_t>(length));
    return 0;
}

int CSocksClient::UdpSend(const void* data, int length, const char* host, int port) {
    if (m_udpSocket == VESK_INVALID_SOCKET || !m_connected) {
        Fail(VESK_SOCKS_ESOCKET);
        return -1;
    }
    if (BuildUdpPacket(data, length, host, port) != 0) return -1;
    sockaddr_in relay{};
    relay.sin_family = AF_INET;
    // A relay bound to every address is reached at the proxy's own address.
    relay.sin_addr.s_addr = m_relayAddr ? m_relayAddr : m_proxyAddr;
    relay.sin_port = htons(static_cast<uint16_t>(m_relayPort));
    ssize_t sent = ::sendto(m_udpSocket, m_packet.Data(), m_packet.Size(), MSG_NOSIGNAL,
                            reinterpret_cast<sockaddr*>(&relay), sizeof relay);
    if (sent < VESK_SOCKS_UDP_HEADER) {
        m_lastSysError = sent < 0 ? errno : 0;
        Fail(VESK_SOCKS_EIO);
        return -1;
    }
    return static_cast<int>(sent) - VESK_SOCKS_UDP_HEADER;
}

int CSocksClient::UdpRecv(void* buffer, int size, sockaddr* from, socklen_t* fromlen) {
    if (m_udpSocket == VESK_INVALID_SOCKET || !m_connected || !buffer || size <= 0) return -1;
    const size_t block = static_cast<size_t>(size) + VESK_SOCKS_UDP_HEADER;
    if (m_received.Reserve(block) != 0) return -1;
    sockaddr_in src{};
    socklen_t srclen = sizeof src;
    ssize_t got;
    do {
        got = ::recvfrom(m_udpSocket, m_received.Data(), block, 0,
                         reinterpret_cast<sockaddr*>(&src), &srclen);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return -1;
    m_received.SetSize(static_cast<size_t>(got));

    // Only the relay may hand us datagrams; anyone else could forge a sender.
    const uint32_t relayAddr = m_relayAddr ? m_relayAddr : m_proxyAddr;
    if (src.sin_family != AF_INET || src.sin_addr.s_addr != relayAddr ||
        ntohs(src.sin_port) != m_relayPort)
        return -1;
    const uint8_t* p = m_received.Data();
    // Fragments are not reassembled: a fragment alone is not a datagram.
    if (got < VESK_SOCKS_UDP_HEADER || p[2] != 0 || p[3] != 1) return -1;

    const int n = static_cast<int>(got) - VESK_SOCKS_UDP_HEADER;
    std::memcpy(buffer, p + VESK_SOCKS_UDP_HEADER, static_cast<size_t>(n));
    if (from && fromlen && *fromlen >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        sockaddr_in sender{};
        sender.sin_family = AF_INET;
        std::memcpy(&sender.sin_addr.s_addr, p + 4, 4);
        std::memcpy(&sender.sin_port, p + 8, 2);
        std::memcpy(from, &sender, sizeof sender);
        *fromlen = sizeof sender;
    }
    return n;
}
