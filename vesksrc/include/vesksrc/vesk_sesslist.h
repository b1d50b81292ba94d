#pragma once
// Queue of announced incoming voice messages waiting for (or playing from)
// their relay. Entries are taken oldest first; one at a time is busy.

#include "vesksrc/vesk_types.h"

constexpr int VESK_SESSLIST_CAPACITY = 256;

struct vesk_session_entry {
    vesk_msg* owner;
    uint8_t busy;
    uint16_t relay_port; // network byte order
    uint32_t relay_addr; // network byte order, as vesk_parse_ipv4 gives it
};

struct vesk_sesslist {
    vesk_session_entry entries[VESK_SESSLIST_CAPACITY];
    uint16_t head;
    uint16_t count;
};

int vesk_sesslist_init(vesk_sesslist** out);
void vesk_sesslist_free(vesk_sesslist* list);
void vesk_sesslist_reset(vesk_sesslist* list);

// Queues a message behind the last entry; -1 when the list is full.
int vesk_sesslist_add(vesk_sesslist* list, vesk_msg* owner, uint32_t relay_addr,
                      uint16_t relay_port_net);
int vesk_sesslist_count(const vesk_sesslist* list);
// Live entry i (0 is the head), or null.
vesk_session_entry* vesk_sesslist_get(vesk_sesslist* list, int i);
vesk_session_entry* vesk_sesslist_head(vesk_sesslist* list);
// The oldest entry that is not busy, or null.
vesk_session_entry* vesk_sesslist_next_idle(vesk_sesslist* list);
// 1 while some entry is busy.
int vesk_sesslist_any_busy(const vesk_sesslist* list);
void vesk_sesslist_drop_head(vesk_sesslist* list);
// Removes every entry that belongs to the message (it is about to be freed);
// returns 1 when a busy entry was among them.
int vesk_sesslist_detach(vesk_sesslist* list, const vesk_msg* owner);
