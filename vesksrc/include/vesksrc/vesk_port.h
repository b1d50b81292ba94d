#pragma once
// The library's only way to the operating system: memory, files named by
// UTF-8 paths, sockets, the outgoing-connection function and the stamp parser.

#include "vesksrc/vesk_types.h"

#include <cstdio>
#include <ctime>

// Memory. Every block of the library is zero-filled and goes back through
// vesk_port_free; also the allocator of the XML parser.
void* vesk_port_calloc(size_t n);
void vesk_port_free(void* p);

// Files. Paths longer than 2000 bytes and modes longer than 100 are refused.
FILE* vesk_port_fopen(const char* path, const char* mode);
// A file of the user's data made anew for reading and writing ("wb+"), which
// only the user may read (0600, also when it existed before); a symbolic link
// in its place is not followed. Null on failure.
FILE* vesk_port_fcreate_private(const char* path);
size_t vesk_port_fwrite(FILE* file, const void* data, size_t n);
size_t vesk_port_fread(FILE* file, void* data, size_t n);
int vesk_port_fclose(FILE* file);
// Size of the file in bytes; 0 when it cannot be opened.
long vesk_port_filesize(const char* path);
int vesk_port_remove(const char* path);

// Sockets. A send counts as done only when every byte went out: it returns n,
// or -1. A receive returns the count (0 at the end of the data) or -1.
int vesk_port_send(vesk_socket sock, const void* data, int n);
int vesk_port_recv(vesk_socket sock, void* buffer, int n);
void vesk_port_closesocket(vesk_socket sock);

// A "jabber:x:delay" stamp "%04d%02d%02dT%02d:%02d:%02d" read as local time;
// 0 for null or malformed text.
time_t vesk_port_parse_stamp(const char* text);

// How outgoing connections are made. The application hands its settings in;
// the connect function reads them anew at every call.
enum {
    VESK_CONN_DIRECT = 1,
    VESK_CONN_SOCKS4 = 2,
    VESK_CONN_SOCKS5 = 3,
    VESK_CONN_HTTP_PROXY = 4,
};

struct vesk_proxy_settings {
    int conn_type; // VESK_CONN_*
    int socks_port;
    char socks_host[64];
    char socks_user[255];
    char socks_password[255];
};

// Copies are bounded; over-long texts are cut. Safe from any thread.
void vesk_port_set_proxy(const vesk_proxy_settings* settings);
void vesk_port_get_proxy(vesk_proxy_settings* out);

// Opens a TCP connection to the host and port of an "http://host[:port]/..."
// address, directly or through the configured proxy. Returns the connected
// socket or VESK_INVALID_SOCKET. The mode text is not used.
vesk_socket ConnectUrl(const char* url, const char* mode);
vesk_socket ConnectUrlDirect(const char* url);

// Splits "http://host[:port]..." into host (at most 63 characters) and port
// (80 when none is given). Returns 0, or -1 for anything else.
int vesk_port_split_url(const char* url, char host[64], int* port);

// Connects to host:port (a dotted address or a name) with a time-out.
vesk_socket vesk_port_connect_host(const char* host, int port);
