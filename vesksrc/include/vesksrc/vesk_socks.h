#pragma once
// SOCKS client (RFC 1928 with the user name and password method of RFC 1929,
// and SOCKS4): opens a TCP connection through a proxy, or a UDP association
// whose datagrams it wraps and unwraps.

#include <cstdint>
#include <sys/socket.h>

#include "vesksrc/vesk_growbuf.h"
#include "vesksrc/vesk_types.h"

// Values of CSocksClient::LastError besides 0 (success) and the proxy's own
// positive reply or status codes.
enum : int {
    VESK_SOCKS_EINVAL = -1,    // settings are invalid
    VESK_SOCKS_ERESOLVE = -2,  // a host name could not be resolved
    VESK_SOCKS_ESOCKET = -3,   // a socket could not be made
    VESK_SOCKS_ECONNECT = -4,  // the connection to the proxy failed
    VESK_SOCKS_EIO = -5,       // a send or receive was short, failed or timed out
    VESK_SOCKS_EVERSION = -6,  // a reply carried the wrong version
    VESK_SOCKS_EMETHOD = -7,   // the proxy accepted no offered method
    VESK_SOCKS_EADDRTYPE = -8, // the reply's address type is not IPv4
    VESK_SOCKS_EPACKET = -9,   // the UDP datagram could not be built
};

// Bytes of the header in front of every relayed datagram.
constexpr int VESK_SOCKS_UDP_HEADER = 10;

class CSocksClient {
  public:
    CSocksClient();
    ~CSocksClient();
    CSocksClient(const CSocksClient&) = delete;
    CSocksClient& operator=(const CSocksClient&) = delete;

    // Ends a UDP association: closes its control connection. The sockets handed
    // out (a connected TCP socket, the association's UDP socket) belong to the
    // caller and stay open.
    void Cleanup();

    void SetVersion(int version) { m_version = version; }
    void SetCommand(int command) { m_command = command; }
    // Host texts of 64 characters or more, and null, empty the field.
    void SetProxyHost(const char* host);
    void SetProxyPort(int port) { m_proxyPort = port; }
    void SetTargetHost(const char* host);
    void SetTargetPort(int port) { m_targetPort = port; }
    // At most 254 characters; longer texts and null empty the field.
    void SetUser(const char* user);
    void SetPassword(const char* password);
    // How long one reply of the proxy may take to arrive, in milliseconds.
    void SetReplyTimeout(int ms) { m_replyTimeoutMs = ms; }

    // Each returns 0 or the error value, which is also kept as LastError.
    int Validate();
    int CreateSockets();
    int Negotiate();
    int Socks4Connect();
    int Socks5Connect();

    // Sends data to host (dotted IPv4 text) and port through the relay; the
    // bytes of data sent, or -1.
    int UdpSend(const void* data, int length, const char* host, int port);
    // Receives one relayed datagram; the data length, or -1 when nothing usable
    // came (a datagram not from the relay, fragmented, short, or not IPv4 is
    // dropped; a failed receive leaves errno). With an address buffer of at
    // least a sockaddr_in the sender named in the header is reported there.
    // May run on another thread than UdpSend: it changes no shared field.
    int UdpRecv(void* buffer, int size, sockaddr* from, socklen_t* fromlen);
    // The wrapped datagram for UdpSend, in Packet(); 0 or -9.
    int BuildUdpPacket(const void* data, int length, const char* host, int port);

    int Version() const { return m_version; }
    int Command() const { return m_command; }
    const char* ProxyHost() const { return m_proxyHost; }
    int ProxyPort() const { return m_proxyPort; }
    const char* TargetHost() const { return m_targetHost; }
    int TargetPort() const { return m_targetPort; }
    uint32_t RelayAddress() const { return m_relayAddr; } // network order
    int RelayPort() const { return m_relayPort; }
    bool Connected() const { return m_connected != 0; }
    int LastError() const { return m_lastError; }
    int LastSysError() const { return m_lastSysError; }
    vesk_socket TcpSocket() const { return m_tcpSocket; }
    vesk_socket UdpSocket() const { return m_udpSocket; }
    const CGrowBuffer& Packet() const { return m_packet; }

  private:
    int Fail(int error);
    int SendAll(const void* data, size_t n);
    int RecvExact(void* data, size_t n);
    int ConnectProxy();
    void CloseSockets();

    int m_version = 5;
    int m_command = 1;
    char m_proxyHost[64] = {};
    int m_proxyPort = 1080;
    char m_targetHost[64] = {};
    int m_targetPort = 0;
    uint32_t m_relayAddr = 0;
    int m_relayPort = 0;
    int m_connected = 0;
    char m_user[255] = {};
    char m_password[255] = {};
    int m_lastError = 0;
    int m_lastSysError = 0;
    vesk_socket m_tcpSocket = VESK_INVALID_SOCKET;
    vesk_socket m_udpSocket = VESK_INVALID_SOCKET;

    // Resolved by Negotiate, network order.
    uint32_t m_proxyAddr = 0;
    uint32_t m_targetAddr = 0;
    // The control connection of a UDP association, owned here until Cleanup.
    vesk_socket m_controlSocket = VESK_INVALID_SOCKET;
    int m_replyTimeoutMs = 15000;
    // Datagrams are sent and received on different threads: one buffer each.
    CGrowBuffer m_packet;
    CGrowBuffer m_received;
};
