#include "apps/quilvex-monitor/listener/port_settings.h"

#include "core/settings/config.h"
#include "core/settings/config_values.h"
#include "core/settings/settings_store.h"

namespace qx::monitor {

namespace {

const QLatin1String kSettingsSubKey("Settings");
const QLatin1String kPort("Port");
const QLatin1String kThreadCacheSize("ThreadCacheSize");
const QLatin1String kInterceptGUID("InterceptGUID");
const QLatin1String kTimeout("Timeout");
const QLatin1String kShowHost("ShowHost");
const QLatin1String kRegisteredOnly("RegisteredOnly");
constexpr int32_t kDefaultPort = 211;

bool isSettingsName(const QString& name) {
    return name.compare(kSettingsSubKey, Qt::CaseInsensitive) == 0;
}

// 0 asks the system for any free port when the listener opens it (tests, and a Monitor
// whose clients learn its port some other way).
bool isPortNumber(int32_t n) {
    return n >= 0 && n <= 65535;
}

QString flagText(bool b) {
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// The values of the key open in `key` (all missing when none is open), for `port`.
config::SocketPortSettings readPortValues(const RegistryKey& key, int32_t port,
                                          const QString& where, QStringList& notes) {
    config::ValueReader r(key);
    config::SocketPortSettings values;
    values.port = port;
    values.threadCacheSize = r.readDecimalString(kThreadCacheSize, config::kDefaultThreadCacheSize);
    values.interceptGUID = r.readString(kInterceptGUID);
    values.timeout = r.readDecimalString(kTimeout, 0);
    notes << r.problems();
    if (values.timeout < 0) {
        notes << QStringLiteral("The time-out %1 in \"%2\" is below 0; no time-out is used")
                     .arg(QString::number(values.timeout), where);
        values.timeout = 0;
    }
    return values;
}

}  // namespace

ListenerSettings readListenerSettings(QStringList* problems) {
    QStringList notes;
    ListenerSettings s;
    RegistryKey key(Hive::Machine);
    const QString socketPath = productKeyPath(config::key::kMonitorSocket);
    QStringList subKeys;
    if (key.openKey(socketPath, false))
        subKeys = key.subKeyNames();
    QString settingsPath = socketPath + u'\\' + kSettingsSubKey;
    for (const QString& name : subKeys) {
        if (isSettingsName(name))
            settingsPath = socketPath + u'\\' + name;
    }

    if (subKeys.size() < 2) {
        if (subKeys.size() == 1 && !isSettingsName(subKeys.front())) {
            notes << QStringLiteral(
                         "The subkey \"%1\" of \"%2\" is not used: with fewer than two "
                         "subkeys the port comes from \"Settings\"")
                         .arg(subKeys.front(), socketPath);
        }
        key.openKey(settingsPath, false);
        config::ValueReader r(key);
        int32_t port = r.readDecimalString(kPort, kDefaultPort);
        notes << r.problems();
        if (!isPortNumber(port)) {
            notes << QStringLiteral("The port %1 in \"%2\" is not a port number; %3 is used")
                         .arg(QString::number(port), settingsPath, QString::number(kDefaultPort));
            port = kDefaultPort;
        }
        s.ports << readPortValues(key, port, settingsPath, notes);
    } else {
        for (const QString& name : subKeys) {
            if (isSettingsName(name))
                continue;
            bool ok = false;
            const int32_t port = name.toInt(&ok, 10);
            if (!ok || !isPortNumber(port)) {
                notes << QStringLiteral("The subkey \"%1\" of \"%2\" is not a port number")
                             .arg(name, socketPath);
                continue;
            }
            const QString path = socketPath + u'\\' + name;
            key.openKey(path, false);
            s.ports << readPortValues(key, port, path, notes);
        }
    }

    key.openKey(settingsPath, false);
    config::ValueReader r(key);
    s.showHost = r.readFlagString(kShowHost, s.showHost);
    s.registeredOnly = r.readFlagString(kRegisteredOnly, s.registeredOnly);
    notes << r.problems();
    if (!key.fileProblem().isEmpty())
        notes << key.fileProblem();
    if (problems)
        *problems << notes;
    return s;
}

void saveListenerSettings(const ListenerSettings& settings) {
    const QString socketKey = config::key::kMonitorSocket;
    RegistryKey key(Hive::Machine);
    key.beginUpdate();
    config::openForWriting(key, socketKey);
    const QString socketPath = key.currentPath();
    for (const QString& name : key.subKeyNames()) key.deleteKey(socketPath + u'\\' + name);
    for (const config::SocketPortSettings& port : settings.ports) {
        config::openForWriting(key, socketKey + u'\\' + QString::number(port.port));
        key.writeValues({
            {kPort, QString::number(port.port)},
            {kThreadCacheSize, QString::number(port.threadCacheSize)},
            {kInterceptGUID, port.interceptGUID},
            {kTimeout, QString::number(port.timeout)},
        });
    }
    config::openForWriting(key, socketKey + u'\\' + kSettingsSubKey);
    key.writeValues({
        {kShowHost, flagText(settings.showHost)},
        {kRegisteredOnly, flagText(settings.registeredOnly)},
    });
    key.endUpdate();
}

}  // namespace qx::monitor
