// The packet filter rules and the own rule table for the service's
// extension namespaces.
#include "vesk_stanza_route.h"

#include <cstring>

namespace {

// Stands in for a handler slot no module filled: the packet is taken and dropped.
int dropPacket(void*, ikspak*) {
    return IKS_FILTER_EAT;
}

iksFilterHook* orDrop(iksFilterHook* hook) {
    return hook ? hook : dropPacket;
}

bool addRule(iksfilter* f, iksFilterHook* hook, void* data, int type, const char* ns) {
    if (ns)
        return iks_filter_add_rule(f, orDrop(hook), data, IKS_RULE_TYPE, type, IKS_RULE_NS, ns,
                                   IKS_RULE_DONE) != nullptr;
    return iks_filter_add_rule(f, orDrop(hook), data, IKS_RULE_TYPE, type, IKS_RULE_DONE) !=
           nullptr;
}

bool nsMatches(const char* rule, const char* packet) {
    if (!rule || !packet) return !rule && !packet;
    return strcmp(rule, packet) == 0;
}

} // namespace

int vesk_filter_fill(iksfilter* f, vesk_rule rules[VESK_RULE_COUNT], const vesk_rule_targets* t) {
    if (!f || !t || !t->handlers) return -1;
    const vesk_stanza_handlers& h = *t->handlers;
    void* a = t->agent;
    bool ok = addRule(f, h.roster, a, IKS_PAK_IQ, "jabber:iq:roster") &&
              addRule(f, h.roster, a, IKS_PAK_IQ, "jabber:iq:blacklist") &&
              addRule(f, h.zone, a, IKS_PAK_IQ, "jabber:iq:veskzone") &&
              addRule(f, h.zone, a, IKS_PAK_IQ, "jabber:iq:newgroup") &&
              addRule(f, h.zone, a, IKS_PAK_IQ, "jabber:iq:browse") &&
              addRule(f, h.group_roster, t->groups, IKS_PAK_IQ, "jabber:cluster:roster") &&
              addRule(f, h.presence, a, IKS_PAK_PRESENCE, nullptr) &&
              addRule(f, h.subscription, a, IKS_PAK_S10N, nullptr);
    if (!ok) return -1;

    const char* domain = t->domain;
    const char* suffix = t->suffix;
    void* groups = t->groups;
    const vesk_rule table[] = {
        {IKS_PAK_IQ, IKS_TYPE_RESULT, domain, "vesk:cluster:clusterlist", h.group_list, groups},
        {IKS_PAK_IQ, IKS_TYPE_RESULT, domain, "vesk:cluster:roomlist", h.group_list, groups},
        {IKS_PAK_IQ, IKS_TYPE_RESULT, "game.vesk", "vesk:game:roomlist", h.group_list, groups},
        {IKS_PAK_IQ, IKS_TYPE_RESULT, domain, "vesk:cluster:category", h.group_category, groups},
        {IKS_PAK_IQ, IKS_TYPE_SET, domain, "vesk:cluster:join", h.group_list, groups},
        {IKS_PAK_IQ, IKS_TYPE_GET, domain, "vesk:cluster:join", h.group_join_request, groups},
        {IKS_PAK_IQ, IKS_TYPE_RESULT, suffix, "vcard-temp", h.group_profile, groups},
        {IKS_PAK_IQ, IKS_TYPE_SET, suffix, "vcard-temp", h.group_profile, groups},
        {IKS_PAK_IQ, IKS_TYPE_SET, domain, "vesk:cluster:role", h.group_roles, groups},
        {IKS_PAK_IQ, IKS_TYPE_SET, "game.vesk", "vesk:game:role", h.group_roles, groups},
        {IKS_PAK_PRESENCE, IKS_TYPE_AVAILABLE, suffix, nullptr, h.group_presence, groups},
        {IKS_PAK_PRESENCE, IKS_TYPE_UNAVAILABLE, suffix, nullptr, h.group_presence, groups},
        {IKS_PAK_PRESENCE, IKS_TYPE_AVAILABLE, "@game.vesk", nullptr, h.group_presence, groups},
        {IKS_PAK_PRESENCE, IKS_TYPE_UNAVAILABLE, "@game.vesk", nullptr, h.group_presence, groups},
        {IKS_PAK_IQ, IKS_TYPE_RESULT, domain, "jabber:iq:newsearch", h.search_result, a},
        {IKS_PAK_IQ, IKS_TYPE_RESULT, "search.vesk", "jabber:iq:newsearch", h.search_result, a},
        {IKS_PAK_IQ, IKS_TYPE_RESULT, nullptr, "vcard-temp", h.vcard_result, a},
        {IKS_PAK_IQ, IKS_TYPE_SET, nullptr, "vcard-temp", h.vcard_result, a},
        {IKS_PAK_IQ, IKS_TYPE_SET, domain, "vesk:cluster:bulletin", h.group_bulletin, groups},
        {IKS_PAK_IQ, IKS_TYPE_SET, domain, "vesk:cluster:notify", h.group_notice, groups},
        {IKS_PAK_IQ, IKS_TYPE_RESULT, "user@example.com", "vesk:cast:casturl", h.casturl, a},
    };
    static_assert(sizeof table / sizeof table[0] < VESK_RULE_COUNT);
    memset(rules, 0, sizeof(vesk_rule) * VESK_RULE_COUNT);
    memcpy(rules, table, sizeof table);
    return 0;
}

int vesk_rules_match(const vesk_rule* rules, ikspak* pak) {
    if (!pak || !pak->from || !pak->from->partial) return 0;
    for (int i = 0; i < VESK_RULE_COUNT && rules[i].type != 0; ++i) {
        const vesk_rule& r = rules[i];
        if (r.type != pak->type || r.subtype != pak->subtype || !nsMatches(r.ns, pak->ns)) continue;
        if (r.from && !strstr(pak->from->partial, r.from)) continue;
        if (r.handler) r.handler(r.data, pak);
        return 1;
    }
    return 0;
}
