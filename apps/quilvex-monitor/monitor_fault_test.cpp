// What a Monitor in a testing room must survive: clients that send garbage while others
// take their tests, and being killed in the middle of a run.

#include "apps/quilvex-monitor/listener/monitor_process_fixture.h"
#include "apps/qxload/workstation.h"
#include "core/format/results_database.h"
#include "remote/wire.h"

#include <QTcpSocket>

#include <csignal>
#include <map>

namespace qx::monitor {
namespace {

using namespace std::chrono_literals;

QByteArray lengthOnly(uint32_t length) {
    QByteArray header(4, '\0');
    for (int i = 0; i < 4; ++i) header[i] = char(length >> (8 * i));
    return header;
}

std::unique_ptr<QTcpSocket> connectRaw(uint16_t port) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(socket->waitForConnected(5000));
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return socket;
}

bool closedByPeer(QTcpSocket& socket, int ms = 5000) {
    if (socket.state() == QAbstractSocket::UnconnectedState)
        return true;
    socket.waitForDisconnected(ms);
    return socket.state() == QAbstractSocket::UnconnectedState;
}

// Reads one reply frame (or nothing within the time).
std::optional<remote::Reply> readReply(QTcpSocket& socket, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (socket.bytesAvailable() < 4 && clock.elapsed() < ms) socket.waitForReadyRead(100);
    if (socket.bytesAvailable() < 4)
        return std::nullopt;
    const QByteArray header = socket.read(4);
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= uint32_t(uint8_t(header[i])) << (8 * i);
    while (socket.bytesAvailable() < qint64(length) && clock.elapsed() < ms)
        socket.waitForReadyRead(100);
    return remote::decodeReply(socket.read(length));
}

// Runs workstations side by side, one call each in turn, until all are done or `stop`
// says to pause.
void drive(std::vector<std::unique_ptr<load::Workstation>>& stations,
           const std::function<bool()>& stop = {}) {
    bool any = true;
    while (any) {
        any = false;
        for (auto& s : stations) any = s->step() || any;
        if (stop && stop())
            return;
    }
}

load::WorkstationSettings stationSettings(uint16_t port, int tests, const QString& runId) {
    load::WorkstationSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = port;
    settings.tests = tests;
    settings.timeout = 10s;
    settings.runId = runId;
    return settings;
}

using MonitorFaultTest = MonitorProcessTest;

TEST_F(MonitorFaultTest, GarbageCostsOnlyItsOwnConnection) {
    writeStore();
    auto monitor = start(serviceArguments());
    const uint16_t port = monitor->waitForPort();
    ASSERT_NE(port, 0) << monitor->errorOutput().toStdString();

    // A length far beyond any request: the connection is closed, nothing allocated.
    auto huge = connectRaw(port);
    huge->write(lengthOnly(0xFFFFFFF0u));
    huge->waitForBytesWritten(1000);
    // A frame whose body is not a message at all: an error reply, then the end.
    auto nonsense = connectRaw(port);
    nonsense->write(remote::frame(QByteArray("\x77 not a message", 15)));
    // A frame that is started and never finished, kept open during the whole run.
    auto unfinished = connectRaw(port);
    unfinished->write(lengthOnly(1000) + QByteArray(10, 'x'));
    // A create-object request sent one byte at a time, then calls of the wrong shape.
    auto slow = connectRaw(port);
    const QByteArray create = remote::frame(remote::encodeRequest(
        remote::CreateObjectRequest{QString::fromLatin1(remote::kProgramId)}));
    for (char byte : create) {
        slow->write(&byte, 1);
        slow->waitForBytesWritten(1000);
        QThread::msleep(5);
    }
    // A burst of random bytes that happen to start with a small length.
    auto noise = connectRaw(port);
    QByteArray random(64 * 1024, '\0');
    for (int i = 0; i < random.size(); ++i) random[i] = char((i * 7919 + 13) % 251);
    noise->write(lengthOnly(200) + random);

    // Meanwhile a well-behaved workstation takes two complete tests.
    std::vector<std::unique_ptr<load::Workstation>> good;
    good.push_back(std::make_unique<load::Workstation>(
        stationSettings(port, 2, QStringLiteral("garbage")), 1));
    drive(good);
    ASSERT_FALSE(good[0]->failed()) << good[0]->failure().toStdString();
    ASSERT_EQ(good[0]->finished().size(), 2u);

    EXPECT_TRUE(closedByPeer(*huge));
    const auto refused = readReply(*nonsense);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->status, remote::kStatusBadRequest);
    EXPECT_TRUE(closedByPeer(*nonsense));
    // Ended because of its client, as the too long frame was: errors.log says so.
    EXPECT_TRUE(waitFor([&] {
        return errorsLog().contains(QStringLiteral("a request that is not well formed"));
    })) << errorsLog().toStdString();
    const auto created = readReply(*slow);
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->status, remote::kStatusOk);
    slow->write(remote::frame(remote::encodeRequest(
        remote::CallRequest{2, {QStringLiteral("not a session word"), int32_t(1), int32_t(2)}})));
    const auto badCall = readReply(*slow);
    ASSERT_TRUE(badCall.has_value());
    EXPECT_EQ(badCall->status, remote::kStatusBadRequest);
    EXPECT_EQ(slow->state(), QAbstractSocket::ConnectedState);  // a wrong call costs only the call
    EXPECT_TRUE(closedByPeer(*noise));
    EXPECT_EQ(unfinished->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(monitor->state(), QProcess::Running);

    // Every acknowledged result is in the file after a clean stop.
    monitor->terminate();
    ASSERT_TRUE(monitor->waitForFinished(30000));
    EXPECT_EQ(monitor->exitCode(), 0);
    const ResultsDatabase results = ResultsDatabase::load(resultsPath_, QString());
    EXPECT_EQ(results.results.recordCount(), 2);
}

TEST_F(MonitorFaultTest, EveryAcknowledgedResultSurvivesAKilledMonitor) {
    writeStore();
    auto monitor = start(serviceArguments());
    const uint16_t port = monitor->waitForPort();
    ASSERT_NE(port, 0) << monitor->errorOutput().toStdString();

    // Six workstations, three tests each; the Monitor is killed once five tests have
    // been reported finished, with the others in the middle of their questions.
    std::vector<std::unique_ptr<load::Workstation>> stations;
    for (int i = 1; i <= 6; ++i)
        stations.push_back(std::make_unique<load::Workstation>(
            stationSettings(port, 3, QStringLiteral("kill")), i));
    const auto finishedCount = [&] {
        size_t n = 0;
        for (auto& s : stations) n += s->finished().size();
        return n;
    };
    drive(stations, [&] { return finishedCount() >= 5; });
    ASSERT_GE(finishedCount(), 5u);
    ::kill(pid_t(monitor->processId()), SIGKILL);
    ASSERT_TRUE(monitor->waitForFinished(10000));
    drive(stations);  // the rest fail on their next call

    std::map<QString, int> acknowledged;
    for (auto& s : stations) {
        for (const load::FinishedTest& t : s->finished()) acknowledged[t.token] = 0;
    }

    // A new Monitor brings the journal into the file; nothing is lost or doubled.
    auto restarted = start(serviceArguments());
    ASSERT_NE(restarted->waitForPort(), 0) << restarted->errorOutput().toStdString();
    EXPECT_EQ(monitorLog().count(QStringLiteral("Server started")), 2);
    restarted->terminate();
    ASSERT_TRUE(restarted->waitForFinished(30000));
    const ResultsDatabase results = ResultsDatabase::load(resultsPath_, QString());
    std::map<QString, int> seen;
    for (int row = 0; row < results.results.recordCount(); ++row)
        ++seen[results.record(row, CodePage::system()).lastName];
    for (const auto& [token, unused] : acknowledged)
        EXPECT_EQ(seen[token], 1) << token.toStdString();
    for (const auto& [token, count] : seen)
        EXPECT_EQ(count, 1) << token.toStdString();  // never doubled
}

TEST_F(MonitorFaultTest, WorkstationsResumeAfterTheMonitorIsKilledAndFinishEveryTest) {
    // Fifty workstations, two tests each; the Monitor is killed with tests running and
    // answers pending, and started again on the same port. Every workstation reconnects,
    // resumes its session and finishes; every test is recorded exactly once.
    writeStore();
    auto monitor = start(serviceArguments());
    const uint16_t port = monitor->waitForPort();
    ASSERT_NE(port, 0) << monitor->errorOutput().toStdString();
    constexpr int kStations = 50;
    constexpr int kTests = 2;
    std::vector<std::unique_ptr<load::Workstation>> stations;
    for (int i = 1; i <= kStations; ++i) {
        load::WorkstationSettings settings =
            stationSettings(port, kTests, QStringLiteral("resume"));
        settings.resumeWait = 60s;
        stations.push_back(std::make_unique<load::Workstation>(settings, i));
    }
    const auto finishedCount = [&] {
        size_t n = 0;
        for (auto& s : stations) n += s->finished().size();
        return n;
    };
    drive(stations, [&] { return finishedCount() >= 20; });
    ASSERT_GE(finishedCount(), 20u);
    ::kill(pid_t(monitor->processId()), SIGKILL);
    ASSERT_TRUE(monitor->waitForFinished(10000));

    writeStore(port);
    auto restarted = start(serviceArguments());
    ASSERT_EQ(restarted->waitForPort(), port) << restarted->errorOutput().toStdString();
    EXPECT_TRUE(
        monitorLog().contains(QStringLiteral("Sessions restored from the session journal")));
    drive(stations);
    int resumed = 0;
    for (auto& s : stations) {
        EXPECT_FALSE(s->failed()) << s->failure().toStdString();
        EXPECT_EQ(s->finished().size(), size_t(kTests)) << s->computerName().toStdString();
        resumed += s->resumes();
    }
    EXPECT_GE(resumed, kStations - 20) << "the workstations in a test resumed";
    EXPECT_TRUE(monitorLog().contains(QStringLiteral("Client resumed: ")));

    restarted->terminate();
    ASSERT_TRUE(restarted->waitForFinished(30000));
    const ResultsDatabase results = ResultsDatabase::load(resultsPath_, QString());
    std::map<QString, int> seen;
    for (int row = 0; row < results.results.recordCount(); ++row)
        ++seen[results.record(row, CodePage::system()).lastName];
    EXPECT_EQ(seen.size(), size_t(kStations * kTests));
    for (auto& s : stations) {
        for (const load::FinishedTest& t : s->finished())
            EXPECT_EQ(seen[t.token], 1) << t.token.toStdString();
    }
    for (const auto& [token, count] : seen)
        EXPECT_EQ(count, 1) << token.toStdString();  // never doubled
}

}  // namespace
}  // namespace qx::monitor
