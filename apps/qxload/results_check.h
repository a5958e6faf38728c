#pragma once
// The end of a load run: does the Monitor's results database hold exactly one record for
// every test this run finished, with the figures the Monitor reported to the client?

#include "apps/qxload/workstation.h"
#include "core/format/results_database.h"

#include <QStringList>

#include <chrono>
#include <vector>

namespace qx::load {

struct ResultsCheck {
    int matched = 0;       // finished tests with exactly one fitting record
    QStringList problems;  // empty when the check passed
    bool passed() const { return problems.isEmpty(); }
};

// Records belong to the run when the input field `tokenField` (0-based field number - 1)
// holds a token ending in "/runId".
ResultsCheck checkResults(const ResultsDatabase& db, const std::vector<FinishedTest>& finished,
                          const QString& runId, int tokenField, const CodePage& cp);

// Loads the file and checks it, again and again until it passes or `wait` is over: the
// Monitor may still be merging its journal into the file. A pass counts only once the
// Monitor's journal beside the file (".<name>.journal") holds no result: one still
// waiting there could yet be recorded twice, and a record of a test that is there twice
// fails the check. The last outcome is returned; a file that cannot be read is a
// problem, not an exception.
ResultsCheck checkResultsFile(const QString& path, const QString& password,
                              const std::vector<FinishedTest>& finished, const QString& runId,
                              int tokenField, std::chrono::seconds wait,
                              const CodePage& cp = CodePage::system());

}  // namespace qx::load
