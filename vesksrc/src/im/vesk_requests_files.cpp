// File transfers of the agent split around the network part, the portrait
// addresses, local names of linked files and new session names.
#include "vesksrc/vesk_requests.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "vesk_requests_internal.h"
#include "vesk_agent_record.h"
#include "vesksrc/vesk_http.h"
#include "vesksrc/vesk_md5.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_port.h"

using namespace vesk_requests;

namespace {

constexpr size_t kPathMax = 1024;
constexpr size_t kPortraitMax = 255;

enum { kUpload = 1, kDownload = 2 };

} // namespace

// The HTTP file client knows nothing of the agent: its owner hands it the
// user data and the extra header line here.
void vesk_http_set_owner(vesk_http* client, vesk_userdata ud, vesk_agent* agent) {
    if (!client) return;
    client->progress_ud = ud;
    client->agent = agent;
    if (agent) vesk_http_set_extra_header(client, agent->extra_header);
}

// Everything a transfer reads while it runs; nothing points into the agent.
struct vesk_transfer {
    vesk_http* client;
    int kind;
    char url[VESK_HTTP_RESULT_MAX];
    char path[kPathMax];
};

namespace {

vesk_transfer* transfer_new(vesk_agent* a, int kind, const char* url, const char* path,
                            vesk_userdata progress) {
    if (!a || !url || !*url) return nullptr;
    auto* t = static_cast<vesk_transfer*>(vesk_port_calloc(sizeof(vesk_transfer)));
    if (!t) return nullptr;
    t->kind = kind;
    if (!copy_fit(t->url, sizeof t->url, url) ||
        (path && !copy_fit(t->path, sizeof t->path, path)) || vesk_http_init(&t->client) != 0) {
        vesk_transfer_free(t);
        return nullptr;
    }
    vesk_http_set_cb(t->client, a->http_cb);
    vesk_http_set_owner(t->client, progress ? progress : a->user_data, a);
    if (a->http) vesk_http_set_timeout(t->client, a->http->timeout_ms);
    return t;
}

// The agent's client keeps the last result, as after a transfer of its own.
const char* keep_result(vesk_agent* a, const char* result) {
    if (!a || !a->http) return nullptr;
    copy_fit(a->http->result, sizeof a->http->result, result ? result : "");
    return a->http->result[0] ? a->http->result : nullptr;
}

// Characters that could end or extend the query are escaped.
void encode_query_value(const char* text, char* out, size_t size) {
    static const char hex[] = "0123456789ABCDEF";
    size_t len = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        unsigned char c = *p;
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '@' || c == '.' || c == '_' || c == '-';
        size_t need = plain ? 1 : 3;
        if (len + need >= size) {
            out[0] = '\0';
            return;
        }
        if (plain) {
            out[len++] = static_cast<char>(c);
        } else {
            out[len++] = '%';
            out[len++] = hex[c >> 4];
            out[len++] = hex[c & 15];
        }
    }
    out[len] = '\0';
}

} // namespace

vesk_transfer* vesk_agent_upload_prepare(vesk_agent* a, const char* path, vesk_userdata progress) {
    if (!a || !path || !*path) return nullptr;
    return transfer_new(a, kUpload, a->upload_url, path, progress);
}

vesk_transfer* vesk_agent_portrait_prepare(vesk_agent* a, const char* path) {
    if (!a || !path || !*path) return nullptr;
    vesk_transfer* t = transfer_new(a, kUpload, a->upload_url, path, 0);
    if (!t) return nullptr;
    char digest[33];
    char header[VESK_ID_MAX + sizeof digest + 48];
    bool ok = vesk_md5_hex(a->password, strnlen(a->password, sizeof a->password), digest) == 0;
    int n = ok ? snprintf(header, sizeof header, "Vesk-Auth: %s;%s\r\nVesk-Service:Headimg\r\n",
                          a->user, digest)
               : -1;
    ok = n > 0 && n < static_cast<int>(sizeof header);
    if (ok) vesk_http_set_header(t->client, header);
    // The digest stands for the password.
    OPENSSL_cleanse(digest, sizeof digest);
    OPENSSL_cleanse(header, sizeof header);
    if (!ok) {
        vesk_transfer_free(t);
        return nullptr;
    }
    return t;
}

vesk_transfer* vesk_agent_get_prepare(vesk_agent* a, const vesk_msg* msg, vesk_userdata progress) {
    if (!msg) return nullptr;
    return transfer_new(a, kDownload, msg->text, nullptr, progress);
}

vesk_transfer* vesk_agent_fetch_prepare(vesk_agent* a, const char* url, vesk_userdata progress) {
    return transfer_new(a, kDownload, url, nullptr, progress);
}

const char* vesk_transfer_run(vesk_transfer* t) {
    if (!t || !t->client) return "";
    if (t->kind == kUpload) return vesk_http_upload(t->client, t->url, t->path);
    return vesk_http_get(t->client, t->url);
}

const char* vesk_agent_transfer_finish(vesk_agent* a, vesk_transfer* t) {
    const char* kept = keep_result(a, t && t->client ? t->client->result : "");
    vesk_transfer_free(t);
    return kept;
}

void vesk_transfer_cancel(vesk_transfer* t) {
    if (t) vesk_http_abort(t->client);
}

void vesk_transfer_free(vesk_transfer* t) {
    if (!t) return;
    vesk_http_free(t->client);
    vesk_port_free(t);
}

namespace {

const char* run_all(vesk_agent* a, vesk_transfer* t) {
    if (!t) return keep_result(a, "");
    vesk_transfer_run(t);
    return vesk_agent_transfer_finish(a, t);
}

} // namespace

const char* vesk_agent_http_upload(vesk_agent* a, const char* path, vesk_userdata progress) {
    return run_all(a, vesk_agent_upload_prepare(a, path, progress));
}

const char* vesk_agent_http_get(vesk_agent* a, const vesk_msg* msg, char* name, int size) {
    const char* result = run_all(a, vesk_agent_get_prepare(a, msg, 0));
    if (name && size > 0 && !copy_fit(name, static_cast<size_t>(size), result ? result : ""))
        return nullptr;
    return result;
}

const char* vesk_agent_http_fetch(vesk_agent* a, const char* url, vesk_userdata progress) {
    return run_all(a, vesk_agent_fetch_prepare(a, url, progress));
}

const char* vesk_agent_portrait_upload(vesk_agent* a, const char* path) {
    const char* result = run_all(a, vesk_agent_portrait_prepare(a, path));
    return result ? result : "";
}

const char* vesk_agent_portrait_url(vesk_agent* a, const char* identifier) {
    if (!a) return "";
    if (!a->portrait_host) {
        a->portrait_host = static_cast<char*>(vesk_port_calloc(kPortraitMax));
        if (!a->portrait_host) return "";
    }
    const char* scheme = strstr(a->upload_url, "://");
    const char* slash = scheme ? strchr(scheme + 3, '/') : nullptr;
    if (!slash || !identifier) return a->portrait_host;
    char id[3 * VESK_HTTP_RESULT_MAX];
    encode_query_value(identifier, id, sizeof id);
    char url[kPortraitMax];
    int prefix = static_cast<int>(slash + 1 - a->upload_url);
    int n = snprintf(url, sizeof url, "%.*sportrait?id=%s", prefix, a->upload_url, id);
    if (*id && n > 0 && n < static_cast<int>(sizeof url)) memcpy(a->portrait_host, url, n + 1);
    return a->portrait_host;
}

const char* vesk_msg_local_path(vesk_agent* a, const vesk_msg* msg) {
    if (!a) return "";
    a->local_path[0] = '\0';
    if (!msg || !msg->text || !*msg->text) return a->local_path;
    char name[sizeof a->local_path - 5];
    vesk_http_local_name(msg->text, name, sizeof name);
    if (*name) snprintf(a->local_path, sizeof a->local_path, "data/%s", name);
    return a->local_path;
}

int vesk_agent_make_name(vesk_agent* a, char* buffer, int size) {
    if (!a || !buffer || size < VESK_MAKE_NAME_MIN) return 0;
    char number[VESK_ID_MAX];
    own_number(a, number, sizeof number);
    if (!*number) return 0;
    int n = snprintf(buffer, static_cast<size_t>(size), "%s-%d-%d", number,
                     static_cast<int>(time(nullptr)), a->name_counter);
    if (n < 0 || n >= size) {
        buffer[0] = '\0';
        return 0;
    }
    ++a->name_counter;
    return n;
}
