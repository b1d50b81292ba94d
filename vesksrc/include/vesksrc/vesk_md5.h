#pragma once
// MD5 (RFC 1321) over OpenSSL, as the machine identifier, the client key and
// the portrait upload's authentication header need it.

#include <cstddef>

struct vesk_md5;

// A fresh context, or null when it cannot be had (the caller then derives
// nothing from it).
vesk_md5* vesk_md5_new();
void vesk_md5_update(vesk_md5* ctx, const void* data, size_t n);
// Writes the 16-byte digest and frees the context. 0, or -1 when the digest
// could not be made (then digest is untouched).
int vesk_md5_finish(vesk_md5* ctx, unsigned char digest[16]);

// The digest of data as 32 upper-case hex digits and a NUL; 0 or -1.
int vesk_md5_hex(const void* data, size_t n, char out[33]);
