/*
 * Turns the program's arguments, without its name, into a CommandLine. Each argument is tried
 * first as one of the four action words, then as an option, and otherwise taken as a file. A bad
 * argument does not stop the scan: the first message found stays in `error` and later ones are
 * dropped. Once every argument is read, options that belong to a different action are refused,
 * unless the result is a Help with no error. usageText is the matching help for the user.
 */
#include "apps/quilvex-monitor/listener/command_line.h"

namespace qx::monitor {

namespace {

// Pairs a lower-case word with the action it selects; the case of the argument does not matter
// because actionOf compares without case.
struct ActionWord {
    const char* word;
    MonitorAction action;
};

// Searched in order by actionOf; a word that is in no entry leaves the argument to the options and
// files.
constexpr ActionWord kActionWords[] = {
    {"install", MonitorAction::Install},
    {"uninstall", MonitorAction::Uninstall},
    {"regserver", MonitorAction::RegServer},
    {"unregserver", MonitorAction::UnregServer},
};

// The action a switch names ("-install", "/REGSERVER", "\\UnInstall", "--install"), or
// Run when it names none.
MonitorAction actionOf(const QString& argument) {
    QString word = argument;
    // "--" is stripped before "-" is tried, so "--install" loses both dashes; tried the other way
    // round, it would become "-install" and match nothing.
    if (word.startsWith(QLatin1String("--")))
        word.remove(0, 2);
    else if (word.startsWith(u'-') || word.startsWith(u'/') || word.startsWith(u'\\'))
        word.remove(0, 1);
    else
        return MonitorAction::Run;
    // Example: "/REGSERVER" loses its slash, and "REGSERVER" equals "regserver" without case, so
    // the result is RegServer.
    for (const ActionWord& a : kActionWords) {
        if (word.compare(QLatin1String(a.word), Qt::CaseInsensitive) == 0)
            return a.action;
    }
    // A path such as "/srv/test.db" also loses its slash here but matches no word, so it comes
    // back as Run and parseCommandLine then takes it as a file.
    return MonitorAction::Run;
}

}  // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine c;
    // Only the first failure is kept. For "--io-threads 0 --bogus", `error` is the io-threads
    // message and "Unknown option --bogus" is dropped.
    auto fail = [&c](const QString& why) {
        if (c.error.isEmpty())
            c.error = why;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const MonitorAction action = actionOf(a);
        if (action != MonitorAction::Run) {
            // Repeating the same word ("install -INSTALL") is accepted. Two different words fail,
            // yet the later one still replaces the action.
            if (c.action != MonitorAction::Run && c.action != action)
                fail(
                    QStringLiteral("Only one of INSTALL, UNINSTALL, REGSERVER and UNREGSERVER "
                                   "may be given"));
            c.action = action;
            continue;
        }
        // An option's value: "--name value" or "--name=value".
        auto value = [&](const QString& name, QString* out) {
            if (a == name) {
                if (i + 1 >= arguments.size()) {
                    fail(QStringLiteral("%1 needs a value").arg(name));
                    return true;
                }
                *out = arguments[++i];
                return true;
            }
            // In the "=" form an empty value is accepted, so "--user=" leaves unitUser empty.
            if (a.startsWith(name + u'=')) {
                *out = a.mid(name.size() + 1);
                return true;
            }
            return false;
        };
        // A thread count within [low, 64].
        auto count = [&](const QString& name, int low, int* out) {
            QString text;
            if (!value(name, &text))
                return false;
            bool ok = false;
            const int n = text.toInt(&ok);
            if (!ok || n < low || n > 64)
                fail(QStringLiteral("%1 takes a number from %2 to 64").arg(name).arg(low));
            else
                *out = n;
            return true;
        };
        // Help replaces any action word seen before it, and no conflict is reported.
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            c.action = MonitorAction::Help;
        } else if (a == QLatin1String("--service")) {
            c.service = true;
        } else if (count(QStringLiteral("--io-threads"), 1, &c.ioThreads) ||
                   count(QStringLiteral("--handler-threads"), 0, &c.handlerThreads)) {
        } else if (value(QStringLiteral("--unit-dir"), &c.unitDir) ||
                   value(QStringLiteral("--user"), &c.unitUser)) {
        } else if (QString dir; value(QStringLiteral("--data-dir"), &dir)) {
            c.dataDirs << dir;
        } else if (a.startsWith(u'-') && a.size() > 1) {
            fail(QStringLiteral("Unknown option %1").arg(a));
        } else if (c.files.size() < 2) {
            c.files << a;
        } else {
            fail(QStringLiteral("Too many files: %1 (a test and a results database at most)")
                     .arg(a));
        }
    }
    // A clean Help skips the checks below, so "--help INSTALL --service" gives the help text, not
    // an error.
    if (c.error.isEmpty() && c.action == MonitorAction::Help)
        return c;
    const bool installs =
        c.action == MonitorAction::Install || c.action == MonitorAction::Uninstall;
    // Example: "REGSERVER --unit-dir /tmp" fails here, because only INSTALL and UNINSTALL take a
    // unit folder.
    if (!installs && (!c.unitDir.isEmpty() || !c.unitUser.isEmpty()))
        fail(QStringLiteral("--unit-dir and --user go with INSTALL or UNINSTALL"));
    if (c.action != MonitorAction::Install && !c.dataDirs.isEmpty())
        fail(QStringLiteral("--data-dir goes with INSTALL"));
    // UNINSTALL passes the check above with --user, so it needs this separate check.
    if (c.action == MonitorAction::Uninstall && !c.unitUser.isEmpty())
        fail(QStringLiteral("--user goes with INSTALL"));
    // Both counts start at -1, so any value accepted by `count` (0 or more) counts as set.
    const bool tuned = c.ioThreads >= 0 || c.handlerThreads >= 0;
    // Example: "INSTALL --service" or "UNINSTALL test.db" fails here; plain Run keeps its files
    // and options.
    if (c.action != MonitorAction::Run && (c.service || !c.files.isEmpty() || tuned))
        fail(
            QStringLiteral("INSTALL, UNINSTALL, REGSERVER and UNREGSERVER take no files and no "
                           "options of a running Monitor"));
    return c;
}

QString usageText() {
    return QStringLiteral(
        "Usage:\n"
        "  quilvex-monitor [--service] [--io-threads N] [--handler-threads N] [TEST [RESULTS]]\n"
        "      Runs the remote testing service on the ports of Monitor\\Socket, with the\n"
        "      Monitor window when a display is available.\n"
        "      --service  headless, for systemd: logs to the state folder and to stderr,\n"
        "                 stops on SIGTERM\n"
        "      --io-threads N       threads serving the connections (default: one per\n"
        "                           core, 2 to 8)\n"
        "      --handler-threads N  threads running the requests (default 0: they run on\n"
        "                           the connection threads)\n"
        "      TEST, RESULTS  databases to use instead of the configured ones\n"
        "  quilvex-monitor INSTALL [--unit-dir DIR] [--user NAME] [--data-dir DIR]...\n"
        "      Writes the systemd unit quilvex-monitor.service (DIR: /etc/systemd/system)\n"
        "      that runs the service sandboxed as NAME (when not given, an account systemd\n"
        "      makes for it), writing only its state folder, the folders of the configured\n"
        "      databases and each --data-dir.\n"
        "  quilvex-monitor UNINSTALL [--unit-dir DIR]\n"
        "      Removes that unit.\n"
        "  quilvex-monitor REGSERVER | UNREGSERVER\n"
        "      Adds or removes the Monitor's desktop entry (there is no component\n"
        "      registry to write to).\n"
        "The words INSTALL, UNINSTALL, REGSERVER, UNREGSERVER may start with -, / or \\\n"
        "and be in any case. See docs/monitor.md.\n");
}

}  // namespace qx::monitor
