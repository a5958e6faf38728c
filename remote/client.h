#pragma once
// A blocking client of the remote testing service: one TCP connection, one request at a
// time, each waiting for its reply. It needs no event loop; like any QTcpSocket it must
// be used from the thread that created it.
//
//   qx::remote::Client client;
//   client.connectTo(host, port, 10s);
//   client.createObject();
//   qx::remote::Reply r = client.call(6, {w1, w2, w3, w4, 0, 0});
//
// Every failure throws ClientError, a qx::Error that also tells the reason, so that a
// program can tell "nobody listens" from "the Monitor stopped answering". After a
// failure of the transport (anything but Reason::Status) the connection is closed.

#include "core/base/error.h"
#include "remote/wire.h"

#include <chrono>
#include <functional>
#include <memory>

class QTcpSocket;

namespace qx::remote {

class ClientError : public Error {
public:
    enum class Reason {
        Refused,    // nothing listens on the port, or the host cannot be reached or found
        Timeout,    // the connection or a reply did not come in time
        Closed,     // the server closed the connection (or it was not open)
        Malformed,  // the reply is not a well-formed reply, or is too long
        Network,    // another socket error
        Status,     // the server answered with a status other than success
    };
    ClientError(Reason reason, const QString& message, int32_t status = kStatusOk);
    Reason reason() const { return reason_; }
    int32_t status() const { return status_; }  // the reply's status for Reason::Status

private:
    Reason reason_;
    int32_t status_;
};

class Client {
public:
    static constexpr std::chrono::milliseconds kDefaultReplyTimeout{30000};

    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Connects to host:port (a name or an address) within `timeout`, name lookup
    // included. Closes any earlier connection first.
    void connectTo(const QString& host, uint16_t port, std::chrono::milliseconds timeout);
    bool isConnected() const;
    void close();
    // The open connection's socket descriptor, or -1.
    qintptr socketDescriptor() const;

    // How long a reply may take, from the request's sending to the reply's last byte.
    void setReplyTimeout(std::chrono::milliseconds timeout) { replyTimeout_ = timeout; }

    // Creates the connection's service object, by program identifier by default.
    // Throws ClientError(Status) when the server refuses (for example another class).
    void createObject(const QString& name = QString::fromLatin1(kProgramId));

    // One call. The reply is returned whatever its status: the arguments written
    // before a failure come back too, so the caller decides what a failure means.
    Reply call(int32_t dispatchId, std::vector<Value> arguments);

    // Told of every round trip that completed, for tools that measure: the sizes of the
    // two bodies and the time from sending the request to the reply's last byte.
    struct Exchange {
        qsizetype requestBytes = 0;
        qsizetype replyBytes = 0;
        std::chrono::nanoseconds elapsed{};
    };
    void setExchangeObserver(std::function<void(const Exchange&)> observer) {
        observer_ = std::move(observer);
    }

    // One frame out, one frame in: the bodies without their length. The frame read
    // back may be at most kMaxReplyBody long; a longer length closes the connection
    // before anything is allocated for it.
    QByteArray roundTrip(const QByteArray& requestBody);

private:
    [[noreturn]] void failTransport(ClientError::Reason reason, const QString& message);
    [[noreturn]] void failSocket(const char* doing);
    void readExactly(char* into, qsizetype size, std::chrono::steady_clock::time_point deadline);
    Reply exchange(const Request& request);

    std::unique_ptr<QTcpSocket> socket_;
    QString peer_;  // "host:port", for messages
    std::chrono::milliseconds replyTimeout_ = kDefaultReplyTimeout;
    std::function<void(const Exchange&)> observer_;
};

}  // namespace qx::remote
