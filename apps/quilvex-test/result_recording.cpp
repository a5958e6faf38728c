#include "apps/quilvex-test/result_recording.h"

#include "core/base/error.h"

namespace qx::test {

QString recordResult(const QString& path, const QString& keyword, const ResultRecord& result,
                     const RecordingUi& ui) {
    QString target = path;
    for (;;) {
        QString problem;
        if (ui.noteWriting)
            ui.noteWriting(true);
        try {
            ResultsDatabase::appendToFile(target, keyword, result);
        } catch (const Error& e) {
            problem = e.message();
        }
        if (ui.noteWriting)
            ui.noteWriting(false);
        if (problem.isEmpty())
            return target;
        // Ask until the user picks something that leads to another attempt (or gives
        // the result up): a cancelled file choice or discard question asks again.
        for (;;) {
            const RecordingChoice choice = ui.askAfterFailure(target, problem);
            if (choice == RecordingChoice::Retry)
                break;
            if (choice == RecordingChoice::SaveElsewhere) {
                const QString other = ui.chooseOtherFile();
                if (other.isEmpty())
                    continue;
                target = other;
                break;
            }
            if (ui.confirmDiscard())
                return {};
        }
    }
}

}  // namespace qx::test
