/*
 * Exercises two cutters of AMR byte runs: SplitAmrStream, which accepts a frame by its type bits,
 * and CutAmrBatches, which follows an exact table of first bytes. Test data is built by Frames,
 * copied by Exact into a block of its own, and passed through Pieces or Batches, which note the
 * size of each callback and the bytes used. Both cutters hand out up to ten whole frames at a time
 * and report how far they got, so a caller can keep the rest.
 */
#include "voice/amr_split.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// n frames of the given first byte, each filled to its whole size.
Bytes Frames(uint8_t first, int n) {
    // The filler is the frame's number, so lost or swapped frames show up as different bytes. A
    // first byte of 0x04 gives 1 + 12 = 13 bytes; 0x7C has no body and gives 1.
    const int body = voice::AmrFrameBodySize(first);
    Bytes out;
    for (int i = 0; i < n; ++i) {
        out.push_back(first);
        out.insert(out.end(), static_cast<size_t>(body), static_cast<uint8_t>(i));
    }
    return out;
}

// The data in a block of exactly its size on the heap, so ASan sees a read
// past its end.
std::unique_ptr<uint8_t[]> Exact(const Bytes& b) {
    // Empty input still gets a one-byte block, so the cutters see a real pointer with length 0,
    // which is a different case from null.
    auto p = std::make_unique<uint8_t[]>(b.size() ? b.size() : 1);
    std::copy(b.begin(), b.end(), p.get());
    return p;
}

std::vector<size_t> Pieces(const Bytes& data, size_t* consumed) {
    std::vector<size_t> sizes;
    auto exact = Exact(data);
    *consumed = voice::SplitAmrStream(exact.get(), data.size(),
                                      [&](const uint8_t*, size_t n) { sizes.push_back(n); });
    return sizes;
}

std::vector<size_t> Batches(const Bytes& data, size_t* walked) {
    std::vector<size_t> sizes;
    auto exact = Exact(data);
    *walked = voice::CutAmrBatches(exact.get(), data.size(),
                                   [&](const uint8_t*, size_t n) { sizes.push_back(n); });
    return sizes;
}

TEST(AmrSplit, FrameTables) {
    const int body[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0};
    const int whole[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 0, 0, 0, 0, 0, 0, 1};
    for (int type = 0; type < 16; ++type) {
        // The type sits in bits 3 to 6 and the quality bit is bit 2: type 7 gives 0x3C and type 15
        // gives 0x7C.
        const auto first = static_cast<uint8_t>((type << 3) | 4);
        EXPECT_EQ(voice::AmrFrameBodySize(first), body[type]) << type;
        EXPECT_EQ(voice::AmrExactFrameSize(first), whole[type]) << type;
        // The body size ignores the quality and padding bits; the exact table does not.
        EXPECT_EQ(voice::AmrFrameBodySize(static_cast<uint8_t>(first & ~4)), body[type]);
        EXPECT_EQ(voice::AmrExactFrameSize(static_cast<uint8_t>(first & ~4)), 0);
        EXPECT_EQ(voice::AmrExactFrameSize(static_cast<uint8_t>(first | 0x80)), 0);
    }
}

TEST(AmrSplit, StreamIsCutIntoPiecesOfTenFrames) {
    struct Case {
        const char* name;
        Bytes data;
        std::vector<size_t> pieces;
        size_t consumed;
    };
    Bytes mixed = Frames(0x04, 3);
    const Bytes big = Frames(0x3C, 2);
    const Bytes none = Frames(0x7C, 1);
    mixed.insert(mixed.end(), big.begin(), big.end());
    mixed.insert(mixed.end(), none.begin(), none.end());
    // Twelve frames are 156 bytes, and 151 remain after the cut. Eleven whole frames take 143 of
    // them, so 8 bytes stay unconsumed.
    Bytes cut = Frames(0x04, 12);
    cut.resize(cut.size() - 5); // the twelfth frame lacks its last bytes
    const Case cases[] = {
        {"empty", {}, {}, 0},
        {"one frame", Frames(0x04, 1), {13}, 13},
        {"ten frames", Frames(0x04, 10), {130}, 130},
        {"twenty five", Frames(0x04, 25), {130, 130, 65}, 325},
        {"mixed types", mixed, {3 * 13 + 2 * 32 + 1}, 3 * 13 + 2 * 32 + 1},
        {"cut-off frame is left", cut, {130, 13}, 143},
        {"only a header", Bytes{0x3C}, {}, 0},
    };
    for (const Case& c : cases) {
        size_t consumed = 0;
        EXPECT_EQ(Pieces(c.data, &consumed), c.pieces) << c.name;
        EXPECT_EQ(consumed, c.consumed) << c.name;
    }
}

TEST(AmrSplit, BlocksCarryAPartialFrameOver) {
    // A reader of 100-byte blocks keeps what the splitter left and puts it in
    // front of the next block: every frame arrives whole and in order.
    const Bytes stream = Frames(0x04, 40); // 520 bytes, frames straddle the blocks
    Bytes carried, seen;
    for (size_t at = 0; at < stream.size(); at += 100) {
        // The first block holds 7 whole frames (91 bytes) and leaves 9; the second is then 109
        // bytes long, gives 8 frames and leaves 5.
        Bytes block = carried;
        block.insert(block.end(), stream.begin() + static_cast<long>(at),
                     stream.begin() + static_cast<long>(std::min(stream.size(), at + 100)));
        auto exact = Exact(block);
        const size_t used =
            voice::SplitAmrStream(exact.get(), block.size(), [&](const uint8_t* p, size_t n) {
                seen.insert(seen.end(), p, p + n);
            });
        carried.assign(block.begin() + static_cast<long>(used), block.end());
    }
    // The last block is 6 carried bytes plus 20 new ones, exactly two frames, so nothing may be
    // left.
    EXPECT_TRUE(carried.empty());
    EXPECT_EQ(seen, stream);
}

TEST(AmrSplit, BatchesFollowTheExactFirstBytes) {
    struct Case {
        const char* name;
        Bytes data;
        std::vector<size_t> batches;
        size_t walked;
    };
    Bytes unknownInside = Frames(0x04, 2);
    unknownInside.push_back(0x00); // quality bit clear: not in the table
    // These 12 zeros would complete a 13-byte frame if only the type bits counted, so the walk
    // stops at 26 because of the table and not for lack of data.
    unknownInside.insert(unknownInside.end(), 12, 0);
    Bytes sizeZero = Frames(0x04, 1);
    sizeZero.push_back(0x4C); // type 9: no size in the table
    sizeZero.push_back(0x04);
    Bytes truncated = Frames(0x04, 2);
    truncated.resize(20);
    const Case cases[] = {
        {"empty", {}, {}, 0},
        {"ten frames", Frames(0x04, 10), {130}, 130},
        {"thirteen frames", Frames(0x04, 13), {130, 39}, 169},
        {"largest type", Frames(0x3C, 10), {320}, 320},
        {"no-data frames", Frames(0x7C, 12), {10, 2}, 12},
        {"unknown byte ends the walk", unknownInside, {26}, 26},
        {"size zero ends the walk", sizeZero, {13}, 13},
        {"truncated frame ends the walk", truncated, {13}, 13},
        {"first byte unknown", Bytes{0x00, 1, 2}, {}, 0},
    };
    for (const Case& c : cases) {
        size_t walked = 0;
        EXPECT_EQ(Batches(c.data, &walked), c.batches) << c.name;
        EXPECT_EQ(walked, c.walked) << c.name;
    }
}

TEST(AmrSplit, NullDataIsNothing) {
    int calls = 0;
    // One counter serves both cutters, so a callback from either would be seen. The length of 10
    // shows that null is handled whatever the length says.
    auto count = [&](const uint8_t*, size_t) { ++calls; };
    EXPECT_EQ(voice::SplitAmrStream(nullptr, 10, count), 0u);
    EXPECT_EQ(voice::CutAmrBatches(nullptr, 10, count), 0u);
    EXPECT_EQ(calls, 0);
}

} // namespace
