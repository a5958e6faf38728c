// Import side of the JSON form: strict about names and types, so that a slip in a
// hand-written file is reported with its record and field instead of being stored.

#include "apps/qxtool/json_form.h"
#include "apps/qxtool/value_forms.h"

#include "core/base/error.h"
#include "core/base/file_io.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace qxtool {

namespace {

using qx::Error;
using qx::FieldType;
using qx::ValueClass;

// Names the JSON type in error messages. Undefined, which QJsonObject::value gives for a missing
// key, reads as "nothing".
QString typeOf(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Bool:
            return QStringLiteral("a boolean");
        case QJsonValue::Double:
            return QStringLiteral("a number");
        case QJsonValue::String:
            return QStringLiteral("a string");
        case QJsonValue::Array:
            return QStringLiteral("an array");
        case QJsonValue::Object:
            return QStringLiteral("an object");
        case QJsonValue::Undefined:
            break;
    }
    return QStringLiteral("nothing");
}

// These are the only keys allowed in one entry of an {"answers": [...]} log; each one is optional.
const QStringList kAnswerKeys = {
    QStringLiteral("AnswerRealNo"),      QStringLiteral("AnswerLocalNo"),
    QStringLiteral("AnswerTime"),        QStringLiteral("Answer"),
    QStringLiteral("AnswerCorrectness"), QStringLiteral("AnswerType"),
    QStringLiteral("AnswerSubtest"),
};

// Reads one JSON document into a database, and every check fails through fail with the place of
// the problem. cp_ stays null until run has chosen the code page, so bytes, text, blob and
// answerLog may only run after that point. Format, version and codePage are read with helpers that
// never convert text.
class Importer {
public:
    explicit Importer(const ImportSource& source) : source_(source) {}

    ImportedDatabase run(const QByteArray& json, std::optional<int> codePage);

private:
    // Message shape: source name, place, text, for example "in.json: record 3, field Points:
    // expected an integer, found a string". Every failure has kind Value unless one is given.
    [[noreturn]] void fail(const QString& where, const QString& message,
                           Error::Kind kind = Error::Kind::Value) const {
        throw Error(kind, QStringLiteral("%1: %2: %3").arg(source_.name, where, message));
    }

    // Only the first unknown key is reported, and the message lists every allowed key.
    void checkKeys(const QJsonObject& o, const QStringList& allowed, const QString& where) const {
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!allowed.contains(it.key())) {
                fail(where, QStringLiteral("unknown key \"%1\" (known: %2)")
                                .arg(it.key(), allowed.join(QStringLiteral(", "))));
            }
        }
    }

    QJsonObject object(const QJsonValue& v, const QString& where) const {
        if (!v.isObject())
            fail(where, QStringLiteral("expected an object, found %1").arg(typeOf(v)));
        return v.toObject();
    }
    QJsonArray array(const QJsonValue& v, const QString& where) const {
        if (!v.isArray())
            fail(where, QStringLiteral("expected an array, found %1").arg(typeOf(v)));
        return v.toArray();
    }
    QString string(const QJsonValue& v, const QString& where) const {
        if (!v.isString())
            fail(where, QStringLiteral("expected a string, found %1").arg(typeOf(v)));
        return v.toString();
    }
    bool boolean(const QJsonValue& v, const QString& where) const {
        if (!v.isBool())
            fail(where, QStringLiteral("expected true or false, found %1").arg(typeOf(v)));
        return v.toBool();
    }

    // A fraction such as 2.5 fails at the floor test. A whole number too large for qint64, such as
    // 3e19, makes toInteger return the sentinel and is reported as out of range, printed with 17
    // significant digits.
    int64_t integer(const QJsonValue& v, const QString& where, int64_t min, int64_t max) const {
        if (!v.isDouble())
            fail(where, QStringLiteral("expected an integer, found %1").arg(typeOf(v)));
        const double d = v.toDouble();
        if (d != std::floor(d))
            fail(where, QStringLiteral("expected an integer, found %1").arg(d));
        const qint64 sentinel = std::numeric_limits<qint64>::min();
        const qint64 i = v.toInteger(sentinel);
        if (i == sentinel || i < min || i > max) {
            fail(where, QStringLiteral("%1 is out of range (%2 to %3)")
                            .arg(d, 0, 'g', 17)
                            .arg(min)
                            .arg(max));
        }
        return i;
    }
    int32_t int32(const QJsonValue& v, const QString& where) const {
        return int32_t(integer(v, where, std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max()));
    }

    // A float: a number, an "x87:" text, and for dates and times their text forms.
    long double real(const QJsonValue& v, const QString& where, FieldType type) const {
        // A plain number is accepted for any float, date or time field.
        if (v.isDouble())
            return v.toDouble();
        if (v.isString()) {
            const QString text = v.toString();
            // The exact "x87:" form is tried before the time or date text, so it works for every
            // one of these types.
            if (const auto x = parseX87Text(text))
                return *x;
            if (type == FieldType::Time) {
                if (const auto t = parseDuration(text))
                    return *t;
                fail(where, QStringLiteral("\"%1\" is not a time: write hh:mm:ss").arg(text));
            }
            if (type == FieldType::Date) {
                if (const auto d = parseDate(text))
                    return *d;
                fail(where, QStringLiteral("\"%1\" is not a date: write yyyy-mm-dd").arg(text));
            }
            fail(where, QStringLiteral("\"%1\" is not a number (exact floats are written "
                                       "\"x87:\" and 20 hex digits)")
                            .arg(text));
        }
        // fail never returns, so every path either returns a value or throws.
        fail(where, QStringLiteral("expected a number, found %1").arg(typeOf(v)));
    }

    // Unicode text as code-page bytes; refuses characters the page has no byte for.
    QByteArray bytes(const QString& text, const QString& where) const {
        // Each code point is checked before anything is converted, so a character with no byte in
        // the page is reported instead of being replaced. A surrogate pair is checked as one
        // character; a lone surrogate is checked by its own code.
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t c = text.at(i).unicode();
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() &&
                text.at(i + 1).isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            }
            if (cp_->byteOf(c) < 0) {
                fail(where, QStringLiteral("the character U+%1 has no byte in code page %2")
                                .arg(uint(c), 4, 16, QLatin1Char('0'))
                                .arg(cp_->number()));
            }
        }
        return cp_->fromUnicode(text);
    }
    QString text(const QJsonValue& v, const QString& where) const {
        const QString s = string(v, where);
        // The conversion is done only to check the text, and the result is thrown away; the caller
        // keeps the Unicode string.
        bytes(s, where);
        return s;
    }

    QByteArray blob(const QJsonValue& v, const QString& where, bool answerLog) const;
    QByteArray answerLog(const QJsonValue& v, const QString& where) const;
    qx::Value value(const QJsonValue& v, const qx::FieldDef& f, const QString& where,
                    bool answerLog) const;
    qx::TestHeader header(const QJsonValue& v) const;
    std::vector<qx::FieldDef> fields(const QJsonValue& v) const;
    void records(const QJsonValue& v, qx::Table& table, int answerLogField) const;

    const ImportSource& source_;
    const qx::CodePage* cp_ = nullptr;
};

// A string becomes code-page bytes. An object must have exactly one key, and "answers" is allowed
// only for the answer log. Keys are checked before the count, so an unknown key is reported by its
// name, and {} fails as "give exactly one".
QByteArray Importer::blob(const QJsonValue& v, const QString& where, bool isAnswerLog) const {
    if (v.isString())
        return bytes(v.toString(), where);
    if (!v.isObject()) {
        fail(where,
             QStringLiteral("expected a text: a string, {\"base64\": ...} or {\"file\": ...}; "
                            "found %1")
                 .arg(typeOf(v)));
    }
    const QJsonObject o = v.toObject();
    QStringList forms = {QStringLiteral("base64"), QStringLiteral("file")};
    if (isAnswerLog)
        forms << QStringLiteral("answers");
    checkKeys(o, forms, where);
    if (o.size() != 1)
        fail(where, QStringLiteral("give exactly one of %1").arg(forms.join(QStringLiteral(", "))));
    const QString form = o.begin().key();
    if (form == QLatin1String("answers"))
        return answerLog(o.begin().value(), where);
    const QString s = string(o.begin().value(), where + QStringLiteral(", ") + form);
    if (form == QLatin1String("base64")) {
        // Strict decoding makes malformed base64 fail here rather than decoding to fewer bytes.
        auto decoded =
            QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            fail(where, QStringLiteral("the base64 text is malformed"));
        return *decoded;
    }
    // A relative path starts at baseDir. An absolute path is used as it is, which is how
    // QDir::filePath behaves.
    const QString path = QDir(source_.baseDir).filePath(s);
    try {
        return qx::readWholeFile(path);
    } catch (const Error& e) {
        // The read error keeps its kind (NotFound or Io) and gains the record and field where it
        // occurred.
        fail(where, e.message(), e.kind());
    }
}

// Builds a binary answer log from entries written by hand. A key that is left out keeps the
// default of TQXAnswerData, and entries are numbered from 1 in messages. The log is encoded with
// cp_, so run must already have set it.
QByteArray Importer::answerLog(const QJsonValue& v, const QString& where) const {
    std::vector<qx::TQXAnswerData> log;
    const QJsonArray entries = array(v, where + QStringLiteral(", answers"));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString at = QStringLiteral("%1, answer %2").arg(where, QString::number(i + 1));
        const QJsonObject o = object(entries[i], at);
        checkKeys(o, kAnswerKeys, at);
        const auto key = [&](const char* name) {
            return at + QStringLiteral(", ") + QLatin1String(name);
        };
        const auto has = [&](const char* name) { return o.contains(QLatin1String(name)); };
        const auto get = [&](const char* name) { return o.value(QLatin1String(name)); };
        const auto setInt = [&](const char* name, int32_t& target) {
            if (has(name))
                target = int32(get(name), key(name));
        };
        const auto setText = [&](const char* name, QString& target) {
            if (has(name))
                target = text(get(name), key(name));
        };
        qx::TQXAnswerData a;
        setInt("AnswerRealNo", a.realNo);
        setInt("AnswerLocalNo", a.localNo);
        // The time goes through real with type Time, so "hh:mm:ss", a number and "x87:" are all
        // accepted; the value is then narrowed to double.
        if (has("AnswerTime")) {
            a.time = double(real(get("AnswerTime"), key("AnswerTime"), FieldType::Time));
        }
        setText("Answer", a.answer);
        setInt("AnswerCorrectness", a.correctness);
        setInt("AnswerType", a.type);
        setText("AnswerSubtest", a.subtest);
        log.push_back(std::move(a));
    }
    return qx::encodeAnswerLog(log, *cp_);
}

qx::Value Importer::value(const QJsonValue& v, const qx::FieldDef& f, const QString& where,
                          bool isAnswerLog) const {
    // A JSON null gives a null value for any field type, whatever that type is.
    if (v.isNull())
        return {};
    switch (qx::valueClassOf(f.type)) {
        case ValueClass::Integer:
            return qx::Value::integer(int32(v, where));
        case ValueClass::Boolean:
            return qx::Value::boolean(boolean(v, where));
        case ValueClass::Float:
        case ValueClass::DateTime:
            return qx::Value::real(real(v, where, f.type));
        case ValueClass::Text:
        case ValueClass::Unsupported:
            break;
    }
    QByteArray b = blob(v, where, isAnswerLog);
    // Empty bytes are stored as null, the same value that export leaves out, so a null text and an
    // empty text import the same way.
    return b.isEmpty() ? qx::Value() : qx::Value::bytes(std::move(b));
}

// Every header key is optional, and an absent key keeps the default of TestHeader.
qx::TestHeader Importer::header(const QJsonValue& v) const {
    const QString where = QStringLiteral("header");
    const QJsonObject o = object(v, where);
    checkKeys(o,
              {QStringLiteral("subject"), QStringLiteral("testTime"), QStringLiteral("totalPoints"),
               QStringLiteral("shuffleQuestions"), QStringLiteral("questionTiming"),
               QStringLiteral("bounds"), QStringLiteral("reversedScale"),
               QStringLiteral("subtestMode"), QStringLiteral("subtests")},
              where);
    const auto at = [&](const char* key) {
        return where + QStringLiteral(", ") + QLatin1String(key);
    };
    const auto has = [&](const char* key) { return o.contains(QLatin1String(key)); };
    const auto get = [&](const char* key) { return o.value(QLatin1String(key)); };
    qx::TestHeader h;
    if (has("subject"))
        h.subject = text(get("subject"), at("subject"));
    if (has("testTime")) {
        const QJsonValue t = get("testTime");
        // "unlimited" is stored as a test time of 0.
        if (t.isString() && t.toString() == QLatin1String("unlimited")) {
            h.testTime = 0;
        } else {
            h.testTime = double(real(t, at("testTime"), FieldType::Time));
        }
    }
    if (has("totalPoints"))
        int32(get("totalPoints"), at("totalPoints"));  // recomputed on save
    if (has("shuffleQuestions"))
        h.shuffleQuestions = boolean(get("shuffleQuestions"), at("shuffleQuestions"));
    if (has("questionTiming"))
        h.questionTiming = boolean(get("questionTiming"), at("questionTiming"));
    if (has("bounds")) {
        const QJsonArray b = array(get("bounds"), at("bounds"));
        if (b.size() != 4)
            fail(at("bounds"),
                 QStringLiteral("expected four bounds T1..T4, found %1").arg(b.size()));
        // Exactly four bounds are required, each from 0 to 255.
        for (int i = 0; i < 4; ++i) h.bounds[i] = uint8_t(integer(b[i], at("bounds"), 0, 255));
    }
    if (has("reversedScale"))
        h.reversedScale = boolean(get("reversedScale"), at("reversedScale"));
    if (has("subtestMode"))
        h.subtestMode = int32(get("subtestMode"), at("subtestMode"));
    if (has("subtests")) {
        const QJsonArray list = array(get("subtests"), at("subtests"));
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString sw = QStringLiteral("header, subtest %1").arg(i + 1);
            const QJsonObject s = object(list[i], sw);
            checkKeys(s,
                      {QStringLiteral("included"), QStringLiteral("name"), QStringLiteral("count")},
                      sw);
            qx::Subtest sub;
            if (s.contains(QLatin1String("included")))
                sub.included = boolean(s.value(QLatin1String("included")), sw);
            // "name" is the only key a subtest must have.
            if (!s.contains(QLatin1String("name")))
                fail(sw, QStringLiteral("the subtest has no \"name\""));
            sub.name = text(s.value(QLatin1String("name")), sw + QStringLiteral(", name"));
            if (s.contains(QLatin1String("count"))) {
                sub.displayCount =
                    int32(s.value(QLatin1String("count")), sw + QStringLiteral(", count"));
            }
            h.subtests.push_back(std::move(sub));
        }
    }
    return h;
}

// Both "name" and "type" are required. A name must be non-empty and must differ, ignoring case,
// from every earlier name, so "Points" after "points" fails. The type must be a known one whose
// value class is not Unsupported.
std::vector<qx::FieldDef> Importer::fields(const QJsonValue& v) const {
    std::vector<qx::FieldDef> out;
    const QJsonArray list = array(v, QStringLiteral("fields"));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString where = QStringLiteral("field definition %1").arg(i + 1);
        const QJsonObject o = object(list[i], where);
        checkKeys(o,
                  {QStringLiteral("name"), QStringLiteral("type"), QStringLiteral("size"),
                   QStringLiteral("displayName"), QStringLiteral("editMask"),
                   QStringLiteral("displayWidth"), QStringLiteral("required"),
                   QStringLiteral("readOnly")},
                  where);
        const auto at = [&](const char* key) {
            return where + QStringLiteral(", ") + QLatin1String(key);
        };
        const auto get = [&](const char* key) { return o.value(QLatin1String(key)); };
        if (!o.contains(QLatin1String("name")) || !o.contains(QLatin1String("type"))) {
            fail(where, QStringLiteral("a field needs a \"name\" and a \"type\""));
        }
        const QString name = text(get("name"), at("name"));
        if (name.isEmpty())
            fail(at("name"), QStringLiteral("the name is empty"));
        // A name is compared only with the definitions accepted before it, so it is the second of
        // two matching names that gets reported.
        for (const qx::FieldDef& f : out) {
            if (f.name.compare(name, Qt::CaseInsensitive) == 0) {
                fail(at("name"), QStringLiteral("the field \"%1\" is defined twice").arg(name));
            }
        }
        const QString typeName = string(get("type"), at("type"));
        const auto type = qx::fieldTypeFromName(typeName.toLatin1());
        if (!type || qx::valueClassOf(*type) == ValueClass::Unsupported) {
            fail(at("type"),
                 QStringLiteral("\"%1\" is not a field type that can be stored").arg(typeName));
        }
        // A missing size counts as 0.
        const int32_t size = o.contains(QLatin1String("size")) ? int32(get("size"), at("size")) : 0;
        qx::FieldDef f = qx::FieldDef::make(name, *type, size);
        // This assignment replaces whatever size make set, so the stored size is exactly the JSON
        // value or 0.
        f.size = size;
        if (o.contains(QLatin1String("displayName")))
            f.displayName = text(get("displayName"), at("displayName"));
        if (o.contains(QLatin1String("editMask")))
            f.editMask = text(get("editMask"), at("editMask"));
        if (o.contains(QLatin1String("displayWidth")))
            f.displayWidth = int32(get("displayWidth"), at("displayWidth"));
        if (o.contains(QLatin1String("required")))
            f.required = boolean(get("required"), at("required"));
        if (o.contains(QLatin1String("readOnly")))
            f.readOnly = boolean(get("readOnly"), at("readOnly"));
        out.push_back(std::move(f));
    }
    return out;
}

// Appends one record per entry, in order, and fills only the fields that appear under "values". A
// field that is left out keeps what appendRecord gave it.
void Importer::records(const QJsonValue& v, qx::Table& table, int answerLogField) const {
    const QJsonArray list = array(v, QStringLiteral("records"));
    for (qsizetype r = 0; r < list.size(); ++r) {
        const QString where = QStringLiteral("record %1").arg(r + 1);
        const QJsonObject o = object(list[r], where);
        checkKeys(o, {QStringLiteral("status"), QStringLiteral("values")}, where);
        // The record is appended before its values are checked, so a failure partway through
        // leaves it in the table. The table is only useful if the error is not caught, though,
        // because run throws.
        const int row = table.appendRecord();
        qx::Record& rec = table.records()[row];
        // A missing status counts as 0.
        rec.status = o.contains(QLatin1String("status")) ? int32(o.value(QLatin1String("status")),
                                                                 where + QStringLiteral(", status"))
                                                         : 0;
        if (!o.contains(QLatin1String("values")))
            continue;
        const QJsonObject values =
            object(o.value(QLatin1String("values")), where + QStringLiteral(", values"));
        std::vector<bool> given(table.fields().size(), false);
        for (auto it = values.begin(); it != values.end(); ++it) {
            // A key that names no field of the table fails with that key.
            const int i = table.fieldIndex(it.key());
            if (i < 0) {
                fail(where, QStringLiteral("unknown field \"%1\"").arg(it.key()));
            }
            // Names compare without regard to case, so "points" and "Points" collide.
            if (given[i]) {
                fail(where,
                     QStringLiteral("the field %1 is given twice").arg(table.fields()[i].name));
            }
            given[i] = true;
            const qx::FieldDef& f = table.fields()[i];
            rec.values[i] = value(it.value(), f, QStringLiteral("%1, field %2").arg(where, f.name),
                                  i == answerLogField);
        }
    }
}

// The order of steps matters. The JSON is parsed, the format and version are checked, the code
// page is chosen and cp_ is set, and only then is any text converted. The fields are set before
// the records so that fieldIndex and the value types follow them.
ImportedDatabase Importer::run(const QByteArray& json, std::optional<int> codePage) {
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError) {
        const QByteArray before = json.left(pe.offset);
        const qsizetype line = before.count('\n') + 1;
        const qsizetype column = pe.offset - (before.lastIndexOf('\n') + 1) + 1;
        throw Error(Error::Kind::Format, QStringLiteral("%1: line %2, column %3: %4")
                                             .arg(source_.name, QString::number(line),
                                                  QString::number(column), pe.errorString()));
    }
    const QString top = QStringLiteral("top level");
    if (!doc.isObject())
        fail(top, QStringLiteral("expected an object"));
    const QJsonObject o = doc.object();
    checkKeys(o,
              {QStringLiteral("format"), QStringLiteral("version"), QStringLiteral("codePage"),
               QStringLiteral("containerName"), QStringLiteral("header"), QStringLiteral("fields"),
               QStringLiteral("records")},
              top);

    ImportedDatabase db;
    // A missing format becomes the empty string, which matches neither name and fails.
    const QString format = o.contains(QLatin1String("format"))
                               ? string(o.value(QLatin1String("format")), QStringLiteral("format"))
                               : QString();
    if (format == jsonFormatName(DbKind::Test)) {
        db.kind = DbKind::Test;
    } else if (format == jsonFormatName(DbKind::Results)) {
        db.kind = DbKind::Results;
    } else {
        fail(QStringLiteral("format"), QStringLiteral("expected \"format\": \"quilvex-test\" or "
                                                      "\"quilvex-results\""));
    }
    // The version may be left out, but when it is given it must equal kJsonFormVersion.
    if (o.contains(QLatin1String("version"))) {
        const int64_t version =
            integer(o.value(QLatin1String("version")), QStringLiteral("version"), 0,
                    std::numeric_limits<int32_t>::max());
        if (version != kJsonFormVersion) {
            fail(QStringLiteral("version"),
                 QStringLiteral("version %1 is not known (this qxtool reads "
                                "version %2)")
                     .arg(version)
                     .arg(kJsonFormVersion));
        }
    }
    // A code page passed by the caller wins, and the form's "codePage" is then not even read. Only
    // the value from the form is checked with isSupported here.
    if (!codePage && o.contains(QLatin1String("codePage"))) {
        codePage = int32(o.value(QLatin1String("codePage")), QStringLiteral("codePage"));
        if (!qx::CodePage::isSupported(*codePage)) {
            fail(QStringLiteral("codePage"),
                 QStringLiteral("code page %1 is not supported").arg(*codePage));
        }
    }
    // cp_ is set before anything converts text. The name blob below and every text in the header,
    // fields and records rely on it.
    cp_ = codePage ? &qx::CodePage::get(*codePage) : &qx::CodePage::system();
    db.codePage = cp_->number();

    std::optional<qx::ContainerName> containerName;
    if (o.contains(QLatin1String("containerName"))) {
        const QString where = QStringLiteral("containerName");
        const QJsonObject n = object(o.value(QLatin1String("containerName")), where);
        checkKeys(n, {QStringLiteral("name"), QStringLiteral("value1"), QStringLiteral("value2")},
                  where);
        qx::ContainerName name;
        name.name = blob(n.value(QLatin1String("name")), where + QStringLiteral(", name"), false);
        // The name must be at most 255 bytes and contain no NUL byte. Both values must be in the
        // uint32 range, and both keys are required, since a missing value is Undefined and fails
        // in integer.
        if (name.name.size() > 255 || name.name.contains('\0')) {
            fail(where, QStringLiteral("the name must be at most 255 bytes without NUL"));
        }
        const uint32_t max = std::numeric_limits<uint32_t>::max();
        name.value1 = uint32_t(
            integer(n.value(QLatin1String("value1")), where + QStringLiteral(", value1"), 0, max));
        name.value2 = uint32_t(
            integer(n.value(QLatin1String("value2")), where + QStringLiteral(", value2"), 0, max));
        containerName = name;
    }

    qx::Table& table = db.kind == DbKind::Test ? db.test.questions : db.results.results;
    // Without "fields", the records are read against the definitions the table already has.
    if (o.contains(QLatin1String("fields")))
        table.setFields(fields(o.value(QLatin1String("fields"))));
    if (db.kind == DbKind::Test) {
        db.test.containerName = containerName;
        if (o.contains(QLatin1String("header")))
            db.test.header = header(o.value(QLatin1String("header")));
    } else {
        db.results.containerName = containerName;
        if (o.contains(QLatin1String("header"))) {
            // A results database may not carry a header, so the key is refused rather than
            // ignored.
            fail(QStringLiteral("header"), QStringLiteral("a results database has no header"));
        }
    }
    // Only a results database has an answer log, the field named TestData. A test gets -1, which
    // matches no field.
    const int answerLogField =
        db.kind == DbKind::Results ? table.fieldIndex(QStringLiteral("TestData")) : -1;
    if (o.contains(QLatin1String("records")))
        records(o.value(QLatin1String("records")), table, answerLogField);
    return db;
}

}  // namespace

ImportedDatabase importJson(const QByteArray& json, const ImportSource& source,
                            std::optional<int> codePage) {
    // Each call builds a new Importer, so no code page or state carries over from one import to
    // the next.
    return Importer(source).run(json, codePage);
}

}  // namespace qxtool
