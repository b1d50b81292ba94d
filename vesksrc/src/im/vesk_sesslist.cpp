#include "vesksrc/vesk_sesslist.h"

#include <cstdlib>
#include <cstring>

int vesk_sesslist_init(vesk_sesslist** out) {
    if (!out) return -1;
    *out = static_cast<vesk_sesslist*>(calloc(1, sizeof(vesk_sesslist)));
    return *out ? 0 : -1;
}

void vesk_sesslist_free(vesk_sesslist* list) {
    free(list);
}

void vesk_sesslist_reset(vesk_sesslist* list) {
    if (list) memset(list, 0, sizeof *list);
}

int vesk_sesslist_add(vesk_sesslist* list, vesk_msg* owner, uint32_t relay_addr,
                      uint16_t relay_port_net) {
    if (!list || list->count >= VESK_SESSLIST_CAPACITY) return -1;
    if (list->head + list->count >= VESK_SESSLIST_CAPACITY) {
        memmove(list->entries, list->entries + list->head,
                list->count * sizeof(vesk_session_entry));
        list->head = 0;
    }
    vesk_session_entry* e = &list->entries[list->head + list->count];
    e->owner = owner;
    e->busy = 0;
    e->relay_port = relay_port_net;
    e->relay_addr = relay_addr;
    ++list->count;
    return 0;
}

int vesk_sesslist_count(const vesk_sesslist* list) {
    return list ? list->count : 0;
}

vesk_session_entry* vesk_sesslist_get(vesk_sesslist* list, int i) {
    if (!list || i < 0 || i >= list->count) return nullptr;
    return &list->entries[list->head + i];
}

vesk_session_entry* vesk_sesslist_head(vesk_sesslist* list) {
    return vesk_sesslist_get(list, 0);
}

vesk_session_entry* vesk_sesslist_next_idle(vesk_sesslist* list) {
    for (int i = 0; i < vesk_sesslist_count(list); ++i) {
        vesk_session_entry* e = vesk_sesslist_get(list, i);
        if (!e->busy) return e;
    }
    return nullptr;
}

int vesk_sesslist_any_busy(const vesk_sesslist* list) {
    if (!list) return 0;
    for (int i = 0; i < list->count; ++i)
        if (list->entries[list->head + i].busy) return 1;
    return 0;
}

void vesk_sesslist_drop_head(vesk_sesslist* list) {
    if (!list || list->count == 0) return;
    memset(&list->entries[list->head], 0, sizeof(vesk_session_entry));
    --list->count;
    list->head = list->count ? static_cast<uint16_t>(list->head + 1) : 0;
}

int vesk_sesslist_detach(vesk_sesslist* list, const vesk_msg* owner) {
    if (!list || !owner) return 0;
    int was_busy = 0;
    int kept = 0;
    for (int i = 0; i < list->count; ++i) {
        vesk_session_entry e = list->entries[list->head + i];
        if (e.owner == owner) {
            if (e.busy) was_busy = 1;
            continue;
        }
        list->entries[list->head + kept++] = e;
    }
    for (int i = kept; i < list->count; ++i)
        memset(&list->entries[list->head + i], 0, sizeof(vesk_session_entry));
    list->count = static_cast<uint16_t>(kept);
    if (kept == 0) list->head = 0;
    return was_busy;
}
