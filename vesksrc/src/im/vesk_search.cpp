#include "vesksrc/vesk_search.h"

#include <cstring>

#include "vesksrc/vesk_port.h"

namespace {

// Far above any page the service sends; keeps the item array bounded.
constexpr int kMaxItems = 4096;

bool is_item(iks* x) {
    return std::strcmp(iks_name(x), "item") == 0;
}

} // namespace

vesk_search_result* vesk_search_result_parse(ikstack* stack, iks* packet, iks* query, int kind) {
    if (!stack) return nullptr;
    auto* r = static_cast<vesk_search_result*>(iks_stack_alloc(stack, sizeof(vesk_search_result)));
    if (!r) return nullptr;
    *r = {};
    r->packet = packet;
    r->kind = kind == VESK_SEARCH_CLUSTERS ? VESK_SEARCH_CLUSTERS : VESK_SEARCH_PERSONS;
    int count = 0;
    for (iks* c = query ? iks_first_tag(query) : nullptr; c && count < kMaxItems;
         c = iks_next_tag(c))
        if (is_item(c)) ++count;
    if (count == 0) return r;
    size_t each =
        r->kind == VESK_SEARCH_CLUSTERS ? sizeof(vesk_cluster_profile) : sizeof(vesk_profile);
    void* items = iks_stack_alloc(stack, each * static_cast<size_t>(count));
    if (!items) return r;
    std::memset(items, 0, each * static_cast<size_t>(count));
    if (r->kind == VESK_SEARCH_CLUSTERS)
        r->clusters = static_cast<vesk_cluster_profile*>(items);
    else
        r->persons = static_cast<vesk_profile*>(items);
    int i = 0;
    for (iks* c = iks_first_tag(query); c && i < count; c = iks_next_tag(c)) {
        if (!is_item(c)) continue;
        if (r->clusters)
            vesk_cluster_item_parse(&r->clusters[i], c, stack);
        else
            vesk_profile_parse(&r->persons[i], c, stack);
        ++i;
    }
    r->count = count;
    return r;
}

vesk_profile* vesk_search_get_field(vesk_search_result* result, int i) {
    if (!result || !result->persons || i < 0 || i >= result->count) return nullptr;
    return &result->persons[i];
}

int vesk_results_init(vesk_results** out) {
    if (!out) return -1;
    *out = static_cast<vesk_results*>(vesk_port_calloc(sizeof(vesk_results)));
    return *out ? 0 : -1;
}

void vesk_results_free(vesk_results* results) {
    if (!results) return;
    ikstack* stacks[] = {results->search, results->vcard, results->ecard, results->own_stack};
    for (ikstack* s : stacks)
        if (s) iks_stack_delete(s);
    vesk_port_free(results);
}
