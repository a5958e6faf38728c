/*
 * Gives field types their stored names and value classes, and holds the conversions and equality
 * of Value along with the out-of-line members of FieldDef and Table. Type codes map to names by
 * position in one array, so the array must stay in enum order. Floats are kept as their 10-byte
 * stored form and decoded through tablestream on each read. Texts are either plain bytes or a
 * StoredText, and equality compares them by the code-page bytes they stand for.
 */
#include "core/format/table.h"

#include "core/base/codepage.h"
#include "core/base/error.h"
#include "core/format/table_stream.h"

#include <array>
#include <cstring>

namespace qx {

namespace {

// A record holds one Value per field: a stored text must not make them bigger.
static_assert(sizeof(Value) <= 32);

// Index i names FieldType(i), all 38 of them, so a new name needs its enum member at the same
// position.
constexpr std::array<const char*, 38> kTypeNames = {
    "Unknown",      "String",      "SmallInt", "Integer",     "Word",      "Boolean",
    "Float",        "Currency",    "BCD",      "Date",        "Time",      "DateTime",
    "Bytes",        "VarBytes",    "AutoInc",  "Blob",        "Memo",      "Graphic",
    "FmtMemo",      "ParadoxOle",  "dBaseOle", "TypedBinary", "Cursor",    "FixedChar",
    "WideString",   "LargeInt",    "ADT",      "Array",       "Reference", "DataSet",
    "HugeBlob",     "HugeClob",    "Variant",  "Interface",   "Dispatch",  "Guid",
    "SQLTimeStamp", "FMTBcdField",
};

}  // namespace

// A code out of range, such as -1 or 38, reads as "Unknown" instead of indexing past the array.
const char* fieldTypeName(FieldType type) {
    const int i = int(type);
    return i >= 0 && i < int(kTypeNames.size()) ? kTypeNames[i] : "Unknown";
}

// A linear, case-sensitive match on the whole name: "Unknown" gives code 0, and a name not listed
// gives nullopt.
std::optional<FieldType> fieldTypeFromName(const QByteArray& name) {
    for (int i = 0; i < int(kTypeNames.size()); ++i) {
        if (name == kTypeNames[i])
            return FieldType(i);
    }
    return std::nullopt;
}

// Every type not listed falls to Text, among them String, Bytes, Blob, Memo, Guid and
// SQLTimeStamp. LargeInt is held as a float.
ValueClass valueClassOf(FieldType type) {
    switch (type) {
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::Word:
        case FieldType::AutoInc:
            return ValueClass::Integer;
        case FieldType::Boolean:
            return ValueClass::Boolean;
        case FieldType::Float:
        case FieldType::Currency:
        case FieldType::BCD:
        case FieldType::LargeInt:
            return ValueClass::Float;
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime:
            return ValueClass::DateTime;
        case FieldType::Unknown:
        case FieldType::Cursor:
        case FieldType::ADT:
        case FieldType::Array:
        case FieldType::Reference:
        case FieldType::DataSet:
        case FieldType::Variant:
        case FieldType::Interface:
        case FieldType::Dispatch:
            return ValueClass::Unsupported;
        default:
            return ValueClass::Text;
    }
}

// For example, make("Q", String, 40) keeps size 40 and width 40, while make("B", Boolean, 40) sets
// the size to 0 and the width to 5.
FieldDef FieldDef::make(const QString& name, FieldType type, int32_t size) {
    FieldDef d;
    d.name = name;
    d.type = type;
    d.size = type == FieldType::String ? size : 0;
    d.displayName = name;
    d.displayWidth = type == FieldType::String ? size : type == FieldType::Boolean ? 5 : 10;
    return d;
}

// Only the 10 encoded bytes are kept, and toReal decodes them again on each call.
Value Value::real(long double v) {
    Extended e;
    tablestream::encodeExtended(v, e.bytes.data());
    return Value(Data(e));
}

// The cast truncates a float toward zero, so 2.7 gives 2 and -2.7 gives -2. Text and null give 0.
int64_t Value::toInt() const {
    if (auto* i = std::get_if<int64_t>(&data_))
        return *i;
    if (auto* b = std::get_if<bool>(&data_))
        return *b ? 1 : 0;
    if (isReal())
        return int64_t(toReal());
    return 0;
}

// Only booleans and integers are counted, so a float, even 1.0, and any text give false.
bool Value::toBool() const {
    if (auto* b = std::get_if<bool>(&data_))
        return *b;
    if (auto* i = std::get_if<int64_t>(&data_))
        return *i != 0;
    return false;
}

// A boolean gives 0 here, while toInt gives 1 for true.
long double Value::toReal() const {
    if (auto* r = std::get_if<Extended>(&data_))
        return tablestream::decodeExtended(r->bytes.data());
    if (auto* i = std::get_if<int64_t>(&data_))
        return (long double)*i;
    return 0;
}

// Stored bytes come back as they are. Any other value is encoded from toReal, so integers convert
// and everything else becomes the encoding of 0.
Extended Value::toExtended() const {
    if (auto* r = std::get_if<Extended>(&data_))
        return *r;
    Extended e;
    tablestream::encodeExtended(toReal(), e.bytes.data());
    return e;
}

// A StoredText without a page is copied as it stands. With a page, its UTF-8 form is converted
// into that page's bytes. Values that are not text give an empty array.
QByteArray Value::toBytes() const {
    if (auto* b = std::get_if<QByteArray>(&data_))
        return *b;
    if (auto* t = std::get_if<StoredText>(&data_)) {
        if (!t->utf8Page())
            return QByteArray(t->data(), t->size());
        QByteArray out;
        t->utf8Page()->utf8ToBytes(t->data(), t->size(), out);  // well formed: checked when read
        return out;
    }
    return {};
}

// A QByteArray view carries no page because its bytes are already in code-page form.
Value::TextView Value::textView() const {
    if (auto* b = std::get_if<QByteArray>(&data_))
        return {b->constData(), b->size(), nullptr};
    if (auto* t = std::get_if<StoredText>(&data_))
        return {t->data(), t->size(), t->utf8Page()};
    return {};
}

// The same bytes held in different forms or pages are unequal here, while Value's operator==
// converts them and compares.
bool StoredText::operator==(const StoredText& o) const {
    return page_ == o.page_ && size_ == o.size_ &&
           std::memcmp(data(), o.data(), size_t(size_)) == 0;
}

// Two values of the same kind other than StoredText use the variant's own equality, so an integer
// never equals a float of the same number, and two nulls are equal.
bool Value::operator==(const Value& o) const {
    if (data_.index() == o.data_.index() && !std::holds_alternative<StoredText>(data_))
        return data_ == o.data_;
    if (!isBytes() || !o.isBytes())
        return false;
    const TextView a = textView(), b = o.textView();
    const bool same =
        a.size == b.size && (a.size == 0 || std::memcmp(a.data, b.data, size_t(a.size)) == 0);
    // Two plain forms, or one page with equal bytes, decide at once without converting.
    if (a.utf8Page == b.utf8Page && (same || !a.utf8Page))
        return same;
    // UTF-8 forms in different pages, or different forms that may convert alike
    // (characters the page lacks become '?'): compare the bytes.
    return toBytes() == o.toBytes();
}

// The records are dropped because each one holds one value per old field.
void Table::setFields(std::vector<FieldDef> fields) {
    fields_ = std::move(fields);
    records_.clear();
}

// If two names differ only in case, the first one wins.
int Table::fieldIndex(const QString& name) const {
    for (int i = 0; i < int(fields_.size()); ++i) {
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int Table::requireField(const QString& name) const {
    const int i = fieldIndex(name);
    if (i < 0)
        throw Error(Error::Kind::Usage, QStringLiteral("The table has no field %1").arg(name));
    return i;
}

// Values start as null, one for each current field.
int Table::appendRecord() {
    Record r;
    r.status = 2;
    r.values.resize(fields_.size());
    records_.push_back(std::move(r));
    return int(records_.size()) - 1;
}

// For example, a String field of size 10 given 15 bytes keeps the first 10, and empty text is
// stored as null. fields_.at throws on a bad field index before anything changes.
void Table::setText(int row, int field, const QByteArray& bytes) {
    const FieldDef& f = fields_.at(field);
    QByteArray b = bytes;
    if (f.type == FieldType::String && f.size > 0 && b.size() > f.size)
        b.truncate(f.size);
    setValue(row, field, b.isEmpty() ? Value() : Value::bytes(b));
}

}  // namespace qx
