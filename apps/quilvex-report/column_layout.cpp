/*
 * Converts a header view's column order, widths and hidden flags to the named text form and back.
 * columnLayoutText walks the sections in visual order and writes one part for each column whose
 * logical index has a name. applyColumnLayout first parses and checks the whole text, returning
 * false before it touches the header. Only then does it move, size and hide the named sections one
 * visual slot at a time. Each name list fixes which logical index a name stands for, so reading
 * and writing must be given the same list.
 */
#include "apps/quilvex-report/column_layout.h"

#include <QHeaderView>

#include <algorithm>
#include <vector>

namespace qx::report {

namespace {

// Widths read back are kept inside what a screen can show.
constexpr int kMinWidth = 8;
// Read-back widths are clamped: "LastName:3" gives 8 and "LastName:99999" gives 4000.
constexpr int kMaxWidth = 4000;

// One parsed part: the logical section, its clamped width and whether it is hidden.
struct Column {
    int logical;
    int width;
    bool hidden;
};

}  // namespace

// Built once on first call; the position of each name is the logical column it names.
const QStringList& resultColumnNames() {
    static const QStringList names = {
        QStringLiteral("TestDate"),     QStringLiteral("LastName"),
        QStringLiteral("FirstName"),    QStringLiteral("MiddleName"),
        QStringLiteral("Address"),      QStringLiteral("EduEstablishment"),
        QStringLiteral("Teacher"),      QStringLiteral("UserField1"),
        QStringLiteral("UserField2"),   QStringLiteral("MaxPoints"),
        QStringLiteral("PointsEarned"), QStringLiteral("QuestionsNum"),
        QStringLiteral("RightAnswers"), QStringLiteral("Mark"),
        QStringLiteral("TestSubject"),
    };
    return names;
}

const QStringList& answerColumnNames() {
    static const QStringList names = {
        QStringLiteral("AnswerRealNo"),      QStringLiteral("AnswerLocalNo"),
        QStringLiteral("AnswerTime"),        QStringLiteral("Answer"),
        QStringLiteral("AnswerCorrectness"), QStringLiteral("AnswerType"),
        QStringLiteral("AnswerSubtest"),
    };
    return names;
}

QString columnLayoutText(const QHeaderView& header, const QStringList& names) {
    QStringList parts;
    for (int visual = 0; visual < header.count(); ++visual) {
        const int logical = header.logicalIndex(visual);
        // Sections beyond the name list have no name to write and are left out of the text.
        if (logical < 0 || logical >= names.size())
            continue;
        const bool hidden = header.isSectionHidden(logical);
        // A hidden section reports no size: it comes back at the default width.
        const int width = header.sectionSize(logical);
        parts << (hidden ? QStringLiteral("-") : QString()) + names[logical] + u':' +
                     QString::number(width > 0 ? width : header.defaultSectionSize());
    }
    return parts.join(u',');
}

bool applyColumnLayout(QHeaderView& header, const QStringList& names, const QString& text) {
    if (text.trimmed().isEmpty())
        return false;
    std::vector<Column> columns;
    std::vector<bool> named(size_t(names.size()), false);
    // Every part is checked before the header changes, so a malformed part anywhere gives false
    // with nothing applied.
    for (const QString& raw : text.split(u',', Qt::SkipEmptyParts)) {
        QString part = raw.trimmed();
        const bool hidden = part.startsWith(u'-');
        if (hidden)
            part.remove(0, 1);
        const int colon = part.indexOf(u':');
        // A part with no colon, or with a colon first as in ":40", does not read as a layout.
        if (colon <= 0)
            return false;
        bool ok = false;
        const int width = part.mid(colon + 1).toInt(&ok);
        if (!ok)
            return false;
        const int logical = int(names.indexOf(part.left(colon)));
        if (logical < 0 || logical >= header.count() || named[size_t(logical)])
            continue;  // a column this version does not have, or named twice
        // The first mention wins: in "A:50,A:90" A gets 50.
        named[size_t(logical)] = true;
        columns.push_back({logical, std::clamp(width, kMinWidth, kMaxWidth), hidden});
    }
    if (columns.empty())
        return false;
    // Columns the text does not name keep their current state and count as shown. If there are
    // none and every named column is hidden, the first named one is shown: "-A:10,-B:20" over two
    // columns shows A.
    bool anyShown = false;
    for (int logical = 0; logical < header.count(); ++logical) {
        if (logical < names.size() && !named[size_t(logical)])
            anyShown = true;  // not named: it stays shown
    }
    for (const Column& c : columns) anyShown |= !c.hidden;
    if (!anyShown)
        columns.front().hidden = false;  // a grid with no column could not be got back

    // Moving each named section to visual slot `to`, in text order, pushes the others right, so
    // unnamed ones end after the named ones in their old order. A,B,C with "C:50,A:60" becomes
    // C,A,B.
    for (int to = 0; to < int(columns.size()); ++to) {
        const Column& c = columns[size_t(to)];
        const int from = header.visualIndex(c.logical);
        if (from != to)
            header.moveSection(from, to);
        header.resizeSection(c.logical, c.width);
        header.setSectionHidden(c.logical, c.hidden);
    }
    return true;
}

}  // namespace qx::report
