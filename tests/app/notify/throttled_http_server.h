/*
 * Serves one fixed body from a background thread, whatever path or method is requested. The thread
 * accepts a client, reads up to the blank line that ends the request header, sends the response
 * head and then the slices, and only then turns to the next client. The test thread follows the
 * progress through atomics. Every wait for a socket has a short timeout, so the stop flag set by
 * the destructor is noticed.
 */
#pragma once
// A one-connection HTTP server on 127.0.0.1 that answers a GET with a body
// it sends in slices, a pause between them, so a download is seen running.
// It stops sending when the client goes or when it is destroyed.

#include "loopback_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

class ThrottledHttpServer {
  public:
    ThrottledHttpServer(std::string body, size_t slice, int pauseMs)
        : m_body(std::move(body)), m_slice(slice), m_pause(pauseMs) {
        // Also fills in the port that Url puts into the address.
        m_listen = loopback_test::BoundSocket(SOCK_STREAM | SOCK_CLOEXEC, &m_port);
        ::listen(m_listen, 4);
        // Started in the constructor body because the stop flag and the counters are declared
        // after m_thread and would not be initialised yet in the initialiser list.
        m_thread = std::thread([this] { Run(); });
    }
    ~ThrottledHttpServer() {
        // The flag comes before the join, and the listening socket is closed after it, so the
        // thread never polls a closed descriptor.
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listen);
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    int Connections() const { return m_connections; }
    size_t BodyBytesSent() const { return m_sent; }
    // The client closed the connection before the whole body went out.
    bool ClientLeftEarly() const { return m_leftEarly; }
    bool Finished() const { return m_finished; }

  private:
    void Run() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) != 1) continue;
            int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++m_connections;
            Serve(fd);
            ::close(fd);
        }
    }
    void Serve(int fd) {
        std::string request;
        char buf[2048];
        while (request.find("\r\n\r\n") == std::string::npos && !m_stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1) continue;
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            request.append(buf, static_cast<size_t>(n));
        }
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(m_body.size()) +
            "\r\nConnection: close\r\n\r\n";
        if (::send(fd, head.data(), head.size(), MSG_NOSIGNAL) < 0) return;
        size_t at = 0;
        while (at < m_body.size() && !m_stop) {
            if (Gone(fd)) {
                m_leftEarly = true;
                return;
            }
            // The last slice may be shorter: a body of 2500 with slices of 1000 goes out as 1000,
            // 1000 and 500.
            const size_t n = std::min(m_slice, m_body.size() - at);
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
            // that would end the test process.
            if (::send(fd, m_body.data() + at, n, MSG_NOSIGNAL) < 0) {
                m_leftEarly = true;
                return;
            }
            at += n;
            m_sent = at;
            std::this_thread::sleep_for(std::chrono::milliseconds(m_pause));
        }
        // Stays false when the server was stopped halfway.
        m_finished = at == m_body.size();
    }
    // The peer closed or reset its side.
    static bool Gone(int fd) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) != 1) return false;
        char c;
        // Peeking leaves any data in place; a result of 0 means the peer has closed.
        return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }

    std::string m_body;
    size_t m_slice;
    int m_pause;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<size_t> m_sent{0};
    std::atomic<bool> m_leftEarly{false};
    std::atomic<bool> m_finished{false};
};
