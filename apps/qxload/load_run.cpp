/*
 * Runs the load test end to end: one Workstation per client is driven to completion, either by a
 * small thread pool that steps each thread's share in turn (driveAll) or by one thread per item
 * held at a std::barrier (driveBurst). After every thread has joined, the per-station latencies
 * and finished tests are merged, summarized and printed. When a baseline is wanted, each station's
 * recorded exchanges are replayed through EchoReplay against a local EchoServer with the same
 * driver, and Monitor/baseline ratios are printed. Last come the optional results-file check, the
 * failure list and PASS or FAIL, which also decides the exit code.
 */
#include "apps/qxload/load_run.h"

#include "apps/qxload/echo_server.h"
#include "apps/qxload/latency.h"
#include "apps/qxload/results_check.h"
#include "core/base/error.h"

#include <QThread>

#include <algorithm>
#include <barrier>
#include <memory>
#include <system_error>
#include <thread>

namespace qx::load {
namespace {

using Clock = std::chrono::steady_clock;

// Drives `items` (anything with bool step()) on `threads` threads, each taking every
// threads-th item and stepping its share in turn until all are done. Returns the wall
// time in seconds.
template <typename T>
double driveAll(std::vector<std::unique_ptr<T>>& items, int threads) {
    // The clock starts before any thread is created, so thread start-up counts toward the wall
    // time.
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        // `items` is captured by reference; the vector outlives every thread because all of them
        // are joined below before the function returns.
        pool.emplace_back([&items, t, threads] {
            std::vector<T*> active;
            // Thread t takes items t, t+threads, t+2*threads and so on; with 10 items and 4
            // threads, thread 1 gets items 1, 5 and 9. A thread whose t is at least items.size()
            // gets nothing and ends at once.
            for (size_t i = size_t(t); i < items.size(); i += size_t(threads))
                active.push_back(items[i].get());
            // Each pass calls step() once on every item still active, which interleaves the calls
            // of this thread's items.
            while (!active.empty()) {
                size_t kept = 0;
                // Items whose step() returned true are compacted to the front in their order; a
                // finished item is dropped, so its step() is never called again.
                for (T* item : active) {
                    if (item->step())
                        active[kept++] = item;
                }
                active.resize(kept);
            }
        });
    }
    // Joining here is required both for the timing and because the threads hold references to
    // `items`.
    for (std::thread& thread : pool) thread.join();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Drives every item on a thread of its own: each steps up to its start line, all wait
// there, and all go on from the same moment to the end. Returns the wall time from that
// moment in seconds; `error` is set when not every thread could be made.
template <typename T>
double driveBurst(std::vector<std::unique_ptr<T>>& items, QString* error) {
    // The start time is initialized here and is overwritten by the barrier's completion function
    // when every participant has arrived.
    Clock::time_point start = Clock::now();
    // std::barrier requires a completion function that does not throw. It runs once, after the
    // last arrival and before any waiter is released, so `start` marks the moment every thread is
    // let go.
    const auto go = [&start]() noexcept { start = Clock::now(); };
    // The expected count is items.size(). Each item must either arrive or be dropped in this
    // phase, otherwise the threads that did start wait forever.
    std::barrier line(std::ptrdiff_t(items.size()), go);
    std::vector<std::thread> pool;
    pool.reserve(items.size());
    size_t made = 0;
    try {
        for (; made < items.size(); ++made) {
            T* item = items[made].get();
            pool.emplace_back([&line, item] {
                // The item is stepped until it reaches its start line or step() returns false. An
                // item that failed or finished early still arrives, so it does not hold the others
                // back.
                while (!item->atStartLine() && item->step()) {
                }
                line.arrive_and_wait();
                while (item->step()) {
                }
            });
        }
    } catch (const std::system_error& e) {
        *error = QStringLiteral(
                     "only %1 of %2 threads could be started (%3); raise the limit of "
                     "processes (ulimit -u) or use fewer --clients")
                     .arg(made)
                     .arg(items.size())
                     .arg(QString::fromLocal8Bit(e.what()));
        // Each thread that could not be created is dropped from the barrier, so the expected count
        // matches the threads that exist. Without this, the started threads would block in
        // arrive_and_wait and the join below would never return.
        for (size_t i = made; i < items.size(); ++i) line.arrive_and_drop();
    }
    for (std::thread& thread : pool) thread.join();
    // Time is measured from the barrier's release, so connecting and the calls before the start
    // line are not counted.
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One workstation's round trips again, against the echo server, in the same order.
class EchoReplay {
public:
    // firstStart_ ends as the index of the first exchange marked startCall, or as
    // exchanges_.size() when none is marked. The exchanges are held by reference and must outlive
    // this object.
    EchoReplay(const std::vector<ExchangeSize>& exchanges, uint16_t port,
               std::chrono::milliseconds timeout, bool think)
        : exchanges_(exchanges), port_(port), timeout_(timeout), think_(think) {
        while (firstStart_ < exchanges_.size() && !exchanges_[firstStart_].startCall) ++firstStart_;
    }

    // Connected, with the round trips before the first start call made.
    bool atStartLine() const { return client_.isConnected() && next_ >= firstStart_; }

    // A step does one thing: it either connects (the first call, which records no latency) or
    // makes one round trip. It returns true while exchanges remain.
    bool step() {
        if (done_)
            return false;
        try {
            if (!client_.isConnected()) {
                client_.connectTo(QStringLiteral("127.0.0.1"), port_, timeout_);
                client_.setReplyTimeout(timeout_);
                client_.setExchangeObserver([this](const remote::Client::Exchange& e) {
                    latencies.push_back(int64_t(e.elapsed.count()));
                    // next_ was already advanced before roundTrip, so next_ - 1 is the index of
                    // the exchange whose reply just arrived.
                    if (exchanges_[next_ - 1].startCall)
                        startLatencies.push_back(int64_t(e.elapsed.count()));
                });
            } else {
                // Think time is slept only when think_ is set, which runLoad does only in burst
                // mode, because in the pool mode a sleep would stall the other items driven by the
                // same thread.
                const ExchangeSize& e = exchanges_[next_++];
                if (think_ && e.thinkMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(e.thinkMs));
                // The request frame tells the echo server how many bytes to send back, so a reply
                // of any other size is treated as a format error.
                const QByteArray reply = client_.roundTrip(EchoServer::request(e.request, e.reply));
                if (reply.size() != qsizetype(e.reply)) {
                    throw Error(Error::Kind::Format,
                                QStringLiteral("the echo server answered %1 bytes, not %2")
                                    .arg(reply.size())
                                    .arg(e.reply));
                }
            }
        } catch (const Error& e) {
            // On an Error the message is kept and next_ jumps to the end, so this step reports
            // done and the driver drops the item.
            failure = e.message();
            next_ = exchanges_.size();
        }
        // With an empty exchange list, the first step connects and at once finds next_ == size ==
        // 0, so it closes and returns false.
        done_ = next_ == exchanges_.size();
        if (done_)
            client_.close();
        return !done_;
    }

    // These hold nanoseconds of every round trip and, separately, of those marked startCall.
    // runLoad reads them only after the driver has joined its threads.
    std::vector<int64_t> latencies;
    std::vector<int64_t> startLatencies;
    QString failure;

private:
    const std::vector<ExchangeSize>& exchanges_;
    uint16_t port_;
    std::chrono::milliseconds timeout_;
    bool think_;
    remote::Client client_;
    size_t next_ = 0;
    size_t firstStart_ = 0;
    bool done_ = false;
};

// Returns "-" when the divisor is not positive; for example, a = 300 and b = 120 give "2.5x".
QString ratio(int64_t a, int64_t b) {
    return b > 0 ? QString::number(double(a) / double(b), 'f', 1) + u'x' : QStringLiteral("-");
}

}  // namespace

int runLoad(const LoadOptions& options, QTextStream& out, QTextStream& err) {
    // Burst mode gives one thread per client. Otherwise --threads is capped at the client count,
    // and its default is min(clients, 8); for example, 3 clients give 3 threads and 50 clients
    // give 8.
    const int threads = options.burst         ? options.clients
                        : options.threads > 0 ? std::min(options.threads, options.clients)
                                              : std::min(options.clients, 8);
    std::vector<std::unique_ptr<Workstation>> stations;
    // Stations are numbered from 1.
    for (int i = 1; i <= options.clients; ++i)
        stations.push_back(std::make_unique<Workstation>(options.station, i));

    out << QStringLiteral(
               "qxload: %1 workstations, each on its own connection, %2 test(s) each, against "
               "%3:%4\n"
               "        driven by %5 threads, so at most %5 calls are in flight at once; run %6\n")
               .arg(options.clients)
               .arg(options.station.tests)
               .arg(options.station.host)
               .arg(options.station.port)
               .arg(threads)
               .arg(options.station.runId);
    if (options.burst) {
        out << QStringLiteral(
                   "        burst: every workstation connects, then all authorize and start at "
                   "the same moment; think time %1 ms (0.5 to 1.5 times, at random)\n")
                   .arg(options.station.think.count());
    }
    // Flushing makes the header visible before the run, which may take long.
    out.flush();
    QStringList failures;
    QString burstError;
    const double seconds =
        options.burst ? driveBurst(stations, &burstError) : driveAll(stations, threads);
    // A shortfall in burst threads counts as a failure, so the run reports FAIL.
    if (!burstError.isEmpty())
        failures << burstError;

    std::vector<int64_t> latencies, finishing, starting;
    std::vector<FinishedTest> finished;
    int tokenField = -1;
    int questions = 0;
    int resumes = 0;
    // Merging is safe only here, after the driver has joined every thread that wrote these
    // vectors.
    for (const auto& s : stations) {
        resumes += s->resumes();
        latencies.insert(latencies.end(), s->latencies().begin(), s->latencies().end());
        finishing.insert(finishing.end(), s->finishLatencies().begin(), s->finishLatencies().end());
        starting.insert(starting.end(), s->startLatencies().begin(), s->startLatencies().end());
        finished.insert(finished.end(), s->finished().begin(), s->finished().end());
        if (s->failed())
            failures << s->failure();
        // The token field is taken from the first station in order.
        if (tokenField < 0)
            tokenField = s->tokenField();
        // The question count comes from the last station in order that finished any test.
        if (!s->finished().empty())
            questions = s->finished().front().answersTotal;
    }
    // The call rate divides the count by the whole wall time, including every thread's share.
    const LatencySummary monitor = summarize(latencies, seconds);
    out << QStringLiteral("Monitor:  %1\n").arg(describe(monitor, "calls"));
    if (resumes > 0)
        out << QStringLiteral("          sessions resumed on a new connection: %1\n").arg(resumes);
    const LatencySummary monitorStart = summarize(starting, seconds);
    if (options.burst) {
        out << QStringLiteral("          start calls (authorization to the test's start): %1\n")
                   .arg(describe(monitorStart, "calls"));
    }
    // The line about finishing calls is printed only when any were recorded.
    if (!finishing.empty()) {
        const LatencySummary f = summarize(finishing, seconds);
        out << QStringLiteral(
                   "          the call that finishes a test: p50 %1, p99 %2, max %3 (%4 tests)\n")
                   .arg(milliseconds(f.p50), milliseconds(f.p99), milliseconds(f.max))
                   .arg(f.count);
    }
    out.flush();

    // The baseline runs only when enabled and when the Monitor run produced at least one latency.
    if (options.baseline && !latencies.empty()) {
        // Without an explicit count, the echo threads follow the core count clamped to 2 to 8; for
        // example, 16 cores give 8 and 1 core gives 2.
        const int echoThreads = options.echoThreads > 0
                                    ? options.echoThreads
                                    : std::clamp(QThread::idealThreadCount(), 2, 8);
        EchoServer echo(echoThreads);
        // A port of 0 means the echo server is not listening.
        if (echo.port() == 0) {
            failures << QStringLiteral("the echo server could not listen on loopback");
        } else {
            std::vector<std::unique_ptr<EchoReplay>> replays;
            for (const auto& s : stations) {
                // Think time is replayed only in burst mode, as in the Monitor run.
                replays.push_back(std::make_unique<EchoReplay>(
                    s->exchanges(), echo.port(), options.station.timeout, options.burst));
            }
            QString echoError;
            const double echoSeconds =
                options.burst ? driveBurst(replays, &echoError) : driveAll(replays, threads);
            if (!echoError.isEmpty())
                failures << QStringLiteral("echo baseline: %1").arg(echoError);
            std::vector<int64_t> echoLatencies, echoStart;
            for (const auto& r : replays) {
                echoLatencies.insert(echoLatencies.end(), r->latencies.begin(), r->latencies.end());
                echoStart.insert(echoStart.end(), r->startLatencies.begin(),
                                 r->startLatencies.end());
                if (!r->failure.isEmpty())
                    failures << QStringLiteral("echo baseline: %1").arg(r->failure);
            }
            const LatencySummary bare = summarize(echoLatencies, echoSeconds);
            out << QStringLiteral(
                       "Baseline: %1\n"
                       "          (a bare TCP round trip: qxload's own echo server on loopback, %2 "
                       "I/O "
                       "threads, the same connections, frame sizes, order and threads)\n")
                       .arg(describe(bare, "round trips"))
                       .arg(echoThreads);
            // Ratios are Monitor over baseline; for example, a p50 of 1.2 ms against 0.4 ms prints
            // "3.0x".
            out << QStringLiteral("Monitor / baseline: p50 %1, p99 %2\n")
                       .arg(ratio(monitor.p50, bare.p50), ratio(monitor.p99, bare.p99));
            if (options.burst) {
                const LatencySummary bareStart = summarize(echoStart, echoSeconds);
                out << QStringLiteral(
                           "Baseline start calls under the same burst: %1\n"
                           "Monitor / baseline, start calls: p50 %2, p99 %3\n")
                           .arg(describe(bareStart, "round trips"))
                           .arg(ratio(monitorStart.p50, bareStart.p50),
                                ratio(monitorStart.p99, bareStart.p99));
            }
        }
    }

    // For example, 24 clients with 2 tests each expect 48 finished tests.
    const int expected = options.clients * options.station.tests;
    out << QStringLiteral("Tests finished: %1 of %2 (%3 questions each)\n")
               .arg(finished.size())
               .arg(expected)
               .arg(questions);
    // Passing needs the exact finished count and no failure at all; a failed results check clears
    // the flag below.
    bool ok = int(finished.size()) == expected && failures.isEmpty();

    if (!options.resultsPath.isEmpty()) {
        const ResultsCheck check =
            checkResultsFile(options.resultsPath, options.resultsPassword, finished,
                             options.station.runId, tokenField, options.resultsWait);
        if (check.passed()) {
            out << QStringLiteral(
                       "Results: %1 records of this run in %2, one per finished test, all as "
                       "reported\n")
                       .arg(check.matched)
                       .arg(options.resultsPath);
        } else {
            ok = false;
            err << QStringLiteral(
                       "Results check failed: %1 of %2 finished tests have their one fitting "
                       "record; "
                       "%3 problem(s):\n")
                       .arg(check.matched)
                       .arg(finished.size())
                       .arg(check.problems.size());
            // At most 20 problems are listed, followed by "..." when there are more.
            for (const QString& p : check.problems.mid(0, 20)) err << "  " << p << '\n';
            if (check.problems.size() > 20)
                err << "  ...\n";
        }
    }

    if (!failures.isEmpty()) {
        err << QStringLiteral("%1 workstation(s) failed:\n").arg(failures.size());
        // At most 10 failures are listed, followed by "..." when there are more.
        for (const QString& f : failures.mid(0, 10)) err << "  " << f << '\n';
        if (failures.size() > 10)
            err << "  ...\n";
    }
    if (int(finished.size()) != expected) {
        err << QStringLiteral("Not every test finished: %1 of %2\n")
                   .arg(finished.size())
                   .arg(expected);
    }
    out << (ok ? "PASS\n" : "FAIL\n");
    out.flush();
    err.flush();
    // Returns 0 on PASS and 1 on FAIL.
    return ok ? 0 : 1;
}

}  // namespace qx::load
