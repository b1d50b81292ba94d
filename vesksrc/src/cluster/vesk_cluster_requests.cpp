// What the group module sends on its own, and its word to the agent.
#include "vesk_cluster_internal.h"

#include "im/vesk_agent_record.h"

int vesk_cluster_join(vesk_agent* agent, const char* address, int subscribe) {
    if (!agent || !address) return -1;
    iks* iq = vesk_iks::iks_make_iq(IKS_TYPE_SET, "vesk:cluster:join", agent->stack);
    if (!iq || !iks_insert_attrib(iq, "to", agent->cluster_domain)) return -1;
    iks* item = iks_insert(iks_first_tag(iq), "item");
    if (!item || !iks_insert_attrib(item, "jid", address) ||
        !iks_insert_attrib(item, "subscription", subscribe == 1 ? "member" : "none"))
        return -1;
    return vesk_agent_send_packet(agent, VESK_PACKET_NORMAL, iq) == 0 ? 0 : -1;
}

int vesk_cluster_send_presence(vesk_agent* agent, const char* address, const char* show) {
    if (!agent || !address || !show) return -1;
    iks* pres = vesk_iks::iks_make_pres(IKS_SHOW_AVAILABLE, nullptr, agent->stack);
    if (!pres || !iks_insert_attrib(pres, "to", address)) return -1;
    iks* child = iks_insert(pres, "show");
    if (!child || !iks_insert_cdata(child, show, 0)) return -1;
    return vesk_agent_send_packet(agent, VESK_PACKET_NORMAL, pres) == 0 ? 0 : -1;
}

void vesk_cluster_announce(vesk_agent* agent, vesk_clusterlist* list) {
    if (!agent || !list) return;
    for (vesk_cluster* c = list->first; c; c = c->next) {
        if (c->kind == VESK_CLUSTER_KIND_ROOM || c->presence_sent) continue;
        if (vesk_cluster_send_presence(agent, c->address, "online") == 0) c->presence_sent = 1;
    }
}

void vesk_cluster_agent_event(vesk_clusterlist* list, int code, void* data) {
    vesk_agent* agent = list->agent;
    if (agent && agent->event_cb) agent->event_cb(code, data, agent->user_data);
}
