/*
 * Reads and writes a test database. A container holds a payload made of a binary test header
 * (subject, time, points, flags, scoring bounds, subtests) followed by U and the deflated table
 * stream of questions. Decoding reads the header and then reads the question table against a fixed
 * list of question fields. It can then rearrange the records into exactly that field order, or
 * leave them as stored. Encoding first sets the header's total points from the question table,
 * then writes the header and the table through a PayloadWriter. Running out of memory on either
 * path is rethrown as an outOfMemory error naming the operation.
 */
#include "core/format/test_database.h"

#include "core/base/byte_io.h"
#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/format/table_stream.h"

#include <new>

namespace qx {

namespace {

// The order here is the canonical question layout. Its length must equal qfield::kCount, checked
// by Q_ASSERT in debug builds.
std::vector<FieldDef> makeQuestionFields() {
    std::vector<FieldDef> f;
    f.reserve(qfield::kCount);
    auto add = [&](const QString& name, FieldType type) {
        f.push_back(FieldDef::make(name, type));
    };
    add(QStringLiteral("PreQ"), FieldType::ParadoxOle);
    for (int n = 0; n < kContainerCount; ++n)
        add(QStringLiteral("F%1").arg(n), FieldType::ParadoxOle);
    add(QStringLiteral("Points"), FieldType::Integer);
    add(QStringLiteral("ACount"), FieldType::Integer);
    add(QStringLiteral("QType"), FieldType::Integer);
    add(QStringLiteral("QSubTest"), FieldType::Integer);
    add(QStringLiteral("QShuffleA"), FieldType::Boolean);
    add(QStringLiteral("QTime"), FieldType::Time);
    add(QStringLiteral("SetCnfrm"), FieldType::Integer);
    for (int n = 0; n < kContainerCount; ++n) {
        // Four integers per container, in the order L, T, W, H.
        for (const char* side : {"L", "T", "W", "H"}) {
            add(QStringLiteral("F%1Size%2").arg(n).arg(QLatin1String(side)), FieldType::Integer);
        }
    }
    for (int n = 1; n <= kMaxAnswers; ++n) add(QStringLiteral("F%1Set").arg(n), FieldType::Integer);
    for (int n = 1; n <= kMaxAnswers; ++n)
        add(QStringLiteral("F%1Perc").arg(n), FieldType::Integer);
    for (int n = 0; n < kContainerCount; ++n)
        add(QStringLiteral("F%1RunVerb").arg(n), FieldType::Integer);
    for (int n = 0; n < kContainerCount; ++n)
        add(QStringLiteral("F%1Type").arg(n), FieldType::Boolean);
    Q_ASSERT(int(f.size()) == qfield::kCount);
    return f;
}

// A name stored as N = length + 1, then a short string (length byte, characters).
void putName(QByteArray& out, const QString& name, const CodePage& cp, const QString& what) {
    const QByteArray b = cp.fromUnicode(name);
    if (b.size() > kMaxNameLength) {
        throw Error(Error::Kind::Value,
                    QStringLiteral("The %1 is %2 characters long; at most %3 can be stored")
                        .arg(what)
                        .arg(b.size())
                        .arg(kMaxNameLength));
    }
    putU8(out, uint8_t(b.size() + 1));
    putU8(out, uint8_t(b.size()));
    out.append(b);
}

// N = 0 means an empty name with no further bytes. All N bytes are always consumed, but only the
// length byte's count is kept, capped at N - 1: N = 5 with a length byte of 9 yields 4 characters.
QString getName(ByteReader& r, const CodePage& cp, const char* item) {
    const uint8_t n = r.getU8(item);
    if (n == 0)
        return {};
    QByteArray s = r.getBytes(n, item);
    const int len = std::min<int>(uint8_t(s[0]), n - 1);  // the length byte, bounded by N
    return cp.toUnicode(s.mid(1, len));
}

}  // namespace

const std::vector<FieldDef>& TestDatabase::questionFields() {
    // Built once, on the first call, and shared by every later caller.
    static const std::vector<FieldDef> fields = makeQuestionFields();
    return fields;
}

// Collects F1Set, F2Set, ... and stops at the first missing field or the first value outside
// 1..kMaxAnswers. For example, F1Set = 3, F2Set = 1, F3Set = 0 gives {3, 1}.
std::vector<int> rightCombination(const Table& questions, int row) {
    std::vector<int> out;
    for (int n = 1; n <= kMaxAnswers; ++n) {
        const int i = questions.fieldIndex(QStringLiteral("F%1Set").arg(n));
        if (i < 0)
            break;
        const int64_t v = questions.value(row, i).toInt();
        if (v <= 0 || v > kMaxAnswers)
            break;
        out.push_back(int(v));
    }
    return out;
}

QByteArray encodeTestHeader(const TestHeader& h, const CodePage& cp) {
    // The write order must match decodeTestHeader's read order exactly.
    QByteArray out;
    putName(out, h.subject, cp, QStringLiteral("subject"));
    putDouble(out, h.testTime);
    putU32(out, uint32_t(h.totalPoints));
    putU8(out, h.shuffleQuestions ? 1 : 0);
    putU8(out, h.questionTiming ? 1 : 0);
    for (uint8_t b : h.bounds) putU8(out, b);
    putU8(out, h.reversedScale ? 1 : 0);
    putU32(out, uint32_t(h.subtestMode));
    putU32(out, uint32_t(h.subtests.size()));
    for (const Subtest& s : h.subtests) {
        putU8(out, s.included ? 1 : 0);
        putName(out, s.name, cp, QStringLiteral("name of subtest \"%1\"").arg(s.name.left(40)));
        putU32(out, uint32_t(s.displayCount));
    }
    // decodeTestHeader reads this byte and discards it.
    putU8(out, 0);  // reserved
    return out;
}

TestHeader decodeTestHeader(ByteReader& r, const CodePage& cp) {
    TestHeader h;
    h.subject = getName(r, cp, "subject");
    h.testTime = r.getDouble("test time");
    h.totalPoints = int32_t(r.getU32("total points"));
    h.shuffleQuestions = r.getU8("shuffle questions") != 0;
    h.questionTiming = r.getU8("question timing") != 0;
    for (uint8_t& b : h.bounds) b = r.getU8("scoring bounds");
    h.reversedScale = r.getU8("reversed scale") != 0;
    h.subtestMode = int32_t(r.getU32("subtest display mode"));
    const int32_t count = int32_t(r.getU32("subtest count"));
    // Each entry takes at least 6 bytes, which bounds an honest count.
    if (count < 0 || count > r.remaining() / 6) {
        throw Error(Error::Kind::Format,
                    QStringLiteral(
                        "%1: the subtest count %2 at offset %3 cannot be right (%4 bytes remain)")
                        .arg(r.what())
                        .arg(count)
                        .arg(r.offset() - 4)
                        .arg(r.remaining()));
    }
    h.subtests.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        Subtest s;
        s.included = r.getU8("subtest included flag") != 0;
        s.name = getName(r, cp, "subtest name");
        s.displayCount = int32_t(r.getU32("subtest display count"));
        h.subtests.push_back(std::move(s));
    }
    r.getU8("reserved byte");
    return h;
}

// Rebuilds the questions in canonical field order, matching fields by name. A canonical field that
// is absent keeps a default Value, a stored field with no canonical name is dropped, and a record
// shorter than its field index gets no value for it. Values are moved out of the old records,
// which is why the old table is replaced at the end.
void TestDatabase::conformQuestionFields() {
    const auto& canonical = questionFields();
    if (questions.fields() == canonical)
        return;
    std::vector<int> from(canonical.size());
    for (size_t i = 0; i < canonical.size(); ++i) from[i] = questions.fieldIndex(canonical[i].name);
    Table conformed(canonical);
    conformed.records().reserve(questions.records().size());
    // The canonical names are distinct, so each stored value is taken at most once.
    for (Record& old : questions.records()) {
        Record rec;
        rec.status = old.status;
        rec.values.resize(canonical.size());
        for (size_t i = 0; i < canonical.size(); ++i) {
            if (from[i] >= 0 && from[i] < int(old.values.size()))
                rec.values[i] = std::move(old.values[size_t(from[i])]);
        }
        conformed.records().push_back(std::move(rec));
    }
    questions = std::move(conformed);
}

// Summed in 64 bits, then narrowed to 32 bits. A table without a Points field gives 0.
int32_t TestDatabase::sumOfPoints() const {
    const int i = questions.fieldIndex(QStringLiteral("Points"));
    if (i < 0)
        return 0;
    int64_t sum = 0;
    for (int row = 0; row < questions.recordCount(); ++row) sum += questions.value(row, i).toInt();
    return int32_t(sum);
}

TestDatabase TestDatabase::decodeLaidOut(QByteArray file, const QString& keyword,
                                         const CodePage& cp, const QString& what,
                                         bool fixedFields) {
    try {
        TestDatabase db;
        // decipherDatabase is given the file first, and the payload is then read from that same
        // buffer.
        db.containerName = decipherDatabase(file, keyword, what).name;
        ByteReader r(file.constData(), file.size(), QStringLiteral("%1 (payload)").arg(what));
        db.header = decodeTestHeader(r, cp);
        // The question table follows the header in the payload, so the header must be read first
        // to leave the reader at U.
        db.questions = readDeflatedTableStream(
            r, cp, QStringLiteral("%1 (question table)").arg(what), questionFields());
        // decode passes true to get the canonical layout; the AsStored variants pass false and
        // keep the stored fields.
        if (fixedFields)
            db.conformQuestionFields();
        return db;
    } catch (const std::bad_alloc&) {
        throw outOfMemory(QStringLiteral("read %1").arg(what));
    }
}

TestDatabase TestDatabase::decode(QByteArray file, const QString& keyword, const CodePage& cp,
                                  const QString& what) {
    return decodeLaidOut(std::move(file), keyword, cp, what, true);
}

TestDatabase TestDatabase::load(const QString& path, const QString& keyword, const CodePage& cp) {
    return decode(readDatabaseFile(path), keyword, cp, QStringLiteral("\"%1\"").arg(path));
}

TestDatabase TestDatabase::decodeAsStored(QByteArray file, const QString& keyword,
                                          const CodePage& cp, const QString& what) {
    return decodeLaidOut(std::move(file), keyword, cp, what, false);
}

TestDatabase TestDatabase::loadAsStored(const QString& path, const QString& keyword,
                                        const CodePage& cp) {
    return decodeAsStored(readDatabaseFile(path), keyword, cp, QStringLiteral("\"%1\"").arg(path));
}

QByteArray TestDatabase::encode(const QString& keyword, const CodePage& cp) {
    try {
        // This overwrites the header's stored total with the Points sum, so encoding changes the
        // object even when it throws later.
        header.totalPoints = sumOfPoints();
        PayloadWriter writer(keyword, containerName);
        writer.header().append(encodeTestHeader(header, cp));
        writeTableStream(questions, writer.beginTableStream(), cp);
        return writer.finish();
    } catch (const std::bad_alloc&) {
        throw outOfMemory(QStringLiteral("write the test database"));
    }
}

void TestDatabase::save(const QString& path, const QString& keyword, const CodePage& cp) {
    // The encoding is finished in memory before anything is written, so a failure in encode leaves
    // the file untouched.
    writeFileAtomically(path, encode(keyword, cp));
}

}  // namespace qx
