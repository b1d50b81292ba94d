#pragma once
// One-block allocator: a record and its strings in one zeroed block, freed
// with one vesk_port_free of the block (the first piece taken).

#include <cstddef>
#include <cstdint>

struct vesk_arena {
    uint8_t* buffer;
    uint32_t size;
    uint32_t used;
};

// Size of a piece as the arena takes it: rounded up to the pointer size, so
// that records holding pointers stay aligned.
inline size_t vesk_arena_round(size_t n) {
    constexpr size_t a = sizeof(void*);
    return (n + a - 1) & ~(a - 1);
}

int vesk_arena_init(vesk_arena* arena, size_t size);
void* vesk_arena_alloc(vesk_arena* arena, size_t n);
// Copies at most 65535 bytes of text and terminates them; null for null text.
char* vesk_arena_strdup(vesk_arena* arena, const char* text);
// What vesk_arena_strdup takes for text.
size_t vesk_arena_strsize(const char* text);
