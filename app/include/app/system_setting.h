#pragma once
// The settings record: every option of the program in one fixed binary
// record, stored byte for byte in "Config/SystemSetting.conf". Little-endian,
// packed; the offsets are those of the file.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct RectRecord {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct SystemSetting {
    uint8_t bAutoStart;
    uint8_t bAlwaysOnTop;
    uint8_t bVoiceIn;
    uint8_t bMsgSound;
    uint8_t bOnlineSound;
    uint8_t reserved1[3];
    RectRecord rcMain;  // main window's client area, screen coordinates
    RectRecord rcDrift; // drift window's client area, screen coordinates
    int32_t nConnType;  // 1 direct, 2 SOCKS4, 3 SOCKS5, 4 HTTP proxy
    int32_t nSocksPort;
    char szSocksHost[64];
    char szSocksUser[255];
    char szSocksPassword[255]; // in memory only; empty in the file
    uint8_t reserved2[2];
    int32_t nHttpPort;
    char szHttpHost[64];
    char szHttpUser[255];
    char szHttpPassword[255]; // in memory only; empty in the file
    uint8_t bRefuseStranger;
    uint8_t reserved3;
    int32_t nAddPolicy; // 1 anyone, 2 after consent, 3 nobody
    int32_t nCallInPolicy;
};
#pragma pack(pop)

static_assert(sizeof(SystemSetting) == 1212);
static_assert(offsetof(SystemSetting, rcMain) == 8);
static_assert(offsetof(SystemSetting, rcDrift) == 24);
static_assert(offsetof(SystemSetting, nConnType) == 40);
static_assert(offsetof(SystemSetting, szSocksHost) == 48);
static_assert(offsetof(SystemSetting, szSocksUser) == 112);
static_assert(offsetof(SystemSetting, szSocksPassword) == 367);
static_assert(offsetof(SystemSetting, nHttpPort) == 624);
static_assert(offsetof(SystemSetting, szHttpHost) == 628);
static_assert(offsetof(SystemSetting, szHttpUser) == 692);
static_assert(offsetof(SystemSetting, szHttpPassword) == 947);
static_assert(offsetof(SystemSetting, bRefuseStranger) == 1202);
static_assert(offsetof(SystemSetting, nAddPolicy) == 1204);
static_assert(offsetof(SystemSetting, nCallInPolicy) == 1208);

// Connection types of nConnType and of the connection objects.
constexpr int kConnDirect = 1;
constexpr int kConnSocks4 = 2;
constexpr int kConnSocks5 = 3;
constexpr int kConnHttpProxy = 4;

// The record as the application object's constructor makes it.
SystemSetting DefaultSystemSetting();
