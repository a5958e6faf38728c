#pragma once
// The preview the Editor asks for (`quilvex-test --preview FILE`): the test in FILE is
// taken locally in the test window, without registration, network or results database,
// and nothing is recorded; the mark is shown at the end. The file's keyword is read as
// the first line of standard input when that is not a terminal (the Editor writes it
// into a pipe, never onto the command line).

#include "core/l10n/localization.h"

#include <QString>

namespace qx::test {

// Runs the preview to its end; the program's exit code.
int runPreview(TLangManager& lang, const QString& path);

}  // namespace qx::test
