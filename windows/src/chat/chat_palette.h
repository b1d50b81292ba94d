#pragma once
// The colours of the chat and multi-person windows, as COLORREF values
// (0x00BBGGRR).

#include <cstdint>

namespace chat_palette {

// Own headers, file offers and the lines of received files.
constexpr uint32_t kBlack = 0x000000;
// Headers of unread messages, attachment and voice lines.
constexpr uint32_t kBlue = 0xFF0000;
// Headers of messages read before.
constexpr uint32_t kGreen = 0x408000;
// The frames of the boxes and portrait panes.
constexpr uint32_t kFrameColor = 0xC69B75;

} // namespace chat_palette
