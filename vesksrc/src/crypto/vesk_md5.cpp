#include "vesksrc/vesk_md5.h"

#include "vesksrc/vesk_crypto.h"

#include <new>
#include <openssl/evp.h>

struct vesk_md5 {
    EVP_MD_CTX* ctx = nullptr;
    bool ok = false;
};

vesk_md5* vesk_md5_new() {
    auto* m = new (std::nothrow) vesk_md5;
    if (!m) return nullptr;
    m->ctx = EVP_MD_CTX_new();
    m->ok = m->ctx && EVP_DigestInit_ex(m->ctx, EVP_md5(), nullptr) == 1;
    if (!m->ok) {
        EVP_MD_CTX_free(m->ctx);
        delete m;
        return nullptr;
    }
    return m;
}

void vesk_md5_update(vesk_md5* ctx, const void* data, size_t n) {
    if (!ctx || !ctx->ok || n == 0) return;
    if (!data || EVP_DigestUpdate(ctx->ctx, data, n) != 1) ctx->ok = false;
}

int vesk_md5_finish(vesk_md5* ctx, unsigned char digest[16]) {
    if (!ctx) return -1;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    int rc = -1;
    if (ctx->ok && EVP_DigestFinal_ex(ctx->ctx, md, &len) == 1 && len == 16) {
        for (int i = 0; i < 16; ++i)
            digest[i] = md[i];
        rc = 0;
    }
    EVP_MD_CTX_free(ctx->ctx);
    delete ctx;
    return rc;
}

int vesk_md5_hex(const void* data, size_t n, char out[33]) {
    out[0] = '\0';
    vesk_md5* m = vesk_md5_new();
    if (!m) return -1;
    vesk_md5_update(m, data, n);
    unsigned char digest[16];
    if (vesk_md5_finish(m, digest) != 0) return -1;
    vesk_hex_upper(digest, sizeof digest, out, 33);
    return 0;
}
