// quilvex-monitor: the Monitor, host of the remote testing service. Started from a
// desktop it shows its window (the connected clients, the disconnection queue and the
// blocked list); with --service it runs headless for systemd, and so it does in the
// foreground of a terminal that has no display. INSTALL, UNINSTALL, REGSERVER and
// UNREGSERVER set up how it is started and end. docs/monitor.md describes the modes,
// folders and ports.
//
// Start: one Monitor per user (a later start brings the running one's window forward
// and ends before any port is touched), the configured code page and language, the test
// and results databases loaded, the window made, and only then the ports opened, so that
// no client is served before the test is ready and no change of a session is missed.
// Stop (the window closing, SIGTERM, SIGINT): the ports close and every connection ends,
// the port settings are written back, every result is merged into the results file,
// "Server stopped".

#include "apps/quilvex-monitor/listener/command_line.h"
#include "apps/quilvex-monitor/listener/hosting.h"
#include "apps/quilvex-monitor/listener/line_writer.h"
#include "apps/quilvex-monitor/listener/port_settings.h"
#include "apps/quilvex-monitor/listener/single_instance.h"
#include "apps/quilvex-monitor/listener/socket_listener.h"
#include "apps/quilvex-monitor/listener/stop_signals.h"
#include "apps/quilvex-monitor/service/quilvex_service.h"
#include "apps/quilvex-monitor/service/service_connection.h"
#include "apps/quilvex-monitor/service/service_data.h"
#include "apps/quilvex-monitor/window/monitor_form.h"
#include "core/base/error.h"
#include "core/l10n/localization.h"
#include "core/settings/config.h"
#include "core/settings/config_monitor.h"
#include "strings/string_tables.h"
#include "widgets/dialogs/qt_translations.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

using namespace qx::monitor;

// Requests run on the connection threads: measured with qxload (500 workstations on two
// cores), two thread hand-overs per request cost more than the short waits of finished
// tests for the disk. --handler-threads moves them to threads of their own, for a disk
// slow enough that those waits would hold up the other connections.
constexpr int kDefaultHandlerThreads = 0;

// Standard error, which systemd puts into the journal. Lines come from several threads
// (the service logs on the connection threads), and a reader that stops reading must not
// stall the service.
LineWriter* stderrLines = nullptr;

void say(const QString& line) {
    if (stderrLines) {
        stderrLines->post(line);
    } else {
        const QByteArray bytes = line.toLocal8Bit() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    }
}

void sayAll(const QStringList& lines, FILE* to) {
    for (const QString& line : lines) {
        const QByteArray bytes = line.toLocal8Bit() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    }
}

// Each connection is a descriptor; a large hall needs more than the usual soft limit.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int runHosting(const CommandLine& commandLine) {
    const QString program = QCoreApplication::applicationFilePath();
    HostingOutcome outcome;
    switch (commandLine.action) {
        case MonitorAction::Install: {
            UnitOptions options;
            options.programPath = program;
            options.user = commandLine.unitUser;
            options.environment = storeEnvironment();
            for (const QString& dir : commandLine.dataDirs) {
                const QString path = QFileInfo(dir).absoluteFilePath();
                if (!options.writablePaths.contains(path))
                    options.writablePaths << path;
            }
            for (const QString& dir :
                 configuredDataFolders(QCoreApplication::applicationDirPath())) {
                if (!options.writablePaths.contains(dir))
                    options.writablePaths << dir;
            }
            outcome =
                installUnit(commandLine.unitDir.isEmpty() ? QString::fromLatin1(kDefaultUnitDir)
                                                          : commandLine.unitDir,
                            options);
            break;
        }
        case MonitorAction::Uninstall:
            outcome =
                uninstallUnit(commandLine.unitDir.isEmpty() ? QString::fromLatin1(kDefaultUnitDir)
                                                            : commandLine.unitDir);
            break;
        case MonitorAction::RegServer:
            outcome = registerDesktopEntry(desktopEntryFolder(), program);
            break;
        case MonitorAction::UnregServer:
            outcome = unregisterDesktopEntry(desktopEntryFolder());
            break;
        case MonitorAction::Run:
        case MonitorAction::Help:
            break;
    }
    sayAll(outcome.lines, outcome.ok ? stdout : stderr);
    return outcome.ok ? 0 : 1;
}

// Whether a window can be shown: a display, or a platform named for Qt.
bool displayAvailable(int argc, char** argv) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    }
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            return true;
    }
    return false;
}

const QString kCaption = QStringLiteral("Quilvex System: Monitor");

// A problem the operator should see, over the window. The box does not hold up the start:
// the Monitor serves while it waits to be read.
void showProblem(QWidget* window, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Critical, kCaption, text, QMessageBox::Ok, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// A failure that ends the start: in the log, and in a message box when there is a window.
void startFailed(ServiceLog& log, const QString& message, bool windowed) {
    log.writeError(message);
    if (windowed)
        QMessageBox::critical(nullptr, kCaption, message);
}

int runService(const CommandLine& commandLine, bool windowed) {
    const QString programFolder = QCoreApplication::applicationDirPath();
    LineWriter lines(STDERR_FILENO);
    stderrLines = &lines;
    struct Unhook {
        ~Unhook() { stderrLines = nullptr; }
    } unhook;

    SingleInstance instance;
    QString lockProblem;
    if (!instance.acquire(&lockProblem)) {
        if (!lockProblem.isEmpty()) {
            say(QStringLiteral("The Monitor cannot start: %1").arg(lockProblem));
            return 1;
        }
        const qint64 pid = instance.runningPid();
        const bool told = instance.notifyRunning();
        say(QStringLiteral("Another Quilvex System Monitor is running%1%2; this one ends.")
                .arg(pid > 0 ? QStringLiteral(" (process %1)").arg(pid) : QString(),
                     told ? QStringLiteral(" and was asked to come to the front") : QString()));
        // A service that could not start has failed; a second start from a desktop has
        // done its job by handing over.
        return commandLine.service ? 1 : 0;
    }

    // From here a stop request waits in the event loop, which runs once the ports are open:
    // a SIGTERM during the loading of the databases still stops the Monitor cleanly.
    StopSignals stopSignals;
    // The window, once it exists, closes first (it keeps its settings); see below.
    TMonitorForm* window = nullptr;
    // Not qApp: headless, the application is a plain QCoreApplication, and qApp would cast it
    // to a QApplication.
    QObject::connect(&stopSignals, &StopSignals::stopRequested, QCoreApplication::instance(),
                     [&window](int number) {
                         say(QStringLiteral("Stopping on signal %1").arg(number));
                         if (window)
                             window->closeWithoutQuestion();
                         else
                             QCoreApplication::quit();
                     });

    qx::config::applyConfiguredCodePage();
    qx::TLangManager lang;
    qx::strings::setUpLangManager(lang, qx::strings::Program::Monitor);
    lang.setStartLanguage();
    qx::installQtTranslations(lang.language());  // the standard buttons in that language

    const QString logFolder = chooseLogFolder(logFolderCandidates(programFolder));
    if (logFolder.isEmpty()) {
        say(QStringLiteral("The Monitor cannot start: no folder for its logs can be written "
                           "($STATE_DIRECTORY, /var/log/quilvex, %1, ~/.local/state/quilvex)")
                .arg(programFolder));
        return 1;
    }
    raiseDescriptorLimit();

    ServiceOptions options;
    options.logFolder = logFolder;
    options.lineSink = [](ServiceLog::Channel, const QString& line) { say(line); };
    options.texts = snapshotTexts(lang);
    QStringList limitProblems;
    const qx::config::MonitorLimits limits = qx::config::readMonitorLimits(&limitProblems);
    options.limits.maxSessions = limits.maxSessions;
    options.limits.maxSessionsPerAddress = limits.maxSessionsPerAddress;
    options.limits.idleLimit = std::chrono::minutes(limits.idleMinutes);
    options.limits.resumeGrace = std::chrono::minutes(limits.resumeGraceMinutes);
    options.logLimits.maxFileSize = qint64(limits.logMaxMegabytes) << 20;

    QStringList notices;
    std::unique_ptr<QuilvexService> service;
    try {
        service = std::make_unique<QuilvexService>(
            loadServiceData(commandLine.files, programFolder, &notices), options);
    } catch (const qx::Error& e) {
        ServiceLog log(logFolder);
        log.setSink(options.lineSink);
        startFailed(log, QStringLiteral("The Monitor cannot start: %1").arg(e.message()), windowed);
        return 1;
    }
    ServiceLog& log = service->log();
    for (const QString& notice : notices) log.writeError(notice);
    for (const QString& problem : limitProblems) log.writeError(problem);

    // Sessions idle past the limit end as a disconnection would end them.
    QTimer idleSweep;
    idleSweep.setInterval(std::chrono::seconds(30));
    QObject::connect(&idleSweep, &QTimer::timeout, &idleSweep, [&service] {
        try {
            service->expireIdleSessions();
        } catch (const qx::Error& e) {
            service->log().writeError(e.message());
        }
    });
    idleSweep.start();

    // The blocked list is in force and "Server started" logged before the first client
    // can connect.
    try {
        service->start();
    } catch (const qx::Error& e) {
        startFailed(log, QStringLiteral("The Monitor cannot start: %1").arg(e.message()), windowed);
        return 1;
    }

    // The window watches the service from before the first client can connect. It is
    // destroyed after the listener (declared below it), so no service thread is left
    // to tell it anything.
    std::unique_ptr<TMonitorForm> form;
    if (windowed) {
        form = std::make_unique<TMonitorForm>(*service,
                                              [&lang](qx::TextId id) { return lang.langText(id); });
        window = form.get();
        QObject::connect(form.get(), &TMonitorForm::serverClosed, QCoreApplication::instance(),
                         &QCoreApplication::quit, Qt::QueuedConnection);
        form->show();
        // Missing settings of the Test programs' fields and look.
        for (const QString& notice : notices) showProblem(window, notice);
    }

    QStringList problems;
    const ListenerSettings ports = readListenerSettings(&problems);
    for (const QString& problem : problems) log.writeError(problem);

    ListenerOptions listening;
    listening.ioThreads = std::max(commandLine.ioThreads, 0);
    listening.handlerThreads =
        commandLine.handlerThreads >= 0 ? commandLine.handlerThreads : kDefaultHandlerThreads;
    SocketListener listener(serviceHandlerFactory(*service), listening);
    // A resumed session's old connection is ended; the closer goes before the listener
    // closes (see below).
    service->setConnectionCloser(
        [&listener](quint64 id, const QString& reason) { listener.closeConnection(id, reason); });
    QObject::connect(
        &listener, &SocketListener::connectionClosed, &listener,
        [&log](quint64, const QString& reason) {
            if (!reason.isEmpty())
                log.writeError(reason);
        },
        Qt::DirectConnection);
    QObject::connect(
        &listener, &SocketListener::acceptProblem, &listener,
        [&log](const QString& message) { log.writeError(message); }, Qt::DirectConnection);
    int opened = 0;
    for (const PortOpening& opening : listener.open(ports.ports, ports.registeredOnly)) {
        if (opening.error.isEmpty()) {
            ++opened;
            if (opening.port == 0) {
                // The system chose the port: it goes into monitor.log as well (and through
                // it to standard error), so that whoever runs the Monitor, or a test, can
                // learn where to connect.
                try {
                    log.write(QStringLiteral("Listening on port %1 (port 0 in the settings: "
                                             "any free port)")
                                  .arg(opening.boundPort));
                } catch (const qx::Error& e) {
                    log.writeError(e.message());
                }
            } else {
                say(QStringLiteral("Listening on port %1").arg(opening.boundPort));
            }
        } else {
            log.writeError(opening.error);
            // The operator is told; the Monitor goes on with its other ports, or none.
            if (windowed)
                showProblem(window, opening.error);
        }
    }
    if (opened == 0 && !windowed) {
        // Without a window nobody could mend this while it runs; under systemd the
        // failure makes it try again later.
        log.writeError(QStringLiteral("No port could be opened; the Monitor ends"));
        service->setConnectionCloser({});
        listener.close();
        return 1;
    }
    say(QStringLiteral("Logs: %1, %2").arg(log.monitorLogPath(), log.errorsLogPath()));
    if (!commandLine.service && !windowed) {
        say(
            QStringLiteral("Running in the foreground without a window (no display); Ctrl+C "
                           "stops the Monitor."));
    }

    QObject::connect(&instance, &SingleInstance::activationRequested, &instance, [&window] {
        if (window) {
            window->bringToFront();
            return;
        }
        say(
            QStringLiteral("Another start of the Monitor asked for this one; it has no window "
                           "to show."));
    });
    QCoreApplication::exec();
    window = nullptr;

    int status = 0;
    service->setConnectionCloser({});  // waits for the operation in progress, if any
    listener.close();                  // no request runs past this point
    try {
        saveListenerSettings(ports);
    } catch (const qx::Error& e) {
        log.writeError(QStringLiteral("The port settings could not be saved: %1").arg(e.message()));
    }
    try {
        service->stop();
    } catch (const qx::Error& e) {
        log.writeError(QStringLiteral("Results not yet in the results file stay in its journal "
                                      "for the next start: %1")
                           .arg(e.message()));
        status = 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // A client gone while its reply is written, or a closed journal: errors, not death.
    std::signal(SIGPIPE, SIG_IGN);

    // The mode decides which application to make: widgets only for the window. Qt's own
    // options (-platform ...) are taken out by the application, so the command line is
    // read again from it below.
    QStringList raw;
    for (int i = 1; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
    const CommandLine first = parseCommandLine(raw);
    const bool windowed =
        first.action == MonitorAction::Run && !first.service && displayAvailable(argc, argv);
    std::unique_ptr<QCoreApplication> app;
    if (windowed) {
        auto gui = std::make_unique<QApplication>(argc, argv);
        // The window may hide in the tray; only its own close ends the program.
        gui->setQuitOnLastWindowClosed(false);
        app = std::move(gui);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("quilvex-monitor"));

    const CommandLine commandLine = parseCommandLine(QCoreApplication::arguments().mid(1));
    if (!commandLine.error.isEmpty()) {
        sayAll({commandLine.error, QString(), usageText()}, stderr);
        return 2;
    }
    if (commandLine.action == MonitorAction::Help) {
        sayAll({usageText()}, stdout);
        return 0;
    }
    if (commandLine.action != MonitorAction::Run)
        return runHosting(commandLine);
    return runService(commandLine, windowed && !commandLine.service);
}
