#pragma once
// The rules of the question page that need no widgets: the percent field's reading,
// the combination list and its text, the association's column clamp and the answer
// gap. The page calls them; tests check them directly.

#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace qx::editor {

inline constexpr int kContainers = 21;  // 0 = the question, 1..20 the answers
inline constexpr int kMaxAnswerCount = 20;
inline constexpr int kColumnSize = 10;  // answers per association column

// Constants in units of 1/100000 of the reference width or height.
inline constexpr int kDefaultGapUnits = 1333;
inline constexpr int kColumnStepUnits = 2500;
inline constexpr int kNewColumnLeftUnits = 1000;
inline constexpr int kQuestionWidthUnits = 99125;
inline constexpr int kQuestionHeightUnits = 8167;
inline constexpr int kAnswerWidthUnits = 47500;
inline constexpr int kAnswerHeightUnits = 18667;

// The design layout of a new page, in pixels.
QRect designBounds(int container);

// The percent field's text: blanks and "-" removed, empty reads 0, above 100 reads 100.
// Empty optional when what is left is not a decimal number.
std::optional<int> parsePercentText(const QString& text);

// Applying a check or an uncheck of combination box `answer` (1..20) to `list`.
struct CombinationStep {
    std::vector<int> list;
    // Boxes the page must uncheck in turn (a refused box, or the partner of a pair
    // that was dissolved); they are already out of `list`.
    std::vector<int> uncheck;
};
CombinationStep applyCombinationBox(std::vector<int> list, int questionType, int answer,
                                    bool checked);

// "3,1,4" for types 0..2; complete pairs "1-2,3-1" (right answer minus 10) for an
// association.
QString combinationText(const std::vector<int>& list, int questionType);

// An association's answer stays on its half of the area: answers 1..10 on the left,
// 11..20 on the right, no wider than half the width.
QRect columnClamp(QRect bounds, int answer, int areaWidth);

}  // namespace qx::editor
