#include "core/format/blowfish.h"

#include "core/base/byte_io.h"
#include "core/base/error.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qx {

Blowfish::Blowfish() {
    reset();
}

void Blowfish::reset() {
    std::memcpy(p_, kInitP, sizeof p_);
    std::memcpy(s_, kInitS, sizeof s_);
}

void Blowfish::setKey(const QByteArray& key) {
    reset();
    if (key.isEmpty())
        return;
    if (key.size() > kMaxKeyBytes) {
        throw Error(Error::Kind::BadKeyword,
                    QStringLiteral("The password is %1 bytes long; at most %2 bytes can be used")
                        .arg(key.size())
                        .arg(kMaxKeyBytes));
    }
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const qsizetype n = key.size();
    qsizetype j = 0;
    for (uint32_t& word : p_) {
        uint32_t d = 0;
        for (int b = 0; b < 4; ++b) {
            d = (d << 8) | k[j];
            j = (j + 1) % n;
        }
        word ^= d;
    }
    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        encryptBlock(l, r);
        p_[i] = l;
        p_[i + 1] = r;
    }
    for (auto& box : s_) {
        for (int i = 0; i < 256; i += 2) {
            encryptBlock(l, r);
            box[i] = l;
            box[i + 1] = r;
        }
    }
    for (const auto& box : s_) {
        uint32_t sorted[256];
        std::copy(std::begin(box), std::end(box), sorted);
        std::sort(std::begin(sorted), std::end(sorted));
        if (std::adjacent_find(std::begin(sorted), std::end(sorted)) != std::end(sorted)) {
            reset();
            throw Error(Error::Kind::WeakKey, text::weakKey());
        }
    }
}

#define QX_BF_ROUND(a, b, n) a ^= p_[n], b ^= f(a)

// The sixteen rounds over l and r, ending with the halves swapped and the last two
// subkeys applied (`out_l` and `out_r` receive the block). Macros rather than calls, so
// that the CBC loops keep the halves in registers.
#define QX_BF_ENCIPHER(l, r, out_l, out_r) \
    QX_BF_ROUND(l, r, 0);                  \
    QX_BF_ROUND(r, l, 1);                  \
    QX_BF_ROUND(l, r, 2);                  \
    QX_BF_ROUND(r, l, 3);                  \
    QX_BF_ROUND(l, r, 4);                  \
    QX_BF_ROUND(r, l, 5);                  \
    QX_BF_ROUND(l, r, 6);                  \
    QX_BF_ROUND(r, l, 7);                  \
    QX_BF_ROUND(l, r, 8);                  \
    QX_BF_ROUND(r, l, 9);                  \
    QX_BF_ROUND(l, r, 10);                 \
    QX_BF_ROUND(r, l, 11);                 \
    QX_BF_ROUND(l, r, 12);                 \
    QX_BF_ROUND(r, l, 13);                 \
    QX_BF_ROUND(l, r, 14);                 \
    QX_BF_ROUND(r, l, 15);                 \
    out_r = l ^ p_[16];                    \
    out_l = r ^ p_[17]

#define QX_BF_DECIPHER(l, r, out_l, out_r) \
    QX_BF_ROUND(l, r, 17);                 \
    QX_BF_ROUND(r, l, 16);                 \
    QX_BF_ROUND(l, r, 15);                 \
    QX_BF_ROUND(r, l, 14);                 \
    QX_BF_ROUND(l, r, 13);                 \
    QX_BF_ROUND(r, l, 12);                 \
    QX_BF_ROUND(l, r, 11);                 \
    QX_BF_ROUND(r, l, 10);                 \
    QX_BF_ROUND(l, r, 9);                  \
    QX_BF_ROUND(r, l, 8);                  \
    QX_BF_ROUND(l, r, 7);                  \
    QX_BF_ROUND(r, l, 6);                  \
    QX_BF_ROUND(l, r, 5);                  \
    QX_BF_ROUND(r, l, 4);                  \
    QX_BF_ROUND(l, r, 3);                  \
    QX_BF_ROUND(r, l, 2);                  \
    out_r = l ^ p_[1];                     \
    out_l = r ^ p_[0]

namespace {

// The little-endian words of the data. On a little-endian machine a plain load and store:
// assembled from bytes, the compiler merged the two words of a block through a long
// chain of shifts on every block.
inline uint32_t wordAt(const unsigned char* p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        return loadU32(p);
    }
}

inline void putWord(unsigned char* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(p, &v, sizeof v);
    else
        storeU32(p, v);
}

}  // namespace

void Blowfish::encryptBlock(uint32_t& lo, uint32_t& ro) const {
    uint32_t l = lo, r = ro;
    QX_BF_ENCIPHER(l, r, lo, ro);
}

void Blowfish::decryptBlock(uint32_t& lo, uint32_t& ro) const {
    uint32_t l = lo, r = ro;
    QX_BF_DECIPHER(l, r, lo, ro);
}

void Blowfish::encryptCbc(unsigned char* data, std::size_t size, uint32_t iv[2]) const {
    uint32_t cl = iv[0], cr = iv[1];
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        uint32_t l = cl ^ wordAt(data + i), r = cr ^ wordAt(data + i + 4);
        QX_BF_ENCIPHER(l, r, cl, cr);
        putWord(data + i, cl);
        putWord(data + i + 4, cr);
    }
    iv[0] = cl;
    iv[1] = cr;
}

// CBC deciphers every block on its own and chains only by the XOR after it, so blocks
// can be deciphered side by side: four at a time keep four independent round chains in
// flight where one block's sixteen rounds would leave the processor waiting on each
// S-box lookup in turn. Enciphering cannot do this: each block needs the one before.
#define QX_BF_ROUND4(a, b, n)                                   \
    a##0 ^= p_[n], a##1 ^= p_[n], a##2 ^= p_[n], a##3 ^= p_[n]; \
    b##0 ^= f(a##0), b##1 ^= f(a##1), b##2 ^= f(a##2), b##3 ^= f(a##3)

void Blowfish::decryptCbc(unsigned char* data, std::size_t size, uint32_t iv[2]) const {
    uint32_t pl = iv[0], pr = iv[1];
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        unsigned char* b = data + i;
        const uint32_t c0 = wordAt(b), c1 = wordAt(b + 4), c2 = wordAt(b + 8), c3 = wordAt(b + 12),
                       c4 = wordAt(b + 16), c5 = wordAt(b + 20), c6 = wordAt(b + 24),
                       c7 = wordAt(b + 28);
        uint32_t l0 = c0, r0 = c1, l1 = c2, r1 = c3, l2 = c4, r2 = c5, l3 = c6, r3 = c7;
        QX_BF_ROUND4(l, r, 17);
        QX_BF_ROUND4(r, l, 16);
        QX_BF_ROUND4(l, r, 15);
        QX_BF_ROUND4(r, l, 14);
        QX_BF_ROUND4(l, r, 13);
        QX_BF_ROUND4(r, l, 12);
        QX_BF_ROUND4(l, r, 11);
        QX_BF_ROUND4(r, l, 10);
        QX_BF_ROUND4(l, r, 9);
        QX_BF_ROUND4(r, l, 8);
        QX_BF_ROUND4(l, r, 7);
        QX_BF_ROUND4(r, l, 6);
        QX_BF_ROUND4(l, r, 5);
        QX_BF_ROUND4(r, l, 4);
        QX_BF_ROUND4(l, r, 3);
        QX_BF_ROUND4(r, l, 2);
        // As decryptBlock() ends: the halves swap, each with its last subkey.
        putWord(b, r0 ^ p_[0] ^ pl);
        putWord(b + 4, l0 ^ p_[1] ^ pr);
        putWord(b + 8, r1 ^ p_[0] ^ c0);
        putWord(b + 12, l1 ^ p_[1] ^ c1);
        putWord(b + 16, r2 ^ p_[0] ^ c2);
        putWord(b + 20, l2 ^ p_[1] ^ c3);
        putWord(b + 24, r3 ^ p_[0] ^ c4);
        putWord(b + 28, l3 ^ p_[1] ^ c5);
        pl = c6;
        pr = c7;
    }
    for (; i + 8 <= size; i += 8) {
        const uint32_t cl = wordAt(data + i), cr = wordAt(data + i + 4);
        uint32_t l = cl, r = cr, ol, orr;
        QX_BF_DECIPHER(l, r, ol, orr);
        putWord(data + i, ol ^ pl);
        putWord(data + i + 4, orr ^ pr);
        pl = cl;
        pr = cr;
    }
    iv[0] = pl;
    iv[1] = pr;
}

#undef QX_BF_ROUND4
#undef QX_BF_DECIPHER
#undef QX_BF_ENCIPHER
#undef QX_BF_ROUND

}  // namespace qx
