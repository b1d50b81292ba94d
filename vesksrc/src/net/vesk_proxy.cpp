#include "vesksrc/vesk_proxy.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <unistd.h>

#include "vesk_socks_internal.h"

void CProxySocket::SetProxyHost(const char* host) {
    vesk_socks_copy_field(m_proxyHost, sizeof m_proxyHost, host);
}

void CProxySocket::SetTargetHost(const char* host) {
    vesk_socks_copy_field(m_targetHost, sizeof m_targetHost, host);
}

void CProxySocket::SetProxyUser(const char* user) {
    vesk_socks_copy_field(m_user, sizeof m_user, user);
}

void CProxySocket::SetProxyPassword(const char* password) {
    vesk_socks_copy_field(m_password, sizeof m_password, password);
}

vesk_socket CProxySocket::BuildSocket(int type) {
    m_type = type;
    switch (type) {
    case VESK_CONN_DIRECT:
    case VESK_CONN_HTTP_PROXY:
        return ConnectDirect();
    case VESK_CONN_SOCKS4:
    case VESK_CONN_SOCKS4_ALT:
        return ConnectSocks4();
    case VESK_CONN_SOCKS5:
        return ConnectSocks5();
    case VESK_CONN_UDP:
    case VESK_CONN_UDP_HTTP_PROXY:
        return OpenUdp();
    case VESK_CONN_UDP_SOCKS5:
        return UdpAssociate();
    case VESK_CONN_UDP_SOCKS5_AUTH:
        return UdpAssociateAuth();
    default:
        return VESK_INVALID_SOCKET;
    }
}

vesk_socket CProxySocket::ConnectDirect() {
    return vesk_port_connect_host(m_targetHost, m_targetPort);
}

vesk_socket CProxySocket::OpenUdp() {
    vesk_socket s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return s < 0 ? VESK_INVALID_SOCKET : s;
}

vesk_socket CProxySocket::Socks(int version, int command, bool auth) {
    m_client.SetVersion(version);
    m_client.SetCommand(command);
    m_client.SetProxyHost(m_proxyHost);
    m_client.SetProxyPort(m_proxyPort);
    if (command == 1) {
        m_client.SetTargetHost(m_targetHost);
        m_client.SetTargetPort(m_targetPort);
    }
    m_client.SetUser(auth ? m_user : nullptr);
    m_client.SetPassword(auth ? m_password : nullptr);
    if (m_client.Validate() != 0 || m_client.CreateSockets() != 0 || m_client.Negotiate() != 0)
        return VESK_INVALID_SOCKET;
    return command == 1 ? m_client.TcpSocket() : m_client.UdpSocket();
}

vesk_socket CProxySocket::ConnectSocks4() {
    return Socks(4, 1, false);
}

vesk_socket CProxySocket::ConnectSocks5() {
    return Socks(5, 1, true);
}

vesk_socket CProxySocket::UdpAssociate() {
    return Socks(5, 2, false);
}

vesk_socket CProxySocket::UdpAssociateAuth() {
    return Socks(5, 2, true);
}

int CProxySocket::SendTo(vesk_socket sock, const void* data, int length, const sockaddr* addr,
                         socklen_t addrlen) {
    if (length < 0 || (length > 0 && !data)) return -1;
    if (m_type == VESK_CONN_UDP) {
        ssize_t sent =
            ::sendto(sock, data, static_cast<size_t>(length), MSG_NOSIGNAL, addr, addrlen);
        return sent < 0 ? -1 : static_cast<int>(sent);
    }
    if (!addr || addrlen < static_cast<socklen_t>(sizeof(sockaddr_in)) ||
        addr->sa_family != AF_INET)
        return -1;
    sockaddr_in dest;
    std::memcpy(&dest, addr, sizeof dest);
    char host[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &dest.sin_addr, host, sizeof host);
    return m_client.UdpSend(data, length, host, ntohs(dest.sin_port));
}

int CProxySocket::RecvFrom(vesk_socket sock, void* buffer, int size, sockaddr* addr,
                           socklen_t* addrlen) {
    if (!buffer || size <= 0) return -1;
    if (m_type == VESK_CONN_UDP) {
        ssize_t got;
        do {
            got = ::recvfrom(sock, buffer, static_cast<size_t>(size), 0, addr, addrlen);
        } while (got < 0 && errno == EINTR);
        return got < 0 ? -1 : static_cast<int>(got);
    }
    return m_client.UdpRecv(buffer, size, addr, addrlen);
}

vesk_socket ConnectUrlViaProxy(const char* url, const vesk_proxy_settings* settings) {
    if (!settings) return VESK_INVALID_SOCKET;
    char host[64];
    int port = 0;
    if (vesk_port_split_url(url, host, &port) != 0) return VESK_INVALID_SOCKET;
    CProxySocket proxy;
    proxy.SetTargetHost(host);
    proxy.SetTargetPort(port);
    const int type = settings->conn_type;
    if (type == VESK_CONN_SOCKS4 || type == VESK_CONN_SOCKS5) {
        char text[sizeof settings->socks_password];
        // The settings come from a file: their texts need not be terminated.
        std::memcpy(text, settings->socks_host, sizeof settings->socks_host);
        text[sizeof settings->socks_host - 1] = '\0';
        proxy.SetProxyHost(text);
        proxy.SetProxyPort(settings->socks_port);
        if (type == VESK_CONN_SOCKS5) {
            std::memcpy(text, settings->socks_user, sizeof settings->socks_user);
            text[sizeof settings->socks_user - 1] = '\0';
            proxy.SetProxyUser(text);
            std::memcpy(text, settings->socks_password, sizeof settings->socks_password);
            text[sizeof settings->socks_password - 1] = '\0';
            proxy.SetProxyPassword(text);
            OPENSSL_cleanse(text, sizeof text);
        }
    } else if (type != VESK_CONN_HTTP_PROXY) {
        return VESK_INVALID_SOCKET;
    }
    return proxy.BuildSocket(type);
}
