/*
 * Tests the LZHUF decoder and the "@LHC" container. The tables are checked at the edges of each
 * prefix run, and the first symbols of the starting tree are checked as worked out by hand.
 * Streams from the independent lzhufEncode helper must decode back to their input. Cut or
 * mis-sized streams must fail with SizeMismatch naming the offset, and partial output must be a
 * prefix of the data. The container must refuse a missing magic, a short header and a wrong CRC-32
 * with the expected text ids.
 */
#include "core/legacy/lzhuf.h"

#include "core/base/error.h"
#include "core/legacy/lhc_container.h"
#include "core/legacy/testing/old_file_writer.h"
#include "strings/ids/text_ids.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace qx {
namespace {

using testing::lzhufEncode;

TEST(Lzhuf, PositionTablesFollowTheirRule) {
    struct Case {
        int i, code, length;
    };
    // The first and last i of each run, e.g. 79 ends the 4-bit run with code 3 and 80 starts the
    // 5-bit run with code 4.
    const Case cases[] = {{0, 0, 3},    {31, 0, 3},   {32, 1, 4},   {47, 1, 4},   {79, 3, 4},
                          {80, 4, 5},   {143, 11, 5}, {144, 12, 6}, {191, 23, 6}, {192, 24, 7},
                          {239, 47, 7}, {240, 48, 8}, {255, 63, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(lzhuf::positionCode(c.i), c.code) << c.i;
        EXPECT_EQ(lzhuf::positionLength(c.i), c.length) << c.i;
    }
}

// Worked out by hand from the starting tree: the root's first child chain 624, 620, 612,
// 596, 564, 500, 372 ends at node 116, whose children are the leaves of 't' and 'u'.
TEST(Lzhuf, FirstSymbolOfTheStartingTree) {
    // The walk reads all eight bits of the byte. 0x00 and 0x01 differ only in the last bit, which
    // picks between the two leaves of node 116.
    EXPECT_EQ(lzhuf::decode("\x00", 1, 1, 0, QStringLiteral("s")), QByteArray("t"));
    EXPECT_EQ(lzhuf::decode("\x01", 1, 1, 0, QStringLiteral("s")), QByteArray("u"));
}

QByteArray randomBytes(qsizetype n, quint32 seed) {
    // Seeded, so the random data and its stream are the same on every run.
    QRandomGenerator g(seed);
    QByteArray b(n, '\0');
    for (qsizetype i = 0; i < n; ++i) b[i] = char(g.bounded(256));
    return b;
}

TEST(Lzhuf, DecodesWhatAnIndependentEncoderWrote) {
    QByteArray text;
    for (int i = 0; i < 3000; ++i) text += "Question " + QByteArray::number(i % 37) + " answer; ";
    QByteArray runs(70000, 'x');  // copies of the longest kind, overlapping themselves
    QByteArray mixed;
    for (int i = 0; i < 40; ++i) mixed += randomBytes(900, quint32(i)) + QByteArray(200, char(i));
    const struct Case {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"empty", {}},
        {"one byte", "A"},
        {"spaces from the preset ring", QByteArray(100, ' ')},
        {"text", text},
        {"long runs", runs},
        {"random (tree rebuilt several times)", randomBytes(120000, 7)},
        {"random and runs across the window", mixed},
    };
    for (const Case& c : cases) {
        const QByteArray stream = lzhufEncode(c.data);
        // The base offset of 12, as inside a container, only changes the offsets in messages.
        EXPECT_EQ(lzhuf::decode(stream.constData(), stream.size(), c.data.size(), 12,
                                QStringLiteral("s")),
                  c.data)
            << c.name;
    }
}

// Returns the message of the Error that f throws, and its kind when asked for. When f does not
// throw, the text "(no error)" makes any contains check fail.
QString messageOf(const std::function<void()>& f, Error::Kind* kind = nullptr) {
    try {
        f();
    } catch (const Error& e) {
        if (kind)
            *kind = e.kind();
        return e.message();
    }
    return QStringLiteral("(no error)");
}

TEST(Lzhuf, DamagedStreamsAreErrorsNamingTheOffset) {
    QByteArray text;
    for (int i = 0; i < 500; ++i) text += "line " + QByteArray::number(i) + "\n";
    const QByteArray stream = lzhufEncode(text);
    const auto decode = [](const QByteArray& s, qint64 expected) {
        // The closure holds its own copy of the stream, so it stays valid after the lambda
        // returns.
        return [s, expected] {
            lzhuf::decode(s.constData(), s.size(), expected, 12, QStringLiteral("\"x.qxa\""));
        };
    };
    Error::Kind kind{};
    QString m = messageOf(decode(stream.left(stream.size() - 3), text.size()), &kind);
    EXPECT_EQ(kind, Error::Kind::SizeMismatch);
    EXPECT_TRUE(m.startsWith(QStringLiteral("Decompression Error: Size Mismatch !")))
        << m.toStdString();
    // With the last 3 bytes cut off, the stream ends at 12 + its shortened size within the
    // enclosing data.
    EXPECT_TRUE(m.contains(QStringLiteral("ends early at offset %1").arg(12 + stream.size() - 3)))
        << m.toStdString();

    // A stored size beyond what the stream holds: no allocation of that size, an error.
    m = messageOf(decode(stream, 0x7FFFFFFF));
    EXPECT_TRUE(m.contains(QStringLiteral("ends early"))) << m.toStdString();
    m = messageOf(decode(stream, -5));
    EXPECT_TRUE(m.contains(QStringLiteral("negative"))) << m.toStdString();

    // A stored size that ends inside a copy.
    const QByteArray run(300, 'z');
    const QByteArray runStream = lzhufEncode(run);
    // One byte short of the run, the stream's last copy would cross the stored size, so it is
    // refused before it is written.
    m = messageOf(decode(runStream, 299));
    EXPECT_TRUE(m.contains(QStringLiteral("would run past the stored size 299")))
        << m.toStdString();
    EXPECT_TRUE(m.contains(QStringLiteral("a copy of 59 bytes at offset 21"))) << m.toStdString();
}

TEST(Lzhuf, PartialOutputIsHandedBackOnFailure) {
    const QByteArray text = QByteArray("abcdefgh").repeated(200);
    const QByteArray stream = lzhufEncode(text);
    QByteArray partial;
    // Only half the stream is given, so it ends early after some output.
    EXPECT_THROW(lzhuf::decode(stream.constData(), stream.size() / 2, text.size(), 0,
                               QStringLiteral("s"), &partial),
                 Error);
    EXPECT_FALSE(partial.isEmpty());
    // The bytes handed back are exactly the start of the data, not a guess.
    EXPECT_TRUE(text.startsWith(partial));
}

TEST(LhcContainer, ChecksMagicSizeAndCrc) {
    const QByteArray data = QByteArray("payload ").repeated(100);
    const QByteArray good = testing::lhcContainer(data);
    EXPECT_EQ(lhc::decode(good, QStringLiteral("f")), data);

    struct Case {
        const char* name;
        QByteArray bytes;
        TextId id;
        const char* detail;
    };
    QByteArray badCrc = good;
    // Flipping one bit of the stored CRC leaves the stream intact, so only the CRC check fails.
    badCrc[8] = char(badCrc[8] ^ 0x01);
    QByteArray bigger = good;
    // The data is 800 bytes (0x320), so raising the low byte at offset 4 from 0x20 to 0x21 makes U
    // exactly 801.
    bigger[4] = char(bigger[4] + 1);  // U one more than the stream holds
    const Case cases[] = {
        {"not compressed", "QXA plain payload", ids::converter::NotLzhCompressed, "\"@LHC\""},
        {"empty", {}, ids::converter::NotLzhCompressed, "\"@LHC\""},
        {"header cut", good.left(9), ids::converter::SizeMismatch, "ends at offset 9"},
        {"crc", badCrc, ids::converter::CrcError, "offset 8"},
        {"size beyond the stream", bigger, ids::converter::SizeMismatch, "ends early at offset"},
        {"truncated", good.left(good.size() - 1), ids::converter::SizeMismatch, "ends early"},
    };
    for (const Case& c : cases) {
        try {
            lhc::decode(c.bytes, QStringLiteral("f"));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.textId(), c.id) << c.name;
            EXPECT_TRUE(e.message().contains(QLatin1String(c.detail)))
                << c.name << ": " << e.message().toStdString();
        }
    }
}

}  // namespace
}  // namespace qx
