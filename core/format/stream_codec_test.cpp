/*
 * Checks the encrypted container that TBFH writes and reads, the inflate and deflate helpers, and
 * the CRC routines, either against hand-built files or against zlib itself. Containers are made
 * with encipherWith and opened with decipherWith, which returns the plain bytes or nothing when
 * the keyword is refused. Legacy files are put together block by block, so the reader meets bytes
 * that the current writer never produces. The inflate cases damage a level-one zlib stream in
 * chosen places and check which Error kind and message each kind of damage gives.
 * RationedDeflateMemory swaps the compression library's allocator for the life of one instance, so
 * its cases run one at a time.
 */
#include "core/format/stream_codec.h"

#include "core/base/byte_io.h"
#include "core/format/blowfish.h"
#include "core/format/crc32.h"
#include "core/format/test_database.h"
#include "strings/ids/text_ids.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <random>

namespace qx {
namespace {

// Neighbouring bytes differ and the pattern repeats every 256 bytes, so a wrong offset or a
// dropped block changes the comparison: byte 1 is 1*31+7 = 38 and byte 2 is 69.
QByteArray pattern(qsizetype n) {
    QByteArray b(n, '\0');
    for (qsizetype i = 0; i < n; ++i) b[i] = char((i * 31 + 7) & 0xFF);
    return b;
}

QByteArray encipherWith(const QString& keyword, const QByteArray& plain) {
    TBFH c;
    c.setKeyword(keyword);
    return c.encipher(plain);
}

// Takes the file by value because decipher replaces it in place with the plain bytes. A false
// return becomes nullopt, so callers can use EXPECT_FALSE or compare with the expected bytes.
std::optional<QByteArray> decipherWith(const QString& keyword, QByteArray file) {
    TBFH c;
    c.setKeyword(keyword);
    if (!c.decipher(file))
        return std::nullopt;
    return file;
}

// Each file is a 16-byte header plus the plain bytes padded up to a multiple of 8 with at least
// one padding byte: 7 bytes become 8, 8 become 16 and 65536 become 65544. Byte 3 is the mode, 2
// when there is no name block.
TEST(Container, SizesFollowThePaddingRule) {
    struct Case {
        qsizetype plain, file;
    } cases[] = {{0, 16 + 8},         {1, 16 + 8},         {7, 16 + 8},        {8, 16 + 16},
                 {65528, 16 + 65536}, {65529, 16 + 65536}, {65536, 16 + 65544}};
    for (const Case& c : cases) {
        const QByteArray plain = pattern(c.plain);
        const QByteArray file = encipherWith(QStringLiteral("pw"), plain);
        EXPECT_EQ(file.size(), c.file) << c.plain;
        EXPECT_EQ(file.left(4), QByteArray("QXA\x02", 4));
        EXPECT_EQ(decipherWith(QStringLiteral("pw"), file), plain) << c.plain;
    }
}

// With an empty keyword and no plain bytes, the file is the header and one block. A Blowfish that
// was never given a key opens that block, bytes 8..15 are the initial vector as two 32-bit words,
// and bytes 4..7 equal the CRC of nothing.
TEST(Container, EmptyStreamIsOneBlockOfPadding) {
    const QByteArray file = encipherWith(QString(), {});
    ASSERT_EQ(file.size(), 24);
    // Decipher the one block by hand: the padding bytes are 1..8.
    Blowfish bf;
    QByteArray block = file.mid(16);
    ByteReader r(file.constData(), file.size(), QStringLiteral("t"));
    // Skips the magic and the check value to reach the vector.
    r.skip(8, "");
    uint32_t iv[2] = {r.getU32(""), r.getU32("")};
    bf.decryptCbc(reinterpret_cast<unsigned char*>(block.data()), 8, iv);
    EXPECT_EQ(block, QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08"));
    EXPECT_EQ(loadU32(reinterpret_cast<const unsigned char*>(file.constData()) + 4), crc32("", 0));
}

// Two encipherings of the same bytes under the same keyword must give different files, yet each
// must still decipher to the plain bytes.
TEST(Container, FreshInitialVectorEachTime) {
    const QByteArray plain = pattern(1000);
    const QByteArray a = encipherWith(QStringLiteral("k"), plain),
                     b = encipherWith(QStringLiteral("k"), plain);
    EXPECT_NE(a, b);
    EXPECT_EQ(decipherWith(QStringLiteral("k"), a), plain);
    EXPECT_EQ(decipherWith(QStringLiteral("k"), b), plain);
}

// An unkeyed file opens only with the empty keyword, and a keyed file only with its exact keyword,
// case included. The bodies after the 16-byte header must also differ, so the keyword changes the
// ciphertext and not only the check.
TEST(Container, KeyCheckSeparatesKeywords) {
    for (qsizetype n : {qsizetype(10), qsizetype(255), qsizetype(256), qsizetype(5000)}) {
        const QByteArray plain = pattern(n);
        const QByteArray unkeyed = encipherWith(QString(), plain);
        const QByteArray keyed = encipherWith(QStringLiteral("secret"), plain);
        EXPECT_EQ(decipherWith(QString(), unkeyed), plain) << n;
        EXPECT_FALSE(decipherWith(QStringLiteral("secret"), unkeyed)) << n;
        EXPECT_FALSE(decipherWith(QString(), keyed)) << n;
        EXPECT_FALSE(decipherWith(QStringLiteral("Secret"), keyed)) << n;
        EXPECT_EQ(decipherWith(QStringLiteral("secret"), keyed), plain) << n;
        EXPECT_NE(unkeyed.mid(16), keyed.mid(16));
    }
}

// The name block adds 264 bytes and sets byte 3 to 1: 300 plain bytes pad to 304, which gives 16 +
// 264 + 304. After decipher returns, the reader keeps the name it found along with mode 1.
TEST(Container, NameBlockIsRememberedAndWrittenAgain) {
    TBFH writer;
    writer.setKeyword(QStringLiteral("pw"));
    writer.setName(ContainerName{"C:\\TESTS\\MATH.QXA", 0x11223344, 0x55667788});
    const QByteArray plain = pattern(300);
    QByteArray file = writer.encipher(plain);
    EXPECT_EQ(file.size(), 16 + 264 + 304);
    EXPECT_EQ(file[3], char(1));

    TBFH reader;
    reader.setKeyword(QStringLiteral("pw"));
    ASSERT_TRUE(reader.decipher(file));
    EXPECT_EQ(file, plain);
    EXPECT_EQ(reader.mode(), 1);
    ASSERT_TRUE(reader.name());
    EXPECT_EQ(reader.name()->name, QByteArray("C:\\TESTS\\MATH.QXA"));
    EXPECT_EQ(reader.name()->value2, 0x55667788u);
    // The same instance writes mode 1 again; a fresh key check clears the name.
    EXPECT_EQ(reader.encipher(plain)[3], char(1));
    reader.checkKey(encipherWith(QStringLiteral("pw"), plain).constData(), 400);
    EXPECT_FALSE(reader.name());
}

// Builds a legacy (mode 0) container by hand.
QByteArray legacyContainer(const QByteArray& keyword, const QByteArray& name,
                           const QByteArray& plain) {
    Blowfish bf;
    bf.setKey(keyword);
    // The 264-byte plain block holds the name ending in NUL, filler 0x5A, and two 32-bit values at
    // 256 and 260, which the reader gives back as the ContainerName's last two fields.
    QByteArray block(264, '\x5A');
    block.replace(0, name.size() + 1, name + '\0');
    auto* b = reinterpret_cast<unsigned char*>(block.data());
    storeU32(b + 256, 7);
    storeU32(b + 260, 9);
    // The check is the raw CRC of the plain block, taken before it is encrypted.
    const uint32_t check = crc32Raw(0, b, 264);
    const uint32_t iv[2] = {0xDEADBEEF, 0x01020304};
    uint32_t chain[2] = {iv[0], iv[1]};
    bf.encryptCbc(b, 264, chain);
    QByteArray data = plain;
    // There are always 1..8 padding bytes: 700 % 8 is 4, so the four bytes 1, 2, 3, 4 follow the
    // data.
    const int pad = 8 - int(plain.size() % 8);
    for (int i = 1; i <= pad; ++i) data.append(char(i));
    // The chain is reset, so the data starts from the same initial vector as the block instead of
    // going on from the block's last cipher block.
    chain[0] = iv[0];
    chain[1] = iv[1];
    bf.encryptCbc(reinterpret_cast<unsigned char*>(data.data()), size_t(data.size()), chain);
    // The layout is 4-byte magic with mode 0, the block, the check, then the two vector words, so
    // 280 bytes come before the data.
    QByteArray file("QXA\x00", 4);
    file.append(block);
    putU32(file, check);
    putU32(file, iv[0]);
    putU32(file, iv[1]);
    return file + data;
}

TEST(Container, ReadsLegacyMode) {
    const QByteArray plain = pattern(700);
    QByteArray file = legacyContainer("old", "LEGACY", plain);
    TBFH wrong;
    wrong.setKeyword(QStringLiteral("new"));
    EXPECT_FALSE(wrong.checkKey(file.constData(), file.size()));
    TBFH c;
    c.setKeyword(QStringLiteral("old"));
    ASSERT_TRUE(c.decipher(file));
    EXPECT_EQ(file, plain);
    EXPECT_EQ(c.mode(), 0);
    EXPECT_EQ(c.name(), (ContainerName{"LEGACY", 7, 9}));
}

// The mode-1 case keeps only 100 bytes after the magic, short of 288 = 16 + 264 + 8, which is the
// header, the name block and one block of padding.
TEST(Container, StructuralProblemsAreNamed) {
    const QByteArray good = encipherWith(QString(), pattern(400));
    struct Case {
        QByteArray file;
        const char* mentions;
    } cases[] = {
        {good.left(10), "shorter than"},
        {QByteArray("ZZZ") + good.mid(3), "bad magic"},
        {good.left(3) + '\x07' + good.mid(4), "unknown container mode 7"},
        {good.left(good.size() - 3), "not a whole number of 8-byte blocks"},
        {good.left(3) + '\x01' + good.mid(4, 100), "needs at least 288 bytes"},
    };
    for (const Case& c : cases) {
        const QString problem = TBFH::headerProblem(c.file.constData(), c.file.size());
        EXPECT_TRUE(problem.contains(QLatin1String(c.mentions)))
            << c.mentions << ": " << problem.toStdString();
    }
    EXPECT_TRUE(TBFH::headerProblem(good.constData(), good.size()).isEmpty());

    // A sound file with the wrong keyword also throws. A file cut short throws a Format error
    // whose message names the file.
    QByteArray file = good;
    EXPECT_THROW(decipherDatabase(file, QStringLiteral("x"), QStringLiteral("f")), Error);
    file = good.left(good.size() - 3);
    try {
        decipherDatabase(file, QString(), QStringLiteral("f.qxa"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::Format);
        EXPECT_TRUE(e.message().contains(QStringLiteral("f.qxa")));
    }
}

QByteArray zlibOf(const QByteArray& data) {
    QByteArray out;
    {
        DeflateSink sink(out);
        sink.write(data);
        sink.finish();
    }
    return out;
}

// Inflating to fewer or more bytes than expected is a SizeMismatch whose message gives the actual
// and expected counts, while damage to the stream itself is a Format error.
TEST(Inflate, ExactSizeMismatchAndDamage) {
    const QByteArray data = pattern(100000);
    const QByteArray z = zlibOf(data);
    EXPECT_EQ(z.left(2), QByteArray("\x78\x01"));  // zlib header of level 1
    EXPECT_EQ(inflateExact(z.constData(), z.size(), data.size(), 0), data);

    // Returns the thrown Error, or a Usage error when nothing is thrown, so every kind check below
    // then fails.
    const auto errorOf = [](const QByteArray& zz, qint64 expected) {
        try {
            inflateExact(zz.constData(), zz.size(), expected, 24);
        } catch (const Error& e) {
            return e;
        }
        return Error(Error::Kind::Usage, QStringLiteral("no error"));
    };
    Error more = errorOf(z, data.size() + 5);
    EXPECT_EQ(more.kind(), Error::Kind::SizeMismatch);
    EXPECT_EQ(more.textId(), ids::shared::SizeMismatch);
    EXPECT_TRUE(more.message().startsWith(
        QStringLiteral("Decompression Error. Size Mismatch (100000 of 100005).")));
    EXPECT_EQ(errorOf(z, 10).kind(), Error::Kind::SizeMismatch);
    // A stream cut short is damaged data: whole-buffer inflation cannot tell how much of
    // it was good.
    EXPECT_EQ(errorOf(z.left(z.size() / 2), data.size()).kind(), Error::Kind::Format);
    EXPECT_EQ(errorOf(QByteArray("\x78"), 0).kind(), Error::Kind::Format);
    EXPECT_EQ(errorOf(QByteArray("\x78\x02") + z.mid(2), data.size()).kind(),
              Error::Kind::Format);  // header check
    EXPECT_EQ(errorOf(QByteArray("\x78\x20") + z.mid(2), data.size()).kind(),
              Error::Kind::Format);  // asks for a preset dictionary
    QByteArray broken = z;
    broken[2] = char(0xFF);  // an invalid deflate block type
    EXPECT_EQ(errorOf(broken, data.size()).kind(), Error::Kind::Format);
    // A negative expected size is refused as a Format error, not as a mismatch.
    EXPECT_EQ(errorOf(z, -1).kind(), Error::Kind::Format);
    // An absurd size field costs no more memory than the data can inflate to.
    EXPECT_EQ(errorOf(z, qint64(1) << 60).kind(), Error::Kind::SizeMismatch);
    EXPECT_EQ(errorOf(z, std::numeric_limits<qint64>::max()).kind(), Error::Kind::SizeMismatch);
}

TEST(Inflate, ChecksumsAgreeWithZlib) {
    // The legacy header sums with the bare register; both forms must stay the standard
    // CRC-32 that other writers of these files computed.
    std::mt19937 rng(3);
    // Random bytes from a fixed seed, so a failing size repeats from run to run.
    for (qsizetype n : {0, 1, 15, 16, 255, 5553, 70001}) {
        QByteArray data(n, '\0');
        for (auto& c : data) c = char(rng());
        const auto* b = reinterpret_cast<const Bytef*>(data.constData());
        EXPECT_EQ(crc32(data.constData(), size_t(n)), uint32_t(::crc32(0, b, uInt(n)))) << n;
        // Raw from 0: the standard sum with its inversions undone.
        const uint32_t raw = crc32Raw(0, data.constData(), size_t(n));
        EXPECT_EQ(raw, ~uint32_t(::crc32(0xFFFFFFFFul, b, uInt(n)))) << n;
    }
}

// Each input goes through one sink in pieces, and uncompress must read the output back to the same
// bytes.
TEST(Inflate, DeflateSinkWritesLevelOneZlibStreamsThatZlibReads) {
    std::mt19937 rng(5);
    QByteArray noise(200000, '\0');
    for (auto& c : noise) c = char(rng() % 7 == 0 ? rng() : 'a' + rng() % 3);
    for (const QByteArray& data : {QByteArray(), QByteArray("x"), pattern(100000), noise}) {
        // Written in pieces of every size, after bytes already in the buffer.
        QByteArray got("head");
        DeflateSink sink(got);
        // Piece sizes run 1, 8, 57, 400, 2801, 1606, ..., so the sink gets tiny and large writes
        // alike. Output is appended after the four bytes already there, and uncompress reads it
        // from offset 4.
        for (qsizetype at = 0, piece = 1; at < data.size();
             at += piece, piece = piece * 7 % 9001 + 1) {
            sink.write(data.constData() + at, std::min(piece, data.size() - at));
        }
        sink.finish();
        // totalIn counts the bytes given to the sink, not the compressed output.
        EXPECT_EQ(sink.totalIn(), data.size());
        ASSERT_TRUE(got.startsWith("head\x78\x01")) << data.size();  // fastest level
        uLongf len = uLongf(data.size());
        QByteArray back(data.size(), '\0');
        ASSERT_EQ(
            uncompress(reinterpret_cast<Bytef*>(back.data()), &len,
                       reinterpret_cast<const Bytef*>(got.constData() + 4), uLong(got.size() - 4)),
            Z_OK);
        EXPECT_EQ(back, data);
    }
}

// The compression library's memory, granted a set number of times and then refused,
// while one exists.
class RationedDeflateMemory {
public:
    // The count is static so the plain allocator functions can reach it, which allows one live
    // ration at a time. The destructor clears the allocator with an empty setting.
    explicit RationedDeflateMemory(int grants) {
        left_ = grants;
        setDeflateAllocator({&alloc, &release});
    }
    ~RationedDeflateMemory() { setDeflateAllocator({}); }
    RationedDeflateMemory(const RationedDeflateMemory&) = delete;
    RationedDeflateMemory& operator=(const RationedDeflateMemory&) = delete;

private:
    // Returns null once the grants are spent. Each grant is one malloc.
    static void* alloc(size_t size) {
        if (left_ <= 0)
            return nullptr;
        --left_;
        return std::malloc(size);
    }
    static void release(void* address) { std::free(address); }
    static inline int left_ = 0;
};

// Every case gets zero grants, so each must fail with a Resources error saying "Not enough
// memory", not with the Format error that damaged data gives.
TEST(Inflate, CompressionWithoutMemoryIsNotDamagedData) {
    const QByteArray data = pattern(100000);
    const QByteArray z = zlibOf(data);
    // A question table larger than the reader's first helping.
    TestDatabase db;
    db.questions.setValue(db.questions.appendRecord(), qfield::container(0),
                          Value::bytes(pattern(600000)));
    const QByteArray file = db.encode(QStringLiteral("pw"), CodePage::get(1252));

    // The library takes its state when a compressor or decompressor is made, and nothing
    // later.
    const struct {
        const char* what;
        int grants;
        std::function<void()> work;
    } cases[] = {
        {"deflate start", 0,
         [] {
             QByteArray out;
             DeflateSink sink(out);
         }},
        {"inflate start", 0,
         [&] { InflatingSource source(z.constData(), z.size(), data.size(), 24); }},
        {"test database written", 0,
         [&] { TestDatabase().encode(QStringLiteral("pw"), CodePage::get(1252)); }},
        {"test database read", 0,
         [&] { TestDatabase::decode(file, QStringLiteral("pw"), CodePage::get(1252)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop, so the allocator is reset after each case and before the final
        // decode.
        const RationedDeflateMemory ration(c.grants);
        try {
            c.work();
            ADD_FAILURE() << "worked without memory";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Kind::Resources) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QLatin1String("Not enough memory")))
                << e.message().toStdString();
        }
    }
    // With its memory back, the same file reads.
    EXPECT_EQ(TestDatabase::decode(file, QStringLiteral("pw"), CodePage::get(1252))
                  .questions.recordCount(),
              1);
}

// The last four bytes of a zlib stream are its Adler-32 check. Flipping one bit in each in turn
// must be reported as an incorrect data check after all 300000 bytes were inflated, naming the
// payload offset 24 given to inflateExact.
TEST(Inflate, DamagedCheckValueIsReportedAsSuch) {
    const QByteArray data = pattern(300000);
    const QByteArray z = zlibOf(data);
    for (int i = 1; i <= 4; ++i) {
        QByteArray broken = z;
        broken[broken.size() - i] = char(broken[broken.size() - i] ^ 0x10);
        try {
            inflateExact(broken.constData(), broken.size(), data.size(), 24);
            ADD_FAILURE() << "accepted a wrong check value";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Kind::Format);
            EXPECT_EQ(
                e.message(),
                QStringLiteral("Damaged compressed data in the zlib stream at payload offset 24: "
                               "incorrect data check (after 300000 of 300000 bytes)"));
        }
    }
}

}  // namespace
}  // namespace qx
