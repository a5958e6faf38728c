/*
 * Tests AsyncClient against FakeServer scripts on the loopback address, with the test's own thread
 * as the owner. Replies reach the owner only as queued events, so each test pumps the Qt event
 * loop through spinUntil until a `done` callback has set a flag or 10 s have passed. The tests
 * cover the order and thread of jobs, an owner loop that keeps ticking while a call waits out its
 * reply timeout, abort() ending a blocked call with Closed, failures coming back with their
 * reason, and destruction while a call is blocked.
 */
#include "remote/async_client.h"

#include "remote/fake_server.h"
#include "remote/operations.h"
#include "tests/support/closed_port.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace qx::remote {
namespace {

using namespace std::chrono_literals;
using testing::FakeServer;
using testing::readFrame;
using testing::writeFrame;

// Answers every request with a successful reply whose return value is the request's
// number on this connection (CreateObject is 0), until the client goes away.
void countingServer(QTcpSocket& socket) {
    // Post-increment from 0 gives the create-object request that connectTo sends the value 0, so
    // the first job's call sees 1, which the tests expect.
    int32_t n = 0;
    while (readFrame(socket)) writeFrame(socket, encodeReply(Reply{kStatusOk, {}, {}, n++}));
}

// Creates the object, then reads requests without ever answering one.
void silentServer(QTcpSocket& socket) {
    // Answering only the first request with a default Reply lets connectTo succeed. Every later
    // request is read and dropped, so a call blocks until its reply timeout or an abort, and the
    // loop ends once readFrame yields nothing.
    if (readFrame(socket))
        writeFrame(socket, encodeReply(Reply{}));
    while (readFrame(socket)) {
    }
}

// Spins the owner's event loop until `done` or 10 s; how many 20 ms timer ticks the
// loop ran meanwhile (the loop stays live while the client waits on the network).
int spinUntil(const std::function<bool()>& done) {
    // The timer lives in this thread, so its ticks are counted only while processEvents
    // dispatches. A count above zero therefore shows the owner's loop stayed live.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    QElapsedTimer clock;
    clock.start();
    // WaitForMoreEvents with a 50 ms cap sleeps between events instead of spinning, yet re-checks
    // `done` at least that often. The 10 s bound turns a `done` that never comes into a test
    // failure rather than a hang.
    while (!done() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return ticks;
}

// Submits one job and waits for its `done`. If the 10 s limit runs out, EXPECT_TRUE marks the test
// failed and nullopt is returned.
std::optional<ClientError> failureOf(AsyncClient& client, AsyncClient::Job job) {
    bool finished = false;
    std::optional<ClientError> failure;
    client.submit(std::move(job), [&](std::optional<ClientError> e) {
        failure = std::move(e);
        finished = true;
    });
    spinUntil([&] { return finished; });
    EXPECT_TRUE(finished);
    return failure;
}

int32_t callOnce(Client& c) {
    // std::get throws if the result is not an int32_t. Against countingServer it always is,
    // because that server ignores the operation and the arguments.
    const Reply r = c.call(int32_t(DispatchId::InfQuestionCounter), {});
    return std::get<int32_t>(r.result);
}

TEST(AsyncClient, JobsRunInOrderOffTheOwnersThreadAndReportThere) {
    FakeServer server(countingServer);
    AsyncClient client;
    std::vector<std::string> events;
    const QThread* owner = QThread::currentThread();
    client.connectTo(QStringLiteral("127.0.0.1"), server.port(), 5s,
                     [&](std::optional<ClientError> e) {
                         events.push_back(e ? "connect failed" : "connected");
                     });
    std::vector<int32_t> got;
    std::vector<bool> onWorker;
    for (int i = 0; i < 3; ++i) {
        // The job runs on the client's thread and `done` on the owner's, so both lambdas hold
        // these shared cells rather than referring to locals of the loop body.
        auto value = std::make_shared<int32_t>(-1);
        auto worker = std::make_shared<bool>(false);
        client.submit(
            [value, worker, owner](Client& c) {
                *worker = QThread::currentThread() != owner;
                *value = callOnce(c);
            },
            [&, value, worker, owner](std::optional<ClientError> e) {
                EXPECT_FALSE(e.has_value());
                EXPECT_EQ(QThread::currentThread(), owner);
                got.push_back(*value);
                onWorker.push_back(*worker);
            });
    }
    // One pending entry comes from connectTo and three from the submits. They are counted at once
    // on the owner's thread, before any `done` can run.
    EXPECT_EQ(client.pending(), 4);
    spinUntil([&] { return client.pending() == 0; });
    EXPECT_EQ(events, std::vector<std::string>{"connected"});
    // The create-object request took 0, so the three jobs, run in order, see 1, 2 and 3.
    EXPECT_EQ(got, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(onWorker, (std::vector<bool>{true, true, true}));
}

TEST(AsyncClient, AMonitorThatStopsAnsweringLeavesTheEventLoopRunningUntilTheTimeout) {
    FakeServer server(silentServer);
    // A 400 ms reply timeout is short enough for the test and still spans at least five 20 ms
    // ticks of the owner's timer.
    AsyncClient client(400ms);
    bool connected = false;
    client.connectTo(QStringLiteral("127.0.0.1"), server.port(), 5s,
                     [&](std::optional<ClientError> e) { connected = !e; });
    // Waits for connectTo's `done` before submitting, so the failure seen below belongs to the
    // call alone.
    spinUntil([&] { return client.pending() == 0; });
    ASSERT_TRUE(connected);

    bool finished = false;
    std::optional<ClientError> failure;
    client.submit([](Client& c) { callOnce(c); },
                  [&](std::optional<ClientError> e) {
                      failure = std::move(e);
                      finished = true;
                  });
    const int ticks = spinUntil([&] { return finished; });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->reason(), ClientError::Reason::Timeout) << failure->message().toStdString();
    // The owner's timers went on while the call waited (400 ms at 20 ms a tick).
    EXPECT_GE(ticks, 5);
}

TEST(AsyncClient, AbortEndsAWaitingCallAtOnceAndTheNextConnectionWorks) {
    FakeServer silent(silentServer);
    FakeServer counting(countingServer);
    // With a 30 s reply timeout, only abort() can end the call within the 5 s bound checked below.
    AsyncClient client(30s);
    client.connectTo(QStringLiteral("127.0.0.1"), silent.port(), 5s, {});
    QElapsedTimer clock;
    clock.start();
    // The single shot fires on the owner's loop after 200 ms, inside failureOf's spin, while the
    // job is blocked reading on the client's thread.
    QTimer::singleShot(200, [&] { client.abort(); });
    const std::optional<ClientError> failure = failureOf(client, [](Client& c) { callOnce(c); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->reason(), ClientError::Reason::Closed) << failure->message().toStdString();
    EXPECT_LT(clock.elapsed(), 5000);

    // The connection is gone: a call fails without waiting; a new connection serves.
    EXPECT_TRUE(failureOf(client, [](Client& c) { callOnce(c); }).has_value());
    client.connectTo(QStringLiteral("127.0.0.1"), counting.port(), 5s, {});
    int32_t value = -1;
    EXPECT_FALSE(failureOf(client, [&](Client& c) { value = callOnce(c); }).has_value());
    // The new connection's create-object request took 0, so the first call returns 1.
    EXPECT_EQ(value, 1);
}

TEST(AsyncClient, FailuresComeBackWithTheirReason) {
    const qx::testing::ClosedPort closed;
    // A port of 0 means no closed port could be had, and the rest of the test would be
    // meaningless.
    ASSERT_NE(closed.port(), 0);
    AsyncClient client;
    bool finished = false;
    std::optional<ClientError> failure;
    client.connectTo(QStringLiteral("127.0.0.1"), closed.port(), 5s,
                     [&](std::optional<ClientError> e) {
                         failure = std::move(e);
                         finished = true;
                     });
    spinUntil([&] { return finished; });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->reason(), ClientError::Reason::Refused);
    // Any other exception of a job is a failure too, with its text.
    const std::optional<ClientError> thrown =
        failureOf(client, [](Client&) { throw std::runtime_error("out of paper"); });
    ASSERT_TRUE(thrown.has_value());
    EXPECT_EQ(thrown->message(), QStringLiteral("out of paper"));
}

TEST(AsyncClient, DestroyingItWhileACallWaitsReturnsAtOnceAndReportsNothing) {
    FakeServer silent(silentServer);
    // Declared outside the inner scope so that it outlives the client, whose `done` callbacks
    // capture it by reference.
    std::atomic<bool> reported{false};
    QElapsedTimer clock;
    {
        AsyncClient client(30s);
        client.connectTo(QStringLiteral("127.0.0.1"), silent.port(), 5s, {});
        std::atomic<bool> started{false};
        client.submit(
            [&](Client& c) {
                started = true;
                callOnce(c);
            },
            [&](std::optional<ClientError>) { reported = true; });
        // A second job is queued behind the blocked one, so the test also checks that a job that
        // is waiting has its `done` dropped.
        client.submit([](Client&) {}, [&](std::optional<ClientError>) { reported = true; });
        // Waits until the first job has started, then gives it 100 ms to reach the blocking read
        // before the destructor runs at the end of the scope.
        spinUntil([&] { return started.load(); });
        QThread::msleep(100);
        clock.start();
    }
    EXPECT_LT(clock.elapsed(), 5000);
    // Delivers any reply event that may already have been posted. The flag staying false shows
    // that neither `done` ran.
    QCoreApplication::processEvents();
    EXPECT_FALSE(reported);
}

}  // namespace
}  // namespace qx::remote
