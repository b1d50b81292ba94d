#include "vesksrc/vesk_strtok.h"

#include <cstring>

void vesk_tokens_split(vesk_tokens* tokens, const char* text, char separator) {
    tokens->text = text;
    tokens->separator = separator;
    tokens->count = 1;
    tokens->offsets[0] = 0;
    if (!text) return;
    size_t len = strlen(text);
    for (size_t i = 0; i + 1 < len && tokens->count < VESK_TOKENS_MAX; ++i) {
        if (text[i] != separator) continue;
        if (i + 1 > 32767) break;
        tokens->offsets[tokens->count++] = static_cast<int16_t>(i + 1);
    }
}

char* vesk_tokens_get(const vesk_tokens* tokens, int index, char* out, size_t size) {
    if (!tokens || !out || size == 0 || index < 0 || index >= tokens->count) return nullptr;
    out[0] = '\0';
    const char* text = tokens->text;
    if (!text) return out;
    size_t start = static_cast<size_t>(tokens->offsets[index]);
    size_t end;
    if (index + 1 < tokens->count) {
        end = static_cast<size_t>(tokens->offsets[index + 1]) - 1; // the separator
    } else {
        end = strlen(text);
        if (end > start && text[end - 1] == tokens->separator) --end;
    }
    size_t n = end > start ? end - start : 0;
    if (n > size - 1) n = size - 1;
    memcpy(out, text + start, n);
    out[n] = '\0';
    return out;
}

void vesk_strtok_init(vesk_strtok* tok, const char* text, const char* delimiters) {
    tok->position = 0;
    tok->length = 0;
    tok->count = -1;
    tok->text = text ? text : "";
    tok->delimiters = delimiters ? delimiters : "";
    tok->next = nullptr;
}

static size_t skip_delims(const vesk_strtok* tok, size_t pos) {
    while (tok->text[pos] && strchr(tok->delimiters, tok->text[pos]))
        ++pos;
    return pos;
}

static size_t token_end(const vesk_strtok* tok, size_t pos) {
    while (tok->text[pos] && !strchr(tok->delimiters, tok->text[pos]))
        ++pos;
    return pos;
}

int vesk_strtok_count(vesk_strtok* tok) {
    if (tok->count >= 0) return tok->count;
    int count = 0;
    size_t pos = skip_delims(tok, 0);
    while (tok->text[pos]) {
        ++count;
        pos = skip_delims(tok, token_end(tok, pos));
    }
    tok->count = count;
    return count;
}

int vesk_strtok_more(vesk_strtok* tok) {
    return tok->text[skip_delims(tok, static_cast<size_t>(tok->position))] ? 1 : 0;
}

const char* vesk_strtok_next(vesk_strtok* tok, char* out, int max) {
    size_t start = skip_delims(tok, static_cast<size_t>(tok->position));
    if (!tok->text[start]) {
        tok->position = static_cast<int>(start);
        tok->length = 0;
        tok->next = nullptr;
        if (out && max > 0) out[0] = '\0';
        return nullptr;
    }
    size_t end = token_end(tok, start);
    tok->length = static_cast<int>(end - start);
    tok->position = static_cast<int>(end);
    tok->next = tok->text + start;
    if (!out) return tok->next;
    if (max <= 0) return nullptr;
    size_t n = end - start;
    if (n > static_cast<size_t>(max) - 1) n = static_cast<size_t>(max) - 1;
    memcpy(out, tok->text + start, n);
    out[n] = '\0';
    return out;
}
