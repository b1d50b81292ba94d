// The dispatch of received stanzas: error, message, login answer and the
// small results go to their slots; the rest to the own rules, then the filter.
#include "vesk_stanza_route.h"

#include <cstring>

namespace {

bool nsIs(const ikspak* pak, const char* ns) {
    return pak->ns && strcmp(pak->ns, ns) == 0;
}

} // namespace

int vesk_stanza_dispatch(const vesk_stanza_route* r, int type, iks* node) {
    if ((type != VESK_NODE_NORMAL && type != VESK_NODE_ERROR) || !node) return 0;
    ikspak* pak = vesk_iks::iks_packet(node);
    if (!pak) return 0;
    const vesk_stanza_handlers& h = *r->handlers;
    auto call = [&](int (*fn)(vesk_agent*, ikspak*)) { return fn ? fn(r->agent, pak) : 0; };

    if (type == VESK_NODE_ERROR || pak->subtype == IKS_TYPE_ERROR) return call(h.stanza_error);
    if (pak->type == IKS_PAK_MESSAGE) {
        if (iks_find_with_attrib(node, "x", "xmlns", "jabber:x:roster"))
            return call(h.roster_exchange);
        return call(h.message);
    }
    if (*r->login_pending == 1 && pak->type == IKS_PAK_IQ) {
        *r->login_pending = 0;
        return call(h.login_result);
    }
    if (pak->subtype == IKS_TYPE_SET && nsIs(pak, "jabber:iq:register"))
        return call(h.register_push);
    if (pak->subtype == IKS_TYPE_RESULT) {
        if (nsIs(pak, "jabber:iq:outcall")) return call(h.outcall_result);
        if (pak->from && pak->from->server && strcmp(pak->from->server, "ecard.vesk") == 0)
            return call(nsIs(pak, "vesk:ecard") ? h.ecard_list : h.ecard_count);
    }
    if (vesk_rules_match(r->rules, pak)) return 0;
    iks_filter_packet(*r->filter, pak);
    return 0;
}
