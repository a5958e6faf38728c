// quilvex-monitor with its window, as a process (offscreen): it serves a client, a
// second start brings it forward and ends, and on SIGTERM the window keeps its settings
// before the server stops.

#include "apps/quilvex-monitor/listener/monitor_process_fixture.h"

namespace qx::monitor {
namespace {

using namespace std::chrono_literals;

TEST_F(MonitorProcessTest, TheWindowedMonitorServesComesForwardAndKeepsItsSettings) {
    writeStore();
    environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QStringList arguments = {testPath_, resultsPath_};
    auto monitor = start(arguments);
    const uint16_t port = monitor->waitForPort();
    ASSERT_NE(port, 0) << monitor->errorOutput().toStdString();
    EXPECT_FALSE(monitor->errorOutput().contains("without a window"))
        << monitor->errorOutput().toStdString();

    remote::Client client;
    client.connectTo(QStringLiteral("127.0.0.1"), port, 5s);
    client.createObject();
    remote::QuilvexClient service(client);
    const QString computer = QStringLiteral("ws-02"), user = QStringLiteral("learner"),
                  ip = QStringLiteral("10.0.0.22");
    remote::Words session{};
    ASSERT_EQ(
        service.authorization(computer, user, ip, remote::clientWords(computer, ip, user), session),
        remote::kAuthorizationOpened);

    // A second start from the desktop hands over to the running window and ends well.
    auto second = start(arguments);
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAllStandardError().contains("asked to come to the front"));

    // A stop signal closes the window without its question, though a client is connected.
    monitor->terminate();
    ASSERT_TRUE(monitor->waitForFinished(30000));
    EXPECT_EQ(monitor->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(monitor->exitCode(), 0);
    EXPECT_TRUE(monitorLog().contains(QStringLiteral("Server stopped")));
    const QString settings = readText(root_.filePath(QStringLiteral("home/user.reg")));
    EXPECT_TRUE(settings.contains(QStringLiteral("Monitor\\Settings]"))) << settings.toStdString();
    EXPECT_TRUE(settings.contains(QStringLiteral("\"BlockedCount\"=dword:00000000")))
        << settings.toStdString();
    EXPECT_TRUE(settings.contains(QStringLiteral("\"GridSize20\"="))) << settings.toStdString();
}

}  // namespace
}  // namespace qx::monitor
