// The application's read side of the agent's model: roster, marks, names,
// inbox, receivers, account names and contact capabilities.
#include "vesksrc/vesk_api.h"

#include <cstring>
#include <strings.h>

#include "vesk_requests_internal.h"
#include "vesk_agent_record.h"
#include "vesksrc/vesk_cluster.h"
#include "vesksrc/vesk_config.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_inbox.h"
#include "vesksrc/vesk_msg.h"

namespace {

vesk_contact* find_in(const vesk_contacts* list, const char* identifier) {
    char jid[VESK_ID_MAX];
    if (!list || !vesk_requests::full_id(identifier, jid)) return nullptr;
    return vesk_contacts_find(list, jid);
}

// The group holding the contact record itself.
vesk_group* group_holding(const vesk_contacts* list, const vesk_contact* contact) {
    for (vesk_group* g = list && contact ? list->groups.first : nullptr; g; g = g->next)
        for (const vesk_contact* c = g->first; c; c = c->next)
            if (c == contact) return g;
    return nullptr;
}

// The member's name for an address of the group service.
const char* member_name(const vesk_agent* a, const char* identifier) {
    const char* at = strchr(identifier, '@');
    if (!at || !a->cluster_domain[0] || strcasecmp(at + 1, a->cluster_domain) != 0) return nullptr;
    if (strstr(identifier, "ccm.vesk")) return nullptr;
    const vesk_cluster* c = vesk_cluster_find(a->clusters, identifier);
    const vesk_cluster_member* m = vesk_cluster_find_member(c, identifier);
    return m && m->name && *m->name ? m->name : nullptr;
}

int terminal(const vesk_contact* c) {
    return c ? c->terminal_type : 0;
}

} // namespace

vesk_contacts* vesk_agent_get_groups(vesk_agent* a) {
    return a ? a->contacts : nullptr;
}

vesk_contact* vesk_group_first_item(const vesk_group* group) {
    return group ? group->first : nullptr;
}

vesk_group* vesk_group_next(const vesk_group* group) {
    return group ? group->next : nullptr;
}

const char* vesk_contact_get_name(const vesk_contact* c) {
    if (!c || !c->nickname) return "";
    return c->nickname[0] == ' ' ? c->nickname + 1 : c->nickname;
}

int vesk_contact_get_presence(const vesk_contact* c) {
    return c ? c->status : 0;
}
int vesk_contact_get_b3(const vesk_contact* c) {
    return c ? c->kind_class : 0;
}

vesk_contact* vesk_agent_find_contact(vesk_agent* a, const char* identifier) {
    return a ? find_in(a->contacts, identifier) : nullptr;
}

vesk_group* vesk_agent_find_group_of(vesk_agent* a, const vesk_contact* contact) {
    return a ? group_holding(a->contacts, contact) : nullptr;
}

int vesk_agent_contact_mark(vesk_agent* a, const char* identifier) {
    vesk_contact* c = vesk_agent_find_contact(a, identifier);
    if (!c) return -1;
    vesk_agent_contact_set_flag(a, c, 1);
    return 0;
}

void vesk_agent_contact_set_flag(vesk_agent* a, vesk_contact* contact, int flag) {
    if (!a || !contact) return;
    vesk_contact_set_selected(contact, flag);
    vesk_group* g = group_holding(a->contacts, contact);
    if (!g) return;
    int all = 1;
    for (const vesk_contact* c = g->first; c; c = c->next)
        all &= c->selected;
    g->selected = static_cast<uint8_t>(all);
}

void vesk_agent_contacts_clear_flags(vesk_agent* a) {
    if (a) vesk_contacts_clear_selection(a->contacts);
}

int vesk_agent_contacts_count_flagged(vesk_agent* a) {
    return a ? vesk_contacts_count_selected(a->contacts) : 0;
}

const char* vesk_agent_lookup_name(vesk_agent* a, vesk_contacts* list, const char* identifier) {
    if (!a) return identifier ? identifier : "";
    if (!identifier || !*identifier) return a->own_jid;
    if (const vesk_contact* c = find_in(list ? list : a->contacts, identifier)) {
        const char* name = vesk_contact_get_name(c);
        return *name ? name : c->identifier;
    }
    if (const char* name = member_name(a, identifier)) return name;
    return identifier;
}

const char* vesk_agent_get_name_of(vesk_agent* a, const char* identifier) {
    return vesk_agent_lookup_name(a, nullptr, identifier);
}

const char* vesk_agent_get_sender_name(vesk_agent* a, const vesk_msg* msg) {
    if (!msg) return "";
    if ((msg->flags & VESK_MSG_CLUSTER) && msg->name && *msg->name) return msg->name;
    return vesk_agent_get_name_of(a, vesk_msg_get_sender(msg));
}

vesk_msg* vesk_agent_inbox_get(vesk_agent* a, int index) {
    return a ? vesk_inbox_get(a->inbox, VESK_INBOX_MESSAGES, index) : nullptr;
}

int vesk_agent_inbox_remove(vesk_agent* a, int index) {
    if (!a) return -1;
    // The next message must not be addressed by way of a freed one.
    if (a->chat_msg && a->chat_msg == vesk_inbox_get(a->inbox, VESK_INBOX_MESSAGES, index))
        a->chat_msg = nullptr;
    return vesk_inbox_delete(a->inbox, VESK_INBOX_MESSAGES, index);
}

int vesk_agent_inbox_count(vesk_agent* a) {
    return a ? vesk_inbox_count(a->inbox, VESK_INBOX_MESSAGES) : 0;
}

int vesk_agent_inbox_index(vesk_agent* a, const vesk_msg* msg) {
    return a ? vesk_inbox_find(a->inbox, VESK_INBOX_MESSAGES, msg) : -1;
}

bool vesk_agent_inbox_holds(vesk_agent* a, const vesk_msg* msg) {
    return a && vesk_inbox_holds(a->inbox, msg);
}

vesk_msg* vesk_agent_inbox_by_id(vesk_agent* a, uint64_t id) {
    return a ? vesk_inbox_by_id(a->inbox, id) : nullptr;
}

int vesk_agent_inbox_load(vesk_agent* a, const char* path) {
    if (!a || !path) return -1;
    a->chat_msg = nullptr; // the loaded lists replace every record
    return vesk_inbox_load(a->inbox, a->load_buffer, sizeof a->load_buffer, path);
}

int vesk_agent_inbox_save(vesk_agent* a, const char* path) {
    if (!a || !path) return -1;
    return vesk_inbox_save(a->inbox, a->load_buffer, sizeof a->load_buffer, path);
}

int vesk_agent_inbox_encode(vesk_agent* a, char** data, int* length) {
    if (!a) return -1;
    return vesk_inbox_encode(a->inbox, a->load_buffer, sizeof a->load_buffer, data, length);
}

const char* vesk_msg_get_from(const vesk_msg* msg) {
    return vesk_msg_get_sender(msg);
}

const char* vesk_msg_receiver_name(vesk_agent* a, const vesk_msg* msg, int n) {
    if (!msg || n < 0 || n >= msg->receiver_count) return "";
    return vesk_agent_get_name_of(a, vesk_msg_receiver(msg, n));
}

const char* vesk_msg_get_receiver(const vesk_msg* msg, int n) {
    return vesk_msg_receiver(msg, n);
}

const char* vesk_agent_get_config(vesk_agent* a, int index) {
    const char* field = a ? vesk_config_field(a->config, vesk_config_name_key(index)) : nullptr;
    return field ? field : "";
}

int vesk_agent_set_config(vesk_agent* a, int index, const char* text) {
    int key = vesk_config_name_key(index);
    if (!a || !a->config || !key) return -1;
    vesk_config_set(a->config, key, text);
    return 0;
}

int vesk_agent_set_config2(vesk_agent* a, int index, const char* text) {
    int key = vesk_config_secret_key(index);
    if (!a || !a->config || !key) return -1;
    vesk_config_set_secret(a->config, key, text);
    return 0;
}

const char* vesk_record_get6(const vesk_contact* c) {
    return c && c->descr ? c->descr : "";
}
int vesk_record_get_b4(const vesk_contact* c) {
    return c ? c->icon : 0;
}
int vesk_record_get_b5(const vesk_contact* c) {
    return c ? c->v_stream : 0;
}
int vesk_record_get_b6(const vesk_contact* c) {
    return c ? c->v_msg : 0;
}
int vesk_record_get_b9(const vesk_contact* c) {
    return c ? c->cast_flag : 0;
}

void vesk_record_clear_b9(vesk_contact* c) {
    if (c) c->cast_flag = 0;
}

int vesk_record_is_kind1(const vesk_contact* c) {
    return terminal(c) == 1;
}
int vesk_record_is_kind2(const vesk_contact* c) {
    return terminal(c) == 2;
}
int vesk_record_is_kind3(const vesk_contact* c) {
    return terminal(c) == 3;
}
int vesk_record_is_kind4(const vesk_contact* c) {
    return terminal(c) == 4;
}
int vesk_record_is_kind5(const vesk_contact* c) {
    return terminal(c) == 5;
}
int vesk_record_is_kind6(const vesk_contact* c) {
    return terminal(c) == 6;
}
