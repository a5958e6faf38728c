/*
 * Reads and writes the results database, a table of result records whose TestData field holds each
 * record's answer log as a table stream of its own. append and record map a ResultRecord to and
 * from a table row through a code page, looking each field up by name, so a field the table lacks
 * is skipped when writing and read as empty or zero. decode and load decipher the container and
 * read the deflated stream; encode and save write it back. appendUnderLock adds records to an
 * existing file without building the stored ones: it inflates the stream, scans its layout and
 * splices the new records' bytes behind the stored records, falling back to a full load and save
 * for older layouts.
 */
#include "core/format/results_database.h"

#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/format/table_stream.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <new>

namespace qx {

namespace {

// Day numbers count from this date: 31 December 1899 is 1.0 and 1 January 1900 is 2.0.
const QDate kDayZero(1899, 12, 30);

// Positions of the result fields in the order makeResultFields lists them, kTestDate being 0 and
// kTestData 17.
enum ResField {
    kTestDate,
    kLastName,
    kFirstName,
    kMiddleName,
    kAddress,
    kEduEstablishment,
    kTeacher,
    kUserField1,
    kUserField2,
    kUserField3,
    kUserField4,
    kMaxPoints,
    kPointsEarned,
    kQuestionsNum,
    kRightAnswers,
    kMark,
    kTestSubject,
    kTestData,
};

// The order, types and string sizes form the stored record layout, and appendUnderLock compares
// them with a file's own fields through sameRecordLayout.
std::vector<FieldDef> makeResultFields() {
    const auto s = [](const char* n, int size) {
        return FieldDef::make(QLatin1String(n), FieldType::String, size);
    };
    const auto i = [](const char* n) {
        return FieldDef::make(QLatin1String(n), FieldType::Integer);
    };
    return {
        FieldDef::make(QStringLiteral("TestDate"), FieldType::Date),
        s("LastName", 256),
        s("FirstName", 256),
        s("MiddleName", 256),
        s("Address", 512),
        s("EduEstablishment", 256),
        s("Teacher", 256),
        s("UserField1", 512),
        s("UserField2", 512),
        s("UserField3", 512),
        s("UserField4", 512),
        i("MaxPoints"),
        i("PointsEarned"),
        i("QuestionsNum"),
        i("RightAnswers"),
        i("Mark"),
        s("TestSubject", 256),
        FieldDef::make(QStringLiteral("TestData"), FieldType::Blob),
    };
}

// encodeAnswerLog writes by position 0 to 6 in this order, so reordering these fields changes
// which column each value lands in.
std::vector<FieldDef> makeAnswerFields() {
    return {
        FieldDef::make(QStringLiteral("AnswerRealNo"), FieldType::Integer),
        FieldDef::make(QStringLiteral("AnswerLocalNo"), FieldType::Integer),
        FieldDef::make(QStringLiteral("AnswerTime"), FieldType::Time),
        FieldDef::make(QStringLiteral("Answer"), FieldType::String, 1024),
        FieldDef::make(QStringLiteral("AnswerCorrectness"), FieldType::Integer),
        FieldDef::make(QStringLiteral("AnswerType"), FieldType::Integer),
        FieldDef::make(QStringLiteral("AnswerSubtest"), FieldType::String, 1024),
    };
}

// A field absent from the table yields an empty string rather than an error, so tables with fewer
// fields still read.
QString textOf(const Table& t, int row, const char* field, const CodePage& cp) {
    const int i = t.fieldIndex(QLatin1String(field));
    return i < 0 ? QString() : cp.toUnicode(t.value(row, i).toBytes());
}

// Keeps a null stored value apart from an empty text; this pairs with append, which leaves the
// field unset when the optional is empty.
std::optional<QString> optionalTextOf(const Table& t, int row, const char* field,
                                      const CodePage& cp) {
    const int i = t.fieldIndex(QLatin1String(field));
    if (i < 0 || t.value(row, i).isNull())
        return std::nullopt;
    return cp.toUnicode(t.value(row, i).toBytes());
}

// An absent field reads as 0.
int32_t intOf(const Table& t, int row, const char* field) {
    const int i = t.fieldIndex(QLatin1String(field));
    return i < 0 ? 0 : int32_t(t.value(row, i).toInt());
}

}  // namespace

// An invalid date becomes 0.0, which fromDayNumber turns back into an invalid date, so 0 means no
// date in both directions.
double toDayNumber(const QDate& date) {
    return date.isValid() ? double(kDayZero.daysTo(date)) : 0.0;
}

QDate fromDayNumber(double days) {
    // Zero, NaN, infinity and magnitudes beyond 3e6 days give an invalid date. floor drops a
    // time-of-day fraction toward the earlier day: 2.75 gives 1 January 1900, and -0.5 gives -1,
    // which is 29 December 1899.
    if (days == 0 || !std::isfinite(days) || std::fabs(days) > 3.0e6)
        return {};
    return kDayZero.addDays(qint64(std::floor(days)));
}

// Built once on first use; the returned reference stays valid for the whole run, which the
// `results` member's initializer depends on.
const std::vector<FieldDef>& ResultsDatabase::resultFields() {
    static const std::vector<FieldDef> f = makeResultFields();
    return f;
}

const std::vector<FieldDef>& ResultsDatabase::answerFields() {
    static const std::vector<FieldDef> f = makeAnswerFields();
    return f;
}

QByteArray encodeAnswerLog(const std::vector<TQXAnswerData>& answers, const CodePage& cp) {
    Table t(ResultsDatabase::answerFields());
    for (const TQXAnswerData& a : answers) {
        const int r = t.appendRecord();
        t.setValue(r, 0, Value::integer(a.realNo));
        t.setValue(r, 1, Value::integer(a.localNo));
        // A time of exactly 0 is stored as a null Value rather than as 0.0.
        t.setValue(r, 2, a.time == 0 ? Value() : Value::real(a.time));
        t.setText(r, 3, cp.fromUnicode(a.answer));
        t.setValue(r, 4, Value::integer(a.correctness));
        t.setValue(r, 5, Value::integer(a.type));
        t.setText(r, 6, cp.fromUnicode(a.subtest));
    }
    return tableStreamBytes(t, cp);
}

std::vector<TQXAnswerData> decodeAnswerLog(const QByteArray& blob, const CodePage& cp) {
    std::vector<TQXAnswerData> out;
    // An empty blob is returned as an empty log without being parsed as a stream.
    if (blob.isEmpty())
        return out;
    const Table t =
        readTableStream(blob, cp, QStringLiteral("answer log"), ResultsDatabase::answerFields());
    // AnswerTime is looked up once, outside the loop, because it is read with toReal rather than
    // through intOf or textOf; if the column is absent, every time reads as 0.0.
    const int time = t.fieldIndex(QStringLiteral("AnswerTime"));
    for (int r = 0; r < t.recordCount(); ++r) {
        TQXAnswerData a;
        a.realNo = intOf(t, r, "AnswerRealNo");
        a.localNo = intOf(t, r, "AnswerLocalNo");
        a.time = time < 0 ? 0.0 : double(t.value(r, time).toReal());
        a.answer = textOf(t, r, "Answer", cp);
        a.correctness = intOf(t, r, "AnswerCorrectness");
        a.type = intOf(t, r, "AnswerType");
        a.subtest = textOf(t, r, "AnswerSubtest", cp);
        out.push_back(std::move(a));
    }
    return out;
}

// Each field is found by name, so when recordBytes passes a table with a file's own fields, only
// the fields present there are filled. UserField3 and UserField4 have no ResultRecord member and
// stay unset.
void ResultsDatabase::append(const ResultRecord& res, const CodePage& cp) {
    Table& t = results;
    const int r = t.appendRecord();
    const auto text = [&](const char* field, const QString& s) {
        const int i = t.fieldIndex(QLatin1String(field));
        if (i >= 0)
            t.setText(r, i, cp.fromUnicode(s));
    };
    const auto optText = [&](const char* field, const std::optional<QString>& s) {
        if (s)
            text(field, *s);
    };
    const auto integer = [&](const char* field, int32_t v) {
        const int i = t.fieldIndex(QLatin1String(field));
        if (i >= 0)
            t.setValue(r, i, Value::integer(v));
    };
    const int date = t.fieldIndex(QStringLiteral("TestDate"));
    // An invalid test date leaves TestDate unset instead of storing 0.
    if (date >= 0 && res.testDate.isValid())
        t.setValue(r, date, Value::real(toDayNumber(res.testDate)));
    text("LastName", res.lastName);
    text("FirstName", res.firstName);
    text("MiddleName", res.middleName);
    optText("Address", res.address);
    optText("EduEstablishment", res.eduEstablishment);
    optText("Teacher", res.teacher);
    optText("UserField1", res.userField1);
    optText("UserField2", res.userField2);
    integer("MaxPoints", res.maxPoints);
    integer("PointsEarned", res.pointsEarned);
    integer("QuestionsNum", res.questionsNum);
    integer("RightAnswers", res.rightAnswers);
    integer("Mark", res.mark);
    text("TestSubject", res.testSubject);
    const int data = t.fieldIndex(QStringLiteral("TestData"));
    if (data >= 0)
        t.setValue(r, data, Value::bytes(encodeAnswerLog(res.answers, cp)));
}

// The reverse of append: absent fields read as empty texts, zero or nullopt, and optional texts
// stored as null come back as nullopt.
ResultRecord ResultsDatabase::record(int row, const CodePage& cp) const {
    const Table& t = results;
    ResultRecord res;
    const int date = t.fieldIndex(QStringLiteral("TestDate"));
    if (date >= 0)
        res.testDate = fromDayNumber(double(t.value(row, date).toReal()));
    res.lastName = textOf(t, row, "LastName", cp);
    res.firstName = textOf(t, row, "FirstName", cp);
    res.middleName = textOf(t, row, "MiddleName", cp);
    res.address = optionalTextOf(t, row, "Address", cp);
    res.eduEstablishment = optionalTextOf(t, row, "EduEstablishment", cp);
    res.teacher = optionalTextOf(t, row, "Teacher", cp);
    res.userField1 = optionalTextOf(t, row, "UserField1", cp);
    res.userField2 = optionalTextOf(t, row, "UserField2", cp);
    res.maxPoints = intOf(t, row, "MaxPoints");
    res.pointsEarned = intOf(t, row, "PointsEarned");
    res.questionsNum = intOf(t, row, "QuestionsNum");
    res.rightAnswers = intOf(t, row, "RightAnswers");
    res.mark = intOf(t, row, "Mark");
    res.testSubject = textOf(t, row, "TestSubject", cp);
    const int data = t.fieldIndex(QStringLiteral("TestData"));
    if (data >= 0)
        res.answers = decodeAnswerLog(t.value(row, data).toBytes(), cp);
    return res;
}

ResultsDatabase ResultsDatabase::decode(QByteArray file, const QString& keyword, const CodePage& cp,
                                        const QString& what) {
    try {
        ResultsDatabase db;
        db.containerName = decipherDatabase(file, keyword, what).name;
        ByteReader r(file.constData(), file.size(), QStringLiteral("%1 (payload)").arg(what));
        // Names and answer logs stay in the inflated stream: a results table is many
        // small texts, and most logs are never read before the file is written again.
        db.results = readDeflatedTableStream(r, cp, QStringLiteral("%1 (results table)").arg(what),
                                             resultFields(), TextStorage::Shared);
        return db;
    } catch (const std::bad_alloc&) {
        // A failed allocation anywhere in deciphering or reading is reported as the outOfMemory
        // Error, naming the file.
        throw outOfMemory(QStringLiteral("read %1").arg(what));
    }
}

ResultsDatabase ResultsDatabase::load(const QString& path, const QString& keyword,
                                      const CodePage& cp) {
    // `what` is the quoted path, so messages from deciphering and reading name the file.
    return decode(readDatabaseFile(path), keyword, cp, QStringLiteral("\"%1\"").arg(path));
}

QByteArray ResultsDatabase::encode(const QString& keyword, const CodePage& cp) const {
    try {
        // The container name kept by decode is written back, so a load followed by a save keeps
        // it.
        PayloadWriter writer(keyword, containerName);
        writeTableStream(results, writer.beginTableStream(), cp);
        return writer.finish();
    } catch (const std::bad_alloc&) {
        throw outOfMemory(QStringLiteral("write the results database"));
    }
}

void ResultsDatabase::save(const QString& path, const QString& keyword, const CodePage& cp) const {
    writeFileAtomically(path, encode(keyword, cp));
}

void ResultsDatabase::appendToFile(const QString& path, const QString& keyword,
                                   const ResultRecord& result, const CodePage& cp) {
    // The lock is held across the whole read, append and replace done in appendUnderLock.
    FileLock lock(path);
    appendUnderLock(path, keyword, {&result}, cp);
}

namespace {

// The new records as they stand in the records list of a table with these fields.
QByteArray recordBytes(const std::vector<FieldDef>& fields,
                       const std::vector<const ResultRecord*>& results, const CodePage& cp) {
    // Builds the records in a scratch database with the given fields, then serialises only its
    // records list, not the stream header.
    ResultsDatabase added;
    added.results = Table(fields);
    for (const ResultRecord* r : results) added.append(*r, cp);
    QByteArray bytes;
    ByteArraySink sink(bytes);
    writeTableRecords(added.results, sink, cp);
    return bytes;
}

// Whether records built for `a` are stored the same for `b`: the values depend on the
// fields' names, types and sizes, in order, not on how they are shown.
bool sameRecordLayout(const std::vector<FieldDef>& a, const std::vector<FieldDef>& b) {
    // The four-iterator std::equal also requires equal field counts. Names are compared without
    // regard to case.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const FieldDef& x, const FieldDef& y) {
                          return x.type == y.type && x.size == y.size &&
                                 x.name.compare(y.name, Qt::CaseInsensitive) == 0;
                      });
}

}  // namespace

qsizetype ResultsDatabase::appendUnderLock(const QString& path, const QString& keyword,
                                           const std::vector<const ResultRecord*>& results,
                                           const CodePage& cp,
                                           const std::function<void(qsizetype)>& beforeReplace) {
    const QString what = QStringLiteral("\"%1\"").arg(path);
    // A file that does not exist is started with only the new records, so both beforeReplace and
    // the return value report 0 stored records.
    if (!QFileInfo::exists(path)) {
        ResultsDatabase db;
        for (const ResultRecord* r : results) db.append(*r, cp);
        if (beforeReplace)
            beforeReplace(0);
        db.save(path, keyword, cp);
        return 0;
    }
    try {
        // Built first, for the usual fields, so that the stream can be inflated with
        // room for them behind it.
        QByteArray added = recordBytes(resultFields(), results, cp);

        QByteArray file = readDatabaseFile(path);
        const DecipheredInfo info = decipherDatabase(file, keyword, what);
        ByteReader payload(file.constData(), file.size(), QStringLiteral("%1 (payload)").arg(what));
        // u is the inflated stream's declared size. The extra capacity is added.size() + 1: the
        // new records plus the end-of-list byte appended below.
        const qint64 u = qint64(payload.getU64("table stream size"));
        QByteArray stream = inflateExact(payload.current(), payload.remaining(), u,
                                         payload.offset(), added.size() + 1);
        // The enciphered file bytes are released before scanning, so the file and the inflated
        // stream are not both held for the rest of the work.
        file = QByteArray();
        const TableStreamLayout layout = scanTableStream(
            stream.constData(), stream.size(), cp, QStringLiteral("%1 (results table)").arg(what));
        if (!layout.spliceable) {
            // A stream of an older layout is read whole and written in today's.
            stream = QByteArray();
            // The file is read again from disk under the same lock, and each stored record is
            // built in full.
            ResultsDatabase db = load(path, keyword, cp);
            const qsizetype before = db.results.recordCount();
            for (const ResultRecord* r : results) db.append(*r, cp);
            if (beforeReplace)
                beforeReplace(before);
            db.save(path, keyword, cp);
            return before;
        }
        // Records built for the standard fields are rebuilt for the file's own fields when the
        // names, types, sizes or count differ, since values are placed by field position.
        if (!sameRecordLayout(layout.fields, resultFields()))
            added = recordBytes(layout.fields, results, cp);

        // The stored records stay as they are; anything after the records list (no
        // writer puts anything there) is dropped, as a reader ignores it.
        stream.truncate(layout.recordsEnd);
        stream.append(added);
        stream.append(char(tablestream::kEndOfList));
        added = QByteArray();
        if (beforeReplace)
            beforeReplace(layout.recordCount);
        // info.name carries the file's container name into the rewritten file.
        PayloadWriter writer(keyword, info.name);
        const QByteArray out = writer.finishWithTableStream(stream.constData(), stream.size());
        stream = QByteArray();
        // The file is replaced only after every step has succeeded, so a failure leaves the old
        // file in place.
        writeFileAtomically(path, out);
        // The number of records the file held before the append, as passed to beforeReplace.
        return layout.recordCount;
    } catch (const std::bad_alloc&) {
        throw outOfMemory(QStringLiteral("add results to %1").arg(what));
    }
}

}  // namespace qx
