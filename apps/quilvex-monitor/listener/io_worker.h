#pragma once
// Inside the listener: the I/O threads and the connections they serve. Not for use
// outside apps/quilvex-monitor/listener.

#include "apps/quilvex-monitor/listener/frame_reader.h"
#include "remote/connection_handler.h"

#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qx::monitor {

class SocketListener;

// What every connection of one port shares.
struct PortContext {
    uint16_t localPort = 0;
    bool registeredOnly = true;
    QString interceptorId;
    int32_t timeoutMinutes = 0;  // as configured, for messages
    qint64 idleLimitMs = 0;      // 0: never
};

// A listening port: hands every accepted descriptor to the listener.
class PortServer : public QTcpServer {
    Q_OBJECT
public:
    PortServer(SocketListener& listener, PortContext context, QObject* parent);
    PortContext& context() { return context_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    SocketListener& listener_;
    PortContext context_;
};

class Connection;

// One I/O thread and the connections it serves. start(), stop(), load() and hand() are
// called from the listener's thread; everything else runs on the worker's own thread.
//
// The thread runs a Qt event loop for what is handed to it (new connections, calls that
// come back from the handler pool, the sweep timer, the ports on the first worker), but
// the connections' sockets are not in that loop: they are in an epoll set of the worker's
// own, level-triggered, which the loop watches as a single descriptor. The cost of one
// wakeup is then that of the sockets that are ready, not of every socket the thread
// serves. A connection asks for readability only while it would read (no call out, not
// closing, replies below kWriteHighWater), and for writability only while replies wait.
class IoWorker {
public:
    // With a `handlerPool`, handlers are called on its threads (one call of a connection
    // at a time); without, on this worker's thread.
    IoWorker(SocketListener& listener, int number, qint64 unfinishedFrameLimitMs,
             qint64 sweepIntervalMs, QThreadPool* handlerPool);
    ~IoWorker();  // stop()
    IoWorker(const IoWorker&) = delete;
    IoWorker& operator=(const IoWorker&) = delete;

    // Starts the thread and its sweep timer.
    void start();
    // Ends every connection (their handlers destroyed on this worker's thread) and the
    // thread; waits for both.
    void stop();
    // Connections served or about to be (counted when handed over).
    int load() const { return load_.load(); }
    // Serve this accepted descriptor (closed here if the worker is stopping).
    void hand(qintptr descriptor, const PortContext& port, quint64 id);
    // Ends the connection `id` if this worker serves it; any thread, returns at once.
    void endConnection(quint64 id, const QString& reason);
    // Runs `work` on the worker's thread and waits for it; objects it creates with
    // home() as parent live on that thread.
    void runHere(const std::function<void()>& work);
    QObject* home() const { return home_; }

private:
    friend class Connection;

    void adopt(qintptr descriptor, const PortContext& port, quint64 id);
    void serveReady();
    void sweep();
    void closeAll();
    void forget(Connection* connection, const QString& reason);

    SocketListener& listener_;
    QThreadPool* const handlerPool_;
    std::atomic<int> callsInFlight_{0};  // handler calls out on the pool
    const qint64 unfinishedFrameLimitMs_;
    const qint64 sweepIntervalMs_;
    QThread thread_;
    QObject* home_ = nullptr;  // the worker's objects' parent; lives on thread_
    std::atomic<int> load_{0};
    std::atomic<bool> stopping_{false};
    int epollFd_ = -1;
    std::vector<char> scratch_;                             // one read, on thread_ only
    std::unordered_map<quint64, Connection*> connections_;  // on thread_ only
};

// One accepted socket with its framing state and handler. Lives on its worker's thread.
class Connection : public QObject {
    Q_OBJECT
public:
    // Takes `fd` (non-blocking, in no epoll set yet) and adds it to the worker's set.
    Connection(IoWorker& worker, quint64 id, int fd, PortContext port, QString peer,
               std::unique_ptr<remote::ConnectionHandler> handler);
    ~Connection() override;

    quint64 id() const { return id_; }
    // Reads once from the socket and serves every complete frame it brought.
    void process();
    // What epoll reported for the socket.
    void onEvents(uint32_t events);
    // Checks the time limits; ends the connection when one is passed.
    void checkTimes(qint64 nowMs, qint64 unfinishedFrameLimitMs);
    // Ends the connection now: the socket is closed and the handler destroyed. The
    // object is deleted later by the event loop (or by the worker when it stops).
    void end(const QString& reason);

private:
    struct CallOutcome {
        QByteArray reply;
        bool closeAfter = false;
        QString failure;  // why the connection must end; "" when the call went well
    };
    static CallOutcome call(remote::ConnectionHandler& handler, const QByteArray& body);
    void dispatch(QByteArray body);
    void completeCall(const CallOutcome& outcome);
    void deliver(const CallOutcome& outcome);
    // Whether the next bytes of the socket would be read now.
    bool wouldRead() const;
    QString closedReason() const;
    // One read from the socket into the worker's scratch buffer: the bytes that came, 0 when
    // none did (or the socket ended).
    qsizetype fill();
    // Sends what the socket takes of the waiting replies; ends the connection on an error,
    // or when the last reply of a closing connection is out.
    void flush();
    qsizetype unsent() const { return outBuf_.size() - outSent_; }
    // Tells epoll what the connection waits for now.
    void watch();
    void endOnError(int error);

    IoWorker& worker_;
    quint64 id_;
    int fd_;  // -1 once closed
    PortContext port_;
    QString peer_;  // address:port, for messages
    std::unique_ptr<remote::ConnectionHandler> handler_;
    FrameReader reader_;
    QByteArray inBuf_;  // bytes read beyond the frame that was being served
    qsizetype inUsed_ = 0;
    QByteArray outBuf_;  // replies not yet sent
    qsizetype outSent_ = 0;
    uint32_t watching_ = 0;  // the epoll events asked for
    qint64 lastActivityMs_ = 0;
    qint64 frameStartedMs_ = -1;  // -1: no unfinished frame
    qint64 closingSinceMs_ = -1;  // -1: not closing after a reply
    bool ended_ = false;
    bool processing_ = false;
    bool callInFlight_ = false;  // a request is with the handler pool
};

// Milliseconds on a monotonic clock.
qint64 monotonicMs();

}  // namespace qx::monitor
