#pragma once
// The JSON form of a database for scripts and for writing tests by hand: records keyed
// by field name, readable times, dates and texts, and exact forms (x87 floats, base64
// bytes) wherever a readable one would lose a bit. Export followed by import gives a
// file with the same record bytes. The form is described in JSON-FORMAT.md.

#include "apps/qxtool/database_file.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace qxtool {

inline constexpr int kJsonFormVersion = 1;

// The "format" value of a kind: "quilvex-test", "quilvex-results".
QString jsonFormatName(DbKind kind);

QByteArray exportJson(const OpenedDatabase& db, const qx::CodePage& cp);

struct ImportedDatabase {
    DbKind kind = DbKind::Test;
    int codePage = 1252;  // the page the texts were converted with
    qx::TestDatabase test;
    qx::ResultsDatabase results;
};

struct ImportSource {
    QString name;     // names the JSON in messages
    QString baseDir;  // where {"file": ...} paths start
};

// Builds a database from the JSON form. The code page is `codePage` when given, else
// the form's "codePage", else the system's. Throws qx::Error(Value) naming the
// record and field of a value that does not fit, qx::Error(Format) for text that is
// not JSON, and qx::Error(NotFound / Io) for a {"file"} that cannot be read.
ImportedDatabase importJson(const QByteArray& json, const ImportSource& source,
                            std::optional<int> codePage);

}  // namespace qxtool
