// Socket stream: buffered reads and writes over one connected socket.
#include "vesksrc/vesk_sockstream.h"

#include "vesksrc/vesk_port.h"

#include <cstring>

namespace {

int sockRead(intptr_t h, void* buffer, int n) {
    return vesk_port_recv(static_cast<vesk_socket>(h), buffer, n);
}

int sockWrite(intptr_t h, const void* data, int n) {
    return vesk_port_send(static_cast<vesk_socket>(h), data, n);
}

void sockClose(intptr_t h) {
    vesk_port_closesocket(static_cast<vesk_socket>(h));
}

// Both streams share the socket; only the read stream closes it, so it is
// closed exactly once.
void keepOpen(intptr_t) {}

// Opens the file for the mode and copies the socket's read stream into it
// (write mode) or it into the socket's write stream (read mode), reporting
// the running total after each piece. A failed write on the receiving side
// fails the copy.
long copyFile(vesk_sockstream* s, const char* path, int mode, vesk_progress_fn progress,
              vesk_userdata arg1, long arg2) {
    uint8_t fileBuffer[512];
    vesk_stream file;
    vesk_stream_init(&file, fileBuffer, sizeof fileBuffer);
    vesk_stream_open_file(&file, mode, path);
    if (file.handle == VESK_STREAM_NO_HANDLE) return -1;
    const bool toFile = mode == VESK_STREAM_WRITE;
    vesk_stream* from = toFile ? &s->in : &file;
    vesk_stream* to = toFile ? &file : &s->out;
    long total = 0;
    uint8_t piece[128];
    for (;;) {
        int got = vesk_stream_read(from, piece, sizeof piece);
        if (got <= 0) break;
        vesk_stream_write(to, piece, got);
        total += got;
        if (progress) progress(arg1, total, arg2);
    }
    vesk_stream_close(&file);
    return to->failed ? -1 : total;
}

} // namespace

void vesk_sockstream_attach(vesk_sockstream* s, vesk_socket sock) {
    s->sock = sock;
    intptr_t h = sock >= 0 ? static_cast<intptr_t>(sock) : VESK_STREAM_NO_HANDLE;
    vesk_stream_init(&s->out, s->write_buffer, sizeof s->write_buffer);
    vesk_stream_set_io(&s->out, VESK_STREAM_WRITE, h, sockRead, sockWrite, keepOpen);
    vesk_stream_init(&s->in, s->read_buffer, sizeof s->read_buffer);
    vesk_stream_set_io(&s->in, VESK_STREAM_READ, h, sockRead, sockWrite, sockClose);
}

int vesk_sockstream_open(vesk_sockstream* s, const char* url) {
    vesk_socket sock = ConnectUrl(url, "rw");
    vesk_sockstream_attach(s, sock);
    return sock >= 0 ? 0 : -1;
}

void vesk_sockstream_close(vesk_sockstream* s) {
    vesk_stream_close(&s->out);
    vesk_stream_close(&s->in);
    s->sock = VESK_INVALID_SOCKET;
}

void vesk_sockstream_write_string(vesk_sockstream* s, const char* text) {
    if (text) vesk_stream_write(&s->out, text, static_cast<int>(strlen(text)));
}

int vesk_sockstream_flush(vesk_sockstream* s) {
    vesk_stream_flush(&s->out);
    return s->out.failed ? -1 : 0;
}

int vesk_sockstream_read_line(vesk_sockstream* s, char* buffer, int size) {
    return vesk_stream_read_line(&s->in, buffer, size);
}

int vesk_sockstream_eof(vesk_sockstream* s) {
    return vesk_stream_eof(&s->in);
}

long vesk_sockstream_recv_file(vesk_sockstream* s, const char* path, vesk_progress_fn progress,
                               vesk_userdata arg1, long arg2) {
    return copyFile(s, path, VESK_STREAM_WRITE, progress, arg1, arg2);
}

long vesk_sockstream_send_file(vesk_sockstream* s, const char* path, vesk_progress_fn progress,
                               vesk_userdata arg1, long arg2) {
    return copyFile(s, path, VESK_STREAM_READ, progress, arg1, arg2);
}
