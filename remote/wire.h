#pragma once
// The wire form of the remote testing service: how a Test program (or any client) and
// the Monitor talk over TCP. docs/protocol.md describes it byte by byte for people who
// write clients; this header is the one implementation both ends share.
//
// Framing: every message is a frame, a 32-bit little-endian body length followed by the
// body. A connection carries requests from the client and one reply per request, in
// order. Bodies start with a message kind byte.
//
// Values are typed like automation VARIANTs (null, string, 32-bit integer, double,
// boolean, byte array) and every call argument travels both ways, so that an output the
// server does not write comes back as the caller sent it.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace qx::remote {

// Limits. A request is small (the largest is a start with eight input values); a reply
// can carry a question's container (a picture, an embedded document).
inline constexpr uint32_t kMaxRequestBody = 1u << 20;  // 1 MiB
inline constexpr uint32_t kMaxReplyBody = 64u << 20;   // 64 MiB
inline constexpr int kMaxArguments = 32;
inline constexpr uint32_t kFrameHeaderSize = 4;

// Message kinds (first byte of a body).
enum class MessageKind : uint8_t {
    CreateObject = 1,  // request: create the service object of this connection
    Call = 2,          // request: one operation
    Reply = 0x81,      // the answer to either request
};

// What a value may be.
struct Null {
    bool operator==(const Null&) const = default;
};
using Value = std::variant<Null, QString, int32_t, double, bool, QByteArray>;

// The service's identifiers: a client creates the object by either.
inline constexpr char kProgramId[] = "Monitor.QuilvexServer";
inline constexpr char kClassId[] = "{055ED68C-8290-402B-B9B1-20475F201504}";

struct CreateObjectRequest {
    QString name;  // a program identifier or a class identifier in braces
    bool operator==(const CreateObjectRequest&) const = default;
};

struct CallRequest {
    int32_t dispatchId = 0;
    std::vector<Value> arguments;  // the session words first, then the operation's arguments
    bool operator==(const CallRequest&) const = default;
};

using Request = std::variant<CreateObjectRequest, CallRequest>;

// Status of a reply: 0 success; otherwise the call failed and `error` says why (the
// arguments written before the failure still come back).
inline constexpr int32_t kStatusOk = 0;
inline constexpr int32_t kStatusFailed = 1;        // the operation raised an error
inline constexpr int32_t kStatusBadRequest = 2;    // unknown operation, wrong count or types
inline constexpr int32_t kStatusNoObject = 3;      // a call before the object was created
inline constexpr int32_t kStatusRefusedClass = 4;  // a class this server does not create

struct Reply {
    int32_t status = kStatusOk;
    QString error;
    std::vector<Value> arguments;  // every argument of the call, as it stands after it
    Value result;                  // the return value (nResult, bAuthorized); Null when none
    bool operator==(const Reply&) const = default;
};

// Encoding and decoding of bodies (without the 4-byte length). Decoding never reads
// beyond the body and never allocates more than the body's size; it returns nullopt with
// `error` set for a body that is not well formed.
QByteArray encodeRequest(const Request& request);
std::optional<Request> decodeRequest(const QByteArray& body, QString* error = nullptr);
QByteArray encodeReply(const Reply& reply);
std::optional<Reply> decodeReply(const QByteArray& body, QString* error = nullptr);

// A frame: the length and the body.
QByteArray frame(const QByteArray& body);

}  // namespace qx::remote
