/*
 * Builds the readable listings. infoText assembles a database summary in memory, adding header
 * fields and question counts by type for a test database. writeResultsText streams one block per
 * result record to a device. Both go through line, which pads labels so values line up and escapes
 * control characters in values. A record whose answer log cannot be read is still listed from its
 * other fields, and damagedLogs tells the caller how many such records there were.
 */
#include "apps/qxtool/listing.h"

#include "apps/qxtool/value_forms.h"

#include "core/base/error.h"
#include "core/base/text_escape.h"

#include <map>

namespace qxtool {

namespace {

constexpr int kLabelWidth = 22;

// Values are the files' data: a control character in them (a line break, a terminal's
// escape sequence) is shown as \xNN, never passed to the terminal.
void line(QString& out, const QString& label, const QString& value, int indent = 0) {
    // The label and its colon are padded to kLabelWidth minus the indent, so a label that fits
    // puts its value in the same column at any indent. A longer label is not cut and pushes its
    // value to the right.
    out += QString(indent, u' ') + (label + u':').leftJustified(kLabelWidth - indent) + u' ' +
           qx::escapeControls(value) + u'\n';
}

QString yesNo(bool v) {
    return v ? QStringLiteral("yes") : QStringLiteral("no");
}

// Modes 0 and 1 add the name block, decoded through the given code page, when one is present. Any
// other unknown mode is printed as a bare number.
QString containerText(const OpenedDatabase& db, const qx::CodePage& cp) {
    switch (db.containerMode) {
        case 2:
            return QStringLiteral("2 (normal)");
        case 1:
        case 0: {
            QString text = db.containerMode == 1
                               ? QStringLiteral("1 (with name block)")
                               : QStringLiteral("0 (legacy, written again as mode 1)");
            if (const auto& name = db.containerName()) {
                text += QStringLiteral(", name \"%1\"").arg(cp.toUnicode(name->name));
            }
            return text;
        }
        default:
            return QString::number(db.containerMode);
    }
}

QString subtestModeText(int32_t mode) {
    switch (mode) {
        case 0:
            return QStringLiteral("0 (all included subtests in stored order)");
        case 1:
            return QStringLiteral("1 (all included subtests in random order)");
        case 2:
            return QStringLiteral("2 (one subtest chosen by the testee)");
        case 3:
            return QStringLiteral("3 (one subtest chosen at random)");
        default:
            return QStringLiteral("%1 (unknown)").arg(mode);
    }
}

QString questionTypeName(int64_t type) {
    switch (type) {
        case 0:
            return QStringLiteral("simple answer");
        case 1:
            return QStringLiteral("answer set");
        case 2:
            return QStringLiteral("ordered answer set");
        case 3:
            return QStringLiteral("association");
        default:
            return QStringLiteral("unknown type %1").arg(type);
    }
}

void testInfo(QString& out, const qx::TestDatabase& db) {
    const qx::TestHeader& h = db.header;
    line(out, QStringLiteral("Subject"), h.subject);
    line(out, QStringLiteral("Test time"),
         h.testTime == 0 ? QStringLiteral("unlimited") : durationText(h.testTime));
    line(out, QStringLiteral("Total points"), QString::number(h.totalPoints));
    line(out, QStringLiteral("Shuffle questions"), yesNo(h.shuffleQuestions));
    line(out, QStringLiteral("Question timing"), yesNo(h.questionTiming));
    line(out, QStringLiteral("Bounds (%)"),
         QStringLiteral("%1 %2 %3 %4")
             .arg(h.bounds[0])
             .arg(h.bounds[1])
             .arg(h.bounds[2])
             .arg(h.bounds[3]));
    line(out, QStringLiteral("Reversed scale"), yesNo(h.reversedScale));
    line(out, QStringLiteral("Subtest mode"), subtestModeText(h.subtestMode));
    line(out, QStringLiteral("Subtests"), QString::number(h.subtests.size()));
    for (size_t i = 0; i < h.subtests.size(); ++i) {
        const qx::Subtest& s = h.subtests[i];
        out += QStringLiteral("  %1. ").arg(i + 1) +
               (s.included ? QStringLiteral("included") : QStringLiteral("excluded")) +
               QStringLiteral(" \"") + s.name +
               QStringLiteral("\", display count %1\n").arg(s.displayCount);
    }
    const qx::Table& q = db.questions;
    // With no QType field, fieldIndex is negative and every question is counted under -1, which is
    // listed as unknown type -1. The map lists the types in ascending order.
    const int typeField = q.fieldIndex(QStringLiteral("QType"));
    std::map<int64_t, int> byType;
    for (int row = 0; row < q.recordCount(); ++row) {
        ++byType[typeField < 0 ? -1 : q.value(row, typeField).toInt()];
    }
    line(out, QStringLiteral("Questions"), QString::number(q.recordCount()));
    for (const auto& [type, count] : byType)
        line(out, questionTypeName(type), QString::number(count), 2);
}

QString optionalText(const std::optional<QString>& s) {
    return s ? *s : QString();
}

}  // namespace

QString infoText(const OpenedDatabase& db, const qx::CodePage& cp) {
    QString out;
    line(out, QStringLiteral("Kind"),
         db.kind == DbKind::Test ? QStringLiteral("test database")
                                 : QStringLiteral("results database"));
    line(out, QStringLiteral("Container mode"), containerText(db, cp));
    line(out, QStringLiteral("Records"), QString::number(db.table().recordCount()));
    // Only a test database has header details to show; a results database stops at the record
    // count.
    if (db.kind == DbKind::Test)
        testInfo(out, db.test);
    return out;
}

// When rows is given, it selects and orders the records as indices into the results table; null
// means all records in stored order. damagedLogs is reset to 0 and counts the records shown whose
// log could not be read.
void writeResultsText(QIODevice& device, const qx::ResultsDatabase& db, const qx::CodePage& cp,
                      int& damagedLogs, const std::vector<int>* rows) {
    // Written a few blocks at a time: the listing of a large file is many times the
    // size of the file, and is never held whole.
    constexpr qsizetype kFlushAt = 32768;
    QString out;
    damagedLogs = 0;
    const int count = rows ? int(rows->size()) : db.results.recordCount();
    for (int shown = 0; shown < count; ++shown) {
        // Checked before each record, so the buffer can pass 32768 UTF-16 units by up to one
        // record's text before it is written. What remains after the loop is written at the end.
        if (out.size() >= kFlushAt) {
            device.write(out.toUtf8());
            out.clear();
        }
        const int row = rows ? (*rows)[size_t(shown)] : shown;
        if (shown > 0)
            out += u'\n';
        // The number is the record's position in the file plus one, not its place in this listing:
        // rows {4, 9} give headers Result 5 and Result 10.
        out += QStringLiteral("Result %1\n").arg(row + 1);
        qx::ResultRecord r;
        QString logProblem;
        try {
            r = db.record(row, cp);
        } catch (const qx::Error& e) {
            // Show the record without its log rather than nothing at all.
            logProblem = e.message();
            // The parse is retried on a one-record copy with the same fields and its TestData
            // value emptied. An error from this second parse is not caught here and ends the
            // listing.
            qx::ResultsDatabase copy;
            copy.results.setFields(db.results.fields());
            copy.results.records().push_back(db.results.records()[row]);
            const int log = copy.results.fieldIndex(QStringLiteral("TestData"));
            if (log >= 0)
                copy.results.setValue(0, log, qx::Value());
            r = copy.record(0, cp);
        }
        // "Last, First Middle", as lists of people are sorted.
        const QString given = (r.firstName + u' ' + r.middleName).simplified();
        const QString last = r.lastName.simplified();
        const QString name = last.isEmpty() || given.isEmpty()
                                 ? (last + given)
                                 : last + QStringLiteral(", ") + given;
        line(out, QStringLiteral("Date"),
             r.testDate.isValid() ? r.testDate.toString(QStringLiteral("yyyy-MM-dd"))
                                  : QStringLiteral("-"),
             2);
        line(out, QStringLiteral("Name"), name, 2);
        const std::pair<const char*, std::optional<QString>> extras[] = {
            {"Address", r.address},         {"Establishment", r.eduEstablishment},
            {"Teacher", r.teacher},         {"User field 1", r.userField1},
            {"User field 2", r.userField2},
        };
        for (const auto& [label, value] : extras) {
            // optionalText turns an absent field into an empty string, so absent and empty fields
            // are both skipped and value is dereferenced only when it is set.
            if (!optionalText(value).isEmpty())
                line(out, QLatin1String(label), *value, 2);
        }
        line(out, QStringLiteral("Subject"), r.testSubject, 2);
        line(out, QStringLiteral("Points"),
             QStringLiteral("%1 of %2").arg(r.pointsEarned).arg(r.maxPoints), 2);
        line(out, QStringLiteral("Questions"), QString::number(r.questionsNum), 2);
        line(out, QStringLiteral("Right answers"), QString::number(r.rightAnswers), 2);
        line(out, QStringLiteral("Mark"), QString::number(r.mark), 2);
        if (!logProblem.isEmpty()) {
            ++damagedLogs;
            line(out, QStringLiteral("Answer log"), QStringLiteral("cannot be read: ") + logProblem,
                 2);
            // For a damaged record the answer table is skipped.
            continue;
        }
        line(out, QStringLiteral("Answer log"), QStringLiteral("%1 entries").arg(r.answers.size()),
             2);
        if (r.answers.empty())
            continue;
        // The headings match the widths below: 5, 4, 8, 14 and 7. These are minimum widths, so a
        // long answer shifts the later columns of its row.
        out += QStringLiteral("    Local  Real  Time      Answer          Correct  Subtest\n");
        for (const qx::TQXAnswerData& a : r.answers) {
            // Concatenated, not chained through arg(): answer texts are user data.
            out += QStringLiteral("    ") + QString::number(a.localNo).rightJustified(5) +
                   QStringLiteral("  ") + QString::number(a.realNo).rightJustified(4) +
                   QStringLiteral("  ") + durationText(a.time).leftJustified(8) +
                   QStringLiteral("  ") + qx::escapeControls(a.answer).leftJustified(14) +
                   QStringLiteral("  ") +
                   QStringLiteral("%1 %").arg(a.correctness).rightJustified(7) +
                   QStringLiteral("  ") + qx::escapeControls(a.subtest) + u'\n';
        }
    }
    device.write(out.toUtf8());
}

}  // namespace qxtool
