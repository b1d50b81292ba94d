#pragma once
// A connected socket wrapped into a read and a write stream of 1 KB each, for
// the HTTP file client.

#include "vesksrc/vesk_stream.h"
#include "vesksrc/vesk_types.h"

struct vesk_sockstream {
    vesk_socket sock;
    uint8_t read_buffer[1024];
    uint8_t write_buffer[1024];
    vesk_stream in;
    vesk_stream out;
};

// Progress of a file copy: (arg1, bytes so far, arg2).
typedef void (*vesk_progress_fn)(vesk_userdata arg1, long done, long arg2);

// Connects to the url and sets up both streams. Returns 0, or -1 when no
// connection could be made (the streams then read nothing and drop writes).
int vesk_sockstream_open(vesk_sockstream* s, const char* url);
// Sets both streams up over an already connected socket.
void vesk_sockstream_attach(vesk_sockstream* s, vesk_socket sock);
// Writes out what is pending, then closes the socket.
void vesk_sockstream_close(vesk_sockstream* s);
void vesk_sockstream_write_string(vesk_sockstream* s, const char* text);
// Returns 0, or -1 when bytes could not all be written.
int vesk_sockstream_flush(vesk_sockstream* s);
int vesk_sockstream_read_line(vesk_sockstream* s, char* buffer, int size);
int vesk_sockstream_eof(vesk_sockstream* s);
// Copy the rest of the read stream to a file, or a file to the write stream.
// Return the bytes copied, or -1 when the file cannot be opened or the
// copy failed.
long vesk_sockstream_recv_file(vesk_sockstream* s, const char* path, vesk_progress_fn progress,
                               vesk_userdata arg1, long arg2);
long vesk_sockstream_send_file(vesk_sockstream* s, const char* path, vesk_progress_fn progress,
                               vesk_userdata arg1, long arg2);
