#pragma once
// Cutting stored AMR-NB bytes (the storage format of RFC 4867, one header
// byte per frame) into what the player takes: pieces of at most ten frames
// by the frame type's size, and within a piece batches of at most ten frames
// by the exact first bytes the player knows. Pure functions over the caller's
// bytes; nothing is copied or kept.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace voice {

constexpr int kAmrBatchFrames = 10;
constexpr size_t kAmrBatchBytes = 320;

// Bytes after the header byte, by frame type ((first >> 3) & 15): 12, 13, 15,
// 17, 19, 20, 26, 31, 5 for types 0 to 8, none for types 9 to 15.
int AmrFrameBodySize(uint8_t first);

// Whole frame size for the exact first bytes of the player's table: 0x04,
// 0x0C ... 0x44 (types 0 to 8) give 13, 14, 16, 18, 20, 21, 27, 32, 6; 0x7C
// (no data) gives 1; every other byte gives 0 (not a frame the player plays).
int AmrExactFrameSize(uint8_t first);

using AmrBytesSink = std::function<void(const uint8_t* bytes, size_t n)>;

// Hands the whole frames of data on in pieces of at most ten frames. A frame
// cut off by the end of data is not handed on; the result is the number of
// bytes of whole frames, so a reader of blocks carries the rest over to the
// next block.
size_t SplitAmrStream(const uint8_t* data, size_t n, const AmrBytesSink& piece);

// Hands one piece on in batches of at most ten frames (at most 320 bytes). A
// first byte outside the player's table, or a frame longer than what is
// left, ends the walk and the rest is dropped. The result is the number of
// bytes handed on.
size_t CutAmrBatches(const uint8_t* data, size_t n, const AmrBytesSink& batch);

} // namespace voice
