/*
 * Writes a database as one JSON object: its kind, a test's header, and then its table, with the
 * field definitions and each record's status and values. Answer logs stored in a results record's
 * TestData field are parsed and nested as tables of their own. A Dumper wraps the JsonWriter and
 * the output device. writeCanonicalDump first has it walk every log with checkLogs, so a damaged
 * log fails before any text is written. It then builds the dump, passing the writer's finished
 * text to the device whenever 65536 or more is pending after a record.
 */
#include "apps/qxtool/canonical_dump.h"
#include "apps/qxtool/header_json.h"

#include "apps/qxtool/json_writer.h"

#include "core/format/table_stream.h"

#include <QCryptographicHash>

namespace qxtool {

namespace {

using qx::FieldType;
using qx::ValueClass;

bool isStringType(FieldType type) {
    return type == FieldType::String || type == FieldType::FixedChar ||
           type == FieldType::WideString;
}

class Dumper {
public:
    Dumper(const qx::CodePage& cp, bool withBlobs, QString file, QIODevice& out)
        : cp_(cp), withBlobs_(withBlobs), file_(std::move(file)), out_(out) {}

    // Refuses, as the dump would, an answer log that is not a table stream, so that a
    // damaged file gives no half-written dump. Only walked: nothing is built.
    void checkLogs(const qx::Table& t, int logField) const {
        const FieldType type = t.fields()[size_t(logField)].type;
        const ValueClass c = qx::valueClassOf(type);
        // This mirrors value(): only non-string fields of the Text or Unsupported class reach
        // blob(), so only those can be parsed as logs there.
        if (isStringType(type) || (c != ValueClass::Text && c != ValueClass::Unsupported))
            return;  // not dumped as a blob, so never read as a log
        for (int row = 0; row < t.recordCount(); ++row) {
            const QByteArray bytes = t.value(row, logField).toBytes();
            if (bytes.isEmpty())
                continue;
            const QString what = logName(row);
            // A log that scans as spliceable passes. For any other log the full read is made only
            // for the error it may raise, and its result is discarded.
            if (!qx::scanTableStream(bytes.constData(), bytes.size(), cp_, what).spliceable)
                qx::readTableStream(bytes, cp_, what, qx::ResultsDatabase::answerFields());
        }
    }

    void flush() { out_.write(w.takeWritten()); }

    // `logField` is the field whose values hold answer logs (-1: none).
    void table(const qx::Table& t, int logField) {
        w.key(QStringLiteral("tableVersion"));
        // Files are always written with the current version and the reader keeps
        // no other, so the dump states the one the bytes are written with.
        w.integer(qx::tablestream::kVersion);
        w.key(QStringLiteral("fields"));
        writeFieldDefinitions(w, t.fields());
        w.key(QStringLiteral("records"));
        w.beginArray();
        for (int row = 0; row < t.recordCount(); ++row) {
            const qx::Record& rec = t.records()[row];
            w.beginObject();
            w.key(QStringLiteral("status"));
            w.integer(rec.status);
            w.key(QStringLiteral("values"));
            w.beginArray();
            for (int i = 0; i < t.fieldCount(); ++i) {
                // A record with fewer values than fields is padded with default Values, so every
                // values array has exactly fieldCount entries.
                const qx::Value v = i < int(rec.values.size()) ? rec.values[i] : qx::Value();
                value(t.fields()[i], v, i == logField ? row : -1);
            }
            w.endArray();
            w.endObject();
            // The check runs between records, so a large table's text reaches the device in pieces
            // instead of being held whole.
            if (w.pending() >= kFlushAt)
                flush();
        }
        w.endArray();
    }

    JsonWriter w;

private:
    // `logRow` >= 0: the value is the answer log of that record.
    void value(const qx::FieldDef& f, const qx::Value& v, int logRow) {
        switch (qx::valueClassOf(f.type)) {
            case ValueClass::Integer:
                w.integer(v.toInt());
                return;
            case ValueClass::Boolean:
                w.boolean(v.toBool());
                return;
            case ValueClass::Float:
                w.number(double(v.toReal()));
                return;
            case ValueClass::DateTime:
                // A null date is written as JSON null; any other date is written as its real
                // number.
                if (v.isNull()) {
                    w.null();
                } else {
                    w.number(double(v.toReal()));
                }
                return;
            case ValueClass::Text:
            case ValueClass::Unsupported:
                break;
        }
        const QByteArray bytes = v.toBytes();
        // Empty bytes give null for strings and blobs alike, so an empty string and an absent
        // value dump the same way.
        if (bytes.isEmpty()) {
            w.null();
        } else if (isStringType(f.type)) {
            w.string(cp_.toUnicode(bytes));
        } else {
            blob(bytes, logRow);
        }
    }

    void blob(const QByteArray& bytes, int logRow) {
        w.beginObject(logRow < 0);
        if (withBlobs_) {
            w.key(QStringLiteral("base64"));
            w.string(QString::fromLatin1(bytes.toBase64()));
        } else {
            w.key(QStringLiteral("size"));
            w.integer(bytes.size());
            w.key(QStringLiteral("sha256"));
            w.string(QString::fromLatin1(
                QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        }
        // The log is read a second time here, because checkLogs kept nothing. It is dumped with
        // logField -1, so no further logs are looked for inside it.
        if (logRow >= 0) {
            const qx::Table log = qx::readTableStream(bytes, cp_, logName(logRow),
                                                      qx::ResultsDatabase::answerFields());
            w.key(QStringLiteral("answers"));
            w.beginObject();
            table(log, -1);
            w.endObject();
        }
        w.endObject();
    }

    QString logName(int row) const {
        // The record number is 1-based: row 0 is named "record 1".
        return QStringLiteral("%1, answer log of record %2").arg(file_).arg(row + 1);
    }

    static constexpr qsizetype kFlushAt = 65536;
    const qx::CodePage& cp_;
    bool withBlobs_;
    QString file_;
    QIODevice& out_;
};

}  // namespace

void writeCanonicalDump(QIODevice& out, const OpenedDatabase& db, const qx::CodePage& cp,
                        bool withBlobs) {
    Dumper d(cp, withBlobs, db.what, out);
    // Only a Results database can carry logs. Any other kind passes -1, which skips both checkLogs
    // and log parsing.
    const int logField =
        db.kind == DbKind::Results ? db.results.results.fieldIndex(QStringLiteral("TestData")) : -1;
    if (logField >= 0)
        d.checkLogs(db.table(), logField);
    JsonWriter& w = d.w;
    w.beginObject();
    w.key(QStringLiteral("kind"));
    w.latin1String(kindName(db.kind));
    if (db.kind == DbKind::Test) {
        const qx::TestHeader& h = db.test.header;
        w.key(QStringLiteral("header"));
        writeTestHeader(
            w, h, [&] { w.number(h.testTime); }, true);
    }
    d.table(db.table(), logField);
    w.endObject();
    // flush sends what the writer has already released, and take() then yields the remainder,
    // including the closing brace.
    d.flush();
    out.write(w.take());
}

}  // namespace qxtool
