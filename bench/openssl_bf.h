#pragma once
// OpenSSL's Blowfish-CBC (legacy provider) as the reference for our cipher's speed.

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

inline void loadLegacyProvider() {
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
    if (!legacy || !deflt) {
        std::fprintf(stderr, "OpenSSL's legacy provider is not available\n");
        std::exit(1);
    }
}

// Enciphers or deciphers `size` bytes (a multiple of 8) in place, no padding.
inline void opensslBfCbc(bool encrypt, unsigned char* data, int size, const unsigned char key[16]) {
    loadLegacyProvider();
    static EVP_CIPHER* bf = EVP_CIPHER_fetch(nullptr, "BF-CBC", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const unsigned char iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EVP_CipherInit_ex(ctx, bf, nullptr, nullptr, nullptr, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_key_length(ctx, 16);
    EVP_CipherInit_ex(ctx, nullptr, nullptr, key, iv, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int out = 0;
    EVP_CipherUpdate(ctx, data, &out, data, size);
    EVP_CIPHER_CTX_free(ctx);
}

}  // namespace bench
