/*
 * Checks the table stream at byte level and by round trip. valueBytes isolates the encoding of one
 * value by writing a one-field, one-record table and cutting out what lies between the record
 * status and the closing tags. The header, shortText and def helpers assemble streams by hand, so
 * the reader can be fed forms the writer never produces, an older version and malformed data.
 * Errors are checked both for their kind and for a phrase naming what went wrong.
 */
#include "core/table_stream.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qx {
namespace {

using namespace tablestream;

// Code page 1252, so bytes such as 0xE9 have a defined UTF-8 form.
const CodePage& cp1252() { return CodePage::get(1252); }

// The bytes one value takes in a one-field, one-record table: what lies between the
// record status and the record's end tag.
QByteArray valueBytes(FieldType type, const Value& v) {
    Table t({FieldDef::make(QStringLiteral("X"), type, 4096)});
    t.setValue(t.appendRecord(), 0, v);
    // Status 0 makes the status bytes 02 00, which the search below relies on to find where the
    // value starts.
    t.records()[0].status = 0;
    const QByteArray all = tableStreamBytes(t, cp1252());
    // ... tag 1 (records), tag 1 (record), 02 00 (status 0), value, 00, 00
    const qsizetype start = all.lastIndexOf(QByteArray("\x01\x01\x02\x00", 4)) + 4;
    // The two bytes dropped at the end are the record's end tag and the record list's end tag.
    return all.mid(start, all.size() - start - 2);
}

// Each case pairs a value with tag plus little-endian bytes; 200 needs 16 bits because the 8-bit
// form is signed, and -32769 needs 32.
TEST(TableStream, IntegersTakeTheSmallestTag) {
    struct Case {
        int64_t v;
        const char* hex;
    } cases[] = {
        {0, "0200"},         {-5, "02fb"},         {127, "027f"},         {-128, "0280"},
        {128, "038000"},     {200, "03c800"},      {-32768, "030080"},    {32767, "03ff7f"},
        {32768, "0400800000"}, {-32769, "04ff7fffff"}, {230, "03e600"},
        {std::numeric_limits<int32_t>::min(), "0400000080"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(valueBytes(FieldType::Integer, Value::integer(c.v)).toHex(), QByteArray(c.hex)) << c.v;
    }
    EXPECT_EQ(valueBytes(FieldType::Integer, Value()).toHex(), QByteArray("0200"));  // null is 0
    // 2^32 is outside the 32-bit range, so the writer throws instead of truncating.
    EXPECT_THROW(valueBytes(FieldType::Integer, Value::integer(int64_t(1) << 32)), Error);
}

TEST(TableStream, TextTagsFollowLengthAndHighBytes) {
    EXPECT_EQ(valueBytes(FieldType::Blob, Value::bytes("ab")).toHex(), QByteArray("06026162"));
    // 255 is the largest length the one-byte form holds; 256 switches to tag 0x0C with a 32-bit
    // length.
    EXPECT_EQ(valueBytes(FieldType::Blob, Value::bytes(QByteArray(255, 'x'))).left(2).toHex(), QByteArray("06ff"));
    EXPECT_EQ(valueBytes(FieldType::Blob, Value::bytes(QByteArray(256, 'x'))).left(5).toHex(), QByteArray("0c00010000"));
    // A byte of 0x80 or above: tag 20 with the UTF-8 form in the code page (0xE9 = é).
    EXPECT_EQ(valueBytes(FieldType::String, Value::bytes("\xE9")).toHex(), QByteArray("1402000000c3a9"));
    EXPECT_EQ(valueBytes(FieldType::Blob, Value()).toHex(), QByteArray("0600"));  // null is the empty text
}

TEST(TableStream, ExtendedFloatsAreExact) {
    unsigned char b[10];
    // 1.0 gives mantissa 0x8000000000000000 with exponent 0x3FFF, written low byte first.
    encodeExtended(1.0L, b);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(b), 10).toHex(), QByteArray("0000000000000080ff3f"));
    encodeExtended(-2.5L, b);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(b), 10).toHex(), QByteArray("00000000000000a000c0"));
    // Covers both zeros, an inexact fraction, the smallest normal, the smallest denormal, the
    // largest value and infinity.
    const long double values[] = {0.0L, -0.0L, 1.0L / 3.0L, 10.0L / 1440.0L, 45000.75L,
                                  std::numeric_limits<long double>::min(),
                                  std::numeric_limits<long double>::denorm_min(),
                                  std::numeric_limits<long double>::max(),
                                  std::numeric_limits<long double>::infinity()};
    for (long double v : values) {
        encodeExtended(v, b);
        const long double back = decodeExtended(b);
        EXPECT_EQ(back, v);
        // Checked separately because -0.0 compares equal to 0.0.
        EXPECT_EQ(std::signbit(back), std::signbit(v));
    }
    encodeExtended(std::numeric_limits<long double>::quiet_NaN(), b);
    // NaN never compares equal, so only its NaN-ness is checked.
    EXPECT_TRUE(std::isnan(decodeExtended(b)));
}

Table sampleTable() {
    Table t({FieldDef::make(QStringLiteral("Id"), FieldType::Integer),
             FieldDef::make(QStringLiteral("Name"), FieldType::String, 20),
             FieldDef::make(QStringLiteral("Flag"), FieldType::Boolean),
             FieldDef::make(QStringLiteral("When"), FieldType::Date),
             FieldDef::make(QStringLiteral("Ratio"), FieldType::Float),
             FieldDef::make(QStringLiteral("Data"), FieldType::ParadoxOle)});
    // All 256 byte values, so the blob has high bytes and goes through the UTF-8 path on writing
    // and back on reading.
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i) all[i] = char(i);
    // The second row holds null or zero values to check the null rules survive a round trip.
    const Value rows[][6] = {
        {Value::integer(-70000), Value::bytes("Zoë\xE9"), Value::boolean(true), Value::real(45000),
         Value::real(1.0L / 3.0L), Value::bytes(all)},
        {Value::integer(0), Value(), Value::boolean(false), Value(), Value::real(0), Value()},
    };
    for (const auto& row : rows) {
        const int r = t.appendRecord();
        for (int f = 0; f < 6; ++f) t.setValue(r, f, row[f]);
    }
    t.records()[0].status = 1;
    return t;
}

TEST(TableStream, RoundTripKeepsDefinitionsValuesAndStatus) {
    const Table t = sampleTable();
    const QByteArray bytes = tableStreamBytes(t, cp1252());
    // Signature, then the version 230 as a 16-bit integer tag.
    EXPECT_EQ(bytes.left(7), QByteArray("TPF0\x03\xE6\x00", 7));
    const Table back = readTableStream(bytes, cp1252());
    EXPECT_EQ(back, t);
    EXPECT_EQ(back.records()[0].status, 1);
    EXPECT_EQ(back.records()[1].status, 2);
    EXPECT_EQ(back.fields()[1].displayWidth, 20);
    EXPECT_EQ(back.fields()[2].displayWidth, 5);
    // Writing what was read gives the same bytes.
    EXPECT_EQ(tableStreamBytes(back, cp1252()), bytes);
}

TEST(TableStream, NullRulesOnReading) {
    Table t({FieldDef::make(QStringLiteral("T"), FieldType::Time), FieldDef::make(QStringLiteral("N"), FieldType::Integer),
             FieldDef::make(QStringLiteral("S"), FieldType::String, 5)});
    const int r = t.appendRecord();
    // A zero time is stored as 0.0, which the reader turns into null.
    t.setValue(r, 0, Value::real(0));           // a zero time is how null is stored
    t.setValue(r, 2, Value::bytes(QByteArray()));
    const Table back = readTableStream(tableStreamBytes(t, cp1252()), cp1252());
    EXPECT_TRUE(back.value(0, 0).isNull());
    EXPECT_EQ(back.value(0, 1), Value::integer(0));  // integers have no null
    EXPECT_TRUE(back.value(0, 2).isNull());
}

// Hand-written streams in the forms other writers produce.
QByteArray header(const QByteArray& fieldDefs, int version = 230) {
    // Builds signature, version, field list, the given definitions, the list's end tag and an
    // empty index list.
    QByteArray b("TPF0");
    if (version == 230) b += QByteArray("\x03\xE6\x00", 3);
    else b += QByteArray("\x03", 1) + char(version & 0xFF) + char(version >> 8);
    return b + '\x01' + fieldDefs + QByteArray("\x00\x01\x00", 3);
}

QByteArray shortText(const char* s) {
    QByteArray b;
    // Tag 6 with a one-byte length, the short text form.
    b.append(char(6)).append(char(strlen(s))).append(s);
    return b;
}

QByteArray def(const char* name, const char* type) {
    // Items follow the order the reader expects: name, type, size, display name, edit mask,
    // display width, required, read-only.
    return shortText(name) + shortText(type) + QByteArray("\x02\x00", 2)  // size
           + shortText(name)                                          // display name
           + QByteArray("\x06\x00\x02\x0A\x08\x08", 6);  // mask, width, required, read-only
}

TEST(TableStream, ReadsOtherWritersForms) {
    // Tags 18 (UTF-16), 19 (64-bit integer as a float), 20, 4 for a small integer, and
    // a version below 230 whose records are plain runs of values.
    const QByteArray defs = def("N", "Integer") + def("F", "Float") + def("S", "String");
    // With version 200 the records carry no status and no record list, so the values follow one
    // another directly.
    QByteArray records("\x01", 1);
    records += QByteArray("\x04\x05\x00\x00\x00", 5);               // 5 as tag 4
    // 2^32 as eight little-endian bytes, too large for 32 bits.
    records += QByteArray("\x13\x00\x00\x00\x00\x01\x00\x00\x00", 9); // 2^32 as tag 19
    records += QByteArray("\x12\x02\x00\x00\x00\x16\x04\x4F\x00", 9); // "ЖO" as UTF-16
    records += QByteArray("\x00", 1);
    const QByteArray old = header(defs, 200) + records;
    // Code page 1251 holds the Cyrillic letter, so the wide text converts to single bytes.
    const Table t = readTableStream(old, CodePage::get(1251));
    ASSERT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.value(0, 0), Value::integer(5));
    EXPECT_EQ(t.value(0, 1).toReal(), 4294967296.0L);
    EXPECT_EQ(t.value(0, 2).toBytes(), QByteArray("\xC6O"));
    // No status is stored in this form, and the record's status reads as 0.
    EXPECT_EQ(t.records()[0].status, 0);
}

TEST(TableStream, FormatErrorsSayWhatAndWhere) {
    const QByteArray defs = def("Points", "Integer");
    struct Case {
        QByteArray bytes;
        const char* mentions;
    } cases[] = {
        {QByteArray("TPX0\x03\xE6\x00"), "Invalid stream format"},
        {header(def("Pic", "Foo")), "Unknown field type (Foo)"},
        {header(def("C", "Cursor")), "Unknown field type (Cursor)"},
        {header(defs) + QByteArray("\x01\x01\x02\x00\x06\x01x\x00\x00", 9), "field Points: expected an integer, found tag 6"},
        {header(defs) + QByteArray("\x01\x01\x02\x00\x02\x01\x02\x02\x00\x00", 10), "more values than fields"},
        {header(def("B", "Blob")) + QByteArray("\x01\x01\x02\x00\x0C\xFF\xFF\xFF\x7F", 9), "needs 2147483647 bytes"},
        {header(defs) + QByteArray("\x01\x01\x02\x00", 4), "ends at offset"},
        {header(def("S", "String")) + QByteArray("\x01\x01\x02\x00\x14\x01\x00\x00\x00\xFF\x00\x00", 12), "malformed UTF-8"},
    };
    for (const Case& c : cases) {
        try {
            // The name "q" becomes the prefix of each message.
            readTableStream(c.bytes, cp1252(), QStringLiteral("q"));
            ADD_FAILURE() << "accepted: " << c.mentions;
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Kind::Format);
            EXPECT_TRUE(e.message().contains(QLatin1String(c.mentions)))
                << c.mentions << " / " << e.message().toStdString();
        }
    }
}

TEST(TableStream, EveryTruncationFailsCleanly) {
    const QByteArray bytes = tableStreamBytes(sampleTable(), cp1252());
    // Every prefix shorter than the full stream must throw an Error, whichever item it cuts
    // through.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        EXPECT_THROW(readTableStream(bytes.constData(), n, cp1252()), Error) << n;
    }
}

}  // namespace
}  // namespace qx
