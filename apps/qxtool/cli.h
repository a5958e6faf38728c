#pragma once
// The qxtool command line: parses it, runs the command and turns failures into a
// message on `err` ("qxtool: ...") and an exit status (see ExitStatus).

#include <QIODevice>
#include <QStringList>

namespace qxtool {

// `args` excludes the program name.
int runCommandLine(const QStringList& args, QIODevice& out, QIODevice& err);

}  // namespace qxtool
