// Presence, roster and group changes, the blacklist, registrations, password,
// profile, SMS, call-out and cast address requests.
#include "vesksrc/vesk_requests.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>

#include "vesk_requests_internal.h"
#include "vesk_agent_record.h"
#include "vesksrc/vesk_config.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_profile.h"
#include "vesksrc/vesk_search.h"
#include "vesksrc/vesk_session.h"

namespace vesk_requests {

bool copy_fit(char* out, size_t size, const char* text) {
    size_t n = text ? strnlen(text, size) : size;
    if (n >= size) {
        out[0] = '\0';
        return false;
    }
    memcpy(out, text, n);
    out[n] = '\0';
    return true;
}

bool full_id(const char* identifier, char out[VESK_ID_MAX]) {
    out[0] = '\0';
    if (!identifier || !*identifier) return false;
    if (strchr(identifier, '@')) return copy_fit(out, VESK_ID_MAX, identifier);
    int n = snprintf(out, VESK_ID_MAX, "%s@vesk", identifier);
    if (n < 0 || n >= VESK_ID_MAX) {
        out[0] = '\0';
        return false;
    }
    return true;
}

int group_begin(vesk_agent* a) {
    int token = a->body_pending;
    if (a->http_mode) a->body_pending = 1;
    return token;
}

void group_end(vesk_agent* a, int token) {
    if (!a->http_mode) return;
    a->body_pending = token;
    // Otherwise an enclosing group, or the end of the response being handled, posts them.
    if (!token && !vesk_http_buffer_is_empty(a->body)) vesk_agent_post_raw(a);
}

int send(vesk_agent* a, iks* node) {
    if (!node) return -1;
    return vesk_agent_send_packet(a, VESK_PACKET_NORMAL, node) == 0 ? 0 : -1;
}

bool add_text(iks* parent, const char* name, const char* text) {
    iks* child = iks_insert(parent, name);
    if (!child) return false;
    return !text || !*text || iks_insert_cdata(child, text, 0);
}

void own_number(const vesk_agent* a, char* out, size_t size) {
    const char* user = a->user[0] ? a->user : a->own_jid;
    size_t n = strcspn(user, "@");
    if (n >= size) n = size - 1;
    memcpy(out, user, n);
    out[n] = '\0';
}

} // namespace vesk_requests

using namespace vesk_requests;

namespace {

// The capability child named by the client kind, or null.
const char* kind_name(int client_kind) {
    switch (client_kind) {
    case 1:
        return "brew";
    case 2:
        return "pc";
    case 7:
        return "ppc";
    default:
        return nullptr;
    }
}

// Group names are stored with one leading blank; the service knows them without.
const char* wire_group(const char* name) {
    if (!name) return "";
    return name[0] == ' ' ? name + 1 : name;
}

iks* query_of(iks* iq) {
    return iq ? iks_first_tag(iq) : nullptr;
}

// "iq" set in jabber:iq:roster with one item.
iks* roster_item(vesk_agent* a, const char* jid, const char* name, const char* group) {
    iks* iq = vesk_iks::iks_make_iq(IKS_TYPE_SET, "jabber:iq:roster", a->stack);
    iks* item = iq ? iks_insert(query_of(iq), "item") : nullptr;
    if (!item || !iks_insert_attrib(item, "jid", jid)) return nullptr;
    if (name && *name && !iks_insert_attrib(item, "name", name)) return nullptr;
    if (!add_text(item, "group", wire_group(group))) return nullptr;
    return iq;
}

// A contact the user has as a buddy: on the roster, not a stranger, not blocked.
vesk_contact* buddy(vesk_agent* a, const char* jid) {
    vesk_contact* c = vesk_contacts_find(a->contacts, jid);
    if (!c || c->kind_class == VESK_CLASS_STRANGER || c->kind_class == VESK_CLASS_BLACKLIST)
        return nullptr;
    return c;
}

int send_s10n(vesk_agent* a, int type, const char* jid, const char* status) {
    return send(a, vesk_iks::iks_make_s10n(type, jid, status, a->stack));
}

int blacklist(vesk_agent* a, const char* jid, const char* status) {
    iks* iq = vesk_iks::iks_make_iq(IKS_TYPE_SET, "jabber:iq:blacklist", a->stack);
    iks* item = iq ? iks_insert(query_of(iq), "item") : nullptr;
    if (!item || !iks_insert_attrib(item, "jid", jid) || !iks_insert_attrib(item, "status", status))
        return -1;
    return send(a, iq);
}

const char* own_domain(const vesk_agent* a) {
    return a->domain[0] ? a->domain : "vesk";
}

} // namespace

int vesk_agent_send_presence(vesk_agent* a, int show, const char* status) {
    if (!a || show < 0 || show > VESK_SHOW_IV) return -1;
    iks* p = vesk_iks::iks_make_pres(show, status, a->stack);
    if (!p) return -1;
    char icon[12];
    snprintf(icon, sizeof icon, "%d", a->icon);
    bool ok = add_text(p, "icon", icon) && add_text(p, "v_stream", a->v_stream ? "yes" : "no") &&
              add_text(p, "v_msg", a->v_msg ? "yes" : "no");
    if (const char* kind = kind_name(a->client_kind)) ok = ok && add_text(p, kind, "yes");
    ok = ok && add_text(p, "source", a->source);
    const vesk_profile* own = vesk_agent_own_profile(a);
    if (own && own->description && *own->description)
        ok = ok && add_text(p, "descr", own->description);
    if (!ok || send(a, p) != 0) return -1;
    vesk_agent_set_im_status(a, 0, show);
    return 0;
}

int vesk_agent_add_contact(vesk_agent* a, const char* group, const char* identifier,
                           const char* name, const char* status) {
    char jid[VESK_ID_MAX];
    if (!a || !full_id(identifier, jid)) return -1;
    int token = group_begin(a);
    int rc = send(a, roster_item(a, jid, name, group));
    if (rc == 0) rc = send_s10n(a, IKS_TYPE_SUBSCRIBE, jid, status);
    group_end(a, token);
    return rc;
}

int vesk_agent_roster_set(vesk_agent* a, const char* identifier, const char* name) {
    char jid[VESK_ID_MAX];
    if (!a || !full_id(identifier, jid)) return -1;
    vesk_group* g =
        vesk_contacts_find(a->contacts, jid) ? vesk_contacts_group_of(a->contacts, jid) : nullptr;
    if (!g) return -1;
    return send(a, roster_item(a, jid, name, g->name));
}

int vesk_api_roster_set(vesk_agent* a, const char* identifier, const char* name) {
    return vesk_agent_roster_set(a, identifier, name);
}

int vesk_agent_update_contact(vesk_agent* a, const char* identifier, const char* group) {
    char jid[VESK_ID_MAX];
    if (!a || !full_id(identifier, jid)) return -1;
    vesk_contact* c = vesk_contacts_find(a->contacts, jid);
    if (!c) return -1;
    return send(a, roster_item(a, jid, c->nickname, group));
}

int vesk_api_update_contact(vesk_agent* a, const char* identifier, const char* group) {
    return vesk_agent_update_contact(a, identifier, group);
}

int vesk_agent_subscribe_reply(vesk_agent* a, const char* identifier) {
    char jid[VESK_ID_MAX];
    if (!a || !full_id(identifier, jid) || !buddy(a, jid)) return -1;
    return send_s10n(a, IKS_TYPE_UNSUBSCRIBE, jid, "");
}

int vesk_api_subscribe_reply(vesk_agent* a, const char* identifier) {
    return vesk_agent_subscribe_reply(a, identifier);
}

int vesk_agent_rename_group(vesk_agent* a, const char* old_name, const char* new_name) {
    if (!a || !old_name || !new_name) return -1;
    iks* iq = vesk_iks::iks_make_iq(IKS_TYPE_SET, "jabber:iq:newgroup", a->stack);
    iks* item = iq ? iks_insert(query_of(iq), "item") : nullptr;
    if (!item || !iks_insert_attrib(item, "oldgroup", old_name) ||
        !iks_insert_attrib(item, "newgroup", new_name))
        return -1;
    return send(a, iq);
}

int vesk_api_rename_group(vesk_agent* a, const char* old_name, const char* new_name) {
    return vesk_agent_rename_group(a, old_name, new_name);
}

int vesk_agent_block(vesk_agent* a, const char* identifier) {
    char jid[VESK_ID_MAX];
    if (!a || !full_id(identifier, jid)) return -1;
    // Decided before anything is sent: the answers change the roster.
    bool known = buddy(a, jid) != nullptr;
    int token = group_begin(a);
    iks* p = vesk_iks::iks_make_pres(0, nullptr, a->stack);
    int rc = p && iks_insert_attrib(p, "to", jid) ? send(a, p) : -1;
    if (rc == 0 && known) rc = send_s10n(a, IKS_TYPE_UNSUBSCRIBE, jid, nullptr);
    if (rc == 0) rc = blacklist(a, jid, "block");
    group_end(a, token);
    return rc;
}

int vesk_agent_unblock(vesk_agent* a, const char* identifier) {
    char jid[VESK_ID_MAX];
    if (!a || !full_id(identifier, jid)) return -1;
    return blacklist(a, jid, "unblock");
}

int vesk_agent_register(vesk_agent* a, const char* user, const char* password, int service,
                        int options) {
    if (!a || !user || !password || (service != VESK_SERVICE_MSN && service != VESK_SERVICE_QQ))
        return -1;
    char to[VESK_ID_MAX];
    int n = snprintf(to, sizeof to, "%s.%s", a->im_names[service], own_domain(a));
    if (n < 0 || n >= static_cast<int>(sizeof to)) return -1;
    iks* iq = vesk_iks::iks_make_iq(IKS_TYPE_SET, "jabber:iq:register", a->stack);
    iks* q = query_of(iq);
    if (!q || !iks_insert_attrib(iq, "to", to) || !add_text(q, "username", user) ||
        !add_text(q, "password", password) || !add_text(q, "nick", nullptr))
        return -1;
    if (service == VESK_SERVICE_QQ) {
        if ((options & VESK_REGISTER_INVISIBLE) && !add_text(q, "invisible", "yes")) return -1;
        if ((options & VESK_REGISTER_GROUP) && !add_text(q, "group", "yes")) return -1;
    }
    return send(a, iq);
}

int vesk_agent_gateway_register(vesk_agent* a, const char* user, const char* password, int service,
                                int options) {
    return vesk_agent_register(a, user, password, service, options);
}

int vesk_agent_change_password(vesk_agent* a, const char* password) {
    // A password the agent could not hold could not log in either.
    if (!a || !password || !*password || strnlen(password, sizeof a->password) >= sizeof a->password)
        return -1;
    iks* iq = vesk_iks::iks_make_iq(IKS_TYPE_SET, "jabber:iq:register", a->stack);
    iks* q = query_of(iq);
    if (!q || !iks_insert_attrib(iq, "to", own_domain(a)) || !add_text(q, "username", a->user) ||
        !add_text(q, "password", password))
        return -1;
    if (send(a, iq) != 0) return -1;
    // What authenticates with the password from now on (the portrait upload)
    // takes the new one, not the one of the login.
    OPENSSL_cleanse(a->password, sizeof a->password);
    memcpy(a->password, password, strlen(password));
    if (a->config) vesk_config_set_secret(a->config, vesk_config_secret_key(0), password);
    return 0;
}

int vesk_agent_get_vcard(vesk_agent* a, const char* identifier, vesk_vcard_cb callback) {
    char jid[VESK_ID_MAX];
    if (!a || !full_id(identifier, jid)) return -1;
    iks* iq = vesk_iks::iks_make_iq(IKS_TYPE_GET, "vcard-temp", a->stack);
    iks* q = query_of(iq);
    if (!q || !iks_insert_attrib(q, "version", "2") || !iks_insert_attrib(iq, "to", jid)) return -1;
    if (send(a, iq) != 0) return -1;
    a->vcard_cb = callback;
    return 0;
}

int vesk_agent_sms_status(vesk_agent* a, int code) {
    if (!a) return -1;
    long period = code == 2 ? 259200L : code == 3 ? 604800L : code;
    char text[24];
    snprintf(text, sizeof text, "%ld", period);
    iks* iq = vesk_iks::iks_make_iq(IKS_TYPE_SET, "jabber:iq:smsstatus", a->stack);
    iks* q = query_of(iq);
    if (!q || !iks_insert_attrib(iq, "to", "sms.vesk") || !add_text(q, "period", text)) return -1;
    return send(a, iq);
}

int vesk_agent_send_sms(vesk_agent* a, const char* number, const char* body) {
    if (!a || !number || !*number) return -1;
    constexpr size_t kMultiNumber = 15;
    const char* semi = strchr(number, ';');
    const char* multi = nullptr;
    size_t len = strlen(number);
    if (semi) {
        // The character before ";" is not part of the number.
        len = semi > number ? static_cast<size_t>(semi - number) - 1 : 0;
        if (len > kMultiNumber) len = kMultiNumber;
        multi = semi + 1;
    }
    char to[VESK_ID_MAX];
    int n = snprintf(to, sizeof to, "%.*s@sms.vesk", static_cast<int>(len), number);
    if (len == 0 || n < 0 || n >= static_cast<int>(sizeof to)) return -1;
    iks* m = vesk_iks::iks_make_msg(0, to, body, a->stack);
    if (!m || !iks_insert_attrib(m, "smstype", "invite") ||
        !add_text(m, "subject", "recommendation"))
        return -1;
    if (multi && !add_text(m, "multi", multi)) return -1;
    return send(a, m);
}

int vesk_agent_outcall(vesk_agent* a, const char* number) {
    if (!a || !number || !*number || *number == '@') return -1;
    char to[VESK_ID_MAX];
    int len = static_cast<int>(strcspn(number, "@"));
    int n = snprintf(to, sizeof to, "%.*s@ivr.vesk", len, number);
    if (n < 0 || n >= static_cast<int>(sizeof to)) return -1;
    iks* iq = vesk_iks::iks_make_iq(IKS_TYPE_SET, "jabber:iq:outcall", a->stack);
    if (!iq || !iks_insert_attrib(iq, "to", to)) return -1;
    return send(a, iq);
}

int vesk_agent_get_casturl(vesk_agent* a, const char* identifier) {
    char jid[VESK_ID_MAX];
    if (!a || !full_id(identifier, jid)) return -1;
    iks* iq = vesk_iks::iks_make_iq(IKS_TYPE_GET, "vesk:cast:casturl", a->stack);
    iks* item = iq ? iks_insert(query_of(iq), "item") : nullptr;
    if (!item || !iks_insert_attrib(iq, "to", "user@example.com")) return -1;
    if (const char* kind = kind_name(a->client_kind))
        if (!iks_insert_attrib(iq, "flag", kind)) return -1;
    if (!iks_insert_attrib(item, "jid", jid)) return -1;
    return send(a, iq);
}
