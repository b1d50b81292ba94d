#pragma once
// Triple DES (encrypt-decrypt-encrypt, ECB) over OpenSSL, for the machine
// identifier of the HTTP login.

#include <cstddef>

// Encrypts the plain text (up to its NUL) in 8-byte blocks, the last filled
// up with zero bytes. The keys are the first three 8-byte pieces of the key
// text when keylen is 24 or more, else the first two with the first again as
// the third; a key text under 16 bytes counts as zero-padded to 16. Returns
// the number of output bytes (a whole number of blocks), or -1 when they do
// not fit outsize or the cipher is not available.
int vesk_des3_encrypt(const char* key, int keylen, const char* plain, unsigned char* out,
                      size_t outsize);
