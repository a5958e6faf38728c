/*
 * Pure layout and combination rules of the question page. designBounds and columnClamp give pixel
 * rectangles for the question strip and the two association columns of ten answers each.
 * parsePercentText reads the percent field. applyCombinationBox updates the list of checked boxes
 * one box at a time, and combinationText renders that list; both treat type 3 (association) as a
 * list of left/right pairs. No state is kept: each function works only on its arguments and
 * returns a new value.
 */
#include "apps/quilvex-editor/question/question_logic.h"

#include <QStringList>

#include <algorithm>

namespace qx::editor {

namespace {

// Top edge, in design pixels, of each row of an answer column; row i serves answer i+1 on the left
// and answer i+11 on the right.
constexpr int kAnswerTops[kColumnSize] = {64, 100, 137, 174, 211, 248, 285, 322, 359, 396};

// Answers 1..10 belong to the left association column, anything higher to the right one.
bool inLeftColumn(int answer) {
    return answer <= kColumnSize;
}

}  // namespace

// Container 0 (or below) is the full-width question strip; 1..10 sit at x 29, and 11 and up at x
// 429, with rows from kAnswerTops. Container 12 gives kAnswerTops[1], so QRect(429, 100, 340, 32);
// numbers above 20 are held at row 9.
QRect designBounds(int container) {
    if (container <= 0)
        return QRect(6, 5, 786, 52);
    if (container <= kColumnSize)
        return QRect(29, kAnswerTops[container - 1], 340, 32);
    return QRect(429, kAnswerTops[std::min(container, kMaxAnswerCount) - 11], 340, 32);
}

std::optional<int> parsePercentText(const QString& text) {
    QString digits;
    // Every blank and every '-' is dropped wherever it stands, so " 1-5" reads as "15".
    for (const QChar c : text) {
        if (c.isSpace() || c == QLatin1Char('-'))
            continue;
        digits.append(c);
    }
    if (digits.isEmpty())
        return 0;
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok, 10);
    // Parsing fails both for foreign characters and for digit runs beyond the qlonglong range; the
    // check below tells the two apart.
    if (!ok || value < 0) {
        // Too many digits for a number still means "more than 100".
        const bool allDigits =
            std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); });
        if (allDigits)
            return 100;
        return std::nullopt;
    }
    // Values above 100 are capped, so "250" reads 100.
    return int(std::min<qlonglong>(value, 100));
}

// For types other than 3 the list holds the checked answers in checking order; for type 3 it holds
// consecutive pairs, each stored left answer first, with at most one waiting answer at the end.
CombinationStep applyCombinationBox(std::vector<int> list, int questionType, int answer,
                                    bool checked) {
    CombinationStep step;
    if (questionType != 3) {
        if (checked) {
            // Once 20 entries are held, a further check adds nothing; no duplicate test is made
            // here.
            if (list.size() < size_t(kMaxAnswerCount))
                list.push_back(answer);
        } else {
            const auto it = std::find(list.begin(), list.end(), answer);
            if (it != list.end())
                list.erase(it);
        }
        step.list = std::move(list);
        return step;
    }
    if (checked) {
        // An odd length means an answer is waiting; a new answer from the same column is returned
        // in uncheck and the list stays as it was.
        if (list.size() % 2 == 1 && inLeftColumn(list.back()) == inLeftColumn(answer)) {
            step.uncheck.push_back(answer);  // a pair needs one answer of each column
        } else if (list.size() < size_t(kMaxAnswerCount)) {
            list.push_back(answer);
            const size_t n = list.size();
            // Completing a pair puts the smaller number, the left-column answer, first: checking
            // 12 and then 2 stores {2, 12}.
            if (n % 2 == 0 && list[n - 2] > list[n - 1])
                std::swap(list[n - 2], list[n - 1]);
        }
        step.list = std::move(list);
        return step;
    }
    const auto it = std::find(list.begin(), list.end(), answer);
    if (it != list.end()) {
        const size_t p = size_t(it - list.begin()) + 1;  // 1-based position
        list.erase(it);
        // The partner: the entry that followed (now at p) or the one before (p - 1).
        const size_t partner = (p % 2 == 1) ? p : p - 1;
        // Example: {2, 12, 1, 11} with 12 unchecked gives p = 2, and erasing leaves {2, 1, 11};
        // partner = 1, so 2 goes too and is reported. A waiting last answer has an odd p and a
        // partner beyond the list, so nothing else is removed.
        if (partner >= 1 && partner <= list.size()) {
            const int other = list[partner - 1];
            if (other >= 1 && other <= kMaxAnswerCount) {
                list.erase(list.begin() + std::ptrdiff_t(partner - 1));
                step.uncheck.push_back(other);
            }
        }
    }
    step.list = std::move(list);
    return step;
}

QString combinationText(const std::vector<int>& list, int questionType) {
    QStringList parts;
    if (questionType != 3) {
        for (const int n : list) parts << QString::number(n);
    } else {
        // Only complete pairs are written, the right answer as its number within its column: {2,
        // 12, 1, 11, 3} gives "2-2,1-1".
        for (size_t i = 0; i + 1 < list.size(); i += 2)
            parts << QStringLiteral("%1-%2").arg(list[i]).arg(list[i + 1] - kColumnSize);
    }
    return parts.join(QLatin1Char(','));
}

// The width is first capped at half the area. Answers 1..10 are moved so their right edge stays
// within the left half; higher answers are moved so their left edge is at least the middle and
// their right edge within the area. With width 800, QRect(300, 10, 200, 30) for answer 1 ends up
// at x 200.
QRect columnClamp(QRect bounds, int answer, int areaWidth) {
    const int half = areaWidth / 2;
    if (bounds.width() > half)
        bounds.setWidth(half);
    if (answer <= kColumnSize) {
        if (bounds.left() + bounds.width() > half)
            bounds.moveLeft(half - bounds.width());
    } else if (bounds.left() < half) {
        bounds.moveLeft(half);
    } else if (bounds.left() + bounds.width() > areaWidth) {
        bounds.moveLeft(areaWidth - bounds.width());
    }
    return bounds;
}

}  // namespace qx::editor
