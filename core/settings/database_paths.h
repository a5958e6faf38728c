#pragma once
// Where a database path from the configuration (or the command line) points. Stored
// paths come from Windows installations as often as from ours, so a backslash and a
// slash both separate folders:
// - a path that starts with a slash (an absolute path here), a path with a colon or
//   two separators in a row, a path without any separator, and
//   a path whose only separator is its first character are taken as they are (an
//   absolute path, or a bare file name in the working folder);
// - any other path (a relative path with a folder part) is taken relative to the
//   program's folder, each "..\" moving one folder up from there.
// Backslashes are turned into slashes in the result, so the file can be opened here.

#include <QString>

namespace qx {

QString resolveDatabasePath(const QString& stored, const QString& programFolder);

}  // namespace qx
