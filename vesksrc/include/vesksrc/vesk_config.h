#pragma once
// The account names and passwords the agent logs in with: one fixed record,
// every field a terminated text of fixed capacity, addressed by a one-byte key.

#include "vesksrc/vesk_types.h"

// Keys of the secret fields (passwords); the name keys are 'a' to 'g'.
constexpr int VESK_CONFIG_SECRET0 = 193;
constexpr int VESK_CONFIG_SECRET1 = 194;
constexpr int VESK_CONFIG_SECRET3 = 195;
constexpr int VESK_CONFIG_SECRET2 = 196;

struct vesk_config {
    char name0[64];   // 'a': the service's own account
    char secret0[32]; // 193
    char name1[64];   // 'b'
    char secret1[32]; // 194
    char name3[64];   // 'c'
    char secret3[32]; // 195
    char name2[64];   // 'd'
    char secret2[32]; // 196
    char text_e[256]; // 'e'
    char text_f[256]; // 'f'
    char text_g[300]; // 'g'
};

int vesk_config_init(vesk_config** out);
void vesk_config_free(vesk_config* config);

// Keys are taken as unsigned bytes, so a plain char holding 193 matches too.
// The address of the field of key 'a' to 'g', or null for any other key.
char* vesk_config_field(vesk_config* config, int key);
// The field of key 193 to 196, or null.
char* vesk_config_secret(vesk_config* config, int key);
// Capacity in bytes (terminator included) of the field of any key; 0 when unknown.
int vesk_config_capacity(int key);

// Copy text into a field, cut to its capacity less one; unknown keys change nothing.
void vesk_config_set(vesk_config* config, int key, const char* text);
void vesk_config_set_secret(vesk_config* config, int key, const char* text);

// Kind index of the public API (0 own account, 1 to 3 gateways) to keys.
int vesk_config_name_key(int kind);
int vesk_config_secret_key(int kind);
