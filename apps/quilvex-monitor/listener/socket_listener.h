#pragma once
// The Monitor's TCP listener: accepts connections on the configured ports and serves
// each one's request frames (remote/wire.h framing) to a ConnectionHandler of its own.
//
// Threads. A few I/O threads each serve many connections from an epoll set; every
// accepted connection goes to the least loaded one. The ports accept on the first I/O
// thread, so a busy main thread (a window redrawing) never delays a connection. A
// connection's handler is created, called and destroyed on its I/O thread. Handlers of
// different connections run at the same time on different threads: whatever they share
// must be locked by them (the service runs one operation at a time).
//
// What one connection can cost, whatever its peer sends (each breach ends only that
// connection; the others and the listener go on):
//   - a frame length above kMaxRequestBody: the connection is closed at once, before
//     any allocation;
//   - memory: the unfinished frame (at most the header and kMaxRequestBody), the bytes
//     of one read not yet served (at most kSocketReadBuffer), and replies not yet sent;
//     while more than kWriteHighWater bytes wait to be sent, no further request is read;
//   - a frame started but not finished within `unfinishedFrameLimit` (60 s) is dropped
//     with its connection, however slowly its bytes trickle in;
//   - with a port `Timeout` of N minutes, a connection that neither sends nor is
//     answered for N minutes is dropped (checked every `sweepInterval`); 0 is never;
//   - a handler that throws ends its own connection, and the error is reported.
// Replies are written at once, with TCP_NODELAY on every connection.

#include "core/settings/config_monitor.h"
#include "remote/connection_handler.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace qx::monitor {

class IoWorker;
class PortServer;
struct PortContext;

inline constexpr qint64 kSocketReadBuffer = 64 * 1024;
inline constexpr qint64 kWriteHighWater = 256 * 1024;

struct ListenerOptions {
    QHostAddress address = QHostAddress::Any;
    int ioThreads = 0;  // 0: one per processor core, at least 2 and at most 8
    std::chrono::milliseconds unfinishedFrameLimit{60'000};
    // How long one minute of a port's `Timeout` lasts (tests shorten it).
    std::chrono::milliseconds timeoutMinute{60'000};
    std::chrono::milliseconds sweepInterval{1'000};
    // Threads that call the handlers, so that a call that waits (a result waiting for
    // its fsync) never holds up the other connections of its I/O thread. 0: handlers
    // are called on the I/O threads, which saves two thread hand-overs per request.
    int handlerThreads = 0;
};

// The outcome of opening one configured port.
struct PortOpening {
    int32_t port = 0;        // as configured (0 asks the system for a free port)
    uint16_t boundPort = 0;  // the port listened on; 0 when opening failed
    QString error;           // "Error opening port %d with error: %s"; "" when open
};

class SocketListener : public QObject {
    Q_OBJECT
public:
    explicit SocketListener(remote::HandlerFactory factory, ListenerOptions options = {},
                            QObject* parent = nullptr);
    ~SocketListener() override;  // close()

    // Call open() and close() from the thread that made the listener.
    // Starts the I/O threads (once) and opens each port. A port that cannot be opened
    // (in use, no permission, an interceptor that this system cannot load) is left out
    // with its message, and the others go on. `registeredOnly` goes to every handler.
    QList<PortOpening> open(const QList<config::SocketPortSettings>& ports, bool registeredOnly);
    // Stops accepting, ends every connection (destroying its handler on its thread) and
    // stops the I/O threads. Waits for all of that; safe to call twice.
    void close();

    // Ends the connection `id` (as given in ConnectionInfo::connectionId), with `reason`
    // in connectionClosed. Any thread; returns at once. Call it only before close().
    void closeConnection(quint64 id, const QString& reason);

    // Connections open now, on all ports; any thread may ask.
    int connectionCount() const { return connections_.load(); }
    // The ports listened on now.
    QList<uint16_t> listeningPorts() const;
    int ioThreadCount() const { return int(workers_.size()); }

signals:
    // Emitted from the I/O threads; receivers on other threads get them queued.
    void connectionOpened(quint64 id, const qx::remote::ConnectionInfo& info);
    // `reason` says why the Monitor ended the connection; "" when the peer closed it or
    // the listener was closed.
    void connectionClosed(quint64 id, const QString& reason);
    void connectionCountChanged(int count);
    // Accepting paused (out of file descriptors, say) and will be retried in a second.
    void acceptProblem(const QString& message);

private:
    friend class IoWorker;
    friend class PortServer;

    void dispatch(qintptr descriptor, const PortContext& port);
    void noteOpened(quint64 id, const remote::ConnectionInfo& info);
    void noteClosed(quint64 id, const QString& reason);
    void startWorkers();

    remote::HandlerFactory factory_;
    ListenerOptions options_;
    std::unique_ptr<QThreadPool> handlerPool_;
    std::vector<std::unique_ptr<IoWorker>> workers_;
    std::vector<PortServer*> servers_;  // on the first I/O thread
    QList<uint16_t> boundPorts_;
    std::atomic<int> connections_{0};
    std::atomic<quint64> nextId_{1};
    bool closed_ = false;
};

}  // namespace qx::monitor
