// The agent's side of search, profiles and ecards: the requests, the answers
// and the stacks the answers live in.
#include "vesksrc/vesk_search.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "vesk_agent_record.h"
#include "vesksrc/vesk_cluster.h"
#include "vesksrc/vesk_log.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_requests.h"

namespace {

constexpr size_t kChunk = 1024;

// Replaces *stack by a fresh one; false when memory is short (then null).
bool renew(ikstack** stack) {
    if (*stack) iks_stack_delete(*stack);
    *stack = iks_stack_new(kChunk, kChunk);
    return *stack != nullptr;
}

char* copy_in(ikstack* stack, const char* text) {
    return text && stack ? iks_stack_strdup(stack, text, std::strlen(text)) : nullptr;
}

const char* sender_bare(ikspak* pak) {
    return pak && pak->from && pak->from->partial ? pak->from->partial : nullptr;
}

bool add_text(iks* parent, const char* name, const char* text) {
    iks* child = iks_insert(parent, name);
    if (!child) return false;
    return !text || !*text || iks_insert_cdata(child, text, 0);
}

} // namespace

vesk_results* vesk_agent_results(vesk_agent* agent) {
    return agent && agent->clusters ? agent->clusters->results : nullptr;
}

const vesk_profile* vesk_agent_own_profile(vesk_agent* agent) {
    vesk_results* r = vesk_agent_results(agent);
    return r ? &r->own : nullptr;
}

const char* vesk_agent_own_nickname(vesk_agent* agent) {
    vesk_results* r = vesk_agent_results(agent);
    return r ? r->nickname : "";
}

int vesk_agent_search(vesk_agent* agent, int mode, int city, const char* birthday, const char* age,
                      const char* sex, vesk_search_cb callback) {
    if (!agent) return -1;
    iks* iq = vesk_iks::iks_make_iq(IKS_TYPE_GET, "jabber:iq:newsearch", agent->stack);
    if (!iq || !iks_insert_attrib(iq, "to", "search.vesk")) return -1;
    iks* query = iks_first_tag(iq);
    bool ok = true;
    if ((mode == VESK_SEARCH_CITY || mode == VESK_SEARCH_CITY_AGE_SEX) && city != 0) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", city);
        ok = ok && add_text(query, "HLR_CITY", number);
    }
    if (mode == VESK_SEARCH_BIRTHDAY && birthday) ok = ok && add_text(query, "BIRTHDAY", birthday);
    if (mode == VESK_SEARCH_AGE_SEX || mode == VESK_SEARCH_CITY_AGE_SEX) {
        if (age) ok = ok && add_text(query, "age", age);
        if (sex) ok = ok && add_text(query, "sex", sex);
    }
    if (!ok) return -1;
    agent->search_cb = callback;
    return vesk_agent_send_packet(agent, VESK_PACKET_NORMAL, iq) == 0 ? 0 : -1;
}

int vesk_agent_update_search(vesk_agent* agent, ikspak* pak) {
    VESK_LOG("vesk_agent_update_search\n");
    vesk_results* r = vesk_agent_results(agent);
    if (!r || !pak) return 0;
    if (!renew(&r->search)) return 1;
    const char* from = sender_bare(pak);
    int kind = from && std::strcmp(from, agent->cluster_domain) == 0 ? VESK_SEARCH_CLUSTERS
                                                                     : VESK_SEARCH_PERSONS;
    vesk_search_result* result = vesk_search_result_parse(r->search, pak->x, pak->query, kind);
    vesk_search_cb cb = agent->search_cb;
    agent->search_cb = nullptr;
    if (cb && result) cb(result, agent->user_data);
    return 1;
}

int vesk_agent_set_vcard(vesk_agent* agent, const char* nickname, const char* postcode,
                         const char* birthday, const char* description, int icon) {
    if (!agent) return -1;
    iks* iq = vesk_iks::iks_make_iq(IKS_TYPE_SET, "vcard-temp", agent->stack);
    if (!iq) return -1;
    iks* query = iks_first_tag(iq);
    iks* adr = iks_insert(query, "ADR");
    char number[16];
    std::snprintf(number, sizeof number, "%d", icon);
    if (!adr || !add_text(adr, "PCODE", postcode) || !add_text(query, "NICKNAME", nickname) ||
        !add_text(query, "BIRTHDAY", birthday) || !add_text(query, "DESC", description) ||
        !add_text(query, "ICON", number))
        return -1;
    return vesk_agent_send_packet(agent, VESK_PACKET_NORMAL, iq) == 0 ? 0 : -1;
}

int vesk_agent_on_vcard(vesk_agent* agent, ikspak* pak) {
    vesk_results* r = vesk_agent_results(agent);
    if (!r || !pak) return 0;
    vesk_vcard_cb once = agent->vcard_cb;
    agent->vcard_cb = nullptr;
    renew(&r->vcard);
    const char* from = sender_bare(pak);
    const char* version = pak->query ? iks_find_attrib(pak->query, "version") : nullptr;

    if (from && strcasecmp(from, agent->own_jid) == 0) {
        // Parse into a new stack first: the old profile stays whole if memory
        // runs out.
        ikstack* own = iks_stack_new(kChunk, kChunk);
        if (!own) return 1;
        vesk_profile profile;
        vesk_profile_parse(&profile, pak->query, own);
        if (pak->subtype == IKS_TYPE_RESULT) profile.jid = copy_in(own, from);
        profile.version = copy_in(own, version);
        if (r->own_stack) iks_stack_delete(r->own_stack);
        r->own_stack = own;
        r->own = profile;
        std::snprintf(r->nickname, sizeof r->nickname, "%s",
                      profile.nickname ? profile.nickname : "");
        if (agent->event_cb) {
            agent->icon = profile.icon;
            // Contacts see the new description at once. Offline there is no
            // presence to repeat: show 0 would end the session.
            if (pak->subtype == IKS_TYPE_SET && agent->bare_numbers && agent->im_status[0])
                vesk_agent_send_presence(agent, agent->im_status[0], "Online");
            bool secure = pak->query && iks_find(pak->query, "X_SECURITY_NUMBER");
            agent->event_cb(secure ? VESK_EVENT_OWN_PROFILE_SECURE : VESK_EVENT_OWN_PROFILE, &r->own,
                            agent->user_data);
        }
        return 1;
    }
    if (once && r->vcard) {
        auto* profile = static_cast<vesk_profile*>(iks_stack_alloc(r->vcard, sizeof(vesk_profile)));
        if (!profile) return 1;
        vesk_profile_parse(profile, pak->query, r->vcard);
        profile->version = copy_in(r->vcard, version);
        profile->jid = copy_in(r->vcard, from);
        once(profile, agent->user_data);
    }
    return 1;
}

void vesk_ecard_reset(vesk_agent* agent) {
    vesk_results* r = vesk_agent_results(agent);
    if (!r) return;
    r->ecards = nullptr;
    renew(&r->ecard);
}

vesk_ecard* vesk_ecard_new(vesk_agent* agent) {
    vesk_results* r = vesk_agent_results(agent);
    if (!r || !r->ecard) return nullptr;
    auto* card = static_cast<vesk_ecard*>(iks_stack_alloc(r->ecard, sizeof(vesk_ecard)));
    if (!card) return nullptr;
    std::memset(card, 0, sizeof(vesk_ecard));
    vesk_ecard** tail = &r->ecards;
    while (*tail)
        tail = &(*tail)->next;
    *tail = card;
    return card;
}

int vesk_agent_on_ecard(vesk_agent* agent, ikspak* pak) {
    vesk_results* r = vesk_agent_results(agent);
    if (!r || !pak) return 0;
    vesk_ecard_reset(agent);
    if (pak->query && r->ecard) r->ecards = vesk_ecard_list_parse(pak->query, r->ecard);
    if (agent->event_cb) agent->event_cb(VESK_EVENT_ECARDS, r->ecards, agent->user_data);
    return 1;
}

namespace {

int hook_search(void* agent, ikspak* pak) {
    return vesk_agent_update_search(static_cast<vesk_agent*>(agent), pak);
}

int hook_vcard(void* agent, ikspak* pak) {
    return vesk_agent_on_vcard(static_cast<vesk_agent*>(agent), pak);
}

} // namespace

void vesk_search_fill_handlers(vesk_stanza_handlers* h) {
    if (!h) return;
    h->search_result = hook_search;
    h->vcard_result = hook_vcard;
    h->ecard_list = vesk_agent_on_ecard;
}
