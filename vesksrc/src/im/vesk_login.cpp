// The three logins: the HTTP login-sid request, the stream login that waits
// for the server's text to derive its key, and the plain TCP login.
#include "net/vesk_session_internal.h"
#include "vesk_agent_record.h"
#include "vesksrc/vesk_crypto.h"
#include "vesksrc/vesk_des.h"
#include "vesksrc/vesk_inbox.h"
#include "vesksrc/vesk_log.h"
#include "vesksrc/vesk_machine_id.h"
#include "vesksrc/vesk_session.h"

#include <openssl/crypto.h>

#include <cstring>

namespace {

constexpr char kSuffix[] = "@vesk";
constexpr char kResource[] = "/vesk";
constexpr int kMachineIdLen = 32;

bool fits(const char* text, size_t cap) {
    return text && strnlen(text, cap) < cap;
}

void copyText(char* dst, size_t cap, const char* src) {
    size_t n = src ? strnlen(src, cap - 1) : 0;
    memcpy(dst, src ? src : "", n);
    dst[n] = '\0';
}

const char* suffixOf(const char* number) {
    return strchr(number, '@') ? "" : kSuffix;
}

// Every login argument must fit the field it ends up in, the identifier in
// its partial form (number@domain) included; otherwise nothing is sent.
bool argumentsFit(const vesk_agent* a, const char* number, const char* password,
                  const char* version) {
    if (!number || !*number || !password || !fits(password, sizeof a->password) ||
        (version && !fits(version, sizeof a->version)))
        return false;
    size_t n = strnlen(number, sizeof a->user);
    return n + strlen(suffixOf(number)) < sizeof a->user &&
           strlen(vesk_domain_of(number)) < sizeof a->domain;
}

void storeSecrets(vesk_agent* a, const char* password, const char* version) {
    copyText(a->password, sizeof a->password, password);
    copyText(a->version, sizeof a->version, version);
}

// number + "@vesk" (when it has no "@") + "/vesk" split into its parts; the
// partial form becomes the user, the own identifier and the inbox owner.
bool takeIdentity(vesk_agent* a, const char* number) {
    char text[sizeof a->user + sizeof kSuffix + sizeof kResource];
    if (vesk_format(text, sizeof text, "%s%s%s", number, suffixOf(number), kResource) < 0)
        return false;
    copyText(a->domain, sizeof a->domain, vesk_domain_of(number));
    ikstack* s = iks_stack_new(256, 256);
    if (!s) return false;
    iksid* id = vesk_iks::iks_id_new(s, text);
    bool ok = id && id->partial && fits(id->partial, sizeof a->user);
    if (ok) {
        copyText(a->user, sizeof a->user, id->partial);
        copyText(a->own_jid, sizeof a->own_jid, id->partial);
        vesk_inbox_set_own(a->inbox, a->own_jid);
    }
    iks_stack_delete(s);
    return ok;
}

} // namespace

int vesk_agent_set_identity(vesk_agent* a, const char* number, const char* password) {
    if (!a || !number || !*number || (password && !fits(password, sizeof a->password)))
        return -1;
    size_t n = strnlen(number, sizeof a->user);
    if (n + strlen(suffixOf(number)) >= sizeof a->user ||
        strlen(vesk_domain_of(number)) >= sizeof a->domain || !takeIdentity(a, number))
        return -1;
    if (password) copyText(a->password, sizeof a->password, password);
    return 0;
}

namespace {

// The authentication iq for the user, sent as the login packet.
int sendAuth(vesk_agent* a, bool withVersion) {
    if (!a->user[0] || !takeIdentity(a, a->user)) return -1;
    char text[sizeof a->user + sizeof kResource];
    if (vesk_format(text, sizeof text, "%s%s", a->user, kResource) < 0) return -1;
    ikstack* s = iks_stack_new(256, 256);
    if (!s) return -1;
    int rc = -1;
    iksid* id = vesk_iks::iks_id_new(s, text);
    iks* auth = id ? vesk_iks::iks_make_auth(id, a->password, a->stack) : nullptr;
    if (auth) {
        iks* query = iks_find(auth, "query");
        if (withVersion && query) {
            iks_insert_cdata(iks_insert(query, "version"), a->version, 0);
            iks_insert_cdata(iks_insert(query, "source"), a->source, 0);
        }
        a->login_pending = 1;
        rc = vesk_agent_send_packet(a, VESK_PACKET_LOGIN, auth);
    }
    iks_stack_delete(s);
    return rc;
}

int streamLogin(vesk_agent* a, const char* number, const char* password, const char* version) {
    copyText(a->domain, sizeof a->domain, vesk_domain_of(number));
    copyText(a->user, sizeof a->user, number);
    copyText(a->own_jid, sizeof a->own_jid, number);
    storeSecrets(a, password, version);
    a->packet_counter = 0;
    // The authentication follows the server's stream start (the stream hook).
    return vesk_iks::iks_send_header(a->parser, a->domain);
}

int plainLogin(vesk_agent* a, const char* number, const char* password, const char* version) {
    if (!takeIdentity(a, number)) return -1;
    storeSecrets(a, password, version);
    a->packet_counter = 0;
    int rc = vesk_iks::iks_send_header(a->parser, a->domain);
    if (rc != IKS_OK) return rc;
    return sendAuth(a, a->version[0] != '\0');
}

// "&idd=" with the machine identifier under triple DES, or "" when the
// identifier cannot be made.
void machinePart(const char* number, const char* password, const char* version, char* out,
                 size_t size) {
    out[0] = '\0';
    char machine[kMachineIdLen + 1];
    if (!vesk_machine_id(machine, sizeof machine)) return;
    char key[256];
    unsigned char cipher[kMachineIdLen];
    char hex[2 * kMachineIdLen + 1];
    if (vesk_format(key, sizeof key, "%s%s%s%s", number, suffixOf(number), password, version) >=
            0 &&
        vesk_des3_encrypt(key, static_cast<int>(strlen(key)), machine, cipher, sizeof cipher) ==
            kMachineIdLen &&
        vesk_hex_upper(cipher, sizeof cipher, hex, sizeof hex) > 0)
        vesk_format(out, size, "&idd=%s", hex);
    OPENSSL_cleanse(key, sizeof key);
}

// Requests and stanzas of an earlier session would be answered with its
// end and taken for a refusal of this login.
void forgetHttpSession(vesk_agent* a) {
    if (a->request_stamp && a->reset_cb) a->reset_cb(a->user_data);
    a->request_stamp = 0;
    a->request_len = 0;
    vesk_http_queue_clear(a->queue);
    vesk_http_buffer_reset(a->body);
    a->body_pending = 0;
    a->http_head_len = 0;
    a->http_content_length = 0;
    a->http_remaining = 0;
}

} // namespace

int vesk_agent_login(vesk_agent* a, const char* number, const char* password, const char* version,
                     int invisible) {
    if (!a) return -1;
    if (!version) version = "";
    if (!argumentsFit(a, number, password, version)) {
        VESK_LOG("login: refused, an argument does not fit");
        return -1;
    }
    if (vesk_agent_reset_parser(a) != 0) return -1;
    if (a->socket != VESK_INVALID_SOCKET) vesk_iks::iks_connect_fd(a->parser, a->socket);
    a->invisible_login = invisible ? 1 : 0;
    if (invisible) a->im_status[0] = VESK_SHOW_IV;
    a->key_ready = 0;
    a->client_key[0] = '\0';
    a->login_id[0] = '\0';
    a->login_pending = 0;
    a->stream_open = 0;
    if (a->http_mode) forgetHttpSession(a);
    if (a->http_mode && !a->stream_login)
        return vesk_agent_login_request(a, number, password, version);
    if (a->stream_login) return streamLogin(a, number, password, version);
    return plainLogin(a, number, password, version);
}

int vesk_agent_login_request(vesk_agent* a, const char* number, const char* password,
                             const char* version) {
    if (!a) return -1;
    if (!version) version = "";
    if (!argumentsFit(a, number, password, version) || !takeIdentity(a, number)) return -1;
    storeSecrets(a, password, version);

    char idd[96];
    machinePart(number, password, version, idd, sizeof idd);
    char num[sizeof a->user * 3], pass[sizeof a->password * 3], ver[sizeof a->version * 3],
        src[sizeof a->source * 3];
    char request[2048];
    int n = -1;
    if (vesk_request_encode(number, num, sizeof num) >= 0 &&
        vesk_request_encode(password, pass, sizeof pass) >= 0 &&
        vesk_request_encode(version, ver, sizeof ver) >= 0 &&
        vesk_request_encode(a->source, src, sizeof src) >= 0) {
        const char* host = a->server_host;
        int port = a->server_port;
        int line = a->extra_header[0]
                       ? vesk_format(request, sizeof request,
                                     "GET http://%s:%d/login-sid.xml?jid=%s%s&pass=%s"
                                     "&version=%s&source=%s%s HTTP/1.1\r\n",
                                     host, port, num, suffixOf(number), pass, ver, src, idd)
                       : vesk_format(request, sizeof request,
                                     "GET /login-sid.xml?jid=%s%s&pass=%s&version=%s"
                                     "&source=%s%s HTTP/1.1\r\n",
                                     num, suffixOf(number), pass, ver, src, idd);
        int rest = line < 0
                       ? -1
                       : vesk_format(request + line, sizeof request - line,
                                     "Host: %s:%d\r\nUser-Agent: %s\r\n%sX-Online-Host: "
                                     "%s:%d\r\nContent-Type: text/xml\r\n"
                                     "Content-Length: %d\r\n\r\n",
                                     host, port, VESK_USER_AGENT, a->extra_header, host, port, 0);
        n = rest < 0 ? -1 : line + rest;
    }
    int rc = -1;
    if (n > 0) {
        a->sid[0] = '\0';
        a->login_pending = 1;
        rc = vesk_agent_send_raw(a, request);
    }
    OPENSSL_cleanse(pass, sizeof pass);
    OPENSSL_cleanse(request, sizeof request);
    return rc;
}

int vesk_agent_send_auth(vesk_agent* a) {
    if (!a || !a->parser) return -1;
    return sendAuth(a, true);
}
