/*
 * Encodes and decodes MR475 test audio with the codec library itself and searches for the result
 * in recorded output. Encoder and decoder carry state from frame to frame, so a comparison holds
 * only if both sides start fresh and process the same frames in the same order.
 */
#pragma once
// Direct opencore coding, the yardstick the engine's output is held against.

#include "voice/fir_filter.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
}

namespace reference {

// MR475 storage-format frames of whole 160-sample frames, optionally through
// a filter first (the filter keeps its history between calls).
inline std::vector<uint8_t> Encode(const std::vector<int16_t>& samples, void* state,
                                   CFirFilter* filter = nullptr) {
    std::vector<uint8_t> out;
    // Samples left over after the last whole frame of 160 are dropped.
    for (size_t at = 0; at + 160 <= samples.size(); at += 160) {
        short frame[160];
        // Works on a copy, so the filter does not alter the caller's samples.
        std::memcpy(frame, samples.data() + at, sizeof frame);
        if (filter)
            for (short& s : frame)
                s = filter->Filter(s);
        unsigned char bytes[250] = {};
        const int n = Encoder_Interface_Encode(state, MR475, frame, bytes, 0);
        out.insert(out.end(), bytes, bytes + n);
    }
    return out;
}

// Starts with a new encoder on each call. To encode one stream in several calls, use the overload
// that takes the state.
inline std::vector<uint8_t> Encode(const std::vector<int16_t>& samples) {
    void* state = Encoder_Interface_init(0);
    std::vector<uint8_t> out = Encode(samples, state);
    Encoder_Interface_exit(state);
    return out;
}

// PCM bytes of frames whose sizes the caller lists.
inline std::vector<uint8_t> Decode(const std::vector<uint8_t>& frames,
                                   const std::vector<int>& sizes) {
    void* state = Decoder_Interface_init();
    std::vector<uint8_t> pcm;
    size_t at = 0;
    for (int size : sizes) {
        // Zero-filled and larger than any frame, so a one-byte frame is not followed by stale
        // bytes.
        unsigned char frame[64] = {};
        std::memcpy(frame, frames.data() + at, static_cast<size_t>(size));
        short out[160] = {};
        Decoder_Interface_Decode(state, frame, out, 0);
        const auto* bytes = reinterpret_cast<const uint8_t*>(out);
        pcm.insert(pcm.end(), bytes, bytes + sizeof out);
        at += static_cast<size_t>(size);
    }
    Decoder_Interface_exit(state);
    return pcm;
}

inline std::vector<uint8_t> DecodeMr475(const std::vector<uint8_t>& frames) {
    // The division rounds down, so an incomplete last frame is ignored: 30 bytes give two frames.
    return Decode(frames, std::vector<int>(frames.size() / 13, 13));
}

inline bool Contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
    // Guards the loop below; an empty needle counts as contained, a longer one than the haystack
    // does not.
    if (needle.empty() || needle.size() > haystack.size()) return needle.empty();
    for (size_t at = 0; at + needle.size() <= haystack.size(); ++at)
        if (std::memcmp(haystack.data() + at, needle.data(), needle.size()) == 0) return true;
    return false;
}

} // namespace reference
