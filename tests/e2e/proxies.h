#pragma once
// The proxies the end-to-end runs put between a client and the service:
// Debian's SOCKS server, and a small HTTP proxy that relays to one port or
// refuses every request.

#include "testsupport/tempdir.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

// A free TCP port on the loopback (nobody listens there once it returns).
int FreePort();
// Stops a child started in a process group of its own: TERM to the group,
// KILL after two seconds, and reaps it. Nothing for pid <= 0.
void StopProcessGroup(int pid);

// danted on 127.0.0.1 without authentication, for CONNECT and UDP ASSOCIATE.
class Dante {
  public:
    Dante();
    ~Dante();
    Dante(const Dante&) = delete;
    Dante& operator=(const Dante&) = delete;

    static bool Installed();
    bool running() const { return m_running; }
    int port() const { return m_port; }
    std::string log() const;

  private:
    testsupport::TempDir m_dir;
    int m_pid = -1;
    int m_port = 0;
    bool m_running = false;
};

// tinyproxy on 127.0.0.1 asking for Basic authorisation, logging each request
// it is given (before its check), so a test can tell what went through it.
class Tinyproxy {
  public:
    Tinyproxy(const std::string& user, const std::string& password);
    ~Tinyproxy();
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    static bool Installed();
    bool running() const { return m_running; }
    int port() const { return m_port; }
    std::string log() const;
    // The requests it was given so far (its "Request" lines).
    std::vector<std::string> requests() const;

  private:
    testsupport::TempDir m_dir;
    int m_pid = -1;
    int m_port = 0;
    bool m_running = false;
};

// A dispatch server that names a stream server which accepts and then says
// nothing: a login meets the stream's bounds (the TLS handshake's wait).
class SilentStream {
  public:
    SilentStream();
    ~SilentStream();
    SilentStream(const SilentStream&) = delete;
    SilentStream& operator=(const SilentStream&) = delete;

    int dispatchPort() const { return m_dispatchPort; }
    int streamPort() const { return m_streamPort; }
    // Connections the stream server holds or held.
    int held() const { return m_held; }

  private:
    void run();

    int m_dispatch = -1;
    int m_stream = -1;
    int m_wake[2] = {-1, -1};
    int m_dispatchPort = 0;
    int m_streamPort = 0;
    std::atomic<int> m_held{0};
    std::thread m_thread;
};

class HttpProxy {
  public:
    enum class Mode { Relay, Refuse };
    // Relay: every connection goes on to 127.0.0.1:targetPort as it is.
    // Refuse: every request is answered "401 Unauthorized".
    HttpProxy(Mode mode, int targetPort = 0);
    ~HttpProxy();
    HttpProxy(const HttpProxy&) = delete;
    HttpProxy& operator=(const HttpProxy&) = delete;

    int port() const { return m_port; }
    int connections() const { return m_connections; }
    // The most requests that were open at one time: connections that sent a
    // request and were not closed yet.
    int mostAtOnce() const { return m_mostAtOnce; }
    // The request heads seen, in order.
    std::vector<std::string> heads() const;

  private:
    struct Pair {
        int client = -1;
        int upstream = -1;
        std::string head;
        bool headDone = false;
    };
    void run();
    void close(Pair& p);

    const Mode m_mode;
    const int m_target;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::atomic<int> m_connections{0};
    std::atomic<int> m_mostAtOnce{0};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_heads;
    std::vector<Pair> m_pairs; // the proxy's thread only
    std::thread m_thread;
};

// An HTTP proxy that takes connections and never answers. Stalling: it
// answers the dispatch request (naming a stream server nobody serves), and
// from then on its queue of connections is full, so every later connect to
// it waits until it gives up.
class SilentProxy {
  public:
    enum class Mode { Silent, Stalling };
    explicit SilentProxy(Mode mode);
    ~SilentProxy();
    SilentProxy(const SilentProxy&) = delete;
    SilentProxy& operator=(const SilentProxy&) = delete;

    int port() const { return m_port; }
    // Request heads it was given.
    int requests() const { return m_requests; }
    // Stalling: the dispatch was answered and connects wait from now on.
    bool stalled() const { return m_stalled; }

  private:
    void run();

    const Mode m_mode;
    int m_listen = -1;
    int m_filler = -1; // its own connection that fills the queue
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_stalled{false};
    std::thread m_thread;
};

} // namespace e2e
