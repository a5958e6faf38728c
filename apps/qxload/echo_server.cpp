/*
 * Runs a loopback TCP echo server over several threads, each holding one context object that
 * parents the sockets served there. The acceptor is made inside the first thread and hands each
 * new descriptor, round-robin, to a context. There serve wraps the descriptor in a socket that
 * buffers input and answers each complete frame. The destructor deletes each context in its own
 * thread before stopping the threads.
 */
#include "apps/qxload/echo_server.h"

#include "core/base/byte_io.h"
#include "remote/wire.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

namespace qx::load {
namespace {

class Acceptor final : public QTcpServer {
public:
    std::function<void(qintptr)> onIncoming;

protected:
    // Handing on the raw descriptor lets the socket be created in the serving thread rather than
    // in the acceptor's.
    void incomingConnection(qintptr descriptor) override { onIncoming(descriptor); }
};

// Answers every whole frame in `buffer`; false when the peer broke the framing.
bool answerFrames(QTcpSocket& socket, QByteArray& buffer) {
    qsizetype at = 0;
    // A frame header starts with a uint32 body length. With a whole frame and half of the next
    // buffered, the first is answered, `at` stops at the second, and only the answered bytes are
    // removed.
    while (buffer.size() - at >= qsizetype(remote::kFrameHeaderSize)) {
        const auto* p = reinterpret_cast<const unsigned char*>(buffer.constData() + at);
        const uint32_t length = loadU32(p);
        if (length > remote::kMaxRequestBody)
            return false;
        if (buffer.size() - at < qsizetype(remote::kFrameHeaderSize + length))
            break;
        // A body shorter than 4 bytes carries no reply size and gets an empty reply.
        const uint32_t replySize = length >= 4 ? loadU32(p + 4) : 0;
        if (replySize > remote::kMaxReplyBody)
            return false;
        socket.write(remote::frame(QByteArray(qsizetype(replySize), '\0')));
        at += qsizetype(remote::kFrameHeaderSize + length);
    }
    buffer.remove(0, at);
    return true;
}

// Runs in the context's thread. The socket's parent is the context, so deleting the context also
// deletes sockets still open.
void serve(QObject* context, qintptr descriptor) {
    auto* socket = new QTcpSocket(context);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Shared so the buffer lives as long as the connection's lambda.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer] {
        buffer->append(socket->readAll());
        if (!answerFrames(*socket, *buffer))
            socket->abort();
    });
    // deleteLater, because the socket is still inside its own signal.
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

}  // namespace

struct EchoServer::Impl {
    std::vector<std::unique_ptr<QThread>> threads;
    std::vector<QObject*> contexts;  // one per thread, living there; parents its sockets
    Acceptor* acceptor = nullptr;    // lives in the first thread
    std::atomic<size_t> next{0};
    uint16_t port = 0;
};

EchoServer::EchoServer(int ioThreads) : d_(std::make_unique<Impl>()) {
    // At least one thread, even for a count of 0 or below.
    const int n = std::max(1, ioThreads);
    for (int i = 0; i < n; ++i) {
        auto thread = std::make_unique<QThread>();
        thread->start();
        auto* context = new QObject;
        context->moveToThread(thread.get());
        d_->contexts.push_back(context);
        d_->threads.push_back(std::move(thread));
    }
    Impl* d = d_.get();
    // Blocks until the first thread has made the acceptor and tried to listen, so port() is final
    // on return; it stays 0 if listen failed.
    QMetaObject::invokeMethod(
        d->contexts.front(),
        [d] {
            d->acceptor = new Acceptor;
            d->acceptor->setParent(d->contexts.front());
            d->acceptor->onIncoming = [d](qintptr descriptor) {
                // next is atomic, and with three contexts connections go to 0, 1, 2, 0, and so on.
                QObject* context = d->contexts[d->next++ % d->contexts.size()];
                QMetaObject::invokeMethod(context,
                                          [context, descriptor] { serve(context, descriptor); });
            };
            if (d->acceptor->listen(QHostAddress::LocalHost, 0))
                d->port = d->acceptor->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

// Each context is deleted in its own thread, taking its sockets and, for the first, the acceptor
// along, before the threads are quit and joined.
EchoServer::~EchoServer() {
    for (QObject* context : d_->contexts) {
        QMetaObject::invokeMethod(
            context, [context] { delete context; }, Qt::BlockingQueuedConnection);
    }
    for (auto& thread : d_->threads) {
        thread->quit();
        thread->wait();
    }
}

uint16_t EchoServer::port() const {
    return d_->port;
}

// request(16, 100) gives 100 as four little-endian bytes, then 12 zero bytes. A size below 4 still
// yields the 4 size bytes.
QByteArray EchoServer::request(uint32_t size, uint32_t replySize) {
    QByteArray body;
    putU32(body, replySize);
    if (size > 4)
        body.append(QByteArray(qsizetype(size - 4), '\0'));
    return body;
}

}  // namespace qx::load
