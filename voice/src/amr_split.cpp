/*
 * Cuts a run of AMR frames into batches for a callback and returns how many bytes were handed on,
 * so that the caller can keep the rest. SplitAmrStream accepts every header byte, while
 * CutAmrBatches stops at one it does not recognise.
 */
#include "voice/amr_split.h"

namespace voice {

int AmrFrameBodySize(uint8_t first) {
    static const int kBody[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0};
    return kBody[(first >> 3) & 15];
}

// Returns 0 for a header that is not accepted: 0x3C passes and gives 32, 0xBC has the top bit set
// and gives 0.
int AmrExactFrameSize(uint8_t first) {
    // Quality bit set, padding bits clear: (type << 3) | 4.
    if ((first & 0x87) != 0x04) return 0;
    static const int kWhole[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 0, 0, 0, 0, 0, 0, 1};
    return kWhole[(first >> 3) & 15];
}

size_t SplitAmrStream(const uint8_t* data, size_t n, const AmrBytesSink& piece) {
    if (!data) return 0;
    size_t at = 0;
    while (at < n) {
        size_t end = at;
        int frames = 0;
        while (frames < kAmrBatchFrames && end < n) {
            const size_t size = 1 + static_cast<size_t>(AmrFrameBodySize(data[end]));
            if (size > n - end) break; // cut off: left for the next block
            end += size;
            ++frames;
        }
        if (frames == 0) break;
        piece(data + at, end - at);
        at = end;
        // A short batch means the data ended or the next frame is cut off, so nothing more can
        // follow.
        if (frames < kAmrBatchFrames) break;
    }
    return at;
}

size_t CutAmrBatches(const uint8_t* data, size_t n, const AmrBytesSink& batch) {
    if (!data) return 0;
    size_t at = 0;
    bool ended = false;
    while (at < n && !ended) {
        size_t end = at;
        int frames = 0;
        while (frames < kAmrBatchFrames && end < n) {
            const size_t size = static_cast<size_t>(AmrExactFrameSize(data[end]));
            if (size == 0 || size > n - end || end + size - at > kAmrBatchBytes) {
                // Only a bad header or a cut frame ends the whole run. A batch that is merely full
                // in bytes is handed on, and the same frame opens the next one.
                ended = size == 0 || size > n - end;
                break;
            }
            end += size;
            ++frames;
        }
        if (frames == 0) break;
        batch(data + at, end - at);
        at = end;
    }
    return at;
}

} // namespace voice
