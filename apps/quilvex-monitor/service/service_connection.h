#pragma once
// The service object of one connection (TQuilvexServer): it decodes each request,
// creates the object on the client's CreateObject, checks each call's operation and
// arguments and runs it on the shared service, and encodes the reply.
//
// - A call before the object exists gets kStatusNoObject.
// - CreateObject names the program identifier "Monitor.QuilvexServer" or the class
//   identifier in braces (either compared without regard to case); any other name gets
//   kStatusRefusedClass (with RegisteredOnly on because the class is not one marked for
//   socket connections, with it off because this server has no such class). A second
//   CreateObject of the service is answered as the first and changes nothing.
// - An unknown dispatch identifier, or arguments of the wrong count or type, get
//   kStatusBadRequest with a message; nothing is changed.
// - An error inside the operation gets kStatusFailed with its message (clientMessage()),
//   the arguments as they stand and the return value as far as it was set.
// - A body that cannot be decoded gets kStatusBadRequest and ends the connection.
//
// The object keeps no reference to any session: losing the connection ends no session;
// the service is told (connectionClosed), so that the clock of a running test whose
// latest call came on it stops.

#include "apps/quilvex-monitor/service/quilvex_service.h"
#include "core/base/error.h"
#include "remote/connection_handler.h"
#include "remote/wire.h"

namespace qx::monitor {

class ServiceConnection final : public remote::ConnectionHandler {
public:
    ServiceConnection(QuilvexService& service, remote::ConnectionInfo info);
    ~ServiceConnection() override;

    QByteArray handle(const QByteArray& requestBody, bool* closeAfter) override;
    // The same on a decoded request.
    remote::Reply handleRequest(remote::Request request);

    bool objectCreated() const { return created_; }

private:
    remote::Reply createObject(const remote::CreateObjectRequest& request);
    remote::Reply call(remote::CallRequest request);

    QuilvexService& service_;
    remote::ConnectionInfo info_;
    bool created_ = false;
};

// The text a client gets for an error of the service: the message itself, except for
// failures of the Monitor's own files and resources (Io, NotFound, Resources), which
// would show the server's paths; those get a general text and go to errors.log.
QString clientMessage(const Error& e);

// The factory a listener is given: one ServiceConnection per accepted connection.
remote::HandlerFactory serviceHandlerFactory(QuilvexService& service);

}  // namespace qx::monitor
