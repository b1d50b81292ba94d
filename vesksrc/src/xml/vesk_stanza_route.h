#pragma once
// The routing of received stanzas to the handler slots, the packet filter
// and the own rule table. The agent is only the handlers' first argument
// here: everything the routing reads is handed in.

#include "vesksrc/vesk_iks.h"
#include "vesksrc/vesk_stanza.h"

#include <cstdint>

struct vesk_stanza_route {
    vesk_agent* agent;
    const vesk_stanza_handlers* handlers;
    // 1 while the login waits for its answer: the first iq then is that answer.
    int32_t* login_pending;
    const vesk_rule* rules;
    iksfilter* const* filter;
};

// Hands a stream node to the slot it belongs to, else to the own rules and
// then the filter. Always 0.
int vesk_stanza_dispatch(const vesk_stanza_route* route, int type, iks* node);

// What the filter and the own rules are filled from: group rules get the
// group list, the others the agent.
struct vesk_rule_targets {
    const vesk_stanza_handlers* handlers;
    void* agent;
    void* groups;
    const char* domain; // the group service domain
    const char* suffix; // "@" and that domain
};

// Adds the filter rules and fills the own rule table. 0, or -1 without a
// filter or when a rule cannot be added.
int vesk_filter_fill(iksfilter* filter, vesk_rule rules[VESK_RULE_COUNT],
                     const vesk_rule_targets* targets);
// The first matching own rule's handler, called; 1 when one matched.
int vesk_rules_match(const vesk_rule* rules, ikspak* pak);
