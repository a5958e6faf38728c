#pragma once
// A whole load run: N workstations against a Monitor, then the same round trips against
// qxload's own echo server as the yardstick, then the check of the results database.

#include "apps/qxload/workstation.h"

#include <QString>
#include <QTextStream>

#include <chrono>

namespace qx::load {

struct LoadOptions {
    WorkstationSettings station;
    int clients = 10;
    // Threads that drive the workstations, each taking its share in turn, one call at a
    // time: at most this many calls are in flight. 0: min(clients, 8).
    int threads = 0;
    // Every workstation on a thread of its own, connected first and then authorizing and
    // starting at the same moment (calls in flight = clients), as a class does when the
    // teacher says "begin"; answers follow with the station's think time.
    bool burst = false;
    bool baseline = true;
    int echoThreads = 0;  // 0: as the Monitor's listener, one per core, 2 to 8
    QString resultsPath;  // empty: no check
    QString resultsPassword;
    std::chrono::seconds resultsWait{60};
    // With a path, qxload only writes a sample test of `questions` questions there.
    QString makeTest;
    int questions = 30;
};

// Runs everything and writes the report to `out`, failures to `err`. Returns the exit
// code: 0 when every test finished and the results check (if asked for) passed.
int runLoad(const LoadOptions& options, QTextStream& out, QTextStream& err);

}  // namespace qx::load
