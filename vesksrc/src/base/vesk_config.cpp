#include "vesksrc/vesk_config.h"

#include <cstdlib>
#include <cstring>

namespace {

struct Field {
    char* at;
    int size;
};

Field lookup(vesk_config* c, int key) {
    switch (static_cast<unsigned char>(key)) {
    case 'a':
        return {c->name0, sizeof c->name0};
    case 'b':
        return {c->name1, sizeof c->name1};
    case 'c':
        return {c->name3, sizeof c->name3};
    case 'd':
        return {c->name2, sizeof c->name2};
    case 'e':
        return {c->text_e, sizeof c->text_e};
    case 'f':
        return {c->text_f, sizeof c->text_f};
    case 'g':
        return {c->text_g, sizeof c->text_g};
    case VESK_CONFIG_SECRET0:
        return {c->secret0, sizeof c->secret0};
    case VESK_CONFIG_SECRET1:
        return {c->secret1, sizeof c->secret1};
    case VESK_CONFIG_SECRET3:
        return {c->secret3, sizeof c->secret3};
    case VESK_CONFIG_SECRET2:
        return {c->secret2, sizeof c->secret2};
    default:
        return {nullptr, 0};
    }
}

bool is_secret_key(int key) {
    unsigned char k = static_cast<unsigned char>(key);
    return k >= VESK_CONFIG_SECRET0 && k <= VESK_CONFIG_SECRET2;
}

bool is_name_key(int key) {
    unsigned char k = static_cast<unsigned char>(key);
    return k >= 'a' && k <= 'g';
}

void copy_cut(Field f, const char* text) {
    if (!f.at) return;
    size_t n = text ? strnlen(text, static_cast<size_t>(f.size) - 1) : 0;
    if (n) memcpy(f.at, text, n);
    memset(f.at + n, 0, static_cast<size_t>(f.size) - n);
}

} // namespace

int vesk_config_init(vesk_config** out) {
    if (!out) return -1;
    *out = static_cast<vesk_config*>(calloc(1, sizeof(vesk_config)));
    return *out ? 0 : -1;
}

void vesk_config_free(vesk_config* config) {
    if (!config) return;
    // Passwords live here; leave nothing behind in freed memory.
    volatile unsigned char* p = reinterpret_cast<volatile unsigned char*>(config);
    for (size_t i = 0; i < sizeof(vesk_config); ++i)
        p[i] = 0;
    free(config);
}

char* vesk_config_field(vesk_config* config, int key) {
    if (!config || !is_name_key(key)) return nullptr;
    return lookup(config, key).at;
}

char* vesk_config_secret(vesk_config* config, int key) {
    if (!config || !is_secret_key(key)) return nullptr;
    return lookup(config, key).at;
}

int vesk_config_capacity(int key) {
    vesk_config probe;
    return lookup(&probe, key).size;
}

void vesk_config_set(vesk_config* config, int key, const char* text) {
    if (!config || !is_name_key(key)) return;
    copy_cut(lookup(config, key), text);
}

void vesk_config_set_secret(vesk_config* config, int key, const char* text) {
    if (!config || !is_secret_key(key)) return;
    copy_cut(lookup(config, key), text);
}

int vesk_config_name_key(int kind) {
    static const int keys[4] = {'a', 'b', 'd', 'c'};
    return kind >= 0 && kind < 4 ? keys[kind] : 0;
}

int vesk_config_secret_key(int kind) {
    static const int keys[4] = {VESK_CONFIG_SECRET0, VESK_CONFIG_SECRET1, VESK_CONFIG_SECRET2,
                                VESK_CONFIG_SECRET3};
    return kind >= 0 && kind < 4 ? keys[kind] : 0;
}
