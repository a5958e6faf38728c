#pragma once
// Blowfish (16 rounds) with the byte order the database files use: a block's left
// half is the little-endian word of its bytes 0-3, the right half that of bytes 4-7.
// Each instance holds its own key state, so concurrent users never share it.

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace qx {

class Blowfish {
public:
    static const uint32_t kInitP[18];
    static const uint32_t kInitS[4][256];
    static constexpr int kMaxKeyBytes = 255;

    // The unkeyed state: the initial constants, no key schedule.
    Blowfish();

    // Empty key: back to the unkeyed state. Otherwise the standard key schedule.
    // Throws Error(BadKeyword) for more than 255 bytes and Error(WeakKey) when an
    // S-box ends up holding two equal words; the state is then unkeyed.
    void setKey(const QByteArray& key);

    void encryptBlock(uint32_t& l, uint32_t& r) const;
    void decryptBlock(uint32_t& l, uint32_t& r) const;

    // CBC over whole 8-byte blocks in place; `iv` is the chaining value, updated to the
    // last ciphertext block so that consecutive calls continue one chain.
    void encryptCbc(unsigned char* data, std::size_t size, uint32_t iv[2]) const;
    void decryptCbc(unsigned char* data, std::size_t size, uint32_t iv[2]) const;

private:
    uint32_t f(uint32_t x) const {
        return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) +
               s_[3][x & 0xFF];
    }
    void reset();

    uint32_t p_[18];
    uint32_t s_[4][256];
};

}  // namespace qx
