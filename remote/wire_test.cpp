/*
 * Pins down the wire format. Requests and replies built from every value type must decode equal
 * and re-encode to identical bytes. Fixed byte layouts must match exactly. A table of malformed
 * bodies must each be refused with an exact message and offset. Every truncation must fail to
 * decode. Encoding must throw past the argument limit.
 */
#include "remote/wire.h"

#include "core/base/error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qx::remote {
namespace {

// Lets the cases below be written as readable hex text instead of escaped byte literals.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}

// Every value type, with the edges of each.
std::vector<Value> everyKindOfValue() {
    // The edges are: empty and non-Latin strings, a leading byte order mark and a NUL that must
    // stay text, a character needing a surrogate pair, both signed zeros, infinity, the smallest
    // denormal, and a 100000-byte array that makes messages long.
    return {
        Null{},
        QString(),
        QStringLiteral("Иванов; PC-17 \u00B0 \u4E2D"),
        QString(QChar(0xFEFF)) + QStringLiteral("a leading byte order mark is text too"),
        QString(QChar(0)) + QStringLiteral("with a NUL"),
        QStringLiteral("\U0001F600 outside the basic plane"),
        int32_t(0),
        std::numeric_limits<int32_t>::min(),
        std::numeric_limits<int32_t>::max(),
        int32_t(-1),
        0.0,
        -0.0,
        1.0 / 86400.0,
        std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::denorm_min(),
        true,
        false,
        QByteArray(),
        QByteArray("\x00\xFF\x80 blob", 8),
        QByteArray(100000, '\x5A'),
    };
}

TEST(Wire, RequestsRoundTrip) {
    const std::vector<Value> values = everyKindOfValue();
    // This list covers both object identifiers, an empty and a non-Latin name, a negative dispatch
    // identifier, and a call with exactly kMaxArguments arguments, which must still pass.
    const Request requests[] = {
        CreateObjectRequest{QString::fromLatin1(kProgramId)},
        CreateObjectRequest{QString::fromLatin1(kClassId)},
        CreateObjectRequest{QString()},
        CreateObjectRequest{QStringLiteral("Монитор")},
        CallRequest{1, {}},
        CallRequest{-7, {Null{}}},
        CallRequest{16, values},
        CallRequest{5, std::vector<Value>(size_t(kMaxArguments), Value(int32_t(42)))},
    };
    for (const Request& request : requests) {
        const QByteArray body = encodeRequest(request);
        SCOPED_TRACE(body.left(64).toHex().toStdString());
        QString error;
        const std::optional<Request> back = decodeRequest(body, &error);
        ASSERT_TRUE(back) << error.toStdString();
        EXPECT_EQ(*back, request);
        // Re-encoding the decoded message must give the same bytes, which shows nothing was lost
        // or normalized, for example -0.0 or a byte order mark.
        EXPECT_EQ(encodeRequest(*back), body);
    }
}

TEST(Wire, RepliesRoundTrip) {
    const std::vector<Value> values = everyKindOfValue();
    std::vector<Reply> replies;
    // Each value is tried once as a successful reply's return value.
    for (const Value& result : values) replies.push_back(Reply{kStatusOk, QString(), {}, result});
    replies.push_back(Reply{kStatusFailed,
                            QStringLiteral("No client object associated with such ID"),
                            {QStringLiteral("PC-17"), int32_t(0), int32_t(0)},
                            int32_t(5)});
    replies.push_back(Reply{kStatusBadRequest, QStringLiteral("ошибка"), values, true});
    replies.push_back(
        Reply{-1, QString(), std::vector<Value>(size_t(kMaxArguments), Value(false)), Null{}});
    for (const Reply& reply : replies) {
        const QByteArray body = encodeReply(reply);
        SCOPED_TRACE(body.left(64).toHex().toStdString());
        QString error;
        const std::optional<Reply> back = decodeReply(body, &error);
        ASSERT_TRUE(back) << error.toStdString();
        EXPECT_EQ(*back, reply);
        EXPECT_EQ(encodeReply(*back), body);
    }
}

// A NaN never compares equal, so its bits are what must survive.
TEST(Wire, NanKeepsItsBits) {
    const QByteArray body =
        hex("81"
            "00000000"
            "00000000"
            "01"
            "03"
            "0100000000f8ff7f"
            "00");
    const std::optional<Reply> reply = decodeReply(body);
    ASSERT_TRUE(reply);
    ASSERT_TRUE(std::holds_alternative<double>(reply->arguments.at(0)));
    EXPECT_TRUE(std::isnan(std::get<double>(reply->arguments[0])));
    // Equal bytes after re-encoding show that the NaN's payload is carried unchanged rather than
    // replaced by a default NaN.
    EXPECT_EQ(encodeReply(*reply), body);
}

// The byte layout that docs/protocol.md shows: a QXInfQuestionCounter call (DISPID 6,
// four session words, two outputs and nothing else) and its reply.
TEST(Wire, LayoutIsTheDocumentedOne) {
    // Traced through encodeRequest: kind 02, dispatch 6 as 06000000, count 06, then each argument
    // as tag 02 and four bytes, low byte first. 0x11223344 becomes 44332211 and -2 becomes
    // feffffff.
    const CallRequest call{
        6, {int32_t(0x11223344), int32_t(-2), int32_t(3), int32_t(4), int32_t(0), int32_t(0)}};
    EXPECT_EQ(encodeRequest(call).toHex(), QByteArray("02"
                                                      "06000000"
                                                      "06"
                                                      "0244332211"
                                                      "02feffffff"
                                                      "0203000000"
                                                      "0204000000"
                                                      "0200000000"
                                                      "0200000000"));
    const Reply reply{
        kStatusOk,
        QString(),
        {int32_t(0x11223344), int32_t(-2), int32_t(3), int32_t(4), int32_t(7), int32_t(30)},
        true};
    // Status 0 and the empty error each take four zero bytes; the outputs 7 and 30 come back as
    // 07000000 and 1e000000, and the result true as 04 01.
    EXPECT_EQ(encodeReply(reply).toHex(), QByteArray("81"
                                                     "00000000"
                                                     "00000000"
                                                     "06"
                                                     "0244332211"
                                                     "02feffffff"
                                                     "0203000000"
                                                     "0204000000"
                                                     "0207000000"
                                                     "021e000000"
                                                     "0401"));
    // Create kind 01, then a length of 3 because ° takes two UTF-8 bytes, then 41 c2 b0.
    EXPECT_EQ(encodeRequest(CreateObjectRequest{QStringLiteral("A\u00B0")}).toHex(),
              QByteArray("010300000041c2b0"));
    // Status 4, the one-byte error "x" as 01000000 78, zero arguments, and a Null result.
    EXPECT_EQ(encodeReply(Reply{kStatusRefusedClass, QStringLiteral("x"), {}, Null{}}).toHex(),
              QByteArray("81040000000100000078"
                         "00"
                         "00"));
    // The length 2 is written low byte first ahead of the two body bytes.
    EXPECT_EQ(frame(hex("81aa")).toHex(), QByteArray("0200000081aa"));
    EXPECT_EQ(frame(QByteArray()).toHex(), QByteArray("00000000"));
}

TEST(Wire, MalformedBodiesAreRefusedWithTheReason) {
    const struct {
        const char* body;  // hex
        bool reply;        // decoded as a reply, else as a request
        const char* message;
    } cases[] = {
        {"", false, "request: message kind needs 1 bytes at offset 0, but only 0 remain"},
        {"", true, "reply: message kind needs 1 bytes at offset 0, but only 0 remain"},
        {"05", false, "request: unknown message kind 0x05 at offset 0"},
        {"00", false, "request: unknown message kind 0x00 at offset 0"},
        {"8100000000000000000000", false,
         "request: a reply (kind 0x81) where a request was expected at offset 0"},
        {"0200000000"
         "00",
         true, "reply: message kind 0x02 where a reply (0x81) was expected at offset 0"},
        // Create-object names.
        {"01", false, "request: class name needs 4 bytes at offset 1, but only 0 remain"},
        {"01030000", false, "request: class name needs 4 bytes at offset 1, but only 3 remain"},
        {"010500000041", false,
         "request: class name: a string of 5 bytes is longer than the 1 bytes left at offset 1"},
        {"01ffffffff41", false,
         "request: class name: a string of 4294967295 bytes is longer than the 1 bytes left at "
         "offset 1"},
        {"010100000041"
         "00",
         false, "request: 1 bytes left over after the message at offset 6"},
        // Calls.
        {"02010000", false,
         "request: dispatch identifier needs 4 bytes at offset 1, but only 3 remain"},
        {"0201000000", false,
         "request: argument count needs 1 bytes at offset 5, but only 0 remain"},
        {"020100000021", false,
         "request: an argument count of 33 is above the limit of 32 at offset 5"},
        {"0201000000ff", false,
         "request: an argument count of 255 is above the limit of 32 at offset 5"},
        {"020100000002"
         "00",
         false, "request: argument 2 needs 1 bytes at offset 7, but only 0 remain"},
        {"020100000001"
         "06",
         false, "request: argument 1: unknown value tag 6 at offset 6"},
        {"020100000001"
         "ff",
         false, "request: argument 1: unknown value tag 255 at offset 6"},
        {"020100000001"
         "02aabbcc",
         false, "request: argument 1 needs 4 bytes at offset 7, but only 3 remain"},
        {"020100000001"
         "0300000000000000",
         false, "request: argument 1 needs 8 bytes at offset 7, but only 7 remain"},
        {"020100000001"
         "04",
         false, "request: argument 1 needs 1 bytes at offset 7, but only 0 remain"},
        {"020100000001"
         "0402",
         false, "request: argument 1: a boolean byte of 2 (only 0 and 1 are) at offset 7"},
        {"020100000001"
         "04ff",
         false, "request: argument 1: a boolean byte of 255 (only 0 and 1 are) at offset 7"},
        {"020100000001"
         "0503000000aabb",
         false,
         "request: argument 1: a byte array of 3 bytes is longer than the 2 bytes left at offset "
         "7"},
        {"020100000001"
         "05ffffff7f",
         false,
         "request: argument 1: a byte array of 2147483647 bytes is longer than the 0 bytes left at "
         "offset 7"},
        {"020100000001"
         "01020000",
         false, "request: argument 1 needs 4 bytes at offset 7, but only 3 remain"},
        {"020100000001"
         "010200000041",
         false,
         "request: argument 1: a string of 2 bytes is longer than the 1 bytes left at offset 7"},
        {"020100000001"
         "00"
         "00",
         false, "request: 1 bytes left over after the message at offset 7"},
        {"020100000000"
         "0000",
         false, "request: 2 bytes left over after the message at offset 6"},
        // Strings that are not UTF-8: a stray continuation byte, an overlong form, an
        // encoded surrogate, a cut sequence, a byte never used in UTF-8.
        {"020100000001"
         "010100000080",
         false, "request: argument 1: the string is not valid UTF-8 at offset 7"},
        {"020100000001"
         "0102000000c080",
         false, "request: argument 1: the string is not valid UTF-8 at offset 7"},
        {"020100000001"
         "0103000000eda080",
         false, "request: argument 1: the string is not valid UTF-8 at offset 7"},
        {"020100000001"
         "0102000000e282",
         false, "request: argument 1: the string is not valid UTF-8 at offset 7"},
        {"020100000001"
         "0101000000ff",
         false, "request: argument 1: the string is not valid UTF-8 at offset 7"},
        {"0102000000c3", false,
         "request: class name: a string of 2 bytes is longer than the 1 bytes left at offset 1"},
        {"0101000000c3", false, "request: class name: the string is not valid UTF-8 at offset 1"},
        // Replies.
        {"81000000", true, "reply: status needs 4 bytes at offset 1, but only 3 remain"},
        {"8100000000", true, "reply: error text needs 4 bytes at offset 5, but only 0 remain"},
        {"8100000000"
         "0100000080"
         "00"
         "00",
         true, "reply: error text: the string is not valid UTF-8 at offset 5"},
        {"8100000000"
         "00000000",
         true, "reply: argument count needs 1 bytes at offset 9, but only 0 remain"},
        {"8100000000"
         "00000000"
         "00",
         true, "reply: return value needs 1 bytes at offset 10, but only 0 remain"},
        {"8100000000"
         "00000000"
         "21",
         true, "reply: an argument count of 33 is above the limit of 32 at offset 9"},
        {"8100000000"
         "00000000"
         "01"
         "00",
         true, "reply: return value needs 1 bytes at offset 11, but only 0 remain"},
        {"8100000000"
         "00000000"
         "00"
         "09",
         true, "reply: return value: unknown value tag 9 at offset 10"},
        {"8100000000"
         "00000000"
         "00"
         "00"
         "00",
         true, "reply: 1 bytes left over after the message at offset 11"},
        {"8100000000"
         "00000000"
         "00"
         "0401"
         "ffff",
         true, "reply: 2 bytes left over after the message at offset 12"},
    };
    // Each case must both return nullopt and report exactly the expected text, prefixed by
    // "request" or "reply".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const QByteArray body = hex(c.body);
        QString error;
        if (c.reply) {
            EXPECT_FALSE(decodeReply(body, &error));
        } else {
            EXPECT_FALSE(decodeRequest(body, &error));
        }
        EXPECT_EQ(error, QLatin1String(c.message));
    }
}

// Whatever the cut, a shortened message is refused (and read within its bytes).
TEST(Wire, EveryTruncationIsRefused) {
    const QByteArray request = encodeRequest(CallRequest{11, everyKindOfValue()});
    // Every cut is tried up to 200 bytes, then every 997th byte, because the 100000-byte array
    // makes trying each length slow. n starts at 0, so the empty body is tried as well.
    for (qsizetype n = 0; n < request.size(); n += (n < 200 ? 1 : 997)) {
        ASSERT_FALSE(decodeRequest(request.left(n))) << n;
    }
    const QByteArray reply =
        encodeReply(Reply{kStatusFailed, QStringLiteral("why"), everyKindOfValue(), 2.5});
    for (qsizetype n = 0; n < reply.size(); n += (n < 200 ? 1 : 997)) {
        ASSERT_FALSE(decodeReply(reply.left(n))) << n;
    }
}

TEST(Wire, TooManyArgumentsAreNotEncoded) {
    // 33 arguments cannot be counted within the limit, so both encoders throw rather than produce
    // a message the peer would refuse.
    const std::vector<Value> tooMany(size_t(kMaxArguments) + 1, Value(Null{}));
    EXPECT_THROW(encodeRequest(CallRequest{1, tooMany}), Error);
    EXPECT_THROW(encodeReply(Reply{kStatusOk, QString(), tooMany, Null{}}), Error);
}

// The decoders must accept a null error pointer and still refuse the body.
TEST(Wire, NoErrorTextIsNeeded) {
    EXPECT_FALSE(decodeRequest(hex("05")));
    EXPECT_FALSE(decodeReply(hex("")));
}

}  // namespace
}  // namespace qx::remote
