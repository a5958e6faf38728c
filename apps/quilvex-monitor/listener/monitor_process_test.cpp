// quilvex-monitor as a process: started headless on a temporary store and any free port,
// answering a client, refusing a second start, stopping on SIGTERM.

#include "apps/quilvex-monitor/listener/monitor_process_fixture.h"

#include <QTcpServer>

namespace qx::monitor {
namespace {

using namespace std::chrono_literals;

TEST_F(MonitorProcessTest, ServesAClientRefusesASecondStartAndStopsOnSigterm) {
    writeStore();
    auto monitor = start(serviceArguments());
    const uint16_t port = monitor->waitForPort();
    ASSERT_NE(port, 0) << monitor->errorOutput().toStdString();
    // A port the system chose is in monitor.log too, after the start.
    const QString started = monitorLog();
    EXPECT_GT(started.indexOf(QStringLiteral("Listening on port %1 ").arg(port)),
              started.indexOf(QStringLiteral("Server started")))
        << started.toStdString();

    remote::Client client;
    client.connectTo(QStringLiteral("127.0.0.1"), port, 5s);
    client.createObject();
    remote::QuilvexClient service(client);
    const QString computer = QStringLiteral("ws-01");
    const QString user = QStringLiteral("learner");
    const QString ip = QStringLiteral("10.0.0.21");
    remote::Words session{};
    ASSERT_EQ(
        service.authorization(computer, user, ip, remote::clientWords(computer, ip, user), session),
        remote::kAuthorizationOpened);
    QString testName;
    QString testsList;
    bool questionTiming = true;
    EXPECT_TRUE(service.infTest(session, testName, testsList, questionTiming));
    EXPECT_EQ(testName, QStringLiteral("Demo: General Knowledge"));
    EXPECT_TRUE(testsList.isEmpty());  // the demo asks every subtest: nothing to choose
    EXPECT_FALSE(questionTiming);

    // A second Monitor is refused without touching the port.
    auto second = start(serviceArguments());
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_TRUE(
        second->readAllStandardError().contains("Another Quilvex System Monitor is running"));
    EXPECT_TRUE(service.infTest(session, testName, testsList, questionTiming));

    monitor->terminate();  // SIGTERM
    ASSERT_TRUE(monitor->waitForFinished(30000));
    EXPECT_EQ(monitor->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(monitor->exitCode(), 0);
    const QString log = monitorLog();
    EXPECT_GT(log.indexOf(QStringLiteral("Server stopped")),
              log.indexOf(QStringLiteral("Server started")))
        << log.toStdString();
    const QByteArray journal = monitor->errorOutput();
    EXPECT_TRUE(journal.contains("Server started")) << journal.toStdString();  // the journal too
    EXPECT_TRUE(journal.contains("Server stopped")) << journal.toStdString();

    // The ports were written back as configured: port 0 (not the one the system chose,
    // so that the next start asks again), Settings without Port.
    const QString store = readText(machineStore());
    EXPECT_TRUE(store.contains(QStringLiteral("Monitor\\Socket\\0]\n\"Port\"=\"0\"")))
        << store.toStdString();
    EXPECT_TRUE(
        store.contains(QStringLiteral("Monitor\\Socket\\Settings]\n\"ShowHost\"=\"0\"\n"
                                      "\"RegisteredOnly\"=\"1\"\n")))
        << store.toStdString();
}

TEST_F(MonitorProcessTest, NoPortOpensBeforeTheTestIsLoaded) {
    writeStore();
    auto monitor =
        start({QStringLiteral("--service"), root_.filePath(QStringLiteral("missing.qxa"))});
    ASSERT_TRUE(monitor->waitForFinished(15000));
    EXPECT_EQ(monitor->exitCode(), 1);
    EXPECT_TRUE(errorsLog().contains(QStringLiteral("The Monitor cannot start")))
        << errorsLog().toStdString();
    EXPECT_FALSE(monitorLog().contains(QStringLiteral("Server started")));
    EXPECT_FALSE(monitor->errorOutput().contains("Listening on port"));
}

TEST_F(MonitorProcessTest, APortInUseIsReportedAndWithNoOtherPortTheServiceFails) {
    QTcpServer blocker;
    ASSERT_TRUE(blocker.listen(QHostAddress::Any, 0));
    writeStore(blocker.serverPort());
    auto monitor = start(serviceArguments());
    ASSERT_TRUE(monitor->waitForFinished(15000));
    EXPECT_EQ(monitor->exitCode(), 1);
    EXPECT_TRUE(errorsLog().contains(
        QStringLiteral("Error opening port %1 with error: ").arg(blocker.serverPort())))
        << errorsLog().toStdString();
}

TEST_F(MonitorProcessTest, InstallWritesAUnitThatRunsThisProgramWithItsStore) {
    const QString units = root_.filePath(QStringLiteral("units"));
    ASSERT_TRUE(QDir().mkpath(units));
    auto install = start({QStringLiteral("/INSTALL"), QStringLiteral("--unit-dir"), units});
    ASSERT_TRUE(install->waitForFinished(15000));
    EXPECT_EQ(install->exitCode(), 0) << install->readAllStandardError().toStdString();
    EXPECT_TRUE(install->readAllStandardOutput().contains("systemctl enable --now"));
    const QString unit = readText(units + QStringLiteral("/quilvex-monitor.service"));
    const QString program = QFileInfo(QStringLiteral(QX_MONITOR_PROGRAM)).absoluteFilePath();
    EXPECT_TRUE(unit.contains(QStringLiteral("ExecStart=\"%1\" --service\n").arg(program)))
        << unit.toStdString();
    EXPECT_TRUE(unit.contains(
        QStringLiteral("Environment=\"QUILVEX_MACHINE_STORE=%1\"\n").arg(machineStore())))
        << unit.toStdString();

    auto uninstall = start({QStringLiteral("-uninstall"), QStringLiteral("--unit-dir"), units});
    ASSERT_TRUE(uninstall->waitForFinished(15000));
    EXPECT_EQ(uninstall->exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(units + QStringLiteral("/quilvex-monitor.service")));
}

}  // namespace
}  // namespace qx::monitor
