#pragma once
// One remembered account, the same 259 bytes in memory and in
// "Config/userconfig.list".

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct AccountRecord {
    char number[128];   // GBK text as typed (digits only), NUL-terminated
    char password[128]; // in memory only; empty in the file
    uint8_t rememberPassword;
    uint8_t autoLogin;
    uint8_t invisibleLogin;
};
#pragma pack(pop)

static_assert(sizeof(AccountRecord) == 259);
static_assert(offsetof(AccountRecord, rememberPassword) == 256);
