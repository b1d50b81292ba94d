#include "vesksrc/vesk_crypto.h"

#include "vesksrc/vesk_md5.h"

#include <cstring>

namespace {

// Shared with the service: which characters of its text make the key.
constexpr uint8_t kPositions[VESK_CLIENT_KEY_TABLES][VESK_CLIENT_KEY_POSITIONS] = {
    {14, 12, 30, 1,  5,  18, 20, 11, 0, 9, 29, 26, 25, 3,  27, 22,
     16, 17, 10, 28, 19, 13, 7,  2,  6, 4, 24, 31, 21, 23, 8,  15},
    {13, 3,  4, 11, 8,  29, 2,  5,  18, 1,  26, 31, 25, 19, 9, 20,
     6,  12, 0, 30, 21, 15, 14, 24, 28, 27, 23, 17, 22, 10, 7, 16},
    {5, 12, 4,  24, 9, 21, 18, 30, 29, 28, 2,  11, 8,  0,  20, 27,
     6, 26, 31, 17, 7, 13, 23, 3,  15, 1,  16, 22, 25, 14, 19, 10},
};

} // namespace

size_t vesk_hex_upper(const void* data, size_t n, char* out, size_t outsize) {
    static const char kDigits[] = "0123456789ABCDEF";
    if (!out || outsize == 0) return 0;
    out[0] = '\0';
    if (n > (outsize - 1) / 2 || (n > 0 && !data)) return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = kDigits[p[i] >> 4];
        out[2 * i + 1] = kDigits[p[i] & 0x0f];
    }
    out[2 * n] = '\0';
    return 2 * n;
}

void vesk_client_key_tables(uint8_t tables[VESK_CLIENT_KEY_TABLES][VESK_CLIENT_KEY_POSITIONS]) {
    std::memcpy(tables, kPositions, sizeof kPositions);
}

int vesk_client_key_derive(const uint8_t tables[VESK_CLIENT_KEY_TABLES][VESK_CLIENT_KEY_POSITIONS],
                           const char* text, char out[33]) {
    if (!tables || !text || strnlen(text, VESK_CLIENT_KEY_POSITIONS) < VESK_CLIENT_KEY_POSITIONS)
        return -1;
    if (text[0] < '1' || text[0] > '3') return -1;
    const uint8_t* table = tables[text[0] - '1'];
    char material[VESK_CLIENT_KEY_POSITIONS];
    for (int i = 0; i < VESK_CLIENT_KEY_POSITIONS; ++i)
        // Positions past the 32 characters the text is known to hold are
        // taken modulo 32, so a table of the agent can never read beyond it.
        material[i] = text[table[i] % VESK_CLIENT_KEY_POSITIONS];
    char key[33];
    if (vesk_md5_hex(material, sizeof material, key) != 0) return -1;
    std::memcpy(out, key, sizeof key);
    return 0;
}
