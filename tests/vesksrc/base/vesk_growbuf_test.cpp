/*
 * Fills a growable byte buffer and compares it with a plain string, to show that content survives
 * each change of capacity and that the size can be set only within the capacity.
 */
#include "vesksrc/vesk_growbuf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Bytes(const CGrowBuffer& b) {
    // Pointer and length make the string, so the buffer needs no terminating zero for the
    // comparison.
    return std::string(reinterpret_cast<const char*>(b.Data()), b.Size());
}

TEST(GrowBuffer, ReserveKeepsTheContent) {
    CGrowBuffer b;
    EXPECT_EQ(b.Capacity(), 0u);
    ASSERT_EQ(b.Append("head", 4), 0);
    ASSERT_EQ(b.Reserve(4096), 0);
    EXPECT_GE(b.Capacity(), 4096u);
    EXPECT_EQ(Bytes(b), "head");
    // A smaller reservation never shrinks it.
    const size_t cap = b.Capacity();
    ASSERT_EQ(b.Reserve(8), 0);
    EXPECT_EQ(b.Capacity(), cap);
    EXPECT_EQ(Bytes(b), "head");
}

TEST(GrowBuffer, AppendGrowsAndSetSizeStaysWithinTheCapacity) {
    CGrowBuffer b;
    std::string expect;
    for (int i = 0; i < 1000; ++i) {
        const std::string piece = std::to_string(i) + ",";
        ASSERT_EQ(b.Append(piece.data(), piece.size()), 0);
        expect += piece;
    }
    EXPECT_EQ(Bytes(b), expect);
    // One byte past the capacity is refused, and the next check shows that the failed call left
    // the size alone.
    EXPECT_EQ(b.SetSize(b.Capacity() + 1), -1);
    EXPECT_EQ(b.Size(), expect.size());
    ASSERT_EQ(b.SetSize(3), 0);
    EXPECT_EQ(Bytes(b), "0,1");
    b.Clear();
    EXPECT_EQ(b.Size(), 0u);
    // A null source is accepted only together with length 0.
    EXPECT_EQ(b.Append(nullptr, 0), 0);
    EXPECT_EQ(b.Append(nullptr, 1), -1);
}

} // namespace
