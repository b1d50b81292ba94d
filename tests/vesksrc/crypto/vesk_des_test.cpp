#include "vesksrc/vesk_des.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <string>
#include <vector>

namespace {

std::string Hex(const unsigned char* p, int n) {
    std::string out;
    char b[3];
    for (int i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", p[i]);
        out += b;
    }
    return out;
}

std::string Encrypt(const std::string& key, const char* plain) {
    unsigned char out[64];
    int n = vesk_des3_encrypt(key.data(), static_cast<int>(key.size()), plain, out, sizeof out);
    return n < 0 ? "fail" : Hex(out, n);
}

const std::string kK1 = "\x01\x23\x45\x67\x89\xab\xcd\xef";
const std::string kK2 = "\x23\x45\x67\x89\xab\xcd\xef\x01";
const std::string kK3 = "\x45\x67\x89\xab\xcd\xef\x01\x23";

TEST(Des3, KnownAnswers) {
    struct Case {
        const char* name;
        std::string key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        // NIST SP 800-67, appendix B.
        {"three keys", kK1 + kK2 + kK3, "The qufck brown fox jump",
         "A826FD8CE53B855FCCE21C8112256FE668D5C05DD9B6B900"},
        // Three equal keys are single DES: the classic worked example.
        {"single DES",
         std::string("\x13\x34\x57\x79\x9b\xbc\xdf\xf1") + "\x13\x34\x57\x79\x9b\xbc\xdf\xf1" +
             "\x13\x34\x57\x79\x9b\xbc\xdf\xf1",
         "\x01\x23\x45\x67\x89\xab\xcd\xef", "85E813540F0AB405"},
        // Two keys: the third is the first.
        {"two keys", kK1 + kK2, "The qufck brown fox jump",
         "C44862F70CF2FBDC9077D0909FA91B884CABD61FC58E0CBB"},
        {"20-byte key text", kK1 + kK2 + "\x45\x67\x89\xab", "The qufck brown fox jump",
         "C44862F70CF2FBDC9077D0909FA91B884CABD61FC58E0CBB"},
        // Only the first 24 bytes of a longer key text count.
        {"longer key text", kK1 + kK2 + kK3 + "ignored", "The qufck brown fox jump",
         "A826FD8CE53B855FCCE21C8112256FE668D5C05DD9B6B900"},
        // The ninth character and seven zero bytes make the second block.
        {"zero padding", "0123456789abcdefghijklmn", "abcdefghi",
         "2928FB48E01ED8B9027959886DD99589"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Encrypt(c.key, c.plain), c.cipher);
    }
}

TEST(Des3, OutputIsWholeBlocks) {
    const std::string key = "0123456789abcdefghijklmn";
    struct Case {
        const char* plain;
        int bytes;
    } cases[] = {{"", 0},
                 {"a", 8},
                 {"abcdefgh", 8},
                 {"abcdefghi", 16},
                 {"abcdefghijklmnop", 16},
                 {"abcdefghijklmnopq", 24}};
    for (const Case& c : cases) {
        unsigned char out[32];
        EXPECT_EQ(vesk_des3_encrypt(key.data(), 24, c.plain, out, sizeof out), c.bytes) << c.plain;
    }
    // The first block does not depend on what follows it (ECB).
    EXPECT_EQ(Encrypt(key, "abcdefghi").substr(0, 16), Encrypt(key, "abcdefgh"));
}

TEST(Des3, ShortKeyTextIsZeroPadded) {
    EXPECT_EQ(Encrypt("abc", "machine"),
              Encrypt(std::string("abc") + std::string(13, '\0'), "machine"));
    EXPECT_EQ(Encrypt("", "machine"), Encrypt(std::string(16, '\0'), "machine"));
}

TEST(Des3, RefusesAnOutputThatDoesNotFit) {
    unsigned char out[16];
    EXPECT_EQ(vesk_des3_encrypt("0123456789abcdef", 16, "abcdefghijklmnopq", out, sizeof out), -1);
    EXPECT_EQ(vesk_des3_encrypt("0123456789abcdef", 16, "abcdefghijklmnop", out, sizeof out), 16);
    EXPECT_EQ(vesk_des3_encrypt("0123456789abcdef", 16, nullptr, out, sizeof out), -1);
}

// What goes out decrypts to the padded text with an independent decryption.
TEST(Des3, DecryptsBackToThePaddedText) {
    const std::string key = "jid@vesk"
                            "password"
                            "1.0.0.0";
    const char plain[] = "0123456789ABCDEF0123456789ABCDEF";
    unsigned char out[40];
    int n = vesk_des3_encrypt(key.data(), static_cast<int>(key.size()), plain, out, sizeof out);
    ASSERT_EQ(n, 32);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ASSERT_EQ(EVP_DecryptInit_ex(ctx, EVP_des_ede_ecb(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.data()), nullptr),
              1);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    std::vector<unsigned char> back(40);
    int len = 0, fin = 0;
    ASSERT_EQ(EVP_DecryptUpdate(ctx, back.data(), &len, out, n), 1);
    ASSERT_EQ(EVP_DecryptFinal_ex(ctx, back.data() + len, &fin), 1);
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back.data()), len + fin), plain);
}

} // namespace
