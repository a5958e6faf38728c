#pragma once
// The listening ports as the Monitor takes them from the machine hive's
// `Monitor\Socket` key at start, and writes them back when it closes.
//
// Start: when the key has fewer than two subkeys, one port is opened with the values of
// the `Settings` subkey (its `Port`, `ThreadCacheSize`, `InterceptGUID`, `Timeout`; the
// defaults when it is missing). Otherwise every subkey but `Settings` (any case) is a
// port, its number taken from the subkey's name and its other values from the subkey;
// the `Port` value of `Settings` then counts for nothing. `ShowHost` and
// `RegisteredOnly` always come from `Settings`.
//
// Close: every subkey is deleted, one subkey per port is written (`Port`,
// `ThreadCacheSize`, `InterceptGUID`, `Timeout`), then `ShowHost` and `RegisteredOnly`
// under `Settings`, which keeps no `Port`. The next start so finds the same ports.
//
// `ThreadCacheSize` (connection threads kept for reuse where every connection had a
// thread) is read and written back unchanged but has no effect: connections are served
// by a small fixed pool of I/O threads (socket_listener.h). `InterceptGUID` names an
// interceptor no port here can load, so a port that names one does not open.
//
// These rules are the Monitor's own; core/settings/config_monitor.h reads the key as plain data
// for other readers.

#include "core/settings/config_monitor.h"

#include <QList>
#include <QStringList>

namespace qx::monitor {

struct ListenerSettings {
    QList<config::SocketPortSettings> ports;
    bool showHost = false;
    bool registeredOnly = true;
};

// Port 0 is kept as 0: the listener then binds any free port (PortOpening::boundPort).
//
// Reads without creating anything. A subkey whose name is not a port number (0..65535)
// is left out, a value that is not a number reads as its default, a negative `Timeout`
// as 0, and each is noted in `problems` (as is a single port subkey that the rule above
// leaves unused). An unreadable or damaged hive gives the defaults, noted too.
ListenerSettings readListenerSettings(QStringList* problems = nullptr);

// One locked update of the machine hive. Throws qx::Error when the hive cannot be
// written (a store the Monitor may only read, a damaged file).
void saveListenerSettings(const ListenerSettings& settings);

}  // namespace qx::monitor
