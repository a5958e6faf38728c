/*
 * Opens a database file as a test or a results database, working out the kind when the caller does
 * not give it. openDatabase calls openUnnamed, which reads the bytes, records byte 3 as the
 * container mode and decodes through decodeAs. When neither the caller nor the extension names a
 * kind, it tries a test first and then results, but only when the first attempt failed on the
 * file's contents. openDatabase then makes sure every error message names the file.
 */
#include "apps/qxtool/database_file.h"

#include "core/base/error.h"
#include "core/base/file_io.h"

#include <QFileInfo>

namespace qxtool {

const char* kindName(DbKind kind) {
    return kind == DbKind::Test ? "test" : "results";
}

std::optional<DbKind> kindFromName(const QString& name) {
    if (name == QLatin1String("test"))
        return DbKind::Test;
    if (name == QLatin1String("results"))
        return DbKind::Results;
    return std::nullopt;
}

std::optional<DbKind> kindFromExtension(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("qxa"))
        return DbKind::Test;
    if (ext == QLatin1String("qxr"))
        return DbKind::Results;
    return std::nullopt;
}

namespace {

// Failures that say the contents are not of the kind tried (as opposed to a wrong
// password or an unreadable file, which trying the other kind cannot cure).
bool isContentError(const qx::Error& e) {
    return e.kind() == qx::Error::Kind::Format || e.kind() == qx::Error::Kind::SizeMismatch;
}

void decodeAs(OpenedDatabase& db, DbKind kind, QByteArray bytes, const QString& password,
              const qx::CodePage& cp, const QString& what, QuestionLayout layout) {
    db.kind = kind;
    if (kind == DbKind::Test) {
        db.test = layout == QuestionLayout::Fixed
                      ? qx::TestDatabase::decode(std::move(bytes), password, cp, what)
                      : qx::TestDatabase::decodeAsStored(std::move(bytes), password, cp, what);
    } else {
        db.results = qx::ResultsDatabase::decode(std::move(bytes), password, cp, what);
    }
}

OpenedDatabase openUnnamed(const QString& path, std::optional<DbKind> kind, const QString& password,
                           const qx::CodePage& cp, QuestionLayout layout) {
    QByteArray bytes = qx::readDatabaseFile(path);
    OpenedDatabase db;
    // A file of three bytes or fewer gets -1, so it matches none of the known modes.
    db.containerMode = bytes.size() > 3 ? uint8_t(bytes[3]) : -1;
    db.what = QStringLiteral("\"%1\"").arg(path);
    const QString& what = db.what;
    if (!kind)
        kind = kindFromExtension(path);
    if (kind) {
        decodeAs(db, *kind, std::move(bytes), password, cp, what, layout);
        return db;
    }
    try {
        // The bytes are passed here without std::move, so they are still there for the results
        // attempt if this one fails.
        decodeAs(db, DbKind::Test, bytes, password, cp, what, layout);
    } catch (const qx::Error& asTest) {
        // A wrong password or an I/O failure would fail the same way as results, so it is passed
        // on unchanged.
        if (!isContentError(asTest))
            throw;
        try {
            decodeAs(db, DbKind::Results, std::move(bytes), password, cp, what, layout);
        } catch (const qx::Error& asResults) {
            if (!isContentError(asResults))
                throw;
            // The combined error keeps the kind of the test attempt and quotes both messages.
            throw qx::Error(
                asTest.kind(),
                QStringLiteral("%1 is neither a test nor a results database (as a test: "
                               "%2; as results: %3)")
                    .arg(what, asTest.message(), asResults.message()));
        }
    }
    return db;
}

}  // namespace

OpenedDatabase openDatabase(const QString& path, std::optional<DbKind> kind,
                            const QString& password, const qx::CodePage& cp,
                            QuestionLayout layout) {
    try {
        return openUnnamed(path, kind, password, cp, layout);
    } catch (const qx::Error& e) {
        // Some messages of the deeper layers (padding, zlib) do not say which file.
        const QString what = QStringLiteral("\"%1\"").arg(path);
        // For path a.qxa the text searched for is "a.qxa" with its quotes. A message that already
        // contains it is rethrown as it is, and any other gets that text and ": " in front, with
        // its kind, text id and arguments kept.
        if (e.message().contains(what))
            throw;
        throw qx::Error(e.kind(), what + QStringLiteral(": ") + e.message(), e.textId(), e.args());
    }
}

}  // namespace qxtool
