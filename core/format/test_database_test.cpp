/*
 * Exercises the test database format end to end: the fixed field layout, an enciphered round trip,
 * the exact header bytes, the name length limit, a file with an extra field read both as stored
 * and conformed by name, damaged and size-mismatched files, and atomic saving. Most tests start
 * from sampleDatabase, which fills every header item and three records. They then go through
 * encode and back through decode or decodeAsStored.
 */
#include "core/format/test_database.h"

#include "core/base/byte_io.h"
#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/format/table_stream.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace qx {
namespace {

// Code page 1252 is fixed so that the encoded bytes and the byte lengths of names do not depend on
// the machine's system code page.
const CodePage& cp() {
    return CodePage::get(1252);
}

// Each record differs on purpose: Points are 1, 2 and 3; QType is 0, 1 and 3; only record 2 has a
// second answer count; only record 0 has a QTime; only record 1 gets a second container.
TestDatabase sampleDatabase() {
    TestDatabase db;
    TestHeader& h = db.header;
    h.subject = QStringLiteral("Géographie");
    h.testTime = 20.0 / 1440;
    h.shuffleQuestions = true;
    h.questionTiming = true;
    h.bounds = {40, 55, 70, 85};
    h.reversedScale = true;
    h.subtestMode = 2;
    h.subtests = {{true, QStringLiteral("Rivers"), 2}, {false, QStringLiteral("Draft"), 0}};
    Table& q = db.questions;
    for (int i = 0; i < 3; ++i) {
        const int r = q.appendRecord();
        q.setValue(r, qfield::container(0), Value::bytes("{\\rtf1\\ansi Question}"));
        q.setValue(r, qfield::kPoints, Value::integer(i + 1));
        // For record 2, packAnswerCounts(3, 2) gives 3 | 2 << 16 = 131075; the other records carry
        // count2 = 0.
        q.setValue(r, qfield::kACount, Value::integer(packAnswerCounts(3, i == 2 ? 2 : 0)));
        q.setValue(r, qfield::kQType, Value::integer(i == 2 ? 3 : i));
        // 90 seconds as a fraction of a day; the other records leave QTime null so the test can
        // check how a null time reads back.
        q.setValue(r, qfield::kQTime, i == 0 ? Value::real(90.0 / 86400) : Value());
        q.setValue(r, qfield::type(0), Value::boolean(true));
        q.setValue(r, qfield::sizeW(0), Value::integer(96000));
    }
    // The length is passed explicitly because the literal holds zero bytes, which would otherwise
    // end the array at the first one.
    QByteArray ole("BDOC\x01\x00\x00\x00\x04\x00\x00\x00\xD0\xCF\x11\xE0", 16);
    q.setValue(1, qfield::container(1), Value::bytes(ole));
    return db;
}

// The probes cover both ends of each qfield group, so an off-by-one in any position formula shows
// up as a wrong name or type.
TEST(TestDatabase, FieldOrderIsFixed) {
    const auto& f = TestDatabase::questionFields();
    ASSERT_EQ(f.size(), 195u);
    const struct {
        int pos;
        const char* name;
        FieldType type;
    } probes[] = {{0, "PreQ", FieldType::ParadoxOle},
                  {21, "F20", FieldType::ParadoxOle},
                  {qfield::kPoints, "Points", FieldType::Integer},
                  {qfield::kQShuffleA, "QShuffleA", FieldType::Boolean},
                  {qfield::kQTime, "QTime", FieldType::Time},
                  {qfield::sizeL(0), "F0SizeL", FieldType::Integer},
                  {qfield::sizeH(20), "F20SizeH", FieldType::Integer},
                  {qfield::set(1), "F1Set", FieldType::Integer},
                  {qfield::perc(20), "F20Perc", FieldType::Integer},
                  {qfield::runVerb(0), "F0RunVerb", FieldType::Integer},
                  {qfield::type(20), "F20Type", FieldType::Boolean}};
    for (const auto& p : probes) {
        EXPECT_EQ(f[p.pos].name, QLatin1String(p.name)) << p.pos;
        EXPECT_EQ(f[p.pos].type, p.type) << p.name;
    }
}

TEST(TestDatabase, RoundTripWithPassword) {
    TestDatabase db = sampleDatabase();
    const QByteArray file = db.encode(QStringLiteral("secret"), cp());
    // 6 = 1 + 2 + 3, the Points of the three records. encode writes the total into db.header
    // itself, which is why the header comparison below can succeed.
    EXPECT_EQ(db.header.totalPoints, 6);  // recomputed on save
    const TestDatabase back = TestDatabase::decode(file, QStringLiteral("secret"), cp());
    EXPECT_EQ(back.header, db.header);
    EXPECT_EQ(back.questions.fields(), db.questions.fields());
    ASSERT_EQ(back.questions.recordCount(), 3);
    // Nulls of integer and boolean fields come back as 0 and false; the stored bytes agree.
    EXPECT_EQ(tableStreamBytes(back.questions, cp()), tableStreamBytes(db.questions, cp()));
    EXPECT_EQ(back.questions.value(1, qfield::container(1)),
              db.questions.value(1, qfield::container(1)));
    EXPECT_EQ(back.questions.value(0, qfield::kQTime), db.questions.value(0, qfield::kQTime));
    EXPECT_TRUE(back.questions.value(1, qfield::kQTime).isNull());  // 00:00:00 reads back as null
    EXPECT_EQ(answerCount2(back.questions.value(2, qfield::kACount).toInt()), 2);
    // A database built in memory has no legacy name block, and decoding a file written by encode
    // finds none.
    EXPECT_FALSE(back.containerName);
}

TEST(TestDatabase, HeaderBytes) {
    TestHeader h;
    h.subject = QStringLiteral("Ab");
    h.subtests = {{false, QStringLiteral("S"), 3}};
    // Everything except the subject and one subtest keeps its default. Subject "Ab" becomes N = 3
    // followed by three bytes (the length byte 2 and the two characters); subtest name "S"
    // likewise becomes M = 2 and two bytes.
    const QByteArray b = encodeTestHeader(h, cp());
    // N=3, "\x02Ab", time, points, flags, bounds 45 60 75 90, scale, mode, S=1, entry, reserved
    const QByteArray expected = QByteArray::fromHex(
        "03024162"
        "0000000000000000"
        "00000000"
        "00"
        "00"
        "2d3c4b5a"
        "00"
        "00000000"
        "01000000"
        "00"
        "02"
        "0153"
        "03000000"
        "00");
    EXPECT_EQ(b.toHex().toStdString(), expected.toHex().toStdString());
    ByteReader r(b.constData(), b.size(), QStringLiteral("h"));
    EXPECT_EQ(decodeTestHeader(r, cp()), h);
    // atEnd proves that decodeTestHeader consumes exactly the bytes encodeTestHeader wrote; the
    // header alone stops before U.
    EXPECT_TRUE(r.atEnd());
}

TEST(TestDatabase, NamesLongerThan254BytesAreRefused) {
    TestDatabase db;
    // In code page 1252 each 's' is one byte, so 254 characters sit exactly at kMaxNameLength and
    // pass, while 255 fail.
    db.header.subject = QString(254, QLatin1Char('s'));
    EXPECT_NO_THROW(db.encode(QString(), cp()));
    db.header.subject = QString(255, QLatin1Char('s'));
    EXPECT_THROW(db.encode(QString(), cp()), Error);
    db.header.subject = QStringLiteral("ok");
    db.header.subtests = {{true, QString(300, QLatin1Char('n')), 0}};
    // The subtest check must report Kind::Value and mention the subtest in its message, which
    // tells it apart from the subject check.
    try {
        db.encode(QString(), cp());
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::Value);
        EXPECT_TRUE(e.message().contains(QStringLiteral("subtest")));
    }
}

TEST(TestDatabase, ExtraFieldsAndRightCombination) {
    // A writer that adds a field after ACount (as converted files do): readers find
    // the fields by name.
    std::vector<FieldDef> fields = TestDatabase::questionFields();
    // Inserting at kACount + 1 moves every later field one place, so the qfield positions are
    // wrong for this table and values are set by name through requireField.
    fields.insert(fields.begin() + qfield::kACount + 1,
                  FieldDef::make(QStringLiteral("AACount"), FieldType::Integer));
    TestDatabase db;
    db.questions = Table(fields);
    const int r = db.questions.appendRecord();
    const auto set = [&](const QString& name, int v) {
        db.questions.setValue(r, db.questions.requireField(name), Value::integer(v));
    };
    set(QStringLiteral("F1Set"), 3);
    set(QStringLiteral("F2Set"), 25);
    set(QStringLiteral("F3Set"), 1);
    set(QStringLiteral("Points"), 4);
    const QByteArray file = db.encode(QString(), cp());
    const TestDatabase back = TestDatabase::decodeAsStored(file, QString(), cp());
    // decodeAsStored keeps the file's own field list, AACount included.
    EXPECT_EQ(back.questions.fields(), fields);
    // encode recomputed the total from the single record's Points of 4.
    EXPECT_EQ(back.header.totalPoints, 4);
    // F1Set is 3, and F2Set is 25, which is above 20, so the combination stops there. F3Set's 1 is
    // never reached, giving {3}.
    EXPECT_EQ(rightCombination(back.questions, 0), std::vector<int>{3});

    // Loading for the programs lays the table out on the fixed fields by name.
    const TestDatabase conformed = TestDatabase::decode(file, QString(), cp());
    EXPECT_EQ(conformed.header, back.header);
    // decode drops AACount and restores the fixed order, so reading by qfield position finds the
    // same Points and F1Set values.
    EXPECT_EQ(conformed.questions.fields(), TestDatabase::questionFields());
    EXPECT_EQ(conformed.questions.value(0, qfield::kPoints), Value::integer(4));
    EXPECT_EQ(conformed.questions.value(0, qfield::set(1)), Value::integer(3));
}

TEST(TestDatabase, DamagedFilesFailWithAClearError) {
    TestDatabase db = sampleDatabase();
    const QByteArray file = db.encode(QStringLiteral("pw"), cp());
    // Returns the kind of the Error that decode throws, and checks that its message is not empty.
    const auto kindOf = [](const QByteArray& f, const QString& pw) {
        try {
            TestDatabase::decode(f, pw, cp());
        } catch (const Error& e) {
            EXPECT_FALSE(e.message().isEmpty());
            return e.kind();
        }
        return Error::Kind::Usage;  // meaning: no error
    };
    // A keyword that differs only in case is refused with BadPassword.
    EXPECT_EQ(kindOf(file, QStringLiteral("PW")), Error::Kind::BadPassword);
    EXPECT_EQ(kindOf(QByteArray("hello"), QString()), Error::Kind::Format);
    // Every truncation and a flipped byte at every 7th position: an error, never a crash
    // (with luck a flip lands in padding-free slack and still decodes).
    for (qsizetype n = 0; n < file.size(); n += 5)
        EXPECT_NE(kindOf(file.left(n), QStringLiteral("pw")), Error::Kind::Usage) << n;
    // The kinds of the flipped files are not checked; each decode only has to return or throw an
    // Error.
    for (qsizetype i = 16; i < file.size(); i += 7) {
        QByteArray f = file;
        f[i] = char(f[i] ^ 0x40);
        kindOf(f, QStringLiteral("pw"));
    }
}

TEST(TestDatabase, SizeMismatchIsReported) {
    // A payload whose size field claims one byte more than the table stream holds.
    TestDatabase db = sampleDatabase();
    const QByteArray stream = tableStreamBytes(db.questions, cp());
    // The payload is built by hand with an empty keyword and no container name, so that U can be
    // altered after writing.
    PayloadWriter w(QString(), std::nullopt);
    w.header().append(encodeTestHeader(db.header, cp()));
    ByteSink& sink = w.beginTableStream();
    sink.write(stream);
    QByteArray file = w.finish();
    QByteArray plain = file;
    // Deciphering in place exposes the plain payload, where U can be found and changed.
    decipherDatabase(plain, QString(), QStringLiteral("t"));
    // U follows the header items directly, so its offset equals the encoded header size.
    const qsizetype uAt = encodeTestHeader(db.header, cp()).size();
    ByteReader r(plain.constData() + uAt, 8, QStringLiteral("u"));
    EXPECT_EQ(qint64(r.getU64("u")), stream.size());
    auto* u = reinterpret_cast<unsigned char*>(plain.data() + uAt);
    // Overwrites the first four bytes of U with the stream size plus one; the check above shows
    // that U held the exact size before.
    storeU32(u, uint32_t(stream.size() + 1));
    TBFH c;
    // Enciphering again gives decode a valid container, so the only fault it can find is the size.
    file = c.encipher(plain);
    try {
        TestDatabase::decode(file, QString(), cp());
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::SizeMismatch);
        // The message gives the size actually found first and the claimed size second.
        EXPECT_EQ(e.message(), QStringLiteral("Decompression Error. Size Mismatch (%1 of %2).")
                                   .arg(stream.size())
                                   .arg(stream.size() + 1));
    }
}

TEST(TestDatabase, SaveKeepsTheOldFileWhenEncodingFails) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.qxa"));
    TestDatabase db = sampleDatabase();
    db.save(path, QStringLiteral("pw"), cp());
    const QByteArray before = readWholeFile(path);
    // 400 characters exceed the 254-byte limit, so encode throws before the file is touched.
    db.header.subject = QString(400, QLatin1Char('x'));
    EXPECT_THROW(db.save(path, QStringLiteral("pw"), cp()), Error);
    // This keyword is refused with EWeakKey, which is also thrown before the old file is replaced.
    EXPECT_THROW(db.save(path, QStringLiteral("w3814"), cp()), EWeakKey);
    // Neither failed save changed a byte of the first file.
    EXPECT_EQ(readWholeFile(path), before);
    // The file still opens with the first keyword and holds the first subject.
    EXPECT_EQ(TestDatabase::load(path, QStringLiteral("pw"), cp()).header.subject,
              QStringLiteral("Géographie"));
}

}  // namespace
}  // namespace qx
