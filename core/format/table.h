#pragma once
// An in-memory table: field definitions and records of typed values. Test
// databases, results databases and answer logs are all held as Tables; the table
// stream (table_stream.h) is their stored form.

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace qx {

// Type codes 0..37 in the order of their stored names.
enum class FieldType : int {
    Unknown,
    String,
    SmallInt,
    Integer,
    Word,
    Boolean,
    Float,
    Currency,
    BCD,
    Date,
    Time,
    DateTime,
    Bytes,
    VarBytes,
    AutoInc,
    Blob,
    Memo,
    Graphic,
    FmtMemo,
    ParadoxOle,
    dBaseOle,
    TypedBinary,
    Cursor,
    FixedChar,
    WideString,
    LargeInt,
    ADT,
    Array,
    Reference,
    DataSet,
    HugeBlob,
    HugeClob,
    Variant,
    Interface,
    Dispatch,
    Guid,
    SQLTimeStamp,
    FMTBcdField,
};

// How values of a type are held and stored.
enum class ValueClass { Integer, Boolean, Float, DateTime, Text, Unsupported };

const char* fieldTypeName(FieldType type);
std::optional<FieldType> fieldTypeFromName(const QByteArray& name);
ValueClass valueClassOf(FieldType type);

struct FieldDef {
    QString name;
    FieldType type = FieldType::Integer;
    int32_t size = 0;  // a string field's maximum length, else 0
    QString displayName;
    QString editMask;
    int32_t displayWidth = 10;
    bool required = false;
    bool readOnly = false;

    // The definition the system writes for a field: display name = name, display
    // width = size for strings, 5 for booleans, else 10.
    static FieldDef make(const QString& name, FieldType type, int32_t size = 0);
    bool operator==(const FieldDef&) const = default;
};

// A float as it is stored: the ten bytes of an x87 80-bit extended value. Keeping the
// bytes (rather than a long double) makes every stored float survive exactly on any
// machine and keeps a Value small.
struct Extended {
    std::array<unsigned char, 10> bytes{};
    bool operator==(const Extended&) const = default;
};

class CodePage;

// The bytes of a stream that the texts read from it keep referring to (see StoredText).
// Never changed once filled; freed with the last text that refers to it.
struct SharedStream {
    std::atomic<int> refs{1};
    QByteArray bytes;
};

// A text that still stands in the stream it was read from: `size` bytes at `offset`,
// either the text's own bytes or, with `utf8Page`, a UTF-8 form (checked well formed
// when read, so converting cannot fail) that converts to them in that page. Keeps its
// stream alive; a table read this way holds its whole stream while any of its texts
// lives.
class StoredText {
public:
    // Takes a reference of its own to `stream`.
    StoredText(SharedStream* stream, uint32_t offset, uint32_t size, const CodePage* utf8Page)
        : stream_(stream), offset_(offset), size_(size), page_(utf8Page) {
        stream_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    // Adopts a reference already counted in `stream` (a reader takes them in batches).
    struct Adopt {};
    StoredText(SharedStream* stream, uint32_t offset, uint32_t size, const CodePage* utf8Page,
               Adopt)
        : stream_(stream), offset_(offset), size_(size), page_(utf8Page) {}
    StoredText(const StoredText& o) : StoredText(o.stream_, o.offset_, o.size_, o.page_) {}
    StoredText(StoredText&& o) noexcept
        : stream_(std::exchange(o.stream_, nullptr)),
          offset_(o.offset_),
          size_(o.size_),
          page_(o.page_) {}
    StoredText& operator=(StoredText o) noexcept {
        std::swap(stream_, o.stream_);
        offset_ = o.offset_;
        size_ = o.size_;
        page_ = o.page_;
        return *this;
    }
    ~StoredText() { release(stream_); }

    // Drops a reference to `stream` (null allowed), freeing it with the last one.
    static void release(SharedStream* stream) {
        if (stream && stream->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete stream;
    }

    const char* data() const { return stream_->bytes.constData() + offset_; }
    qsizetype size() const { return size_; }
    const CodePage* utf8Page() const { return page_; }
    bool operator==(const StoredText& o) const;  // the same bytes in the same form

private:
    SharedStream* stream_;
    uint32_t offset_;
    uint32_t size_;
    const CodePage* page_;
};

// A field value: null, an integer, a boolean, a float, or text as raw code-page bytes
// (strings and blobs). Text read from a stream may be held as it stands there
// (StoredText): it reads and compares as its bytes.
class Value {
public:
    Value() = default;
    static Value integer(int64_t v) { return Value(Data(v)); }
    static Value boolean(bool v) { return Value(Data(v)); }
    static Value real(long double v);
    static Value extended(const Extended& v) { return Value(Data(v)); }
    static Value bytes(QByteArray v) { return Value(Data(std::move(v))); }
    static Value stored(StoredText v) { return Value(Data(std::move(v))); }

    bool isNull() const { return std::holds_alternative<std::monostate>(data_); }
    bool isInteger() const { return std::holds_alternative<int64_t>(data_); }
    bool isBoolean() const { return std::holds_alternative<bool>(data_); }
    bool isReal() const { return std::holds_alternative<Extended>(data_); }
    bool isBytes() const {
        return std::holds_alternative<QByteArray>(data_) ||
               std::holds_alternative<StoredText>(data_);
    }

    // A text as held, without a copy: its bytes, or (utf8Page set) their UTF-8 form in
    // that page. Valid while the value lives; empty for a value that is not text.
    struct TextView {
        const char* data = nullptr;
        qsizetype size = 0;
        const CodePage* utf8Page = nullptr;
    };
    TextView textView() const;

    // Conversions with the null rules of the stored form: null is 0, false, 0.0, "".
    int64_t toInt() const;
    bool toBool() const;
    long double toReal() const;
    Extended toExtended() const;
    QByteArray toBytes() const;

    // Texts compare by their bytes, however they are held.
    bool operator==(const Value& o) const;

private:
    using Data = std::variant<std::monostate, int64_t, bool, Extended, QByteArray, StoredText>;
    explicit Value(Data d) : data_(std::move(d)) {}
    Data data_;
};

struct Record {
    int32_t status = 0;  // 0 unmodified, 1 modified, 2 inserted; kept, not interpreted
    std::vector<Value> values;
    bool operator==(const Record&) const = default;
};

class Table {
public:
    Table() = default;
    explicit Table(std::vector<FieldDef> fields) : fields_(std::move(fields)) {}

    const std::vector<FieldDef>& fields() const { return fields_; }
    void setFields(std::vector<FieldDef> fields);  // drops the records
    int fieldCount() const { return int(fields_.size()); }
    // Index of the field (names compare without regard to ASCII case), or -1.
    int fieldIndex(const QString& name) const;
    // As fieldIndex, but throws Error(Usage) when the table has no such field.
    int requireField(const QString& name) const;

    std::vector<Record>& records() { return records_; }
    const std::vector<Record>& records() const { return records_; }
    int recordCount() const { return int(records_.size()); }
    // Appends an all-null record (status 2, inserted) and returns its index.
    int appendRecord();
    void clear() { records_.clear(); }

    const Value& value(int row, int field) const { return records_.at(row).values.at(field); }
    void setValue(int row, int field, Value v) { records_.at(row).values.at(field) = std::move(v); }

    // Text in the given code page; a string field keeps at most its size in
    // characters (longer text is cut, as the stored form requires).
    void setText(int row, int field, const QByteArray& bytes);

    bool operator==(const Table&) const = default;

private:
    std::vector<FieldDef> fields_;
    std::vector<Record> records_;
};

}  // namespace qx
