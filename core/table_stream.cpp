/*
 * Converts a Table to and from a tagged binary stream: a four-byte signature, a version integer, a
 * list of field definitions, an index list that must be empty, and a list of records. Every item
 * is a one-byte tag followed by its data, with integers and lengths little-endian as the tests
 * show. StreamWriter collects tags and values in a 64 KiB buffer for a ByteSink, while
 * StreamReader walks a ByteReader over memory and turns every wrong or missing tag into a Format
 * Error naming the item and its offset. Floats and date-times use the 10-byte extended encoding
 * below, and the reader accepts more forms than the writer emits.
 */
#include "core/table_stream.h"

#include "core/error.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace qx {

using namespace tablestream;

namespace tablestream {

// Writes a 64-bit mantissa with an explicit integer bit, low byte first, then a 16-bit word
// holding the sign in bit 15 and a 15-bit exponent biased by 16383.
void encodeExtended(long double value, unsigned char out[10]) {
    uint64_t mantissa = 0;
    // signbit rather than value < 0, so -0.0 keeps its sign bit and decodes back as -0.0.
    uint16_t se = std::signbit(value) ? 0x8000 : 0;
    if (std::isnan(value)) {
        se |= 0x7FFF;
        // An all-ones exponent with the top two mantissa bits set marks a quiet NaN, while
        // infinity below has only the integer bit.
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(value)) {
        se |= 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (value != 0) {
        const long double a = std::fabs(value);
        int e = 0;
        const long double f = std::frexp(a, &e);  // a = f * 2^e, f in [0.5, 1)
        // frexp puts the leading bit at 2^(e-1); for 1.0 it gives f = 0.5 and e = 1, so biased =
        // 16383 = 0x3FFF.
        int biased = e - 1 + 16383;
        // A value too large for the exponent field is written as infinity with its sign.
        if (biased >= 0x7FFF) {
            se |= 0x7FFF;
            mantissa = 0x8000000000000000ull;
        } else if (biased <= 0) {
            // Denormal: the integer bit is clear and the exponent field is 0.
            mantissa = uint64_t(std::ldexp(a, 16382 + 63));
        } else {
            // Scaling f by 2^64 moves its leading bit to bit 63; for -2.5, f = 0.625 gives
            // mantissa 0xA000000000000000 and biased 16384, which with the sign makes the word
            // 0xC000.
            mantissa = uint64_t(std::ldexp(f, 64));
            se |= uint16_t(biased);
        }
    }
    for (int i = 0; i < 8; ++i) out[i] = uint8_t(mantissa >> (8 * i));
    out[8] = uint8_t(se);
    out[9] = uint8_t(se >> 8);
}

// Reverses encodeExtended: the mantissa is read as an integer and scaled by a power of two taken
// from the exponent field.
long double decodeExtended(const unsigned char in[10]) {
    uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | in[i];
    const uint16_t se = uint16_t(in[8] | in[9] << 8);
    const bool negative = se & 0x8000;
    const int exponent = se & 0x7FFF;
    long double v;
    if (exponent == 0x7FFF) {
        // The shift drops the integer bit, so an all-ones exponent with no fraction bits is
        // infinity whether or not that bit is set; anything else there is NaN.
        v = (mantissa << 1) == 0 ? std::numeric_limits<long double>::infinity()
                                 : std::numeric_limits<long double>::quiet_NaN();
    } else if (exponent == 0) {
        // Exponent 0 is scaled like exponent 1 because denormals have no hidden offset, matching
        // the 16382 + 63 shift used when encoding them.
        v = std::ldexp((long double)mantissa, -16382 - 63);
    } else {
        // For 1.0 the mantissa is 2^63 and the exponent 16383, so the scale is 2^-63 and the
        // result is exactly 1.
        v = std::ldexp((long double)mantissa, exponent - 16383 - 63);
    }
    return negative ? -v : v;
}

}  // namespace tablestream

// --- writing --------------------------------------------------------------------

namespace {

// Reports whether any byte has bit 7 set, which decides between the plain text tags and the UTF-8
// tag.
bool hasHighByte(const QByteArray& b) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData());
    const qsizetype n = b.size();
    qsizetype i = 0;
    // Tests eight bytes at once; memcpy avoids an unaligned read, and the mask holds bit 7 of
    // every byte, so byte order does not matter.
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull) return true;
    }
    for (; i < n; ++i) {
        if (p[i] & 0x80) return true;
    }
    return false;
}

class StreamWriter {
public:
    StreamWriter(ByteSink& sink, const CodePage& cp) : sink_(sink), cp_(cp) { buf_.reserve(kFlushAt); }
    ~StreamWriter() = default;

    // Data of kFlushAt bytes or more bypasses the buffer, but the buffer is flushed first so the
    // sink still receives everything in stream order.
    void raw(const char* d, qsizetype n) {
        if (n >= kFlushAt) {
            flush();
            sink_.write(d, n);
            return;
        }
        buf_.append(d, n);
        if (buf_.size() >= kFlushAt) flush();
    }
    // Tags and fixed-size values are appended without a size check, so the buffer can exceed
    // kFlushAt until the next raw call or flush.
    void tag(uint8_t t) { buf_.append(char(t)); }
    void flush() {
        if (!buf_.isEmpty()) sink_.write(buf_);
        buf_.clear();
    }

    // Picks the smallest of three widths that holds the value; 127 takes the 8-bit tag, 200 the
    // 16-bit one and 32768 the 32-bit one.
    void integer(int64_t v, const QString& where) {
        if (v >= -128 && v <= 127) {
            tag(kInt8);
            putU8(buf_, uint8_t(int8_t(v)));
        } else if (v >= -32768 && v <= 32767) {
            tag(kInt16);
            putU16(buf_, uint16_t(int16_t(v)));
        } else if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
            tag(kInt32);
            putU32(buf_, uint32_t(int32_t(v)));
        } else {
            // Values beyond 32 bits are refused as a Value error, naming `where` so the caller can
            // tell which record or field failed.
            throw Error(Error::Kind::Value,
                        QStringLiteral("%1: the integer %2 does not fit in 32 bits").arg(where).arg(v));
        }
    }
    void boolean(bool v) { tag(v ? kTrue : kFalse); }
    void real(long double v) {
        unsigned char b[10];
        encodeExtended(v, b);
        tag(kExtended);
        buf_.append(reinterpret_cast<const char*>(b), 10);
    }
    // Pure 7-bit bytes are written as they are, with a one-byte length up to 255 and a 32-bit
    // length above that, so 256 bytes already take the long form.
    void text(const QByteArray& b) {
        if (!hasHighByte(b)) {
            if (b.size() <= 255) {
                tag(kString);
                putU8(buf_, uint8_t(b.size()));
            } else {
                tag(kLString);
                putU32(buf_, uint32_t(b.size()));
            }
            raw(b.constData(), b.size());
        } else {
            // Bytes with bit 7 set are converted from the code page to UTF-8, and the length
            // written is that of the UTF-8 form; in code page 1252 the single byte 0xE9 becomes
            // two.
            const QByteArray utf8 = cp_.bytesToUtf8(b);
            tag(kUtf8String);
            putU32(buf_, uint32_t(utf8.size()));
            raw(utf8.constData(), utf8.size());
        }
    }
    // The string is first encoded in the code page, so it takes the same tag choice as stored
    // bytes.
    void text(const QString& s) { text(cp_.fromUnicode(s)); }

private:
    static constexpr qsizetype kFlushAt = 65536;
    ByteSink& sink_;
    const CodePage& cp_;
    QByteArray buf_;
};

}  // namespace

// Writes signature, version, field definitions, an empty index list and then one list per record
// holding its status followed by one value per field.
void writeTableStream(const Table& table, ByteSink& out, const CodePage& cp) {
    StreamWriter w(out, cp);
    w.raw(kSignature, 4);
    w.integer(kVersion, QString());
    w.tag(kList);
    // Each definition is eight items in a fixed order that readTableStream reads back in the same
    // order.
    for (const FieldDef& f : table.fields()) {
        w.text(f.name);
        w.text(QString::fromLatin1(fieldTypeName(f.type)));
        w.integer(f.size, f.name);
        w.text(f.displayName);
        w.text(f.editMask);
        w.integer(f.displayWidth, f.name);
        w.boolean(f.required);
        w.boolean(f.readOnly);
    }
    w.tag(kEndOfList);
    w.tag(kList);
    w.tag(kEndOfList);
    w.tag(kList);
    const auto& fields = table.fields();
    for (int r = 0; r < table.recordCount(); ++r) {
        const Record& rec = table.records()[r];
        w.tag(kList);
        w.integer(rec.status, QStringLiteral("record %1 status").arg(r + 1));
        for (int i = 0; i < int(fields.size()); ++i) {
            // A record with fewer values than fields is padded with null values, so every record
            // list has exactly one value per field.
            const Value& v = i < int(rec.values.size()) ? rec.values[i] : Value();
            switch (valueClassOf(fields[i].type)) {
                case ValueClass::Integer:
                    // A null integer converts to 0 here and is written as 0, so integer fields
                    // have no null in the stream.
                    w.integer(v.toInt(), QStringLiteral("record %1, field %2").arg(r + 1).arg(fields[i].name));
                    break;
                case ValueClass::Boolean:
                    w.boolean(v.toBool());
                    break;
                case ValueClass::Float:
                case ValueClass::DateTime:
                    w.real(v.toReal());
                    break;
                case ValueClass::Text:
                case ValueClass::Unsupported:
                    w.text(v.toBytes());
                    break;
            }
        }
        w.tag(kEndOfList);
    }
    w.tag(kEndOfList);
    // The writer's destructor does not flush, so without this call the last buffered part of the
    // stream would never reach the sink.
    w.flush();
}

// Runs writeTableStream into a sink that appends to a QByteArray and returns the whole stream.
QByteArray tableStreamBytes(const Table& table, const CodePage& cp) {
    QByteArray out;
    ByteArraySink sink(out);
    writeTableStream(table, sink, cp);
    return out;
}

// --- reading --------------------------------------------------------------------

namespace {

// Reads typed items from a buffer; each reader method consumes one tag and its data and throws a
// Format Error when the tag does not fit.
class StreamReader {
public:
    StreamReader(const char* data, qsizetype size, const CodePage& cp, const QString& what)
        : r_(data, size, what), cp_(cp) {}

    ByteReader& bytes() { return r_; }

    // Prefixes the caller's `what` name to every message, so errors say which stream failed.
    [[noreturn]] void fail(const QString& msg) const {
        throw Error(Error::Kind::Format, QStringLiteral("%1: %2").arg(r_.what(), msg));
    }

    // The end is checked here so a truncated stream is reported with its offset and the item that
    // was expected there.
    uint8_t tag(const QString& context) {
        if (r_.atEnd()) fail(QStringLiteral("the stream ends at offset %1 where %2 was expected").arg(r_.offset()).arg(context));
        return r_.getU8("tag");
    }
    // Same end check as tag, but the tag is left unconsumed so the caller can decide how to read
    // what follows.
    uint8_t peek(const QString& context) {
        if (r_.atEnd()) fail(QStringLiteral("the stream ends at offset %1 where %2 was expected").arg(r_.offset()).arg(context));
        return uint8_t(*r_.current());
    }

    [[noreturn]] void wrongTag(uint8_t t, qsizetype at, const char* expected, const QString& context) {
        fail(QStringLiteral("%1: expected %2, found tag %3 at offset %4")
                 .arg(context, QLatin1String(expected))
                 .arg(t)
                 .arg(at));
    }

    // Accepts all four integer widths, including the 64-bit one the writer never emits; the signed
    // casts sign-extend, so the byte 0xFB reads as -5.
    bool readInteger(uint8_t t, int64_t& v) {
        switch (t) {
            case kInt8: v = int8_t(r_.getU8("8-bit integer")); return true;
            case kInt16: v = int16_t(r_.getU16("16-bit integer")); return true;
            case kInt32: v = int32_t(r_.getU32("32-bit integer")); return true;
            case kInt64: v = int64_t(r_.getU64("64-bit integer")); return true;
            default: return false;
        }
    }

    int64_t integer(const QString& context) {
        // The offset is taken before the tag is read, so an error points at the tag itself rather
        // than past it.
        const qsizetype at = r_.offset();
        const uint8_t t = tag(context);
        int64_t v;
        if (!readInteger(t, v)) wrongTag(t, at, "an integer", context);
        return v;
    }

    // Besides the extended form, any integer tag is accepted and converted, so a 64-bit integer
    // can stand in a float field.
    long double real(const QString& context) {
        const qsizetype at = r_.offset();
        const uint8_t t = tag(context);
        if (t == kExtended) {
            // Checks that all 10 bytes are present before memcpy reads from the current position.
            r_.need(10, "extended float");
            unsigned char b[10];
            std::memcpy(b, r_.current(), 10);
            r_.skip(10, "extended float");
            return decodeExtended(b);
        }
        int64_t v;
        if (!readInteger(t, v)) wrongTag(t, at, "a float", context);
        return (long double)v;
    }

    bool boolean(const QString& context) {
        const qsizetype at = r_.offset();
        const uint8_t t = tag(context);
        if (t == kTrue) return true;
        if (t == kFalse) return false;
        // wrongTag never returns, so no value is needed after it.
        wrongTag(t, at, "a boolean", context);
    }

    // Returns bytes in the reader's code page whatever form the stream used: short and long text
    // as they are, UTF-8 and UTF-16 converted.
    QByteArray text(const QString& context) {
        const qsizetype at = r_.offset();
        const uint8_t t = tag(context);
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
                // The full length is checked before conversion reads from the current position;
                // the position only advances once the conversion has succeeded.
                r_.need(qsizetype(n), "UTF-8 text");
                QByteArray out;
                if (!cp_.utf8ToBytes(r_.current(), qsizetype(n), out)) {
                    fail(QStringLiteral("%1: malformed UTF-8 in the text at offset %2").arg(context).arg(at));
                }
                r_.skip(qsizetype(n), "UTF-8 text");
                return out;
            }
            case kWString: {
                const uint32_t n = r_.getU32("wide text length");
                // The byte count is computed in qsizetype, so doubling a 32-bit count cannot wrap.
                r_.need(qsizetype(n) * 2, "wide text");
                QString s(qsizetype(n), Qt::Uninitialized);
                auto* d = reinterpret_cast<char16_t*>(s.data());
                const auto* p = reinterpret_cast<const unsigned char*>(r_.current());
                // Each code unit is two bytes, low byte first.
                for (uint32_t i = 0; i < n; ++i) d[i] = char16_t(p[2 * i] | p[2 * i + 1] << 8);
                r_.skip(qsizetype(n) * 2, "wide text");
                // Wide text is re-encoded into the code page; with code page 1251, the letter
                // U+0416 becomes the single byte 0xC6.
                return cp_.fromUnicode(s);
            }
            default:
                wrongTag(t, at, "a text", context);
        }
    }

    // Decodes the code-page bytes of a text item into a QString.
    QString string(const QString& context) { return cp_.toUnicode(text(context)); }

    // Reads a value of the field's class; date-times and texts map their stored empty forms back
    // to null, while integers, booleans and floats never read as null.
    Value value(const FieldDef& f, const QString& context) {
        switch (valueClassOf(f.type)) {
            case ValueClass::Integer:
                return Value::integer(integer(context));
            case ValueClass::Boolean:
                return Value::boolean(boolean(context));
            case ValueClass::Float:
                return Value::real(real(context));
            case ValueClass::DateTime: {
                const long double d = real(context);
                return d == 0 ? Value() : Value::real(d);  // 0.0 is how a null date is stored
            }
            case ValueClass::Text:
            case ValueClass::Unsupported: {
                QByteArray b = text(context);
                // An empty text reads as null, so a null and an empty value written by the writer
                // come back the same.
                return b.isEmpty() ? Value() : Value::bytes(std::move(b));
            }
        }
        return {};
    }

    void expectList(const QString& context) {
        const qsizetype at = r_.offset();
        const uint8_t t = tag(context);
        if (t != kList) wrongTag(t, at, "the start of a list (tag 1)", context);
    }

private:
    ByteReader r_;
    const CodePage& cp_;
};

}  // namespace

// Parses a whole stream into a Table; when the stream defines no fields, ownFields supplies them.
Table readTableStream(const char* data, qsizetype size, const CodePage& cp, const QString& what,
                      const std::vector<FieldDef>& ownFields) {
    // The signature is checked before the reader is built, and a stream shorter than four bytes
    // fails the same way.
    if (size < 4 || std::memcmp(data, kSignature, 4) != 0) {
        throw Error(Error::Kind::Format, QStringLiteral("%1: Invalid stream format").arg(what));
    }
    StreamReader in(data, size, cp, what);
    in.bytes().skip(4, "signature");
    const int64_t version = in.integer(QStringLiteral("the format version"));

    in.expectList(QStringLiteral("the field definitions"));
    std::vector<FieldDef> defs;
    // Definitions are read until the end-of-list tag; peek leaves that tag for the read after the
    // loop.
    while (in.peek(QStringLiteral("a field definition")) != kEndOfList) {
        const QString ctx = QStringLiteral("field definition %1").arg(defs.size() + 1);
        FieldDef f;
        f.name = in.string(ctx + QStringLiteral(" (name)"));
        const QByteArray typeName = in.text(ctx + QStringLiteral(" (type)"));
        const auto type = fieldTypeFromName(typeName);
        // A type name that is unknown or maps to the Unsupported class stops the read, so no field
        // of that class is ever read from a stream.
        if (!type || valueClassOf(*type) == ValueClass::Unsupported) {
            in.fail(QStringLiteral("Unknown field type (%1) of field %2")
                        .arg(QString::fromLatin1(typeName), f.name));
        }
        f.type = *type;
        f.size = int32_t(in.integer(ctx + QStringLiteral(" (size)")));
        f.displayName = in.string(ctx + QStringLiteral(" (display name)"));
        f.editMask = in.string(ctx + QStringLiteral(" (edit mask)"));
        f.displayWidth = int32_t(in.integer(ctx + QStringLiteral(" (display width)")));
        f.required = in.boolean(ctx + QStringLiteral(" (required)"));
        f.readOnly = in.boolean(ctx + QStringLiteral(" (read-only)"));
        defs.push_back(std::move(f));
    }
    // Consumes the end-of-list tag that stopped the loop.
    in.tag(QString());

    in.expectList(QStringLiteral("the index definitions"));
    {
        // Only an empty index list is accepted; any tag other than end-of-list here is reported as
        // an error.
        const qsizetype at = in.bytes().offset();
        const uint8_t t = in.tag(QStringLiteral("the end of the index definitions"));
        if (t != kEndOfList) in.wrongTag(t, at, "no index definitions (tag 0)", QStringLiteral("index definitions"));
    }

    // The table takes the stream's definitions if there are any, otherwise ownFields.
    Table table(defs.empty() ? ownFields : std::move(defs));
    const auto& fields = table.fields();
    in.expectList(QStringLiteral("the records"));
    auto& records = table.records();
    // From kVersion on, each record is a list starting with its status; older streams hold bare
    // runs of values with no status.
    const bool withStatus = version >= kVersion;
    for (;;) {
        const QString recCtx = QStringLiteral("record %1").arg(records.size() + 1);
        uint8_t t = in.peek(recCtx);
        // An end-of-list tag where a record would start closes the record list.
        if (t == kEndOfList) {
            in.tag(recCtx);
            break;
        }
        Record rec;
        if (withStatus) {
            in.expectList(recCtx);
            rec.status = int32_t(in.integer(recCtx + QStringLiteral(" status")));
        } else if (fields.empty()) {
            in.fail(QStringLiteral("%1: values found, but the table has no fields").arg(recCtx));
        }
        rec.values.reserve(fields.size());
        for (const FieldDef& f : fields) {
            rec.values.push_back(in.value(f, recCtx + QStringLiteral(", field ") + f.name));
        }
        // Only the list form has a per-record end tag, so surplus values are detected only in that
        // form.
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

}  // namespace qx
