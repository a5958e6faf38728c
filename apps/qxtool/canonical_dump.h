#pragma once
// The canonical dump: every stored value in one fixed JSON structure that other
// readers of the format print the same way, so two implementations can be compared
// by their dumps.

#include "apps/qxtool/database_file.h"

#include <QIODevice>

namespace qxtool {

// With `withBlobs` blob values carry their bytes ({"base64"}), otherwise only their
// size and SHA-256. A results record's TestData value also carries its answer log.
// Throws qx::Error(Format) for an answer log that is not a table stream, before anything
// is written. The text goes to `out` as it is made: the dump of a large file is many
// times its size and is never held whole.
void writeCanonicalDump(QIODevice& out, const OpenedDatabase& db, const qx::CodePage& cp,
                        bool withBlobs);

}  // namespace qxtool
