#pragma once
// Latency figures of a run: how many round trips, how fast, and their p50, p99 and
// maximum.

#include <QString>

#include <cstdint>
#include <vector>

namespace qx::load {

struct LatencySummary {
    size_t count = 0;
    double seconds = 0;  // wall time of the run
    int64_t p50 = 0;     // nanoseconds
    int64_t p99 = 0;
    int64_t max = 0;
    double perSecond() const { return seconds > 0 ? double(count) / seconds : 0; }
};

// The nearest-rank percentile `p` (0 < p <= 100) of sorted samples; 0 when empty.
int64_t percentile(const std::vector<int64_t>& sorted, double p);
// Sorts `samples` (nanoseconds).
LatencySummary summarize(std::vector<int64_t> samples, double wallSeconds);
// "0.123 ms"
QString milliseconds(int64_t nanoseconds);
// "12345 calls in 2.50 s = 4938 calls/s; latency p50 0.123 ms, p99 0.456 ms, max 7.890 ms"
QString describe(const LatencySummary& s, const char* what);

}  // namespace qx::load
