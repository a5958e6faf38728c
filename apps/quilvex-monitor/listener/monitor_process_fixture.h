#pragma once
// quilvex-monitor as a process for tests: a temporary store, state and runtime folder,
// the demo test, a free port, and helpers to start the program and read its logs.

#include "remote/client.h"
#include "remote/identity.h"
#include "remote/quilvex_client.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

namespace qx::monitor {

inline QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

inline bool waitFor(const std::function<bool()>& done, int limitMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// "Server started" is logged before the ports open: wait until the port takes a connection.
inline bool listening(uint16_t port, int limitMs = 20000) {
    return waitFor(
        [port] {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), port);
            return probe.waitForConnected(200);
        },
        limitMs);
}

inline uint16_t freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

class MonitorProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        for (const char* folder : {"state", "run", "etc", "home"})
            ASSERT_TRUE(QDir(root_.path()).mkpath(QLatin1String(folder)));
        testPath_ = root_.filePath(QStringLiteral("test.qxa"));
        resultsPath_ = root_.filePath(QStringLiteral("results.qxr"));
        QProcess qxtool;
        qxtool.start(QStringLiteral(QX_QXTOOL_PROGRAM),
                     {QStringLiteral("import-json"),
                      QStringLiteral(QX_SOURCE_DIR "/demo/demo_test.json"), testPath_});
        ASSERT_TRUE(qxtool.waitForFinished(30000));
        ASSERT_EQ(qxtool.exitCode(), 0) << qxtool.readAllStandardError().toStdString();

        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("QUILVEX_MACHINE_STORE"), machineStore());
        environment_.insert(QStringLiteral("QUILVEX_USER_STORE"),
                            root_.filePath(QStringLiteral("home/user.reg")));
        environment_.insert(QStringLiteral("STATE_DIRECTORY"),
                            root_.filePath(QStringLiteral("state")));
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                            root_.filePath(QStringLiteral("run")));
        environment_.remove(QStringLiteral("RUNTIME_DIRECTORY"));
        environment_.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    }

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
        f.write(
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System]\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System\\Monitor\\Socket\\Settings]\n"
            "\"Port\"=\"" +
            QByteArray::number(port) + "\"\n\n");
    }

    std::unique_ptr<QProcess> start(const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment_);
        process->start(QStringLiteral(QX_MONITOR_PROGRAM), arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }
    QStringList serviceArguments() const {
        return {QStringLiteral("--service"), testPath_, resultsPath_};
    }

    QTemporaryDir root_;
    QString testPath_;
    QString resultsPath_;
    QProcessEnvironment environment_;
};

}  // namespace qx::monitor
