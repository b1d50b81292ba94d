#pragma once
// The dispatch exchange's texts: the request line and header, and the
// reading of the reply. Where the values go is the caller's: it hands in the
// capacities of its fields and applies what a good reply carries.

#include <cstddef>

// A host, ":" and port value of the reply; the host points into the reply.
struct vesk_dispatch_host {
    const char* host = nullptr;
    size_t host_len = 0;
    long port = 0;
};

// What a good reply sets; texts point into the reply, which stays the
// caller's. Numbers are -1 when the reply had none.
struct vesk_dispatch_reply {
    const char* id = "";
    const char* password = "";
    vesk_dispatch_host server;
    vesk_dispatch_host alt;
    vesk_dispatch_host disp;
    bool has_server = false, has_alt = false, has_disp = false;
    const char* dest = nullptr;
    const char* mo = nullptr;
    const char* version = nullptr;
    const char* url = nullptr;
    long ad_interval = -1;
    long ad = -1;
    long port2 = -1;
};

// Capacities (with the NUL) of the fields the reply's values go to.
struct vesk_dispatch_fields {
    size_t id;
    size_t password;
    size_t server_host;
    size_t alt_host;
    size_t disp_host;
};

// Reads a reply (status line, header and body, NUL-terminated; cut in place).
// true for a "200" reply whose values all fit and that names the server.
bool vesk_dispatch_parse(char* text, const vesk_dispatch_fields* fields, vesk_dispatch_reply* out);
// Copies the host of a value, cut to cap.
void vesk_dispatch_copy_host(char* dst, size_t cap, const vesk_dispatch_host& host);

// What the request asks and where it goes. The texts are request-encoded.
struct vesk_dispatch_query {
    const char* number;
    const char* suffix; // "@vesk" or ""
    const char* version;
    const char* type;
    const char* source;
    // The HTTP form with Host, User-Agent and X-Online-Host lines (and an
    // absolute request line when extra_header is not empty).
    bool http;
    const char* host;
    int port;
    const char* extra_header;
};

// The request text; its length, or -1 when it does not fit size.
int vesk_dispatch_request(char* out, size_t size, const vesk_dispatch_query* query);
