#pragma once
// Sockets on 127.0.0.1 and a scripted HTTP server, for the tests that talk to
// a peer of their own over the network.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace loopback_test {

inline bool WaitReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
}

inline sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

// A socket of the type bound to 127.0.0.1 on a port the system picked.
inline int BoundSocket(int type, int* port) {
    int fd = ::socket(AF_INET, type, 0);
    sockaddr_in a = Loopback(0);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), len);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

// A port that was free a moment ago.
inline int FreePort() {
    int port = 0;
    ::close(BoundSocket(SOCK_STREAM, &port));
    return port;
}

// One connection on 127.0.0.1: records the request (header block and the
// body its Content-Length announces), then plays back the reply step by step
// and finally holds the connection open for hold_ms before closing.
class ScriptedServer {
  public:
    struct Step {
        std::string bytes;
        int delay_ms = 0;
    };

    explicit ScriptedServer(std::vector<Step> reply, int hold_ms = 0)
        : m_reply(std::move(reply)), m_hold(hold_ms) {
        m_listen = BoundSocket(SOCK_STREAM, &m_port);
        ::listen(m_listen, 1);
        m_thread = std::thread([this] { run(); });
    }
    ~ScriptedServer() {
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listen);
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    int port() const { return m_port; }
    // What the client sent; waits for the connection to end.
    std::string request() {
        if (m_thread.joinable()) m_thread.join();
        return m_request;
    }

  private:
    void run() {
        if (!WaitReadable(m_listen, 5000)) return;
        int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0) return;
        readRequest(fd);
        for (const Step& s : m_reply) {
            if (s.delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(s.delay_ms));
            if (::send(fd, s.bytes.data(), s.bytes.size(), MSG_NOSIGNAL) < 0) break;
        }
        if (m_hold) {
            // Until the client gives up (closes) or the hold ends.
            pollfd c = {fd, POLLIN, 0};
            auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_hold);
            char sink[256];
            while (std::chrono::steady_clock::now() < end && ::poll(&c, 1, 20) >= 0) {
                if ((c.revents & (POLLIN | POLLHUP)) && ::recv(fd, sink, sizeof sink, 0) <= 0)
                    break;
            }
        }
        ::close(fd);
    }
    void readRequest(int fd) {
        char buf[4096];
        size_t body_needed = std::string::npos;
        for (;;) {
            size_t head_end = m_request.find("\r\n\r\n");
            if (head_end != std::string::npos && body_needed == std::string::npos) {
                body_needed = 0;
                size_t cl = m_request.find("Content-Length: ");
                if (cl != std::string::npos && cl < head_end)
                    body_needed = std::stoul(m_request.substr(cl + 16));
                body_needed += head_end + 4;
            }
            if (body_needed != std::string::npos && m_request.size() >= body_needed) return;
            if (!WaitReadable(fd, 5000)) return;
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            m_request.append(buf, static_cast<size_t>(n));
        }
    }

    std::vector<Step> m_reply;
    int m_hold;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::string m_request;
};

} // namespace loopback_test
