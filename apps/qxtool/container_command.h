#pragma once
// qxtool container: renders one container of a test database to a PNG file, the way
// the Test shows it at its stored size.

#include "apps/qxtool/commands.h"

namespace qxtool {

// qxtool container FILE N --slot K --png OUT [--password P] [--width W --height H]
// N is the record number (from 1), K the slot (0 = the question, 1..20 the answers);
// W and H the reference size the stored bounds are fractions of (1024 x 768).
int runContainer(const Invocation& inv);

}  // namespace qxtool
