#pragma once
// Human-readable views of a database for `qxtool info` and `qxtool results`.

#include "apps/qxtool/database_file.h"

#include <QIODevice>
#include <QString>

#include <vector>

namespace qxtool {

// Kind, container, record count; for a test also its header and questions by type.
QString infoText(const OpenedDatabase& db, const qx::CodePage& cp);

// One block per result with its answer log. An answer log that cannot be read is
// reported in its block; `damagedLogs` counts them. `rows` names the results to list,
// in that order (each block keeps its stored number); without it, all of them.
// Written to `device` in UTF-8 as it is made, never held whole.
void writeResultsText(QIODevice& device, const qx::ResultsDatabase& db, const qx::CodePage& cp,
                      int& damagedLogs, const std::vector<int>* rows = nullptr);

}  // namespace qxtool
