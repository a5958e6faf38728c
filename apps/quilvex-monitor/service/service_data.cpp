/*
 * Builds the ServiceData the service runs on from the machine settings and up to two positional
 * arguments, asking nobody for anything. loadServiceData reads the settings first and stops with
 * NotFound when the product key is missing; a missing Fields or Theme group only adds a notice.
 * For each file it picks the path and stored password from the command line or the configuration,
 * then keywordFor gets the opening keyword through openWithPassword with an empty PasswordPrompt.
 * The test is loaded into the result. The results file is loaded only as a check, and only when it
 * exists. Core errors get the file's role and path put in front by aboutFile.
 */
#include "apps/quilvex-monitor/service/service_data.h"

#include "core/base/error.h"
#include "core/format/password_open.h"
#include "core/format/results_database.h"
#include "core/settings/database_paths.h"
#include "core/settings/settings_store.h"

#include <QFileInfo>

namespace qx::monitor {

namespace {

// The core's message with the file it is about in front, keeping kind and text id so
// that a caller can still tell the cases apart.
Error aboutFile(const QString& role, const QString& path, const Error& e) {
    // Only the message changes; kind, text id and args pass through, so callers and tests can
    // still match on the kind, e.g. a Format error becomes "Results database \"/d/r.qxr\": <core
    // message>".
    return Error(e.kind(), QStringLiteral("%1 \"%2\": %3").arg(role, path, e.message()), e.textId(),
                 e.args());
}

// The keyword that opens `path`: the stored one or the empty one. Nobody is asked.
QString keywordFor(const QString& role, const QString& path, const QString& stored) {
    // A default PasswordPrompt is passed so that no prompt is shown; nullopt means no password
    // that was tried opened the file.
    const std::optional<QString> keyword = openWithPassword(path, stored, PasswordPrompt{});
    if (!keyword) {
        // The message starts with role and path; the catch blocks in loadServiceData test that
        // prefix with startsWith so they do not add it a second time.
        throw Error(
            Error::Kind::BadPassword,
            QStringLiteral("%1 \"%2\": %3 The Monitor does not ask for passwords when it serves: "
                           "store the database's password as its default password with the "
                           "Settings program.")
                .arg(role, path, text::passwordIncorrect()),
            text::kPasswordIncorrect, {path});
    }
    return *keyword;
}

}  // namespace

ServiceData loadServiceData(const QStringList& arguments, const QString& programFolder,
                            QStringList* notices) {
    const config::MachineSettings settings = config::readMachineSettings();
    if (settings.productKeyMissing) {
        throw Error(Error::Kind::NotFound,
                    text::sectionNotFound(productKeyPath()) + u'\n' + text::noGeneralSettings(),
                    text::kSectionNotFound, {productKeyPath()});
    }
    if (notices) {
        if (settings.fieldsMissing)
            *notices << text::noInputFieldsSettings();
        if (settings.themeMissing)
            *notices << text::noTestViewSettings();
    }

    ServiceData data;
    // Without a Fields group the default InputFieldSettings apply (the tests expect teacher shown
    // and userDef2 hidden).
    data.fields = settings.fieldsMissing ? config::InputFieldSettings{} : settings.fields;
    const config::DatabaseSettings& dbs = settings.databases;

    QString testStored;
    // The first argument counts only when it names an existing file; otherwise the configured path
    // is used, and only then is its stored password taken, so a command-line test keeps testStored
    // empty.
    if (!arguments.isEmpty() && QFileInfo(arguments[0]).isFile()) {
        data.testPath = QFileInfo(arguments[0]).absoluteFilePath();
    } else {
        data.testPath = resolveDatabasePath(dbs.testDB, programFolder);
        testStored = dbs.testPassword;
    }
    QString resultsStored;
    // The second argument is taken even when nothing exists there yet, and resultsStored stays
    // empty for it.
    if (arguments.size() >= 2) {
        data.resultsPath = QFileInfo(arguments[1]).absoluteFilePath();
    } else {
        data.resultsPath = resolveDatabasePath(dbs.resultsDB, programFolder);
        resultsStored = dbs.resultsPassword;
    }

    const QString testRole = QStringLiteral("Test database");
    try {
        const QString keyword = keywordFor(testRole, data.testPath, testStored);
        data.test = TestDatabase::load(data.testPath, keyword);
    } catch (const Error& e) {
        // An error that already names the test, such as the BadPassword from keywordFor, is
        // rethrown unchanged.
        if (e.message().startsWith(testRole))
            throw;
        throw aboutFile(testRole, data.testPath, e);
    }

    const QString resultsRole = QStringLiteral("Results database");
    // Set before the existence check, so a results file that does not exist yet still carries the
    // configured password for when it is made.
    data.resultsKeyword = resultsStored;
    if (QFileInfo::exists(data.resultsPath)) {
        try {
            data.resultsKeyword = keywordFor(resultsRole, data.resultsPath, resultsStored);
            // The loaded database is discarded; the call only makes damage or a wrong format stop
            // the start.
            ResultsDatabase::load(
                data.resultsPath,
                data.resultsKeyword);  // it must load now, not at the first result
        } catch (const Error& e) {
            if (e.message().startsWith(resultsRole))
                throw;
            throw aboutFile(resultsRole, data.resultsPath, e);
        }
    }
    return data;
}

}  // namespace qx::monitor
