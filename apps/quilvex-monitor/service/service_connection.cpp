/*
 * Runs one connection's side of the remote protocol. handle() decodes a body, and handleRequest()
 * sends a CreateObject to createObject() and anything else to call(). call() checks in turn that
 * the object exists, that the operation exists and that the argument count and types match its
 * signature. Only then does it run the operation on the shared QuilvexService, with the
 * connection's own peer address as the origin. Errors from the operation become kStatusFailed
 * replies, and clientMessage() decides what the client may read. The constructor and destructor
 * keep the service's count of living objects and its connection bookkeeping in step.
 */
#include "apps/quilvex-monitor/service/service_connection.h"

#include "core/base/error.h"
#include "remote/operations.h"

#include <exception>

namespace qx::monitor {

namespace {

// Only status and error are set; every other field of the reply keeps its default.
remote::Reply failed(int32_t status, QString message) {
    remote::Reply r;
    r.status = status;
    r.error = std::move(message);
    return r;
}

// Maps the variant's index to a name, in the order null, string, int32, double, bool. Any later
// index is named a byte array.
const char* typeName(const remote::Value& v) {
    switch (v.index()) {
        case 0:
            return "null";
        case 1:
            return "a string";
        case 2:
            return "a 32-bit integer";
        case 3:
            return "a double";
        case 4:
            return "a boolean";
        default:
            return "a byte array";
    }
}

// "?" is returned only for a value outside the enumerators the switch lists.
const char* typeName(remote::WireType t) {
    switch (t) {
        case remote::WireType::String:
            return "a string";
        case remote::WireType::Int32:
            return "a 32-bit integer";
        case remote::WireType::Double:
            return "a double";
        case remote::WireType::Bool:
            return "a boolean";
        case remote::WireType::Variant:
            return "any value";
    }
    return "?";
}

// Variant accepts every value, null included. Each other wire type needs exactly its own
// alternative, so a 32-bit integer does not pass as a double.
bool fits(const remote::Value& v, remote::WireType t) {
    switch (t) {
        case remote::WireType::String:
            return std::holds_alternative<QString>(v);
        case remote::WireType::Int32:
            return std::holds_alternative<int32_t>(v);
        case remote::WireType::Double:
            return std::holds_alternative<double>(v);
        case remote::WireType::Bool:
            return std::holds_alternative<bool>(v);
        case remote::WireType::Variant:
            return true;
    }
    return false;
}

}  // namespace

// An error with a textId passes its message through unchanged. Io and NotFound become the disk
// text, and Resources becomes the resource text. Every other kind passes its message through.
QString clientMessage(const Error& e) {
    // The Monitor's own files (their paths, the system's reasons) are the operator's
    // business, in errors.log; the workstation learns only what became of its call. A
    // text of the system's own (with a string id) names no file.
    if (e.textId())
        return e.message();
    switch (e.kind()) {
        case Error::Kind::Io:
        case Error::Kind::NotFound:
            return QStringLiteral(
                "The Monitor could not write to its disk; nothing of this call was recorded "
                "(the Monitor's errors.log says why)");
        case Error::Kind::Resources:
            return QStringLiteral(
                "The Monitor is short of memory or another resource; the call was not "
                "completed (the Monitor's errors.log says why)");
        default:
            return e.message();
    }
}

ServiceConnection::ServiceConnection(QuilvexService& service, remote::ConnectionInfo info)
    : service_(service), info_(std::move(info)) {}

// instanceDestroyed is called only when this connection created the object, matching the single
// instanceCreated in createObject. connectionClosed is called even when no object was created.
ServiceConnection::~ServiceConnection() {
    if (created_)
        service_.instanceDestroyed();
    service_.connectionClosed(info_.connectionId);
}

// closeAfter may be null. It is cleared first and set only when the body cannot be decoded, so a
// well-formed request never ends the connection.
QByteArray ServiceConnection::handle(const QByteArray& requestBody, bool* closeAfter) {
    if (closeAfter)
        *closeAfter = false;
    QString problem;
    std::optional<remote::Request> request = remote::decodeRequest(requestBody, &problem);
    if (!request) {
        if (closeAfter)
            *closeAfter = true;
        return remote::encodeReply(failed(remote::kStatusBadRequest,
                                          QStringLiteral("Malformed request: %1").arg(problem)));
    }
    return remote::encodeReply(handleRequest(std::move(*request)));
}

remote::Reply ServiceConnection::handleRequest(remote::Request request) {
    if (const auto* create = std::get_if<remote::CreateObjectRequest>(&request))
        return createObject(*create);
    // Any request that is not a CreateObject is taken as a CallRequest.
    return call(std::move(std::get<remote::CallRequest>(request)));
}

remote::Reply ServiceConnection::createObject(const remote::CreateObjectRequest& request) {
    // Both identifiers are compared whole and without regard to case. The class identifier must
    // therefore come with its braces, and the bare GUID is refused.
    const bool ours =
        request.name.compare(QLatin1String(remote::kProgramId), Qt::CaseInsensitive) == 0 ||
        request.name.compare(QLatin1String(remote::kClassId), Qt::CaseInsensitive) == 0;
    if (!ours) {
        // The refusal text depends on registeredOnly, so the two settings give the client
        // different reasons.
        return failed(
            remote::kStatusRefusedClass,
            info_.registeredOnly
                ? QStringLiteral("Class \"%1\" is not enabled for socket connections")
                      .arg(request.name)
                : QStringLiteral("Class \"%1\" is not served here: this server creates only %2 %3")
                      .arg(request.name, QLatin1String(remote::kProgramId),
                           QLatin1String(remote::kClassId)));
    }
    // A repeated CreateObject changes nothing, so the service counts one object per connection at
    // most.
    if (!created_) {
        created_ = true;
        service_.instanceCreated();
    }
    // A default Reply is the success answer, which the tests read as kStatusOk.
    return {};
}

remote::Reply ServiceConnection::call(remote::CallRequest request) {
    if (!created_) {
        return failed(remote::kStatusNoObject,
                      QStringLiteral("No service object: create \"%1\" before calling it")
                          .arg(QLatin1String(remote::kProgramId)));
    }
    const remote::OperationInfo* sig = remote::findOperation(request.dispatchId);
    if (!sig) {
        return failed(
            remote::kStatusBadRequest,
            QStringLiteral("No operation has the dispatch identifier %1").arg(request.dispatchId));
    }
    std::vector<remote::Value>& args = request.arguments;
    // For example, QXInfQuestionAnswerAdd with six arguments gets "takes 7 arguments, not 6".
    // Because the check returns before perform, a refused call changes no session.
    if (args.size() != sig->arguments.size()) {
        return failed(remote::kStatusBadRequest, QStringLiteral("%1 takes %2 arguments, not %3")
                                                     .arg(QLatin1String(sig->name))
                                                     .arg(sig->arguments.size())
                                                     .arg(args.size()));
    }
    for (size_t i = 0; i < args.size(); ++i) {
        const remote::ArgumentInfo& want = sig->arguments[i];
        // The first mismatch wins, and its message counts arguments from 1, with the four session
        // words first.
        if (!fits(args[i], want.type)) {
            return failed(
                remote::kStatusBadRequest,
                QStringLiteral("Argument %1 (%2) of %3 must be %4, not %5")
                    .arg(i + 1)
                    .arg(QLatin1String(want.name), QLatin1String(sig->name),
                         QLatin1String(typeName(want.type)), QLatin1String(typeName(args[i]))));
        }
    }

    remote::Reply reply;
    try {
        // perform writes in-out arguments into args and the return value into reply.result
        // directly. Whatever it set before throwing stays in the reply.
        service_.perform(sig->id, args, reply.result,
                         CallOrigin{info_.peerAddress, info_.connectionId});
    } catch (const Error& e) {
        reply.status = remote::kStatusFailed;
        reply.error = clientMessage(e);
        // The text differs only when clientMessage replaced it. The full message, which may name
        // the Monitor's files, then goes to errors.log, where the operator can read it.
        if (reply.error != e.message()) {
            service_.log().writeError(
                QStringLiteral("%1 from %2: %3")
                    .arg(QLatin1String(sig->name), info_.peerAddress, e.message()));
        }
    } catch (const std::exception& e) {
        // Nothing should get here; errors.log keeps it for whoever looks into it.
        reply.status = remote::kStatusFailed;
        // what() is read as text in the local 8-bit encoding.
        reply.error = QString::fromLocal8Bit(e.what());
        service_.log().writeError(
            QStringLiteral("%1 from %2: %3")
                .arg(QLatin1String(sig->name), info_.peerAddress, reply.error));
    } catch (...) {
        reply.status = remote::kStatusFailed;
        reply.error =
            QStringLiteral("%1 failed with an unknown error").arg(QLatin1String(sig->name));
        service_.log().writeError(
            QStringLiteral("%1 from %2: %3")
                .arg(QLatin1String(sig->name), info_.peerAddress, reply.error));
    }
    // The arguments go back as they stand, after success and failure alike.
    reply.arguments = std::move(args);
    return reply;
}

// The lambda holds the service by reference, so the service must outlive every handler the factory
// makes.
remote::HandlerFactory serviceHandlerFactory(QuilvexService& service) {
    return [&service](
               const remote::ConnectionInfo& info) -> std::unique_ptr<remote::ConnectionHandler> {
        return std::make_unique<ServiceConnection>(service, info);
    };
}

}  // namespace qx::monitor
