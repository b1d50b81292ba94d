// Buffered byte stream: fill, refill and write-out over the caller's buffer.
#include "vesksrc/vesk_stream.h"

#include "vesksrc/vesk_port.h"

#include <cstdio>
#include <cstring>

namespace {

bool hasHandle(const vesk_stream* s) {
    return s->handle != VESK_STREAM_NO_HANDLE;
}

int readSource(vesk_stream* s, uint8_t* to, int n) {
    if (!hasHandle(s) || n <= 0) return 0;
    int got;
    if (s->read_fn)
        got = s->read_fn(s->handle, to, n);
    else
        got = static_cast<int>(
            vesk_port_fread(reinterpret_cast<FILE*>(s->handle), to, static_cast<size_t>(n)));
    if (got <= 0) {
        // Both the end of the data and a failing source end the stream for good.
        s->at_end = 1;
        return 0;
    }
    return got > n ? n : got;
}

void writeOut(vesk_stream* s) {
    if (s->position <= 0) return;
    int n = s->position;
    int done = 0;
    if (hasHandle(s)) {
        if (s->write_fn)
            done = s->write_fn(s->handle, s->buffer, n);
        else
            done = static_cast<int>(vesk_port_fwrite(reinterpret_cast<FILE*>(s->handle), s->buffer,
                                                     static_cast<size_t>(n)));
    }
    if (done != n) s->failed = 1;
    s->position = 0;
}

void fillOnce(vesk_stream* s) {
    if (s->filled) return;
    s->filled = 1;
    if (s->mode == VESK_STREAM_READ) {
        s->position = 0;
        s->length = 0;
        if (hasHandle(s))
            s->length = readSource(s, s->buffer, s->size);
        else
            s->at_end = 1;
    }
}

// One refill of a read stream: the unread bytes move to the front and the
// rest of the capacity is offered to the source.
void refill(vesk_stream* s) {
    int unread = s->length - s->position;
    if (unread < 0) unread = 0;
    if (s->position > 0 && unread > 0)
        memmove(s->buffer, s->buffer + s->position, static_cast<size_t>(unread));
    s->position = 0;
    s->length = unread;
    s->length += readSource(s, s->buffer + unread, s->size - unread);
}

} // namespace

int vesk_stream_init(vesk_stream* s, void* buffer, int size) {
    memset(s, 0, sizeof *s);
    s->buffer = static_cast<uint8_t*>(buffer);
    s->size = size < 0 ? 0 : size;
    s->length = s->size;
    s->handle = VESK_STREAM_NO_HANDLE;
    return 0;
}

void vesk_stream_set_io(vesk_stream* s, int mode, intptr_t handle, vesk_stream_read_fn read_fn,
                        vesk_stream_write_fn write_fn, vesk_stream_close_fn close_fn) {
    s->mode = mode;
    s->handle = handle;
    s->read_fn = read_fn;
    s->write_fn = write_fn;
    s->close_fn = close_fn;
    s->length = mode == VESK_STREAM_READ && !s->filled ? 0 : s->size;
}

void vesk_stream_open_file(vesk_stream* s, int mode, const char* path) {
    s->mode = mode;
    FILE* f = nullptr;
    if (mode == VESK_STREAM_WRITE)
        f = vesk_port_fopen(path, "wb+");
    else if (mode == VESK_STREAM_READ)
        f = vesk_port_fopen(path, "rb");
    s->handle = f ? reinterpret_cast<intptr_t>(f) : VESK_STREAM_NO_HANDLE;
    if (mode == VESK_STREAM_READ && !s->filled) {
        s->length = 0;
        fillOnce(s);
    } else {
        s->length = s->size;
    }
}

void vesk_stream_ensure(vesk_stream* s, int n) {
    fillOnce(s);
    if (s->mode == VESK_STREAM_WRITE) {
        if (s->size - s->position < n && s->position >= 1) writeOut(s);
    } else if (s->mode == VESK_STREAM_READ) {
        int unread = s->length - s->position;
        if (unread < n && !s->at_end && (s->position > 0 || s->length < s->size)) refill(s);
    }
}

void vesk_stream_close(vesk_stream* s) {
    if (!hasHandle(s)) return;
    if (s->mode == VESK_STREAM_WRITE) writeOut(s);
    if (s->close_fn)
        s->close_fn(s->handle);
    else
        vesk_port_fclose(reinterpret_cast<FILE*>(s->handle));
    s->handle = VESK_STREAM_NO_HANDLE;
}

void vesk_stream_flush(vesk_stream* s) {
    if (s->mode == VESK_STREAM_WRITE) vesk_stream_ensure(s, s->size);
}

void vesk_stream_rewind(vesk_stream* s) {
    s->position = 0;
}

int vesk_stream_put(vesk_stream* s, const void* bytes, int n) {
    if (n <= 0 || !bytes) return s->total;
    vesk_stream_ensure(s, n);
    int room = s->length - s->position;
    int copy = n <= room ? n : (room > 0 ? room : 0);
    if (copy < n) s->failed = 1;
    if (copy > 0) {
        memcpy(s->buffer + s->position, bytes, static_cast<size_t>(copy));
        s->position += copy;
        s->total += copy;
    }
    return s->total;
}

int vesk_stream_write(vesk_stream* s, const void* bytes, int n) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (!p || s->size <= 0) return s->total;
    while (n > 0) {
        int piece = n < s->size ? n : s->size;
        vesk_stream_put(s, p, piece);
        p += piece;
        n -= piece;
    }
    return s->total;
}

void vesk_stream_write_u8(vesk_stream* s, uint8_t value) {
    vesk_stream_write(s, &value, 1);
}

void vesk_stream_write_u16(vesk_stream* s, uint16_t value) {
    uint8_t b[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    vesk_stream_write(s, b, 2);
}

void vesk_stream_write_u32(vesk_stream* s, uint32_t value) {
    uint8_t b[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                    static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    vesk_stream_write(s, b, 4);
}

void vesk_stream_write_string(vesk_stream* s, const char* text) {
    size_t len = text ? strnlen(text, 65535) : 0;
    vesk_stream_write_u16(s, static_cast<uint16_t>(len));
    if (len) vesk_stream_write(s, text, static_cast<int>(len));
}

int vesk_stream_get(vesk_stream* s, void* out, int n) {
    if (n <= 0 || !out) return 0;
    vesk_stream_ensure(s, n);
    int unread = s->length - s->position;
    if (unread <= 0) return 0;
    int copy = n < unread ? n : unread;
    memcpy(out, s->buffer + s->position, static_cast<size_t>(copy));
    s->position += copy;
    return copy;
}

int vesk_stream_read(vesk_stream* s, void* out, int n) {
    uint8_t* p = static_cast<uint8_t*>(out);
    int done = 0;
    if (!p || s->size <= 0) return 0;
    while (done < n) {
        int piece = n - done < s->size ? n - done : s->size;
        int got = vesk_stream_get(s, p + done, piece);
        if (got <= 0) break;
        done += got;
    }
    return done;
}

uint8_t vesk_stream_read_u8(vesk_stream* s) {
    vesk_stream_ensure(s, 1);
    if (s->length - s->position < 1) return 0;
    return s->buffer[s->position++];
}

uint16_t vesk_stream_read_u16(vesk_stream* s) {
    uint8_t b[2] = {};
    vesk_stream_read(s, b, 2);
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

uint32_t vesk_stream_read_u32(vesk_stream* s) {
    uint8_t b[4] = {};
    vesk_stream_read(s, b, 4);
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

char* vesk_stream_read_string(vesk_stream* s) {
    uint16_t len = vesk_stream_read_u16(s);
    if (len == 0) return nullptr;
    char* text = static_cast<char*>(vesk_port_calloc(static_cast<size_t>(len) + 1));
    if (!text) return nullptr;
    vesk_stream_read(s, text, len);
    return text;
}

int vesk_stream_read_line(vesk_stream* s, char* out, int max) {
    if (!out || max < 1) return 0;
    memset(out, 0, static_cast<size_t>(max));
    if (vesk_stream_eof(s)) return 0;
    int stored = 0;
    for (;;) {
        vesk_stream_ensure(s, 1);
        if (s->length - s->position < 1) break;
        uint8_t c = s->buffer[s->position++];
        if (c == '\n') break;
        if (c == '\r') continue;
        if (stored < max - 1) out[stored++] = static_cast<char>(c);
    }
    return stored;
}

int vesk_stream_skip(vesk_stream* s, int n) {
    for (int i = 0; i < n; ++i) {
        vesk_stream_ensure(s, 1);
        if (s->length - s->position < 1) break;
        s->position++;
    }
    return 0;
}

uint8_t* vesk_stream_take(vesk_stream* s, int n) {
    if (n < 0 || n > s->size) return nullptr;
    if (s->mode == VESK_STREAM_READ) {
        // A dripping source may need several reads to give n bytes in a row.
        vesk_stream_ensure(s, n);
        while (s->length - s->position < n && !s->at_end)
            refill(s);
    } else if (s->mode == VESK_STREAM_WRITE) {
        vesk_stream_ensure(s, n);
    }
    if (s->length - s->position < n) return nullptr;
    uint8_t* p = s->buffer + s->position;
    s->position += n;
    return p;
}

int vesk_stream_eof(vesk_stream* s) {
    if (s->mode != VESK_STREAM_MEMORY) vesk_stream_ensure(s, 1);
    return s->length - s->position < 1 ? 1 : 0;
}

int vesk_stream_remaining(const vesk_stream* s) {
    return s->length - s->position;
}
