#include "vesksrc/vesk_des.h"

#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>

int vesk_des3_encrypt(const char* key, int keylen, const char* plain, unsigned char* out,
                      size_t outsize) {
    if (!plain || !out || keylen < 0 || (keylen > 0 && !key)) return -1;
    const size_t len = std::strlen(plain);
    const size_t blocks = (len + 7) / 8;
    if (blocks > outsize / 8) return -1;
    if (blocks == 0) return 0;

    unsigned char k[24] = {};
    const bool threeKeys = keylen >= 24;
    std::memcpy(k, key, static_cast<size_t>(keylen < 24 ? keylen : 24));
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int rc = ctx && EVP_EncryptInit_ex(ctx, threeKeys ? EVP_des_ede3_ecb() : EVP_des_ede_ecb(),
                                       nullptr, k, nullptr) == 1
                 ? 0
                 : -1;
    OPENSSL_cleanse(k, sizeof k);
    if (rc == 0) EVP_CIPHER_CTX_set_padding(ctx, 0);
    for (size_t b = 0; rc == 0 && b < blocks; ++b) {
        unsigned char block[8] = {};
        const size_t n = len - b * 8 < 8 ? len - b * 8 : 8;
        std::memcpy(block, plain + b * 8, n);
        int outl = 0;
        if (EVP_EncryptUpdate(ctx, out + b * 8, &outl, block, 8) != 1 || outl != 8) rc = -1;
    }
    EVP_CIPHER_CTX_free(ctx);
    return rc == 0 ? static_cast<int>(blocks * 8) : -1;
}
