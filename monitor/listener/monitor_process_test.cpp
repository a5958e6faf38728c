// quilvex-monitor as a process: started headless on a temporary store and a free port,
// answering a client, refusing a second start, stopping on SIGTERM.

#include "remote/client.h"
#include "remote/identity.h"
#include "remote/quilvex_client.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

namespace qx::monitor {
namespace {

using namespace std::chrono_literals;

// Returns an empty string both when the file is missing and when it is empty, so a caller polling
// a log that does not exist yet simply sees no match.
QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Polls `done` every 20 ms until it holds or more than `limitMs` have passed; with the default
// 20000 ms that is about a thousand tries. The result tells whether the condition was met, so
// callers can put it in an ASSERT and attach diagnostics.
bool waitFor(const std::function<bool()>& done, int limitMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Listening on port 0 lets the system choose an unused port. The probe closes when it goes out of
// scope, so the number is free for the monitor to take.
uint16_t freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

class MonitorProcessTest : public ::testing::Test {
protected:
    // Every path the child process uses is placed under the temporary root, so each test starts
    // with an empty state folder, runtime folder and stores, and leaves nothing behind.
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        for (const char* folder : {"state", "run", "etc", "home"})
            ASSERT_TRUE(QDir(root_.path()).mkpath(QLatin1String(folder)));
        testPath_ = root_.filePath(QStringLiteral("test.qxa"));
        resultsPath_ = root_.filePath(QStringLiteral("results.qxr"));
        // The monitor needs a test file to load, and the demo JSON is converted into one by the
        // tool. A failed import stops the test and shows the tool's stderr.
        QProcess qxtool;
        qxtool.start(QStringLiteral(QX_QXTOOL_PROGRAM),
                     {QStringLiteral("import-json"),
                      QStringLiteral(QX_SOURCE_DIR "/demo/demo_test.json"), testPath_});
        ASSERT_TRUE(qxtool.waitForFinished(30000));
        ASSERT_EQ(qxtool.exitCode(), 0) << qxtool.readAllStandardError().toStdString();

        // Starting from the system environment keeps what the child needs to run. The variables
        // below redirect its machine and user stores, its state folder and its runtime folder into
        // the root.
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("QUILVEX_MACHINE_STORE"), machineStore());
        environment_.insert(QStringLiteral("QUILVEX_USER_STORE"),
                            root_.filePath(QStringLiteral("home/user.reg")));
        environment_.insert(QStringLiteral("STATE_DIRECTORY"),
                            root_.filePath(QStringLiteral("state")));
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                            root_.filePath(QStringLiteral("run")));
        // An inherited RUNTIME_DIRECTORY is dropped, so only the runtime folder set above reaches
        // the child.
        environment_.remove(QStringLiteral("RUNTIME_DIRECTORY"));
        environment_.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    }

    // One path serves writeStore, the unit check in the install test and the write-back check
    // after shutdown.
    QString machineStore() const { return root_.filePath(QStringLiteral("etc/machine.reg")); }
    QString monitorLog() const {
        return readText(root_.filePath(QStringLiteral("state/monitor.log")));
    }
    QString errorsLog() const {
        return readText(root_.filePath(QStringLiteral("state/errors.log")));
    }

    // The machine hive with one port in `Settings`.
    void writeStore(uint16_t port) {
        QFile f(machineStore());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A registry export whose Settings key holds only the port, as a string. For port 40123
        // the value line reads "Port"="40123".
        f.write(
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System]\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System\\Monitor\\Socket\\Settings]\n"
            "\"Port\"=\"" +
            QByteArray::number(port) + "\"\n\n");
    }

    // EXPECT is used rather than ASSERT because gtest's fatal assertions work only in functions
    // returning void. A process that failed to start is still returned, and the caller's waits
    // then fail.
    std::unique_ptr<QProcess> start(const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment_);
        process->start(QStringLiteral(QX_MONITOR_PROGRAM), arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }
    // The service form: --service followed by the test file and the results file prepared in
    // SetUp.
    QStringList serviceArguments() const {
        return {QStringLiteral("--service"), testPath_, resultsPath_};
    }

    QTemporaryDir root_;
    QString testPath_;
    QString resultsPath_;
    QProcessEnvironment environment_;
};

TEST_F(MonitorProcessTest, ServesAClientRefusesASecondStartAndStopsOnSigterm) {
    const uint16_t port = freePort();
    writeStore(port);
    // Readiness is judged from monitor.log, because the port serves clients once "Server started"
    // is logged. If that line never appears, the child's stderr is shown.
    auto monitor = start(serviceArguments());
    ASSERT_TRUE(waitFor([&] { return monitorLog().contains(QStringLiteral("Server started")); }))
        << monitor->readAllStandardError().toStdString();

    // The client connects to the port written into the store. authorization must return
    // kAuthorizationOpened and fill `session`, which each infTest call then uses.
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
    // Starts true, so the EXPECT_FALSE below proves that infTest wrote the value.
    bool questionTiming = true;
    EXPECT_TRUE(service.infTest(session, testName, testsList, questionTiming));
    EXPECT_EQ(testName, QStringLiteral("Demo: General Knowledge"));
    EXPECT_TRUE(testsList.isEmpty());  // the demo asks every subtest: nothing to choose
    EXPECT_FALSE(questionTiming);

    // A second Monitor is refused without touching the port.
    auto second = start(serviceArguments());
    // The second instance must exit with code 1 and print its message. The same session must still
    // work on the first instance afterwards.
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_TRUE(
        second->readAllStandardError().contains("Another Quilvex System Monitor is running"));
    EXPECT_TRUE(service.infTest(session, testName, testsList, questionTiming));

    // A normal exit with code 0 shows that the signal led to an orderly stop rather than a kill.
    monitor->terminate();  // SIGTERM
    ASSERT_TRUE(monitor->waitForFinished(30000));
    EXPECT_EQ(monitor->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(monitor->exitCode(), 0);
    const QString log = monitorLog();
    // indexOf returns -1 for a missing line, so this holds only when "Server stopped" is present
    // and comes after "Server started".
    EXPECT_GT(log.indexOf(QStringLiteral("Server stopped")),
              log.indexOf(QStringLiteral("Server started")))
        << log.toStdString();
    const QByteArray journal = monitor->readAllStandardError();
    EXPECT_TRUE(journal.contains("Server started")) << journal.toStdString();  // the journal too
    EXPECT_TRUE(journal.contains("Server stopped")) << journal.toStdString();

    // The ports were written back: one subkey for the port, Settings without Port.
    const QString store = readText(machineStore());
    // For port 40123 this looks for a key ending "Monitor\Socket\40123]" followed by
    // "Port"="40123". Settings must then keep ShowHost and RegisteredOnly but no Port.
    EXPECT_TRUE(store.contains(QStringLiteral("Monitor\\Socket\\%1]\n\"Port\"=\"%1\"").arg(port)))
        << store.toStdString();
    EXPECT_TRUE(
        store.contains(QStringLiteral("Monitor\\Socket\\Settings]\n\"ShowHost\"=\"0\"\n"
                                      "\"RegisteredOnly\"=\"1\"\n")))
        << store.toStdString();
}

TEST_F(MonitorProcessTest, NoPortOpensBeforeTheTestIsLoaded) {
    const uint16_t port = freePort();
    writeStore(port);
    // The test file does not exist, so loading fails. The monitor must exit with code 1 and log
    // its error to errors.log, and neither the log nor stderr may show that a port was opened.
    auto monitor =
        start({QStringLiteral("--service"), root_.filePath(QStringLiteral("missing.qxa"))});
    ASSERT_TRUE(monitor->waitForFinished(15000));
    EXPECT_EQ(monitor->exitCode(), 1);
    EXPECT_TRUE(errorsLog().contains(QStringLiteral("The Monitor cannot start")))
        << errorsLog().toStdString();
    EXPECT_FALSE(monitorLog().contains(QStringLiteral("Server started")));
    EXPECT_FALSE(monitor->readAllStandardError().contains("Listening on port"));
}

TEST_F(MonitorProcessTest, APortInUseIsReportedAndWithNoOtherPortTheServiceFails) {
    // The blocker holds the store's only port for the whole test, so the monitor must fail with
    // code 1 and name that port in errors.log.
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
    // /INSTALL with --unit-dir writes the unit into the temporary folder, and stdout must say how
    // to enable it.
    auto install = start({QStringLiteral("/INSTALL"), QStringLiteral("--unit-dir"), units});
    ASSERT_TRUE(install->waitForFinished(15000));
    EXPECT_EQ(install->exitCode(), 0) << install->readAllStandardError().toStdString();
    EXPECT_TRUE(install->readAllStandardOutput().contains("systemctl enable --now"));
    const QString unit = readText(units + QStringLiteral("/quilvex-monitor.service"));
    // The unit must run the program by its absolute, quoted path. It must also carry the machine
    // store from the test's environment, so the service uses the same store.
    const QString program = QFileInfo(QStringLiteral(QX_MONITOR_PROGRAM)).absoluteFilePath();
    EXPECT_TRUE(unit.contains(QStringLiteral("ExecStart=\"%1\" --service\n").arg(program)))
        << unit.toStdString();
    EXPECT_TRUE(unit.contains(
        QStringLiteral("Environment=\"QUILVEX_MACHINE_STORE=%1\"\n").arg(machineStore())))
        << unit.toStdString();

    // The lowercase dash form is accepted for uninstall, and it must remove the unit file written
    // above.
    auto uninstall = start({QStringLiteral("-uninstall"), QStringLiteral("--unit-dir"), units});
    ASSERT_TRUE(uninstall->waitForFinished(15000));
    EXPECT_EQ(uninstall->exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(units + QStringLiteral("/quilvex-monitor.service")));
}

}  // namespace
}  // namespace qx::monitor
