#pragma once
// The command line of quilvex-monitor:
//
//   quilvex-monitor [--service] [--io-threads N] [--handler-threads N] [TEST [RESULTS]]
//   quilvex-monitor INSTALL [--unit-dir DIR] [--user NAME] [--data-dir DIR]...
//                                                            write the systemd unit
//   quilvex-monitor UNINSTALL [--unit-dir DIR]               remove it
//   quilvex-monitor REGSERVER | UNREGSERVER                  the desktop entry
//
// The four words may be introduced by "-", "--", "/" or "\" in any case ("/install",
// "-RegServer"). Any other argument beginning with "/" is a path. TEST and RESULTS name
// the test and results databases instead of the configured ones.

#include <QString>
#include <QStringList>

namespace qx::monitor {

enum class MonitorAction { Run, Install, Uninstall, RegServer, UnregServer, Help };

struct CommandLine {
    MonitorAction action = MonitorAction::Run;
    bool service = false;     // --service: headless, for systemd
    QString unitDir;          // --unit-dir: where INSTALL and UNINSTALL put the unit
    QString unitUser;         // --user: the account the unit runs the Monitor as
    QStringList dataDirs;     // --data-dir (repeatable): folders the unit lets it write
    QStringList files;        // TEST, RESULTS
    int ioThreads = -1;       // --io-threads (1..64); -1: the listener's choice
    int handlerThreads = -1;  // --handler-threads (0..64, 0: on the I/O threads); -1: default
    QString error;            // what is wrong with the command line; "" when nothing
};

// `arguments` without the program's name.
CommandLine parseCommandLine(const QStringList& arguments);

QString usageText();

}  // namespace qx::monitor
