#include "apps/quilvex-monitor/listener/io_worker.h"

#include "apps/quilvex-monitor/listener/socket_listener.h"
#include "core/base/byte_io.h"

#include <QTcpSocket>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <exception>
#include <vector>

namespace qx::monitor {

qint64 monotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// Dotted IPv4 for a peer reached over an IPv4-mapped address of a dual-stack socket,
// which is how every IPv4 client looks to a port listening on QHostAddress::Any.
QString peerText(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

QString exceptionText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("an exception that is not a standard one");
    }
}

}  // namespace

// ---- PortServer

PortServer::PortServer(SocketListener& listener, PortContext context, QObject* parent)
    : QTcpServer(parent), listener_(listener), context_(std::move(context)) {}

void PortServer::incomingConnection(qintptr descriptor) {
    listener_.dispatch(descriptor, context_);
}

// ---- IoWorker

IoWorker::IoWorker(SocketListener& listener, int number, qint64 unfinishedFrameLimitMs,
                   qint64 sweepIntervalMs, QThreadPool* handlerPool)
    : listener_(listener),
      handlerPool_(handlerPool),
      unfinishedFrameLimitMs_(unfinishedFrameLimitMs),
      sweepIntervalMs_(sweepIntervalMs) {
    thread_.setObjectName(QStringLiteral("qx-io-%1").arg(number));
}

IoWorker::~IoWorker() {
    stop();
}

void IoWorker::start() {
    if (thread_.isRunning())
        return;
    home_ = new QObject;
    home_->moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(
        home_,
        [this] {
            auto* timer = new QTimer(home_);
            timer->setInterval(int(sweepIntervalMs_));
            QObject::connect(timer, &QTimer::timeout, home_, [this] { sweep(); });
            timer->start();
        },
        Qt::QueuedConnection);
}

void IoWorker::stop() {
    if (!thread_.isRunning())
        return;
    stopping_ = true;
    QMetaObject::invokeMethod(
        home_, [this] { closeAll(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void IoWorker::runHere(const std::function<void()>& work) {
    QMetaObject::invokeMethod(home_, work, Qt::BlockingQueuedConnection);
}

void IoWorker::endConnection(quint64 id, const QString& reason) {
    if (stopping_ || !home_)
        return;
    QMetaObject::invokeMethod(
        home_,
        [this, id, reason] {
            const auto it = connections_.find(id);
            if (it != connections_.end())
                it->second->end(reason);
        },
        Qt::QueuedConnection);
}

void IoWorker::hand(qintptr descriptor, const PortContext& port, quint64 id) {
    ++load_;
    QMetaObject::invokeMethod(
        home_, [this, descriptor, port, id] { adopt(descriptor, port, id); }, Qt::QueuedConnection);
}

void IoWorker::adopt(qintptr descriptor, const PortContext& port, quint64 id) {
    if (stopping_) {
        ::close(int(descriptor));
        --load_;
        return;
    }
    auto* socket = new QTcpSocket(home_);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));  // not taken by the socket
        delete socket;
        --load_;
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setReadBufferSize(kSocketReadBuffer);

    remote::ConnectionInfo info;
    info.peerAddress = peerText(socket->peerAddress());
    info.peerPort = socket->peerPort();
    info.localPort = port.localPort;
    info.registeredOnly = port.registeredOnly;
    info.interceptorId = port.interceptorId;
    info.connectionId = id;

    std::unique_ptr<remote::ConnectionHandler> handler;
    QString refusal;
    try {
        handler = listener_.factory_(info);
        if (!handler)
            refusal = QStringLiteral("the service did not take the connection");
    } catch (...) {
        refusal = QStringLiteral("the service could not take the connection: %1")
                      .arg(exceptionText(std::current_exception()));
    }
    listener_.noteOpened(id, info);
    if (!handler) {
        socket->abort();
        delete socket;
        --load_;
        listener_.noteClosed(id, refusal);
        return;
    }
    auto* connection = new Connection(
        *this, id, socket, port, QStringLiteral("%1:%2").arg(info.peerAddress).arg(info.peerPort),
        std::move(handler));
    connections_.emplace(id, connection);
    connection->process();  // bytes that came with the connection
}

void IoWorker::sweep() {
    std::vector<Connection*> all;
    all.reserve(connections_.size());
    for (const auto& [id, connection] : connections_) all.push_back(connection);
    const qint64 now = monotonicMs();
    for (Connection* connection : all) connection->checkTimes(now, unfinishedFrameLimitMs_);
}

void IoWorker::closeAll() {
    std::vector<Connection*> all;
    for (const auto& [id, connection] : connections_) all.push_back(connection);
    for (Connection* connection : all) connection->end(QString());
    // Calls still out hold their connection's handler: let them come back first.
    while (callsInFlight_.load() > 0) QThread::msleep(1);
    delete home_;  // the connections waiting for deletion and the sweep timer
    home_ = nullptr;
}

void IoWorker::forget(Connection* connection, const QString& reason) {
    connections_.erase(connection->id());
    --load_;
    listener_.noteClosed(connection->id(), reason);
}

// ---- Connection

Connection::Connection(IoWorker& worker, quint64 id, QTcpSocket* socket, PortContext port,
                       QString peer, std::unique_ptr<remote::ConnectionHandler> handler)
    : QObject(worker.home_),
      worker_(worker),
      id_(id),
      socket_(socket),
      port_(std::move(port)),
      peer_(std::move(peer)),
      handler_(std::move(handler)),
      lastActivityMs_(monotonicMs()) {
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, [this] { process(); });
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] { process(); });
    // A connection closed after a request that could not be decoded was ended by the
    // Monitor because of its client: errors.log says so, as for the other such ends.
    const auto closedReason = [this] {
        return closingSinceMs_ >= 0
                   ? QStringLiteral("the client sent a request that is not well formed")
                   : QString();
    };
    connect(socket_, &QTcpSocket::disconnected, this,
            [this, closedReason] { end(closedReason()); });
    connect(socket_, &QTcpSocket::errorOccurred, this,
            [this, closedReason](QAbstractSocket::SocketError error) {
                end(error == QAbstractSocket::RemoteHostClosedError ? closedReason()
                                                                    : socket_->errorString());
            });
}

Connection::~Connection() = default;

void Connection::process() {
    if (ended_ || processing_)
        return;
    processing_ = true;
    if (socket_->bytesAvailable() > 0)
        lastActivityMs_ = monotonicMs();
    while (!ended_ && closingSinceMs_ < 0 && !callInFlight_) {
        if (socket_->bytesToWrite() > kWriteHighWater) {
            socket_->flush();
            if (ended_ || socket_->bytesToWrite() > kWriteHighWater)
                break;  // bytesWritten brings us back
        }
        const bool wasInFrame = reader_.inFrame();
        QByteArray body;
        const FrameReader::Status status = reader_.read(*socket_, &body);
        if (status == FrameReader::Status::NeedMore) {
            if (reader_.inFrame() && !wasInFrame)
                frameStartedMs_ = monotonicMs();
            break;
        }
        if (status == FrameReader::Status::TooLarge) {
            end(QStringLiteral("the frame announces %1 bytes, more than a request may have (%2)")
                    .arg(reader_.announcedLength())
                    .arg(remote::kMaxRequestBody));
            break;
        }
        frameStartedMs_ = -1;
        lastActivityMs_ = monotonicMs();
        if (worker_.handlerPool_)
            dispatch(std::move(body));
        else
            deliver(call(*handler_, body));
    }
    if (!ended_)
        socket_->flush();
    processing_ = false;
}

Connection::CallOutcome Connection::call(remote::ConnectionHandler& handler,
                                         const QByteArray& body) {
    CallOutcome outcome;
    try {
        outcome.reply = handler.handle(body, &outcome.closeAfter);
    } catch (...) {
        outcome.failure = QStringLiteral("the service failed on a request: %1")
                              .arg(exceptionText(std::current_exception()));
    }
    return outcome;
}

void Connection::dispatch(QByteArray body) {
    callInFlight_ = true;
    ++worker_.callsInFlight_;
    // The connection and its handler stay alive until the outcome is back: end() leaves
    // both to completeCall() while a call is out, and the worker waits for every call
    // before it deletes its connections.
    remote::ConnectionHandler* handler = handler_.get();
    IoWorker* worker = &worker_;
    worker_.handlerPool_->start([this, worker, handler, body = std::move(body)] {
        CallOutcome outcome = call(*handler, body);
        QMetaObject::invokeMethod(
            this, [this, outcome = std::move(outcome)] { completeCall(outcome); },
            Qt::QueuedConnection);
        --worker->callsInFlight_;
    });
}

void Connection::completeCall(const CallOutcome& outcome) {
    callInFlight_ = false;
    if (ended_) {
        handler_.reset();
        deleteLater();
        return;
    }
    deliver(outcome);
    process();  // requests that waited behind this one
}

void Connection::deliver(const CallOutcome& outcome) {
    if (!outcome.failure.isEmpty()) {
        end(outcome.failure);
        return;
    }
    if (quint64(outcome.reply.size()) > remote::kMaxReplyBody) {
        end(QStringLiteral("the service made a reply of %1 bytes, more than a reply may have")
                .arg(outcome.reply.size()));
        return;
    }
    QByteArray header;
    putU32(header, uint32_t(outcome.reply.size()));
    socket_->write(header);
    socket_->write(outcome.reply);
    lastActivityMs_ = monotonicMs();
    if (outcome.closeAfter) {
        closingSinceMs_ = lastActivityMs_;
        socket_->disconnectFromHost();  // after the reply has gone out
    }
}

void Connection::checkTimes(qint64 nowMs, qint64 unfinishedFrameLimitMs) {
    if (ended_)
        return;
    if (frameStartedMs_ >= 0 && nowMs - frameStartedMs_ > unfinishedFrameLimitMs) {
        end(QStringLiteral("a request frame was started and not finished within %1 s")
                .arg(double(unfinishedFrameLimitMs) / 1000.0));
    } else if (closingSinceMs_ >= 0 && nowMs - closingSinceMs_ > unfinishedFrameLimitMs) {
        end(QStringLiteral("the client did not take its last reply"));
    } else if (port_.idleLimitMs > 0 && nowMs - lastActivityMs_ > port_.idleLimitMs) {
        end(QStringLiteral("no activity for longer than the port's time-out of %1 minutes")
                .arg(port_.timeoutMinutes));
    }
}

void Connection::end(const QString& reason) {
    if (ended_)
        return;
    ended_ = true;
    QString text = reason;
    if (!text.isEmpty())
        text = QStringLiteral("Connection from %1 to port %2 closed: %3")
                   .arg(peer_, QString::number(port_.localPort), reason);
    QObject::disconnect(socket_, nullptr, this, nullptr);
    worker_.forget(this, text);  // first, so the peer never sees an end not yet reported
    socket_->abort();
    if (callInFlight_)
        return;        // completeCall() finishes the ending
    handler_.reset();  // on this thread, as the handler's contract says
    deleteLater();
}

}  // namespace qx::monitor
