// Writes the machine store a new installation starts from: the groups the Settings
// program completes on its first run (Theme, Fields, the network values), with their
// defaults. Run at build time; the package installs the result and its postinst copies
// it to /etc/quilvex/machine.reg when there is none.
//
//   qx_machine_defaults OUT

#include "core/base/error.h"
#include "core/settings/config_groups.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: qx_machine_defaults OUT\n");
        return 2;
    }
    const QString out = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir user;  // the user's hive is never read here; keep it off the real one
    QFile::remove(out);
    qputenv("QUILVEX_MACHINE_STORE", QFile::encodeName(out));
    qputenv("QUILVEX_USER_STORE", QFile::encodeName(user.filePath(QStringLiteral("user.reg"))));
    qx::config::GroupLoadReport report;
    try {
        qx::config::loadAndCompleteGroups(&report);
    } catch (const qx::Error& e) {
        std::fprintf(stderr, "qx_machine_defaults: %s\n", qPrintable(e.message()));
        return 1;
    }
    if (!report.problems.isEmpty()) {
        std::fprintf(stderr, "qx_machine_defaults: %s\n", qPrintable(report.problems.join(u'\n')));
        return 1;
    }
    return QFile::exists(out) ? 0 : 1;
}
