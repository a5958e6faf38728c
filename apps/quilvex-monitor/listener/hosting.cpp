/*
 * Hosts the Monitor on Linux in three ways: it picks a writable log folder, writes or removes a
 * systemd unit, and writes or removes a desktop entry. The unit and entry texts are built as
 * strings only after every input has been checked, and a bad input throws a Usage Error.
 * installUnit and registerDesktopEntry catch such errors and return them as a HostingOutcome with
 * messages for the user, so nothing is written in that case. Files are written through
 * writeFileAtomically. Successful outcomes end with the systemctl commands the user still has to
 * run.
 */
#include "apps/quilvex-monitor/listener/hosting.h"

#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/settings/config.h"
#include "core/settings/database_paths.h"
#include "remote/wire.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

namespace qx::monitor {

namespace {

// The file name the entry gets inside desktopEntryFolder().
const QLatin1String kDesktopEntryName("quilvex-monitor.desktop");

// An empty path always fails. With `create`, a missing folder is made together with its parents
// first. The folder must then be a directory that the process may write and enter, as access(2)
// reports for the real user.
bool canWriteFolder(const QString& folder, bool create) {
    if (folder.isEmpty())
        return false;
    if (create && !QDir(folder).exists() && !QDir().mkpath(folder))
        return false;
    return QFileInfo(folder).isDir() &&
           ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// Counts code units below 0x20 and 0x7F (DEL) as control characters; a tab or a line break is
// rejected.
bool hasControlCharacter(const QString& s) {
    for (const QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

// A line break in a value would end the setting early and start a new line in the unit file, so
// every value placed in the unit goes through this check.
void requirePlain(const QString& what, const QString& value) {
    if (hasControlCharacter(value))
        throw Error(Error::Kind::Usage,
                    QStringLiteral("%1 holds a line break or another control character, which "
                                   "a unit file cannot hold safely")
                        .arg(what));
}

// One word of a systemd setting, quoted: backslash and quote escaped, "%" doubled
// (specifiers are expanded everywhere). "$" is doubled only in a command line, the one
// place systemd expands variables; in Environment= "$$" would stay two dollars.
enum class Quoting { Command, Assignment };
// Example: /opt/a%b"c becomes "/opt/a%%b\"c". With Command, "$HOME" becomes "$$HOME"; with
// Assignment it stays "$HOME".
QString systemdQuoted(const QString& s, Quoting quoting) {
    QString out;
    for (const QChar c : s) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        else if (c == u'%' || (c == u'$' && quoting == Quoting::Command))
            out += c;
        out += c;
    }
    return u'"' + out + u'"';
}

// A failed outcome carrying a single message line.
HostingOutcome failed(const QString& line) {
    return {false, {line}};
}

}  // namespace

// ---- Logs

LogFolderCandidates logFolderCandidates(const QString& programFolder) {
    // STATE_DIRECTORY may list several folders separated by ":"; only the first is used.
    // systemFolder is not set here and keeps its default.
    LogFolderCandidates c;
    c.stateDirectory = qEnvironmentVariable("STATE_DIRECTORY").section(u':', 0, 0);
    c.programFolder = programFolder;
    const QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored and ~/.local/state is used instead.
    c.userFolder = stateHome.startsWith(u'/')
                       ? stateHome + QStringLiteral("/quilvex")
                       : QDir::homePath() + QStringLiteral("/.local/state/quilvex");
    return c;
}

// Tried in order: the state directory, the system folder, the program's folder and the user's
// folder. The state directory and the program folder must already exist, while the system and user
// folders are created when missing. An empty string means no candidate can be written.
QString chooseLogFolder(const LogFolderCandidates& c) {
    if (canWriteFolder(c.stateDirectory, false))
        return c.stateDirectory;
    if (canWriteFolder(c.systemFolder, true))
        return c.systemFolder;
    if (canWriteFolder(c.programFolder, false))
        return c.programFolder;
    if (canWriteFolder(c.userFolder, true))
        return c.userFolder;
    return QString();
}

// ---- systemd unit

QList<QPair<QString, QString>> storeEnvironment() {
    // Only the two variables that are set are passed on. Each value is resolved against the
    // current folder now, so a relative path keeps naming the same file when systemd starts the
    // service.
    QList<QPair<QString, QString>> env;
    for (const char* name : {"QUILVEX_MACHINE_STORE", "QUILVEX_USER_STORE"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            env.push_back({QString::fromLatin1(name), QFileInfo(value).absoluteFilePath()});
    }
    return env;
}

// Every input is checked before any text is built; the first bad one throws a Usage Error.
QString unitText(const UnitOptions& options) {
    requirePlain(QStringLiteral("The program's path"), options.programPath);
    if (!QDir::isAbsolutePath(options.programPath))
        throw Error(
            Error::Kind::Usage,
            QStringLiteral("The program's path %1 is not absolute").arg(options.programPath));
    // One to 32 characters, starting with a letter or "_". The user name goes into User= unquoted,
    // so this pattern is all that stands between it and the file.
    static const QRegularExpression userName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]{0,31}$"));
    if (!options.user.isEmpty() && !userName.match(options.user).hasMatch())
        throw Error(Error::Kind::Usage,
                    QStringLiteral("\"%1\" is not a user name").arg(options.user));
    // Names go into Environment= as part of a quoted word, so they are limited to letters, digits
    // and "_".
    static const QRegularExpression variableName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    for (const auto& [name, value] : options.environment) {
        if (!variableName.match(name).hasMatch())
            throw Error(Error::Kind::Usage,
                        QStringLiteral("\"%1\" is not an environment variable name").arg(name));
        requirePlain(QStringLiteral("The value of %1").arg(name), value);
    }

    for (const QString& path : options.writablePaths) {
        requirePlain(QStringLiteral("The data folder %1").arg(path), path);
        if (!QDir::isAbsolutePath(path))
            throw Error(Error::Kind::Usage,
                        QStringLiteral("The data folder %1 is not absolute").arg(path));
    }

    QString t;
    t += QStringLiteral(
        "# Written by \"quilvex-monitor INSTALL\"; \"quilvex-monitor UNINSTALL\" "
        "removes it.\n");
    t += QStringLiteral("[Unit]\n");
    t += QStringLiteral("Description=Quilvex System Monitor: the remote testing service\n");
    t += QStringLiteral("After=network-online.target\nWants=network-online.target\n\n");
    t += QStringLiteral("[Service]\n");
    t += QStringLiteral("Type=exec\n");
    // The program path is quoted as a command, so "%" and "$" in it are taken literally.
    t += QStringLiteral("ExecStart=%1 --service\n")
             .arg(systemdQuoted(options.programPath, Quoting::Command));
    // Never root: the account given, else one systemd makes for the service alone (its
    // files live in the state folder, /var/lib/quilvex).
    if (!options.user.isEmpty())
        t += QStringLiteral("User=%1\n").arg(options.user);
    else
        t += QStringLiteral("DynamicUser=yes\n");
    // Port 211, the default, is below 1024: that capability and no other.
    t += QStringLiteral(
        "AmbientCapabilities=CAP_NET_BIND_SERVICE\n"
        "CapabilityBoundingSet=CAP_NET_BIND_SERVICE\n"
        "NoNewPrivileges=yes\n");
    // $STATE_DIRECTORY (/var/lib/quilvex) holds the logs; $RUNTIME_DIRECTORY the
    // single-instance lock.
    t += QStringLiteral("StateDirectory=quilvex\n");
    t += QStringLiteral("RuntimeDirectory=quilvex-monitor\n");
    // Files the service creates get no permissions for others and no write for the group.
    t += QStringLiteral("UMask=0027\n");
    // The whole system read-only but the folders above and the data folders; no homes,
    // no shared /tmp, no devices, no kernel settings; TCP and the local socket only.
    t += QStringLiteral("ProtectSystem=strict\n");
    // One ReadWritePaths line for each data folder, in the order given.
    for (const QString& path : options.writablePaths) {
        // "-": a folder that does not exist (yet) does not stop the service.
        t += QStringLiteral("ReadWritePaths=-%1\n").arg(systemdQuoted(path, Quoting::Assignment));
    }
    t += QStringLiteral(
        "ProtectHome=yes\n"
        "PrivateTmp=yes\n"
        "PrivateDevices=yes\n"
        "ProtectKernelTunables=yes\n"
        "ProtectKernelModules=yes\n"
        "ProtectKernelLogs=yes\n"
        "ProtectControlGroups=yes\n"
        "ProtectClock=yes\n"
        "ProtectHostname=yes\n"
        "ProtectProc=invisible\n"
        "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX\n"
        "RestrictNamespaces=yes\n"
        "RestrictRealtime=yes\n"
        "RestrictSUIDSGID=yes\n"
        "LockPersonality=yes\n"
        "RemoveIPC=yes\n"
        "PrivateMounts=yes\n"
        "ProcSubset=pid\n"
        "SystemCallArchitectures=native\n"
        "SystemCallFilter=@system-service\n"
        "SystemCallFilter=~@privileged @resources\n"
        "SystemCallErrorNumber=EPERM\n");
    // Every connection is a descriptor, and the filter above keeps the Monitor from
    // raising its own limit.
    t += QStringLiteral("LimitNOFILE=65536\n");
    // Name and value are quoted together as one word, "NAME=value"; Assignment keeps a single "$"
    // because Environment= does not expand variables.
    for (const auto& [name, value] : options.environment) {
        t += QStringLiteral("Environment=%1\n")
                 .arg(systemdQuoted(name + u'=' + value, Quoting::Assignment));
    }
    // After a failure, systemd restarts the service 5 seconds later.
    t += QStringLiteral("Restart=on-failure\nRestartSec=5\n");
    // Stopping closes the ports and writes the results still held: give it time.
    t += QStringLiteral("TimeoutStopSec=60\n\n");
    t += QStringLiteral("[Install]\nWantedBy=multi-user.target\n");
    return t;
}

// The results database path is resolved against the program's folder, and its parent folder is
// returned. "/" is left out so that it never becomes a writable path. Only Error exceptions are
// caught; they leave the list empty.
QStringList configuredDataFolders(const QString& programFolder) {
    QStringList folders;
    try {
        // The results folder (the file, its journal and locks); the test is only read.
        const config::MachineSettings settings = config::readMachineSettings();
        const QString folder =
            QFileInfo(resolveDatabasePath(settings.databases.resultsDB, programFolder))
                .absolutePath();
        if (folder != QLatin1String("/"))
            folders << folder;
    } catch (const Error&) {
        // No configuration to read: the administrator names the folders.
    }
    return folders;
}

HostingOutcome installUnit(const QString& dir, const UnitOptions& options) {
    QString text;
    try {
        // The text is built before the folder is checked, so a bad option is reported even when
        // the folder is wrong too.
        text = unitText(options);
    } catch (const Error& e) {
        return failed(QStringLiteral("Cannot write the unit: %1").arg(e.message()));
    }
    if (!QFileInfo(dir).isDir())
        return failed(
            QStringLiteral("Cannot write the unit: the folder %1 does not exist").arg(dir));
    // The unit's file name is kUnitName inside `dir`.
    const QString path = QDir(dir).filePath(QLatin1String(kUnitName));
    try {
        // writeFileAtomically puts the text in place as a whole, or throws an Error that becomes
        // the failure message.
        writeFileAtomically(path, text.toUtf8());
    } catch (const Error& e) {
        return failed(QStringLiteral("Cannot write the unit %1: %2").arg(path, e.message()));
    }
    HostingOutcome out;
    out.ok = true;
    out.lines << QStringLiteral("Wrote %1.").arg(path);
    out.lines << QStringLiteral(
                     "It runs \"%1 --service\" as %2, may listen on ports below 1024, "
                     "logs to /var/lib/quilvex and the journal, and restarts after a "
                     "failure.")
                     .arg(options.programPath,
                          options.user.isEmpty()
                              ? QStringLiteral("an account systemd makes for it alone")
                              : QStringLiteral("the user ") + options.user);
    out.lines << QStringLiteral(
        "It sees the system read-only: it may write only /var/lib/quilvex, /run/quilvex-monitor "
        "and the data folders below.");
    for (const QString& folder : options.writablePaths)
        out.lines << QStringLiteral("  data folder %1").arg(folder);
    // With DynamicUser, systemd may give the service a different account on each start, so the
    // user is advised to keep the data in the state folder or to name an account.
    if (options.user.isEmpty()) {
        out.lines << QStringLiteral(
            "Its account changes from start to start: keep the test and results databases in "
            "/var/lib/quilvex, or run INSTALL again with --user NAME for an account of your own "
            "that may write the data folders.");
    } else {
        out.lines << QStringLiteral(
                         "The account %1 must exist (useradd --system %1) and may read the test "
                         "and write the results database and its folder.")
                         .arg(options.user);
    }
    for (const auto& [name, value] : options.environment)
        out.lines << QStringLiteral("It reads the settings given by %1=%2.").arg(name, value);
    out.lines << QStringLiteral("To start it now and at every boot, run:");
    out.lines << QStringLiteral("  systemctl daemon-reload");
    out.lines << QStringLiteral("  systemctl enable --now %1").arg(QLatin1String(kUnitName));
    return out;
}

// A missing unit counts as success, so running UNINSTALL twice does no harm.
HostingOutcome uninstallUnit(const QString& dir) {
    const QString path = QDir(dir).filePath(QLatin1String(kUnitName));
    HostingOutcome out;
    if (!QFileInfo::exists(path)) {
        out.ok = true;
        out.lines << QStringLiteral("No unit at %1: nothing to remove.").arg(path);
        return out;
    }
    if (!QFile::remove(path))
        return failed(QStringLiteral("Cannot remove %1").arg(path));
    out.ok = true;
    out.lines << QStringLiteral("Removed %1.").arg(path);
    // What "systemctl disable" would remove: the link that starts it at boot.
    const QString wanted =
        QDir(dir).filePath(QStringLiteral("multi-user.target.wants/") + QLatin1String(kUnitName));
    const QFileInfo link(wanted);
    // The boot link is removed only when it is a symlink whose target has the unit's file name. A
    // failed removal adds no line and leaves `ok` true.
    if (link.isSymLink() &&
        QFileInfo(link.symLinkTarget()).fileName() == QLatin1String(kUnitName)) {
        if (QFile::remove(wanted))
            out.lines << QStringLiteral("Removed %1, which started it at boot.").arg(wanted);
    }
    out.lines << QStringLiteral("If the service runs, stop it, then reload systemd:");
    out.lines << QStringLiteral("  systemctl stop %1").arg(QLatin1String(kUnitName));
    out.lines << QStringLiteral("  systemctl daemon-reload");
    return out;
}

// ---- Desktop entry

QString desktopEntryFolder() {
    // A relative XDG_DATA_HOME is ignored, as with XDG_STATE_HOME. Example: with it unset, the
    // result is ~/.local/share/applications.
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    return (dataHome.startsWith(u'/') ? dataHome
                                      : QDir::homePath() + QStringLiteral("/.local/share")) +
           QStringLiteral("/applications");
}

// Two layers of escaping. Example: /opt/q$x/m first becomes "/opt/q\$x/m" for the Exec quoting,
// and then "/opt/q\\$x/m" once backslashes are doubled for the string value. "a%b" becomes "a%%b".
QString desktopEntryText(const QString& programPath) {
    if (hasControlCharacter(programPath))
        throw Error(Error::Kind::Usage,
                    QStringLiteral("The program's path holds a control character"));
    // Exec: the path quoted with its reserved characters escaped, "%" doubled (field
    // codes); then every backslash doubled again for the entry's string value.
    QString quoted;
    for (const QChar c : programPath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
        if (c == u'%')
            quoted += u'%';
    }
    quoted = u'"' + quoted + u'"';
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Version=1.5\n"
               "Name=Quilvex System: Monitor\n"
               "Comment=Serves tests to the Test programs of a testing room\n"
               "Exec=%1\n"
               "Terminal=false\n"
               "Categories=Education;Network;\n")
        .arg(quoted);
}

// The line about the missing registry is always first. Any failure returns with that line and the
// error appended; `ok` is set to true only after the file is written.
HostingOutcome registerDesktopEntry(const QString& folder, const QString& programPath) {
    HostingOutcome out;
    out.lines << QStringLiteral(
                     "This system has no component registry. Test programs reach the service over "
                     "TCP, creating it by its program identifier %1 or its class identifier %2, "
                     "on the ports of Monitor\\Socket; nothing needs registering for that.")
                     .arg(QLatin1String(remote::kProgramId), QLatin1String(remote::kClassId));
    QString text;
    try {
        text = desktopEntryText(programPath);
    } catch (const Error& e) {
        out.lines << e.message();
        return out;
    }
    const QString path = QDir(folder).filePath(kDesktopEntryName);
    try {
        // A folder that cannot be created is turned into an Io Error, so it is reported through
        // the same message as a failed write.
        if (!QDir().mkpath(folder))
            throw Error(Error::Kind::Io, QStringLiteral("the folder cannot be created"));
        writeFileAtomically(path, text.toUtf8());
    } catch (const Error& e) {
        out.lines << QStringLiteral("Cannot write the desktop entry %1: %2").arg(path, e.message());
        return out;
    }
    out.ok = true;
    out.lines << QStringLiteral(
                     "Wrote the desktop entry %1, so that the desktop lists the Monitor "
                     "among its programs.")
                     .arg(path);
    return out;
}

// A missing entry is success, as with uninstallUnit. A failed removal returns without setting
// `ok`.
HostingOutcome unregisterDesktopEntry(const QString& folder) {
    const QString path = QDir(folder).filePath(kDesktopEntryName);
    HostingOutcome out;
    out.lines << QStringLiteral(
        "This system has no component registry: there is nothing to "
        "unregister but the Monitor's desktop entry.");
    if (!QFileInfo::exists(path)) {
        out.ok = true;
        out.lines << QStringLiteral("No desktop entry at %1: nothing to remove.").arg(path);
        return out;
    }
    if (!QFile::remove(path)) {
        out.lines << QStringLiteral("Cannot remove %1").arg(path);
        return out;
    }
    out.ok = true;
    out.lines << QStringLiteral("Removed the desktop entry %1.").arg(path);
    return out;
}

}  // namespace qx::monitor
