// String helpers shared by the library's modules.
#include "vesksrc/vesk_util.h"

#include "vesksrc/vesk_port.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

char* vesk_strdup(const char* text) {
    if (!text) return nullptr;
    size_t n = strlen(text);
    char* copy = static_cast<char*>(vesk_port_calloc(n + 1));
    if (copy) memcpy(copy, text, n);
    return copy;
}

void vesk_set_string(char** field, const char* text) {
    if (!field || !text) return;
    size_t n = strlen(text);
    if (*field && strlen(*field) == n) {
        memmove(*field, text, n);
        return;
    }
    vesk_port_free(*field);
    *field = vesk_strdup(text);
}

void vesk_replace_string(char** field, const char* text) {
    if (!field || !text) return;
    char* copy = vesk_strdup(text);
    if (!copy) return;
    vesk_port_free(*field);
    *field = copy;
}

int vesk_url_encode(const char* text, char* out, int max) {
    static const char hex[] = "0123456789ABCDEF";
    if (!out || max < 0) return 0;
    int len = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
        unsigned char c = *p;
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_';
        if (plain) {
            if (len + 1 > max) break;
            out[len++] = static_cast<char>(c);
        } else {
            if (len + 3 > max) break;
            out[len++] = '%';
            out[len++] = hex[c >> 4];
            out[len++] = hex[c & 15];
        }
    }
    out[len] = '\0';
    return len;
}

void vesk_trim_right(char* text) {
    if (!text || !*text) return;
    size_t n = strlen(text);
    while (n > 1) {
        char c = text[n - 1];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
        text[--n] = '\0';
    }
}

void vesk_unescape_amp(char* text) {
    static const char seq[] = ">{!<?|#";
    constexpr size_t seqLen = sizeof seq - 1;
    if (!text) return;
    char* w = text;
    for (const char* r = text; *r;) {
        if (strncmp(r, seq, seqLen) == 0) {
            *w++ = '&';
            r += seqLen;
        } else {
            *w++ = *r++;
        }
    }
    *w = '\0';
}

int vesk_ptrarray_init(vesk_ptrarray* array, int capacity) {
    array->count = 0;
    array->head = 0;
    array->capacity = 0;
    array->items = nullptr;
    if (capacity < 1) capacity = 1;
    array->items = static_cast<void**>(vesk_port_calloc(sizeof(void*) * capacity));
    if (!array->items) return 1;
    array->capacity = capacity;
    return 0;
}

void vesk_ptrarray_free(vesk_ptrarray* array) {
    vesk_port_free(array->items);
    array->items = nullptr;
    array->count = array->head = array->capacity = 0;
}

int vesk_ptrarray_append(vesk_ptrarray* array, void* item) {
    if (array->head + array->count >= array->capacity) {
        if (array->head == 0) {
            int grown = array->capacity > 0 ? array->capacity * 2 : 1;
            void** block = static_cast<void**>(vesk_port_calloc(sizeof(void*) * grown));
            if (!block) return -1;
            if (array->count) memcpy(block, array->items, sizeof(void*) * array->count);
            vesk_port_free(array->items);
            array->items = block;
            array->capacity = grown;
        } else {
            memmove(array->items, array->items + array->head, sizeof(void*) * array->count);
            array->head = 0;
        }
    }
    array->items[array->head + array->count] = item;
    array->count++;
    return 0;
}

void* vesk_ptrarray_get(const vesk_ptrarray* array, int index) {
    if (index < 0 || index >= array->count) return nullptr;
    return array->items[array->head + index];
}

int vesk_ptrarray_remove(vesk_ptrarray* array, int index) {
    if (array->count <= 0 || index < 0 || index >= array->count) return -1;
    int before = array->count;
    if (index == 0) {
        array->head++;
    } else {
        void** base = array->items + array->head;
        memmove(base + index, base + index + 1, sizeof(void*) * (array->count - index - 1));
    }
    array->count--;
    if (array->count == 0) array->head = 0;
    return before;
}

int vesk_ptrarray_find(const vesk_ptrarray* array, const void* item) {
    for (int i = 0; i < array->count; ++i)
        if (array->items[array->head + i] == item) return i;
    return -1;
}

int vesk_ptrarray_find_last(const vesk_ptrarray* array, const void* item) {
    for (int i = array->count - 1; i >= 0; --i)
        if (array->items[array->head + i] == item) return i;
    return -1;
}

namespace {

// A removed pointer's slot: searches go on past it.
const void* const kRemoved = reinterpret_cast<const void*>(uintptr_t(1));

size_t slot_of(const void* item, int32_t capacity) {
    const uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(item) >> 4) * 0x9E3779B97F4A7C15ull;
    return size_t(h >> 32) & size_t(capacity - 1);
}

// The slot holding the item, or -1.
int32_t find_slot(const vesk_ptrset* set, const void* item) {
    if (set->capacity == 0 || !item) return -1;
    for (size_t i = slot_of(item, set->capacity), n = 0; n < size_t(set->capacity);
         i = (i + 1) & size_t(set->capacity - 1), ++n) {
        if (!set->entries[i]) return -1;
        if (set->entries[i] == item) return int32_t(i);
    }
    return -1;
}

int rehash(vesk_ptrset* set, int32_t capacity) {
    auto* table = static_cast<const void**>(vesk_port_calloc(sizeof(void*) * size_t(capacity)));
    if (!table) return -1;
    for (int32_t i = 0; i < set->capacity; ++i) {
        const void* item = set->entries[i];
        if (!item || item == kRemoved) continue;
        size_t at = slot_of(item, capacity);
        while (table[at])
            at = (at + 1) & size_t(capacity - 1);
        table[at] = item;
    }
    vesk_port_free(set->entries);
    set->entries = table;
    set->capacity = capacity;
    set->used = set->count;
    return 0;
}

} // namespace

void vesk_ptrset_init(vesk_ptrset* set) {
    set->entries = nullptr;
    set->capacity = set->count = set->used = 0;
}

void vesk_ptrset_free(vesk_ptrset* set) {
    vesk_port_free(set->entries);
    vesk_ptrset_init(set);
}

namespace {

// Kept at most two thirds full, so a search ends soon at an empty slot.
bool fits(int64_t used, int64_t capacity) {
    return 3 * used < 2 * capacity;
}

} // namespace

int vesk_ptrset_reserve(vesk_ptrset* set, int n) {
    int64_t want = 16;
    while (!fits(int64_t(n) + 1, want))
        want *= 2;
    if (want > (int64_t(1) << 30)) return -1;
    if (want <= set->capacity && fits(set->used, set->capacity)) return 0;
    return rehash(set, int32_t(std::max<int64_t>(want, set->capacity)));
}

void vesk_ptrset_clear(vesk_ptrset* set) {
    // The table stays for the pointers that come next (a list loaded again).
    if (set->entries) memset(set->entries, 0, sizeof(void*) * size_t(set->capacity));
    set->count = set->used = 0;
}

int vesk_ptrset_add(vesk_ptrset* set, const void* item) {
    if (!item || item == kRemoved) return -1;
    if (find_slot(set, item) >= 0) return 0;
    if (!fits(int64_t(set->used) + 1, set->capacity) &&
        vesk_ptrset_reserve(set, std::max(set->count + 1, set->count * 2)) != 0)
        return -1;
    size_t at = slot_of(item, set->capacity);
    while (set->entries[at] && set->entries[at] != kRemoved)
        at = (at + 1) & size_t(set->capacity - 1);
    if (!set->entries[at]) ++set->used;
    set->entries[at] = item;
    ++set->count;
    return 0;
}

void vesk_ptrset_remove(vesk_ptrset* set, const void* item) {
    const int32_t at = find_slot(set, item);
    if (at < 0) return;
    set->entries[at] = kRemoved;
    --set->count;
}

bool vesk_ptrset_has(const vesk_ptrset* set, const void* item) {
    return find_slot(set, item) >= 0;
}
