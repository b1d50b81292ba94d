#pragma once
// The chat input font in the 60-byte layout of "ptt/<number>/charformat.conf":
// size, mask, effects, height (twips), offset, colour (0x00BBGGRR), character
// set, pitch and family, face name (GBK, 32 bytes), two bytes of padding.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct ChatCharFormat {
    uint32_t cbSize;
    uint32_t dwMask;
    uint32_t dwEffects;
    int32_t yHeight;
    int32_t yOffset;
    uint32_t crTextColor;
    uint8_t bCharSet;
    uint8_t bPitchAndFamily;
    char szFaceName[32];
    uint8_t padding[2];
};
#pragma pack(pop)

static_assert(sizeof(ChatCharFormat) == 60);
static_assert(offsetof(ChatCharFormat, crTextColor) == 20);
static_assert(offsetof(ChatCharFormat, szFaceName) == 26);

// Mask and effect bits of the layout.
constexpr uint32_t kCfmBold = 0x00000001;
constexpr uint32_t kCfmItalic = 0x00000002;
constexpr uint32_t kCfmUnderline = 0x00000004;
constexpr uint32_t kCfmStrikeOut = 0x00000008;
constexpr uint32_t kCfmCharSet = 0x08000000;
constexpr uint32_t kCfmFace = 0x20000000;
constexpr uint32_t kCfmColor = 0x40000000;
constexpr uint32_t kCfmSize = 0x80000000;
constexpr uint32_t kCfeBold = 0x00000001;
constexpr uint32_t kCfeItalic = 0x00000002;
constexpr uint32_t kCfeUnderline = 0x00000004;
constexpr uint32_t kCfeStrikeOut = 0x00000008;
constexpr uint32_t kCfeAutoColor = 0x40000000;
