/*
 * Drives SocketListener end to end over loopback with fake handlers. Each test builds a listener
 * whose factory gives every connection a fresh EchoHandler, opens ports chosen by the system, and
 * talks to them through Client, a blocking QTcpSocket that sends length-prefixed frames and
 * reassembles the replies. Record is written by handlers and slots on I/O or pool threads and read
 * by the test thread, so its containers sit behind a mutex and its counters are atomic. waitFor
 * polls while pumping the test thread's events, because counts and destructions arrive from other
 * threads. Every test runs twice: handlers on the I/O threads, then on a pool of four.
 */
#include "apps/quilvex-monitor/listener/socket_listener.h"

#include "core/base/byte_io.h"
#include "remote/wire.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace qx::monitor {
namespace {

using namespace std::chrono_literals;

// What the fake handlers saw, shared with the test.
struct Record {
    // Guards infos, threads and closeReasons, which the factory and the connectionClosed slot fill
    // from listener threads while the test reads them.
    std::mutex mutex;
    std::vector<remote::ConnectionInfo> infos;
    // The threads the factory was called on, used to see how connections were spread over the I/O
    // threads.
    std::set<QThread*> threads;
    std::vector<QString> closeReasons;
    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};
    // Counts handlers destroyed on a thread other than the one that built them, which must stay 0.
    std::atomic<int> wrongThreadDestroyed{0};
    std::atomic<int> requests{0};
};

// Echoes each body, prefixed by the count of requests on its connection. "throw" throws,
// "close" answers and asks for the connection to end, "sleep" takes 400 ms.
class EchoHandler : public remote::ConnectionHandler {
public:
    // thread_ is the thread the factory ran on, the one the destructor compares against.
    explicit EchoHandler(Record& record) : record_(record), thread_(QThread::currentThread()) {
        ++record_.created;
    }
    ~EchoHandler() override {
        if (QThread::currentThread() != thread_)
            ++record_.wrongThreadDestroyed;
        ++record_.destroyed;
    }
    // requests counts every call, even one that then throws, so tests can tell a frame never
    // handed over from one that failed.
    QByteArray handle(const QByteArray& body, bool* closeAfter) override {
        ++record_.requests;
        // Throws before count_ moves, so the connection ends with this message as its close
        // reason.
        if (body == "throw")
            throw std::runtime_error("the fake service broke");
        // The reply is still returned; only the connection ends after it.
        if (body == "close")
            *closeAfter = true;
        // Blocks whichever thread makes the call, which shows whether other connections wait
        // behind it.
        if (body == "sleep")
            QThread::msleep(400);
        // count_ belongs to one handler, so to one connection: its third request "b" gets "3:b".
        return QByteArray::number(++count_) + ':' + body;
    }

private:
    Record& record_;
    QThread* thread_;
    int count_ = 0;
};

// The length header comes from putU32 over the body size alone, as Client::length and the
// stalled-peer test read it back.
QByteArray framed(const QByteArray& body) {
    QByteArray out;
    putU32(out, uint32_t(body.size()));
    return out + body;
}

// Checks every 5 ms or so until done() holds or limit passes, returning false on time-out;
// processEvents delivers signals queued to this thread meanwhile.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return true;
}

class Client {
public:
    // A refused or slow connection leaves connected_ false after 5 s instead of failing here, so
    // each test asserts it.
    explicit Client(uint16_t port) {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        connected_ = socket_.waitForConnected(5000);
    }
    bool connected() const { return connected_; }
    // Blocks until the bytes are handed to the system or 5 s pass.
    void send(const QByteArray& bytes) {
        socket_.write(bytes);
        socket_.waitForBytesWritten(5000);
    }
    // One reply body, or nothing when none comes in time.
    std::optional<QByteArray> reply(int timeoutMs = 5000) {
        QElapsedTimer clock;
        clock.start();
        // The size check runs first so length() never reads a header that has not fully arrived.
        while (buffer_.size() < 4 || buffer_.size() < 4 + qsizetype(length())) {
            // Waits in 50 ms steps so both a closed socket and the time limit are noticed; bytes
            // already received stay in buffer_ when nothing comes.
            if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(50)) {
                if (socket_.state() != QAbstractSocket::ConnectedState ||
                    clock.elapsed() > timeoutMs)
                    return std::nullopt;
            }
            buffer_ += socket_.readAll();
        }
        const QByteArray body = buffer_.mid(4, length());
        // Only this reply leaves the buffer; bytes of following replies wait for the next call, so
        // back-to-back replies come out one by one.
        buffer_.remove(0, 4 + length());
        return body;
    }
    // Whether the server closed the connection within the time.
    bool closedByServer(int timeoutMs = 5000) {
        QElapsedTimer clock;
        clock.start();
        // Whatever arrives before the close is kept in buffer_, so unread() shows afterwards
        // whether any reply came.
        while (socket_.state() == QAbstractSocket::ConnectedState) {
            socket_.waitForReadyRead(50);
            buffer_ += socket_.readAll();
            if (clock.elapsed() > timeoutMs)
                return false;
        }
        return true;
    }
    QByteArray unread() const { return buffer_; }

private:
    // Needs at least 4 bytes in buffer_, as reply's loop makes sure.
    qsizetype length() const {
        return qsizetype(loadU32(reinterpret_cast<const unsigned char*>(buffer_.constData())));
    }
    QTcpSocket socket_;
    QByteArray buffer_;
    bool connected_ = false;
};

// The parameter: how many handler threads (0: handlers run on the I/O threads).
class SocketListenerTest : public ::testing::TestWithParam<int> {
protected:
    // Binds to loopback only and takes the handler thread count from the test parameter; the
    // factory logs each ConnectionInfo and its thread.
    std::unique_ptr<SocketListener> makeListener(ListenerOptions options = {}) {
        options.address = QHostAddress::LocalHost;
        options.handlerThreads = GetParam();
        auto listener = std::make_unique<SocketListener>(
            [this](const remote::ConnectionInfo& info) {
                std::lock_guard lock(record_.mutex);
                record_.infos.push_back(info);
                record_.threads.insert(QThread::currentThread());
                return std::make_unique<EchoHandler>(record_);
            },
            options);
        // A direct connection runs the slot on the emitting listener thread, hence the lock; empty
        // reasons, which carry no message, are not kept.
        QObject::connect(
            listener.get(), &SocketListener::connectionClosed, listener.get(),
            [this](quint64, const QString& reason) {
                std::lock_guard lock(record_.mutex);
                if (!reason.isEmpty())
                    record_.closeReasons.push_back(reason);
            },
            Qt::DirectConnection);
        return listener;
    }
    // Opens one port chosen by the system.
    uint16_t openOne(SocketListener& listener, int32_t timeoutMinutes = 0,
                     bool registeredOnly = true) {
        config::SocketPortSettings port;
        port.port = 0;
        port.timeout = timeoutMinutes;
        const QList<PortOpening> opened = listener.open({port}, registeredOnly);
        EXPECT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened.front().error.isEmpty()) << opened.front().error.toStdString();
        return opened.front().boundPort;
    }
    // Joins every close reason with newlines so a test can look for one phrase among them.
    QString reasons() {
        std::lock_guard lock(record_.mutex);
        QStringList all;
        for (const QString& r : record_.closeReasons) all << r;
        return all.join(u'\n');
    }

    Record record_;
};

TEST_P(SocketListenerTest, FramesSentByteByByteOrBackToBackAreAnswered) {
    auto listener = makeListener();
    // registeredOnly false is passed to check that the flag reaches ConnectionInfo.
    const uint16_t port = openOne(*listener, 0, false);
    Client client(port);
    ASSERT_TRUE(client.connected());
    // One byte every 2 ms makes the listener put the frame together across many reads.
    for (const char byte : framed("slow")) {
        client.send(QByteArray(1, byte));
        QThread::msleep(2);
    }
    EXPECT_EQ(client.reply(), QByteArray("1:slow"));
    // Three frames in one write; the last, 300000 bytes, is far bigger than one read of
    // kSocketReadBuffer (64 KiB).
    client.send(framed("a") + framed("b") + framed(QByteArray(300000, 'c')));
    EXPECT_EQ(client.reply(), QByteArray("2:a"));
    EXPECT_EQ(client.reply(), QByteArray("3:b"));
    EXPECT_EQ(client.reply(), QByteArray("4:") + QByteArray(300000, 'c'));

    std::lock_guard lock(record_.mutex);
    // One client, so exactly one factory call.
    ASSERT_EQ(record_.infos.size(), 1u);
    EXPECT_EQ(record_.infos[0].peerAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(record_.infos[0].localPort, port);
    EXPECT_FALSE(record_.infos[0].registeredOnly);
    EXPECT_NE(record_.infos[0].peerPort, 0);
}

TEST_P(SocketListenerTest, OversizedLengthClosesOnlyThatConnection) {
    auto listener = makeListener();
    const uint16_t port = openOne(*listener);
    Client good(port);
    Client bad(port);
    ASSERT_TRUE(good.connected() && bad.connected());
    QByteArray header;
    // One byte above kMaxRequestBody; the 100 body bytes after it must never reach a handler.
    putU32(header, remote::kMaxRequestBody + 1);
    bad.send(header + QByteArray(100, 'x'));
    EXPECT_TRUE(bad.closedByServer());
    EXPECT_TRUE(bad.unread().isEmpty());  // no reply
    EXPECT_EQ(record_.requests.load(), 0);
    good.send(framed("still here"));
    EXPECT_EQ(good.reply(), QByteArray("1:still here"));
    // The bad connection's end is reported from its thread, so the count is awaited rather than
    // read at once.
    EXPECT_TRUE(waitFor([&] { return listener->connectionCount() == 1; }));
    EXPECT_TRUE(reasons().contains(QStringLiteral("more than a request may have")))
        << reasons().toStdString();
}

// Limits of 1.5 s for a frame and a 50 ms sweep keep the test short.
TEST_P(SocketListenerTest, UnfinishedFrameIsDroppedAfterTheLimitAndASlowOneIsNot) {
    ListenerOptions options;
    options.unfinishedFrameLimit = 1500ms;
    options.sweepInterval = 50ms;
    auto listener = makeListener(options);
    const uint16_t port = openOne(*listener);

    Client stuck(port);
    Client slow(port);
    ASSERT_TRUE(stuck.connected() && slow.connected());
    QElapsedTimer clock;
    clock.start();
    // Six bytes: the four-byte header and two body bytes, so the frame stays unfinished.
    stuck.send(framed("never finished").left(6));
    // The slow one takes about half the limit for its frame, and then another frame.
    const QByteArray bytes = framed("trickle") + framed("again");
    for (const char byte : bytes) {
        slow.send(QByteArray(1, byte));
        QThread::msleep(40);
    }
    EXPECT_EQ(slow.reply(), QByteArray("1:trickle"));
    EXPECT_EQ(slow.reply(), QByteArray("2:again"));
    EXPECT_TRUE(stuck.closedByServer(5000));
    // The clock started before stuck's bytes went out, so the drop cannot have come before the
    // limit.
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_TRUE(reasons().contains(QStringLiteral("not finished"))) << reasons().toStdString();
    EXPECT_EQ(listener->connectionCount(), 1);
}

TEST_P(SocketListenerTest, IdleConnectionsAreDroppedAfterThePortsTimeout) {
    ListenerOptions options;
    // The listener multiplies Timeout by timeoutMinute, so idleLimitMs is 2 × 300 = 600 ms.
    options.timeoutMinute = 300ms;  // a port Timeout of 2 is then 600 ms
    options.sweepInterval = 20ms;
    auto listener = makeListener(options);
    config::SocketPortSettings timed;
    timed.port = 0;
    // never keeps its default Timeout; its connection must still answer after the whole wait.
    timed.timeout = 2;
    config::SocketPortSettings never;
    never.port = 0;
    const QList<PortOpening> opened = listener->open({timed, never}, true);
    ASSERT_EQ(opened.size(), 2);
    ASSERT_NE(opened[0].boundPort, 0);
    ASSERT_NE(opened[1].boundPort, 0);

    Client idle(opened[0].boundPort);
    Client busy(opened[0].boundPort);
    Client untimed(opened[1].boundPort);
    QElapsedTimer clock;
    clock.start();
    // The busy one calls every 200 ms for 1.2 s, twice the time-out.
    int answered = 0;
    // About six rounds of a ping and its reply, each well inside 600 ms of the last; idle sends
    // nothing for 1.2 s.
    while (clock.elapsed() < 1200) {
        busy.send(framed("ping"));
        if (busy.reply())
            ++answered;
        QThread::msleep(200);
    }
    // idle should be gone by now; 100 ms is only a margin for the last sweep.
    EXPECT_TRUE(idle.closedByServer(100));
    EXPECT_GE(answered, 5);
    busy.send(framed("ping"));
    EXPECT_TRUE(busy.reply().has_value());
    untimed.send(framed("late"));
    EXPECT_EQ(untimed.reply(), QByteArray("1:late"));
    // The message gives the configured minutes, not the shortened milliseconds.
    EXPECT_TRUE(reasons().contains(QStringLiteral("time-out of 2 minutes")))
        << reasons().toStdString();
}

TEST_P(SocketListenerTest, AnIdleConnectionIsNotDroppedEarly) {
    ListenerOptions options;
    options.timeoutMinute = 500ms;
    options.sweepInterval = 20ms;
    auto listener = makeListener(options);
    // A Timeout of 1 with 500 ms minutes gives a 500 ms idle limit.
    const uint16_t port = openOne(*listener, 1);
    Client client(port);
    ASSERT_TRUE(client.connected());
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(client.closedByServer(5000));
    // The clock starts once connected, a little after the listener began counting, hence 450
    // rather than 500.
    EXPECT_GE(clock.elapsed(), 450);  // the time-out, less the accept's head start
}

TEST_P(SocketListenerTest, AThrowingHandlerEndsOnlyItsConnection) {
    auto listener = makeListener();
    const uint16_t port = openOne(*listener);
    Client other(port);
    Client thrower(port);
    ASSERT_TRUE(other.connected() && thrower.connected());
    other.send(framed("before"));
    EXPECT_EQ(other.reply(), QByteArray("1:before"));
    // Both frames go out together: the second must be dropped with the connection, not served.
    thrower.send(framed("throw") + framed("never served"));
    EXPECT_TRUE(thrower.closedByServer());
    EXPECT_TRUE(thrower.unread().isEmpty());
    other.send(framed("after"));
    // other's count goes on at 2, so its handler was untouched by the throw.
    EXPECT_EQ(other.reply(), QByteArray("2:after"));
    // Only the thrower's handler is destroyed; other's is still alive.
    EXPECT_TRUE(waitFor([&] { return record_.destroyed.load() == 1; }));
    EXPECT_EQ(record_.wrongThreadDestroyed.load(), 0);
    EXPECT_TRUE(reasons().contains(QStringLiteral("the fake service broke")))
        << reasons().toStdString();
}

TEST_P(SocketListenerTest, AHandlerCanEndItsConnectionAfterTheReply) {
    auto listener = makeListener();
    Client client(openOne(*listener));
    // ignored arrives in the same write but must never reach the handler, so requests stays 1.
    client.send(framed("close") + framed("ignored"));
    EXPECT_EQ(client.reply(), QByteArray("1:close"));
    EXPECT_TRUE(client.closedByServer());
    EXPECT_EQ(record_.requests.load(), 1);
}

TEST_P(SocketListenerTest, ManyConnectionsAreServedAtOnceByAFewThreads) {
    ListenerOptions options;
    options.ioThreads = 3;
    auto listener = makeListener(options);
    const uint16_t port = openOne(*listener);
    // 200 clients on 3 I/O threads, each thread serving many connections at once.
    constexpr int kClients = 200;
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<Client>(port));
        ASSERT_TRUE(clients.back()->connected()) << i;
    }
    // Waiting until all are counted means every connection has been dispatched before the rounds
    // begin.
    EXPECT_TRUE(waitFor([&] { return listener->connectionCount() == kClients; }))
        << listener->connectionCount();
    for (int round = 1; round <= 3; ++round) {
        for (int i = 0; i < kClients; ++i) clients[size_t(i)]->send(framed(QByteArray::number(i)));
        for (int i = 0; i < kClients; ++i) {
            // Each handler counts its own connection's requests, so in round r client i gets
            // "r:i".
            EXPECT_EQ(clients[size_t(i)]->reply(),
                      QByteArray::number(round) + ':' + QByteArray::number(i));
        }
    }
    {
        std::lock_guard lock(record_.mutex);
        // Handlers are made on the connection's I/O thread, and dispatch to the least loaded
        // thread puts work on all three; none on the test thread.
        EXPECT_EQ(record_.threads.size(), 3u);  // spread over every I/O thread
        EXPECT_EQ(record_.threads.count(QThread::currentThread()), 0u);
    }
    // Destroying the clients closes every socket, which the listener sees as peers closing.
    clients.clear();
    EXPECT_TRUE(waitFor([&] { return listener->connectionCount() == 0; }))
        << listener->connectionCount();
    // A connection is counted out when its end is reported, and its handler is destroyed
    // just after, on its own thread: wait for the last of them rather than race it.
    EXPECT_TRUE(waitFor([&] { return record_.destroyed.load() == kClients; }))
        << record_.destroyed.load();
    EXPECT_EQ(record_.wrongThreadDestroyed.load(), 0);
}

TEST_P(SocketListenerTest, APortThatCannotOpenIsReportedAndTheOthersOpen) {
    QTcpServer blocker;
    // The blocker holds a loopback port so that opening it a second time fails.
    ASSERT_TRUE(blocker.listen(QHostAddress::LocalHost, 0));
    const int32_t busy = blocker.serverPort();
    auto listener = makeListener();
    config::SocketPortSettings inUse;
    inUse.port = busy;
    config::SocketPortSettings free;
    free.port = 0;
    config::SocketPortSettings intercepted;
    intercepted.port = 0;
    // Any non-empty InterceptGUID makes open refuse the port with a message naming it.
    intercepted.interceptGUID = QStringLiteral("{1A2B3C4D-0000-0000-0000-000000000000}");
    const QList<PortOpening> opened = listener->open({inUse, free, intercepted}, true);
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0].boundPort, 0);
    EXPECT_TRUE(
        opened[0].error.startsWith(QStringLiteral("Error opening port %1 with error: ").arg(busy)))
        << opened[0].error.toStdString();
    // Longer than the prefix, so the system's reason follows it.
    EXPECT_GT(opened[0].error.size(),
              QStringLiteral("Error opening port %1 with error: ").arg(busy).size());
    EXPECT_TRUE(opened[1].error.isEmpty());
    EXPECT_NE(opened[1].boundPort, 0);
    EXPECT_EQ(opened[2].boundPort, 0);
    EXPECT_TRUE(opened[2].error.contains(intercepted.interceptGUID))
        << opened[2].error.toStdString();
    // Only the port that opened is listened on; the failed ones are not listed.
    EXPECT_EQ(listener->listeningPorts(), QList<uint16_t>{opened[1].boundPort});

    Client client(opened[1].boundPort);
    client.send(framed("served"));
    EXPECT_EQ(client.reply(), QByteArray("1:served"));
}

TEST_P(SocketListenerTest, ClosingEndsEveryConnectionAndDestroysItsHandlerOnItsThread) {
    auto listener = makeListener();
    const uint16_t port = openOne(*listener);
    Client a(port);
    Client b(port);
    a.send(framed("x"));
    b.send(framed("y"));
    ASSERT_TRUE(a.reply() && b.reply());
    listener->close();
    // close waits for every connection to end and every handler to be destroyed, so these are read
    // at once without waitFor.
    EXPECT_EQ(listener->connectionCount(), 0);
    EXPECT_EQ(record_.destroyed.load(), 2);
    EXPECT_EQ(record_.wrongThreadDestroyed.load(), 0);
    EXPECT_TRUE(a.closedByServer());
    EXPECT_TRUE(b.closedByServer());
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    // After close no server listens on the port, so the connect is refused or times out.
    EXPECT_FALSE(late.waitForConnected(1000));  // the port is closed
    // closed_ is already set, so the second call returns at once.
    listener->close();                          // twice is harmless
}

TEST_P(SocketListenerTest, AConnectionEndingDuringACallReleasesItsHandlerAfterTheCall) {
    auto listener = makeListener();
    const uint16_t port = openOne(*listener);
    {
        Client client(port);
        client.send(framed("sleep"));
        // The handler is sleeping its 400 ms when the client's socket closes.
        QThread::msleep(100);  // the call is running
    }                          // the client goes away meanwhile
    // The handler is destroyed only once the call returns, and still on its own thread.
    EXPECT_TRUE(waitFor([&] { return record_.destroyed.load() == 1; }));
    EXPECT_EQ(record_.requests.load(), 1);
    EXPECT_EQ(record_.wrongThreadDestroyed.load(), 0);
    EXPECT_TRUE(waitFor([&] { return listener->connectionCount() == 0; }));

    Client busy(port);
    busy.send(framed("sleep"));
    QThread::msleep(100);
    // close must wait out the running call before it can end the connection and destroy its
    // handler.
    listener->close();  // waits for the call, then ends the connection
    EXPECT_EQ(record_.destroyed.load(), 2);
    EXPECT_EQ(record_.wrongThreadDestroyed.load(), 0);
    EXPECT_EQ(listener->connectionCount(), 0);
}

TEST_P(SocketListenerTest, ASlowCallHoldsUpOtherConnectionsOnlyWithoutHandlerThreads) {
    ListenerOptions options;
    // One I/O thread carries both connections, so only a handler pool can keep slow's call from
    // blocking quick.
    options.ioThreads = 1;  // both connections on the same I/O thread
    auto listener = makeListener(options);
    const uint16_t port = openOne(*listener);
    Client slow(port);
    Client quick(port);
    ASSERT_TRUE(slow.connected() && quick.connected());
    ASSERT_TRUE(waitFor([&] { return listener->connectionCount() == 2; }));
    slow.send(framed("sleep"));
    // Gives slow's call time to start before quick sends.
    QThread::msleep(50);
    QElapsedTimer clock;
    clock.start();
    quick.send(framed("now"));
    EXPECT_EQ(quick.reply(), QByteArray("1:now"));
    // With a pool quick is answered at once; without one it waits out the rest of the 400 ms
    // sleep, about 350 ms.
    if (GetParam() > 0)
        EXPECT_LT(clock.elapsed(), 250);
    else
        EXPECT_GE(clock.elapsed(), 250);  // the price of calling on the I/O thread
    // slow's connection is counted apart, so its reply is also "1:".
    EXPECT_EQ(slow.reply(), QByteArray("1:sleep"));
}

TEST_P(SocketListenerTest, FramesCrossingTheEndsOfReadsAreAnsweredInOrder) {
    auto listener = makeListener();
    const uint16_t port = openOne(*listener);
    Client client(port);
    ASSERT_TRUE(client.connected());
    // A whole frame and the start of the next in one piece, the rest later: the bytes
    // left over from a read wait for the next one.
    const QByteArray big = framed(QByteArray(100000, 'b'));
    // A whole frame and 3 of the next frame's 4 header bytes, so even the length is split across
    // reads.
    client.send(framed("a") + big.left(3));
    EXPECT_EQ(client.reply(), QByteArray("1:a"));
    QThread::msleep(50);
    client.send(big.mid(3, 70000));
    QThread::msleep(50);
    client.send(big.mid(70003));
    EXPECT_EQ(client.reply(), QByteArray("2:") + QByteArray(100000, 'b'));
    // Far more frames at once than one read takes.
    QByteArray burst;
    // 3000 frames of 94 bytes, about 282000 bytes, several times one 64 KiB read.
    constexpr int kFrames = 3000;
    for (int i = 0; i < kFrames; ++i) burst += framed(QByteArray::number(i).leftJustified(90, '.'));
    client.send(burst);
    for (int i = 0; i < kFrames; ++i) {
        // The two earlier requests on this connection make the replies start at 3.
        ASSERT_EQ(client.reply(),
                  QByteArray::number(i + 3) + ':' + QByteArray::number(i).leftJustified(90, '.'))
            << i;
    }
    // Nothing was dropped: no connection ended with a reason.
    EXPECT_TRUE(reasons().isEmpty()) << reasons().toStdString();
}

TEST_P(SocketListenerTest, APeerThatDoesNotTakeItsRepliesIsNoLongerReadButOthersAreServed) {
    ListenerOptions options;
    options.ioThreads = 1;  // both peers on the same I/O thread
    auto listener = makeListener(options);
    const uint16_t port = openOne(*listener);

    // The stalled peer: a plain non-blocking socket that sends and does not read.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const QByteArray body(64 * 1024, 'p');
    // Each 64 KiB body comes back in a reply of the same size, so about 25 MiB of replies pile up
    // if nothing is read.
    constexpr int kRequests = 400;  // 25 MiB of replies: more than the sockets' buffers
    QByteArray outgoing;
    for (int i = 0; i < kRequests; ++i) outgoing += framed(body);
    qsizetype sent = 0;
    // Sends until the system takes no more (EAGAIN on the non-blocking socket) or everything is
    // gone; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    const auto sendSome = [&] {
        while (sent < outgoing.size()) {
            const ssize_t n = ::send(fd, outgoing.constData() + sent,
                                     size_t(outgoing.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += qsizetype(n);
        }
    };
    // Send until the Monitor stops taking requests.
    int stalled = 0;
    // Stops after 20 rounds in a row, about 200 ms, with no progress, or after 400 rounds at most.
    for (int round = 0; round < 400 && stalled < 20; ++round) {
        const qsizetype before = sent;
        sendSome();
        stalled = sent == before ? stalled + 1 : 0;
        QThread::msleep(10);
    }
    // The listener stopped reading once more than kWriteHighWater bytes of replies waited, so the
    // requests backed up into the sockets.
    EXPECT_LT(sent, outgoing.size());
    const int served = record_.requests.load();
    EXPECT_LT(served, kRequests);

    // The thread still serves another peer.
    Client other(port);
    ASSERT_TRUE(other.connected());
    other.send(framed("still"));
    EXPECT_EQ(other.reply(), QByteArray("1:still"));

    // Once the peer reads, every reply comes, in order, and the rest of its requests
    // are served.
    QByteArray incoming;
    int replies = 0;
    QElapsedTimer clock;
    clock.start();
    // Keeps sending while reading, since the listener resumes reading only as its queued replies
    // drain; 60 s caps the wait.
    while (replies < kRequests && clock.elapsed() < 60000) {
        sendSome();
        pollfd ready{fd, POLLIN, 0};
        ::poll(&ready, 1, 20);
        char chunk[65536];
        // Drains all that is ready; recv gives 0 on close or -1 once nothing is left.
        for (;;) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            incoming.append(chunk, n);
        }
        // Takes out every whole reply in the buffer and leaves a partial one for the next round.
        while (incoming.size() >= 4) {
            const qsizetype length =
                qsizetype(loadU32(reinterpret_cast<const unsigned char*>(incoming.constData())));
            if (incoming.size() < 4 + length)
                break;
            ++replies;
            // Replies numbered 1, 2, 3 and on in order show none was lost, doubled or reordered.
            ASSERT_EQ(incoming.mid(4, length), QByteArray::number(replies) + ':' + body) << replies;
            incoming.remove(0, 4 + length);
        }
    }
    ::close(fd);
    EXPECT_EQ(replies, kRequests);
    EXPECT_TRUE(reasons().isEmpty()) << reasons().toStdString();
}

// The parameter is the handler thread count: 0 calls handlers on the I/O threads, 4 on a pool.
INSTANTIATE_TEST_SUITE_P(HandlersOnIoThreads, SocketListenerTest, ::testing::Values(0));
INSTANTIATE_TEST_SUITE_P(HandlersOnAPool, SocketListenerTest, ::testing::Values(4));

}  // namespace
}  // namespace qx::monitor
