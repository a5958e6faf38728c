// The Monitor's window with a whole school in it: N workstations (5 000 unless given)
// authorize, then all of them leave, each with QXDisconnection on the service's threads
// as the connections' calls would make it, in no particular order. Then the class comes
// back and the operator closes the window with "Yes" (every client queued) and each
// workstation is ended at its next call. Prints, for each phase, the longest time the
// window's event loop did not get round to its timers: what a teacher sees as a freeze.
//
//   bench_monitor_window [N]      (QT_QPA_PLATFORM=offscreen unless set)

#include "apps/quilvex-monitor/service/quilvex_service.h"
#include "apps/quilvex-monitor/window/monitor_form.h"
#include "core/l10n/localization.h"
#include "remote/identity.h"
#include "strings/string_tables.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace {

using qx::monitor::QuilvexService;
using qx::monitor::TMonitorForm;
using qx::remote::DispatchId;
using qx::remote::Value;
using qx::remote::Words;

constexpr int kTickMs = 1;
constexpr int kHandlerThreads = 2;

// The longest gap between two firings of a 1 ms timer on the window's thread.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kTickMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start() {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        timer_.start();
    }
    double stop() {
        timer_.stop();
        return double(longest_) / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// Runs the event loop until `done` holds.
void runUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    check.start();
    loop.exec();
}

struct Workstation {
    QString computer, user, ip;
    Words words{};
};

// Calls made on `threads` threads, each taking the next workstation of `order`.
void callAll(const std::vector<int>& order, const std::function<void(int)>& call) {
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kHandlerThreads; ++t) {
        threads.emplace_back([&] {
            for (size_t i = next++; i < order.size(); i = next++) call(order[i]);
        });
    }
    for (std::thread& t : threads) t.join();
}

void authorize(QuilvexService& service, Workstation& w) {
    std::vector<Value> args = {w.computer, w.user, w.ip};
    for (int32_t word : qx::remote::clientWords(w.computer, w.ip, w.user)) args.push_back(word);
    for (int i = 0; i < 4; ++i) args.push_back(int32_t(0));
    Value result;
    service.perform(DispatchId::Authorization, args, result);
    if (std::get<int32_t>(result) != 0) {
        std::fprintf(stderr, "authorization of %s refused\n", qPrintable(w.computer));
        std::exit(1);
    }
    for (int i = 0; i < 4; ++i) w.words[size_t(i)] = std::get<int32_t>(args[size_t(7 + i)]);
}

void callWithWords(QuilvexService& service, const Workstation& w, DispatchId id,
                   std::vector<Value> rest = {}) {
    std::vector<Value> args(w.words.begin(), w.words.end());
    for (Value& v : rest) args.push_back(std::move(v));
    Value result;
    service.perform(id, args, result);
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 5000;
    if (n <= 0) {
        std::fprintf(stderr, "usage: bench_monitor_window [N]\n");
        return 2;
    }
    QTemporaryDir dir;
    // Settings hives of its own: the window's blocked list and column widths go there.
    qputenv("QUILVEX_MACHINE_STORE", dir.filePath(QStringLiteral("machine.reg")).toUtf8());
    qputenv("QUILVEX_USER_STORE", dir.filePath(QStringLiteral("user.reg")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    qx::TLangManager lang;
    qx::strings::setUpLangManager(lang, qx::strings::Program::Monitor);
    qx::monitor::ServiceData data;
    data.test.header.subject = QStringLiteral("Benchmark");
    data.testPath = dir.filePath(QStringLiteral("test.qxa"));
    data.resultsPath = dir.filePath(QStringLiteral("results.qxr"));
    qx::monitor::ServiceOptions options;
    options.logFolder = dir.path();
    options.limits.maxSessions = n;
    QuilvexService service(std::move(data), options);
    service.start();

    TMonitorForm form(service, [&lang](qx::TextId id) { return lang.langText(id); });
    form.setQuestion([](const QString&) { return QMessageBox::Yes; });
    form.show();
    app.processEvents();

    std::vector<Workstation> stations(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        stations[size_t(i)] = {
            QStringLiteral("PC%1").arg(i + 1), QStringLiteral("pupil%1").arg(i + 1),
            QStringLiteral("10.%1.%2.%3").arg((i >> 16) & 255).arg((i >> 8) & 255).arg(i & 255)};
    }
    std::vector<int> inOrder(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) inOrder[size_t(i)] = i;
    std::vector<int> shuffled = inOrder;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(20));
    const auto rows = [&form] { return form.model()->rowCount(); };

    StallMeter meter;
    QElapsedTimer phase;
    std::printf("Monitor window, %d workstations (uptime: ", n);
    std::fflush(stdout);
    std::system("uptime | sed 's/.*load/load/' | tr -d '\\n'");
    std::printf(")\n");

    const auto arrive = [&] {
        meter.start();
        phase.start();
        std::thread feeder(
            [&] { callAll(inOrder, [&](int i) { authorize(service, stations[size_t(i)]); }); });
        runUntil([&] { return rows() == n; });
        feeder.join();
        const double stall = meter.stop();
        std::printf("  %d authorize:             longest stall %8.1f ms, all rows in %8.1f ms\n", n,
                    stall, double(phase.nsecsElapsed()) / 1e6);
    };

    arrive();
    meter.start();
    phase.start();
    std::thread leaving([&] {
        callAll(shuffled, [&](int i) {
            callWithWords(service, stations[size_t(i)], DispatchId::Disconnection);
        });
    });
    runUntil([&] { return rows() == 0; });
    leaving.join();
    double stall = meter.stop();
    std::printf(
        "  %d disconnect:            longest stall %8.1f ms, all rows gone in %8.1f ms"
        "  (goal: no stall over 100 ms)\n",
        n, stall, double(phase.nsecsElapsed()) / 1e6);

    arrive();
    meter.start();
    phase.start();
    // "Disconnect all clients and close server", answered Yes: every client is queued.
    QTimer::singleShot(0, &form, [&form] { form.close(); });
    runUntil([&] { return form.isClosingServer(); });
    stall = meter.stop();
    std::printf("  close, all %d queued:     longest stall %8.1f ms, queued in %8.1f ms\n", n,
                stall, double(phase.nsecsElapsed()) / 1e6);
    meter.start();
    phase.start();
    std::thread ended([&] {
        callAll(shuffled, [&](int i) {
            callWithWords(service, stations[size_t(i)], DispatchId::InfQuestionCounter,
                          {int32_t(0), int32_t(0)});
        });
    });
    runUntil([&] { return rows() == 0; });
    ended.join();
    stall = meter.stop();
    std::printf("  each ended at its call:   longest stall %8.1f ms, all rows gone in %8.1f ms\n",
                stall, double(phase.nsecsElapsed()) / 1e6);

    form.closeWithoutQuestion();
    service.stop();
    return 0;
}
