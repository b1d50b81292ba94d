// Memory, files and sockets over POSIX.
#include "vesksrc/vesk_port.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// One "%<width>d" as sscanf reads it: blanks skipped, then at most width
// characters of an optional sign and at least one digit.
bool scanNumber(const char** at, int width, int* out) {
    const char* p = *at;
    while (isspace(static_cast<unsigned char>(*p)))
        ++p;
    int used = 0;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
        ++used;
    }
    int v = 0, digits = 0;
    for (; used < width && isdigit(static_cast<unsigned char>(*p)); ++p, ++used, ++digits)
        v = v * 10 + (*p - '0');
    if (digits == 0) return false;
    *out = negative ? -v : v;
    *at = p;
    return true;
}

// Seconds since 1970 of a date and time read as UTC; fields out of range carry
// over as mktime carries them.
long long civilSeconds(long long year, long long month, long long day, long long hour,
                       long long minute, long long second) {
    long long m0 = month - 1, carry = m0 / 12;
    m0 %= 12;
    if (m0 < 0) {
        m0 += 12;
        --carry;
    }
    long long y = year + carry - (m0 < 2 ? 1 : 0);
    long long m = m0 + 1;
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5;
    long long days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468 + day - 1;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

// The UTC offset at t, and the local time there read as UTC.
bool localAt(long long t, long* offset, long long* civil) {
    time_t at = static_cast<time_t>(t);
    struct tm lt;
    if (!localtime_r(&at, &lt)) return false;
    *offset = lt.tm_gmtoff;
    *civil = civilSeconds(lt.tm_year + 1900LL, lt.tm_mon + 1LL, lt.tm_mday, lt.tm_hour, lt.tm_min,
                          lt.tm_sec);
    return true;
}

// mktime of year, month, day, hour, minute, second as local time. mktime asks
// for the zone rules again on every call (a stat of the zone file when TZ is
// unset), which costs more than the rest of a message's record; the rules are
// read again at most once a second here. A time whose offset holds for a day
// on either side has one answer, found from those rules with localtime_r;
// near a change of offset mktime decides, as before.
time_t localSeconds(const int v[6]) {
    static std::atomic<long long> rulesRead{-1};
    static std::atomic<long> lastOffset{0};
    long long now = static_cast<long long>(time(nullptr));
    if (rulesRead.exchange(now) != now) tzset();
    long long wanted = civilSeconds(v[0], v[1], v[2], v[3], v[4], v[5]);
    long offset = lastOffset.load();
    for (int tries = 0; tries < 2; ++tries) {
        long long t = wanted - offset;
        long found = 0, before = 0, after = 0;
        long long civil = 0, unused = 0;
        if (!localAt(t, &found, &civil)) break;
        if (found != offset) {
            offset = found;
            continue;
        }
        if (civil != wanted || !localAt(t - 86400, &before, &unused) ||
            !localAt(t + 86400, &after, &unused) || before != offset || after != offset)
            break;
        lastOffset.store(offset);
        return static_cast<time_t>(t);
    }
    struct tm tm = {};
    tm.tm_year = v[0] - 1900;
    tm.tm_mon = v[1] - 1;
    tm.tm_mday = v[2];
    tm.tm_hour = v[3];
    tm.tm_min = v[4];
    tm.tm_sec = v[5];
    tm.tm_isdst = -1;
    return mktime(&tm);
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

FILE* vesk_port_fcreate_private(const char* path) {
    if (!path || strnlen(path, kMaxPath + 1) > kMaxPath) return nullptr;
    const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    // A file that was there keeps its mode through O_CREAT: set it.
    if (fchmod(fd, 0600) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "wb+");
    if (!f) close(fd);
    return f;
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
    // "%04d%02d%02dT%02d:%02d:%02d" read by hand: sscanf costs more than the
    // rest of a message's record together.
    static const struct {
        int width;
        char after; // the literal that follows, or 0
    } fields[] = {{4, 0}, {2, 0}, {2, 'T'}, {2, ':'}, {2, ':'}, {2, 0}};
    int value[6];
    const char* p = text;
    for (int i = 0; i < 6; ++i) {
        if (!scanNumber(&p, fields[i].width, &value[i])) return 0;
        if (fields[i].after && *p++ != fields[i].after) return 0;
    }
    time_t t = localSeconds(value);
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
