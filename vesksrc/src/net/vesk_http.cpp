// HTTP file client: one short HTTP/1.1 connection per download or upload.
#include "vesksrc/vesk_http.h"

#include "vesksrc/vesk_log.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_stream.h"
#include "vesksrc/vesk_util.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <mutex>
#include <new>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

// The open connection of a transfer, so that another thread can shut it down.
// The socket is registered and forgotten under the lock, so an abort never
// shuts down a descriptor that was closed and reused meanwhile.
struct vesk_http_cancel {
    std::mutex lock;
    vesk_socket sock = VESK_INVALID_SOCKET;
    std::atomic<bool> stopped{false};
};

namespace {

constexpr char kScheme[] = "http://";
constexpr char kDataDir[] = "data";
constexpr int kPiece = 128;
constexpr int kMaxHeaderBytes = 64 * 1024; // a server cannot keep us in the header section
constexpr int kLocalNameMax = 120;
constexpr int kUniqueTries = 1000;

bool starts_with_scheme(const char* url) {
    return url && strncmp(url, kScheme, sizeof kScheme - 1) == 0;
}

// An address that can go into a request line as it is: no blanks, no control
// bytes (a CR LF inside a link would start a header of the peer's choosing).
bool url_ok(const char* url) {
    if (!starts_with_scheme(url)) return false;
    size_t n = strnlen(url, VESK_HTTP_RESULT_MAX);
    if (n >= VESK_HTTP_RESULT_MAX) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

void copy_bounded(char* dst, size_t cap, const char* src) {
    size_t n = src ? strnlen(src, cap - 1) : 0;
    memcpy(dst, src ? src : "", n);
    dst[n] = '\0';
}

// Reads one line: CR dropped, LF ends it. Keeps at most cap - 1 bytes and
// drops the rest of an over-long line up to its LF (cut is then set).
// Returns the length kept, or -1 when the data ended before any byte.
int read_line(vesk_stream* in, char* out, int cap, bool* cut, int* budget) {
    memset(out, 0, static_cast<size_t>(cap));
    *cut = false;
    int n = 0;
    bool any = false;
    for (;;) {
        if (*budget <= 0 || vesk_stream_eof(in)) return any ? n : -1;
        uint8_t c = vesk_stream_read_u8(in);
        --*budget;
        any = true;
        if (c == '\n') return n;
        if (c == '\r') continue;
        if (n < cap - 1)
            out[n++] = static_cast<char>(c);
        else
            *cut = true;
    }
}

struct Headers {
    long long length = -1; // Content-Length, -1 when absent
    bool chunked = false;
    bool bad = false;
};

bool header_is(const char* line, const char* name, const char** value) {
    size_t n = strlen(name);
    if (strncasecmp(line, name, n) != 0 || line[n] != ':') return false;
    const char* v = line + n + 1;
    while (*v == ' ' || *v == '\t')
        ++v;
    *value = v;
    return true;
}

// Header lines up to the empty line (or the end of the data). Values are not
// logged: they may carry cookies or keys.
Headers read_headers(vesk_stream* in) {
    Headers h;
    char line[VESK_HTTP_LINE_MAX];
    int budget = kMaxHeaderBytes;
    bool cut = false;
    for (;;) {
        int n = read_line(in, line, sizeof line, &cut, &budget);
        if (n <= 0 && !cut) break;
        if (cut) {
            VESK_LOG("http: over-long header line dropped\n");
            continue;
        }
        VESK_LOG("http header: %.*s\n", static_cast<int>(strcspn(line, ":")), line);
        const char* value = nullptr;
        if (header_is(line, "Content-Length", &value)) {
            char* end = nullptr;
            errno = 0;
            long long len = strtoll(value, &end, 10);
            while (end && (*end == ' ' || *end == '\t'))
                ++end;
            if (errno || end == value || !end || *end || len < 0)
                h.bad = true;
            else
                h.length = len;
        } else if (header_is(line, "Transfer-Encoding", &value)) {
            if (strcasestr(value, "chunked")) h.chunked = true;
        }
    }
    if (budget <= 0) h.bad = true;
    return h;
}

void apply_timeouts(vesk_socket sock, int ms) {
    if (sock < 0) return;
    timeval tv = {};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool stopped(const vesk_http* c) {
    return c->cancel && c->cancel->stopped.load(std::memory_order_acquire);
}

bool open_connection(vesk_http* c, const char* url) {
    if (stopped(c)) {
        vesk_sockstream_attach(&c->stream, VESK_INVALID_SOCKET);
        return false;
    }
    if (vesk_sockstream_open(&c->stream, url) != 0) {
        vesk_sockstream_close(&c->stream);
        return false;
    }
    if (c->cancel) {
        // An abort during the connect found no socket to shut down: look again.
        bool late = false;
        {
            std::lock_guard<std::mutex> guard(c->cancel->lock);
            late = c->cancel->stopped.load(std::memory_order_acquire);
            if (!late) c->cancel->sock = c->stream.sock;
        }
        if (late) {
            vesk_sockstream_close(&c->stream);
            return false;
        }
    }
    apply_timeouts(c->stream.sock, c->timeout_ms);
    return true;
}

void close_connection(vesk_http* c) {
    if (c->cancel) {
        std::lock_guard<std::mutex> guard(c->cancel->lock);
        c->cancel->sock = VESK_INVALID_SOCKET;
    }
    vesk_sockstream_close(&c->stream);
}

void put(vesk_http* c, const char* text) {
    vesk_sockstream_write_string(&c->stream, text);
}

void put_field(vesk_http* c, const char* name, const char* value) {
    put(c, name);
    put(c, ": ");
    put(c, value);
    put(c, "\r\n");
}

void put_first_lines(vesk_http* c, const char* method, const char* url) {
    put(c, method);
    put(c, " ");
    put(c, url);
    put(c, " HTTP/1.1\r\n");
    if (c->extra_header[0]) put(c, c->extra_header);
    put_field(c, "Connection", "close");
    char host[64];
    put_field(c, "Host", vesk_http_url_host(url, host, sizeof host));
}

int read_status(vesk_http* c) {
    char line[VESK_HTTP_LINE_MAX];
    bool cut = false;
    int budget = kMaxHeaderBytes;
    if (read_line(&c->stream.in, line, sizeof line, &cut, &budget) < 0) line[0] = '\0';
    VESK_LOG("[%s]\n", line);
    return vesk_http_status(line);
}

void progress(vesk_http* c, long long done, long long total) {
    if (c->progress) c->progress(c->progress_ud, static_cast<long>(done), static_cast<long>(total));
}

bool write_all(FILE* f, const uint8_t* p, int n) {
    return vesk_port_fwrite(f, p, static_cast<size_t>(n)) == static_cast<size_t>(n);
}

// Copies n bytes (or, for n < 0, everything up to the end of the data).
bool copy_bytes(vesk_http* c, FILE* f, long long n, long long* done, long long total) {
    uint8_t piece[kPiece];
    while (n != 0) {
        if (stopped(c)) return false;
        int want = n < 0 || n > kPiece ? kPiece : static_cast<int>(n);
        int got = vesk_stream_read(&c->stream.in, piece, want);
        if (got <= 0) return n < 0;
        if (!write_all(f, piece, got)) return false;
        *done += got;
        if (n > 0) n -= got;
        progress(c, *done, total);
    }
    return true;
}

bool copy_chunked(vesk_http* c, FILE* f, long long* done) {
    vesk_stream* in = &c->stream.in;
    char line[VESK_HTTP_LINE_MAX];
    bool cut = false;
    for (;;) {
        int budget = kMaxHeaderBytes;
        if (read_line(in, line, sizeof line, &cut, &budget) <= 0 || cut) return false;
        char* end = nullptr;
        errno = 0;
        long long size = strtoll(line, &end, 16);
        if (errno || end == line || size < 0 || (*end && *end != ';' && *end != ' ')) return false;
        if (size == 0) {
            Headers trailer = read_headers(in);
            return !trailer.bad;
        }
        if (!copy_bytes(c, f, size, done, 0)) return false;
        if (read_line(in, line, sizeof line, &cut, &budget) != 0 || cut) return false;
    }
}

bool safe_name_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c >= 0x80;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of s cut to at most max bytes without splitting a UTF-8 sequence.
// Bytes that are no UTF-8 at all are cut at max: walking back over them
// could leave nothing of the name.
size_t utf8_cut(const char* s, size_t len, size_t max) {
    if (len <= max) return len;
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return n > 0 ? n : max;
}

// Creates data/<name>, or data/<stem>-<k><ext> when taken. Never follows a
// link and never opens an existing file.
FILE* create_unique(const char* name, char* path, size_t cap) {
    if (mkdir(kDataDir, 0700) != 0 && errno != EEXIST) return nullptr;
    const char* dot = strrchr(name, '.');
    if (!dot || dot == name) dot = name + strlen(name);
    int stem = static_cast<int>(dot - name);
    for (int k = 0; k < kUniqueTries; ++k) {
        if (k == 0)
            snprintf(path, cap, "%s/%s", kDataDir, name);
        else
            snprintf(path, cap, "%s/%.*s-%d%s", kDataDir, stem, name, k, dot);
        int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            FILE* f = fdopen(fd, "wb");
            if (!f) {
                close(fd);
                unlink(path);
            }
            return f;
        }
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

// An address without its query and fragment, for the log.
void log_address(const char* what, const char* url) {
    VESK_LOG("%s <%.*s>\n", what, static_cast<int>(strcspn(url, "?#;")), url);
}

} // namespace

int vesk_http_init(vesk_http** out) {
    if (!out) return -1;
    *out = static_cast<vesk_http*>(vesk_port_calloc(sizeof(vesk_http)));
    if (!*out) return -1;
    (*out)->stream.sock = VESK_INVALID_SOCKET;
    (*out)->timeout_ms = VESK_HTTP_DEFAULT_TIMEOUT_MS;
    (*out)->cancel = new (std::nothrow) vesk_http_cancel;
    if (!(*out)->cancel) {
        vesk_port_free(*out);
        *out = nullptr;
        return -1;
    }
    return 0;
}

void vesk_http_free(vesk_http* client) {
    if (!client) return;
    vesk_http_set_header(client, nullptr);
    delete client->cancel;
    vesk_port_free(client);
}

void vesk_http_abort(vesk_http* client) {
    if (!client || !client->cancel) return;
    std::lock_guard<std::mutex> guard(client->cancel->lock);
    client->cancel->stopped.store(true, std::memory_order_release);
    if (client->cancel->sock != VESK_INVALID_SOCKET) shutdown(client->cancel->sock, SHUT_RDWR);
}

void vesk_http_set_cb(vesk_http* client, vesk_http_cb callback) {
    if (client) client->progress = callback;
}

void vesk_http_set_extra_header(vesk_http* client, const char* line) {
    if (!client) return;
    client->extra_header[0] = '\0';
    if (!line) return;
    size_t used = 0;
    const char* p = line;
    while (*p) {
        size_t len = strcspn(p, "\n");
        size_t with_lf = p[len] == '\n' ? len + 1 : len;
        bool proxy = strncasecmp(p, "Proxy-", 6) == 0;
        if (!proxy && len > 0 && used + with_lf < sizeof client->extra_header) {
            memcpy(client->extra_header + used, p, with_lf);
            used += with_lf;
        }
        p += with_lf;
    }
    client->extra_header[used] = '\0';
}

void vesk_http_set_header(vesk_http* client, const char* text) {
    if (!client) return;
    if (client->pending_header) {
        // It carries the portrait service's credentials.
        volatile char* q = client->pending_header;
        while (*q)
            *q++ = '\0';
        vesk_port_free(client->pending_header);
        client->pending_header = nullptr;
    }
    if (text) client->pending_header = vesk_strdup(text);
}

void vesk_http_set_timeout(vesk_http* client, int ms) {
    if (client && ms > 0) client->timeout_ms = ms;
}

int vesk_http_status(const char* line) {
    if (!line || strncmp(line, "HTTP/", 5) != 0) return 0;
    const char* p = line + 5;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(p[0]) || p[1] != '.' || !digit(p[2]) || p[3] != ' ') return 0;
    p += 4;
    if (!digit(p[0]) || !digit(p[1]) || !digit(p[2])) return 0;
    if (p[3] != ' ' && p[3] != '\0') return 0;
    return (p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0');
}

char* vesk_http_url_host(const char* url, char* out, int size) {
    if (!out || size < 1) return out;
    out[0] = '\0';
    if (!starts_with_scheme(url)) return out;
    const char* start = url + sizeof kScheme - 1;
    size_t len = strcspn(start, ":/");
    if (len > static_cast<size_t>(size - 1)) len = static_cast<size_t>(size - 1);
    memcpy(out, start, len);
    out[len] = '\0';
    return out;
}

const char* vesk_http_url_path(const char* url) {
    if (!starts_with_scheme(url)) return "/";
    const char* slash = strchr(url + sizeof kScheme - 1, '/');
    return slash ? slash : "/";
}

void vesk_http_local_name(const char* url, char* out, int size) {
    if (!out || size < 1) return;
    out[0] = '\0';
    const char* path = vesk_http_url_path(url ? url : "");
    size_t path_len = strcspn(path, "?#");
    const char* name = path;
    for (size_t i = 0; i < path_len; ++i)
        if (path[i] == '/') name = path + i + 1;
    size_t name_len = path_len - static_cast<size_t>(name - path);
    char buf[VESK_HTTP_RESULT_MAX];
    size_t n = 0;
    for (size_t i = 0; i < name_len && n < sizeof buf - 1; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '%' && i + 2 < name_len && hex_value(name[i + 1]) >= 0 &&
            hex_value(name[i + 2]) >= 0) {
            c = static_cast<unsigned char>(hex_value(name[i + 1]) * 16 + hex_value(name[i + 2]));
            i += 2;
        }
        buf[n++] = safe_name_byte(c) && c != '/' ? static_cast<char>(c) : '_';
    }
    buf[n] = '\0';
    // No hidden names, no "." or "..": a leading dot becomes "_".
    if (buf[0] == '.') buf[0] = '_';
    if (n == 0) {
        copy_bounded(buf, sizeof buf, "download");
        n = strlen(buf);
    }
    size_t max = static_cast<size_t>(size - 1);
    if (max > static_cast<size_t>(kLocalNameMax)) max = kLocalNameMax;
    const char* dot = strrchr(buf, '.');
    size_t ext = dot && dot != buf ? strlen(dot) : 0;
    if (n > max && ext > 0 && ext <= 16 && ext < max) {
        size_t stem = utf8_cut(buf, n - ext, max - ext);
        memmove(buf + stem, dot, ext + 1);
        n = stem + ext;
    }
    n = utf8_cut(buf, n, max);
    memcpy(out, buf, n);
    out[n] = '\0';
}

const char* vesk_http_get(vesk_http* c, const char* url) {
    if (!c) return "";
    c->result[0] = '\0';
    if (!url_ok(url)) {
        VESK_LOG("http get: address refused\n");
        return c->result;
    }
    copy_bounded(c->result, sizeof c->result, url);
    log_address("http get:", url);
    bool connected = open_connection(c, url);
    char path[VESK_HTTP_RESULT_MAX] = "";
    if (connected) {
        put_first_lines(c, "GET", url);
        put_field(c, "User-Agent", "vesklib");
        put(c, "\r\n");
        connected = vesk_sockstream_flush(&c->stream) == 0;
    }
    int status = connected ? read_status(c) : 0;
    c->result[0] = '\0';
    if (status >= 200 && status <= 299) {
        Headers h = read_headers(&c->stream.in);
        char name[kLocalNameMax + 1];
        vesk_http_local_name(url, name, sizeof name);
        FILE* f = h.bad ? nullptr : create_unique(name, path, sizeof path);
        if (f) {
            long long done = 0;
            bool ok = h.chunked ? copy_chunked(c, f, &done)
                                : copy_bytes(c, f, h.length, &done, h.length < 0 ? 0 : h.length);
            if (vesk_port_fclose(f) != 0) ok = false;
            // A body without a length ends with the connection, which an
            // abort closes too: the file is then cut short.
            if (stopped(c)) ok = false;
            if (ok)
                copy_bounded(c->result, sizeof c->result, path);
            else
                unlink(path);
        }
    }
    close_connection(c);
    VESK_LOG("http get: %s\n", c->result[0] ? c->result : "failed");
    return c->result;
}

const char* vesk_http_upload(vesk_http* c, const char* base_url, const char* path) {
    if (!c) return "";
    c->result[0] = '\0';
    long size = path ? vesk_port_filesize(path) : 0;
    VESK_LOG("upload file: SIZE = <%ld>\n", size);
    if (size <= 0 || !base_url) {
        vesk_http_set_header(c, nullptr);
        return c->result;
    }

    const char* slash = strrchr(path, '/');
    const char* back = strrchr(path, '\\');
    const char* name = slash > back ? slash + 1 : (back ? back + 1 : path);
    char encoded[VESK_HTTP_RESULT_MAX];
    int enc_len = vesk_url_encode(name, encoded, sizeof encoded - 1);
    char url[VESK_HTTP_RESULT_MAX];
    int url_len = snprintf(url, sizeof url, "%s%s", base_url, encoded);
    // A name whose escapes did not all fit would upload under a wrong name.
    bool fits = enc_len < static_cast<int>(sizeof encoded) - 3 &&
                url_len < static_cast<int>(sizeof url) && *name;
    if (!fits || !url_ok(url)) {
        VESK_LOG("upload file: address refused\n");
        vesk_http_set_header(c, nullptr);
        return c->result;
    }
    log_address("upload file: URL=", url);
    copy_bounded(c->result, sizeof c->result, url);

    bool ok = open_connection(c, url);
    if (ok) {
        char length[24];
        snprintf(length, sizeof length, "%ld", size);
        put_first_lines(c, "POST", url);
        put(c, "Content-Type: multipart/form-data; boundary=--------helloworld-------\r\n");
        put_field(c, "Content-Length", length);
        if (c->pending_header) put(c, c->pending_header);
        put_field(c, "User-Agent", "vesklib");
        put(c, "\r\n");
        long sent = vesk_sockstream_send_file(&c->stream, path, c->progress, c->progress_ud, size);
        // The file must not have changed under us: Content-Length is promised.
        ok = sent == size && vesk_sockstream_flush(&c->stream) == 0;
    }
    int status = ok ? read_status(c) : 0;
    c->result[0] = '\0';
    if (status >= 200 && status <= 299) {
        Headers h = read_headers(&c->stream.in);
        char line[VESK_HTTP_RESULT_MAX];
        bool cut = false;
        int budget = kMaxHeaderBytes;
        if (h.chunked) read_line(&c->stream.in, line, sizeof line, &cut, &budget);
        int n = read_line(&c->stream.in, line, sizeof line, &cut, &budget);
        vesk_trim_right(line);
        if (n > 0 && !cut && url_ok(line) && !stopped(c))
            copy_bounded(c->result, sizeof c->result, line);
    }
    close_connection(c);
    // The pending header is for this upload only, whatever became of it.
    vesk_http_set_header(c, nullptr);
    log_address("upload file: result", c->result);
    return c->result;
}
