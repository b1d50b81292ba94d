// The SOCKS client against a proxy that answers with the input. The first
// byte picks the case: SOCKS4 connect, SOCKS5 connect with or without the
// user name method, a UDP association; or, with its top bit set, a UDP
// association the proxy grants properly, after which the input comes back as
// a datagram from the relay.
#include "fuzz_support.h"

#include "vesksrc/vesk_socks.h"

#include <poll.h>

namespace {

fuzzsupport::LoopbackPeer* g_proxy = nullptr;
int g_relay = -1;
int g_relay_port = 0;

std::string grant_udp() {
    std::string r = std::string("\x05\x00\x05\x00\x00\x01\x7f\x00\x00\x01", 10);
    r += static_cast<char>(g_relay_port >> 8);
    r += static_cast<char>(g_relay_port & 0xFF);
    return r;
}

void close_handed_out(CSocksClient& c) {
    // The connected sockets are the caller's to close.
    if (c.TcpSocket() != VESK_INVALID_SOCKET) close(c.TcpSocket());
    if (c.UdpSocket() != VESK_INVALID_SOCKET) close(c.UdpSocket());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_proxy = new fuzzsupport::LoopbackPeer();
    g_relay = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (g_relay < 0 || bind(g_relay, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        getsockname(g_relay, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        abort();
    g_relay_port = ntohs(a.sin_port);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    const uint8_t mode = data[0];
    const bool datagram = mode & 0x80;
    CSocksClient c;
    c.SetProxyHost("127.0.0.1");
    c.SetProxyPort(g_proxy->port());
    c.SetReplyTimeout(2000);
    switch (datagram ? 3 : mode % 4) {
    case 0:
        c.SetVersion(4);
        break;
    case 1:
        break;
    case 2:
        c.SetUser("user");
        c.SetPassword("secret");
        break;
    default:
        c.SetCommand(2);
        break;
    }
    if (c.Command() == 1) {
        c.SetTargetHost("127.0.0.1");
        c.SetTargetPort(5222);
    }
    if (datagram) {
        std::string r = grant_udp();
        g_proxy->set_reply(reinterpret_cast<const uint8_t*>(r.data()), r.size());
    } else {
        g_proxy->set_reply(data + 1, size - 1);
    }
    if (c.Validate() != 0 || c.CreateSockets() != 0) return 0;
    if (c.Negotiate() != 0) return 0;
    if (datagram && c.UdpSocket() != VESK_INVALID_SOCKET) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(c.TargetPort()));
        sendto(g_relay, data + 1, size - 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        pollfd p{c.UdpSocket(), POLLIN, 0};
        if (poll(&p, 1, 2000) == 1) {
            uint8_t buffer[512];
            sockaddr_in from{};
            socklen_t fromlen = sizeof from;
            int n = c.UdpRecv(buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&from), &fromlen);
            if (n > static_cast<int>(sizeof buffer)) abort();
        }
        c.UdpSend(data, static_cast<int>(size), "127.0.0.1", 9);
    }
    c.Cleanup();
    close_handed_out(c);
    return 0;
}
