#pragma once
// The Monitor's settings: its listening ports (`Monitor\Socket`, machine hive, every
// value a string: numbers in decimal, flags "0"/"1") and its blocked clients and
// column widths (`Monitor\Settings`, user hive).

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace qx::config {

inline constexpr int32_t kDefaultThreadCacheSize = 10;

// One subkey of `Monitor\Socket`, named by the port in decimal.
struct SocketPortSettings {
    int32_t port = 211;
    int32_t threadCacheSize = kDefaultThreadCacheSize;
    QString interceptGUID;  // "" for none
    int32_t timeout = 0;
};

struct SocketSettings {
    QList<SocketPortSettings> ports;  // in the order of their subkeys
    // `Settings` subkey: the port used when no port subkey exists, and two flags.
    int32_t defaultPort = 211;
    bool showHost = false;
    bool registeredOnly = true;
};

// Missing values give their defaults. A port subkey whose name or port is not a port
// number (1..65535), and values that are not numbers, are noted in `problems` and
// left out or replaced by their defaults.
SocketSettings readSocketSettings(QStringList* problems = nullptr);
// Replaces the port subkeys and the `Settings` subkey in one locked update; other
// subkeys are kept.
void writeSocketSettings(const SocketSettings& settings);

// `Monitor\Limits` (machine hive, integers): what the Monitor lets its clients hold.
// Missing values give the defaults; a value below its minimum reads as its default and
// is noted.
struct MonitorLimits {
    int32_t maxSessions = 2000;          // MaxSessions, at least 1
    int32_t maxSessionsPerAddress = 64;  // MaxSessionsPerAddress, at least 1
    int32_t idleMinutes = 120;           // IdleMinutes; 0: sessions never expire
    int32_t logMaxMegabytes = 64;        // LogMaxSize, per log file; 0: no bound
    // ResumeGraceMinutes: the longest disconnection of a running test not taken from
    // its time; 0: every disconnection counts.
    int32_t resumeGraceMinutes = 10;
};
MonitorLimits readMonitorLimits(QStringList* problems = nullptr);

enum class BlockedKind : int32_t { ComputerName = 0, IpAddress = 1, UserName = 2 };

struct BlockedClient {
    QString name;
    BlockedKind kind = BlockedKind::ComputerName;
    friend bool operator==(const BlockedClient&, const BlockedClient&) = default;
};

struct MonitorLayout {
    QList<BlockedClient> blocked;  // BlockedCount, BlockedName<n>, BlockedType<n>
    QList<int32_t> columnWidths;   // GridSize<n>, pixels, n from 1
};

// A missing key gives an empty list and no widths. An entry with no name or an
// unknown kind is left out and noted in `problems`.
MonitorLayout readMonitorLayout(QStringList* problems = nullptr);
// Deletes `Monitor\Settings` and writes it anew, in one locked update.
void writeMonitorLayout(const MonitorLayout& layout);

}  // namespace qx::config
