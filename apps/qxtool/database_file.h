#pragma once
// Opening a database file whose kind (test or results) may have to be found out.

#include "core/base/codepage.h"
#include "core/format/results_database.h"
#include "core/format/table.h"
#include "core/format/test_database.h"

#include <QString>

#include <optional>

namespace qxtool {

enum class DbKind { Test, Results };

const char* kindName(DbKind kind);  // "test", "results"
std::optional<DbKind> kindFromName(const QString& name);
// By extension: .qxa a test, .qxr results (any case); nullopt for anything else.
std::optional<DbKind> kindFromExtension(const QString& path);

struct OpenedDatabase {
    DbKind kind = DbKind::Test;
    QString what;                 // the file as messages name it
    int containerMode = 2;        // byte 3 of the file: 2 normal, 1 with name block, 0 legacy
    qx::TestDatabase test;        // when kind is Test
    qx::ResultsDatabase results;  // when kind is Results

    const qx::Table& table() const {
        return kind == DbKind::Test ? test.questions : results.results;
    }
    const std::optional<qx::ContainerName>& containerName() const {
        return kind == DbKind::Test ? test.containerName : results.containerName;
    }
};

// How the question table of an opened test database is laid out.
enum class QuestionLayout {
    AsStored,  // as the file defines its fields: to show or export the file as it is
    Fixed,     // the 195 fields in their fixed order: to work on questions by position
};

// Reads and decodes the file. Without `kind` the extension decides; a file with
// another extension is read as a test and, when that fails on its contents, as
// results. Throws qx::Error (NotFound, Io, BadPassword, Format, SizeMismatch,
// Resources).
OpenedDatabase openDatabase(const QString& path, std::optional<DbKind> kind,
                            const QString& password, const qx::CodePage& cp, QuestionLayout layout);

}  // namespace qxtool
