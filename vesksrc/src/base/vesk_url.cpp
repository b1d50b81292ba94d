#include "vesksrc/vesk_url.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vesksrc/vesk_log.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_strtok.h"

namespace {

constexpr size_t STACK_CHUNK = 1024;
constexpr int MAPPING_TOKEN_MAX = 64; // 63 characters and the terminator
constexpr uint16_t DOWNLOAD_PORT = 8080;

char* stack_copy(ikstack* s, const char* text, size_t len) {
    return s ? iks_stack_strdup(s, text, len) : nullptr;
}

char* stack_copy(ikstack* s, const char* text) {
    return stack_copy(s, text, strlen(text));
}

// A number of a link parameter: decimal, no overflow, cut to the field's width
// by the caller.
long long link_number(const char* text) {
    if (!text) return 0;
    return strtoll(text, nullptr, 10);
}

void clear_fields(vesk_url* url) {
    url->scheme = url->user = url->password = url->host = nullptr;
    url->path = url->file = url->ext = url->params = nullptr;
    url->query = url->fragment = url->session_key = nullptr;
    url->param_count = 0;
    url->param_list = nullptr;
    url->session_id = 0;
    url->sequence_id = 0;
    url->codec = 0;
    url->message_id = 0;
    url->port = 80;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Upper-case SHA-1 of data as 40 digits and the terminator.
void sha_upper(iksha* sha, const char* data, size_t len, char out[41]) {
    iks_sha_reset(sha);
    iks_sha_hash(sha, reinterpret_cast<const unsigned char*>(data), len, 1);
    iks_sha_print(sha, out);
    out[40] = '\0';
    for (int i = 0; i < 40; ++i)
        out[i] = static_cast<char>(toupper(static_cast<unsigned char>(out[i])));
}

// Key byte j of the scramble: two digest characters taken as codes, not values.
unsigned char scramble_key(const char digest[41], size_t j) {
    size_t i = j % 20;
    return static_cast<unsigned char>(16 * static_cast<unsigned char>(digest[2 * i]) +
                                      static_cast<unsigned char>(digest[2 * i + 1]));
}

// The inverse of the writer: "ptts://" + digest + hex -> "ptt://" + inner text,
// accepted only when the digest matches what was decoded.
bool unscramble(vesk_url* url, const char* link, std::string& out) {
    const char* body = link + 7; // after "ptts://"
    size_t len = strlen(body);
    if (len < 40 || (len - 40) % 2 != 0) return false;
    char digest[41];
    for (int i = 0; i < 40; ++i)
        digest[i] = static_cast<char>(toupper(static_cast<unsigned char>(body[i])));
    digest[40] = '\0';
    std::string inner;
    inner.reserve((len - 40) / 2);
    for (size_t j = 0; 40 + 2 * j + 1 < len; ++j) {
        int hi = hex_value(body[40 + 2 * j]);
        int lo = hex_value(body[40 + 2 * j + 1]);
        if (hi < 0 || lo < 0) return false;
        unsigned char byte = static_cast<unsigned char>(hi * 16 + lo) ^ scramble_key(digest, j);
        if (byte == 0) return false;
        inner.push_back(static_cast<char>(byte));
    }
    char check[41];
    sha_upper(url->sha, inner.data(), inner.size(), check);
    if (memcmp(check, digest, 40) != 0) return false;
    out = "ptt://" + inner;
    return true;
}

void parse_params(vesk_url* url) {
    char* text = url->params;
    if (!text || !*text) return;
    int count = 0;
    for (const char* p = text; *p;) {
        while (*p == ';')
            ++p;
        if (!*p) break;
        ++count;
        while (*p && *p != ';')
            ++p;
    }
    if (count == 0) return;
    // The parameter text is cut in place, so it keeps a copy of its own.
    char* work = stack_copy(url->strings, text);
    auto* list = static_cast<vesk_url_param*>(
        iks_stack_alloc(url->strings, sizeof(vesk_url_param) * static_cast<size_t>(count)));
    if (!work || !list) return;
    int n = 0;
    char* p = work;
    while (*p && n < count) {
        while (*p == ';')
            ++p;
        if (!*p) break;
        char* start = p;
        while (*p && *p != ';')
            ++p;
        if (*p) *p++ = '\0';
        char* eq = strchr(start, '=');
        if (eq) *eq = '\0';
        list[n].name = start;
        list[n].value = eq ? eq + 1 : nullptr;
        ++n;
    }
    url->param_count = n;
    url->param_list = list;
    for (int i = 0; i < n; ++i) {
        const char* name = list[i].name;
        const char* value = list[i].value;
        if (strcmp(name, "session_id") == 0) {
            url->session_id = static_cast<int32_t>(static_cast<uint32_t>(link_number(value)));
        } else if (strcmp(name, "sequence_id") == 0) {
            url->sequence_id = static_cast<uint16_t>(link_number(value));
        } else if (strcmp(name, "message_id") == 0) {
            url->message_id = static_cast<uint16_t>(link_number(value));
        } else if (strcmp(name, "session_key") == 0) {
            url->session_key = list[i].value;
        }
    }
}

bool is_scheme(const char* scheme, const char* name) {
    return scheme && iks_strcasecmp(scheme, name) == 0;
}

// The codec of the link differs from ours (or is a wave file): the extension
// is made ours, and a voice link can no longer be played live.
void rewrite_voice(vesk_url* url) {
    const char* ext = url->ext ? url->ext : "";
    bool mismatch = iks_strcasecmp(ext, "wav") == 0 ||
                    (iks_strcasecmp(ext, "qcp") == 0 && url->codec_type != VESK_CODEC_QCELP) ||
                    (iks_strcasecmp(ext, "amr") == 0 && url->codec_type != VESK_CODEC_AMR);
    if (!mismatch) return;
    char* ours = stack_copy(url->strings, url->codec_type == VESK_CODEC_QCELP ? "qcp" : "amr");
    if (ours) url->ext = ours;
    VESK_LOG("ext = %s\n", url->ext ? url->ext : "");
    VESK_LOG("iap_type = %d\n", url->codec_type);
    if (!is_scheme(url->scheme, "ptt")) return;
    if (url->sequence_id == 0) {
        url->sequence_id = 32;
        return;
    }
    std::string path = "j2up.do/";
    if (url->path) path += url->path;
    char* copy = stack_copy(url->strings, path.c_str(), path.size());
    if (copy) url->path = copy;
    url->port = url->mapping && url->mapping->port ? url->mapping->port : DOWNLOAD_PORT;
    char* scheme = stack_copy(url->strings, "http");
    if (scheme) url->scheme = scheme;
}

} // namespace

int vesk_url_init(vesk_url** out) {
    if (!out) return -1;
    *out = nullptr;
    auto* url = static_cast<vesk_url*>(vesk_port_calloc(sizeof(vesk_url)));
    if (!url) return -1;
    url->strings = iks_stack_new(STACK_CHUNK, STACK_CHUNK);
    url->table = iks_stack_new(STACK_CHUNK, STACK_CHUNK);
    url->sha = iks_sha_new();
    clear_fields(url);
    *out = url;
    if (!url->strings || !url->table || !url->sha) return -1;
    return 0;
}

void vesk_url_free(vesk_url* url) {
    if (!url) return;
    if (url->strings) iks_stack_delete(url->strings);
    if (url->table) iks_stack_delete(url->table);
    if (url->sha) iks_sha_delete(url->sha);
    vesk_port_free(url);
}

void vesk_url_parse(vesk_url* url, const char* link) {
    if (!url || !link) return;
    // iksemel stacks cannot be emptied in place: a fresh one per link.
    if (url->strings) iks_stack_delete(url->strings);
    url->strings = iks_stack_new(STACK_CHUNK, STACK_CHUNK);
    clear_fields(url);
    if (!url->strings) return;

    std::string plain;
    if (iks_strncasecmp(link, "ptts://", 7) == 0) {
        if (!url->sha || !unscramble(url, link, plain)) return;
        link = plain.c_str();
    }
    size_t len = strnlen(link, VESK_URL_MAX);
    char* s = stack_copy(url->strings, link, len);
    if (!s) return;

    char* rest = s;
    if (char* sep = strstr(s, "://")) {
        *sep = '\0';
        url->scheme = s;
        rest = sep + 3;
    }
    char* slash = strchr(rest, '/');
    char* at = strchr(rest, '@');
    if (at && (!slash || at < slash)) {
        *at = '\0';
        url->user = rest;
        if (char* colon = strchr(rest, ':')) {
            *colon = '\0';
            url->password = colon + 1;
        }
        rest = at + 1;
        slash = strchr(rest, '/');
    }
    if (slash) *slash = '\0';
    if (*rest) {
        url->host = rest;
        if (char* colon = strchr(rest, ':')) {
            *colon = '\0';
            long long port = link_number(colon + 1);
            url->port = port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
        }
    }
    if (slash) url->path = slash + 1;

    if (url->path) {
        char* mark =
            is_scheme(url->scheme, "ptt") ? strchr(url->path, '?') : strchr(url->path, ';');
        if (mark) {
            *mark = '\0';
            url->params = mark + 1;
        }
        if (char* q = strchr(url->params ? url->params : url->path, '?')) {
            *q = '\0';
            url->query = q + 1;
            if (char* hash = strchr(url->query, '#')) {
                *hash = '\0';
                url->fragment = hash + 1;
            }
        }
        char* last_slash = strrchr(url->path, '/');
        char* dot = strrchr(last_slash ? last_slash : url->path, '.');
        if (dot) {
            *dot = '\0';
            url->ext = dot + 1;
        } else {
            url->ext = stack_copy(url->strings, "");
        }
        last_slash = strrchr(url->path, '/');
        url->file = last_slash ? last_slash + 1 : url->path;
    }
    parse_params(url);

    if (url->host && url->mapping) {
        for (int i = 0; i < url->mapping->count; ++i) {
            const vesk_host_pair& pair = url->mapping->pairs[i];
            if (pair.link_host && strcmp(pair.link_host, url->host) == 0) {
                char* copy = stack_copy(url->strings, pair.replacement ? pair.replacement : "");
                if (copy) url->host = copy;
                break;
            }
        }
    }
    rewrite_voice(url);
}

namespace {

bool fits(int written, size_t size) {
    return written >= 0 && static_cast<size_t>(written) < size;
}

const char* or_empty(const char* s) {
    return s ? s : "";
}

// The ptt form without its "ptt://".
std::string ptt_inner(const vesk_url* url) {
    char buf[VESK_URL_MAX + 1];
    int n = snprintf(buf, sizeof buf,
                     "%s:%d/%d_%d.%s?session_id=%d;message_id=%d;session_key=%s;sequence_id=%d",
                     or_empty(url->host), url->port, url->session_id, url->message_id,
                     url->codec ? "qcp" : "amr", url->session_id, url->message_id,
                     or_empty(url->session_key), url->sequence_id);
    if (!fits(n, sizeof buf)) return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

} // namespace

char* vesk_url_build(vesk_url* url, char* out, size_t size) {
    if (!out || size == 0) return out;
    out[0] = '\0';
    if (!url || !url->scheme) return out;
    int n = -1;
    if (is_scheme(url->scheme, "ptt")) {
        std::string inner = ptt_inner(url);
        if (inner.empty()) return out;
        n = snprintf(out, size, "ptt://%s", inner.c_str());
        // The session key is not written to the log.
        if (fits(n, size))
            VESK_LOG("print ptt link= ptt://%s:%d/%d_%d\n", or_empty(url->host), url->port,
                     url->session_id, url->message_id);
    } else if (is_scheme(url->scheme, "ptts")) {
        std::string inner = ptt_inner(url);
        if (inner.empty() || !url->sha) return out;
        size_t need = 7 + 40 + 2 * inner.size();
        if (need >= size) return out;
        char digest[41];
        sha_upper(url->sha, inner.data(), inner.size(), digest);
        memcpy(out, "ptts://", 7);
        memcpy(out + 7, digest, 40);
        static const char hex[] = "0123456789ABCDEF";
        char* p = out + 47;
        for (size_t j = 0; j < inner.size(); ++j) {
            unsigned char b = static_cast<unsigned char>(inner[j]) ^ scramble_key(digest, j);
            *p++ = hex[b >> 4];
            *p++ = hex[b & 15];
        }
        *p = '\0';
        return out;
    } else if (is_scheme(url->scheme, "http") || is_scheme(url->scheme, "rtsp")) {
        const char* scheme = is_scheme(url->scheme, "http") ? "http" : "rtsp";
        int port = url->port ? url->port : 80;
        if (url->ext && *url->ext)
            n = snprintf(out, size, "%s://%s:%d/%s.%s", scheme, or_empty(url->host), port,
                         or_empty(url->path), url->ext);
        else
            n = snprintf(out, size, "%s://%s:%d/%s", scheme, or_empty(url->host), port,
                         or_empty(url->path));
    }
    if (!fits(n, size)) out[0] = '\0';
    return out;
}

void vesk_url_set_mapping(vesk_url* url, const char* text, int codec_type) {
    if (!url) return;
    url->codec_type = codec_type;
    uint16_t port = url->mapping ? url->mapping->port : 0;
    if (url->table) iks_stack_delete(url->table);
    url->table = iks_stack_new(STACK_CHUNK, STACK_CHUNK);
    url->mapping = nullptr;
    if (!url->table) return;
    auto* mapping =
        static_cast<VeskHostMapping*>(iks_stack_alloc(url->table, sizeof(VeskHostMapping)));
    if (!mapping) return;
    memset(mapping, 0, sizeof *mapping);
    mapping->port = port;
    vesk_strtok tok;
    vesk_strtok_init(&tok, text, ":;");
    int count = vesk_strtok_count(&tok);
    int entries = (count + 1) / 2;
    if (entries > 0) {
        mapping->pairs = static_cast<vesk_host_pair*>(
            iks_stack_alloc(url->table, sizeof(vesk_host_pair) * static_cast<size_t>(entries)));
        if (!mapping->pairs) return;
        char a[MAPPING_TOKEN_MAX];
        char b[MAPPING_TOKEN_MAX];
        for (int i = 0; i < entries; ++i) {
            vesk_strtok_next(&tok, a, sizeof a);
            if (!vesk_strtok_next(&tok, b, sizeof b)) b[0] = '\0';
            mapping->pairs[i].link_host = stack_copy(url->table, b);
            mapping->pairs[i].replacement = stack_copy(url->table, a);
        }
    }
    mapping->count = entries;
    url->mapping = mapping;
}

void vesk_url_set_port(vesk_url* url, int port) {
    if (url && url->mapping) url->mapping->port = static_cast<uint16_t>(port);
}

int64_t vesk_parse_ipv4(const char* text) {
    if (!text) return -1;
    unsigned char bytes[4];
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (*p != '.') return -1;
            ++p;
        }
        if (!isdigit(static_cast<unsigned char>(*p))) return -1;
        unsigned value = 0;
        while (isdigit(static_cast<unsigned char>(*p))) {
            value = (value * 10 + static_cast<unsigned>(*p - '0')) % 256;
            ++p;
        }
        bytes[i] = static_cast<unsigned char>(value);
    }
    if (isalnum(static_cast<unsigned char>(*p))) return -1;
    uint32_t address;
    memcpy(&address, bytes, 4);
    return static_cast<int64_t>(address);
}
