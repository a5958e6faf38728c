#include "core/format/blowfish.h"

#include "core/base/error.h"
#include "core/format/crc32.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>

namespace qx {
namespace {

uint32_t be32(const QByteArray& b, int at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}

// Eric Young's published ECB vectors. They are given as big-endian words; our block
// functions take the two words directly, so the byte order of files does not matter here.
TEST(Blowfish, PublishedVectors) {
    struct Case {
        const char *key, *plain, *cipher;
    } cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    };
    for (const Case& c : cases) {
        Blowfish bf;
        bf.setKey(QByteArray::fromHex(c.key));
        const QByteArray plain = QByteArray::fromHex(c.plain),
                         cipher = QByteArray::fromHex(c.cipher);
        uint32_t l = be32(plain, 0), r = be32(plain, 4);
        bf.encryptBlock(l, r);
        EXPECT_EQ(l, be32(cipher, 0)) << c.key;
        EXPECT_EQ(r, be32(cipher, 4)) << c.key;
        bf.decryptBlock(l, r);
        EXPECT_EQ(l, be32(plain, 0));
        EXPECT_EQ(r, be32(plain, 4));
    }
}

TEST(Blowfish, CbcChainsAcrossCallsAndRoundTrips) {
    Blowfish bf;
    bf.setKey("chain");
    QByteArray data(64, '\0');
    for (int i = 0; i < data.size(); ++i) data[i] = char(i * 7);
    const QByteArray original = data;
    auto* d = reinterpret_cast<unsigned char*>(data.data());

    QByteArray oneGo = data;
    uint32_t iv1[2] = {1, 2};
    bf.encryptCbc(reinterpret_cast<unsigned char*>(oneGo.data()), 64, iv1);
    uint32_t iv2[2] = {1, 2};
    bf.encryptCbc(d, 24, iv2);
    bf.encryptCbc(d + 24, 40, iv2);
    EXPECT_EQ(data, oneGo);  // two calls continue one chain

    uint32_t iv3[2] = {1, 2};
    bf.decryptCbc(d, 64, iv3);
    EXPECT_EQ(data, original);
}

// Ciphertext of a fixed buffer as the block-at-a-time implementation made it: the
// deciphering that works on several blocks side by side must undo exactly these bytes,
// in one call or in pieces of any size.
TEST(Blowfish, CbcMatchesFixedVectorWholeAndInPieces) {
    const QByteArray expected = QByteArray::fromHex(
        "9B19DF9BA9A3B8C7F21D568B6B278AA8951261938728C92398DEFD6AC939E5EDA05BAB1760B9FE0C5B5F"
        "09F49DD715E2B43E3C00B6026F99A63D1DCA6665CAD0FA85417B4B4F8D14EAC35997DC0E79359B096052"
        "CF661030078CBB129174AD34E2CFACD75C92E70B");
    QByteArray plain(8 * 13, '\0');
    for (int i = 0; i < plain.size(); ++i) plain[i] = char(i * 151 + 29);
    Blowfish bf;
    bf.setKey("interleaved lanes");

    QByteArray cipher = plain;
    uint32_t chain[2] = {0x01234567u, 0x89ABCDEFu};
    bf.encryptCbc(reinterpret_cast<unsigned char*>(cipher.data()), size_t(cipher.size()), chain);
    EXPECT_EQ(cipher.toHex().toUpper(), expected.toHex().toUpper());
    EXPECT_EQ(chain[0], 0xD7ACCFE2u);
    EXPECT_EQ(chain[1], 0x0BE7925Cu);

    // Pieces of 1 to 13 blocks: runs of four, the blocks left over, and both across calls.
    for (int blocks = 1; blocks <= 13; ++blocks) {
        QByteArray data = expected;
        auto* d = reinterpret_cast<unsigned char*>(data.data());
        uint32_t iv[2] = {0x01234567u, 0x89ABCDEFu};
        for (int at = 0; at < data.size(); at += 8 * blocks)
            bf.decryptCbc(d + at, size_t(std::min(8 * blocks, int(data.size()) - at)), iv);
        EXPECT_EQ(data, plain) << blocks << " blocks at a time";
        EXPECT_EQ(iv[0], 0xD7ACCFE2u) << blocks;
        EXPECT_EQ(iv[1], 0x0BE7925Cu) << blocks;
    }
}

TEST(Blowfish, KeyLimits) {
    Blowfish bf;
    EXPECT_NO_THROW(bf.setKey(QByteArray(255, 'k')));
    try {
        bf.setKey(QByteArray(256, 'k'));
        FAIL() << "a 256-byte key was accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::BadKeyword);
    }
    // The empty key is the unkeyed state: the same as a fresh instance.
    Blowfish fresh, reset;
    reset.setKey("x");
    reset.setKey({});
    uint32_t a[2] = {5, 6}, b[2] = {5, 6};
    fresh.encryptBlock(a[0], a[1]);
    reset.encryptBlock(b[0], b[1]);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
}

TEST(Blowfish, WeakKeysAreRefused) {
    // Found by searching: these keywords leave two equal words in an S-box.
    for (const char* weak : {"w3814", "w31913", "w64383"}) {
        Blowfish bf;
        try {
            bf.setKey(weak);
            FAIL() << weak << " was accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Kind::WeakKey);
            EXPECT_EQ(e.message(),
                      QStringLiteral("Entered password is 'weak'. Please enter another password."));
        }
    }
    Blowfish bf;
    EXPECT_NO_THROW(bf.setKey("w3815"));
}

TEST(Crc32, StandardCheckValue) {
    EXPECT_EQ(crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32("", 0), 0u);
}

}  // namespace
}  // namespace qx
