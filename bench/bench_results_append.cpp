// Appending one result to a results file of many results (200 000 by default), next to
// the least any append costs in this format: deciphering, inflating, deflating and
// enciphering that file's bytes once, in memory, with no parsing and no disk. Prints
// the best of several runs of each, their ratio, and the append's peak memory next to
// the size of the table stream.
//
//   bench_results_append [--records N] [--runs N] [--file PATH] [--whole]
//
// --file keeps the generated file at PATH (and reuses it when it is already there), for
// measuring other commands on it (qxtool results); --whole also times the full rewrite
// that appending used to be (load every record, append, save).

#include "core/base/codepage.h"
#include "core/base/file_io.h"
#include "core/format/results_database.h"
#include "core/format/stream_codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>

namespace {

const qx::CodePage& cp() {
    return qx::CodePage::get(1252);
}

// A result with an answer log of 20 entries, as a test of 20 questions leaves.
qx::ResultRecord result(int i) {
    qx::ResultRecord r;
    r.testDate = QDate(2022, 9, 1).addDays(i % 1200);
    r.lastName = QStringLiteral("Surname%1").arg(i);
    r.firstName = QStringLiteral("Name%1").arg(i % 97);
    r.teacher = QStringLiteral("Teacher %1").arg(i % 13);
    r.maxPoints = 40;
    r.pointsEarned = i % 41;
    r.questionsNum = 20;
    r.rightAnswers = i % 21;
    r.mark = 1 + i % 5;
    r.testSubject = QStringLiteral("Subject %1").arg(i % 7);
    for (int a = 1; a <= 20; ++a) {
        r.answers.push_back({a, a, (a * 10.0 + i % 30) / 86400,
                             QStringLiteral("%1+%2").arg(1 + (i + a) % 4).arg(1 + a % 3),
                             (i + a) % 3 ? 100 : 0, 1, QStringLiteral("Part %1").arg(a % 2)});
    }
    return r;
}

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Wall-clock and processor time of one run: on a machine others load, the processor
// time is the steadier figure.
struct Times {
    double wall = 1e300;
    double cpu = 1e300;
};

Times timeOnce(const std::function<void()>& op) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpuSeconds();
    op();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
            cpuSeconds() - c0};
}

Times bestOf(int runs, const std::function<void()>& op) {
    Times best;
    for (int i = 0; i < runs; ++i) {
        const Times t = timeOnce(op);
        best.wall = std::min(best.wall, t.wall);
        best.cpu = std::min(best.cpu, t.cpu);
    }
    return best;
}

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

long maxRssKiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

long currentRssKiB() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs `op` in a child process; returns its peak resident memory above what the child
// held just before, in MiB.
double peakAboveStartMiB(const std::function<void()>& op) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const long before = currentRssKiB();
        op();
        const double mib = double(maxRssKiB() - before) / 1024.0;
        _exit(write(fds[1], &mib, sizeof mib) == sizeof mib ? 0 : 1);
    }
    double mib = -1;
    if (read(fds[0], &mib, sizeof mib) != sizeof mib)
        mib = -1;
    waitpid(pid, nullptr, 0);
    close(fds[0]);
    close(fds[1]);
    return mib;
}

// The table stream's size, U, as the file states it.
qint64 streamSize(const QString& path) {
    QByteArray file = qx::readWholeFile(path);
    qx::decipherDatabase(file, QString(), QStringLiteral("the file"));
    qx::ByteReader r(file.constData(), file.size(), QStringLiteral("payload"));
    return qint64(r.getU64("U"));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int records = 200000, runs = 3;
    QString keep;
    bool whole = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--records") == 0 && i + 1 < argc)
            records = std::atoi(argv[++i]);
        else if (std::strcmp(a, "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(a, "--file") == 0 && i + 1 < argc)
            keep = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(a, "--whole") == 0)
            whole = true;
        else {
            std::fprintf(stderr,
                         "usage: bench_results_append [--records N] [--runs N] [--file PATH] "
                         "[--whole]\n");
            return 2;
        }
    }
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qx-bench-XXXXXX"));
    const QString path = keep.isEmpty() ? dir.filePath(QStringLiteral("QXResults.qxr")) : keep;
    if (!QFileInfo::exists(path)) {
        // Written by a child, so that the table it builds leaves no trace in this process.
        std::printf("writing %d results to %s ...\n", records, qPrintable(path));
        std::fflush(stdout);
        if (fork() == 0) {
            qx::ResultsDatabase db;
            for (int i = 0; i < records; ++i) db.append(result(i), cp());
            db.save(path, QString(), cp());
            _exit(0);
        }
        wait(nullptr);
    }
    const qint64 u = streamSize(path);
    const qint64 fileSize = QFileInfo(path).size();
    const double uMiB = double(u) / 1048576.0;
    std::printf("file %s: %.1f MiB on disk, table stream %.1f MiB\n", qPrintable(path),
                double(fileSize) / 1048576.0, uMiB);

    // Memory first, in children of a process that holds nothing large yet.
    const qx::ResultRecord one = result(records);
    const double appendPeak =
        peakAboveStartMiB([&] { qx::ResultsDatabase::appendToFile(path, QString(), one, cp()); });

    // The floor: the file's own bytes through the cipher and the codec, both ways.
    const QByteArray bytes = qx::readWholeFile(path);
    const Times floor = bestOf(runs, [&] {
        QByteArray work(bytes.constData(), bytes.size());
        const qx::DecipheredInfo info = qx::decipherDatabase(work, QString(), QStringLiteral("f"));
        qx::ByteReader r(work.constData(), work.size(), QStringLiteral("payload"));
        const qint64 size = qint64(r.getU64("U"));
        QByteArray stream = qx::inflateExact(r.current(), r.remaining(), size, r.offset());
        work = QByteArray();
        qx::PayloadWriter writer(QString(), info.name);
        const QByteArray out = writer.finishWithTableStream(stream.constData(), stream.size());
        if (out.size() < bytes.size() / 2)
            std::abort();  // not the same stream
    });
    const Times append =
        bestOf(runs, [&] { qx::ResultsDatabase::appendToFile(path, QString(), one, cp()); });

    std::printf("best of %d runs, load average %.2f on %ld processors\n", runs, loadAverage(),
                sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("floor (decipher, inflate, deflate, encipher)  %7.3f s wall  %7.3f s cpu\n",
                floor.wall, floor.cpu);
    std::printf(
        "append one result (read, lock, write, fsync)  %7.3f s wall  %7.3f s cpu   "
        "ratio %.2f wall, %.2f cpu (goal 1.5)\n",
        append.wall, append.cpu, append.wall / floor.wall, append.cpu / floor.cpu);
    std::printf("append peak above start %.1f MiB, table stream %.1f MiB   ratio %.2f (goal 2)\n",
                appendPeak, uMiB, appendPeak / uMiB);
    if (whole) {
        const double wholePeak = peakAboveStartMiB([&] {
            qx::ResultsDatabase db = qx::ResultsDatabase::load(path, QString(), cp());
            db.append(one, cp());
            db.save(path, QString(), cp());
        });
        const Times rewrite = timeOnce([&] {
            qx::ResultsDatabase db = qx::ResultsDatabase::load(path, QString(), cp());
            db.append(one, cp());
            db.save(path, QString(), cp());
        });
        std::printf(
            "whole rewrite (load, append, save)            %7.3f s wall  %7.3f s cpu   "
            "ratio %.2f wall, %.2f cpu; peak above start %.1f MiB\n",
            rewrite.wall, rewrite.cpu, rewrite.wall / floor.wall, rewrite.cpu / floor.cpu,
            wholePeak);
    }
    return 0;
}
