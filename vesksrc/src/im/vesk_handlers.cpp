// Login refusal and login result, errors, roster and zone results, the
// registration push, the small result events and the subscription answer.
#include "vesksrc/vesk_handlers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vesk_handlers_internal.h"
#include "vesk_agent_record.h"
#include "vesksrc/vesk_chatrooms.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_inbox.h"
#include "vesksrc/vesk_log.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_requests.h"
#include "vesksrc/vesk_url.h"
#include "vesksrc/vesk_util.h"

namespace vesk_handlers {

bool from_server(const vesk_agent* a, const ikspak* pak) {
    if (!pak->from || !pak->from->partial || !*pak->from->partial) return true;
    const char* domain = a->domain[0] ? a->domain : "vesk";
    return !pak->from->user && pak->from->server && iks_strcasecmp(pak->from->server, domain) == 0;
}

bool from_server_or_self(const vesk_agent* a, const ikspak* pak) {
    if (from_server(a, pak)) return true;
    return a->own_jid[0] && iks_strcasecmp(pak->from->partial, a->own_jid) == 0;
}

const char* domain_of(const char* identifier) {
    const char* at = identifier ? strchr(identifier, '@') : nullptr;
    return at ? at + 1 : nullptr;
}

void copy_text(char* out, size_t size, const char* text) {
    if (!size) return;
    size_t n = text ? strnlen(text, size - 1) : 0;
    if (n) memcpy(out, text, n);
    out[n] = '\0';
}

iks* child_with_ns(iks* x, const char* name, const char* xmlns) {
    for (iks* c = x ? iks_first_tag(x) : nullptr; c; c = iks_next_tag(c)) {
        if (strcmp(iks_name(c), name) != 0) continue;
        const char* ns = iks_find_attrib(c, "xmlns");
        if (ns && strcmp(ns, xmlns) == 0) return c;
    }
    return nullptr;
}

} // namespace vesk_handlers

using namespace vesk_handlers;

namespace {

const char* const TEXTS[] = {
    VESK_GROUP_BLACKLIST,     VESK_GROUP_STRANGERS, "用户（%s）拒绝了你的验证请求。", "用户（",
    "）拒绝了你的验证请求。",
};

void raise_error(vesk_agent* a, int code, const char* text) {
    if (a->error_cb) a->error_cb(code, text ? text : "", a->user_data);
}

void raise_event(vesk_agent* a, int code, void* data) {
    if (a->event_cb) a->event_cb(code, data, a->user_data);
}

// "host:port" into its parts; the port stays as given without a colon.
void split_host_port(const char* text, char* host, size_t size, int* port) {
    if (strncmp(text, "http://", 7) == 0) text += 7;
    const char* colon = strchr(text, ':');
    const char* slash = strchr(text, '/');
    const char* end = colon ? colon : slash ? slash : text + strlen(text);
    size_t n = static_cast<size_t>(end - text);
    if (n > size - 1) n = size - 1;
    memcpy(host, text, n);
    host[n] = '\0';
    if (colon) {
        long v = strtol(colon + 1, nullptr, 10);
        if (v > 0 && v <= 65535) *port = static_cast<int>(v);
    }
}

bool is_login_answer(const vesk_agent* a, const ikspak* pak) {
    if (!a->login_id[0]) return true; // the HTTP login request carries no packet id
    return pak->id && strcmp(pak->id, a->login_id) == 0;
}

void default_upload_url(vesk_agent* a) {
    if (!a->upload_url[0])
        snprintf(a->upload_url, sizeof a->upload_url, "http://%s:%d/j2up.do/", a->server_host,
                 8080);
}

int codec_of(const vesk_agent* a) {
    return a->conn_mode ? VESK_CODEC_QCELP : VESK_CODEC_AMR;
}

void send_query(vesk_agent* a, int type, const char* xmlns, const char* to,
                void (*fill)(vesk_agent*, iks* iq)) {
    iks* iq = vesk_iks::iks_make_iq(type, xmlns, a->stack);
    if (!iq) return;
    if (to) iks_insert_attrib(iq, "to", to);
    if (fill) fill(a, iq);
    vesk_agent_send_packet(a, VESK_PACKET_NORMAL, iq);
}

void apply_config(vesk_agent* a, iks* cfg) {
    int codec = codec_of(a);
    if (!cfg) {
        copy_text(a->audio_host, sizeof a->audio_host, a->server_host);
        a->audio_port = a->server_port;
        vesk_url_set_mapping(a->url, "", codec);
        vesk_url_set_port(a->url, 8080);
        return;
    }
    if (const char* audio = iks_find_cdata(cfg, "audio")) {
        int port = a->audio_port;
        split_host_port(audio, a->audio_host, sizeof a->audio_host, &port);
        a->audio_port = static_cast<uint16_t>(port);
    }
    vesk_replace_string(&a->ad_server, iks_find_cdata(cfg, "ad_server"));
    vesk_replace_string(&a->cfg_url, iks_find_cdata(cfg, "url"));
    vesk_replace_string(&a->fpage, iks_find_cdata(cfg, "fpage"));
    vesk_replace_string(&a->fpage_name, iks_find_cdata(cfg, "fpage-name"));
    vesk_replace_string(&a->clustername, iks_find_cdata(cfg, "clustername"));
    const char* mapping = iks_find_cdata(cfg, "mapping");
    vesk_url_set_mapping(a->url, mapping ? mapping : "", codec);
    if (const char* http = iks_find_cdata(cfg, "http")) {
        char host[128];
        int port = 8080;
        split_host_port(http, host, sizeof host, &port);
        vesk_url_set_port(a->url, port);
        if (host[0])
            snprintf(a->upload_url, sizeof a->upload_url, "http://%s:%d/j2up.do/", host, port);
    }
}

void fill_vcard(vesk_agent*, iks* iq) {
    if (iks* q = iks_child(iq)) iks_insert_attrib(q, "version", "2");
}

void fill_source(vesk_agent* a, iks* iq) {
    if (iks* q = iks_child(iq)) iks_insert_cdata(iks_insert(q, "source"), a->source, 0);
}

int filter_roster(void* data, ikspak* pak) {
    return vesk_agent_on_roster(static_cast<vesk_agent*>(data), pak);
}
int filter_zone(void* data, ikspak* pak) {
    return vesk_agent_on_zone(static_cast<vesk_agent*>(data), pak);
}
int filter_presence(void* data, ikspak* pak) {
    return vesk_agent_on_presence(static_cast<vesk_agent*>(data), pak);
}
int filter_subscription(void* data, ikspak* pak) {
    return vesk_agent_on_subscription(static_cast<vesk_agent*>(data), pak);
}
int filter_casturl(void* data, ikspak* pak) {
    return vesk_agent_on_casturl(static_cast<vesk_agent*>(data), pak);
}

} // namespace

const char* vesk_agent_text(const vesk_agent*, int index) {
    if (index >= 0 && index < static_cast<int>(sizeof TEXTS / sizeof TEXTS[0])) return TEXTS[index];
    return VESK_GROUP_BUDDIES;
}

int vesk_is_session_error(int code) {
    return code == VESK_ERR_PASSWORD || code == VESK_ERR_VERSION || code == VESK_ERR_CONNECTION ||
           code == VESK_ERR_ELSEWHERE;
}

int vesk_login_error_code(const char* text) {
    static const struct {
        const char* text;
        int code;
    } table[] = {{"当前连接已超时", VESK_ERR_CONNECTION},
                 {"与服务器的连接已中断", VESK_ERR_CONNECTION},
                 {"您已在其它地方登录", VESK_ERR_ELSEWHERE},
                 {"密码错误", VESK_ERR_PASSWORD},
                 {"用户名不存在", VESK_ERR_PASSWORD},
                 {"无效版本", VESK_ERR_VERSION},
                 {"版本已过期", VESK_ERR_VERSION}};
    if (!text) return VESK_ERR_CONNECTION;
    for (const auto& e : table)
        if (strstr(text, e.text)) return e.code;
    return VESK_ERR_CONNECTION;
}

void vesk_handlers_fill(vesk_stanza_handlers* h) {
    if (!h) return;
    h->login_error = vesk_agent_on_login_error;
    h->stanza_error = vesk_agent_on_stanza_error;
    h->roster_exchange = vesk_agent_on_roster_exchange;
    h->message = vesk_agent_on_message;
    h->login_result = vesk_agent_on_config;
    h->register_push = vesk_agent_on_register;
    h->outcall_result = vesk_agent_on_outcall;
    h->ecard_count = vesk_agent_on_ecard_count;
    h->roster = filter_roster;
    h->zone = filter_zone;
    h->presence = filter_presence;
    h->subscription = filter_subscription;
    h->casturl = filter_casturl;
}

void vesk_agent_on_login_error(vesk_agent* a, iks* jerror) {
    if (!a || !jerror) return;
    const char* text = iks_cdata(iks_child(jerror));
    a->login_pending = 0;
    a->login_id[0] = '\0';
    raise_error(a, vesk_login_error_code(text), text);
}

int vesk_agent_on_stanza_error(vesk_agent* a, ikspak* pak) {
    if (!a || !pak || !pak->x) return 0;
    // An error answering the login ends it: the next stanza is no login result.
    if (a->login_pending == 1 && pak->type == IKS_PAK_IQ && is_login_answer(a, pak)) {
        a->login_pending = 0;
        a->login_id[0] = '\0';
        default_upload_url(a);
    }
    if (!a->error_cb) return 1;
    iks* err = strcmp(iks_name(pak->x), "stream:error") == 0 ? pak->x : iks_find(pak->x, "error");
    if (!err) err = pak->x;
    const char* code_text = iks_find_attrib(err, "code");
    const char* text = nullptr;
    if (iks* first = iks_child(err)) {
        text = iks_type(first) == IKS_CDATA ? iks_cdata(first) : iks_cdata(iks_child(first));
    }
    int code = code_text ? atoi(code_text) : 0;
    // The codes that end or restart the session belong to the service: a peer
    // bouncing an error with one of them raises an error without a code.
    if (vesk_is_session_error(code) && !from_server(a, pak)) code = 0;
    raise_error(a, code, text);
    return 1;
}

int vesk_agent_on_roster_exchange(vesk_agent* a, ikspak* pak) {
    if (!a || !pak) return 0;
    // Others may not rewrite the roster.
    if (!from_server_or_self(a, pak)) return 1;
    iks* x = child_with_ns(pak->x, "x", "jabber:x:roster");
    if (x && vesk_contacts_update(a->contacts, x, "jabber:x:roster") != 0)
        raise_error(a, VESK_ERR_NO_MEMORY, "NO MEMORY");
    return 1;
}

int vesk_agent_on_config(vesk_agent* a, ikspak* pak) {
    if (!a || !pak) return 0;
    if (!is_login_answer(a, pak)) {
        // Some other answer came first: let it take its normal way.
        vesk_agent_dispatch_packet(a, VESK_NODE_NORMAL, pak->x);
        a->login_pending = 1;
        return 1;
    }
    a->login_pending = 0;
    a->login_id[0] = '\0';
    if (pak->subtype != IKS_TYPE_ERROR) {
        vesk_inbox_set_own(a->inbox, a->own_jid);
        send_query(a, IKS_TYPE_GET, "vcard-temp", a->own_jid, fill_vcard);
        send_query(a, IKS_TYPE_GET, "jabber:iq:roster", nullptr, nullptr);
        send_query(a, IKS_TYPE_GET, "jabber:iq:blacklist", nullptr, nullptr);
        send_query(a, IKS_TYPE_GET, "jabber:iq:autoupdate", "vesk", fill_source);
        iks* cfg = child_with_ns(pak->x, "x", "jabber:x:config");
        if (!cfg) cfg = child_with_ns(pak->query, "x", "jabber:x:config");
        apply_config(a, cfg);
        a->session_id = rand() & 0xFFFF;
    }
    default_upload_url(a);
    return 1;
}

int vesk_agent_on_register(vesk_agent* a, ikspak* pak) {
    if (!a || !pak) return 0;
    if (!from_server_or_self(a, pak)) return 1;
    if (const char* password = iks_find_cdata(pak->query, "password"))
        raise_event(a, VESK_EVENT_REGISTER_PUSH, const_cast<char*>(password));
    return 1;
}

int vesk_agent_on_outcall(vesk_agent* a, ikspak* pak) {
    if (!a || !pak) return 0;
    raise_event(a, VESK_EVENT_OUTCALL, nullptr);
    return 1;
}

int vesk_agent_on_ecard_count(vesk_agent* a, ikspak* pak) {
    if (!a || !pak) return 0;
    const char* num = iks_find_cdata(pak->query ? pak->query : pak->x, "num");
    if (!num) num = iks_find_cdata(pak->x, "num");
    int number = num ? atoi(num) : 0;
    raise_event(a, VESK_EVENT_ECARD_COUNT, &number);
    return 1;
}

int vesk_agent_on_roster(vesk_agent* a, ikspak* pak) {
    if (!a || !pak) return IKS_FILTER_PASS;
    if (pak->subtype == IKS_TYPE_SET) {
        if (!from_server_or_self(a, pak)) return IKS_FILTER_EAT;
        if (vesk_contacts_update(a->contacts, pak->query, pak->ns) != 0)
            raise_error(a, VESK_ERR_NO_MEMORY, "NO MEMORY");
    } else if (pak->subtype == IKS_TYPE_RESULT) {
        iks* item = pak->query ? iks_first_tag(pak->query) : nullptr;
        while (item) {
            iks* next = iks_next_tag(item);
            const char* sub = iks_find_attrib(item, "subscription");
            if (strcmp(iks_name(item), "item") == 0 && !iks_find_attrib(item, "ask") && sub &&
                (strcmp(sub, "none") == 0 || strcmp(sub, "from") == 0))
                iks_hide(item);
            item = next;
        }
        vesk_agent_on_roster_result(a, pak);
    }
    return IKS_FILTER_EAT;
}

int vesk_agent_on_roster_result(vesk_agent* a, ikspak* pak) {
    if (!a || !pak) return 0;
    vesk_agent_send_presence(a, a->invisible_login ? VESK_SHOW_IV : IKS_SHOW_AVAILABLE, "Online");
    if (pak->ns && strcmp(pak->ns, "jabber:iq:roster") == 0) vesk_contacts_clear(a->contacts);
    if (vesk_contacts_update(a->contacts, pak->query, pak->ns) != 0)
        raise_error(a, VESK_ERR_NO_MEMORY, "NO MEMORY");
    return 1;
}

int vesk_agent_on_zone(vesk_agent* a, ikspak* pak) {
    if (!a || !pak) return IKS_FILTER_PASS;
    if (pak->from && pak->from->server &&
        iks_strcasecmp(pak->from->server, "conference.vesk") == 0) {
        if (pak->query) vesk_chatrooms_on_list(a->chatrooms, pak->query);
        return IKS_FILTER_EAT;
    }
    // Like roster pushes, zone items and group renames come from the server only.
    if (!pak->ns || !from_server_or_self(a, pak)) return IKS_FILTER_EAT;
    if (strcmp(pak->ns, "jabber:iq:veskzone") == 0) {
        if (vesk_contacts_update(a->contacts, pak->query, pak->ns) != 0)
            raise_error(a, VESK_ERR_NO_MEMORY, "NO MEMORY");
    } else if (strcmp(pak->ns, "jabber:iq:newgroup") == 0) {
        iks* item = iks_find(pak->query, "item");
        if (!item) return IKS_FILTER_EAT;
        // Stored names carry one leading blank; none names my buddies.
        auto stored = [](const char* name, char* out, size_t size) {
            if (!name || !*name) {
                copy_text(out, size, VESK_GROUP_BUDDIES);
                return;
            }
            out[0] = ' ';
            copy_text(out + 1, size - 1, name);
        };
        char from[256];
        char to[256];
        stored(iks_find_attrib(item, "oldgroup"), from, sizeof from);
        stored(iks_find_attrib(item, "newgroup"), to, sizeof to);
        vesk_contacts_move_group(a->contacts, from, to);
        vesk_contacts_recount(a->contacts);
        if (a->roster_cb) a->roster_cb(a->contacts, a->user_data);
    }
    return IKS_FILTER_EAT;
}

int vesk_agent_on_casturl(vesk_agent* a, ikspak* pak) {
    if (!a || !pak) return IKS_FILTER_PASS;
    // The rule matches the cast service's address anywhere in the sender; the
    // address the application will open comes from that service alone.
    if (!pak->from || !pak->from->partial ||
        iks_strcasecmp(pak->from->partial, VESK_CAST_SERVICE) != 0)
        return IKS_FILTER_EAT;
    iks* item = pak->query ? iks_find(pak->query, "item") : nullptr;
    const char* words[3] = {item ? iks_find_attrib(item, "jid") : nullptr,
                            item ? iks_find_attrib(item, "casturl") : nullptr, nullptr};
    raise_event(a, VESK_EVENT_CASTURL, words);
    return IKS_FILTER_EAT;
}

int vesk_agent_send_s10n(vesk_agent* a, const char* identifier, int answer) {
    if (!a || !identifier || !*identifier) return -1;
    char id[64];
    if (strchr(identifier, '@'))
        copy_text(id, sizeof id, identifier);
    else if (snprintf(id, sizeof id, "%s@vesk", identifier) >= static_cast<int>(sizeof id))
        return -1;
    iks* p = vesk_iks::iks_make_s10n(answer ? IKS_TYPE_SUBSCRIBED : IKS_TYPE_UNSUBSCRIBED, id,
                                     nullptr, a->stack);
    if (!p) return -1;
    vesk_agent_send_packet(a, VESK_PACKET_NORMAL, p);
    if (answer != 3) return 0;
    iks* iq = vesk_iks::iks_make_iq(IKS_TYPE_SET, "jabber:iq:roster", a->stack);
    if (!iq) return -1;
    iks* item = iks_insert(iks_child(iq), "item");
    iks_insert_attrib(item, "jid", id);
    iks_insert(item, "group");
    vesk_agent_send_packet(a, VESK_PACKET_NORMAL, iq);
    p = vesk_iks::iks_make_s10n(IKS_TYPE_SUBSCRIBE, id, nullptr, a->stack);
    if (p) vesk_agent_send_packet(a, VESK_PACKET_NORMAL, p);
    return 0;
}
