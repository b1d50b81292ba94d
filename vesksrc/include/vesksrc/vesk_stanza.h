#pragma once
// Where received stanzas go: the stream hook, the dispatch, the packet filter
// rules and the own rule table, and the send path of built stanzas.

#include "vesksrc/vesk_iks.h"
#include "vesksrc/vesk_types.h"

// The handlers the dispatch hands packets to. The modules that own them fill
// their slots; an empty slot leaves its packets unhandled. Filter and rule
// slots get the rule data (the agent, or the group list for group handlers).
struct vesk_stanza_handlers {
    // Stream hook and dispatch, in the order the dispatch tries them.
    void (*login_error)(vesk_agent* agent, iks* jerror);
    int (*stanza_error)(vesk_agent* agent, ikspak* pak);
    int (*roster_exchange)(vesk_agent* agent, ikspak* pak); // message with jabber:x:roster
    int (*message)(vesk_agent* agent, ikspak* pak);
    int (*login_result)(vesk_agent* agent, ikspak* pak);
    int (*register_push)(vesk_agent* agent, ikspak* pak);  // iq set jabber:iq:register
    int (*outcall_result)(vesk_agent* agent, ikspak* pak); // iq result jabber:iq:outcall
    int (*ecard_list)(vesk_agent* agent, ikspak* pak);     // result vesk:ecard from ecard.vesk
    int (*ecard_count)(vesk_agent* agent, ikspak* pak);    // other results from ecard.vesk

    // Filter rules.
    iksFilterHook* roster;
    iksFilterHook* zone;
    iksFilterHook* group_roster;
    iksFilterHook* presence;
    iksFilterHook* subscription;

    // Own rule table.
    iksFilterHook* group_list;
    iksFilterHook* group_category;
    iksFilterHook* group_join_request;
    iksFilterHook* group_profile;
    iksFilterHook* group_roles;
    iksFilterHook* group_presence;
    iksFilterHook* search_result;
    iksFilterHook* vcard_result;
    iksFilterHook* group_bulletin;
    iksFilterHook* group_notice;
    iksFilterHook* casturl;
};

// One entry of the own rule table; type 0 ends the table.
struct vesk_rule {
    int32_t type;
    int32_t subtype;
    const char* from; // substring of the sender's bare identifier, or null for any
    const char* ns;   // namespace of the query, or null for packets without one
    iksFilterHook* handler;
    void* data;
};

constexpr int VESK_RULE_COUNT = 30;

// Kinds of vesk_agent_send_packet.
enum {
    VESK_PACKET_NORMAL = 0,
    VESK_PACKET_LOGIN = 2,
};

// Builds the stream object, packet filter and stacks, and fills the rules.
int vesk_agent_init_iks_parser(vesk_agent* agent);
void vesk_agent_free_parser(vesk_agent* agent);
// Replaces the handler table and refills the filter and the own rules.
int vesk_agent_set_handlers(vesk_agent* agent, const vesk_stanza_handlers* handlers);

// Adds the filter rules and fills the own rule table from agent->handlers.
int vesk_filter_install(vesk_agent* agent);
// The first matching own rule's handler, called; 1 when one matched.
int vesk_rules_dispatch(vesk_agent* agent, ikspak* pak);

int vesk_agent_stream_hook(void* agent, int type, iks* node);
int vesk_agent_dispatch_packet(vesk_agent* agent, int type, iks* node);
int vesk_agent_send_hook(void* agent, vesk_socket sock, const char* data, int len, int flags);
// Sets the stanza's id ("jcl-%d", or the client key for the login packet) and sends it.
int vesk_agent_send_packet(vesk_agent* agent, int kind, iks* node);
int vesk_agent_send_raw(vesk_agent* agent, const char* text);
int vesk_agent_transport_send(vesk_agent* agent, const char* data, int len);
// Bytes read from the stream connection.
int vesk_agent_recv(vesk_agent* agent, const char* data, int len);
