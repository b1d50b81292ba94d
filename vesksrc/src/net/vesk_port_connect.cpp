// Outgoing TCP connections: address splitting, name resolution and a
// connect with a time-out.
#include "vesksrc/vesk_port.h"

#include "vesksrc/vesk_proxy.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kConnectTimeoutMs = 15000;
constexpr char kScheme[] = "http://";

// Non-blocking connect bounded by the time-out; the socket is blocking again
// afterwards because every caller reads and writes it synchronously.
int connectWithTimeout(int fd, const sockaddr* addr, socklen_t len) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return -1;
    int rc = connect(fd, addr, len);
    if (rc < 0 && errno == EINPROGRESS) {
        pollfd p = {fd, POLLOUT, 0};
        do {
            rc = poll(&p, 1, kConnectTimeoutMs);
        } while (rc < 0 && errno == EINTR);
        if (rc <= 0) return -1;
        int err = 0;
        socklen_t elen = sizeof err;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &elen) < 0 || err != 0) return -1;
        rc = 0;
    }
    if (rc < 0 || fcntl(fd, F_SETFL, flags) < 0) return -1;
    return 0;
}

} // namespace

int vesk_port_split_url(const char* url, char host[64], int* port) {
    if (!url || !host || !port || strncmp(url, kScheme, sizeof kScheme - 1) != 0) return -1;
    const char* start = url + sizeof kScheme - 1;
    size_t len = strcspn(start, ":/");
    if (len == 0 || len > 63) return -1;
    memcpy(host, start, len);
    host[len] = '\0';
    *port = 80;
    if (start[len] == ':') {
        char* end = nullptr;
        long value = strtol(start + len + 1, &end, 10);
        if (end == start + len + 1 || value < 1 || value > 65535) return -1;
        *port = static_cast<int>(value);
    }
    return 0;
}

vesk_socket vesk_port_connect_host(const char* host, int port) {
    if (!host || !*host || port < 1 || port > 65535) return VESK_INVALID_SOCKET;
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    char service[8];
    snprintf(service, sizeof service, "%d", port);
    addrinfo* list = nullptr;
    if (getaddrinfo(host, service, &hints, &list) != 0 || !list) return VESK_INVALID_SOCKET;
    vesk_socket result = VESK_INVALID_SOCKET;
    for (addrinfo* ai = list; ai && result < 0; ai = ai->ai_next) {
        int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) continue;
        if (connectWithTimeout(fd, ai->ai_addr, ai->ai_addrlen) == 0)
            result = fd;
        else
            close(fd);
    }
    freeaddrinfo(list);
    return result;
}

vesk_socket ConnectUrlDirect(const char* url) {
    char host[64];
    int port = 0;
    if (vesk_port_split_url(url, host, &port) != 0) return VESK_INVALID_SOCKET;
    return vesk_port_connect_host(host, port);
}

vesk_socket ConnectUrl(const char* url, const char* mode) {
    vesk_proxy_settings proxy;
    vesk_port_get_proxy(&proxy);
    switch (proxy.conn_type) {
    case VESK_CONN_DIRECT:
        return ConnectUrlDirect(url);
    case VESK_CONN_SOCKS4:
    case VESK_CONN_SOCKS5:
    case VESK_CONN_HTTP_PROXY:
        return ConnectUrlViaProxy(url, &proxy);
    default:
        return VESK_INVALID_SOCKET;
    }
}
