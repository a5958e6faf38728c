/*
 * Implements the blocking Client on a QTcpSocket that is driven only by Qt's waitFor calls, with
 * no event loop. roundTrip sends one length-prefixed frame and reads one frame back under a single
 * deadline. exchange, createObject and call layer request encoding and reply decoding on top of
 * it. Socket errors map to ClientError reasons through reasonOf and failSocket. Every transport
 * failure passes through failTransport, which closes the socket before throwing, so a later call
 * fails with Closed at once. A bad status is returned as is, or thrown by createObject, and leaves
 * the connection open.
 */
#include "remote/client.h"

#include "core/base/byte_io.h"

#include <QTcpSocket>

#include <algorithm>

namespace qx::remote {
namespace {

using Clock = std::chrono::steady_clock;

// Turns the deadline into the int that Qt's waitFor calls take. For example, 1500 ms left gives
// 1500, and a deadline 20 ms past gives 0, never a negative value, because -1 would make Qt wait
// without a limit.
int msLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<int64_t>(left, 0, INT32_MAX));
}

// A host that cannot be found or reached counts as Refused, the same as a closed port. Every error
// not listed here becomes Network.
ClientError::Reason reasonOf(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
        case QAbstractSocket::HostNotFoundError:
        case QAbstractSocket::NetworkError:
            return ClientError::Reason::Refused;
        case QAbstractSocket::SocketTimeoutError:
            return ClientError::Reason::Timeout;
        case QAbstractSocket::RemoteHostClosedError:
            return ClientError::Reason::Closed;
        default:
            return ClientError::Reason::Network;
    }
}

}  // namespace

// Only Malformed is a format error for the qx::Error base; every other reason is an I/O error.
// `status` keeps its kStatusOk default unless the reason is Status.
ClientError::ClientError(Reason reason, const QString& message, int32_t status)
    : Error(reason == Reason::Malformed ? Kind::Format : Kind::Io, message),
      reason_(reason),
      status_(status) {}

Client::Client() = default;
Client::~Client() = default;

void Client::connectTo(const QString& host, uint16_t port, std::chrono::milliseconds timeout) {
    // Closing first means a failed connect also leaves no earlier connection behind.
    close();
    peer_ = QStringLiteral("%1:%2").arg(host).arg(port);
    socket_ = std::make_unique<QTcpSocket>();
    socket_->connectToHost(host, port);
    // The timeout is clamped because waitForConnected takes an int. For example, 10 s becomes
    // 10000.
    if (!socket_->waitForConnected(int(std::min<int64_t>(timeout.count(), INT32_MAX)))) {
        const auto error = socket_->error();
        const ClientError::Reason reason = reasonOf(error);
        // A timeout message names the wait in milliseconds; any other failure carries Qt's error
        // text.
        const QString message =
            reason == ClientError::Reason::Timeout
                ? QStringLiteral("Cannot connect to %1: no answer within %2 ms")
                      .arg(peer_)
                      .arg(timeout.count())
                : QStringLiteral("Cannot connect to %1: %2").arg(peer_, socket_->errorString());
        // Dropping the socket before throwing leaves isConnected() false after a failed connect.
        socket_.reset();
        throw ClientError(reason, message);
    }
    // A call is one small frame each way: waiting to coalesce it only adds latency.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

bool Client::isConnected() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

qintptr Client::socketDescriptor() const {
    return socket_ ? socket_->socketDescriptor() : -1;
}

void Client::close() {
    if (!socket_)
        return;
    // abort() discards unsent data and closes at once, without waiting for a graceful disconnect.
    socket_->abort();
    socket_.reset();
}

void Client::failTransport(ClientError::Reason reason, const QString& message) {
    // Closing before the throw is what makes every transport failure leave the connection shut.
    close();
    throw ClientError(reason, message);
}

// The error and its text are read before failTransport destroys the socket. The checks run in this
// order: a timeout first, then a peer that closed or a socket no longer connected, and only then
// the generic case. Each failTransport is noreturn, so no later branch runs after one has matched.
void Client::failSocket(const char* doing) {
    const auto error = socket_->error();
    if (error == QAbstractSocket::SocketTimeoutError) {
        failTransport(ClientError::Reason::Timeout,
                      QStringLiteral("No reply from %1 within %2 ms (while %3)")
                          .arg(peer_)
                          .arg(replyTimeout_.count())
                          .arg(QLatin1String(doing)));
    }
    if (error == QAbstractSocket::RemoteHostClosedError ||
        socket_->state() != QAbstractSocket::ConnectedState) {
        failTransport(
            ClientError::Reason::Closed,
            QStringLiteral("%1 closed the connection while %2").arg(peer_, QLatin1String(doing)));
    }
    failTransport(reasonOf(error), QStringLiteral("Connection to %1 failed while %2: %3")
                                       .arg(peer_, QLatin1String(doing), socket_->errorString()));
}

void Client::readExactly(char* into, qsizetype size, Clock::time_point deadline) {
    qsizetype got = 0;
    while (got < size) {
        // The code waits only when nothing is buffered. A failure before the first byte reads
        // "waiting for the reply", and one after it reads "reading the reply", which lets the
        // tests tell a silent peer from a reply that was cut off.
        if (socket_->bytesAvailable() == 0 && !socket_->waitForReadyRead(msLeft(deadline))) {
            failSocket(got == 0 ? "waiting for the reply" : "reading the reply");
        }
        const qint64 n = socket_->read(into + got, size - got);
        if (n < 0)
            failSocket("reading the reply");
        got += qsizetype(n);
    }
}

QByteArray Client::roundTrip(const QByteArray& requestBody) {
    // This check throws Closed without touching the socket. The message names the peer if one was
    // ever set, whether or not the last connect succeeded.
    if (!isConnected()) {
        throw ClientError(ClientError::Reason::Closed,
                          peer_.isEmpty() ? QStringLiteral("Not connected to the Monitor")
                                          : QStringLiteral("Not connected to %1").arg(peer_));
    }
    const Clock::time_point sent = Clock::now();
    // One deadline covers the sending and the whole reply, so a reply that trickles in byte by
    // byte cannot stretch the wait beyond replyTimeout_.
    const Clock::time_point deadline = sent + replyTimeout_;
    const QByteArray out = frame(requestBody);
    // A write that accepts fewer bytes than the frame holds counts as a failed send.
    if (socket_->write(out) != out.size())
        failSocket("sending the request");
    socket_->flush();
    // With no event loop to push the data out, waitForBytesWritten has to be called until the
    // write buffer is empty.
    while (socket_->bytesToWrite() > 0) {
        if (!socket_->waitForBytesWritten(msLeft(deadline)))
            failSocket("sending the request");
    }

    char header[kFrameHeaderSize];
    readExactly(header, qsizetype(sizeof header), deadline);
    const uint32_t length = loadU32(reinterpret_cast<const unsigned char*>(header));
    // The announced length is checked before anything is allocated, so even the largest 32-bit
    // length costs nothing.
    if (length > kMaxReplyBody) {
        failTransport(
            ClientError::Reason::Malformed,
            QStringLiteral("%1 announced a reply of %2 bytes, more than the limit of %3 bytes")
                .arg(peer_)
                .arg(length)
                .arg(kMaxReplyBody));
    }
    // The body grows with the bytes that arrive, never ahead of them: a length that
    // lies costs nothing until the bytes are really there.
    QByteArray body;
    // Each pass grows the body only by what is buffered. For example, with a length of 1000 and
    // 300 bytes available, the body is resized to 300 and filled, and the next pass waits for
    // more.
    while (body.size() < qsizetype(length)) {
        if (socket_->bytesAvailable() == 0 && !socket_->waitForReadyRead(msLeft(deadline))) {
            failSocket("reading the reply");
        }
        const qsizetype at = body.size();
        const qsizetype want =
            std::min<qsizetype>(qsizetype(length) - at, qsizetype(socket_->bytesAvailable()));
        body.resize(at + want);
        const qint64 n = socket_->read(body.data() + at, want);
        if (n < 0)
            failSocket("reading the reply");
        // Shrinks the body back to what read() actually returned, in case that is less than
        // `want`.
        body.resize(at + qsizetype(n));
    }
    // The observer is told only of round trips that completed; every failure has already thrown.
    if (observer_)
        observer_(Exchange{requestBody.size(), body.size(), Clock::now() - sent});
    return body;
}

Reply Client::exchange(const Request& request) {
    const QByteArray body = roundTrip(encodeRequest(request));
    QString error;
    std::optional<Reply> reply = decodeReply(body, &error);
    // A body that does not decode counts as a transport failure, so the connection is closed as
    // well.
    if (!reply)
        failTransport(ClientError::Reason::Malformed,
                      QStringLiteral("Malformed reply from %1: %2").arg(peer_, error));
    return std::move(*reply);
}

void Client::createObject(const QString& name) {
    const Reply reply = exchange(CreateObjectRequest{name});
    // A refused status throws Status with the reply's status but leaves the connection open.
    if (reply.status != kStatusOk) {
        throw ClientError(ClientError::Reason::Status,
                          QStringLiteral("%1 did not create %2: %3").arg(peer_, name, reply.error),
                          reply.status);
    }
}

Reply Client::call(int32_t dispatchId, std::vector<Value> arguments) {
    // The reply's status is not checked here; callers get the reply whatever its status.
    return exchange(CallRequest{dispatchId, std::move(arguments)});
}

}  // namespace qx::remote
