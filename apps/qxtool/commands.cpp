/*
 * Handlers for the commands that inspect, write or translate single files. The reading ones open
 * the database through open(), with the process code page and questions as stored, and pass it to
 * a formatting function whose text goes to inv.out as UTF-8. Failures are thrown as qx::Error or
 * UsageError and turned into a message and exit status by runCommandLine. import-json and create
 * write databases; check-password reads only the container header; rtf2html needs no database.
 */
#include "apps/qxtool/commands.h"

#include "apps/qxtool/canonical_dump.h"
#include "apps/qxtool/database_file.h"
#include "apps/qxtool/json_form.h"
#include "apps/qxtool/listing.h"

#include "core/base/codepage.h"
#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/format/password_open.h"
#include "core/format/stream_codec.h"

#include "richtext/rtf_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QTextDocument>

#include <cstdio>

namespace qxtool {

namespace {

void write(QIODevice* device, const QByteArray& bytes) {
    device->write(bytes);
}
// Text goes out as UTF-8, whatever code page the database texts use.
void write(QIODevice* device, const QString& text) {
    device->write(text.toUtf8());
}

// No --kind leaves the choice to openDatabase; an unknown name is a usage error rather than a
// guess.
std::optional<DbKind> kindOption(const Invocation& inv) {
    if (!inv.has("kind"))
        return std::nullopt;
    const auto kind = kindFromName(inv.value("kind"));
    if (!kind)
        throw UsageError{QStringLiteral("--kind takes \"test\" or \"results\"")};
    return kind;
}

// The commands here show files as they are stored.
OpenedDatabase open(const Invocation& inv, std::optional<DbKind> kind) {
    // The first positional argument is the file; password() is "" when no password was given or
    // resolved, so the empty password is tried.
    return openDatabase(inv.args.at(0), kind, inv.password(), qx::CodePage::system(),
                        QuestionLayout::AsStored);
}

// "-" reads all of the standard input at once; any other path goes through readWholeFile.
QByteArray readInput(const QString& path) {
    if (path != QLatin1String("-"))
        return qx::readWholeFile(path);
    QFile in;
    // Wraps the C stdin stream so its bytes can be read through QFile.
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        throw qx::Error(qx::Error::Kind::Io, QStringLiteral("Cannot read the standard input"));
    }
    return in.readAll();
}

}  // namespace

int runInfo(const Invocation& inv) {
    const OpenedDatabase db = open(inv, kindOption(inv));
    write(inv.out, infoText(db, qx::CodePage::system()));
    return kExitOk;
}

int runDump(const Invocation& inv) {
    // JSON is the only form, but the flag is still required on the command line.
    if (!inv.has("json")) {
        throw UsageError{QStringLiteral("dump writes JSON only: say --json")};
    }
    const OpenedDatabase db = open(inv, kindOption(inv));
    writeCanonicalDump(*inv.out, db, qx::CodePage::system(), inv.has("blobs"));
    return kExitOk;
}

int runExportJson(const Invocation& inv) {
    const OpenedDatabase db = open(inv, kindOption(inv));
    write(inv.out, exportJson(db, qx::CodePage::system()));
    return kExitOk;
}

int runImportJson(const Invocation& inv) {
    const QString& jsonPath = inv.args.at(0);
    const QString& outPath = inv.args.at(1);
    const QByteArray json = readInput(jsonPath);
    // The first member names the input in messages, the second is the folder that relative
    // {"file": ...} paths are resolved against; for the standard input that is ".", the current
    // folder.
    const ImportSource source{
        jsonPath == QLatin1String("-") ? QStringLiteral("standard input")
                                       : QStringLiteral("\"%1\"").arg(jsonPath),
        jsonPath == QLatin1String("-") ? QStringLiteral(".") : QFileInfo(jsonPath).absolutePath()};
    // --code-page, when given, is passed on so it wins over the form's own "codePage".
    ImportedDatabase db = importJson(json, source, inv.codePage);
    // The other commands take the kind from the extension: a results database named
    // .qxa would later be read as a test.
    const auto outKind = kindFromExtension(outPath);
    // A file name with no known extension is written as given, without this check.
    if (outKind && *outKind != db.kind) {
        throw UsageError{
            QStringLiteral(
                "the JSON holds a %1 database, but OUT has the extension of a %2 database")
                .arg(QLatin1String(kindName(db.kind)), QLatin1String(kindName(*outKind)))};
    }
    // The password is turned into bytes with the same page as the texts, so that
    // opening the file with that page later takes the same password.
    qx::CodePage::setSystem(db.codePage);
    // The texts and the password are both encoded with the JSON's code page.
    const qx::CodePage& cp = qx::CodePage::get(db.codePage);
    if (db.kind == DbKind::Test) {
        db.test.save(outPath, inv.password(), cp);
    } else {
        db.results.save(outPath, inv.password(), cp);
    }
    return kExitOk;
}

int runCreate(const Invocation& inv) {
    // Equal presence means both flags or neither, and either way is a usage error.
    if (inv.has("test") == inv.has("results")) {
        throw UsageError{QStringLiteral("create needs one of --test and --results")};
    }
    if (inv.has("results") && inv.has("subject")) {
        throw UsageError{QStringLiteral("--subject is for a test; a results database has none")};
    }
    const QString& outPath = inv.args.at(0);
    // Without --force an existing file is an I/O failure (status 1), not a usage error.
    if (!inv.has("force") && QFileInfo::exists(outPath)) {
        throw qx::Error(qx::Error::Kind::Io,
                        QStringLiteral("\"%1\" exists; say --force to replace it").arg(outPath));
    }
    // The code page set by runCommandLine, from --code-page or the configuration, encodes the
    // subject and the password.
    const qx::CodePage& cp = qx::CodePage::system();
    if (inv.has("test")) {
        qx::TestDatabase db;
        db.header.subject = inv.value("subject");
        db.save(outPath, inv.password(), cp);
    } else {
        qx::ResultsDatabase().save(outPath, inv.password(), cp);
    }
    return kExitOk;
}

int runCheckPassword(const Invocation& inv) {
    // Also true after --password-file, --password-stdin or the environment variable, since
    // resolvePassword stores all of them under "password".
    if (!inv.has("password")) {
        throw UsageError{
            QStringLiteral("check-password needs --password (--password \"\" for the empty one)")};
    }
    const QString& path = inv.args.at(0);
    QFile file(path);
    // Checked before opening so a missing file ends with status 4 rather than as an I/O failure.
    if (!file.exists()) {
        throw qx::Error(qx::Error::Kind::NotFound,
                        QStringLiteral("File not found: \"%1\"").arg(path));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw qx::Error(qx::Error::Kind::Io,
                        QStringLiteral("Cannot open \"%1\": %2").arg(path, file.errorString()));
    }
    // The key check needs only the container header and the bytes it covers.
    const QByteArray head =
        file.read(qx::container::kLegacyHeaderSize + qx::container::kCheckedPrefix);
    const QString problem = qx::TBFH::headerProblem(head.constData(), head.size());
    if (!problem.isEmpty()) {
        throw qx::Error(qx::Error::Kind::Format,
                        QStringLiteral("\"%1\" is not a Quilvex database: %2").arg(path, problem));
    }
    // A header that reads but does not take the password ends with status 3.
    if (!qx::keywordOpens(head, inv.password())) {
        throw qx::Error(qx::Error::Kind::BadPassword,
                        QStringLiteral("The password does not open \"%1\"").arg(path));
    }
    write(inv.out, QByteArray("password OK\n"));
    return kExitOk;
}

int runRtf2Html(const Invocation& inv) {
    const QString path = inv.args.at(0);
    const QByteArray rtf = readInput(path);
    qx::RtfReadOptions options;
    // Used only for text that names no code page of its own.
    options.defaultCodePage = qx::CodePage::system().number();
    QTextDocument document;
    // readRtf failing is reported as a format error, status 1.
    if (!qx::readRtf(rtf, &document, options)) {
        throw qx::Error(
            qx::Error::Kind::Format,
            QStringLiteral("\"%1\" is not RTF (it does not start with \"{\\rtf\")")
                .arg(path == QLatin1String("-") ? QStringLiteral("standard input") : path));
    }
    write(inv.out, document.toHtml() + u'\n');
    return kExitOk;
}

}  // namespace qxtool
