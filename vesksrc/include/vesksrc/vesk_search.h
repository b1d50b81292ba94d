#pragma once
// Answers of the buddy and cluster search.

#include <cstdint>

#include <iksemel.h>

#include "vesksrc/vesk_profile.h"
#include "vesksrc/vesk_types.h"

// Search modes.
enum {
    VESK_SEARCH_CITY = 1,
    VESK_SEARCH_BIRTHDAY = 2,
    VESK_SEARCH_AGE_SEX = 3,
    VESK_SEARCH_CITY_AGE_SEX = 4,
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
