// How a question is answered and scored: its type (and the association's two columns),
// correctness, combination, subtest, question time, and the hint of each answer.

#include "apps/quilvex-editor/question/question_page_impl.h"

#include "strings/ids/text_ids.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QStyle>
#include <QTime>

#include <cmath>

namespace qx::editor {

namespace {

// The question time is stored as a fraction of a day, and this converts it to and from seconds.
constexpr double kSecondsPerDay = 86400.0;

}  // namespace

// ---------------------------------------------------------------------------------------
// The type.

void QuestionPage::Impl::setQuestionType(int newType) {
    // Out-of-range types are pulled into 0..3, so 5 becomes 3 and -1 becomes 0. By the hints built
    // below, type 0 scores each answer by percent, 1 is a set, 2 an order and 3 an association.
    newType = std::clamp(newType, 0, 3);
    const int oldType = type;
    if (newType != oldType) {
        // Going between types 1 and 2 keeps the ticked boxes and the combination. Any other change
        // unticks every box and empties the combination.
        const bool keepsCombination =
            (oldType == 1 && newType == 2) || (oldType == 2 && newType == 1);
        if (!keepsCombination) {
            // uncheckBox routes each removal through updateCombination, so applyCombinationBox
            // sees the boxes drop one by one while the old type still holds.
            for (int b = 1; b <= kMaxAnswerCount; ++b) {
                if (setBoxes[b]->isChecked())
                    uncheckBox(b);
            }
            combination.clear();
            refreshCombinationText();
        }
        // The type is assigned only after the combination is cleared, so the clearing above still
        // works with the old type.
        type = newType;
        // Only an interactive change marks the question; loading or a programmatic update leaves
        // it unchanged.
        if (!st.loading && !st.updating)
            markQuestionChanged();
    }
    {
        // The menu tick is set under st.updating. The previous flag is restored rather than false,
        // so an enclosing update stays flagged.
        const bool was = st.updating;
        st.updating = true;
        typeActions[type]->setChecked(true);
        st.updating = was;
    }
    separatorAction->setVisible(type == 3);

    if (type == 3) {
        // Answer 11 opens the right column on the right half of the page.
        if (!twinShown(kColumnSize + 1)) {
            // The right column's first container takes answer 1's size and top, moved right by
            // half the area. With an area 600 wide and answer 1 at left 10, it lands at left 310.
            const QRect first = bounds(1);
            setBounds(kColumnSize + 1, QRect(first.left() + area().width() / 2, first.top(),
                                             first.width(), first.height()));
            showByKind(kColumnSize + 1);
        }
        // With count1 13 and a column size of 10, the split leaves count1 at 10 and count2 at 3.
        if (count1 > kColumnSize) {
            // Answers 11.. become the right column where they stand.
            count2 = count1 - kColumnSize;
            count1 = kColumnSize;
            addAnswerPlaceholder(true);
        }
        // Every shown container is then pulled inside its column for the current width.
        clampColumns();
    } else {
        if (count2 > 0) {
            // With a full left column, answers kColumnSize+1.. already carry the numbers
            // count1+1.., since from equals to, so only the counts change.
            if (count1 == kColumnSize) {
                count1 += count2;
                count2 = 0;
            } else {
                // Otherwise each right-column answer is renumbered to follow the last left one.
                // With count1 4 and count2 2, answer 11 becomes 5 and 12 becomes 6. Each rectangle
                // is read before its content moves and is given to the new number, so the answer
                // stays where it was drawn.
                hideAnswerPlaceholder(true);
                for (int i = 1; i <= count2; ++i) {
                    const int from = kColumnSize + i;
                    const int to = count1 + i;
                    const QRect r = bounds(from);
                    moveContent(from, to);
                    setBounds(to, r);
                }
                // The old placeholder below the left column is an answer container now.
                count1 += count2;
                count2 = 0;
                addAnswerPlaceholder(false);
            }
        }
        // With fewer than kColumnSize answers, container kColumnSize+1 holds no answer outside an
        // association, so it is hidden.
        if (count1 < kColumnSize)
            hideContainer(kColumnSize + 1);
    }
    // The hints are rebuilt only when the type differs from the one they were last built for.
    if (textsOfType != type)
        applyTypeTexts();
    updateWindowEntries();
    if (!st.loading)
        updateContainerControls();  // ShowQuestion does it once it is done
}

// Each container with a shown twin goes through columnClamp for the current area width. Its bounds
// are rewritten only when the clamp moves them.
void QuestionPage::Impl::clampColumns() {
    const int width = area().width();
    for (int n = 1; n <= kMaxAnswerCount; ++n) {
        if (!anyTwinShown(n))
            continue;
        const QRect r = bounds(n);
        const QRect clamped = columnClamp(r, n, width);
        if (clamped != r)
            setBounds(n, clamped);
    }
}

void QuestionPage::Impl::applyTypeTexts() {
    using namespace ids::editor;
    // Records the type these texts belong to, which setQuestionType compares before calling again.
    textsOfType = type;
    for (int b = 1; b <= kMaxAnswerCount; ++b) {
        QString hint;
        // In an association a box is named by row and column, so box 13 with a column size of 10
        // reads as answer 3 in column 2. Other types name it by its number.
        if (type == 3) {
            hint = textf(AnswerInColumn, {QString::number(b > kColumnSize ? b - kColumnSize : b),
                                          QString::number(b > kColumnSize ? 2 : 1)});
        } else {
            hint = textf(CombinationBoxHint, {QString::number(b)});
        }
        setBoxes[b]->setToolTip(hint);
        setBoxes[b]->setStatusTip(hint);
    }
    const QString comboHint = text(type == 3 ? AssociationsHint : CombinationHint);
    combinationEdit->setToolTip(comboHint);
    combinationEdit->setStatusTip(comboHint);

    windowActions[0]->setText(text(WindowQuestion));
    // Entry 0 is the question; entries 1..kContainers-1 are the answers, named the same way as the
    // boxes.
    for (int n = 1; n < kContainers; ++n) {
        if (type == 3) {
            const QStringList values{QString::number(n > kColumnSize ? n - kColumnSize : n),
                                     QString::number(n > kColumnSize ? 2 : 1)};
            windowActions[n]->setText(textf(WindowAnswerInColumn, values));
            windowActions[n]->setStatusTip(textf(WindowAnswerInColumnHint, values));
        } else {
            windowActions[n]->setText(textf(WindowAnswer, {QString::number(n)}));
            windowActions[n]->setStatusTip(textf(WindowAnswerHint, {QString::number(n)}));
        }
    }
}

// ---------------------------------------------------------------------------------------
// The combination.

void QuestionPage::Impl::uncheckBox(int box) {
    // The box is unticked quietly, then updateCombination runs with the caller's flag restored.
    // The combination thus drops the box and, outside loading or updating, the question is marked
    // changed.
    const bool was = st.updating;
    st.updating = true;
    setBoxes[box]->setChecked(false);
    st.updating = was;
    updateCombination(box, false);
}

void QuestionPage::Impl::updateCombination(int box, bool checked) {
    // applyCombinationBox returns the new list plus the boxes its rule unticks as a consequence.
    // Those are unticked under st.updating, so they are not taken for clicks.
    CombinationStep step = applyCombinationBox(combination, type, box, checked);
    combination = std::move(step.list);
    for (const int other : step.uncheck) {
        const bool was = st.updating;
        st.updating = true;
        setBoxes[other]->setChecked(false);
        st.updating = was;
    }
    refreshCombinationText();
    if (!st.loading && !st.updating)
        markQuestionChanged();
}

// The stored box numbers are replayed as ticks in their stored order, and numbers outside
// 1..kMaxAnswerCount are skipped. Because st.updating is held throughout, the replay never marks
// the question changed.
void QuestionPage::Impl::rebuildCombination(const std::vector<int>& stored) {
    combination.clear();
    const bool was = st.updating;
    st.updating = true;
    for (int b = 1; b <= kMaxAnswerCount; ++b) setBoxes[b]->setChecked(false);
    for (const int n : stored) {
        if (n < 1 || n > kMaxAnswerCount)
            continue;
        setBoxes[n]->setChecked(true);
        updateCombination(n, true);
    }
    st.updating = was;
    refreshCombinationText();
}

void QuestionPage::Impl::refreshCombinationText() {
    const bool was = st.updating;
    st.updating = true;
    // The edit's text is set under st.updating, so the change is not taken for typing.
    combinationEdit->setText(combinationText(combination, type));
    st.updating = was;
}

// ---------------------------------------------------------------------------------------
// Correctness.

void QuestionPage::Impl::percentChanged() {
    // Nothing happens when editing is not allowed or the current container is 0, which is the
    // question and has no percent. Text that does not parse leaves the stored percent as it was.
    if (!st.canEdit() || current == 0)
        return;
    const std::optional<int> value = parsePercentText(percentEdit->text());
    if (!value)
        return;
    // Only a real change is stored and marked. The Correct action then follows it, ticked at 100
    // or more.
    if (*value != percent[current]) {
        percent[current] = *value;
        markQuestionChanged();
        const bool was = st.updating;
        st.updating = true;
        correctAnswerAction->setChecked(percent[current] >= 100);
        st.updating = was;
    }
}

void QuestionPage::Impl::percentLeft() {
    const std::optional<int> value = parsePercentText(percentEdit->text());
    // On leaving the field, any value of 100 or more is shown as "100", so "150" becomes "100".
    // Text that already reads "100" is left as is.
    if (value && *value >= 100 && percentEdit->text().trimmed() != QStringLiteral("100")) {
        const bool was = st.updating;
        st.updating = true;
        percentEdit->setText(QStringLiteral("100"));
        st.updating = was;
    }
}

void QuestionPage::Impl::correctAnswerTriggered(bool checked) {
    // When the action cannot apply (no editing, no current answer, or a type other than 0), its
    // tick is put back to what the stored percent says, so the click leaves no trace.
    if (!st.canEdit() || current == 0 || type != 0) {
        const bool was = st.updating;
        st.updating = true;
        correctAnswerAction->setChecked(current > 0 && percent[current] >= 100);
        st.updating = was;
        return;
    }
    // A tick writes "100" and an untick writes "0" into the percent edit.
    percentEdit->setText(checked ? QStringLiteral("100") : QStringLiteral("0"));
    markQuestionChanged();
}

// ---------------------------------------------------------------------------------------
// The subtest.

void QuestionPage::Impl::refillSubtests() {
    const bool was = st.updating;
    st.updating = true;
    subtestBox->clear();
    // The old actions are taken out of the group and deleted before the menu is cleared, so no
    // stale action stays in the exclusive group.
    for (QAction* a : subtestGroup->actions()) {
        subtestGroup->removeAction(a);
        delete a;
    }
    subtestMenu->clear();
    const auto& subtests = st.db.header.subtests;
    for (int i = 0; i < int(subtests.size()); ++i) {
        const Subtest& s = subtests[size_t(i)];
        // An included subtest is ticked, an excluded one crossed out.
        const QIcon mark = q->style()->standardIcon(s.included ? QStyle::SP_DialogApplyButton
                                                               : QStyle::SP_DialogCancelButton);
        // The combo shows a one-based number, as in "1 - Grammar". The action's data keeps the
        // zero-based index that setSubtest matches.
        subtestBox->addItem(mark, QStringLiteral("%1 - %2").arg(i + 1).arg(s.name));
        auto* item = new QAction(s.name, subtestMenu);
        item->setObjectName(QStringLiteral("QuestionSubtestItem%1").arg(i));
        item->setCheckable(true);
        item->setStatusTip(s.name);
        item->setData(i);
        subtestGroup->addAction(item);
        subtestMenu->addAction(item);
        QObject::connect(item, &QAction::triggered, q, [this, i] { setSubtest(i, true); });
    }
    st.updating = was;
    const int count = int(subtests.size());
    // The kept index is clamped to the new list, so index 5 with 3 subtests becomes 2, and with
    // none it is 0. It is then shown without marking the question.
    subtest = count == 0 ? 0 : std::clamp(subtest, 0, count - 1);
    setSubtest(subtest, false);
}

void QuestionPage::Impl::setSubtest(int index, bool fromUser) {
    // A user choice while editing is blocked falls back to the current subtest and is then handled
    // as not coming from the user.
    if (fromUser && !st.canEdit()) {
        index = subtest;
        fromUser = false;
    }
    const bool was = st.updating;
    st.updating = true;
    const QList<QAction*> items = subtestGroup->actions();
    // Only the action whose data equals index is ticked. An index outside the combo's range leaves
    // the combo where it was.
    for (QAction* a : items) a->setChecked(a->data().toInt() == index);
    if (index >= 0 && index < subtestBox->count())
        subtestBox->setCurrentIndex(index);
    st.updating = was;
    // Only a user picking a different subtest marks the question.
    if (fromUser && index != subtest) {
        subtest = index;
        markQuestionChanged();
    } else {
        subtest = index;
    }
}

// ---------------------------------------------------------------------------------------
// Question time.

void QuestionPage::Impl::showQuestionTime() {
    // A stored value of 0.0625 gives 5400 seconds and shows as "01:30:00". QTime::addSecs wraps at
    // midnight, so a full day shows as "00:00:00".
    const int seconds = int(std::lround(questionTime * kSecondsPerDay));
    const QTime time = QTime(0, 0).addSecs(seconds);
    const bool was = st.updating;
    st.updating = true;
    questionTimeEdit->setText(time.toString(QStringLiteral("hh:mm:ss")));
    st.updating = was;
}

void QuestionPage::Impl::questionTimeEdited() {
    if (!st.canEdit())
        return;
    const QTime time = QTime::fromString(questionTimeEdit->text(), QStringLiteral("hh:mm:ss"));
    // Text that does not match hh:mm:ss puts the stored time back into the field.
    if (!time.isValid()) {
        showQuestionTime();
        return;
    }
    const double value = time.msecsSinceStartOfDay() / 1000.0 / kSecondsPerDay;
    const int oldSeconds = int(std::lround(questionTime * kSecondsPerDay));
    // The comparison is in whole seconds against the rounded old value, so retyping the same time
    // does not mark the question. For example, "00:02:30" stores 150/86400.
    if (time.msecsSinceStartOfDay() / 1000 != oldSeconds) {
        questionTime = value;
        markQuestionChanged();
    }
}

// ---------------------------------------------------------------------------------------
// Placement fields.

void QuestionPage::Impl::placementEdited(int which) {
    if (!st.canEdit())
        return;
    QRect r = bounds(current);
    const int v = placement[size_t(which)]->value();
    // which is 0 for left, 1 for top and 2 for width; any other value sets the height. moveLeft
    // and moveTop keep the size, and setWidth and setHeight keep the corner.
    switch (which) {
        case 0:
            r.moveLeft(v);
            break;
        case 1:
            r.moveTop(v);
            break;
        case 2:
            r.setWidth(v);
            break;
        default:
            r.setHeight(v);
            break;
    }
    // Only association answers are clamped into their column; the question container (current 0)
    // is not.
    if (type == 3 && current > 0)
        r = columnClamp(r, current, area().width());
    setBounds(current, r);
    markQuestionChanged();
    // The fields show what the clamp left of the value.
    const bool was = st.updating;
    st.updating = true;
    // All four fields are rewritten under st.updating, so these setValue calls are not taken as
    // further edits.
    placement[0]->setValue(r.left());
    placement[1]->setValue(r.top());
    placement[2]->setValue(r.width());
    placement[3]->setValue(r.height());
    st.updating = was;
}

// ---------------------------------------------------------------------------------------
// The hint of an answer.

QString QuestionPage::Impl::answerTitle(int n) const {
    // Answers are named the same way as their boxes: by row and column in an association, by
    // number otherwise.
    if (type == 3)
        return textf(ids::editor::AnswerInColumn,
                     {QString::number(n > kColumnSize ? n - kColumnSize : n),
                      QString::number(n > kColumnSize ? 2 : 1)});
    return textf(ids::editor::StatusAnswer, {QString::number(n)});
}

// Builds a CRLF-separated hint: the title, the rectangle as left, top, width and height, then the
// verdict. Type 0 shows correct at 100 or more, otherwise incorrect with its percent (e.g. "40
// %"). The other types go by whether the answer's box is ticked.
QString QuestionPage::Impl::answerDetail(int n, bool oleTwin) const {
    using namespace ids::editor;
    const QString crlf = QStringLiteral("\r\n");
    const QRect r = bounds(n);
    QString detail = answerTitle(n) + crlf +
                     textf(HintSize, {QString::number(r.left()), QString::number(r.top()),
                                      QString::number(r.width()), QString::number(r.height())}) +
                     crlf + text(HintAnswer);
    if (type == 0) {
        if (percent[n] >= 100) {
            detail += text(HintCorrect);
        } else {
            detail += text(HintIncorrect) + crlf + text(HintPercents) +
                      QString::number(percent[n]) + QStringLiteral(" %");
        }
    } else if (setBoxes[n]->isChecked()) {
        if (type == 1)
            detail += text(HintPartOf) + text(HintSet);
        else if (type == 2)
            detail += text(HintPartOf) + text(HintOrder);
        else
            detail += text(HintPartOfAssociation);
    } else {
        detail += text(HintIncorrect);
    }
    // The object twin adds a status line: empty when ole[n] is empty, started separately when
    // opened[n] is set, loaded otherwise.
    if (oleTwin) {
        TextId state = HintLoaded;
        if (ole[n]->isEmpty())
            state = HintEmpty;
        else if (opened[n])
            state = HintStartedSeparate;
        detail += crlf + text(HintStatus) + text(state);
    }
    return detail;
}

void QuestionPage::Impl::updateAnswerHint(int n, QWidget* twinWidget) {
    // Any widget other than ole[n] gets its hint on rich[n].
    const bool oleTwin = twinWidget == ole[n];
    QWidget* target = oleTwin ? static_cast<QWidget*>(ole[n]) : rich[n];
    // Tooltip: the detail; status bar: the title.
    target->setToolTip(answerDetail(n, oleTwin));
    target->setStatusTip(answerTitle(n));
    if (!oleTwin) {
        // The viewport covers the rich editor's text area and gets the same tips.
        rich[n]->viewport()->setToolTip(target->toolTip());
        rich[n]->viewport()->setStatusTip(target->statusTip());
    }
}

}  // namespace qx::editor
