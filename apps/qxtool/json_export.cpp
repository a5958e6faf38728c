// Export side of the JSON form: chooses for every value the most readable form that
// still reads back to the same stored bytes.

#include "apps/qxtool/header_json.h"
#include "apps/qxtool/json_form.h"
#include "apps/qxtool/json_writer.h"
#include "apps/qxtool/value_forms.h"

#include <cmath>

namespace qxtool {

QString jsonFormatName(DbKind kind) {
    return kind == DbKind::Test ? QStringLiteral("quilvex-test")
                                : QStringLiteral("quilvex-results");
}

namespace {

using qx::FieldType;
using qx::ValueClass;

void writeReal(JsonWriter& w, long double v) {
    if (fitsJsonNumber(v)) {
        w.number(double(v));
    } else {
        w.string(x87Text(v));
    }
}

// Bytes as text when they read well, else as base64.
void writeBytes(JsonWriter& w, const QByteArray& bytes, const qx::CodePage& cp, bool forceBase64) {
    const QString text = cp.toUnicode(bytes);
    if (!forceBase64 && isPlainText(text)) {
        w.string(text);
        return;
    }
    w.beginObject(true);
    w.key(QStringLiteral("base64"));
    w.string(QString::fromLatin1(bytes.toBase64()));
    w.endObject();
}

// True when the value is what the field stores for null (0, false, +0.0, the empty
// text): such values are left out, as import reads an absent value as null.
bool isStoredAsNull(ValueClass cls, const qx::Value& v) {
    switch (cls) {
        case ValueClass::Integer:
            return v.toInt() == 0;
        case ValueClass::Boolean:
            return !v.toBool();
        case ValueClass::Float:
            return v.isNull() || (v.toReal() == 0 && !std::signbit(v.toReal()));
        case ValueClass::DateTime:
            return v.isNull();
        case ValueClass::Text:
        case ValueClass::Unsupported:
            return v.toBytes().isEmpty();
    }
    return true;
}

void writeValue(JsonWriter& w, const qx::FieldDef& f, const qx::Value& v, const qx::CodePage& cp,
                bool isAnswerLog) {
    switch (qx::valueClassOf(f.type)) {
        case ValueClass::Integer:
            w.integer(v.toInt());
            return;
        case ValueClass::Boolean:
            w.boolean(v.toBool());
            return;
        case ValueClass::Float:
            writeReal(w, v.toReal());
            return;
        case ValueClass::DateTime: {
            const long double real = v.toReal();
            std::optional<QString> text;
            if (f.type == FieldType::Date)
                text = exactDateText(real);
            if (f.type == FieldType::Time)
                text = exactDurationText(real);
            if (text) {
                w.string(*text);
            } else {
                writeReal(w, real);
            }
            return;
        }
        case ValueClass::Text:
        case ValueClass::Unsupported:
            // An answer log is a binary table stream: base64 keeps it byte for byte.
            writeBytes(w, v.toBytes(), cp, isAnswerLog);
            return;
    }
}

void writeHeader(JsonWriter& w, const qx::TestHeader& h) {
    // totalPoints is left out: every save recomputes it from the records.
    writeTestHeader(
        w, h,
        [&] {
            if (const auto text = exactDurationText(h.testTime)) {
                w.string(*text);
            } else {
                writeReal(w, h.testTime);
            }
        },
        false);
}

}  // namespace

QByteArray exportJson(const OpenedDatabase& db, const qx::CodePage& cp) {
    JsonWriter w;
    w.beginObject();
    w.key(QStringLiteral("format"));
    w.string(jsonFormatName(db.kind));
    w.key(QStringLiteral("version"));
    w.integer(kJsonFormVersion);
    w.key(QStringLiteral("codePage"));
    w.integer(cp.number());
    if (const auto& name = db.containerName()) {
        // The name block of an older container, written again on save.
        w.key(QStringLiteral("containerName"));
        w.beginObject(true);
        w.key(QStringLiteral("name"));
        writeBytes(w, name->name, cp, false);
        w.key(QStringLiteral("value1"));
        w.integer(name->value1);
        w.key(QStringLiteral("value2"));
        w.integer(name->value2);
        w.endObject();
    }
    if (db.kind == DbKind::Test) {
        w.key(QStringLiteral("header"));
        writeHeader(w, db.test.header);
    }
    const qx::Table& table = db.table();
    const auto& builtIn = db.kind == DbKind::Test ? qx::TestDatabase::questionFields()
                                                  : qx::ResultsDatabase::resultFields();
    if (table.fields() != builtIn) {
        w.key(QStringLiteral("fields"));
        writeFieldDefinitions(w, table.fields());
    }
    const int logField =
        db.kind == DbKind::Results ? table.fieldIndex(QStringLiteral("TestData")) : -1;
    w.key(QStringLiteral("records"));
    w.beginArray();
    for (const qx::Record& rec : table.records()) {
        w.beginObject();
        w.key(QStringLiteral("status"));
        w.integer(rec.status);
        w.key(QStringLiteral("values"));
        w.beginObject();
        for (int i = 0; i < table.fieldCount() && i < int(rec.values.size()); ++i) {
            const qx::FieldDef& f = table.fields()[i];
            if (isStoredAsNull(qx::valueClassOf(f.type), rec.values[i]))
                continue;
            w.key(f.name);
            writeValue(w, f, rec.values[i], cp, i == logField);
        }
        w.endObject();
        w.endObject();
    }
    w.endArray();
    w.endObject();
    return w.take();
}

}  // namespace qxtool
