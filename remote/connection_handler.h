#pragma once
// What a listener hands each accepted connection to: one handler per connection, fed
// one request body at a time (the frame's length already taken off and checked against
// kMaxRequestBody), answering with one reply body. The handler is created when the
// connection is accepted and destroyed when it ends, on the thread that serves it.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace qx::remote {

struct ConnectionInfo {
    QString peerAddress;  // dotted IPv4 (or IPv6 text)
    uint16_t peerPort = 0;
    uint16_t localPort = 0;      // the listening port
    bool registeredOnly = true;  // only the service's own class may be created
    QString interceptorId;       // the port's interceptor identifier; empty for none
    uint64_t connectionId = 0;   // the listener's id of the connection; 0 when none
};

class ConnectionHandler {
public:
    virtual ~ConnectionHandler() = default;
    // Returns the reply body to send. `closeAfter` set to true ends the connection after
    // the reply (a request so broken that going on makes no sense).
    virtual QByteArray handle(const QByteArray& requestBody, bool* closeAfter) = 0;
};

using HandlerFactory = std::function<std::unique_ptr<ConnectionHandler>(const ConnectionInfo&)>;

}  // namespace qx::remote
