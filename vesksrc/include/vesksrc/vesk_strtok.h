#pragma once
// Two small splitters: vesk_tokens cuts a receiver list at one separator and
// keeps empty tokens; vesk_strtok walks a text with a set of delimiters and
// treats runs of them as one.

#include <cstddef>
#include <cstdint>

// The most tokens a receiver list yields (64 separators).
constexpr int VESK_TOKENS_MAX = 65;

struct vesk_tokens {
    const char* text; // not copied: must outlive the record
    int16_t count;
    char separator;
    int16_t offsets[VESK_TOKENS_MAX]; // start of each token, the first 0
};

// Splits text at separator. Separators beyond VESK_TOKENS_MAX tokens, or past
// offset 32767, start no token (their text stays in the last token).
void vesk_tokens_split(vesk_tokens* tokens, const char* text, char separator);
// Copies token index into out (size bytes with the terminator; a longer token
// is cut). Null when index is out of range or out has no room at all.
char* vesk_tokens_get(const vesk_tokens* tokens, int index, char* out, size_t size);

struct vesk_strtok {
    int position;
    int length; // length of the token found last
    int count;  // -1 until counted
    const char* text;
    const char* delimiters;
    const char* next;
};

void vesk_strtok_init(vesk_strtok* tok, const char* text, const char* delimiters);
// Number of tokens of the whole text.
int vesk_strtok_count(vesk_strtok* tok);
// 1 while a token is left.
int vesk_strtok_more(vesk_strtok* tok);
// Copies the next token into out (cut to max - 1 characters, terminated) and
// returns out; with out null returns the token's start in the text (not
// terminated; its length is tok->length). Null when no token is left.
const char* vesk_strtok_next(vesk_strtok* tok, char* out, int max);
