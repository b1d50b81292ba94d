#pragma once
// The messages of this session and those loaded from the account's
// inbox.dat, and that file's layout.

#include <cstddef>
#include <cstdint>

#include <iksemel.h>

#include "vesksrc/vesk_types.h"
#include "vesksrc/vesk_util.h"

// Lists of the inbox.
enum {
    VESK_INBOX_MESSAGES = 0,
    VESK_INBOX_ROOMS = 1,
};

struct vesk_inbox {
    uint16_t word_a; // kept in the file unchanged
    uint16_t word_b;
    uint16_t count; // set from the list when saving
    vesk_ptrarray messages;
    vesk_ptrarray rooms;
    char own[64];
    vesk_agent* agent;
    vesk_ptrset held; // the records of the messages list, for vesk_inbox_holds
};

int vesk_inbox_init(vesk_inbox** out, vesk_agent* agent);
// Destroys every message and frees the record.
void vesk_inbox_free(vesk_inbox* inbox);

// Makes the message of a stanza and files it. A cluster message is returned
// without being filed; null when no record was made.
vesk_msg* vesk_inbox_file(vesk_inbox* inbox, ikspak* packet, vesk_url* url);
// Files a record made elsewhere: a chat-room message goes to the room list,
// a cluster message nowhere (0 is returned), anything else to the messages
// after a missing sender became the own identifier. 1 when filed.
int vesk_inbox_add(vesk_inbox* inbox, vesk_msg* msg);

int vesk_inbox_count(const vesk_inbox* inbox, int list);
vesk_msg* vesk_inbox_get(const vesk_inbox* inbox, int list, int index);
int vesk_inbox_find(const vesk_inbox* inbox, int list, const vesk_msg* msg);
// Whether the messages list holds the record, at once whatever its length.
bool vesk_inbox_holds(const vesk_inbox* inbox, const vesk_msg* msg);
// The record of the messages list with the id (vesk_msg_get_id), or null once
// it is gone. The list is kept in the order of its ids: a halving search.
vesk_msg* vesk_inbox_by_id(const vesk_inbox* inbox, uint64_t id);
// Destroys the message (and its file under data/); the count before, or -1.
int vesk_inbox_delete(vesk_inbox* inbox, int list, int index);
void vesk_inbox_clear(vesk_inbox* inbox, int list);
void vesk_inbox_set_own(vesk_inbox* inbox, const char* identifier);

// The file goes through a temporary file renamed over the old one; 0, or -1
// when anything failed (the old file stays).
int vesk_inbox_save(vesk_inbox* inbox, void* buffer, int size, const char* path);
// The bytes the file would hold now, in a block freed with vesk_port_free:
// the part of a save that needs the inbox. 0, or -1 when memory ran short.
int vesk_inbox_encode(vesk_inbox* inbox, void* buffer, int size, char** data, int* length);
// The part that needs only the bytes: the temporary file, every write
// checked, flushed to the disk and renamed over the path. 0, or -1.
int vesk_inbox_write_file(const char* path, const char* data, int length);
// Replaces both lists with the entries of the file (complete entries only).
// 0, also for a missing file; -1 when memory ran short.
int vesk_inbox_load(vesk_inbox* inbox, void* buffer, int size, const char* path);
