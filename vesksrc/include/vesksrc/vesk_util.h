#pragma once
// String helpers and the growable pointer array shared by the library's modules.

#include <cstdint>

// New zeroed copy, or null for null text or when memory is short.
char* vesk_strdup(const char* text);
// Replaces *field by a copy of text (in place when the lengths match); a null
// text leaves the field alone; a failed allocation leaves the field null.
void vesk_set_string(char** field, const char* text);
// Replaces *field by a new copy of text; a null text, or a failed allocation,
// leaves the old value in place.
void vesk_replace_string(char** field, const char* text);
// Percent-encodes text into out, which holds max + 1 bytes. Returns the length.
int vesk_url_encode(const char* text, char* out, int max);
// Drops trailing blanks, tabs, CR and LF; never the first character.
void vesk_trim_right(char* text);
// Turns every ">{!<?|#" into "&", in place.
void vesk_unescape_amp(char* text);

struct vesk_ptrarray {
    int32_t count;
    int32_t head; // index of the first live item in items
    int32_t capacity;
    void** items;
};

int vesk_ptrarray_init(vesk_ptrarray* array, int capacity);
void vesk_ptrarray_free(vesk_ptrarray* array);
// 0, or -1 when the array had to grow and memory is short (nothing added).
int vesk_ptrarray_append(vesk_ptrarray* array, void* item);
void* vesk_ptrarray_get(const vesk_ptrarray* array, int index);
int vesk_ptrarray_remove(vesk_ptrarray* array, int index);
int vesk_ptrarray_find(const vesk_ptrarray* array, const void* item);
// The same from the newest end: the index of the last match.
int vesk_ptrarray_find_last(const vesk_ptrarray* array, const void* item);

// A set of pointers in one open-addressed table, for asking at once whether a
// record is still held. Never holds null.
struct vesk_ptrset {
    const void** entries;
    int32_t capacity; // a power of two, or 0
    int32_t count;    // pointers held
    int32_t used;     // slots not empty: held and removed ones
};

void vesk_ptrset_init(vesk_ptrset* set);
void vesk_ptrset_free(vesk_ptrset* set);
// Room for n pointers without growing; 0, or -1 when memory is short.
int vesk_ptrset_reserve(vesk_ptrset* set, int n);
// 0 (also when it was there), or -1 when memory is short (nothing added).
int vesk_ptrset_add(vesk_ptrset* set, const void* item);
void vesk_ptrset_remove(vesk_ptrset* set, const void* item);
// Forgets every pointer; the table stays.
void vesk_ptrset_clear(vesk_ptrset* set);
bool vesk_ptrset_has(const vesk_ptrset* set, const void* item);
