#pragma once
// HTTP file client: a GET that downloads a linked file into "data/" and a
// POST that uploads a local file and returns the address the service keeps
// it under. Each transfer opens its own connection and blocks until it ends.
//
// Locking: vesk_http_get and vesk_http_upload touch nothing but the client
// record, the files and the network, so they run without the agent lock.
// Everything that reads the agent (callback, user data, the extra header
// line) is copied into the client by the setters below, which the caller
// runs under the lock before the transfer; the result is read under the
// lock afterwards.

#include "vesksrc/vesk_sockstream.h"
#include "vesksrc/vesk_types.h"

constexpr int VESK_HTTP_RESULT_MAX = 256;
constexpr int VESK_HTTP_EXTRA_MAX = 192;
constexpr int VESK_HTTP_LINE_MAX = 128; // a status or header line: 127 bytes kept
constexpr int VESK_HTTP_DEFAULT_TIMEOUT_MS = 30000;

// What another thread needs to stop a running transfer (vesk_http.cpp).
struct vesk_http_cancel;

struct vesk_http {
    // The address while a transfer runs; afterwards the local path of a
    // download or the returned address of an upload; "" on failure.
    char result[VESK_HTTP_RESULT_MAX];
    vesk_sockstream stream;
    vesk_userdata progress_ud;
    vesk_agent* agent;
    char* pending_header; // sent with the next upload only
    vesk_http_cb progress;
    char extra_header[VESK_HTTP_EXTRA_MAX]; // the agent's line, copied by vesk_http_set_owner
    int timeout_ms;                         // a read or write that stalls this long fails
    vesk_http_cancel* cancel;               // the open connection, for vesk_http_abort
};

int vesk_http_init(vesk_http** out);
void vesk_http_free(vesk_http* client);

void vesk_http_set_cb(vesk_http* client, vesk_http_cb callback);
// Keeps the user data and the agent, and copies the agent's extra header line.
void vesk_http_set_owner(vesk_http* client, vesk_userdata ud, vesk_agent* agent);
// The extra header line sent with every request (what set_owner copies);
// lines for a proxy are left out, since transfers go straight to the host.
void vesk_http_set_extra_header(vesk_http* client, const char* line);
// Replaces the pending extra header by a copy; null clears it.
void vesk_http_set_header(vesk_http* client, const char* text);
void vesk_http_set_timeout(vesk_http* client, int ms);
// Makes the client's running transfer fail at once; callable from any thread
// while the transfer runs on another. The open connection is shut down, so a
// blocked read or write returns, and the client stays stopped: every later
// step, and every later transfer of this client, fails. A partial download
// is removed.
void vesk_http_abort(vesk_http* client);

// Downloads the url into a new file in "data/" named after its last path
// component; returns the client's result.
const char* vesk_http_get(vesk_http* client, const char* url);
// Uploads the file to base url + its name; returns the client's result.
const char* vesk_http_upload(vesk_http* client, const char* base_url, const char* path);

// The status code of a status line, or 0 unless it reads
// "HTTP/<digit>.<digit> <three digits>" followed by a blank or the end.
int vesk_http_status(const char* line);
// The host of an "http://" address (up to ":" or "/"), cut to size - 1; out.
char* vesk_http_url_host(const char* url, char* out, int size);
// The text from the first "/" behind the host; "/" when there is none.
const char* vesk_http_url_path(const char* url);
// The download's local name for an address: a single safe path component
// taken from the text behind the last "/"; out gets at most size - 1 bytes.
void vesk_http_local_name(const char* url, char* out, int size);
