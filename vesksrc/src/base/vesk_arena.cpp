// One-block allocator for variable-size records.
#include "vesksrc/vesk_arena.h"

#include "vesksrc/vesk_port.h"

#include <cstring>

int vesk_arena_init(vesk_arena* arena, size_t size) {
    arena->buffer = static_cast<uint8_t*>(vesk_port_calloc(size));
    arena->size = arena->buffer ? static_cast<uint32_t>(size) : 0;
    arena->used = 0;
    return arena->buffer ? 0 : -1;
}

void* vesk_arena_alloc(vesk_arena* arena, size_t n) {
    if (n == 0 || !arena->buffer) return nullptr;
    size_t start = arena->used;
    size_t end = start + vesk_arena_round(n);
    arena->used = end > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(end);
    if (end > arena->size) return nullptr;
    return arena->buffer + start;
}

size_t vesk_arena_strsize(const char* text) {
    return text ? vesk_arena_round(strnlen(text, 65535) + 1) : 0;
}

char* vesk_arena_strdup(vesk_arena* arena, const char* text) {
    if (!text) return nullptr;
    size_t n = strnlen(text, 65535);
    char* copy = static_cast<char*>(vesk_arena_alloc(arena, n + 1));
    if (copy) {
        memcpy(copy, text, n);
        copy[n] = '\0';
    }
    return copy;
}
