/*
 * Decides at the end of a load run whether the results database holds exactly one fitting record
 * for each test the clients saw finish. checkResults reads the run's token from one input field
 * and groups the run's records by it. It matches each finished test to its group, compares five
 * figures and the subject, then reports groups no test claimed. checkResultsFile reloads the file
 * and repeats that check until it passes with the server's journal beside it empty, or until the
 * wait runs out; load errors become problems.
 */
#include "apps/qxload/results_check.h"

#include "core/base/error.h"

#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>

namespace qx::load {
namespace {

// Maps a 0-based input field number to the record's field. Unset optional fields and numbers
// outside 0..7 give an empty string, which never ends with the run suffix, so such records are
// skipped.
QString fieldOf(const ResultRecord& r, int field) {
    switch (field) {
        case 0:
            return r.lastName;
        case 1:
            return r.firstName;
        case 2:
            return r.middleName;
        case 3:
            return r.address.value_or(QString());
        case 4:
            return r.eduEstablishment.value_or(QString());
        case 5:
            return r.teacher.value_or(QString());
        case 6:
            return r.userField1.value_or(QString());
        case 7:
            return r.userField2.value_or(QString());
        default:
            return QString();
    }
}

// Bytes of entries in the Monitor's journal beside the results file (past its 8-byte
// header); 0 when there is no journal or it is empty.
qint64 unmergedJournalBytes(const QString& resultsPath) {
    const QFileInfo results(resultsPath);
    // For /d/QXResults.qxr the journal is /d/.QXResults.qxr.journal.
    const QFileInfo journal(results.absolutePath() + QStringLiteral("/.") + results.fileName() +
                            QStringLiteral(".journal"));
    // A journal holding its header or less counts as 0 bytes.
    return journal.exists() ? std::max<qint64>(journal.size() - 8, 0) : 0;
}

}  // namespace

ResultsCheck checkResults(const ResultsDatabase& db, const std::vector<FinishedTest>& finished,
                          const QString& runId, int tokenField, const CodePage& cp) {
    ResultsCheck check;
    // With nothing finished the check passes with 0 matched, without reading the database.
    if (finished.empty())
        return check;
    if (tokenField < 0) {
        check.problems << QStringLiteral(
            "the Monitor shows no input field, so no record can be told apart");
        return check;
    }
    // The slash keeps run7 from matching a token ending in xrun7; records of other runs, such as
    // load-0001/1/run6, are not collected.
    const QString suffix = QLatin1Char('/') + runId;
    QHash<QString, std::vector<ResultRecord>> ours;
    for (int row = 0; row < db.results.recordCount(); ++row) {
        ResultRecord record = db.record(row, cp);
        const QString token = fieldOf(record, tokenField);
        if (token.endsWith(suffix))
            ours[token].push_back(std::move(record));
    }
    for (const FinishedTest& t : finished) {
        const auto found = ours.find(t.token);
        if (found == ours.end()) {
            check.problems << QStringLiteral("%1: no record").arg(t.token);
            continue;
        }
        // Erasing the group means a test listed twice finds no record the second time. Whatever
        // stays in ours afterwards belongs to no finished test.
        const std::vector<ResultRecord> records = std::move(found.value());
        ours.erase(found);
        if (records.size() != 1) {
            check.problems
                << QStringLiteral("%1: %2 records instead of one").arg(t.token).arg(records.size());
            continue;
        }
        const ResultRecord& r = records.front();
        const auto differs = [&](const char* what, int32_t recorded, int32_t reported) {
            if (recorded == reported)
                return false;
            check.problems << QStringLiteral(
                                  "%1: %2 is %3 in the record, %4 as reported to the client")
                                  .arg(t.token, QLatin1String(what))
                                  .arg(recorded)
                                  .arg(reported);
            return true;
        };
        // |= rather than || so every differing figure gets its own problem; the test is matched
        // only when none differ.
        bool bad = differs("QuestionsNum", r.questionsNum, t.answersTotal);
        bad |= differs("PointsEarned", r.pointsEarned, t.pointsEarned);
        bad |= differs("Mark", r.mark, t.mark);
        bad |= differs("RightAnswers", r.rightAnswers, t.answersCorrect);
        bad |= differs("MaxPoints", r.maxPoints, t.pointsTotal);
        if (r.testSubject != t.subject) {
            check.problems << QStringLiteral(
                                  "%1: the record's subject is \"%2\", the test's \"%3\"")
                                  .arg(t.token, r.testSubject, t.subject);
            bad = true;
        }
        if (!bad)
            ++check.matched;
    }
    // What remains are records of this run whose token no finished test carries.
    for (auto it = ours.cbegin(); it != ours.cend(); ++it) {
        check.problems << QStringLiteral("%1: %2 record(s) of a test the client did not see finish")
                              .arg(it.key())
                              .arg(it.value().size());
    }
    return check;
}

ResultsCheck checkResultsFile(const QString& path, const QString& password,
                              const std::vector<FinishedTest>& finished, const QString& runId,
                              int tokenField, std::chrono::seconds wait, const CodePage& cp) {
    // With a wait of 0s the deadline is now, so there is exactly one attempt.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        ResultsCheck check;
        try {
            // No file and nothing finished is an immediate pass.
            if (!QFileInfo::exists(path) && finished.empty())
                return check;
            check = checkResults(ResultsDatabase::load(path, password, cp), finished, runId,
                                 tokenField, cp);
        } catch (const Error& e) {
            check.problems << QStringLiteral("%1: %2").arg(path, e.message());
            // Waiting does not mend a wrong password.
            if (e.kind() == Error::Kind::BadPassword || e.kind() == Error::Kind::BadKeyword)
                return check;
        }
        // A pass counts only once the Monitor has merged everything it acknowledged: a
        // result still in its journal could yet turn up twice.
        const qint64 unmerged = unmergedJournalBytes(path);
        const bool settled = unmerged <= 0;
        if (check.passed() && settled)
            return check;
        // Past the deadline the last outcome stands. A pass held back only by the journal gets the
        // journal problem, so it no longer passes.
        if (std::chrono::steady_clock::now() >= deadline) {
            if (check.passed()) {
                check.problems << QStringLiteral(
                                      "%1: the Monitor's journal still holds %2 bytes of results "
                                      "not merged; whether any of them is recorded twice cannot "
                                      "be told yet")
                                      .arg(path)
                                      .arg(unmerged);
            }
            return check;
        }
        // Polls twice a second, and each round reloads the whole file.
        QThread::msleep(500);
    }
}

}  // namespace qx::load
