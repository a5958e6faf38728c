/*
 * Tests for the table stream writer and reader: which tag each value takes, x87 extended floats,
 * round trips, null rules, forms other writers produce, error messages, truncation, and deflated
 * database payloads read with texts copied or shared. Small helpers build streams by hand
 * (`header`, `def`, `shortText`, `utf8Text`, `twoTextRecord`) or wrap a stream as a payload
 * (`payloadOf`). `scanTableStream` is checked against `readTableStream` by comparing the messages
 * each gives for the same bytes. `expectSameAsCopied` requires `TextStorage::Shared` to give the
 * same errors, tables and rewritten bytes as `TextStorage::Copied`.
 */
#include "core/format/table_stream.h"

#include "core/base/error.h"
#include "core/format/stream_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qx {
namespace {

using namespace tablestream;

const CodePage& cp1252() {
    return CodePage::get(1252);
}

// The bytes one value takes in a one-field, one-record table: what lies between the
// record status and the record's end tag.
QByteArray valueBytes(FieldType type, const Value& v) {
    // A field size of 4096 lets long texts fit. Status 0 makes the record start with the bytes
    // searched for below.
    Table t({FieldDef::make(QStringLiteral("X"), type, 4096)});
    t.setValue(t.appendRecord(), 0, v);
    t.records()[0].status = 0;
    // For Value::integer(0) the stream ends "... 01 01 02 00 02 00 00 00", so the slice below is
    // "02 00": the record's end tag and the records list's end tag are cut off.
    const QByteArray all = tableStreamBytes(t, cp1252());
    // ... tag 1 (records), tag 1 (record), 02 00 (status 0), value, 00, 00
    const qsizetype start = all.lastIndexOf(QByteArray("\x01\x01\x02\x00", 4)) + 4;
    return all.mid(start, all.size() - start - 2);
}

// Each value takes the smallest of tag 2 (int8), 3 (int16) or 4 (int32), written little-endian.
// For example, 200 does not fit in int8, so it becomes 03 c8 00, and -32769 becomes tag 4 with ff
// 7f ff ff.
TEST(TableStream, IntegersTakeTheSmallestTag) {
    struct Case {
        int64_t v;
        const char* hex;
    } cases[] = {
        {0, "0200"},           {-5, "02fb"},
        {127, "027f"},         {-128, "0280"},
        {128, "038000"},       {200, "03c800"},
        {-32768, "030080"},    {32767, "03ff7f"},
        {32768, "0400800000"}, {-32769, "04ff7fffff"},
        {230, "03e600"},       {std::numeric_limits<int32_t>::min(), "0400000080"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(valueBytes(FieldType::Integer, Value::integer(c.v)).toHex(), QByteArray(c.hex))
            << c.v;
    }
    EXPECT_EQ(valueBytes(FieldType::Integer, Value()).toHex(), QByteArray("0200"));  // null is 0
    // A value of 2^32 needs more than 32 bits, so the writer throws rather than truncate it.
    EXPECT_THROW(valueBytes(FieldType::Integer, Value::integer(int64_t(1) << 32)), Error);
}

// Tag 6 carries a one-byte length, so 255 bytes still fit it. At 256 bytes the text switches to
// tag 12 with a four-byte length (00 01 00 00).
TEST(TableStream, TextTagsFollowLengthAndHighBytes) {
    EXPECT_EQ(valueBytes(FieldType::Blob, Value::bytes("ab")).toHex(), QByteArray("06026162"));
    EXPECT_EQ(valueBytes(FieldType::Blob, Value::bytes(QByteArray(255, 'x'))).left(2).toHex(),
              QByteArray("06ff"));
    EXPECT_EQ(valueBytes(FieldType::Blob, Value::bytes(QByteArray(256, 'x'))).left(5).toHex(),
              QByteArray("0c00010000"));
    // A byte of 0x80 or above: tag 20 with the UTF-8 form in the code page (0xE9 = é).
    EXPECT_EQ(valueBytes(FieldType::String, Value::bytes("\xE9")).toHex(),
              QByteArray("1402000000c3a9"));
    EXPECT_EQ(valueBytes(FieldType::Blob, Value()).toHex(),
              QByteArray("0600"));  // null is the empty text
}

TEST(TableStream, ExtendedFloatsAreExact) {
    unsigned char b[10];
    // 1.0 has mantissa 0x8000000000000000 (the explicit integer bit) and biased exponent 0x3FFF.
    // -2.5 = -1.25 * 2^1 has mantissa 0xA000000000000000 and sign plus exponent 0xC000.
    encodeExtended(1.0L, b);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(b), 10).toHex(),
              QByteArray("0000000000000080ff3f"));
    encodeExtended(-2.5L, b);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(b), 10).toHex(),
              QByteArray("00000000000000a000c0"));
    // The values include -0.0, subnormal, largest and infinite values. signbit is checked as well
    // because -0.0 compares equal to 0.0.
    const long double values[] = {0.0L,
                                  -0.0L,
                                  1.0L / 3.0L,
                                  10.0L / 1440.0L,
                                  45000.75L,
                                  std::numeric_limits<long double>::min(),
                                  std::numeric_limits<long double>::denorm_min(),
                                  std::numeric_limits<long double>::max(),
                                  std::numeric_limits<long double>::infinity()};
    for (long double v : values) {
        encodeExtended(v, b);
        const long double back = decodeExtended(b);
        EXPECT_EQ(back, v);
        EXPECT_EQ(std::signbit(back), std::signbit(v));
    }
    // NaN never equals itself, so only its NaN-ness is checked.
    encodeExtended(std::numeric_limits<long double>::quiet_NaN(), b);
    EXPECT_TRUE(std::isnan(decodeExtended(b)));
}

// One field of each type. The first row has high-byte text and a blob holding all 256 byte values;
// the second row is mostly nulls. Several tests share this table.
Table sampleTable() {
    Table t({FieldDef::make(QStringLiteral("Id"), FieldType::Integer),
             FieldDef::make(QStringLiteral("Name"), FieldType::String, 20),
             FieldDef::make(QStringLiteral("Flag"), FieldType::Boolean),
             FieldDef::make(QStringLiteral("When"), FieldType::Date),
             FieldDef::make(QStringLiteral("Ratio"), FieldType::Float),
             FieldDef::make(QStringLiteral("Data"), FieldType::ParadoxOle)});
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i) all[i] = char(i);
    const Value rows[][6] = {
        {Value::integer(-70000), Value::bytes("Zoë\xE9"), Value::boolean(true), Value::real(45000),
         Value::real(1.0L / 3.0L), Value::bytes(all)},
        {Value::integer(0), Value(), Value::boolean(false), Value(), Value::real(0), Value()},
    };
    for (const auto& row : rows) {
        const int r = t.appendRecord();
        for (int f = 0; f < 6; ++f) t.setValue(r, f, row[f]);
    }
    // Only the first record's status is set. The round-trip test expects the second to read back
    // as 2.
    t.records()[0].status = 1;
    return t;
}

TEST(TableStream, RoundTripKeepsDefinitionsValuesAndStatus) {
    const Table t = sampleTable();
    const QByteArray bytes = tableStreamBytes(t, cp1252());
    // The version 230 is above 127, so it takes tag 3: 03 e6 00.
    EXPECT_EQ(bytes.left(7), QByteArray("TPF0\x03\xE6\x00", 7));
    const Table back = readTableStream(bytes, cp1252());
    EXPECT_EQ(back, t);
    EXPECT_EQ(back.records()[0].status, 1);
    EXPECT_EQ(back.records()[1].status, 2);
    // These display widths come from FieldDef::make: the String field's size 20, and 5 for the
    // Boolean field.
    EXPECT_EQ(back.fields()[1].displayWidth, 20);
    EXPECT_EQ(back.fields()[2].displayWidth, 5);
    // Writing what was read gives the same bytes.
    EXPECT_EQ(tableStreamBytes(back, cp1252()), bytes);
}

// A zero time reads back as null and an empty string reads back as null, but an integer 0 stays a
// non-null 0.
TEST(TableStream, NullRulesOnReading) {
    Table t({FieldDef::make(QStringLiteral("T"), FieldType::Time),
             FieldDef::make(QStringLiteral("N"), FieldType::Integer),
             FieldDef::make(QStringLiteral("S"), FieldType::String, 5)});
    const int r = t.appendRecord();
    t.setValue(r, 0, Value::real(0));  // a zero time is how null is stored
    t.setValue(r, 2, Value::bytes(QByteArray()));
    const Table back = readTableStream(tableStreamBytes(t, cp1252()), cp1252());
    EXPECT_TRUE(back.value(0, 0).isNull());
    EXPECT_EQ(back.value(0, 1), Value::integer(0));  // integers have no null
    EXPECT_TRUE(back.value(0, 2).isNull());
}

// Hand-written streams in the forms other writers produce.
QByteArray header(const QByteArray& fieldDefs, int version = 230) {
    // 230 is spelt out as 03 e6 00. Other versions are split into low and high byte: 200 gives 03
    // c8 00. The stream then continues with field definitions in a list, the end tag, and an empty
    // index list ("01 00"). Records are appended by the caller.
    QByteArray b("TPF0");
    if (version == 230)
        b += QByteArray("\x03\xE6\x00", 3);
    else
        b += QByteArray("\x03", 1) + char(version & 0xFF) + char(version >> 8);
    return b + '\x01' + fieldDefs + QByteArray("\x00\x01\x00", 3);
}

QByteArray shortText(const char* s) {
    QByteArray b;
    // The length is a single byte, so this helper is only fit for texts up to 255 bytes.
    b.append(char(6)).append(char(strlen(s))).append(s);
    return b;
}

QByteArray def(const char* name, const char* type) {
    // One stored definition in field order: name, type name, size as int8 0, display name, empty
    // edit mask, display width 10, and false for both required and read-only.
    return shortText(name) + shortText(type) + QByteArray("\x02\x00", 2)  // size
           + shortText(name)                                              // display name
           + QByteArray("\x06\x00\x02\x0A\x08\x08", 6);  // mask, width, required, read-only
}

TEST(TableStream, ReadsOtherWritersForms) {
    // Tags 18 (UTF-16), 19 (64-bit integer as a float), 20, 4 for a small integer, and
    // a version below 230 whose records are plain runs of values.
    const QByteArray defs = def("N", "Integer") + def("F", "Float") + def("S", "String");
    QByteArray records("\x01", 1);
    records += QByteArray("\x04\x05\x00\x00\x00", 5);                  // 5 as tag 4
    records += QByteArray("\x13\x00\x00\x00\x00\x01\x00\x00\x00", 9);  // 2^32 as tag 19
    records += QByteArray("\x12\x02\x00\x00\x00\x16\x04\x4F\x00", 9);  // "ЖO" as UTF-16
    records += QByteArray("\x00", 1);
    // At version 200 the records list holds a plain run of values with no per-record tag or
    // status. Tag 19 carries 2^32 as eight bytes, which a Float field takes. Tag 18 holds two
    // UTF-16 units, 0x0416 and 0x004F.
    const QByteArray old = header(defs, 200) + records;
    const Table t = readTableStream(old, CodePage::get(1251));
    ASSERT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.value(0, 0), Value::integer(5));
    EXPECT_EQ(t.value(0, 1).toReal(), 4294967296.0L);
    // Read through code page 1251, the first character becomes the single byte 0xC6.
    EXPECT_EQ(t.value(0, 2).toBytes(), QByteArray("\xC6O"));
    EXPECT_EQ(t.records()[0].status, 0);
}

// Each case must fail with Error::Kind::Format, and its message must contain the quoted phrase.
// The cases are a bad signature, unknown type names, a text where an integer is due, two values
// for one field, a length past the end, a record cut short, and a tag-20 text that is not UTF-8.
TEST(TableStream, FormatErrorsSayWhatAndWhere) {
    const QByteArray defs = def("Points", "Integer");
    struct Case {
        QByteArray bytes;
        const char* mentions;
    } cases[] = {
        {QByteArray("TPX0\x03\xE6\x00"), "Invalid stream format"},
        {header(def("Pic", "Foo")), "Unknown field type (Foo)"},
        {header(def("C", "Cursor")), "Unknown field type (Cursor)"},
        {header(defs) + QByteArray("\x01\x01\x02\x00\x06\x01x\x00\x00", 9),
         "field Points: expected an integer, found tag 6"},
        {header(defs) + QByteArray("\x01\x01\x02\x00\x02\x01\x02\x02\x00\x00", 10),
         "more values than fields"},
        {header(def("B", "Blob")) + QByteArray("\x01\x01\x02\x00\x0C\xFF\xFF\xFF\x7F", 9),
         "needs 2147483647 bytes"},
        {header(defs) + QByteArray("\x01\x01\x02\x00", 4), "ends at offset"},
        {header(def("S", "String")) +
             QByteArray("\x01\x01\x02\x00\x14\x01\x00\x00\x00\xFF\x00\x00", 12),
         "malformed UTF-8"},
    };
    for (const Case& c : cases) {
        try {
            readTableStream(c.bytes, cp1252(), QStringLiteral("q"));
            ADD_FAILURE() << "accepted: " << c.mentions;
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Kind::Format);
            EXPECT_TRUE(e.message().contains(QLatin1String(c.mentions)))
                << c.mentions << " / " << e.message().toStdString();
        }
    }
}

// Each prefix shorter than the whole stream must throw Error, down to the empty one.
TEST(TableStream, EveryTruncationFailsCleanly) {
    const QByteArray bytes = tableStreamBytes(sampleTable(), cp1252());
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        EXPECT_THROW(readTableStream(bytes.constData(), n, cp1252()), Error) << n;
    }
}

// Walking a stream for its layout refuses what reading refuses, with the same words.
QString readError(const QByteArray& bytes) {
    // Returns an empty string when the bytes are accepted, so two acceptances compare equal just
    // as two identical refusals do.
    try {
        readTableStream(bytes, cp1252(), QStringLiteral("q"));
    } catch (const Error& e) {
        return e.message();
    }
    return {};
}

QString walkError(const QByteArray& bytes) {
    try {
        scanTableStream(bytes.constData(), bytes.size(), cp1252(), QStringLiteral("q"));
    } catch (const Error& e) {
        return e.message();
    }
    return {};
}

TEST(TableStream, WalkingFindsTheRecordsAndFailsAsReadingDoes) {
    const QByteArray good = tableStreamBytes(sampleTable(), cp1252());
    const TableStreamLayout layout =
        scanTableStream(good.constData(), good.size(), cp1252(), QStringLiteral("q"));
    EXPECT_TRUE(layout.spliceable);
    EXPECT_EQ(layout.recordCount, 2);
    EXPECT_EQ(layout.fields, sampleTable().fields());
    // The records list's end tag is the last byte of the stream.
    EXPECT_EQ(layout.recordsEnd, good.size() - 1);
    QByteArray records;
    ByteArraySink sink(records);
    writeTableRecords(sampleTable(), sink, cp1252());
    // The bytes between recordsBegin and recordsEnd are exactly what writeTableRecords produces,
    // so new records can be written at recordsEnd after the stored ones are copied.
    EXPECT_EQ(good.mid(layout.recordsBegin, layout.recordsEnd - layout.recordsBegin), records);

    // Other writers' forms and every way of breaking a stream.
    const QByteArray defs = def("N", "Integer") + def("F", "Float") + def("S", "String");
    // A valid stream holding tags 4, 19 and 18, broken streams (wrong tag for Integer, Boolean and
    // Float fields, extra values, oversized length, bad UTF-8, unknown type, bad signature), and
    // then each prefix of a good stream.
    std::vector<QByteArray> streams = {
        header(defs) + QByteArray("\x01\x01\x02\x00\x04\x05\x00\x00\x00"
                                  "\x13\x00\x00\x00\x00\x01\x00\x00\x00"
                                  "\x12\x02\x00\x00\x00\x16\x04\x4F\x00\x00\x00",
                                  29),
        header(def("Points", "Integer")) + QByteArray("\x01\x01\x02\x00\x06\x01x\x00\x00", 9),
        header(def("Points", "Integer")) +
            QByteArray("\x01\x01\x02\x00\x02\x01\x02\x02\x00\x00", 10),
        header(def("B", "Boolean")) + QByteArray("\x01\x01\x02\x00\x02\x01\x00\x00", 8),
        header(def("F", "Float")) + QByteArray("\x01\x01\x02\x00\x06\x00\x00\x00", 8),
        header(def("B", "Blob")) + QByteArray("\x01\x01\x02\x00\x0C\xFF\xFF\xFF\x7F", 9),
        header(def("S", "String")) +
            QByteArray("\x01\x01\x02\x00\x14\x01\x00\x00\x00\xFF\x00\x00", 12),
        header(def("Pic", "Foo")),
        QByteArray("TPX0\x03\xE6\x00"),
    };
    for (qsizetype n = 0; n < good.size(); ++n) streams.push_back(good.left(n));
    for (const QByteArray& bytes : streams) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        EXPECT_EQ(walkError(bytes), readError(bytes));
    }
    EXPECT_EQ(
        scanTableStream(streams[0].constData(), streams[0].size(), cp1252(), QString()).recordCount,
        1);

    // Records without a list of their own (before version 230) are not walked.
    const QByteArray old = header(defs, 200) + QByteArray("\x01\x00", 2);
    // Version 200 records have no list of their own, so the layout cannot be spliced.
    EXPECT_FALSE(scanTableStream(old.constData(), old.size(), cp1252(), QString()).spliceable);
}

// A database payload: U, then the deflated stream.
QByteArray payloadOf(const QByteArray& stream, qint64 u) {
    // U comes first as a 64-bit value, then the deflated stream. Callers pass a U that differs
    // from the stream's size to provoke Error(SizeMismatch).
    QByteArray out;
    putU64(out, uint64_t(u));
    DeflateSink deflate(out);
    deflate.write(stream);
    deflate.finish();
    return out;
}

struct Outcome {
    Table table;
    // Holds the kind number as well as the message, so outcomes that differ only in kind compare
    // unequal.
    QString error;  // kind and message, empty on success
};

Outcome readPayload(const QByteArray& payload, const CodePage& cp, TextStorage storage,
                    const std::vector<FieldDef>& ownFields = {}) {
    Outcome o;
    try {
        ByteReader r(payload.constData(), payload.size(), QStringLiteral("payload"));
        o.table = readDeflatedTableStream(r, cp, QStringLiteral("table"), ownFields, storage);
    } catch (const Error& e) {
        o.error = QStringLiteral("%1: %2").arg(int(e.kind())).arg(e.message());
    }
    return o;
}

// Reading with texts left in the stream must give what reading copies gives: the same
// errors, equal tables, and the same bytes written back in any code page.
void expectSameAsCopied(const QByteArray& payload, const CodePage& cp, const char* what) {
    // When both reads fail with equal errors, nothing else is compared. Shared tables keep UTF-8
    // forms and convert them only when read, so rewriting in three code pages checks that the
    // deferred conversion matches the copied one.
    const Outcome copied = readPayload(payload, cp, TextStorage::Copied);
    const Outcome shared = readPayload(payload, cp, TextStorage::Shared);
    ASSERT_EQ(shared.error, copied.error) << what;
    if (!copied.error.isEmpty())
        return;
    EXPECT_EQ(shared.table, copied.table) << what;
    for (int page : {1250, 1251, 1252}) {
        const CodePage& other = CodePage::get(page);
        EXPECT_EQ(tableStreamBytes(shared.table, other), tableStreamBytes(copied.table, other))
            << what << " " << page;
    }
    for (int r = 0; r < copied.table.recordCount(); ++r) {
        for (int f = 0; f < copied.table.fieldCount(); ++f) {
            EXPECT_EQ(shared.table.value(r, f).toBytes(), copied.table.value(r, f).toBytes())
                << what;
            EXPECT_EQ(shared.table.value(r, f).isNull(), copied.table.value(r, f).isNull()) << what;
        }
    }
}

QByteArray utf8Text(const QByteArray& utf8) {
    // Tag 20, a four-byte length, then the bytes as given, which need not be valid UTF-8.
    QByteArray b(1, char(kUtf8String));
    putU32(b, uint32_t(utf8.size()));
    return b + utf8;
}

QByteArray twoTextRecord(const QByteArray& s, const QByteArray& blob) {
    // Record tag 1, status 02 00 (int8 0), two values, and the record's end tag.
    return QByteArray("\x01\x02\x00", 3) + s + blob + QByteArray(1, '\0');
}

TEST(TableStream, TextsLeftInTheStreamReadAndWriteAsCopiedOnes) {
    const CodePage& cp = cp1252();
    // Bytes of code page 1252 converted to UTF-8: a form that maps back to the same bytes exactly.
    const QByteArray exact = cp.bytesToUtf8(QByteArray("log \x01\xE9\x80\xFF\x00 end", 14));
    struct Case {
        const char* what;
        QByteArray s, blob;
    } cases[] = {
        {"exact UTF-8", shortText("Ann"), utf8Text(exact)},
        {"exact text with nothing after", utf8Text("Z\xC3\xAB"), utf8Text(exact.left(9))},
        {"ASCII in tag 20", utf8Text("plain"), utf8Text("")},
        {"characters the page lacks", utf8Text("\xD0\x96"), utf8Text(exact + "\xF0\x9F\x98\x80")},
        {"overlong and U+0080", utf8Text("\xC1\x81"), utf8Text(exact + "\xC2\x80")},
        {"raw high bytes", shortText("\xE9t\xE9"),
         QByteArray("\x0C\x03\x00\x00\x00\x80\x00\xFF", 8)},
        {"UTF-16", QByteArray("\x12\x01\x00\x00\x00\xE9\x00", 7),
         QByteArray("\x12\x00\x00\x00\x00", 5)},
        {"malformed", shortText("x"), utf8Text(exact.left(exact.size() - 5) + "\xC3")},
        {"malformed in a string", utf8Text("\x80"), shortText("")},
    };
    const QByteArray start = header(def("S", "String") + def("B", "Blob")) + '\x01';
    for (const Case& c : cases) {
        // The second record swaps the two texts, so each text is read both into a String field and
        // into a Blob field.
        const QByteArray stream =
            start + twoTextRecord(c.s, c.blob) + twoTextRecord(c.blob, c.s) + '\0';
        expectSameAsCopied(payloadOf(stream, stream.size()), cp, c.what);
        expectSameAsCopied(payloadOf(stream, stream.size()), CodePage::get(1251), c.what);
    }

    // An exact form is kept as it stands, and is what a writer in that page stores again.
    const QByteArray stream = start + twoTextRecord(shortText("Ann"), utf8Text(exact)) + '\0';
    const Outcome o = readPayload(payloadOf(stream, stream.size()), cp, TextStorage::Shared);
    ASSERT_TRUE(o.error.isEmpty()) << o.error.toStdString();
    // The shared text remembers the code page it was read in and holds the stream's UTF-8 bytes
    // unconverted.
    EXPECT_EQ(o.table.value(0, 1).textView().utf8Page, &cp);
    EXPECT_EQ(QByteArray(o.table.value(0, 1).textView().data, o.table.value(0, 1).textView().size),
              exact);
    // Written in that same page, the stored UTF-8 forms come out unchanged, so the whole stream is
    // reproduced byte for byte.
    EXPECT_EQ(tableStreamBytes(o.table, cp), stream);
    // Texts compare by their bytes, whatever holds them.
    Table other = o.table;
    other.setValue(0, 1, Value::bytes(o.table.value(0, 1).toBytes()));
    EXPECT_EQ(other, o.table);
    other.setValue(0, 1, Value::bytes(o.table.value(0, 1).toBytes() + 'x'));
    EXPECT_NE(other, o.table);
    // Different UTF-8 forms that convert alike are equal: Ж has no byte in 1252.
    const QByteArray alike = start + twoTextRecord(utf8Text("\xD0\x96"), utf8Text("?")) + '\0';
    const Outcome a = readPayload(payloadOf(alike, alike.size()), cp, TextStorage::Shared);
    ASSERT_TRUE(a.error.isEmpty());
    EXPECT_EQ(a.table.value(0, 0), a.table.value(0, 1));
    EXPECT_NE(a.table.value(0, 0), Value::bytes("x"));
}

// The values are copied out, and the table dies at the end of the block. The header says a Shared
// table keeps its stream alive for as long as any text of it lives, so both values must still read
// correctly afterwards.
TEST(TableStream, TextsLeftInTheStreamOutliveTheirTable) {
    const QByteArray log =
        cp1252().bytesToUtf8(QByteArray("\x05\xE9\x80"
                                        "answer",
                                        9));
    const QByteArray stream = header(def("S", "String") + def("B", "Blob")) + '\x01' +
                              twoTextRecord(shortText("Ann"), utf8Text(log)) + '\0';
    Value name, blob;
    {
        const Outcome o =
            readPayload(payloadOf(stream, stream.size()), cp1252(), TextStorage::Shared);
        ASSERT_TRUE(o.error.isEmpty());
        name = o.table.value(0, 0);
        blob = o.table.value(0, 1);
    }
    EXPECT_EQ(name.toBytes(), QByteArray("Ann"));
    EXPECT_EQ(blob.toBytes(), QByteArray("\x05\xE9\x80"
                                         "answer",
                                         9));
}

TEST(TableStream, SharedStreamsFailAsCopiedOnesAtEveryLengthAndSize) {
    // Large enough for several inflating windows, then cut and mislabelled.
    std::vector<FieldDef> fields = {FieldDef::make(QStringLiteral("S"), FieldType::String, 40),
                                    FieldDef::make(QStringLiteral("B"), FieldType::Blob)};
    Table t(fields);
    // 4000 records with blobs of 100 to 149 bytes and a high byte at every seventh position. This
    // passes 512 KiB, so the stream is inflated over several windows.
    for (int i = 0; i < 4000; ++i) {
        const int r = t.appendRecord();
        t.setText(r, 0, QByteArray("name ") + QByteArray::number(i));
        QByteArray blob(100 + i % 50, 'a');
        for (qsizetype k = 0; k < blob.size(); k += 7) blob[k] = char(0x80 + (i + k) % 128);
        t.setText(r, 1, blob);
    }
    const QByteArray stream = tableStreamBytes(t, cp1252());
    ASSERT_GT(stream.size(), 512 * 1024);
    expectSameAsCopied(payloadOf(stream, stream.size()), cp1252(), "whole");
    EXPECT_EQ(readPayload(payloadOf(stream, stream.size()), cp1252(), TextStorage::Shared).table,
              t);
    // Declared sizes one byte short or long, zero, and 2^40.
    for (qint64 u : {stream.size() - 1, stream.size() + 1, qint64(0), qint64(1) << 40}) {
        expectSameAsCopied(payloadOf(stream, u), cp1252(), "wrong size");
    }
    // Cuts with a matching U, so the failure comes from parsing rather than from the size check.
    for (qsizetype n : {qsizetype(3), qsizetype(300), stream.size() / 2, stream.size() - 1}) {
        expectSameAsCopied(payloadOf(stream.left(n), n), cp1252(), "cut");
    }
    const QByteArray small = tableStreamBytes(sampleTable(), cp1252());
    // Each prefix of the small stream, once with U equal to the prefix length and once with the
    // full length.
    for (qsizetype n = 0; n <= small.size(); ++n) {
        expectSameAsCopied(payloadOf(small.left(n), n), cp1252(), "cut small");
        expectSameAsCopied(payloadOf(small.left(n), small.size()), cp1252(), "short");
    }
}

}  // namespace
}  // namespace qx
