#pragma once
// Voice and file links ("ptt://", "ptts://", "rtsp://", "http://"): the
// agent's one parsed-link record, the link reader and writer, and the host
// mapping table that the server's configuration fills.

#include <cstddef>
#include <cstdint>

#include <iksemel.h>

#include "vesksrc/vesk_types.h"

// Codec of voice links.
enum {
    VESK_CODEC_AMR = 0,
    VESK_CODEC_QCELP = 1,
};

struct vesk_host_pair {
    char* link_host;
    char* replacement;
};

struct VeskHostMapping {
    int32_t count;
    uint16_t port;
    vesk_host_pair* pairs;
};

struct vesk_url_param {
    char* name;
    char* value;
};

struct vesk_url {
    ikstack* strings; // parts of the last parsed link; replaced at each parse
    ikstack* table;   // the host mapping table
    iksha* sha;
    VeskHostMapping* mapping;
    int32_t codec_type; // the agent's codec, given with the mapping text
    char* scheme;
    char* user;
    char* password;
    char* host;
    char* path;
    char* file;
    char* ext;
    char* params;
    char* query;
    char* fragment;
    char* session_key;
    int32_t param_count;
    vesk_url_param* param_list;
    int32_t session_id;
    uint16_t sequence_id;
    uint8_t codec; // read by the writer: 1 names ".qcp" in ptt links
    uint16_t message_id;
    uint16_t port;
};

// Longest link text the reader takes; longer links are cut here.
constexpr size_t VESK_URL_MAX = 1023;

int vesk_url_init(vesk_url** out);
void vesk_url_free(vesk_url* url);

// Reads a link into the record (every field of the previous link is dropped;
// the mapping table and codec type stay). Nothing for a null record or link.
void vesk_url_parse(vesk_url* url, const char* link);

// Writes the link of the record in the form of its scheme into out (size
// bytes with the terminator) and returns out. An unknown scheme, or a link
// that does not fit, gives the empty text.
char* vesk_url_build(vesk_url* url, char* out, size_t size);

// Host mapping table from "replacement:link-host;replacement:link-host...".
void vesk_url_set_mapping(vesk_url* url, const char* text, int codec_type);
void vesk_url_set_port(vesk_url* url, int port);

// Four dotted decimal numbers, each kept modulo 256, as an address whose
// bytes in memory are the numbers in the order read; -1 for anything else.
int64_t vesk_parse_ipv4(const char* text);
