// Save and open of large databases, next to zlib level 1 plus OpenSSL's BF-CBC on the
// same table stream, and (with --peak-memory) the peak memory of each operation.

#include "openssl_bf.h"

#include "core/base/codepage.h"
#include "core/format/results_database.h"
#include "core/format/table_stream.h"
#include "core/format/test_database.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

// Every encode, decode and table stream in this file uses code page 1252.
const qx::CodePage& cp() {
    return qx::CodePage::get(1252);
}

// 1000 questions carrying 50 MB of blobs: rich text (compressible) and OLE-like
// binary objects (bytes of every value, so they take the UTF-8 text form).
qx::TestDatabase bigTest() {
    // The fixed seed makes every run build the same questions.
    std::mt19937 rng(42);
    qx::TestDatabase db;
    db.header.subject = QStringLiteral("Benchmark");
    db.header.subtests = {{true, QStringLiteral("All"), 0}};
    const char* words[] = {"river ", "mountain ", "\\b bold\\b0 ", "{\\i capital} ",
                           "\\par ", "ocean ",    "1848 "};
    for (int q = 0; q < 1000; ++q) {
        const int r = db.questions.appendRecord();
        // A fixed RTF header, followed by random words until the text reaches at least 20000
        // bytes.
        QByteArray rtf(
            "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 "
            "Arial;}}\\pard\\fs24 ");
        while (rtf.size() < 20000) rtf += words[rng() % 7];
        rtf += "\\par}";
        QByteArray ole(30000, '\0');
        for (auto& c : ole) c = char(rng() & 0xFF);
        // The first four bytes are overwritten with a fixed tag. The rest of the 30000 bytes stay
        // random.
        ole.replace(0, 4, "BDOC");
        db.questions.setValue(r, qx::qfield::container(0), qx::Value::bytes(rtf));
        db.questions.setValue(r, qx::qfield::container(1), qx::Value::bytes(ole));
        db.questions.setValue(r, qx::qfield::kPoints, qx::Value::integer(1 + q % 3));
        db.questions.setValue(r, qx::qfield::kACount, qx::Value::integer(4));
    }
    return db;
}

// 10 000 results with answer logs of 20 entries.
qx::ResultsDatabase bigResults() {
    qx::ResultsDatabase db;
    for (int i = 0; i < 10000; ++i) {
        qx::ResultRecord r;
        // Test dates cycle over 300 days.
        r.testDate = QDate(2026, 1, 1).addDays(i % 300);
        r.lastName = QStringLiteral("Surname%1").arg(i);
        r.firstName = QStringLiteral("Name");
        r.teacher = QStringLiteral("Teacher");
        r.maxPoints = 40;
        r.pointsEarned = i % 41;
        r.questionsNum = 20;
        r.rightAnswers = i % 21;
        r.mark = 1 + i % 5;
        r.testSubject = QStringLiteral("Benchmark subject");
        for (int a = 1; a <= 20; ++a)
            r.answers.push_back(
                {a, a, a * 10.0 / 86400, QStringLiteral("1+3"), 100, 1, QStringLiteral("All")});
        db.append(r, cp());
    }
    return db;
}

const qx::TestDatabase& testFixture() {
    // Built once, on the first call. The cost falls in the setup of the first benchmark that asks
    // for it, outside its timed loop.
    static qx::TestDatabase db = bigTest();
    return db;
}
const qx::ResultsDatabase& resultsFixture() {
    static qx::ResultsDatabase db = bigResults();
    return db;
}

QString tempPath(const char* name) {
    // A single directory serves the whole process, and the static QTemporaryDir removes it at
    // exit.
    static QTemporaryDir dir;
    return dir.filePath(QLatin1String(name));
}

void TestDatabase_Save(benchmark::State& state) {
    qx::TestDatabase db = testFixture();
    for (auto _ : state) db.save(tempPath("big.qxa"), QStringLiteral("pw"), cp());
}

void TestDatabase_Open(benchmark::State& state) {
    qx::TestDatabase db = testFixture();
    // The file is written once before the loop, so only load is timed.
    db.save(tempPath("big.qxa"), QStringLiteral("pw"), cp());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            qx::TestDatabase::load(tempPath("big.qxa"), QStringLiteral("pw"), cp()));
}

void ResultsDatabase_Save(benchmark::State& state) {
    const qx::ResultsDatabase& db = resultsFixture();
    for (auto _ : state) db.save(tempPath("big.qxr"), QStringLiteral("pw"), cp());
}

void ResultsDatabase_Open(benchmark::State& state) {
    resultsFixture().save(tempPath("big.qxr"), QStringLiteral("pw"), cp());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            qx::ResultsDatabase::load(tempPath("big.qxr"), QStringLiteral("pw"), cp()));
}

// The same work in memory, without the file system.
void TestDatabase_Encode(benchmark::State& state) {
    qx::TestDatabase db = testFixture();
    for (auto _ : state) benchmark::DoNotOptimize(db.encode(QStringLiteral("pw"), cp()));
}

void TestDatabase_Decode(benchmark::State& state) {
    qx::TestDatabase db = testFixture();
    const QByteArray file = db.encode(QStringLiteral("pw"), cp());
    for (auto _ : state)
        benchmark::DoNotOptimize(qx::TestDatabase::decode(file, QStringLiteral("pw"), cp()));
}

void ResultsDatabase_Encode(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(resultsFixture().encode(QStringLiteral("pw"), cp()));
}

void ResultsDatabase_Decode(benchmark::State& state) {
    const QByteArray file = resultsFixture().encode(QStringLiteral("pw"), cp());
    for (auto _ : state)
        benchmark::DoNotOptimize(qx::ResultsDatabase::decode(file, QStringLiteral("pw"), cp()));
}

// Sixteen bytes: the two given ones, and the rest zero-filled by aggregate initialisation.
const unsigned char kKey[16] = {'p', 'w'};

// zlib level 1 plus OpenSSL BF-CBC over the same table stream: the yardstick.
void Reference_CompressEncipher(benchmark::State& state, const QByteArray& stream) {
    for (auto _ : state) {
        uLongf len = compressBound(uLong(stream.size()));
        std::vector<unsigned char> out(len + 8);
        compress2(out.data(), &len, reinterpret_cast<const Bytef*>(stream.constData()),
                  uLong(stream.size()), 1);
        // This rounds len + 8 down to a multiple of 8, which gives the first multiple of 8 above
        // len. Example: len 13 gives 16, and len 16 gives 24. The result never exceeds the len + 8
        // bytes allocated.
        const int padded = int((len + 8) & ~uLongf(7));
        bench::opensslBfCbc(true, out.data(), padded, kKey);
        benchmark::DoNotOptimize(out.data());
    }
}

void Reference_DecipherInflate(benchmark::State& state, const QByteArray& stream) {
    // Compression and encipherment happen once, outside the timed loop.
    uLongf len = compressBound(uLong(stream.size()));
    std::vector<unsigned char> packed(len + 8);
    compress2(packed.data(), &len, reinterpret_cast<const Bytef*>(stream.constData()),
              uLong(stream.size()), 1);
    const int padded = int((len + 8) & ~uLongf(7));
    bench::opensslBfCbc(true, packed.data(), padded, kKey);
    std::vector<unsigned char> out(size_t(stream.size()));
    for (auto _ : state) {
        // A fresh copy on each pass, because deciphering in place would otherwise run over already
        // deciphered bytes.
        std::vector<unsigned char> work = packed;
        bench::opensslBfCbc(false, work.data(), padded, kKey);
        uLongf outLen = uLongf(out.size());
        // Only the compressed length is inflated. The padding added for the cipher is left out.
        uncompress(out.data(), &outLen, work.data(), len);
        benchmark::DoNotOptimize(out.data());
    }
}

void Reference_TestSave(benchmark::State& s) {
    // The stream is built once per benchmark function and kept for later runs.
    static const QByteArray stream = qx::tableStreamBytes(testFixture().questions, cp());
    Reference_CompressEncipher(s, stream);
}
void Reference_TestOpen(benchmark::State& s) {
    static const QByteArray stream = qx::tableStreamBytes(testFixture().questions, cp());
    Reference_DecipherInflate(s, stream);
}
void Reference_ResultsSave(benchmark::State& s) {
    static const QByteArray stream = qx::tableStreamBytes(resultsFixture().results, cp());
    Reference_CompressEncipher(s, stream);
}
void Reference_ResultsOpen(benchmark::State& s) {
    static const QByteArray stream = qx::tableStreamBytes(resultsFixture().results, cp());
    Reference_DecipherInflate(s, stream);
}

// Encode and Save are listed next to their reference, and then Decode and Open, so the comparisons
// are printed together.
BENCHMARK(TestDatabase_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(TestDatabase_Save)->Unit(benchmark::kMillisecond);
BENCHMARK(Reference_TestSave)->Unit(benchmark::kMillisecond);
BENCHMARK(TestDatabase_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(TestDatabase_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(Reference_TestOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(ResultsDatabase_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(ResultsDatabase_Save)->Unit(benchmark::kMillisecond);
BENCHMARK(Reference_ResultsSave)->Unit(benchmark::kMillisecond);
BENCHMARK(ResultsDatabase_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(ResultsDatabase_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(Reference_ResultsOpen)->Unit(benchmark::kMillisecond);

// On Linux, ru_maxrss is in KiB and gives the peak resident size of the calling process.
long maxRssKiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

long currentRssKiB() {
    // The second field of statm is the resident page count, scaled here to KiB. Example: 4096-byte
    // pages give 4 KiB per page. If the file cannot be read, the result is 0.
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs `op` in a child process and prints its peak memory above the child's
// resident size just before the operation, relative to the plain table stream size.
template <typename Op>
void measure(const char* name, double plainMiB, Op op) {
    // stdout is flushed before fork so that buffered text is not printed twice, once by each
    // process.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        // The prepare call returns the baseline. The peak after the real call, minus that
        // baseline, is what the operation added.
        const long before = op(/*prepare=*/true);
        op(false);
        const double peakMiB = double(maxRssKiB() - before) / 1024.0;
        std::printf("%-22s plain %7.1f MiB  peak above start %7.1f MiB  ratio %.2f\n", name,
                    plainMiB, peakMiB, peakMiB / plainMiB);
        std::fflush(stdout);
        // _exit ends the child without running destructors or atexit handlers, so it cannot
        // disturb the parent's state or files.
        _exit(0);
    }
    int status = 0;
    // The parent waits for each child, so the reports are printed one at a time and in order.
    waitpid(pid, &status, 0);
}

int peakMemoryReport() {
    const QString qxa = tempPath("mem.qxa"), qxr = tempPath("mem.qxr");
    // The fixtures are written by a child, so that no memory of theirs is counted.
    int sizes[2] = {0, 0};
    int fds[2];
    if (pipe(fds) != 0)
        return 1;
    // The fixtures are built only in this child. The parent's resident size, which every later
    // fork inherits, therefore stays small.
    if (fork() == 0) {
        qx::TestDatabase t = bigTest();
        sizes[0] = int(qx::tableStreamBytes(t.questions, cp()).size());
        // The fixtures are saved with an empty password, and every measurement later opens and
        // saves them with the same one.
        t.save(qxa, QString(), cp());
        qx::ResultsDatabase r = bigResults();
        sizes[1] = int(qx::tableStreamBytes(r.results, cp()).size());
        r.save(qxr, QString(), cp());
        if (write(fds[1], sizes, sizeof sizes) != sizeof sizes)
            _exit(1);
        _exit(0);
    }
    // read blocks until the child has written both sizes. A short read ends the report with 1.
    if (read(fds[0], sizes, sizeof sizes) != sizeof sizes)
        return 1;
    wait(nullptr);
    const double testPlain = sizes[0] / 1048576.0, resultsPlain = sizes[1] / 1048576.0;
    // Save: the table is built first (it is what a program holds); the peak counts
    // what saving adds on top of it.
    measure("test database save", testPlain, [&](bool prepare) {
        // The pointer is static, so the database loaded in the prepare call is still there for the
        // second call. It is never freed, because the child ends with _exit.
        static qx::TestDatabase* db;
        if (prepare) {
            db = new qx::TestDatabase(qx::TestDatabase::load(qxa, QString(), cp()));
            return currentRssKiB();
        }
        db->save(qxa, QString(), cp());
        return 0L;
    });
    measure("test database open", testPlain, [&](bool prepare) {
        if (prepare)
            return currentRssKiB();
        benchmark::DoNotOptimize(qx::TestDatabase::load(qxa, QString(), cp()));
        return 0L;
    });
    measure("results database save", resultsPlain, [&](bool prepare) {
        static qx::ResultsDatabase* db;
        if (prepare) {
            db = new qx::ResultsDatabase(qx::ResultsDatabase::load(qxr, QString(), cp()));
            return currentRssKiB();
        }
        db->save(qxr, QString(), cp());
        return 0L;
    });
    measure("results database open", resultsPlain, [&](bool prepare) {
        if (prepare)
            return currentRssKiB();
        benchmark::DoNotOptimize(qx::ResultsDatabase::load(qxr, QString(), cp()));
        return 0L;
    });
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // --peak-memory must be the first argument. It is handled before benchmark::Initialize, so the
    // benchmark library never sees it.
    if (argc > 1 && std::strcmp(argv[1], "--peak-memory") == 0)
        return peakMemoryReport();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
