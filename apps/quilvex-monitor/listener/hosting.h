#pragma once
// How quilvex-monitor sits on the system: the folder of its logs, the systemd unit that
// runs it as a service (INSTALL, UNINSTALL) and its desktop entry (REGSERVER,
// UNREGSERVER). docs/monitor.md tells administrators the same.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace qx::monitor {

// ---- Logs

struct LogFolderCandidates {
    QString stateDirectory;  // $STATE_DIRECTORY (the first of its folders), from systemd
    QString systemFolder = QStringLiteral("/var/log/quilvex");
    QString programFolder;
    QString userFolder;  // $XDG_STATE_HOME/quilvex, else ~/.local/state/quilvex
};

LogFolderCandidates logFolderCandidates(const QString& programFolder);

// The first candidate in the order above that can be written (the system and user
// folders are created when missing); "" when none can.
QString chooseLogFolder(const LogFolderCandidates& candidates);

// ---- systemd unit

inline constexpr char kUnitName[] = "quilvex-monitor.service";
inline constexpr char kDefaultUnitDir[] = "/etc/systemd/system";

struct UnitOptions {
    QString programPath;  // absolute
    QString user;         // the account; "" lets systemd make one for it (DynamicUser=)
    QList<QPair<QString, QString>> environment;  // passed to the service as they are
    QStringList writablePaths;                   // absolute folders it may write besides its own
};

// The folder of the configured results database (ResultsDB), which the sandboxed
// service must be able to write; none when nothing is configured (or it is "/").
QStringList configuredDataFolders(const QString& programFolder);

// The store variables set now (QUILVEX_MACHINE_STORE, QUILVEX_USER_STORE), so that the
// service reads the configuration this command was given.
QList<QPair<QString, QString>> storeEnvironment();

// The unit's text: the service under its own account (never root) with the capability
// to listen below port 1024 and nothing else, in systemd's sandbox (the system
// read-only but its state, runtime and data folders; no homes, devices or shared /tmp;
// TCP and local sockets only). Throws qx::Error(Usage) for a value no unit can hold
// safely (a line break or other control character, a user name that is not one, a
// data folder that is not absolute).
QString unitText(const UnitOptions& options);

// What INSTALL, UNINSTALL, REGSERVER and UNREGSERVER did, to print.
struct HostingOutcome {
    bool ok = false;
    QStringList lines;
};

// Writes `dir`/quilvex-monitor.service (replacing one already there) and says which
// systemctl commands start it. Runs no command itself.
HostingOutcome installUnit(const QString& dir, const UnitOptions& options);
// Removes it, saying which commands to run before and after.
HostingOutcome uninstallUnit(const QString& dir);

// ---- Desktop entry

// $XDG_DATA_HOME/applications, else ~/.local/share/applications.
QString desktopEntryFolder();
QString desktopEntryText(const QString& programPath);
// Writes or removes quilvex-monitor.desktop in `folder`, explaining that there is no
// component registry and how clients reach the service instead.
HostingOutcome registerDesktopEntry(const QString& folder, const QString& programPath);
HostingOutcome unregisterDesktopEntry(const QString& folder);

}  // namespace qx::monitor
