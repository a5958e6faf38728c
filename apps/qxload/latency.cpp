/*
 * Sorts latency samples in nanoseconds into a summary of count, wall time, median, 99th percentile
 * and maximum, and formats the summary as one line of text with times in milliseconds.
 */
#include "apps/qxload/latency.h"

#include <algorithm>
#include <cmath>

namespace qx::load {

int64_t percentile(const std::vector<int64_t>& sorted, double p) {
    if (sorted.empty())
        return 0;
    // Nearest rank: with 200 samples, p99 gives ceil(198) = 198, which is index 197. The clamp
    // makes p = 0 pick the first sample.
    const auto rank = size_t(std::ceil(p / 100.0 * double(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

LatencySummary summarize(std::vector<int64_t> samples, double wallSeconds) {
    std::sort(samples.begin(), samples.end());
    LatencySummary s;
    s.count = samples.size();
    s.seconds = wallSeconds;
    s.p50 = percentile(samples, 50);
    s.p99 = percentile(samples, 99);
    s.max = samples.empty() ? 0 : samples.back();
    return s;
}

// 1234567 ns becomes "1.235 ms".
QString milliseconds(int64_t nanoseconds) {
    return QStringLiteral("%1 ms").arg(double(nanoseconds) / 1e6, 0, 'f', 3);
}

QString describe(const LatencySummary& s, const char* what) {
    // `what` names the unit twice, as in "1000 calls in 2.00 s = ... calls/s".
    return QStringLiteral("%1 %2 in %3 s = %4 %2/s; latency p50 %5, p99 %6, max %7")
        .arg(s.count)
        .arg(QLatin1String(what))
        .arg(s.seconds, 0, 'f', 2)
        .arg(s.perSecond(), 0, 'f', 0)
        .arg(milliseconds(s.p50), milliseconds(s.p99), milliseconds(s.max));
}

}  // namespace qx::load
