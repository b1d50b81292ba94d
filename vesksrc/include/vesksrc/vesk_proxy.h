#pragma once
// Outgoing connections according to the user's proxy settings: direct TCP,
// TCP through SOCKS4 or SOCKS5, plain UDP, or UDP through a SOCKS5 relay.

#include <cstdint>
#include <sys/socket.h>

#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_socks.h"
#include "vesksrc/vesk_types.h"

// Connection types besides the TCP ones of vesk_port.h (with HTTP_PROXY the
// application speaks the HTTP proxy protocol itself). A UDP socket is asked for
// with the TCP type plus 4096.
enum : int {
    VESK_CONN_SOCKS4_ALT = 5,
    VESK_CONN_UDP = 4097,
    VESK_CONN_UDP_SOCKS5 = 4098,
    VESK_CONN_UDP_SOCKS5_AUTH = 4099,
    VESK_CONN_UDP_HTTP_PROXY = 4100,
};

class CProxySocket {
  public:
    CProxySocket() = default;
    CProxySocket(const CProxySocket&) = delete;
    CProxySocket& operator=(const CProxySocket&) = delete;

    // Texts of 64 characters or more, and null, empty the field.
    void SetProxyHost(const char* host);
    void SetTargetHost(const char* host);
    void SetProxyPort(int port) { m_proxyPort = port; }
    void SetTargetPort(int port) { m_targetPort = port; }
    // At most 254 characters; longer texts and null empty the field.
    void SetProxyUser(const char* user);
    void SetProxyPassword(const char* password);

    // Stores the type and opens the socket it stands for: the socket, or
    // VESK_INVALID_SOCKET on any failure and for an unknown type.
    vesk_socket BuildSocket(int type);
    vesk_socket ConnectDirect();
    vesk_socket OpenUdp();
    vesk_socket ConnectSocks4();
    vesk_socket ConnectSocks5();
    vesk_socket UdpAssociate();
    vesk_socket UdpAssociateAuth();

    // Plain UDP (type 4097) goes straight to the address; every other type
    // through the SOCKS5 relay, which needs an IPv4 address. Bytes of data
    // sent, or -1.
    int SendTo(vesk_socket sock, const void* data, int length, const sockaddr* addr,
               socklen_t addrlen);
    // Data length received, or -1.
    int RecvFrom(vesk_socket sock, void* buffer, int size, sockaddr* addr, socklen_t* addrlen);

    int Type() const { return m_type; }
    const char* ProxyHost() const { return m_proxyHost; }
    int ProxyPort() const { return m_proxyPort; }
    const char* TargetHost() const { return m_targetHost; }
    int TargetPort() const { return m_targetPort; }
    const char* ProxyUser() const { return m_user; }
    CSocksClient& Client() { return m_client; }
    const CSocksClient& Client() const { return m_client; }

  private:
    vesk_socket Socks(int version, int command, bool auth);

    int m_type = VESK_CONN_DIRECT;
    CSocksClient m_client;
    char m_proxyHost[64] = {};
    int m_proxyPort = 0;
    char m_targetHost[64] = {};
    int m_targetPort = 0;
    char m_user[255] = {};
    char m_password[255] = {};
};

// Opens a TCP connection to the host and port of an "http://" address through
// the proxy of the settings: SOCKS4 for type 2, SOCKS5 (with user and password
// when a user is set) for type 3, directly for type 4 (the HTTP proxy protocol
// is not spoken here). The connected socket, or VESK_INVALID_SOCKET.
vesk_socket ConnectUrlViaProxy(const char* url, const vesk_proxy_settings* settings);
