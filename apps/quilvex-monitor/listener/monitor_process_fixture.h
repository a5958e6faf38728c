#pragma once
// quilvex-monitor as a process for tests: a temporary store, state and runtime folder,
// the demo test, and helpers to start the program and read its logs. The Monitor is
// started on port 0 and the test reads the port the system chose from its standard
// error: a port picked beforehand could be taken by another test before the Monitor
// binds it.

#include "remote/client.h"
#include "remote/identity.h"
#include "remote/quilvex_client.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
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

// A started Monitor that keeps what it wrote to standard error, so that waiting for one
// line does not lose the lines a test looks at later.
class MonitorProcess : public QProcess {
public:
    // Everything written to standard error so far.
    QByteArray errorOutput() {
        output_ += readAllStandardError();
        return output_;
    }

    // The port of the first "Listening on port N" line, once the Monitor has written it
    // (it does so after the port is open); 0 when the Monitor ended or `limitMs` passed
    // first.
    uint16_t waitForPort(int limitMs = 20000) {
        static const QRegularExpression line(QStringLiteral("Listening on port (\\d+)"));
        uint16_t port = 0;
        waitFor(
            [&] {
                const bool ended = state() == QProcess::NotRunning;
                if (!ended)
                    waitForReadyRead(50);
                const QRegularExpressionMatch m = line.match(QString::fromUtf8(errorOutput()));
                if (m.hasMatch())
                    port = uint16_t(m.captured(1).toUInt());
                return port != 0 || ended;
            },
            limitMs);
        return port;
    }

private:
    QByteArray output_;
};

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

    // The machine hive with one port in `Settings`; 0, any free port, unless a test needs
    // a given one.
    // `extra`: further keys in the store's text form, appended as they are.
    void writeStore(uint16_t port = 0, const QByteArray& extra = {}) {
        QFile f(machineStore());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System]\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System\\Monitor\\Socket\\Settings]\n"
            "\"Port\"=\"" +
            QByteArray::number(port) + "\"\n\n" + extra);
    }

    std::unique_ptr<MonitorProcess> start(const QStringList& arguments) {
        auto process = std::make_unique<MonitorProcess>();
        process->setProcessEnvironment(environment_);
        process->setReadChannel(QProcess::StandardError);  // what waitForReadyRead waits for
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
