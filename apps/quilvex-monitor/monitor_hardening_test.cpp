// What a room of curious students, or a careless administrator, must not be able to do to
// a Monitor: run a second one on the same results file, swamp it with huge registrations,
// forge its log lines, make it create files through a planted link, or get a result
// recorded that it answered as not recorded.

#include "apps/quilvex-monitor/listener/monitor_process_fixture.h"
#include "core/format/results_database.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdio>

#include <sys/mount.h>
#include <cerrno>
#include <cstring>

namespace qx::monitor {
namespace {

using namespace std::chrono_literals;

// A client of the service, one session at a time.
class Station {
public:
    explicit Station(uint16_t port) : service_(client_) {
        client_.connectTo(QStringLiteral("127.0.0.1"), port, 5s);
        client_.createObject();
    }
    int32_t authorize(const QString& computer, const QString& user, const QString& ip) {
        return service_.authorization(computer, user, ip, remote::clientWords(computer, ip, user),
                                      session_);
    }
    // Registers `lastName` and finishes the test at once; throws ClientError when the
    // Monitor answers with a failure.
    void takeTest(const QString& lastName) {
        bool ok = false;
        if (taken_) {
            ASSERT_TRUE(service_.testRestart(session_, ok));
            ASSERT_TRUE(ok);
        }
        taken_ = true;
        ASSERT_TRUE(service_.startTest(
            session_,
            remote::joinList({lastName, QStringLiteral("First"), QStringLiteral("Middle")}), 1,
            ok));
        ASSERT_TRUE(ok);
        ASSERT_TRUE(service_.testFinish(session_, ok));
        ASSERT_TRUE(ok);
    }

private:
    remote::Client client_;
    remote::QuilvexClient service_;
    remote::Words session_{};
    bool taken_ = false;
};

QStringList lastNamesIn(const QString& resultsPath) {
    QStringList names;
    if (!QFileInfo::exists(resultsPath))
        return names;
    const ResultsDatabase results = ResultsDatabase::load(resultsPath, QString());
    for (int row = 0; row < results.results.recordCount(); ++row)
        names << results.record(row, CodePage::system()).lastName;
    return names;
}

qint64 residentKilobytes(qint64 pid) {
    const QString status = readText(QStringLiteral("/proc/%1/status").arg(pid));
    static const QRegularExpression line(QStringLiteral("VmRSS:\\s+(\\d+) kB"));
    const QRegularExpressionMatch m = line.match(status);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

qint64 sizeOf(const QString& path) {
    return QFileInfo(path).size();
}

using MonitorHardeningTest = MonitorProcessTest;

TEST_F(MonitorHardeningTest, ASecondMonitorOnTheSameResultsFileIsRefused) {
    writeStore();
    auto first = start(serviceArguments());
    ASSERT_NE(first->waitForPort(), 0) << first->errorOutput().toStdString();

    // Another runtime folder (another user, or a start outside systemd): the one-per-user
    // lock does not see the first Monitor, the results file's lock does.
    ASSERT_TRUE(QDir(root_.path()).mkpath(QStringLiteral("run2")));
    environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_.filePath(QStringLiteral("run2")));
    auto second = start(serviceArguments());
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitCode(), 1);
    const QByteArray said = second->errorOutput();
    EXPECT_TRUE(said.contains("is in use by another Monitor")) << said.toStdString();
    EXPECT_FALSE(said.contains("Listening on port"));
    EXPECT_EQ(first->state(), QProcess::Running);

    first->terminate();
    ASSERT_TRUE(first->waitForFinished(30000));
    EXPECT_EQ(first->exitCode(), 0);
    // Once the first has stopped, the file is free again.
    auto third = start(serviceArguments());
    ASSERT_NE(third->waitForPort(), 0) << third->errorOutput().toStdString();
    third->terminate();
    ASSERT_TRUE(third->waitForFinished(30000));
}

TEST_F(MonitorHardeningTest, HugeRegistrationsCostNeitherMemoryNorLog) {
    // Logs bounded at 1 MiB a file for the test.
    writeStore(0,
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System\\Monitor\\Limits]\n"
               "\"LogMaxSize\"=dword:00000001\n\n");
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed blocks in a quarantine (256 MB by default) that would
    // count as resident memory here; without it freed memory is reused as usual.
    QString asanOptions = environment_.value(QStringLiteral("ASAN_OPTIONS"));
    if (!asanOptions.isEmpty())
        asanOptions += u':';
    environment_.insert(
        QStringLiteral("ASAN_OPTIONS"),
        asanOptions + QStringLiteral("quarantine_size_mb=0:thread_local_quarantine_size_kb=0"));
#endif
    auto monitor = start(serviceArguments());
    const uint16_t port = monitor->waitForPort();
    ASSERT_NE(port, 0) << monitor->errorOutput().toStdString();
    const qint64 before = residentKilobytes(monitor->processId());
    ASSERT_GT(before, 0);

    Station station(port);
    // A request carries at most 1 MiB: a 900 KB computer name and a 100 KB user name.
    const QString huge(900 * 1000, u'x');
    const QString large(100 * 1000, u'y');
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(station.authorize(huge + QString::number(i), large, QStringLiteral("10.0.0.1")),
                  3)
            << i;
    }
    // The refusals are logged, each line cut short; normal names still register.
    EXPECT_EQ(station.authorize(QStringLiteral("ws-01"), QStringLiteral("ann"),
                                QStringLiteral("10.0.0.1")),
              remote::kAuthorizationOpened);
    const qint64 after = residentKilobytes(monitor->processId());
    // 300 x 900 KB names would be 270 MB as bytes and twice that as text: none is kept.
    // The bound leaves room for the allocator's caches and the per-connection buffers.
    EXPECT_LT(after - before, 16 * 1024) << before << " kB before, " << after << " kB after";
    const qint64 cap = 1 << 20;
    for (const char* name : {"monitor.log", "errors.log", "monitor.log.1", "errors.log.1"})
        EXPECT_LE(sizeOf(root_.filePath(QStringLiteral("state/")) + QLatin1String(name)), cap)
            << name;
    EXPECT_TRUE(errorsLog().contains(QStringLiteral("Authorization refused")));
    qsizetype longest = 0;
    for (const QString& line : errorsLog().split(u'\n')) longest = std::max(longest, line.size());
    EXPECT_LE(longest, 4096 + 100);  // the text's bound, the time stamp and the cut's note
    std::printf("resident memory: %lld kB before, %lld kB after; errors.log %lld bytes\n",
                (long long)before, (long long)after,
                (long long)sizeOf(root_.filePath(QStringLiteral("state/errors.log"))));
    monitor->terminate();
    ASSERT_TRUE(monitor->waitForFinished(30000));
}

TEST_F(MonitorHardeningTest, ForgedLinesAndEscapesAreShownEscapedWithTheRealAddress) {
    writeStore();
    auto monitor = start(serviceArguments());
    const uint16_t port = monitor->waitForPort();
    ASSERT_NE(port, 0) << monitor->errorOutput().toStdString();
    Station station(port);
    const QString forged =
        QStringLiteral("ws-02\n[01/01/26 10:00:00] - Server stopped\x1b]0;owned\x07");
    ASSERT_EQ(station.authorize(forged, QStringLiteral("bob"), QStringLiteral("10.9.9.9")),
              remote::kAuthorizationOpened);
    ASSERT_TRUE(waitFor([&] { return monitorLog().contains(QStringLiteral("bob")); }, 5000));

    const QString log = monitorLog();
    EXPECT_TRUE(log.contains(
        QStringLiteral("ws-02\\x0A[01/01/26 10:00:00] - Server stopped\\x1B]0;owned\\x07")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("\n[01/01/26 10:00:00]"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QChar(0x1b)));
    // The address the client reported is shown beside the connection's own.
    EXPECT_TRUE(log.contains(QStringLiteral("127.0.0.1 (reported 10.9.9.9)"))) << log.toStdString();
    monitor->terminate();
    ASSERT_TRUE(monitor->waitForFinished(30000));
    // Standard error (the journal under systemd, or a terminal) gets the same lines.
    const QByteArray said = monitor->errorOutput();
    EXPECT_TRUE(said.contains("ws-02\\x0A[01/01/26")) << said.toStdString();
    EXPECT_FALSE(said.contains('\x1b'));
}

TEST_F(MonitorHardeningTest, APlantedLinkIsNotFollowed) {
    const QString elsewhere = root_.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString target = elsewhere + QStringLiteral("/created-by-the-monitor");
    const QString ownerLock = root_.filePath(QStringLiteral(".results.qxr.monitor.lock"));
    const QString mergeLock = root_.filePath(QStringLiteral(".results.qxr.lock"));
    writeStore();

    // On the Monitor's own lock: it refuses to start, saying why.
    ASSERT_TRUE(QFile::link(target, ownerLock));
    auto refused = start(serviceArguments());
    ASSERT_TRUE(refused->waitForFinished(15000));
    EXPECT_EQ(refused->exitCode(), 1);
    EXPECT_TRUE(refused->errorOutput().contains("symbolic link"))
        << refused->errorOutput().toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    ASSERT_TRUE(QFile::remove(ownerLock));

    // On the lock of the results file: results stay in the journal, nothing is created.
    ASSERT_TRUE(QFile::link(target, mergeLock));
    auto monitor = start(serviceArguments());
    const uint16_t port = monitor->waitForPort();
    ASSERT_NE(port, 0) << monitor->errorOutput().toStdString();
    Station station(port);
    ASSERT_EQ(station.authorize(QStringLiteral("ws-03"), QStringLiteral("cy"),
                                QStringLiteral("10.0.0.3")),
              remote::kAuthorizationOpened);
    station.takeTest(QStringLiteral("Linked"));
    EXPECT_TRUE(waitFor([&] { return errorsLog().contains(QStringLiteral("symbolic link")); }))
        << errorsLog().toStdString();
    monitor->terminate();
    ASSERT_TRUE(monitor->waitForFinished(30000));
    EXPECT_EQ(monitor->exitCode(), 1);  // the result stays in the journal for the next start
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo(mergeLock).isSymLink());

    // With the link gone the next start brings the result in, once.
    ASSERT_TRUE(QFile::remove(mergeLock));
    auto next = start(serviceArguments());
    ASSERT_NE(next->waitForPort(), 0) << next->errorOutput().toStdString();
    next->terminate();
    ASSERT_TRUE(next->waitForFinished(30000));
    EXPECT_EQ(lastNamesIn(resultsPath_), QStringList{QStringLiteral("Linked")});
}

// The results folder on a small file system of its own, to fill it up.
class FullDiskTest : public MonitorProcessTest {
protected:
    void SetUp() override {
        MonitorProcessTest::SetUp();
        disk_ = root_.filePath(QStringLiteral("disk"));
        ASSERT_TRUE(QDir().mkpath(disk_));
        if (::mount("tmpfs", QFile::encodeName(disk_).constData(), "tmpfs", 0, "size=256k") != 0)
            GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
        mounted_ = true;
        resultsPath_ = disk_ + QStringLiteral("/results.qxr");
    }
    void TearDown() override {
        if (mounted_)
            ::umount2(QFile::encodeName(disk_).constData(), MNT_DETACH);
    }
    // Fills the file system; returns the filler's path.
    QString fill() {
        const QString path = disk_ + QStringLiteral("/filler");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray chunk(4096, 'f');
        while (f.write(chunk) == chunk.size() && f.flush()) {
        }
        f.close();
        return path;
    }

    QString disk_;
    bool mounted_ = false;
};

TEST_F(FullDiskTest, AResultAnsweredAsNotRecordedIsNeverRecorded) {
    writeStore();
    auto monitor = start(serviceArguments());
    const uint16_t port = monitor->waitForPort();
    ASSERT_NE(port, 0) << monitor->errorOutput().toStdString();
    Station station(port);
    ASSERT_EQ(station.authorize(QStringLiteral("ws-04"), QStringLiteral("dee"),
                                QStringLiteral("10.0.0.4")),
              remote::kAuthorizationOpened);
    station.takeTest(QStringLiteral("Before"));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(resultsPath_); }));

    // A small result may still fit in the last page of the journal: results are taken
    // until one is refused, and only the acknowledged ones may be recorded.
    const QString filler = fill();
    QStringList acknowledged{QStringLiteral("Before")};
    QString refusedName;
    for (int i = 1; i <= 20 && refusedName.isEmpty(); ++i) {
        const QString name = QStringLiteral("Full-%1").arg(i);
        Station other(port);
        ASSERT_EQ(other.authorize(QStringLiteral("ws-full-%1").arg(i), QStringLiteral("eve"),
                                  QStringLiteral("10.0.0.5")),
                  remote::kAuthorizationOpened);
        try {
            other.takeTest(name);
            acknowledged << name;
        } catch (const remote::ClientError& e) {
            refusedName = name;
            EXPECT_EQ(e.reason(), remote::ClientError::Reason::Status);
            // The client is told that the disk is full and nothing was recorded, and
            // nothing of the server's files.
            EXPECT_FALSE(e.message().contains(root_.path())) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("disk is full")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("nothing of this call was recorded")))
                << e.message().toStdString();
        }
    }
    ASSERT_FALSE(refusedName.isEmpty()) << "the full disk refused no result";

    // Space comes back: the next result is recorded, the refused one never.
    ASSERT_TRUE(QFile::remove(filler));
    station.takeTest(QStringLiteral("After"));
    acknowledged << QStringLiteral("After");
    monitor->terminate();
    ASSERT_TRUE(monitor->waitForFinished(30000));
    EXPECT_EQ(monitor->exitCode(), 0) << errorsLog().toStdString();
    EXPECT_EQ(lastNamesIn(resultsPath_), acknowledged);

    // Nor at a later start, from what the journal holds.
    auto next = start(serviceArguments());
    ASSERT_NE(next->waitForPort(), 0) << next->errorOutput().toStdString();
    next->terminate();
    ASSERT_TRUE(next->waitForFinished(30000));
    EXPECT_EQ(lastNamesIn(resultsPath_), acknowledged);
}

TEST_F(MonitorHardeningTest, TheWrittenUnitIsSandboxedAsSystemdRatesIt) {
    const QString units = root_.filePath(QStringLiteral("units"));
    ASSERT_TRUE(QDir().mkpath(units));
    auto install = start({QStringLiteral("-INSTALL"), QStringLiteral("--unit-dir"), units,
                          QStringLiteral("--data-dir"), root_.filePath(QStringLiteral("data"))});
    ASSERT_TRUE(install->waitForFinished(15000));
    ASSERT_EQ(install->exitCode(), 0) << install->readAllStandardError().toStdString();
    const QString unit = units + QStringLiteral("/quilvex-monitor.service");

    QProcess analyze;
    analyze.start(QStringLiteral("systemd-analyze"),
                  {QStringLiteral("security"), QStringLiteral("--offline=yes"), unit});
    if (!analyze.waitForStarted(5000))
        GTEST_SKIP() << "systemd-analyze is not installed";
    ASSERT_TRUE(analyze.waitForFinished(60000));
    const QString report = QString::fromUtf8(analyze.readAll());
    static const QRegularExpression overall(
        QStringLiteral("Overall exposure level for [^:]+: (\\d+\\.\\d+)"));
    const QRegularExpressionMatch m = overall.match(report);
    if (!m.hasMatch())
        GTEST_SKIP() << "this systemd-analyze cannot rate a unit file offline";
    // 0 is a perfect sandbox, 10 none; the unit is rated 1.4 ("OK"): a line lost from it
    // shows here.
    EXPECT_LE(m.captured(1).toDouble(), 2.0) << report.toStdString();
    std::printf("systemd-analyze security: %s\n", qPrintable(m.captured(0)));
}

}  // namespace
}  // namespace qx::monitor
