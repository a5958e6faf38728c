// The Report on 100 000 results with 20-answer logs: open, sort by a text column,
// filter with three conditions, export to text and to .xlsx, each next to the
// yardstick a user would pick instead: filling a plain QStandardItemModel with the
// same fifteen columns. Prints each operation's time as a ratio of the yardstick's,
// and (with --peak-memory) the peak memory of an open file next to its table stream.

#include "core/base/codepage.h"
#include "core/filter/filter.h"
#include "core/filter/results_export.h"
#include "core/filter/results_view.h"
#include "core/format/results_database.h"
#include "core/format/table_stream.h"

#include <benchmark/benchmark.h>

#include <QStandardItemModel>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>

namespace {

constexpr int kResults = 100000;

// Code page 1252 is used for every append, save, load, filter and export, so text is encoded and
// decoded the same way throughout.
const qx::CodePage& cp() {
    return qx::CodePage::get(1252);
}

// One folder for the whole run; QTemporaryDir removes it and its files when the static is
// destroyed at exit.
QTemporaryDir& dir() {
    static QTemporaryDir d;
    return d;
}

QString resultsPath() {
    return dir().filePath(QStringLiteral("big.qxr"));
}

// Written once: 100 000 results with logs of 20 answers.
const qx::ResultsDatabase& bigResults() {
    // Built once with a fixed seed, so every run gets the same data; saving the file is a side
    // effect that BM_Open, exportTo and peakMemoryReport depend on, which is why they call this
    // first.
    static const qx::ResultsDatabase db = [] {
        std::mt19937 rng(7);
        const char* last[] = {"Smith",  "Johnson",  "O'Brien", "Miller", "Davis", "Garcia",
                              "Wilson", "Anderson", "Taylor",  "Thomas", "Moore", "Martin"};
        const char* first[] = {"Anna", "Ben", "Carla", "David", "Emma", "Frank", "Grace"};
        qx::ResultsDatabase d;
        for (int i = 0; i < kResults; ++i) {
            qx::ResultRecord r;
            // Dates span 300 days from 2025-09-01; the filter's '2026-01-01' is offset 122, so
            // offsets 122 to 299 pass that condition.
            r.testDate = QDate(2025, 9, 1).addDays(int(rng() % 300));
            // A numeric suffix of 0 to 999 gives up to 12 000 distinct last names, such as
            // Smith417, so the text sort has real work.
            r.lastName = QString::fromLatin1(last[rng() % 12]) + QString::number(rng() % 1000);
            r.firstName = QString::fromLatin1(first[rng() % 7]);
            r.middleName = QStringLiteral("M.");
            r.eduEstablishment = QStringLiteral("Riverside High School");
            r.teacher = QStringLiteral("Teacher %1").arg(rng() % 40);
            r.maxPoints = 40;
            r.pointsEarned = int(rng() % 41);
            r.questionsNum = 20;
            r.rightAnswers = r.pointsEarned / 2;
            // Points 0 to 40 give marks 1 to 5 (40 / 9 = 4, plus 1); Mark >= 3 needs at least 18
            // points, 23 of the 41 values.
            r.mark = 1 + r.pointsEarned / 9;
            r.testSubject = QStringLiteral("Physics");
            // Twenty answer records per result, so every record carries a full log.
            for (int a = 0; a < 20; ++a) {
                r.answers.push_back(qx::TQXAnswerData{a + 1, 20 - a, a * 30.0 / 86400,
                                                      QStringLiteral("1+3"), 100, a % 4,
                                                      QStringLiteral("Mechanics")});
            }
            d.append(r, cp());
        }
        d.save(resultsPath(), QString(), cp());
        return d;
    }();
    return db;
}

const std::vector<int>& allRows() {
    static const std::vector<int> rows = [] {
        // Every row index in order, so exports cover all 100 000 results, unsorted and unfiltered.
        std::vector<int> r(size_t(bigResults().results.recordCount()));
        for (size_t i = 0; i < r.size(); ++i) r[i] = int(i);
        return r;
    }();
    return rows;
}

// The yardstick: the fifteen grid columns of every result as items of a plain model.
void BM_FillStandardItemModel(benchmark::State& state) {
    // 100 000 rows by fifteen columns is 1.5 million items per iteration; the model owns each item
    // and is destroyed at the end of the iteration, so teardown is timed too.
    const qx::Table& t = bigResults().results;
    const auto columns = qx::filter::gridColumns(t.fields());
    for (auto _ : state) {
        QStandardItemModel model(t.recordCount(), int(columns.size()));
        for (int r = 0; r < t.recordCount(); ++r) {
            for (size_t c = 0; c < columns.size(); ++c) {
                const qx::Value& v = t.value(r, columns[c].field);
                auto* item = new QStandardItem;
                // Integers display as int, reals as the date dateOf gives, anything else as text
                // decoded with cp().
                if (v.isInteger())
                    item->setData(int(v.toInt()), Qt::DisplayRole);
                else if (v.isReal())
                    item->setData(qx::filter::dateOf(v), Qt::DisplayRole);
                else
                    item->setText(qx::filter::textOf(v, cp()));
                model.setItem(r, int(c), item);
            }
        }
        benchmark::DoNotOptimize(model.rowCount());
    }
}

// Open as the Report does: read and decode the file, then the shown rows.
void BM_Open(benchmark::State& state) {
    // Makes sure the file exists before the timed loop; each iteration then loads and decodes it
    // from disk and computes the rows with no filter and no sort.
    bigResults();
    for (auto _ : state) {
        const qx::ResultsDatabase db = qx::ResultsDatabase::load(resultsPath(), QString(), cp());
        const auto rows = qx::filter::shownRows(db.results, cp(), nullptr, {});
        benchmark::DoNotOptimize(rows.size());
    }
}

void BM_SortByLastName(benchmark::State& state) {
    const qx::Table& t = bigResults().results;
    // Sorts on a text column, ascending.
    const qx::filter::Sort sort{t.fieldIndex(QStringLiteral("LastName")),
                                qx::filter::SortOrder::Ascending};
    for (auto _ : state) {
        const auto rows = qx::filter::shownRows(t, cp(), nullptr, sort);
        benchmark::DoNotOptimize(rows.size());
    }
}

void BM_FilterThreeConditions(benchmark::State& state) {
    const qx::Table& t = bigResults().results;
    for (auto _ : state) {
        qx::filter::Problem problem;
        // Parsing is inside the loop, so the filter's setup is timed too; if like 'M%' matches a
        // leading M, only Miller, Moore and Martin names pass the third condition.
        const auto f = qx::filter::Filter::parse(
            QStringLiteral("[Mark] >= 3 and [TestDate] >= '2026-01-01' and [LastName] like 'M%'"),
            t.fields(), &problem);
        const auto rows = qx::filter::shownRows(t, cp(), &*f, {});
        benchmark::DoNotOptimize(rows.size());
    }
}

void exportTo(benchmark::State& state, const char* name) {
    const qx::Table& t = bigResults().results;
    const QString path = dir().filePath(QLatin1String(name));
    const auto columns = qx::filter::gridColumns(t.fields());
    for (auto _ : state) {
        // The export format comes from the path, so out.csv and out.xlsx each receive every row of
        // allRows with the grid columns.
        qx::filter::exportResults(path, *qx::filter::targetFromPath(path), t, allRows(), columns,
                                  cp());
    }
}

void BM_ExportText(benchmark::State& state) {
    exportTo(state, "out.csv");
}

void BM_ExportXlsx(benchmark::State& state) {
    exportTo(state, "out.xlsx");
}

// Three iterations each, since one pass over 100 000 rows is already long; the library also
// appends /iterations:3 to the names, which main uses to find the yardstick.
BENCHMARK(BM_FillStandardItemModel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortByLastName)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FilterThreeConditions)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeps each benchmark's time so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Console output is kept as is; each run's adjusted real time, here in milliseconds, is stored
    // under its name, a later run replacing an earlier one with the same name.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

// ru_maxrss is the high-water mark of resident memory, in KiB on Linux.
long maxRssKiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// Data is generated and measured in the parent; the child only loads and computes rows, and its
// peak above its own start is divided by the stream size, so 300 MiB over 150 MiB prints 2.00.
int peakMemoryReport() {
    bigResults();
    const double stream =
        double(qx::tableStreamBytes(bigResults().results, cp()).size()) / (1024.0 * 1024.0);
    const pid_t pid = fork();
    // The child flushes and leaves with _exit, so it returns to neither main nor the benchmarks.
    if (pid == 0) {
        const long before = maxRssKiB();
        const qx::ResultsDatabase db = qx::ResultsDatabase::load(resultsPath(), QString(), cp());
        const auto rows = qx::filter::shownRows(db.results, cp(), nullptr, {});
        const double peak = double(maxRssKiB() - before) / 1024.0;
        std::printf(
            "open: table stream %.1f MiB, peak above start %.1f MiB, ratio %.2f (%zu rows)\n",
            stream, peak, peak / stream, rows.size());
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    // The child's exit status is not checked; the report always returns 0.
    waitpid(pid, &status, 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Recognized only as the first argument; the benchmarks are then not run.
    if (argc > 1 && std::strcmp(argv[1], "--peak-memory") == 0)
        return peakMemoryReport();
    benchmark::Initialize(&argc, argv);
    // Writes the results file before any benchmark starts.
    bigResults();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // operator[] inserts 0 when the yardstick did not run, for instance when a filter excluded it,
    // and then no ratios are printed.
    const double yardstick = reporter.times["BM_FillStandardItemModel/iterations:3"];
    if (yardstick > 0) {
        std::printf("\nTime as a ratio of filling a QStandardItemModel with the same values:\n");
        // The map is sorted by name, and the yardstick's own line prints 1.00.
        for (const auto& [name, time] : reporter.times) {
            std::printf("  %-45s %6.2f\n", name.c_str(), time / yardstick);
        }
    }
    return 0;
}
