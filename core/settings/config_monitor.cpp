/*
 * Reads and writes the Monitor's settings. The listening ports and their shared Settings subkey
 * live in the machine hive, the blocked clients and column widths in the user hive, and the
 * session limits in the machine hive. Each reader opens its key without creating it and returns a
 * struct whose own defaults stand for anything missing. It collects notes about unusable values
 * for an optional caller list. Each writer replaces its whole group between one beginUpdate and
 * endUpdate.
 */
#include "core/settings/config_monitor.h"

#include "core/base/error.h"
#include "core/settings/config.h"

namespace qx::config {

namespace {

const QLatin1String kSettingsSubKey("Settings");
const QLatin1String kPort("Port");

// More entries than this are taken for a damaged count.
constexpr int32_t kMaxBlocked = 100000;

bool isPortNumber(int32_t n) {
    return n >= 1 && n <= 65535;
}

// Flags are stored as the strings "1" and "0", the form readFlagString reads back.
QString flagText(bool b) {
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace

// Every subkey of Monitor\Socket except Settings whose name is a decimal port becomes one
// SocketPortSettings; then Settings supplies defaultPort and the two flags. Notes are gathered
// locally and appended to problems once at the end. A missing Monitor\Socket key gives the struct
// defaults.
SocketSettings readSocketSettings(QStringList* problems) {
    QStringList notes;
    SocketSettings s;
    RegistryKey key(Hive::Machine);
    const QString socketPath = productKeyPath(key::kMonitorSocket);
    if (key.openKey(socketPath, false)) {
        const QStringList subKeys = key.subKeyNames();
        for (const QString& name : subKeys) {
            if (name.compare(kSettingsSubKey, Qt::CaseInsensitive) == 0)
                continue;
            bool ok = false;
            // Base 10 makes names such as "http" fail and be noted rather than parsed.
            const int32_t named = name.toInt(&ok, 10);
            if (!ok || !isPortNumber(named)) {
                notes << QStringLiteral("The subkey \"%1\" of \"%2\" is not a port number")
                             .arg(name, socketPath);
                continue;
            }
            key.openKey(socketPath + u'\\' + name, false);
            ValueReader r(key);
            SocketPortSettings port;
            // The subkey name is the fallback, so a subkey 8211 with no Port value reads as port
            // 8211.
            port.port = r.readDecimalString(kPort, named);
            port.threadCacheSize =
                r.readDecimalString(QStringLiteral("ThreadCacheSize"), kDefaultThreadCacheSize);
            port.interceptGUID = r.readString(QStringLiteral("InterceptGUID"));
            port.timeout = r.readDecimalString(QStringLiteral("Timeout"), 0);
            notes << r.problems();
            // A Port value that differs from its subkey name is kept if it is a valid port; only
            // an out-of-range value such as 70000 drops the entry.
            if (!isPortNumber(port.port)) {
                notes << QStringLiteral("The port %1 in \"%2\\%3\" is not a port number")
                             .arg(port.port)
                             .arg(socketPath, name);
                continue;
            }
            s.ports << port;
        }
        if (key.openKey(socketPath + u'\\' + kSettingsSubKey, false)) {
            ValueReader r(key);
            // The struct's 211 is the fallback; an invalid stored value leaves 211 in place and is
            // noted.
            const int32_t port = r.readDecimalString(kPort, s.defaultPort);
            if (isPortNumber(port)) {
                s.defaultPort = port;
            } else {
                notes << QStringLiteral("The port %1 in \"%2\\Settings\" is not a port number")
                             .arg(port)
                             .arg(socketPath);
            }
            s.showHost = r.readFlagString(QStringLiteral("ShowHost"), s.showHost);
            s.registeredOnly = r.readFlagString(QStringLiteral("RegisteredOnly"), s.registeredOnly);
            notes << r.problems();
        }
    }
    if (!key.fileProblem().isEmpty())
        notes << key.fileProblem();
    if (problems)
        *problems << notes;
    return s;
}

// First deletes every subkey whose name parses as a decimal integer, then writes one subkey per
// entry, so a port dropped from settings.ports disappears from the store. Names that do not parse,
// such as Settings or http, survive.
void writeSocketSettings(const SocketSettings& settings) {
    const QString socketKey = key::kMonitorSocket;
    RegistryKey key(Hive::Machine);
    key.beginUpdate();
    openForWriting(key, socketKey);
    const QString socketPath = key.currentPath();
    for (const QString& name : key.subKeyNames()) {
        bool isPort = false;
        name.toInt(&isPort, 10);
        if (isPort)
            key.deleteKey(socketPath + u'\\' + name);
    }
    for (const SocketPortSettings& port : settings.ports) {
        openForWriting(key, socketKey + u'\\' + QString::number(port.port));
        key.writeValues({
            {kPort, QString::number(port.port)},
            {QStringLiteral("ThreadCacheSize"), QString::number(port.threadCacheSize)},
            {QStringLiteral("InterceptGUID"), port.interceptGUID},
            {QStringLiteral("Timeout"), QString::number(port.timeout)},
        });
    }
    openForWriting(key, socketKey + u'\\' + kSettingsSubKey);
    key.writeValues({
        {kPort, QString::number(settings.defaultPort)},
        {QStringLiteral("ShowHost"), flagText(settings.showHost)},
        {QStringLiteral("RegisteredOnly"), flagText(settings.registeredOnly)},
    });
    key.endUpdate();
}

MonitorLayout readMonitorLayout(QStringList* problems) {
    MonitorLayout layout;
    RegistryKey key(Hive::User);
    const QString path = productKeyPath(key::kMonitorSettings);
    if (!key.openKey(path, false))
        return layout;
    ValueReader r(key);
    QStringList notes;
    const int32_t count = r.readInteger(QStringLiteral("BlockedCount"), 0);
    // A negative count is noted and the loop below runs zero times; a count above kMaxBlocked is
    // noted and read only up to the cap.
    if (count < 0 || count > kMaxBlocked) {
        notes << QStringLiteral("BlockedCount %1 in \"%2\" is not a count").arg(count).arg(path);
    }
    for (int32_t n = 1; n <= count && n <= kMaxBlocked; ++n) {
        const QString name = r.readString(QStringLiteral("BlockedName%1").arg(n));
        const int32_t kind = r.readInteger(QStringLiteral("BlockedType%1").arg(n), -1);
        // Kinds outside 0..2 match no BlockedKind; such entries and nameless ones are skipped, so
        // the list can be shorter than BlockedCount.
        if (name.isEmpty() || kind < 0 || kind > 2) {
            notes << QStringLiteral("Blocked entry %1 in \"%2\" has no name or an unknown kind")
                         .arg(n)
                         .arg(path);
            continue;
        }
        layout.blocked << BlockedClient{name, BlockedKind(kind)};
    }
    // Widths are read until the first missing index: with GridSize1, GridSize2 and GridSize4
    // stored, only two widths come back.
    for (int n = 1; key.valueExists(QStringLiteral("GridSize%1").arg(n)); ++n) {
        layout.columnWidths << r.readInteger(QStringLiteral("GridSize%1").arg(n), 0);
    }
    notes << r.problems();
    if (problems)
        *problems << notes;
    return layout;
}

// Builds all values first, then deletes and recreates Monitor\Settings in one update, so shrinking
// from five blocked clients to two leaves no BlockedName3..5 behind.
void writeMonitorLayout(const MonitorLayout& layout) {
    QList<NamedValue> values;
    values.push_back({QStringLiteral("BlockedCount"), int32_t(layout.blocked.size())});
    for (qsizetype i = 0; i < layout.blocked.size(); ++i) {
        const int n = int(i) + 1;
        values.push_back({QStringLiteral("BlockedName%1").arg(n), layout.blocked[i].name});
        values.push_back({QStringLiteral("BlockedType%1").arg(n), int32_t(layout.blocked[i].kind)});
    }
    for (qsizetype i = 0; i < layout.columnWidths.size(); ++i) {
        values.push_back({QStringLiteral("GridSize%1").arg(i + 1), layout.columnWidths[i]});
    }
    RegistryKey key(Hive::User);
    key.beginUpdate();
    key.deleteKey(productKeyPath(key::kMonitorSettings));
    openForWriting(key, key::kMonitorSettings);
    key.writeValues(values);
    key.endUpdate();
}

// Each limit is read with its struct default as the fallback and checked against a minimum; a
// stored MaxSessions of 0 gives 2000 and a note. Notes go straight to problems and are skipped
// when it is null.
MonitorLimits readMonitorLimits(QStringList* problems) {
    MonitorLimits limits;
    RegistryKey key(Hive::Machine);
    const QString path = productKeyPath(QStringLiteral("Monitor\\Limits"));
    if (key.openKey(path, false)) {
        ValueReader r(key);
        const MonitorLimits defaults;
        const auto read = [&](const char* name, int32_t fallback, int32_t minimum) {
            const int32_t value = r.readInteger(QLatin1String(name), fallback);
            if (value >= minimum)
                return value;
            if (problems) {
                *problems << QStringLiteral("The value %1 of \"%2\" is below %3; %4 is used")
                                 .arg(value)
                                 .arg(path + u'\\' + QLatin1String(name))
                                 .arg(minimum)
                                 .arg(fallback);
            }
            return fallback;
        };
        limits.maxSessions = read("MaxSessions", defaults.maxSessions, 1);
        limits.maxSessionsPerAddress =
            read("MaxSessionsPerAddress", defaults.maxSessionsPerAddress, 1);
        limits.idleMinutes = read("IdleMinutes", defaults.idleMinutes, 0);
        limits.logMaxMegabytes = read("LogMaxSize", defaults.logMaxMegabytes, 0);
        limits.resumeGraceMinutes = read("ResumeGraceMinutes", defaults.resumeGraceMinutes, 0);
        if (problems)
            *problems << r.problems();
    }
    if (problems && !key.fileProblem().isEmpty())
        *problems << key.fileProblem();
    return limits;
}

}  // namespace qx::config
