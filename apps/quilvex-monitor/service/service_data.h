#pragma once
// What the service serves, loaded once before any port opens: the test (read-only for
// the whole run), the input-field settings the clients' registration forms follow and
// results are recorded by, and where results go.
//
// Loading follows the Monitor's rules for paths and passwords, without prompts (a
// service has nobody to ask): a file named on the command line is opened with the
// empty password; a configured file with its stored default password, else the empty
// one. Any failure is an Error whose message says which file and why.

#include "core/format/test_database.h"
#include "core/settings/config.h"

#include <QString>
#include <QStringList>

namespace qx::monitor {

struct ServiceData {
    TestDatabase test;
    config::InputFieldSettings fields;
    QString testPath;
    QString resultsPath;
    QString resultsKeyword;  // the password that opened the results file (or will make it)
};

// Loads the test and checks the results file.
// `arguments` are the program's positional arguments: the first, when it names an
// existing file, is the test (else the configured `TestDB`, default "QXDefault.qxa");
// the second, when given, is the results file (else `ResultsDB`, default
// "QXResults.qxr"). Paths from the command line are taken as given (relative to the
// working folder); configured paths are resolved against `programFolder`.
// The results file need not exist (the first result creates it); when it does, it must
// open and load. `notices` gets what the Monitor would show but can go on after
// (NoInputFieldsSettings when `Fields` is missing, then the six standard fields count as
// shown; NoTestViewSettings when `Theme` is missing).
// Throws Error: SectionNotFound + NoGeneralSettings when the settings' product key cannot
// be opened; the core's errors (DatabaseNotFound, Format, SizeMismatch) naming the file;
// BadPassword when no stored password opens a file.
ServiceData loadServiceData(const QStringList& arguments, const QString& programFolder,
                            QStringList* notices = nullptr);

}  // namespace qx::monitor
