// qxload against the Monitor's real service and listener in this process: every
// workstation takes complete tests over TCP, and the results file holds exactly one
// record per finished test.

#include "apps/quilvex-monitor/service/quilvex_service.h"
#include "apps/qxload/load_run.h"
#include "apps/qxload/results_check.h"
#include "apps/qxload/sample_test.h"
#include "core/session/session_engine.h"
#include "remote/identity.h"
#include "remote/quilvex_client.h"
#include "tests/support/closed_port.h"
#include "tests/support/monitor_in_process.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <thread>

namespace qx::load {
namespace {

using namespace std::chrono_literals;

class LoadAgainstService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        monitor::ServiceData data;
        data.test = sampleTest(30);
        data.testPath = dir_.filePath(QStringLiteral("QXDefault.qxa"));
        data.resultsPath = dir_.filePath(QStringLiteral("QXResults.qxr"));
        data.resultsKeyword = QStringLiteral("secret");
        monitor_ = std::make_unique<qx::testing::MonitorInProcess>(std::move(data), dir_.path());
        service_ = &monitor_->service();
        ASSERT_NE(monitor_->port(), 0) << monitor_->openError().toStdString();
        port_ = monitor_->port();
    }

    void TearDown() override {
        service_ = nullptr;
        monitor_.reset();
    }

    LoadOptions options(int clients, int tests) const {
        LoadOptions o;
        o.clients = clients;
        o.threads = 4;
        o.station.host = QStringLiteral("127.0.0.1");
        o.station.port = port_;
        o.station.tests = tests;
        o.station.questionsCheck = true;
        o.station.timeout = 20s;
        o.station.runId = QStringLiteral("t35t");
        o.station.seed = 5;
        o.resultsPath = dir_.filePath(QStringLiteral("QXResults.qxr"));
        o.resultsPassword = QStringLiteral("secret");
        o.resultsWait = 30s;
        return o;
    }

    QTemporaryDir dir_;
    std::unique_ptr<qx::testing::MonitorInProcess> monitor_;
    monitor::QuilvexService* service_ = nullptr;
    uint16_t port_ = 0;
};

TEST_F(LoadAgainstService, EveryTestFinishesAndIsRecordedOnce) {
    QString report, problems;
    QTextStream out(&report), err(&problems);
    EXPECT_EQ(runLoad(options(24, 2), out, err), 0)
        << report.toStdString() << problems.toStdString();
    EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Tests finished: 48 of 48 (30 questions each)")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Results: 48 records of this run")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Baseline: "))) << report.toStdString();
    EXPECT_TRUE(report.endsWith(QStringLiteral("PASS\n")));
    std::printf("%s", qPrintable(report));
    // Every workstation said goodbye: no session is left behind.
    EXPECT_TRUE(service_->rows().empty());
}

// Every workstation's connection dropped every few calls: each resumes its session on a
// new connection and every test is still recorded once.
TEST_F(LoadAgainstService, DroppingConnectionsEveryFewCallsLosesNothing) {
    LoadOptions o = options(12, 2);
    o.station.reconnectEvery = 7;
    QString report, problems;
    QTextStream out(&report), err(&problems);
    EXPECT_EQ(runLoad(o, out, err), 0) << report.toStdString() << problems.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("sessions resumed on a new connection")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Results: 24 records of this run")))
        << report.toStdString();
    EXPECT_TRUE(service_->rows().empty());
}

// The operator's pause and extra time as a Test program sees them, through the client
// library over TCP; and a second program of the same workstation taking the session over.
TEST_F(LoadAgainstService, PauseExtraTimeAndResumeReachTheClientLibrary) {
    const QString computer = QStringLiteral("PC9"), user = QStringLiteral("ann"),
                  ip = QStringLiteral("127.0.0.1");
    remote::Client first;
    first.connectTo(QStringLiteral("127.0.0.1"), port_, 5s);
    first.createObject();
    remote::QuilvexClient qx(first);
    remote::Words session{};
    ASSERT_EQ(
        qx.authorization(computer, user, ip, remote::clientWords(computer, ip, user), session),
        remote::kAuthorizationOpened);
    bool ok = false;
    ASSERT_TRUE(qx.startTest(session, remote::joinList({QStringLiteral("Lee")}), 1, ok));
    ASSERT_TRUE(ok);

    int32_t state = -1;
    bool paused = true;
    double left = -1, extra = -1;
    ASSERT_TRUE(qx.sessionStatus(session, state, paused, left, extra));
    EXPECT_EQ(state, remote::kSessionTesting);
    EXPECT_FALSE(paused);
    EXPECT_GT(left, 0.0);
    EXPECT_EQ(extra, 0.0);

    // Pause all, wait, resume: no time lost.
    EXPECT_EQ(service_->setPaused({}, true), 1);
    double atPause = -1;
    ASSERT_TRUE(qx.sessionStatus(session, state, paused, atPause, extra));
    EXPECT_TRUE(paused);
    std::this_thread::sleep_for(300ms);
    double afterWait = -1;
    ASSERT_TRUE(qx.sessionStatus(session, state, paused, afterWait, extra));
    EXPECT_EQ(afterWait, atPause);
    EXPECT_EQ(service_->setPaused({}, false), 1);
    ASSERT_TRUE(qx.sessionStatus(session, state, paused, left, extra));
    EXPECT_FALSE(paused);
    EXPECT_GT(left, atPause - 0.2 * kSecond);

    // Extra time shows at the next poll.
    ASSERT_TRUE(service_->giveExtraTime(1, std::chrono::minutes(3)));
    ASSERT_TRUE(qx.sessionStatus(session, state, paused, left, extra));
    EXPECT_DOUBLE_EQ(extra, 180 * kSecond);
    EXPECT_GT(left, atPause + 179 * kSecond);

    // A Test program started again on the workstation takes the session over; the
    // Monitor ends the first one's connection.
    remote::Client second;
    second.connectTo(QStringLiteral("127.0.0.1"), port_, 5s);
    second.createObject();
    remote::QuilvexClient qx2(second);
    remote::Words resumedWords{};
    remote::QuilvexClient::ResumeState where;
    ASSERT_EQ(qx2.sessionResume(computer, user, ip, remote::clientWords(computer, ip, user),
                                resumedWords, where),
              remote::kResumeResumed);
    EXPECT_EQ(resumedWords, session);
    EXPECT_EQ(where.state, remote::kSessionTesting);
    EXPECT_EQ(where.questionNo, 0);
    EXPECT_EQ(where.questionCount, 30);
    EXPECT_TRUE(where.answers.empty());
    EXPECT_GT(where.timeLeft, atPause + 179 * kSecond);
    bool gone = false;
    for (int i = 0; i < 50 && !gone; ++i) {
        try {
            qx.sessionStatus(session, state, paused, left, extra);
            std::this_thread::sleep_for(20ms);
        } catch (const remote::ClientError&) {
            gone = true;
        }
    }
    EXPECT_TRUE(gone) << "the first program's connection was ended";
    EXPECT_TRUE(qx2.testFinish(resumedWords, ok));
    qx2.disconnection(resumedWords);
}

// A burst: every workstation lined up on its own thread, starting together, thinking
// before each answer; the start calls are reported next to the echo baseline's.
TEST_F(LoadAgainstService, ABurstStartsEveryoneAndFinishes) {
    LoadOptions o = options(16, 1);
    o.threads = 0;
    o.burst = true;
    o.station.think = std::chrono::milliseconds(2);
    QString report, problems;
    QTextStream out(&report), err(&problems);
    EXPECT_EQ(runLoad(o, out, err), 0) << report.toStdString() << problems.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("driven by 16 threads"))) << report.toStdString();
    // Authorize, InfTest, eight InputFields and Start per workstation.
    EXPECT_TRUE(
        report.contains(QStringLiteral("start calls (authorization to the test's start): "
                                       "176 calls")))
        << report.toStdString();
    EXPECT_TRUE(
        report.contains(QStringLiteral("Baseline start calls under the same burst: 176 "
                                       "round trips")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Results: 16 records of this run")))
        << report.toStdString();
    EXPECT_TRUE(report.endsWith(QStringLiteral("PASS\n")));
    std::printf("%s", qPrintable(report));
}

// A workstation whose name is taken fails alone, says why, and the run fails.
TEST_F(LoadAgainstService, FailuresAreReportedAndExitNonZero) {
    LoadOptions o = options(3, 1);
    o.baseline = false;
    o.resultsPath.clear();
    // Another client holds the session of load-0002's computer and user.
    remote::Client client;
    client.connectTo(QStringLiteral("127.0.0.1"), port_, 5s);
    client.createObject();
    remote::QuilvexClient qx(client);
    remote::Words words{};
    ASSERT_EQ(
        qx.authorization(
            QStringLiteral("load-0002"), QStringLiteral("user-0002"), QStringLiteral("127.0.0.1"),
            remote::clientWords(QStringLiteral("load-0002"), QStringLiteral("127.0.0.1"),
                                QStringLiteral("user-0002")),
            words),
        0);
    QString report, problems;
    QTextStream out(&report), err(&problems);
    EXPECT_EQ(runLoad(o, out, err), 1);
    EXPECT_TRUE(report.contains(QStringLiteral("Tests finished: 2 of 3"))) << report.toStdString();
    EXPECT_TRUE(problems.contains(
        QStringLiteral("load-0002: QXAuthorization answered 1: a session of load-0002 and "
                       "user-0002 is still open")))
        << problems.toStdString();
    EXPECT_TRUE(report.endsWith(QStringLiteral("FAIL\n")));
}

TEST(LoadRun, NobodyListening) {
    LoadOptions o;
    o.clients = 2;
    o.station.host = QStringLiteral("127.0.0.1");
    const qx::testing::ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    o.station.port = closed.port();
    o.station.runId = QStringLiteral("none");
    QString report, problems;
    QTextStream out(&report), err(&problems);
    EXPECT_EQ(runLoad(o, out, err), 1);
    EXPECT_TRUE(problems.contains(
        QStringLiteral("2 workstation(s) failed:\n  load-0001: Cannot connect to 127.0.0.1:")))
        << problems.toStdString();
    EXPECT_TRUE(problems.contains(QStringLiteral("Not every test finished: 0 of 2")));
}

}  // namespace
}  // namespace qx::load
