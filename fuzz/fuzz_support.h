#pragma once
// Helpers the fuzz targets share: a private working folder (the library
// writes under "data/" of the current folder) and a peer on 127.0.0.1 that
// answers every connection with the bytes of the current input.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fuzzsupport {

// Sink for reads whose only purpose is to touch memory.
inline volatile size_t g_touched = 0;
inline void sink(size_t v) {
    g_touched = g_touched + v;
}

// Moves the process into a fresh folder with an empty "data/" in it, in
// memory when /dev/shm is there (the inbox save syncs its file each time);
// the folder goes at exit. Once per process.
inline void enter_work_dir() {
    static bool done = false;
    if (done) return;
    done = true;
    const char* tmp = getenv("TMPDIR");
    struct stat st {};
    const char* base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(tmp && *tmp ? tmp : base) + "/vesk-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()) || chdir(name.data()) != 0) abort();
    mkdir("data", 0700);
    static std::string folder(name.data());
    atexit([] { std::filesystem::remove_all(folder); });
}

// Listens on 127.0.0.1; for each connection it sends the reply set last,
// half-closes, and reads until the client hangs up. Lives for the process.
class LoopbackPeer {
  public:
    LoopbackPeer() {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            listen(m_listen, 8) != 0 ||
            getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            abort();
        m_port = ntohs(a.sin_port);
        std::thread([this] { serve(); }).detach();
    }
    int port() const { return m_port; }
    void set_reply(const uint8_t* data, size_t n) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reply.assign(data, data + n);
    }

  private:
    void serve() {
        for (;;) {
            int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            std::vector<uint8_t> reply;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                reply = m_reply;
            }
            size_t at = 0;
            while (at < reply.size()) {
                ssize_t n = send(fd, reply.data() + at, reply.size() - at, MSG_NOSIGNAL);
                if (n <= 0) break;
                at += static_cast<size_t>(n);
            }
            shutdown(fd, SHUT_WR);
            char sink[4096];
            while (recv(fd, sink, sizeof sink, 0) > 0) {
            }
            close(fd);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::mutex m_mutex;
    std::vector<uint8_t> m_reply;
};

// Input consumed from the front: small numbers first, the rest as bytes.
struct Input {
    const uint8_t* p;
    size_t n;
    uint8_t byte() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    uint16_t u16() { return static_cast<uint16_t>(byte() << 8 | byte()); }
    // Up to max bytes; fewer at the end of the input.
    std::vector<uint8_t> take(size_t max) {
        size_t k = max < n ? max : n;
        std::vector<uint8_t> out(p, p + k);
        p += k;
        n -= k;
        return out;
    }
};

} // namespace fuzzsupport
