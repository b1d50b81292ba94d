#include "vesksrc/vesk_md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// RFC 1321, appendix A.5, in the library's upper-case hex form.
TEST(Md5, Rfc1321TestSuite) {
    struct Case {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        char hex[33];
        ASSERT_EQ(vesk_md5_hex(c.input, std::string(c.input).size(), hex), 0);
        EXPECT_STREQ(hex, c.digest);
    }
}

TEST(Md5, UpdatesInPiecesGiveTheDigestOfTheWhole) {
    const std::string text(1000, 'x');
    char whole[33];
    ASSERT_EQ(vesk_md5_hex(text.data(), text.size(), whole), 0);

    vesk_md5* ctx = vesk_md5_new();
    ASSERT_NE(ctx, nullptr);
    // Pieces that straddle the 64-byte blocks, and an empty one.
    size_t done = 0;
    for (size_t piece : {1u, 63u, 0u, 65u, 200u}) {
        vesk_md5_update(ctx, text.data() + done, piece);
        done += piece;
    }
    vesk_md5_update(ctx, text.data() + done, text.size() - done);
    unsigned char digest[16];
    ASSERT_EQ(vesk_md5_finish(ctx, digest), 0);
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02X", digest[i]);
    EXPECT_STREQ(hex, whole);

    EXPECT_EQ(vesk_md5_finish(nullptr, digest), -1);
}

} // namespace
