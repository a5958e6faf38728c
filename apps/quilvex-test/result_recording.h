#pragma once
// Recording a finished session's result in the results database. The file is read and
// replaced under its lock (ResultsDatabase::appendToFile), so two workstations sharing
// one results file keep both results. When the write fails (a full disk, a folder that
// went away, a file another program damaged), the testee's result is not dropped: the
// user is asked to retry, to save it to another file, or, after a second question, to
// discard it.

#include "core/format/results_database.h"

#include <QString>

#include <functional>

namespace qx::test {

enum class RecordingChoice { Retry, SaveElsewhere, Discard };

struct RecordingUi {
    // The write to `path` failed with `problem`: what now?
    std::function<RecordingChoice(const QString& path, const QString& problem)> askAfterFailure;
    // Another results file to write to; empty when the user cancelled.
    std::function<QString()> chooseOtherFile;
    // Whether the user really wants to lose the result.
    std::function<bool()> confirmDiscard;
    // Shows (true) or takes away (false) the note that the result is being written: with
    // a results file of a school's whole history that takes a few seconds, and the
    // window must not just stand still meanwhile. Optional.
    std::function<void(bool writing)> noteWriting;
};

// Appends `result` to the file at `path` with `keyword`, asking `ui` after every
// failure. Returns the path the result was written to, or an empty string when the
// user discarded it.
QString recordResult(const QString& path, const QString& keyword, const ResultRecord& result,
                     const RecordingUi& ui);

}  // namespace qx::test
