#pragma once
// The qxtool commands. Each takes a parsed command line and returns the exit status;
// failures of the core travel up as qx::Error, misuse of the command line as
// UsageError, and cli.cpp turns both into a message and an exit status.

#include <QHash>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <optional>

namespace qxtool {

enum ExitStatus : int {
    kExitOk = 0,
    kExitFailed = 1,       // damaged file, I/O error, value that cannot be stored, no memory
    kExitUsage = 2,        // the command line makes no sense
    kExitBadPassword = 3,  // the password does not open the file
    kExitNotFound = 4,     // a file that must exist does not
};

struct UsageError {
    QString message;
};

struct Invocation {
    QString command;
    QStringList args;                 // positional arguments after the command
    QHash<QString, QString> options;  // command options by name; flags map to ""
    std::optional<int> codePage;      // --code-page when given
    QIODevice* out = nullptr;
    QIODevice* err = nullptr;

    bool has(const char* name) const { return options.contains(QLatin1String(name)); }
    QString value(const char* name) const { return options.value(QLatin1String(name)); }
    QString password() const { return value("password"); }
};

int runInfo(const Invocation& inv);
int runDump(const Invocation& inv);
int runExportJson(const Invocation& inv);
int runImportJson(const Invocation& inv);
int runCreate(const Invocation& inv);
int runCheckPassword(const Invocation& inv);
int runResults(const Invocation& inv);
int runRtf2Html(const Invocation& inv);

}  // namespace qxtool
