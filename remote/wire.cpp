/*
 * Converts requests and replies to body bytes and back. Writers append with putU8, putU32,
 * putDouble and putString, in the same field order that the readers consume. Readers pull from a
 * ByteReader, and every problem is thrown as a Format error that names the field and the offset
 * where it starts. decodeBody catches that error, turns it into nullopt plus a message, and
 * refuses any bytes left after the message. Each value is one Tag byte followed by its payload.
 * Argument lists are a one-byte count capped at kMaxArguments.
 */
#include "remote/wire.h"

#include "core/base/byte_io.h"
#include "core/base/error.h"

#include <QStringDecoder>

namespace qx::remote {
namespace {

// Tags of the values (one byte before each value).
enum class Tag : uint8_t {
    // These numbers are the bytes on the wire, so changing one breaks every peer that already
    // speaks the protocol.
    Null = 0,
    String = 1,
    Int32 = 2,
    Double = 3,
    Bool = 4,
    Bytes = 5,
};

// The length is the UTF-8 byte count, not the QString length: "A°" is written as length 3 and then
// the bytes 41 c2 b0.
void putString(QByteArray& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    putU32(out, uint32_t(utf8.size()));
    out.append(utf8);
}

void putValue(QByteArray& out, const Value& value) {
    struct Writer {
        QByteArray& out;
        void operator()(const Null&) const { putU8(out, uint8_t(Tag::Null)); }
        void operator()(const QString& s) const {
            putU8(out, uint8_t(Tag::String));
            putString(out, s);
        }
        void operator()(int32_t v) const {
            putU8(out, uint8_t(Tag::Int32));
            // The value is written as its unsigned bit pattern, so -2 travels as feffffff in the
            // order putU32 uses, and getValue casts it back.
            putU32(out, uint32_t(v));
        }
        void operator()(double v) const {
            putU8(out, uint8_t(Tag::Double));
            putDouble(out, v);
        }
        void operator()(bool v) const {
            putU8(out, uint8_t(Tag::Bool));
            // Only 0 and 1 are written, which matches what getValue accepts.
            putU8(out, v ? 1 : 0);
        }
        void operator()(const QByteArray& b) const {
            putU8(out, uint8_t(Tag::Bytes));
            putU32(out, uint32_t(b.size()));
            out.append(b);
        }
    };
    std::visit(Writer{out}, value);
}

// The argument count travels in one byte; more than the limit is the caller's mistake,
// not something to send and have refused.
void putArguments(QByteArray& out, const std::vector<Value>& arguments) {
    // Part of the message may already be in out when this throws; the exception means the caller
    // never gets it.
    if (arguments.size() > size_t(kMaxArguments)) {
        throw Error(Error::Kind::Usage,
                    QStringLiteral("%1 arguments are more than the %2 a message can carry")
                        .arg(arguments.size())
                        .arg(kMaxArguments));
    }
    putU8(out, uint8_t(arguments.size()));
    for (const Value& v : arguments) putValue(out, v);
}

// Every failure below throws a Format error through ByteReader or fail(); the public
// functions turn it into their nullopt-and-message answer.
[[noreturn]] void fail(const ByteReader& in, qsizetype at, const QString& what) {
    throw Error(Error::Kind::Format,
                QStringLiteral("%1: %2 at offset %3").arg(in.what(), what).arg(at));
}

// at records the offset of the length field, so every error about this string points there rather
// than at its bytes.
QString getString(ByteReader& in, const char* item) {
    const qsizetype at = in.offset();
    const uint32_t length = in.getU32(item);
    // Checked against what is left before any byte is copied, so a lying length
    // never allocates.
    if (qsizetype(length) > in.remaining()) {
        fail(in, at,
             QStringLiteral("%1: a string of %2 bytes is longer than the %3 bytes left")
                 .arg(QLatin1String(item))
                 .arg(length)
                 .arg(in.remaining()));
    }
    // Stateless keeps each decode independent. ConvertInitialBom keeps a leading byte order mark
    // as a character instead of dropping it, so such a string survives a round trip.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(QByteArrayView(in.current(), qsizetype(length)));
    // Invalid sequences such as overlong forms, encoded surrogates or cut sequences are refused
    // instead of being replaced silently.
    if (utf8.hasError())
        fail(in, at, QStringLiteral("%1: the string is not valid UTF-8").arg(QLatin1String(item)));
    // decode only viewed the bytes through current(); this skip is what advances past them.
    in.skip(qsizetype(length), item);
    return text;
}

Value getValue(ByteReader& in, const char* item) {
    const qsizetype at = in.offset();
    const uint8_t tag = in.getU8(item);
    switch (Tag(tag)) {
        case Tag::Null:
            return Null{};
        case Tag::String:
            return getString(in, item);
        case Tag::Int32:
            // This reverses putU32's bit-pattern cast, so 0xffffffff reads back as -1.
            return int32_t(in.getU32(item));
        case Tag::Double:
            return in.getDouble(item);
        case Tag::Bool: {
            // The boolean error points at the value byte, one past the tag: a tag at 6 gives an
            // error at offset 7.
            const qsizetype byteAt = in.offset();
            const uint8_t b = in.getU8(item);
            if (b > 1)
                fail(in, byteAt,
                     QStringLiteral("%1: a boolean byte of %2 (only 0 and 1 are)")
                         .arg(QLatin1String(item))
                         .arg(b));
            return b == 1;
        }
        case Tag::Bytes: {
            const qsizetype lengthAt = in.offset();
            const uint32_t length = in.getU32(item);
            // As with strings, the length is checked against the remaining bytes before getBytes
            // copies anything.
            if (qsizetype(length) > in.remaining()) {
                fail(in, lengthAt,
                     QStringLiteral("%1: a byte array of %2 bytes is longer than the %3 bytes left")
                         .arg(QLatin1String(item))
                         .arg(length)
                         .arg(in.remaining()));
            }
            return in.getBytes(qsizetype(length), item);
        }
    }
    // The switch only returns for known tags; any other byte, such as 6 or 255, falls out of it to
    // here.
    fail(in, at, QStringLiteral("%1: unknown value tag %2").arg(QLatin1String(item)).arg(tag));
}

std::vector<Value> getArguments(ByteReader& in) {
    const qsizetype at = in.offset();
    // One byte can say up to 255; anything over 32 is refused before reserve, so reserve never
    // asks for more than 32 slots.
    const uint8_t count = in.getU8("argument count");
    if (count > kMaxArguments) {
        fail(in, at,
             QStringLiteral("an argument count of %1 is above the limit of %2")
                 .arg(count)
                 .arg(kMaxArguments));
    }
    std::vector<Value> arguments;
    arguments.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The label lives until getValue returns, which is as long as its const char* is used.
        const QByteArray item = "argument " + QByteArray::number(i + 1);
        arguments.push_back(getValue(in, item.constData()));
    }
    return arguments;
}

// The reported offset is where the surplus starts: a 6-byte create request plus one extra byte
// gives "1 bytes left over ... at offset 6".
void requireEnd(const ByteReader& in) {
    if (in.remaining() > 0) {
        fail(in, in.offset(),
             QStringLiteral("%1 bytes left over after the message").arg(in.remaining()));
    }
}

QString kindText(uint8_t kind) {
    // Two lowercase hex digits padded with zero, so 5 becomes "0x05".
    return QStringLiteral("0x%1").arg(kind, 2, 16, QLatin1Char('0'));
}

// Only Error is caught; any other exception escapes to the caller. error may be null when the
// caller needs no message.
template <typename T, typename Decode>
std::optional<T> decodeBody(const QByteArray& body, const char* what, QString* error,
                            Decode decode) {
    ByteReader in(body.constData(), body.size(), QLatin1String(what));
    try {
        T message = decode(in);
        requireEnd(in);
        return message;
    } catch (const Error& e) {
        if (error)
            *error = e.message();
        return std::nullopt;
    }
}

}  // namespace

QByteArray encodeRequest(const Request& request) {
    QByteArray out;
    // Request has exactly two alternatives, so if it is not a create, std::get below cannot throw.
    if (const auto* create = std::get_if<CreateObjectRequest>(&request)) {
        putU8(out, uint8_t(MessageKind::CreateObject));
        putString(out, create->name);
    } else {
        const auto& call = std::get<CallRequest>(request);
        putU8(out, uint8_t(MessageKind::Call));
        putU32(out, uint32_t(call.dispatchId));
        putArguments(out, call.arguments);
    }
    return out;
}

std::optional<Request> decodeRequest(const QByteArray& body, QString* error) {
    return decodeBody<Request>(body, "request", error, [](ByteReader& in) -> Request {
        const qsizetype at = in.offset();
        const uint8_t kind = in.getU8("message kind");
        switch (MessageKind(kind)) {
            case MessageKind::CreateObject:
                return CreateObjectRequest{getString(in, "class name")};
            case MessageKind::Call: {
                CallRequest call;
                call.dispatchId = int32_t(in.getU32("dispatch identifier"));
                call.arguments = getArguments(in);
                return call;
            }
            // A reply kind sent where a request is expected gets its own message; after fail,
            // control never reaches the next case.
            case MessageKind::Reply:
                fail(in, at,
                     QStringLiteral("a reply (kind %1) where a request was expected")
                         .arg(kindText(kind)));
        }
        // Every byte other than 1, 2 and 0x81 reaches this line.
        fail(in, at, QStringLiteral("unknown message kind %1").arg(kindText(kind)));
    });
}

// The field order here is the one decodeReply reads: kind, status, error text, arguments, return
// value.
QByteArray encodeReply(const Reply& reply) {
    QByteArray out;
    putU8(out, uint8_t(MessageKind::Reply));
    putU32(out, uint32_t(reply.status));
    putString(out, reply.error);
    putArguments(out, reply.arguments);
    putValue(out, reply.result);
    return out;
}

std::optional<Reply> decodeReply(const QByteArray& body, QString* error) {
    return decodeBody<Reply>(body, "reply", error, [](ByteReader& in) -> Reply {
        const qsizetype at = in.offset();
        const uint8_t kind = in.getU8("message kind");
        // Only 0x81 is accepted; a request kind sent to a client is refused at offset 0.
        if (kind != uint8_t(MessageKind::Reply)) {
            fail(in, at,
                 QStringLiteral("message kind %1 where a reply (0x81) was expected")
                     .arg(kindText(kind)));
        }
        Reply reply;
        reply.status = int32_t(in.getU32("status"));
        reply.error = getString(in, "error text");
        reply.arguments = getArguments(in);
        reply.result = getValue(in, "return value");
        return reply;
    });
}

// The header is the body's size in bytes, so an empty body frames as four zero bytes.
QByteArray frame(const QByteArray& body) {
    QByteArray out;
    out.reserve(qsizetype(kFrameHeaderSize) + body.size());
    putU32(out, uint32_t(body.size()));
    out.append(body);
    return out;
}

}  // namespace qx::remote
