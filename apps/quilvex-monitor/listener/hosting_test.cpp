/*
 * Exercises the monitor's command-line parsing, the text and files of its systemd unit and desktop
 * entry, the choice of a log folder and the single-instance lock. Most tests run a table of cases,
 * each under SCOPED_TRACE so that a failing row names its arguments or description. Every file is
 * written inside a QTemporaryDir, so nothing touches the system's unit folder or the real home.
 * The install test makes the boot link itself in place of systemctl. The single-instance test
 * pumps events by hand to see the activation signal arrive.
 */
#include "apps/quilvex-monitor/listener/hosting.h"
#include "apps/quilvex-monitor/listener/command_line.h"
#include "apps/quilvex-monitor/listener/single_instance.h"

#include "core/base/error.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

namespace qx::monitor {
namespace {

// Gives an empty string for a file that cannot be opened as well as for an empty one, so a missing
// file shows up as a text mismatch rather than a crash.
QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(CommandLine, SwitchesOptionsAndFiles) {
    struct Case {
        QStringList args;
        MonitorAction action;
        bool service;
        QStringList files;
        bool error;
    };
    using A = MonitorAction;
    const Case cases[] = {
        {{}, A::Run, false, {}, false},
        {{"--service"}, A::Run, true, {}, false},
        {{"--service", "t.qxa", "r.qxr"}, A::Run, true, {"t.qxa", "r.qxr"}, false},
        {{"/home/x/t.qxa"}, A::Run, false, {"/home/x/t.qxa"}, false},  // a path, not a switch
        {{"-INSTALL"}, A::Install, false, {}, false},
        {{"/install"}, A::Install, false, {}, false},
        {{"\\Install"}, A::Install, false, {}, false},
        {{"--install"}, A::Install, false, {}, false},
        {{"/UnInstall"}, A::Uninstall, false, {}, false},
        {{"-regserver"}, A::RegServer, false, {}, false},
        {{"/UNREGSERVER"}, A::UnregServer, false, {}, false},
        {{"INSTALL"}, A::Run, false, {"INSTALL"}, false},  // no sign: a file name
        {{"-install", "-uninstall"}, A::Uninstall, false, {}, true},
        {{"-install", "--service"}, A::Install, true, {}, true},
        {{"--unit-dir", "/tmp/u"}, A::Run, false, {}, true},  // only with INSTALL
        {{"-install", "--unit-dir"}, A::Install, false, {}, true},
        {{"-uninstall", "--user", "qx"}, A::Uninstall, false, {}, true},
        {{"--bogus"}, A::Run, false, {}, true},
        {{"a", "b", "c"}, A::Run, false, {"a", "b"}, true},
        {{"--help"}, A::Help, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CommandLine parsed = parseCommandLine(c.args);
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.service, c.service);
        EXPECT_EQ(parsed.files, c.files);
        EXPECT_EQ(!parsed.error.isEmpty(), c.error) << parsed.error.toStdString();
    }
    // io and handlers are -1 when not given; 0 is accepted for handler threads but not for I/O
    // threads, and 65 or a non-number is refused.
    struct Threads {
        QStringList args;
        int io;
        int handlers;
        bool error;
    };
    for (const Threads& t : {Threads{{}, -1, -1, false},
                             Threads{{"--io-threads", "4", "--handler-threads=0"}, 4, 0, false},
                             Threads{{"--io-threads", "0"}, -1, -1, true},
                             Threads{{"--handler-threads", "65"}, -1, -1, true},
                             Threads{{"--handler-threads", "many"}, -1, -1, true},
                             Threads{{"-install", "--io-threads", "2"}, 2, -1, true}}) {
        SCOPED_TRACE(t.args.join(u' ').toStdString());
        const CommandLine parsed = parseCommandLine(t.args);
        EXPECT_EQ(parsed.ioThreads, t.io);
        EXPECT_EQ(parsed.handlerThreads, t.handlers);
        EXPECT_EQ(!parsed.error.isEmpty(), t.error) << parsed.error.toStdString();
    }
    // Covers both the --unit-dir=value and the --user value forms in one INSTALL command line.
    const CommandLine install =
        parseCommandLine({"/install", "--unit-dir=/tmp/units", "--user", "quilvex"});
    EXPECT_TRUE(install.error.isEmpty());
    EXPECT_EQ(install.unitDir, QStringLiteral("/tmp/units"));
    EXPECT_EQ(install.unitUser, QStringLiteral("quilvex"));
}

TEST(ServiceUnit, RunsTheServiceWithThePortCapabilityAndTheStore) {
    UnitOptions options;
    options.programPath = QStringLiteral("/opt/quilvex/bin/quilvex-monitor");
    options.user = QStringLiteral("quilvex");
    options.environment = {
        {QStringLiteral("QUILVEX_MACHINE_STORE"), QStringLiteral("/srv/qx/machine.reg")}};
    const QString text = unitText(options);
    // Each expected directive includes its newline, so it must end its line exactly; the path is
    // quoted and followed by --service.
    for (const char* line :
         {"ExecStart=\"/opt/quilvex/bin/quilvex-monitor\" --service\n", "User=quilvex\n",
          "AmbientCapabilities=CAP_NET_BIND_SERVICE\n", "StateDirectory=quilvex\n",
          "Restart=on-failure\n", "Environment=\"QUILVEX_MACHINE_STORE=/srv/qx/machine.reg\"\n",
          "WantedBy=multi-user.target\n"}) {
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    }
    // Without an account of its own it still never runs as root, and always sandboxed.
    options.user.clear();
    options.environment.clear();
    // A writable folder holding a space comes out quoted and prefixed with "-", as the expected
    // ReadWritePaths line shows.
    options.writablePaths = {QStringLiteral("/srv/quilvex data")};
    const QString ownAccount = unitText(options);
    // The leading newline keeps DynamicUser=yes, which contains "User=", from matching.
    EXPECT_FALSE(ownAccount.contains(QLatin1String("\nUser=")));
    EXPECT_FALSE(ownAccount.contains(QLatin1String("Environment=")));
    for (const char* line :
         {"DynamicUser=yes\n", "CapabilityBoundingSet=CAP_NET_BIND_SERVICE\n",
          "NoNewPrivileges=yes\n", "ProtectSystem=strict\n",
          "ReadWritePaths=-\"/srv/quilvex data\"\n", "ProtectHome=yes\n", "PrivateTmp=yes\n",
          "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX\n"}) {
        EXPECT_TRUE(ownAccount.contains(QLatin1String(line))) << line << "\n"
                                                              << ownAccount.toStdString();
    }
}

TEST(ServiceUnit, OutsideTextCannotChangeWhatTheUnitDoes) {
    UnitOptions options;
    // The path holds a quote, %, $ and a backslash. The expected text shows quote becoming \", %
    // becoming %%, $ becoming $$ and the backslash doubled, so %h reaches the file as %%h.
    options.programPath = QStringLiteral("/opt/my \"qx\" %h $HOME\\/quilvex-monitor");
    options.environment = {
        {QStringLiteral("QUILVEX_USER_STORE"), QStringLiteral("/a b/%i/$x.reg")}};
    const QString text = unitText(options);
    EXPECT_TRUE(text.contains(QStringLiteral(
        "ExecStart=\"/opt/my \\\"qx\\\" %%h $$HOME\\\\/quilvex-monitor\" --service\n")))
        << text.toStdString();
    // systemd expands variables in command lines only: a "$" in Environment= stays as it is.
    EXPECT_TRUE(
        text.contains(QStringLiteral("Environment=\"QUILVEX_USER_STORE=/a b/%%i/$x.reg\"\n")))
        << text.toStdString();

    struct Bad {
        const char* what;
        UnitOptions options;
    };
    // Each bad case copies the valid options and changes one field, so a throw can only come from
    // that field. A line break in any value would otherwise start a new directive line of its own.
    UnitOptions newlineInValue = options;
    newlineInValue.environment = {{QStringLiteral("QUILVEX_MACHINE_STORE"),
                                   QStringLiteral("/x\nExecStartPre=/bin/rm -rf /")}};
    UnitOptions newlineInPath = options;
    newlineInPath.programPath = QStringLiteral("/bin/x\n[Service]");
    UnitOptions relative = options;
    relative.programPath = QStringLiteral("bin/quilvex-monitor");
    UnitOptions user = options;
    user.user = QStringLiteral("root\nUser=nobody");
    UnitOptions variable = options;
    // An "=" in a variable name is refused, since it would move where the value begins.
    variable.environment = {{QStringLiteral("A=B"), QStringLiteral("c")}};
    for (const Bad& bad :
         {Bad{"line break in a value", newlineInValue},
          Bad{"line break in the path", newlineInPath}, Bad{"relative path", relative},
          Bad{"not a user name", user}, Bad{"not a variable name", variable}}) {
        SCOPED_TRACE(bad.what);
        EXPECT_THROW(unitText(bad.options), Error);
    }
}

TEST(ServiceUnit, InstallWritesTheUnitAndUninstallRemovesItWithItsBootLink) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    UnitOptions options;
    options.programPath = QStringLiteral("/usr/bin/quilvex-monitor");
    const HostingOutcome installed = installUnit(dir.path(), options);
    ASSERT_TRUE(installed.ok) << installed.lines.join(u'\n').toStdString();
    const QString unit = dir.filePath(QStringLiteral("quilvex-monitor.service"));
    // The written file must match unitText byte for byte, not merely contain its directives.
    EXPECT_EQ(readText(unit), unitText(options));
    EXPECT_TRUE(installed.lines.join(u'\n').contains(
        QStringLiteral("systemctl enable --now quilvex-monitor.service")));

    // What "systemctl enable" makes.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("multi-user.target.wants")));
    // Builds the link that systemctl enable would make inside multi-user.target.wants.
    const QString link =
        dir.filePath(QStringLiteral("multi-user.target.wants/quilvex-monitor.service"));
    ASSERT_TRUE(QFile::link(unit, link));
    const QString other = dir.filePath(QStringLiteral("multi-user.target.wants/other.service"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("other.service")), other));

    const HostingOutcome removed = uninstallUnit(dir.path());
    EXPECT_TRUE(removed.ok);
    EXPECT_FALSE(QFileInfo::exists(unit));
    // isSymLink rather than exists: once the unit is deleted, a leftover link would dangle, and
    // exists() would already report false.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(other).isSymLink());  // not ours: left alone
    EXPECT_TRUE(removed.lines.join(u'\n').contains(QStringLiteral("systemctl daemon-reload")));

    // A second uninstall still succeeds and only reports that there is nothing to remove.
    const HostingOutcome again = uninstallUnit(dir.path());
    EXPECT_TRUE(again.ok);
    EXPECT_TRUE(again.lines.join(u'\n').contains(QStringLiteral("nothing to remove")));

    // Unlike the log and desktop folders, a missing unit folder is not created, so install fails.
    const HostingOutcome noFolder = installUnit(dir.filePath(QStringLiteral("missing")), options);
    EXPECT_FALSE(noFolder.ok);
}

TEST(DesktopEntry, RegisterWritesItAndSaysWhatStandsForTheRegistry) {
    QTemporaryDir dir;
    // share/applications does not exist yet; registering must create it.
    const QString folder = dir.filePath(QStringLiteral("share/applications"));
    const HostingOutcome registered =
        registerDesktopEntry(folder, QStringLiteral("/opt/q x/bin\\quilvex-monitor"));
    ASSERT_TRUE(registered.ok) << registered.lines.join(u'\n').toStdString();
    const QString text = readText(folder + QStringLiteral("/quilvex-monitor.desktop"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    // Quoted for the command line, then backslashes doubled for the value.
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/q x/bin\\\\\\\\quilvex-monitor\"\n")))
        << text.toStdString();
    EXPECT_TRUE(registered.lines.join(u'\n').contains(QStringLiteral("Monitor.QuilvexServer")));

    EXPECT_TRUE(unregisterDesktopEntry(folder).ok);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/quilvex-monitor.desktop")));
    const HostingOutcome again = unregisterDesktopEntry(folder);
    EXPECT_TRUE(again.ok);
    EXPECT_TRUE(again.lines.join(u'\n').contains(QStringLiteral("nothing to remove")));
}

TEST(LogFolder, TheFirstFolderThatCanBeWritten) {
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("state"));
    const QString program = dir.filePath(QStringLiteral("bin"));
    const QString user = dir.filePath(QStringLiteral("home/.local/state/quilvex"));
    QDir().mkpath(state);
    QDir().mkpath(program);
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // A path below a regular file can never be created, which makes it an unwritable candidate.
    const QString unusable = dir.filePath(QStringLiteral("file/log"));  // under a file
    // Not created here; the second row expects chooseLogFolder to create it.
    const QString system = dir.filePath(QStringLiteral("var/log/quilvex"));

    struct Case {
        const char* what;
        LogFolderCandidates candidates;
        QString expected;
    };
    // The rows walk down the order: a state folder that exists, then the system folder (created),
    // the program folder, the user folder, and finally none. A missing state folder is passed
    // over, not created, so the third row falls through to the program folder.
    const Case cases[] = {
        {"systemd's state folder first", {state, system, program, user}, state},
        {"no state folder: the system folder, created", {QString(), system, program, user}, system},
        {"a state folder that is missing is passed over",
         {dir.filePath(QStringLiteral("none")), unusable, program, user},
         program},
        {"then the program folder", {QString(), unusable, program, user}, program},
        {"then the user's state folder", {QString(), unusable, unusable, user}, user},
        {"none at all", {QString(), unusable, unusable, unusable}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(chooseLogFolder(c.candidates), c.expected);
    }
}

TEST(SingleInstance, OneHolderAtATimeAndLaterStartsReachIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Both holders live in this process over the same folder, so the lock must conflict within a
    // single process.
    auto first = std::make_unique<SingleInstance>(dir.path());
    ASSERT_TRUE(first->acquire());
    int asked = 0;
    QObject::connect(first.get(), &SingleInstance::activationRequested, [&] { ++asked; });

    SingleInstance second(dir.path());
    QString error;
    EXPECT_FALSE(second.acquire(&error));
    // A refusal because another instance holds the lock leaves error empty. A folder that cannot
    // hold the lock does fill it, as the last test shows.
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();  // refused, not broken
    // The holder is this same process, so the reported pid is our own.
    EXPECT_EQ(second.runningPid(), qint64(::getpid()));
    EXPECT_TRUE(second.notifyRunning());
    QElapsedTimer clock;
    clock.start();
    // The request reaches the first instance through the event loop, so events are pumped for up
    // to 5 s until the signal arrives.
    while (asked == 0 && clock.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    EXPECT_EQ(asked, 1);

    first.reset();  // the holder ends: the next start gets the lock
    // Destroying the first instance releases the lock, so acquiring on the same object now
    // succeeds.
    EXPECT_TRUE(second.acquire());
}

TEST(SingleInstance, AFolderThatCannotHoldTheLockIsReported) {
    // A folder that does not exist cannot hold the lock file; the error must name the folder.
    SingleInstance instance(QStringLiteral("/nonexistent/folder"));
    QString error;
    EXPECT_FALSE(instance.acquire(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("/nonexistent/folder"))) << error.toStdString();
}

}  // namespace
}  // namespace qx::monitor
