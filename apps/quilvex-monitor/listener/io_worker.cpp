#include "apps/quilvex-monitor/listener/io_worker.h"

#include "apps/quilvex-monitor/listener/socket_listener.h"
#include "core/base/byte_io.h"
#include "core/base/error.h"

#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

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

// Events taken from the epoll set per wakeup; more wait for the next one.
constexpr int kEventsPerWakeup = 256;

// The peer's address and port from an accepted descriptor; empty when the peer is
// already gone.
std::pair<QHostAddress, quint16> peerOf(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    quint16 port = 0;
    if (address.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    else if (address.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    else
        return {};
    return {QHostAddress(reinterpret_cast<const sockaddr*>(&address)), port};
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
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epollFd_ < 0)
        qFatal("the Monitor cannot make an epoll set: %s", std::strerror(errno));
    scratch_.resize(size_t(kSocketReadBuffer));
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
            auto* ready = new QSocketNotifier(epollFd_, QSocketNotifier::Read, home_);
            QObject::connect(ready, &QSocketNotifier::activated, home_, [this] { serveReady(); });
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
    const int fd = int(descriptor);
    if (stopping_) {
        ::close(fd);
        --load_;
        return;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(fd);
        --load_;
        return;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    const auto [peerAddress, peerPort] = peerOf(fd);
    remote::ConnectionInfo info;
    info.peerAddress = peerText(peerAddress);
    info.peerPort = peerPort;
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
    if (handler) {
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.u64 = id;
        if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event) != 0) {
            refusal =
                QStringLiteral("the connection cannot be served: %1").arg(systemErrorText(errno));
            handler.reset();
        }
    }
    if (!handler) {
        ::close(fd);
        --load_;
        listener_.noteClosed(id, refusal);
        return;
    }
    auto* connection = new Connection(
        *this, id, fd, port, QStringLiteral("%1:%2").arg(info.peerAddress).arg(info.peerPort),
        std::move(handler));
    connections_.emplace(id, connection);
    connection->process();  // bytes that came with the connection
}

void IoWorker::serveReady() {
    std::array<epoll_event, kEventsPerWakeup> events{};
    const int count = ::epoll_wait(epollFd_, events.data(), int(events.size()), 0);
    for (int i = 0; i < count; ++i) {
        // By id, not by pointer: a connection ended by an earlier event of this batch is
        // no longer found.
        const auto found = connections_.find(events[size_t(i)].data.u64);
        if (found != connections_.end())
            found->second->onEvents(events[size_t(i)].events);
    }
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
    delete home_;  // the connections waiting for deletion, the timer, the epoll notifier
    home_ = nullptr;
    ::close(epollFd_);  // empty by now; closed on the thread that used it
    epollFd_ = -1;
}

void IoWorker::forget(Connection* connection, const QString& reason) {
    connections_.erase(connection->id());
    --load_;
    listener_.noteClosed(connection->id(), reason);
}

// ---- Connection

Connection::Connection(IoWorker& worker, quint64 id, int fd, PortContext port, QString peer,
                       std::unique_ptr<remote::ConnectionHandler> handler)
    : QObject(worker.home_),
      worker_(worker),
      id_(id),
      fd_(fd),
      port_(std::move(port)),
      peer_(std::move(peer)),
      handler_(std::move(handler)),
      watching_(EPOLLIN | EPOLLRDHUP),
      lastActivityMs_(monotonicMs()) {}

Connection::~Connection() {
    if (fd_ >= 0)
        ::close(fd_);
}

// A connection closed after a request that could not be decoded was ended by the Monitor
// because of its client: errors.log says so, as for the other such ends.
QString Connection::closedReason() const {
    return closingSinceMs_ >= 0
               ? QStringLiteral("the client sent a request that is not well formed")
               : QString();
}

bool Connection::wouldRead() const {
    return !ended_ && closingSinceMs_ < 0 && !callInFlight_ && unsent() <= kWriteHighWater &&
           inUsed_ == inBuf_.size();
}

void Connection::onEvents(uint32_t events) {
    if (ended_)
        return;
    if (events & EPOLLERR) {
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
        endOnError(error != 0 ? error : ECONNRESET);
        return;
    }
    if (events & EPOLLOUT)
        flush();
    process();  // reads if it may: a reply sent may have lifted the back-pressure
    // The peer has closed its side. Bytes before its end are read while the connection
    // reads (the read that meets the end closes it); a connection that cannot read now
    // would never answer them, so it ends at once. One closing after its last reply only
    // waits for that reply to go out (or for the time limit), whatever the peer does.
    if (!ended_ && (events & (EPOLLRDHUP | EPOLLHUP)) && closingSinceMs_ < 0 && !wouldRead())
        end(QString());
    if (!ended_)
        watch();
}

void Connection::watch() {
    uint32_t wanted = closingSinceMs_ < 0 ? uint32_t(EPOLLRDHUP) : 0;
    if (wouldRead())
        wanted |= EPOLLIN;
    if (unsent() > 0)
        wanted |= EPOLLOUT;
    if (wanted == watching_)
        return;
    epoll_event event{};
    event.events = wanted;
    event.data.u64 = id_;
    if (::epoll_ctl(worker_.epollFd_, EPOLL_CTL_MOD, fd_, &event) != 0) {
        end(QStringLiteral("the connection cannot be served: %1").arg(systemErrorText(errno)));
        return;
    }
    watching_ = wanted;
}

qsizetype Connection::fill() {
    std::vector<char>& scratch = worker_.scratch_;
    ssize_t n = 0;
    do {
        n = ::recv(fd_, scratch.data(), scratch.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n > 0)
        return qsizetype(n);
    if (n == 0)
        end(closedReason());  // the peer closed the connection
    else if (errno != EAGAIN && errno != EWOULDBLOCK)
        endOnError(errno);
    return 0;
}

void Connection::flush() {
    while (!ended_ && unsent() > 0) {
        const ssize_t n =
            ::send(fd_, outBuf_.constData() + outSent_, size_t(unsent()), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                endOnError(errno);
            return;  // writability brings us back
        }
        outSent_ += qsizetype(n);
    }
    if (ended_)
        return;
    outBuf_.clear();
    outSent_ = 0;
    if (closingSinceMs_ >= 0)
        end(closedReason());  // the last reply is out
}

void Connection::endOnError(int error) {
    // A reset or a broken pipe is the peer going away, as a close is.
    end(error == ECONNRESET || error == EPIPE ? closedReason() : systemErrorText(error));
}

void Connection::process() {
    if (ended_ || processing_)
        return;
    processing_ = true;
    // The bytes to serve: first those left from an earlier read, else one new read (one
    // per call, so that a peer that sends fast cannot hold the thread).
    const char* data = inBuf_.constData() + inUsed_;
    qsizetype size = inBuf_.size() - inUsed_;
    bool read = false;
    while (!ended_ && closingSinceMs_ < 0 && !callInFlight_) {
        if (unsent() > kWriteHighWater) {
            flush();
            if (ended_ || unsent() > kWriteHighWater)
                break;  // writability brings us back
        }
        if (size == 0) {
            if (read)
                break;
            inBuf_.clear();
            inUsed_ = 0;
            size = fill();
            if (size == 0)
                break;
            data = worker_.scratch_.data();
            read = true;
            lastActivityMs_ = monotonicMs();
        }
        const bool wasInFrame = reader_.inFrame();
        QByteArray body;
        qsizetype used = 0;
        const FrameReader::Status status = reader_.take(data, size, &used, &body);
        data += used;
        size -= used;
        if (status == FrameReader::Status::NeedMore) {
            if (reader_.inFrame() && !wasInFrame)
                frameStartedMs_ = monotonicMs();
            continue;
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
    if (!ended_) {
        // Keep what was read and not yet served (at most one read's worth) for later.
        if (read) {
            inBuf_ = size > 0 ? QByteArray(data, size) : QByteArray();
            inUsed_ = 0;
        } else {
            inUsed_ = inBuf_.size() - size;
        }
        flush();
    }
    if (!ended_)
        watch();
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
    if (outSent_ > 0) {
        outBuf_.remove(0, outSent_);
        outSent_ = 0;
    }
    putU32(outBuf_, uint32_t(outcome.reply.size()));
    outBuf_.append(outcome.reply);
    lastActivityMs_ = monotonicMs();
    if (outcome.closeAfter) {
        closingSinceMs_ = lastActivityMs_;
        flush();  // ends the connection once the reply is out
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
    worker_.forget(this, text);  // first, so the peer never sees an end not yet reported
    ::epoll_ctl(worker_.epollFd_, EPOLL_CTL_DEL, fd_, nullptr);
    ::close(fd_);
    fd_ = -1;
    inBuf_ = QByteArray();
    outBuf_ = QByteArray();
    outSent_ = 0;
    if (callInFlight_)
        return;        // completeCall() finishes the ending
    handler_.reset();  // on this thread, as the handler's contract says
    deleteLater();
}

}  // namespace qx::monitor
