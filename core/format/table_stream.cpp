/*
 * Reads and writes a tagged binary table stream: a 4-byte signature, a version integer, a list of
 * field definitions, an empty list of index definitions, and a list of records, each written as a
 * list holding a status and one value per field. StreamWriter gathers tags and values in a 64 KiB
 * buffer before handing them to a ByteSink, choosing the narrowest integer tag and the plainest
 * text form. writeRecords drives the writer by each field's value class. StreamReader pulls tagged
 * values from a ByteReader and names any failing place through Where; it either copies texts or
 * keeps them as references into a shared whole stream. readHeader and readTable parse a full
 * stream, scanTableStream only checks and measures the records section, and
 * readDeflatedTableStream runs the same parser over an inflating source.
 */
#include "core/format/table_stream.h"

#include "core/base/error.h"
#include "core/format/stream_codec.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace qx {

using namespace tablestream;

namespace tablestream {

// Packs value into the 10-byte little-endian 80-bit extended layout: a 64-bit mantissa with an
// explicit integer bit in bytes 0-7, then the sign and a 15-bit exponent biased by 16383 in bytes
// 8-9. Zero keeps only its sign.
void encodeExtended(long double value, unsigned char out[10]) {
    uint64_t mantissa = 0;
    uint16_t se = std::signbit(value) ? 0x8000 : 0;
    if (std::isnan(value)) {
        se |= 0x7FFF;
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(value)) {
        se |= 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (value != 0) {
        const long double a = std::fabs(value);
        int e = 0;
        // frexp gives a = (2f) * 2^(e-1) with 2f in [1, 2), so the stored exponent is e-1. For
        // 3.0: f = 0.75, e = 2, biased = 16384, mantissa = 0.75 * 2^64 = 0xC000000000000000.
        const long double f = std::frexp(a, &e);  // a = f * 2^e, f in [0.5, 1)
        int biased = e - 1 + 16383;
        // Exponents too large for the field become infinity, with the sign kept.
        if (biased >= 0x7FFF) {
            se |= 0x7FFF;
            mantissa = 0x8000000000000000ull;
        } else if (biased <= 0) {
            // Denormal: the integer bit is clear and the exponent field is 0.
            mantissa = uint64_t(std::ldexp(a, 16382 + 63));
        } else {
            // Because f < 1, f * 2^64 fits in 64 bits, and its leading bit (worth 2^-1 in f) lands
            // on bit 63, the explicit integer bit.
            mantissa = uint64_t(std::ldexp(f, 64));
            se |= uint16_t(biased);
        }
    }
    // The mantissa goes low byte first, followed by the sign/exponent word, also low byte first.
    for (int i = 0; i < 8; ++i) out[i] = uint8_t(mantissa >> (8 * i));
    out[8] = uint8_t(se);
    out[9] = uint8_t(se >> 8);
}

// Inverse of encodeExtended. The stored integer bit is used as it stands, so the value is mantissa
// * 2^(exponent - 16383 - 63). For bytes holding mantissa 0xC000000000000000 (1.5 * 2^63) and
// exponent 16384, that is 1.5 * 2^63 * 2^-62 = 3.
long double decodeExtended(const unsigned char in[10]) {
    uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | in[i];
    const uint16_t se = uint16_t(in[8] | in[9] << 8);
    const bool negative = se & 0x8000;
    const int exponent = se & 0x7FFF;
    long double v;
    if (exponent == 0x7FFF) {
        // Shifting out the integer bit leaves only the fraction: a zero fraction means infinity,
        // anything else NaN.
        v = (mantissa << 1) == 0 ? std::numeric_limits<long double>::infinity()
                                 : std::numeric_limits<long double>::quiet_NaN();
    } else if (exponent == 0) {
        // Exponent 0 uses the denormal scale 2^(-16382-63), matching the encoder's denormal
        // branch.
        v = std::ldexp((long double)mantissa, -16382 - 63);
    } else {
        v = std::ldexp((long double)mantissa, exponent - 16383 - 63);
    }
    return negative ? -v : v;
}

}  // namespace tablestream

// --- writing --------------------------------------------------------------------

namespace {

// True when any byte has bit 7 set, i.e. the bytes are not plain 7-bit ASCII. The first loop tests
// eight bytes per step by masking each byte's top bit in one 64-bit word; memcpy avoids unaligned
// reads. The second loop covers the last n % 8 bytes. For n <= 0 the result is false.
bool hasHighByte(const char* data, qsizetype n) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull)
            return true;
    }
    for (; i < n; ++i) {
        if (p[i] & 0x80)
            return true;
    }
    return false;
}

// Encodes into a fixed buffer of kCapacity bytes. Every write first calls room(n) so that the next
// n bytes fit, flushing the buffer when they would not. There is no destructor, so the last
// partial block reaches the sink only through an explicit flush().
class StreamWriter {
public:
    StreamWriter(ByteSink& sink, const CodePage& cp)
        : sink_(sink), cp_(cp), buf_(new char[kCapacity]) {}

    void raw(const char* d, qsizetype n) {
        if (n <= 0)
            return;
        // Blocks larger than half the buffer skip it. The buffered bytes are flushed first so that
        // output order is kept, then d goes straight to the sink.
        if (n > kCapacity / 2) {
            flush();
            sink_.write(d, n);
            return;
        }
        // Here n <= kCapacity / 2, so after room() the copy always fits.
        room(n);
        std::memcpy(buf_.get() + used_, d, size_t(n));
        used_ += n;
    }
    void tag(uint8_t t) {
        room(1);
        buf_[used_++] = char(t);
    }
    void flush() {
        if (used_ > 0)
            sink_.write(buf_.get(), used_);
        used_ = 0;
    }

    // `record` (1-based, 0 for none) and `field` say where, for the message only.
    void integer(int64_t v, int record = 0, const QString* field = nullptr) {
        // Five bytes cover the largest form: a tag plus four bytes. 100 becomes kInt8 0x64, 200
        // becomes kInt16 C8 00, and -129 also takes kInt16.
        room(5);
        char* o = buf_.get() + used_;
        if (v >= -128 && v <= 127) {
            o[0] = char(kInt8);
            o[1] = char(int8_t(v));
            used_ += 2;
        } else if (v >= -32768 && v <= 32767) {
            o[0] = char(kInt16);
            storeU16(o + 1, uint16_t(int16_t(v)));
            used_ += 3;
        } else if (v >= std::numeric_limits<int32_t>::min() &&
                   v <= std::numeric_limits<int32_t>::max()) {
            o[0] = char(kInt32);
            storeU32(reinterpret_cast<unsigned char*>(o + 1), uint32_t(int32_t(v)));
            used_ += 5;
        } else {
            // The writer never emits the 64-bit tag that the reader accepts. Wider values throw a
            // Value error instead, naming the record and field when given, e.g. "record 4, field
            // Qty: the integer ... does not fit in 32 bits".
            const QString name = field ? *field : QString();
            const QString where =
                record > 0 ? QStringLiteral("record %1, field %2").arg(record).arg(name) : name;
            throw Error(
                Error::Kind::Value,
                QStringLiteral("%1: the integer %2 does not fit in 32 bits").arg(where).arg(v));
        }
    }
    void boolean(bool v) { tag(v ? kTrue : kFalse); }
    // Writes the tag followed by the 10 bytes exactly as the Extended holds them.
    void real(const Extended& v) {
        room(11);
        buf_[used_] = char(kExtended);
        std::memcpy(buf_.get() + used_ + 1, v.bytes.data(), 10);
        used_ += 11;
    }
    // Text as held by a value. A UTF-8 form in this page that is exact goes back as it
    // stands, which is what converting its bytes would give; any other is converted.
    void text(const Value::TextView& t) {
        // A 5-byte header (tag and 32-bit length) is reserved first. raw() then copies the body,
        // which for long texts may go straight to the sink after a flush.
        if (t.utf8Page == &cp_ && cp_.classifyUtf8(t.data, t.size) == CodePage::Utf8Form::Exact) {
            room(5);
            buf_[used_] = char(kUtf8String);
            storeU32(reinterpret_cast<unsigned char*>(buf_.get() + used_ + 1), uint32_t(t.size));
            used_ += 5;
            raw(t.data, t.size);
        } else if (t.utf8Page) {
            QByteArray b;
            t.utf8Page->utf8ToBytes(t.data, t.size, b);
            text(b.constData(), b.size());
        } else {
            // A view with no page holds plain bytes.
            text(t.data, t.size);
        }
    }
    void text(const char* d, qsizetype n) {
        // Pure ASCII is stored as it is. Up to 255 bytes use kString with a 1-byte length; longer
        // texts use kLString with a 4-byte length. For example, 300 bytes become tag, 2C 01 00 00,
        // then the body.
        if (!hasHighByte(d, n)) {
            room(5);
            char* o = buf_.get() + used_;
            if (n <= 255) {
                o[0] = char(kString);
                o[1] = char(n);
                used_ += 2;
            } else {
                o[0] = char(kLString);
                storeU32(reinterpret_cast<unsigned char*>(o + 1), uint32_t(n));
                used_ += 5;
            }
            raw(d, n);
            return;
        }
        // The UTF-8 form is written in place when it surely fits the buffer.
        const qsizetype most = 5 + 3 * n + 16;
        if (most <= kCapacity) {
            room(most);
            char* o = buf_.get() + used_;
            const qsizetype len = cp_.writeUtf8(d, n, o + 5);
            o[0] = char(kUtf8String);
            storeU32(reinterpret_cast<unsigned char*>(o + 1), uint32_t(len));
            used_ += 5 + len;
            return;
        }
        // Larger texts are converted into a temporary, trimmed to the length writeUtf8 reports,
        // and then written as tag, length and body.
        QByteArray utf8(3 * n + 16, Qt::Uninitialized);
        utf8.truncate(cp_.writeUtf8(d, n, utf8.data()));
        tag(kUtf8String);
        room(4);
        storeU32(reinterpret_cast<unsigned char*>(buf_.get() + used_), uint32_t(utf8.size()));
        used_ += 4;
        raw(utf8.constData(), utf8.size());
    }
    // A QString is encoded into this page's bytes first, so it takes the ASCII or UTF-8 form
    // above.
    void text(const QString& s) {
        const QByteArray b = cp_.fromUnicode(s);
        text(b.constData(), b.size());
    }

private:
    static constexpr qsizetype kCapacity = 65536;
    static void storeU16(char* p, uint16_t v) {
        p[0] = char(v & 0xFF);
        p[1] = char(v >> 8);
    }
    // After a flush the buffer is empty, so any n up to kCapacity then fits.
    void room(qsizetype n) {
        if (used_ + n > kCapacity)
            flush();
    }

    ByteSink& sink_;
    const CodePage& cp_;
    std::unique_ptr<char[]> buf_;
    qsizetype used_ = 0;
};

// Each record as it stands inside the records list: 01 status values 00.
void writeRecords(StreamWriter& w, const Table& table) {
    // Value classes are looked up once per field rather than once per value.
    const auto& fields = table.fields();
    std::vector<ValueClass> classes;
    classes.reserve(fields.size());
    for (const FieldDef& f : fields) classes.push_back(valueClassOf(f.type));
    // A record with fewer values than fields is padded with whatever a default Value converts to.
    const Value null;
    for (int r = 0; r < table.recordCount(); ++r) {
        const Record& rec = table.records()[r];
        w.tag(kList);
        // The status is checked for 32-bit range like any integer; the record number goes into the
        // error message.
        w.integer(rec.status, r + 1);
        for (int i = 0; i < int(fields.size()); ++i) {
            const Value& v = i < int(rec.values.size()) ? rec.values[i] : null;
            switch (classes[i]) {
                case ValueClass::Integer:
                    w.integer(v.toInt(), r + 1, &fields[i].name);
                    break;
                case ValueClass::Boolean:
                    w.boolean(v.toBool());
                    break;
                case ValueClass::Float:
                // Dates are stored as extended floats, just like Float fields.
                case ValueClass::DateTime:
                    w.real(v.toExtended());
                    break;
                case ValueClass::Text:
                case ValueClass::Unsupported:
                    w.text(v.textView());
                    break;
            }
        }
        w.tag(kEndOfList);
    }
}

}  // namespace

// Writes the sections in the order that readHeader and readTable expect. Each field definition is
// eight items in a fixed order: name, type name, size, display name, edit mask, display width,
// required and read-only.
void writeTableStream(const Table& table, ByteSink& out, const CodePage& cp) {
    StreamWriter w(out, cp);
    w.raw(kSignature, 4);
    w.integer(kVersion);
    w.tag(kList);
    for (const FieldDef& f : table.fields()) {
        w.text(f.name);
        w.text(QString::fromLatin1(fieldTypeName(f.type)));
        w.integer(f.size, 0, &f.name);
        w.text(f.displayName);
        w.text(f.editMask);
        w.integer(f.displayWidth, 0, &f.name);
        w.boolean(f.required);
        w.boolean(f.readOnly);
    }
    w.tag(kEndOfList);
    // The index definitions list is always empty; readHeader refuses any entry in it.
    w.tag(kList);
    w.tag(kEndOfList);
    w.tag(kList);
    writeRecords(w, table);
    w.tag(kEndOfList);
    // Sends the last partial block to the sink.
    w.flush();
}

// Collects a whole stream into a QByteArray through a ByteArraySink.
QByteArray tableStreamBytes(const Table& table, const CodePage& cp) {
    QByteArray out;
    ByteArraySink sink(out);
    writeTableStream(table, sink, cp);
    return out;
}

// --- reading --------------------------------------------------------------------

namespace {

// Where a value stands, put into words only when something is wrong there.
struct Where {
    const char* item = nullptr;  // what is being read
    int record = 0;              // 1-based record, 0 for none
    int definition = 0;          // 1-based field definition, 0 for none
    const QString* field = nullptr;

    // The record takes precedence over the definition, and item is appended after a space.
    // {"(type)", 0, 2} gives "field definition 2 (type)", and record 3 with field "Name" gives
    // "record 3, field Name".
    QString str() const {
        QString s;
        if (record > 0) {
            s = QStringLiteral("record %1").arg(record);
            if (field)
                s += QStringLiteral(", field ") + *field;
        } else if (definition > 0) {
            s = QStringLiteral("field definition %1").arg(definition);
        }
        if (item) {
            if (!s.isEmpty())
                s += QLatin1Char(' ');
            s += QLatin1String(item);
        }
        return s;
    }
};

// Reads tagged values from r_ and reports every format problem as an Error of kind Format,
// prefixed by r_.what(). Each read notes its offset before taking the tag, so messages point at
// the offending tag. With shared_ set, text values become counted references into the shared
// bytes.
class StreamReader {
public:
    // With `shared`, the reader's bytes are shared->bytes, and texts are kept where
    // they stand in it rather than copied.
    StreamReader(ByteReader& reader, const CodePage& cp, SharedStream* shared = nullptr)
        : r_(reader), cp_(cp), shared_(shared) {}
    // References from the last batch that were never handed to a StoredText are given back. For
    // example, after 10 texts, 4086 of a 4096 batch remain and are subtracted here.
    ~StreamReader() {
        // The caller holds a reference of its own, so this never frees the stream.
        if (refsInHand_ > 0)
            shared_->refs.fetch_sub(refsInHand_, std::memory_order_relaxed);
    }
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    ByteReader& bytes() { return r_; }

    [[noreturn]] void fail(const QString& msg) const {
        throw Error(Error::Kind::Format, QStringLiteral("%1: %2").arg(r_.what(), msg));
    }

    // End of stream is checked first, so the message says what was expected and at which offset.
    uint8_t tag(const Where& context) {
        if (r_.atEnd())
            fail(QStringLiteral("the stream ends at offset %1 where %2 was expected")
                     .arg(r_.offset())
                     .arg(context.str()));
        return r_.getU8("tag");
    }
    // Returns the next byte without moving past it.
    uint8_t peek(const Where& context) {
        if (r_.atEnd())
            fail(QStringLiteral("the stream ends at offset %1 where %2 was expected")
                     .arg(r_.offset())
                     .arg(context.str()));
        return uint8_t(*r_.current());
    }

    [[noreturn]] void wrongTag(uint8_t t, qsizetype at, const char* expected,
                               const Where& context) {
        fail(QStringLiteral("%1: expected %2, found tag %3 at offset %4")
                 .arg(context.str(), QLatin1String(expected))
                 .arg(t)
                 .arg(at));
    }

    // Accepts four widths, each sign-extended from its stored size. It returns false for any other
    // tag and leaves the error to the caller, which knows what was expected.
    bool readInteger(uint8_t t, int64_t& v) {
        switch (t) {
            case kInt8:
                v = int8_t(r_.getU8("8-bit integer"));
                return true;
            case kInt16:
                v = int16_t(r_.getU16("16-bit integer"));
                return true;
            case kInt32:
                v = int32_t(r_.getU32("32-bit integer"));
                return true;
            case kInt64:
                v = int64_t(r_.getU64("64-bit integer"));
                return true;
            default:
                return false;
        }
    }

    int64_t integer(const Where& context) {
        const qsizetype at = r_.offset();
        const uint8_t t = tag(context);
        int64_t v;
        if (!readInteger(t, v))
            wrongTag(t, at, "an integer", context);
        return v;
    }

    // Accepts an extended float or any integer tag; integers come back as long double reals.
    // need() makes sure all 10 bytes exist before the copy.
    Value real(const Where& context) {
        const qsizetype at = r_.offset();
        const uint8_t t = tag(context);
        if (t == kExtended) {
            r_.need(10, "extended float");
            Extended e;
            std::memcpy(e.bytes.data(), r_.current(), 10);
            r_.skip(10, "extended float");
            return Value::extended(e);
        }
        int64_t v;
        if (!readInteger(t, v))
            wrongTag(t, at, "a float", context);
        return Value::real((long double)v);
    }

    bool boolean(const Where& context) {
        const qsizetype at = r_.offset();
        const uint8_t t = tag(context);
        if (t == kTrue)
            return true;
        if (t == kFalse)
            return false;
        // wrongTag never returns, so no value is needed after it.
        wrongTag(t, at, "a boolean", context);
    }

    QByteArray text(const Where& context) {
        const qsizetype at = r_.offset();
        return textAfterTag(tag(context), at, context);
    }

    [[noreturn]] void malformedUtf8(const Where& context, qsizetype at) const {
        fail(QStringLiteral("%1: malformed UTF-8 in the text at offset %2")
                 .arg(context.str())
                 .arg(at));
    }

    // A text value kept in the shared stream: its own bytes (tags 6 and 12) or its
    // UTF-8 form (tag 20); UTF-16 is converted as text() does. Empty text is null.
    Value sharedText(const Where& context) {
        // Only called with shared_ set. The reader's bytes are shared_->bytes, so current() can be
        // turned into an offset into them.
        const qsizetype at = r_.offset();
        const uint8_t t = tag(context);
        qsizetype n;
        const CodePage* page = nullptr;
        switch (t) {
            case kString:
                n = r_.getU8("short text length");
                r_.need(n, "short text");
                break;
            case kLString:
                n = qsizetype(r_.getU32("long text length"));
                r_.need(n, "long text");
                break;
            case kUtf8String: {
                n = qsizetype(r_.getU32("UTF-8 text length"));
                r_.need(n, "UTF-8 text");
                // Converted only when read (a non-empty form never converts to empty
                // text); only its being well formed is checked now.
                if (!CodePage::isWellFormedUtf8(r_.current(), n))
                    malformedUtf8(context, at);
                page = &cp_;
                break;
            }
            default: {
                QByteArray b = textAfterTag(t, at, context);
                return b.isEmpty() ? Value() : Value::bytes(std::move(b));
            }
        }
        // Empty text is null and takes no reference.
        if (n == 0)
            return {};
        const qsizetype offset = r_.current() - shared_->bytes.constData();
        Value v;
        // StoredText holds a 32-bit offset and length, so text ending past 2^32 - 1 bytes into the
        // stream is copied instead.
        if (offset + n <= qsizetype(std::numeric_limits<uint32_t>::max())) {
            // References are taken a batch at a time: one atomic step per text is a
            // noticeable part of reading tens of thousands of them.
            if (refsInHand_ == 0) {
                // One atomic add takes 4096 references at once. Each text then counts one off
                // refsInHand_ without atomics as it is built with Adopt, and the destructor
                // returns whatever is left.
                shared_->refs.fetch_add(kRefBatch, std::memory_order_relaxed);
                refsInHand_ = kRefBatch;
            }
            --refsInHand_;
            v = Value::stored(
                StoredText(shared_, uint32_t(offset), uint32_t(n), page, StoredText::Adopt{}));
        } else {
            v = Value::bytes(QByteArray(r_.current(), n));
        }
        r_.skip(n, "text");
        return v;
    }

    // kString and kLString return their bytes as stored. kUtf8String is converted into this page's
    // bytes and throws if malformed. kWString reads little-endian 16-bit units, builds a QString
    // and encodes it through the page.
    QByteArray textAfterTag(uint8_t t, qsizetype at, const Where& context) {
        switch (t) {
            case kString: {
                const uint8_t n = r_.getU8("short text length");
                return r_.getBytes(n, "short text");
            }
            case kLString: {
                const uint32_t n = r_.getU32("long text length");
                return r_.getBytes(qsizetype(n), "long text");
            }
            case kUtf8String: {
                const uint32_t n = r_.getU32("UTF-8 text length");
                r_.need(qsizetype(n), "UTF-8 text");
                QByteArray out;
                if (!cp_.utf8ToBytes(r_.current(), qsizetype(n), out))
                    malformedUtf8(context, at);
                r_.skip(qsizetype(n), "UTF-8 text");
                return out;
            }
            case kWString: {
                const uint32_t n = r_.getU32("wide text length");
                // The full 2n bytes are checked before the units are read in place.
                r_.need(qsizetype(n) * 2, "wide text");
                QString s(qsizetype(n), Qt::Uninitialized);
                auto* d = reinterpret_cast<char16_t*>(s.data());
                const auto* p = reinterpret_cast<const unsigned char*>(r_.current());
                // Bytes 41 00 give U+0041 'A'.
                for (uint32_t i = 0; i < n; ++i) d[i] = char16_t(p[2 * i] | p[2 * i + 1] << 8);
                r_.skip(qsizetype(n) * 2, "wide text");
                return cp_.fromUnicode(s);
            }
            default:
                wrongTag(t, at, "a text", context);
        }
    }

    // Reads the page's bytes and decodes them to Unicode.
    QString string(const Where& context) { return cp_.toUnicode(text(context)); }

    Value value(ValueClass valueClass, const Where& context) {
        switch (valueClass) {
            case ValueClass::Integer:
                return Value::integer(integer(context));
            case ValueClass::Boolean:
                return Value::boolean(boolean(context));
            case ValueClass::Float:
                return real(context);
            case ValueClass::DateTime: {
                Value d = real(context);
                return d.toReal() == 0 ? Value() : d;  // 0.0 is how a null date is stored
            }
            case ValueClass::Text:
            case ValueClass::Unsupported: {
                // The shared path keeps text in the stream; otherwise the bytes are copied, and
                // empty text becomes null.
                if (shared_)
                    return sharedText(context);
                QByteArray b = text(context);
                return b.isEmpty() ? Value() : Value::bytes(std::move(b));
            }
        }
        return {};
    }

    // Steps over a value with the checks value() makes, building nothing: the same
    // stream is refused with the same message.
    void skipValue(ValueClass valueClass, const Where& context) {
        const qsizetype at = r_.offset();
        const uint8_t t = tag(context);
        int64_t ignored;
        switch (valueClass) {
            case ValueClass::Integer:
                if (!readInteger(t, ignored))
                    wrongTag(t, at, "an integer", context);
                return;
            case ValueClass::Boolean:
                if (t != kTrue && t != kFalse)
                    wrongTag(t, at, "a boolean", context);
                return;
            case ValueClass::Float:
            case ValueClass::DateTime:
                // An extended float is 10 bytes after its tag; integer forms are read and
                // discarded.
                if (t == kExtended)
                    r_.skip(10, "extended float");
                else if (!readInteger(t, ignored))
                    wrongTag(t, at, "a float", context);
                return;
            case ValueClass::Text:
            case ValueClass::Unsupported:
                skipText(t, at, context);
                return;
        }
    }

    // Malformed UTF-8 is checked here as well, so a skip fails wherever a read would.
    void skipText(uint8_t t, qsizetype at, const Where& context) {
        switch (t) {
            case kString:
                r_.skip(r_.getU8("short text length"), "short text");
                return;
            case kLString:
                r_.skip(qsizetype(r_.getU32("long text length")), "long text");
                return;
            case kUtf8String: {
                const qsizetype n = qsizetype(r_.getU32("UTF-8 text length"));
                r_.need(n, "UTF-8 text");
                if (!CodePage::isWellFormedUtf8(r_.current(), n))
                    malformedUtf8(context, at);
                r_.skip(n, "UTF-8 text");
                return;
            }
            case kWString:
                // Any UTF-16 converts (what the page lacks becomes '?').
                r_.skip(qsizetype(r_.getU32("wide text length")) * 2, "wide text");
                return;
            default:
                wrongTag(t, at, "a text", context);
        }
    }

    // Consumes one tag and throws unless it opens a list.
    void expectList(const Where& context) {
        const qsizetype at = r_.offset();
        const uint8_t t = tag(context);
        if (t != kList)
            wrongTag(t, at, "the start of a list (tag 1)", context);
    }

private:
    // Number of references taken from shared_->refs in one atomic step.
    static constexpr int kRefBatch = 4096;
    ByteReader& r_;
    const CodePage& cp_;
    SharedStream* shared_;
    // References already taken from shared_->refs but not yet given to a text.
    int refsInHand_ = 0;
};

Table readTable(ByteReader& reader, const CodePage& cp, const std::vector<FieldDef>& ownFields,
                SharedStream* shared);

}  // namespace

// The ByteReader carries what, which prefixes every error message.
Table readTableStream(const char* data, qsizetype size, const CodePage& cp, const QString& what,
                      const std::vector<FieldDef>& ownFields) {
    ByteReader reader(data, size, what);
    return readTableStream(reader, cp, ownFields);
}

Table readTableStream(ByteReader& reader, const CodePage& cp,
                      const std::vector<FieldDef>& ownFields) {
    // No shared stream is used here, so every text is copied out of the reader.
    return readTable(reader, cp, ownFields, nullptr);
}

namespace {

// The signature, the version, the field definitions and the (empty) index definitions.
struct StreamHeader {
    // The version as read from the stream; readHeader does not check it.
    int64_t version = 0;
    std::vector<FieldDef> defs;
};

// Uses tryNeed for the signature, so a short or foreign stream gives "Invalid stream format"
// rather than a failed read.
StreamHeader readHeader(StreamReader& in) {
    ByteReader& reader = in.bytes();
    if (!reader.tryNeed(4) || std::memcmp(reader.current(), kSignature, 4) != 0)
        throw Error(Error::Kind::Format,
                    QStringLiteral("%1: Invalid stream format").arg(reader.what()));
    in.bytes().skip(4, "signature");
    StreamHeader h;
    h.version = in.integer({"the format version"});

    in.expectList({"the field definitions"});
    std::vector<FieldDef>& defs = h.defs;
    // Definitions are read until the end-of-list tag is peeked. d is the 1-based index used in
    // messages.
    while (in.peek({"a field definition"}) != kEndOfList) {
        const int d = int(defs.size()) + 1;
        FieldDef f;
        f.name = in.string({"(name)", 0, d});
        const QByteArray typeName = in.text({"(type)", 0, d});
        const auto type = fieldTypeFromName(typeName);
        // Unknown type names, and types of the Unsupported class, are refused. This means
        // definitions taken from a stream never carry Unsupported fields.
        if (!type || valueClassOf(*type) == ValueClass::Unsupported) {
            in.fail(QStringLiteral("Unknown field type (%1) of field %2")
                        .arg(QString::fromLatin1(typeName), f.name));
        }
        f.type = *type;
        f.size = int32_t(in.integer({"(size)", 0, d}));
        f.displayName = in.string({"(display name)", 0, d});
        f.editMask = in.string({"(edit mask)", 0, d});
        f.displayWidth = int32_t(in.integer({"(display width)", 0, d}));
        f.required = in.boolean({"(required)", 0, d});
        f.readOnly = in.boolean({"(read-only)", 0, d});
        defs.push_back(std::move(f));
    }
    // Consumes the end tag that the loop peeked.
    in.tag({"the end of the field definitions"});

    in.expectList({"the index definitions"});
    {
        // The index list must close at once; any definition inside it is refused.
        const qsizetype at = in.bytes().offset();
        const uint8_t t = in.tag({"the end of the index definitions"});
        if (t != kEndOfList)
            in.wrongTag(t, at, "no index definitions (tag 0)", {"index definitions"});
    }
    return h;
}

Table readTable(ByteReader& reader, const CodePage& cp, const std::vector<FieldDef>& ownFields,
                SharedStream* shared) {
    StreamReader in(reader, cp, shared);
    StreamHeader header = readHeader(in);
    const int64_t version = header.version;
    std::vector<FieldDef>& defs = header.defs;

    // A stream with no field definitions is read against the caller's ownFields instead.
    Table table(defs.empty() ? ownFields : std::move(defs));
    const auto& fields = table.fields();
    std::vector<ValueClass> classes;
    classes.reserve(fields.size());
    for (const FieldDef& f : fields) classes.push_back(valueClassOf(f.type));
    in.expectList({"the records"});
    auto& records = table.records();
    // From kVersion on, each record is its own list that starts with a status. Older streams put
    // the values directly in the records list, with no wrapper and no status.
    const bool withStatus = version >= kVersion;
    for (;;) {
        const Where recCtx{nullptr, int(records.size()) + 1};
        uint8_t t = in.peek(recCtx);
        if (t == kEndOfList) {
            in.tag(recCtx);
            break;
        }
        Record rec;
        if (withStatus) {
            in.expectList(recCtx);
            rec.status = int32_t(in.integer({"status", recCtx.record}));
        } else if (fields.empty()) {
            in.fail(
                QStringLiteral("%1: values found, but the table has no fields").arg(recCtx.str()));
        }
        rec.values.reserve(fields.size());
        for (size_t i = 0; i < fields.size(); ++i) {
            rec.values.push_back(
                in.value(classes[i], {nullptr, recCtx.record, 0, &fields[i].name}));
        }
        // Only the list form can detect extra values: anything but the end tag after the last
        // field is refused.
        if (withStatus) {
            const qsizetype at = in.bytes().offset();
            t = in.tag(recCtx);
            if (t != kEndOfList) {
                in.wrongTag(t, at, "the end of the record (more values than fields)", recCtx);
            }
        }
        records.push_back(std::move(rec));
    }
    return table;
}

}  // namespace

// Checks a stream fully but builds no values, recording the version, the fields and where the
// records section lies. recordsBegin is just after the records list tag and recordsEnd is at its
// end tag, so the span holds exactly the record lists that writeTableRecords produces. Older
// versions and field-less tables stop early with spliceable false.
TableStreamLayout scanTableStream(const char* data, qsizetype size, const CodePage& cp,
                                  const QString& what) {
    ByteReader reader(data, size, what);
    StreamReader in(reader, cp);
    StreamHeader header = readHeader(in);
    TableStreamLayout layout;
    layout.version = header.version;
    layout.fields = std::move(header.defs);
    const auto& fields = layout.fields;
    std::vector<ValueClass> classes;
    classes.reserve(fields.size());
    for (const FieldDef& f : fields) classes.push_back(valueClassOf(f.type));
    in.expectList({"the records"});
    layout.recordsBegin = reader.offset();
    // Only the layout every writer of this system produces is walked; anything older
    // is for the caller to read whole.
    if (layout.version < kVersion || fields.empty()) {
        layout.spliceable = false;
        return layout;
    }
    int record = 0;
    for (;;) {
        const Where recCtx{nullptr, record + 1};
        if (in.peek(recCtx) == kEndOfList) {
            // Taken before the end tag is consumed, so the tag stays outside [recordsBegin,
            // recordsEnd).
            layout.recordsEnd = reader.offset();
            in.tag(recCtx);
            break;
        }
        in.expectList(recCtx);
        in.integer({"status", recCtx.record});
        for (size_t i = 0; i < fields.size(); ++i)
            in.skipValue(classes[i], {nullptr, recCtx.record, 0, &fields[i].name});
        const qsizetype at = reader.offset();
        const uint8_t t = in.tag(recCtx);
        if (t != kEndOfList)
            in.wrongTag(t, at, "the end of the record (more values than fields)", recCtx);
        ++record;
    }
    layout.recordCount = record;
    layout.spliceable = true;
    return layout;
}

// Writes only the record lists, with no header or outer list tags: the bytes that belong between
// recordsBegin and recordsEnd.
void writeTableRecords(const Table& table, ByteSink& out, const CodePage& cp) {
    StreamWriter w(out, cp);
    writeRecords(w, table);
    w.flush();
}

// The payload starts with the 64-bit uncompressed size, and the compressed stream follows it. The
// reader pulls inflated bytes through source rather than from memory it holds.
Table readDeflatedTableStream(ByteReader& payload, const CodePage& cp, const QString& what,
                              const std::vector<FieldDef>& ownFields, TextStorage storage) {
    const qint64 u = qint64(payload.getU64("table stream size"));
    InflatingSource source(payload.current(), payload.remaining(), u, payload.offset());
    // The shared stream is released through StoredText::release rather than deleted directly,
    // since texts may still refer to it.
    std::unique_ptr<SharedStream, void (*)(SharedStream*)> shared(nullptr, &StoredText::release);
    if (storage == TextStorage::Shared) {
        shared.reset(new SharedStream);
        // If the whole stream cannot be kept, shared is dropped and texts are copied instead.
        if (!source.keepWhole(shared->bytes))
            shared.reset();  // texts are copied, as for a stream read piece by piece
    }
    // The reader starts with no bytes of its own and draws everything from source.
    ByteReader stream(shared ? shared->bytes.constData() : nullptr, 0, what);
    stream.setSource(&source);
    Table table;
    try {
        // The StreamReader inside readTable is destroyed before this returns, so its unused batch
        // references are given back first.
        table = readTable(stream, cp, ownFields, shared.get());
    } catch (const Error& e) {
        // A stream of the wrong size explains any parse error it causes.
        if (e.kind() == Error::Kind::Format)
            source.finish();
        throw;
    }
    // After a successful parse the source is finished, and the rest of the payload is consumed as
    // the compressed stream.
    source.finish();
    payload.skip(payload.remaining(), "compressed table stream");
    return table;
}

}  // namespace qx
