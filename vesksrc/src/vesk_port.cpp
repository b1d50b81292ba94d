// Memory, files and sockets over POSIX.
#include "vesksrc/vesk_port.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxPath = 2000;
constexpr size_t kMaxMode = 100;

std::mutex g_proxyLock;
vesk_proxy_settings g_proxy = {VESK_CONN_DIRECT, 1080, {}, {}, {}};

void copyBounded(char* dst, size_t cap, const char* src) {
    size_t n = src ? strnlen(src, cap - 1) : 0;
    if (n) memcpy(dst, src, n);
    dst[n] = '\0';
}

} // namespace

void* vesk_port_calloc(size_t n) {
    return calloc(1, n ? n : 1);
}

void vesk_port_free(void* p) {
    free(p);
}

FILE* vesk_port_fopen(const char* path, const char* mode) {
    if (!path || !mode || strnlen(path, kMaxPath + 1) > kMaxPath ||
        strnlen(mode, kMaxMode + 1) > kMaxMode)
        return nullptr;
    return fopen(path, mode);
}

size_t vesk_port_fwrite(FILE* file, const void* data, size_t n) {
    if (!file || !data) return 0;
    return fwrite(data, 1, n, file);
}

size_t vesk_port_fread(FILE* file, void* data, size_t n) {
    if (!file || !data) return 0;
    return fread(data, 1, n, file);
}

int vesk_port_fclose(FILE* file) {
    return file ? fclose(file) : EOF;
}

long vesk_port_filesize(const char* path) {
    FILE* f = vesk_port_fopen(path, "rb");
    if (!f) return 0;
    long size = 0;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    fclose(f);
    return size < 0 ? 0 : size;
}

int vesk_port_remove(const char* path) {
    return path ? remove(path) : -1;
}

int vesk_port_send(vesk_socket sock, const void* data, int n) {
    if (sock < 0 || !data || n < 0) return -1;
    const char* p = static_cast<const char*>(data);
    int left = n;
    while (left > 0) {
        ssize_t sent = send(sock, p, static_cast<size_t>(left), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return -1;
        p += sent;
        left -= static_cast<int>(sent);
    }
    return n;
}

int vesk_port_recv(vesk_socket sock, void* buffer, int n) {
    if (sock < 0 || !buffer || n < 0) return -1;
    for (;;) {
        ssize_t got = recv(sock, buffer, static_cast<size_t>(n), 0);
        if (got < 0 && errno == EINTR) continue;
        return static_cast<int>(got);
    }
}

void vesk_port_closesocket(vesk_socket sock) {
    if (sock >= 0) close(sock);
}

time_t vesk_port_parse_stamp(const char* text) {
    if (!text) return 0;
    struct tm tm = {};
    int n = sscanf(text, "%04d%02d%02dT%02d:%02d:%02d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                   &tm.tm_hour, &tm.tm_min, &tm.tm_sec);
    if (n != 6) return 0;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    return t == static_cast<time_t>(-1) ? 0 : t;
}

void vesk_port_set_proxy(const vesk_proxy_settings* settings) {
    if (!settings) return;
    std::lock_guard<std::mutex> lock(g_proxyLock);
    g_proxy.conn_type = settings->conn_type;
    g_proxy.socks_port = settings->socks_port;
    copyBounded(g_proxy.socks_host, sizeof g_proxy.socks_host, settings->socks_host);
    copyBounded(g_proxy.socks_user, sizeof g_proxy.socks_user, settings->socks_user);
    copyBounded(g_proxy.socks_password, sizeof g_proxy.socks_password, settings->socks_password);
}

void vesk_port_get_proxy(vesk_proxy_settings* out) {
    if (!out) return;
    std::lock_guard<std::mutex> lock(g_proxyLock);
    *out = g_proxy;
}
