#include "core/format/blowfish.h"

#include "core/base/byte_io.h"
#include "core/base/error.h"

#include <algorithm>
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

void Blowfish::encryptBlock(uint32_t& lo, uint32_t& ro) const {
    uint32_t l = lo, r = ro;
    QX_BF_ROUND(l, r, 0);
    QX_BF_ROUND(r, l, 1);
    QX_BF_ROUND(l, r, 2);
    QX_BF_ROUND(r, l, 3);
    QX_BF_ROUND(l, r, 4);
    QX_BF_ROUND(r, l, 5);
    QX_BF_ROUND(l, r, 6);
    QX_BF_ROUND(r, l, 7);
    QX_BF_ROUND(l, r, 8);
    QX_BF_ROUND(r, l, 9);
    QX_BF_ROUND(l, r, 10);
    QX_BF_ROUND(r, l, 11);
    QX_BF_ROUND(l, r, 12);
    QX_BF_ROUND(r, l, 13);
    QX_BF_ROUND(l, r, 14);
    QX_BF_ROUND(r, l, 15);
    ro = l ^ p_[16];
    lo = r ^ p_[17];
}

void Blowfish::decryptBlock(uint32_t& lo, uint32_t& ro) const {
    uint32_t l = lo, r = ro;
    QX_BF_ROUND(l, r, 17);
    QX_BF_ROUND(r, l, 16);
    QX_BF_ROUND(l, r, 15);
    QX_BF_ROUND(r, l, 14);
    QX_BF_ROUND(l, r, 13);
    QX_BF_ROUND(r, l, 12);
    QX_BF_ROUND(l, r, 11);
    QX_BF_ROUND(r, l, 10);
    QX_BF_ROUND(l, r, 9);
    QX_BF_ROUND(r, l, 8);
    QX_BF_ROUND(l, r, 7);
    QX_BF_ROUND(r, l, 6);
    QX_BF_ROUND(l, r, 5);
    QX_BF_ROUND(r, l, 4);
    QX_BF_ROUND(l, r, 3);
    QX_BF_ROUND(r, l, 2);
    ro = l ^ p_[1];
    lo = r ^ p_[0];
}

#undef QX_BF_ROUND

void Blowfish::encryptCbc(unsigned char* data, std::size_t size, uint32_t iv[2]) const {
    uint32_t cl = iv[0], cr = iv[1];
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        cl ^= loadU32(data + i);
        cr ^= loadU32(data + i + 4);
        encryptBlock(cl, cr);
        storeU32(data + i, cl);
        storeU32(data + i + 4, cr);
    }
    iv[0] = cl;
    iv[1] = cr;
}

void Blowfish::decryptCbc(unsigned char* data, std::size_t size, uint32_t iv[2]) const {
    uint32_t pl = iv[0], pr = iv[1];
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const uint32_t cl = loadU32(data + i), cr = loadU32(data + i + 4);
        uint32_t l = cl, r = cr;
        decryptBlock(l, r);
        storeU32(data + i, l ^ pl);
        storeU32(data + i + 4, r ^ pr);
        pl = cl;
        pr = cr;
    }
    iv[0] = pl;
    iv[1] = pr;
}

}  // namespace qx
