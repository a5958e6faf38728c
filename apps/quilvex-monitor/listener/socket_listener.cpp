#include "apps/quilvex-monitor/listener/socket_listener.h"

#include "apps/quilvex-monitor/listener/io_worker.h"

#include <QThread>
#include <QTimer>

#include <algorithm>

namespace qx::monitor {

namespace {

// Room for a hall of workstations connecting at the same moment.
constexpr int kListenBacklog = 1024;
// After the system refused an accept (out of descriptors), try again this much later.
constexpr int kAcceptRetryMs = 1000;

QString openingError(int32_t port, const QString& why) {
    return QStringLiteral("Error opening port %1 with error: %2").arg(QString::number(port), why);
}

}  // namespace

SocketListener::SocketListener(remote::HandlerFactory factory, ListenerOptions options,
                               QObject* parent)
    : QObject(parent), factory_(std::move(factory)), options_(options) {
    qRegisterMetaType<qx::remote::ConnectionInfo>();
}

SocketListener::~SocketListener() {
    close();
}

void SocketListener::startWorkers() {
    if (!workers_.empty())
        return;
    int count = options_.ioThreads;
    if (count <= 0)
        count = std::clamp(QThread::idealThreadCount(), 2, 8);
    if (options_.handlerThreads > 0) {
        handlerPool_ = std::make_unique<QThreadPool>();
        handlerPool_->setMaxThreadCount(options_.handlerThreads);
        handlerPool_->setExpiryTimeout(-1);  // kept, like the I/O threads
    }
    for (int i = 0; i < count; ++i) {
        workers_.push_back(
            std::make_unique<IoWorker>(*this, i + 1, options_.unfinishedFrameLimit.count(),
                                       options_.sweepInterval.count(), handlerPool_.get()));
        workers_.back()->start();
    }
}

QList<PortOpening> SocketListener::open(const QList<config::SocketPortSettings>& ports,
                                        bool registeredOnly) {
    QList<PortOpening> result;
    if (closed_) {
        for (const config::SocketPortSettings& settings : ports)
            result.push_back(
                {settings.port, 0,
                 openingError(settings.port, QStringLiteral("the Monitor is stopping"))});
        return result;
    }
    startWorkers();
    for (const config::SocketPortSettings& settings : ports) {
        PortOpening opening;
        opening.port = settings.port;
        if (settings.port < 0 || settings.port > 65535) {
            opening.error = openingError(settings.port, QStringLiteral("not a port number"));
            result.push_back(opening);
            continue;
        }
        // Data-block interceptors (filters that every block of a port passes through,
        // such as a cipher) are objects of another platform; none exists here, and serving
        // the port without the one it names would send in clear what should not be.
        if (!settings.interceptGUID.trimmed().isEmpty()) {
            opening.error = openingError(
                settings.port,
                QStringLiteral("the data block interceptor %1 cannot be loaded on this system; "
                               "remove InterceptGUID from the port's settings to open it")
                    .arg(settings.interceptGUID));
            result.push_back(opening);
            continue;
        }
        PortContext context;
        context.registeredOnly = registeredOnly;
        context.interceptorId = settings.interceptGUID;
        context.timeoutMinutes = settings.timeout;
        context.idleLimitMs =
            settings.timeout > 0 ? qint64(settings.timeout) * options_.timeoutMinute.count() : 0;
        IoWorker& acceptor = *workers_.front();
        acceptor.runHere([&] {
            auto* server = new PortServer(*this, context, acceptor.home());
            server->setListenBacklogSize(kListenBacklog);
            if (!server->listen(options_.address, quint16(settings.port))) {
                opening.error = openingError(settings.port, server->errorString());
                delete server;
                return;
            }
            server->context().localPort = server->serverPort();
            opening.boundPort = server->serverPort();
            QObject::connect(
                server, &QTcpServer::acceptError, server,
                [this, server](QAbstractSocket::SocketError) {
                    // Qt stops accepting after such an error; without a retry
                    // the port would stay deaf after one burst of connections
                    // beyond the descriptor limit.
                    server->pauseAccepting();
                    emit acceptProblem(
                        QStringLiteral("Port %1 cannot accept connections for now: %2")
                            .arg(QString::number(server->serverPort()), server->errorString()));
                    QTimer::singleShot(kAcceptRetryMs, server,
                                       [server] { server->resumeAccepting(); });
                });
            servers_.push_back(server);
        });
        if (opening.boundPort != 0)
            boundPorts_.push_back(opening.boundPort);
        result.push_back(opening);
    }
    return result;
}

void SocketListener::closeConnection(quint64 id, const QString& reason) {
    for (auto& worker : workers_) worker->endConnection(id, reason);
}

void SocketListener::close() {
    if (closed_)
        return;
    closed_ = true;
    if (!workers_.empty()) {
        workers_.front()->runHere([this] {
            for (PortServer* server : servers_) delete server;  // stops listening
        });
    }
    servers_.clear();
    boundPorts_.clear();
    for (auto& worker : workers_) worker->stop();
    workers_.clear();
    handlerPool_.reset();  // idle by now: every worker waited for its calls
}

QList<uint16_t> SocketListener::listeningPorts() const {
    return boundPorts_;
}

void SocketListener::dispatch(qintptr descriptor, const PortContext& port) {
    IoWorker* least = workers_.front().get();
    for (auto& worker : workers_) {
        if (worker->load() < least->load())
            least = worker.get();
    }
    least->hand(descriptor, port, nextId_++);
}

void SocketListener::noteOpened(quint64 id, const remote::ConnectionInfo& info) {
    const int count = ++connections_;
    emit connectionOpened(id, info);
    emit connectionCountChanged(count);
}

void SocketListener::noteClosed(quint64 id, const QString& reason) {
    emit connectionClosed(id, reason);  // before the count, which tells it is over
    emit connectionCountChanged(--connections_);
}

}  // namespace qx::monitor
