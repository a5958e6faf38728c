#pragma once
// Passwords for command-line tools from somewhere other than their arguments, which any
// local user can read in `ps`: a file only its owner may read, the standard input, or an
// environment variable.

#include <QString>

#include <cstdio>

namespace qx {

// The environment variable command-line tools read a database password from when no
// option gives one.
inline constexpr char kPasswordVariable[] = "QUILVEX_PASSWORD";

// The first line of `path`, without its line end (a file without a line end is the
// password as a whole). The file must be a regular file of at most 64 KiB. Throws
// readWholeFile's errors, and Error(Format) for a larger file.
QString readPasswordFile(const QString& path);

// One line of `in` (the standard input by default), without its line end; at most 64 KiB.
// Throws Error(Io) when nothing can be read.
QString readPasswordLine(std::FILE* in = stdin);

}  // namespace qx
