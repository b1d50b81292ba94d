#pragma once
// Answers of the buddy and cluster search.

#include <cstdint>

#include <iksemel.h>

#include "vesksrc/vesk_ecard.h"
#include "vesksrc/vesk_profile.h"
#include "vesksrc/vesk_stanza.h"
#include "vesksrc/vesk_types.h"

// Search modes.
enum {
    VESK_SEARCH_CITY = 1,
    VESK_SEARCH_BIRTHDAY = 2,
    VESK_SEARCH_AGE_SEX = 3,
    VESK_SEARCH_CITY_AGE_SEX = 4,
};

// Event callback codes raised here.
enum {
    VESK_EVENT_OWN_PROFILE = 2,        // data: const vesk_profile* (the own profile)
    VESK_EVENT_ECARDS = 5,             // data: vesk_ecard* (the list, null when empty)
    VESK_EVENT_OWN_PROFILE_SECURE = 9, // as 2, for a vCard with a security number
};

// Kind of answer.
enum {
    VESK_SEARCH_PERSONS = 0,
    VESK_SEARCH_CLUSTERS = 1,
};

// Lives in the stack it was parsed into, with its items.
struct vesk_search_result {
    iks* packet;
    int32_t count;
    int32_t kind;
    vesk_profile* persons;          // kind 0
    vesk_cluster_profile* clusters; // kind 1
};

// Parses the "item" children of query into a result built in stack; null
// when the stack cannot hold the header.
vesk_search_result* vesk_search_result_parse(ikstack* stack, iks* packet, iks* query, int kind);

// Person item i, or null.
vesk_profile* vesk_search_get_field(vesk_search_result* result, int i);

// Where the answers of the directory services live. Each kind of answer has
// its own stack, replaced when the next answer of that kind arrives, so a
// record handed to a callback is valid until then; callers copy what they
// keep. The own profile has storage of its own and stays until the next own
// vCard.
struct vesk_results {
    ikstack* search; // the last search result
    ikstack* vcard;  // the last profile of somebody else
    ikstack* ecard;  // the ecard list
    vesk_ecard* ecards;
    ikstack* own_stack; // strings of the own profile
    vesk_profile own;
    char nickname[256];
};

int vesk_results_init(vesk_results** out);
void vesk_results_free(vesk_results* results);

// The agent's results (kept with its group list); null before init.
vesk_results* vesk_agent_results(vesk_agent* agent);
// The own profile as the last own vCard gave it (all fields null before).
const vesk_profile* vesk_agent_own_profile(vesk_agent* agent);
const char* vesk_agent_own_nickname(vesk_agent* agent);

// Sends a search of the given mode to "search.vesk"; the callback gets the
// answer once. Texts may be null. 0 when sent.
int vesk_agent_search(vesk_agent* agent, int mode, int city, const char* birthday, const char* age,
                      const char* sex, vesk_search_cb callback);
// A search answer (persons from the search host, clusters from the cluster
// domain).
int vesk_agent_update_search(vesk_agent* agent, ikspak* pak);
// Sends the own vCard. Texts may be null (the element is then empty).
int vesk_agent_set_vcard(vesk_agent* agent, const char* nickname, const char* postcode,
                         const char* birthday, const char* description, int icon);
// A "vcard-temp" result or set: the own profile, or the one-shot answer.
int vesk_agent_on_vcard(vesk_agent* agent, ikspak* pak);
// A "vesk:ecard" answer: replaces the ecard list and raises event 5.
int vesk_agent_on_ecard(vesk_agent* agent, ikspak* pak);
void vesk_ecard_reset(vesk_agent* agent);
// Appends a zeroed card to the agent's ecard list; null when memory is short.
vesk_ecard* vesk_ecard_new(vesk_agent* agent);

// Puts the search, vCard and ecard handlers into their slots of the stanza
// dispatch (their rule data is the agent).
void vesk_search_fill_handlers(vesk_stanza_handlers* handlers);
