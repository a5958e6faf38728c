// Moving a question between the page and its record, the answer lists with their
// placeholders, and the commands on whole questions.

#include "apps/quilvex-editor/question/question_page_impl.h"

#include "strings/ids/text_ids.h"
#include "widgets/containers/container_geometry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace qx::editor {

namespace {

// The record's position after deleting record `row` (0-based) of a table that now
// has `count` records: the record that followed, or the new last one (1-based).
int positionAfterDelete(int row, int count) {
    // With no records left the position falls back to 1. Otherwise the index is capped at the new
    // last record and made 1-based. For example, deleting row 2 of five leaves count 4 and gives
    // min(2, 3) + 1 = 3, the record that followed. Deleting row 4, the last, gives min(4, 3) + 1 =
    // 4, the new last one.
    if (count <= 0)
        return 1;
    return std::min(row, count - 1) + 1;
}

// Holds one default-constructed value per field. rebuildRecord relies on these defaults being what
// every unwritten field keeps.
Record emptyRecord(int fieldCount) {
    Record r;
    r.status = 2;  // inserted
    r.values.resize(size_t(fieldCount));
    return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Writing the record.

void QuestionPage::Impl::writeBounds(Table& table, int row) const {
    // Converts the container's pixel bounds to stored units. Left and width use the horizontal
    // conversion (true); top and height use the vertical one (false).
    auto put = [&](int n) {
        const QRect r = bounds(n);
        table.setValue(row, qfield::sizeL(n), Value::integer(toUnits(r.left(), true)));
        table.setValue(row, qfield::sizeT(n), Value::integer(toUnits(r.top(), false)));
        table.setValue(row, qfield::sizeW(n), Value::integer(toUnits(r.width(), true)));
        table.setValue(row, qfield::sizeH(n), Value::integer(toUnits(r.height(), false)));
    };
    // The question container's bounds are always written. An answer's bounds are written only
    // while its twin is shown, so hidden containers get no bounds in a rebuilt record.
    put(0);
    for (int n = 1; n < kContainers; ++n) {
        if (twinShown(n))
            put(n);
    }
}

void QuestionPage::Impl::rebuildRecord(Table& table, int row) const {
    // A record written is complete in itself: everything not written below is null, so
    // answers removed or switched off leave no trace.
    table.records().at(size_t(row)) = emptyRecord(table.fieldCount());
    // Visits the left column 1..count1, then the right column from kColumnSize+1 on. For example,
    // count1 = 3 and count2 = 2 visit 1, 2, 3, kColumnSize+1 and kColumnSize+2. Outside
    // association showQuestion forces count2 to 0, so only the left column is visited.
    auto answersInUse = [this](auto&& each) {
        for (int n = 1; n <= count1; ++n) each(n);
        for (int n = kColumnSize + 1; n <= kColumnSize + count2; ++n) each(n);
    };
    answersInUse([&](int n) { table.setValue(row, qfield::perc(n), Value::integer(percent[n])); });
    // The question's own verb is stored even when there are no answers.
    table.setValue(row, qfield::runVerb(0), Value::integer(runVerb[0]));
    answersInUse(
        [&](int n) { table.setValue(row, qfield::runVerb(n), Value::integer(runVerb[n])); });
    table.setValue(row, qfield::kPoints, Value::integer(pointsEdit->value()));
    // Both counts go into one field; showQuestion splits them again with answerCount1 and
    // answerCount2.
    table.setValue(row, qfield::kACount, Value::integer(packAnswerCounts(count1, count2)));
    table.setValue(row, qfield::kQType, Value::integer(type));
    table.setValue(row, qfield::kQShuffleA, Value::boolean(shuffle));
    table.setValue(row, qfield::kQSubTest, Value::integer(subtest));
    // A time of zero or less is not written. showQuestion reads the missing field back as 0.
    if (questionTime > 0)
        table.setValue(row, qfield::kQTime, Value::real(questionTime));
    table.setValue(row, qfield::kSetCnfrm, Value::integer(threshold));
    // The combination is capped at kMaxAnswerCount entries, stored in 1-based set fields.
    for (size_t i = 0; i < combination.size() && i < size_t(kMaxAnswerCount); ++i)
        table.setValue(row, qfield::set(int(i) + 1), Value::integer(combination[i]));
    // Kinds are written for every container, used or not.
    for (int n = 0; n < kContainers; ++n)
        table.setValue(row, qfield::type(n), Value::boolean(kind[n]));
    // Every container that holds something is stored, also those outside the lists.
    for (int n = 0; n < kContainers; ++n) {
        if (hasContent(n))
            table.setValue(row, qfield::container(n), Value::bytes(contentBytes(n)));
    }
    writeBounds(table, row);
}

// Appends records until `row` exists. For example, writing row 5 into a table of 3 records appends
// three, making 6.
void QuestionPage::Impl::writeInto(TestDatabase& db, int row) const {
    Table& table = db.questions;
    while (table.recordCount() <= row) table.appendRecord();
    rebuildRecord(table, row);
}

// Returns false when no database is open, the user cancels, or saving fails. The guard keeps
// st.posting raised for the whole call and clears it on every return.
bool QuestionPage::Impl::postQuestion(bool saveToFile) {
    if (!st.databaseOpen)
        return false;
    struct Guard {
        EditorState& s;
        explicit Guard(EditorState& st) : s(st) { s.posting = true; }
        ~Guard() { s.posting = false; }
    } guard(st);
    st.questionDeleted = false;
    Table& table = st.db.questions;

    // For an unfinished question, Yes deletes the current record instead of writing it. No falls
    // through to the normal write. Cancel aborts the post.
    if (!q->isQuestionComplete()) {
        const auto answer =
            host.ask(QMessageBox::Warning, text(ids::editor::UnfinishedQuestion),
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return false;
        if (answer == QMessageBox::Yes) {
            const int row = st.currentRecord - 1;
            if (row >= 0 && row < table.recordCount()) {
                table.records().erase(table.records().begin() + row);
                st.currentRecord = positionAfterDelete(row, table.recordCount());
                st.questionDeleted = true;
            }
            // The host is notified, with both flags false, only when the database was not already
            // marked modified.
            if (!st.databaseModified)
                host.testDBModified(false, false);
            if (saveToFile) {
                if (!host.saveTestDB())
                    return false;
                // posting is cleared before showQuestion, which runs inside this call while the
                // guard is still alive.
                st.posting = false;
                showQuestion();
            }
            return true;
        }
    }
    // With nothing modified nothing is written or saved, even when saveToFile is set, and the post
    // still succeeds.
    if (!st.questionModified && !st.databaseModified)
        return true;

    // A current position of 0 is written to the first row.
    const int row = std::max(0, st.currentRecord - 1);
    writeInto(st.db, row);
    if (saveToFile && !host.saveTestDB())
        return false;
    host.updateRecordPosition();
    return true;
}

// ---------------------------------------------------------------------------------------
// Showing a record.

void QuestionPage::Impl::clearPage() {
    // The previous loading flag is restored at the end rather than cleared, so a caller that is
    // already loading keeps its state.
    const bool was = st.loading;
    st.loading = true;
    forgetWatchedDocuments();
    for (int n = 0; n < kContainers; ++n) {
        emptyContainer(n);
        hideContainer(n);
        kind[n] = false;
    }
    percent.fill(0);
    runVerb.fill(0);
    combination.clear();
    count1 = count2 = 0;
    type = 0;
    shuffle = false;
    subtest = 0;
    questionTime = 0;
    threshold = 100;
    current = 0;
    resetDesignLayout();
    {
        // Controls are set with st.updating raised and then restored. The same pattern is used
        // wherever the code changes controls itself.
        const bool u = st.updating;
        st.updating = true;
        for (int b = 1; b <= kMaxAnswerCount; ++b) setBoxes[b]->setChecked(false);
        combinationEdit->clear();
        percentEdit->clear();
        pointsEdit->setValue(1);
        thresholdEdit->setValue(100);
        typeActions[0]->setChecked(true);
        shuffleAction->setChecked(false);
        questionTimeEdit->clear();
        verbBox->clear();
        st.updating = u;
    }
    // The type texts and command states are refreshed only after the defaults are in place, with
    // type back at 0.
    applyTypeTexts();
    st.loading = was;
    updateCommandStates();
}

// The guard raises loading and clears updating on entry. On exit it sets loading to false rather
// than restoring the earlier value.
void QuestionPage::Impl::showQuestion() {
    struct Guard {
        EditorState& s;
        explicit Guard(EditorState& st) : s(st) {
            s.loading = true;
            s.updating = false;
        }
        ~Guard() { s.loading = false; }
    } guard(st);

    // If the database file has vanished from disk, the host deals with it and nothing is shown.
    if (!st.databasePath.isEmpty() && !QFileInfo::exists(st.databasePath)) {
        host.databaseVanished();
        return;
    }
    Table& table = st.db.questions;

    // 2. An empty page: the OLE twins of the question and answer 1. A text that step 5
    // loads replaces the old one anyway, so it is not cleared first (a full document
    // costs as much to clear as to read).
    std::array<bool, kContainers> reloaded{};
    // Only for an existing record: a container counts as reloaded when it is inside the stored
    // answer lists, its kind flag is set and it has stored bytes. For example, in an association
    // with c1 = 2 and c2 = 1, containers 0, 1, 2 and kColumnSize+1 are the listed ones.
    if (st.currentRecord >= 1 && st.currentRecord <= table.recordCount()) {
        const int r = st.currentRecord - 1;
        const int64_t ac = table.value(r, qfield::kACount).toInt();
        const bool association = table.value(r, qfield::kQType).toInt() == 3;
        const int c1 = std::clamp(answerCount1(ac), 0, association ? kColumnSize : kMaxAnswerCount);
        const int c2 = association ? std::clamp(answerCount2(ac), 0, kColumnSize) : 0;
        for (int n = 0; n < kContainers; ++n) {
            const bool listed = n <= c1 || (n > kColumnSize && n <= kColumnSize + c2);
            reloaded[n] = listed && table.value(r, qfield::type(n)).toBool() &&
                          !table.value(r, qfield::container(n)).isNull();
        }
    }
    // For reloaded containers only the OLE twin is cleared and the opened flag reset; the other
    // twin is overwritten by load. Every other container is emptied. All containers are then
    // hidden.
    for (int n = 0; n < kContainers; ++n) {
        if (reloaded[n]) {
            if (!ole[n]->isEmpty())
                ole[n]->clear();
            opened[n] = false;
        } else {
            emptyContainer(n);
        }
        hideContainer(n);
    }
    ole[0]->show();
    ole[1]->show();
    windowActions[0]->setVisible(true);
    windowActions[1]->setVisible(true);
    type = 0;

    // 3. One past the last: a new question that takes over the layout, kinds and
    // settings of the question shown so far.
    if (st.currentRecord < 1)
        st.currentRecord = 1;
    // Past the end, a record is appended. kind, shuffle, subtest, questionTime and the bounds
    // still hold the previous question's values at this point and are copied in. The first record
    // of an empty table is left blank and not reported as modified.
    if (st.currentRecord > table.recordCount()) {
        const int row = table.appendRecord();
        st.currentRecord = row + 1;
        if (st.currentRecord != 1) {
            for (int n = 0; n < kContainers; ++n)
                table.setValue(row, qfield::type(n), Value::boolean(kind[n]));
            table.setValue(row, qfield::kQType, Value::integer(0));
            table.setValue(row, qfield::kQShuffleA, Value::boolean(shuffle));
            table.setValue(row, qfield::kQSubTest, Value::integer(subtest));
            if (questionTime > 0)
                table.setValue(row, qfield::kQTime, Value::real(questionTime));
            writeBounds(table, row);
            host.testDBModified(true, true);
        }
    }
    const int row = st.currentRecord - 1;
    auto field = [&](int f) -> const Value& { return table.value(row, f); };

    // 4. The settings.
    {
        const bool u = st.updating;
        st.updating = true;
        // Points are clamped to 1..65535; for example, a stored 0 shows as 1.
        pointsEdit->setValue(int(std::clamp<int64_t>(field(qfield::kPoints).toInt(), 1, 65535)));
        st.updating = u;
    }
    const int64_t acount = field(qfield::kACount).toInt();
    // For an association the left column is later limited to kColumnSize. Other types drop count2,
    // so a stored right count is ignored.
    count1 = std::clamp(answerCount1(acount), 0, kMaxAnswerCount);
    count2 = std::clamp(answerCount2(acount), 0, kColumnSize);
    // The type is clamped to 0..3 so it can index typeActions.
    const int storedType = int(std::clamp<int64_t>(field(qfield::kQType).toInt(), 0, 3));
    shuffle = field(qfield::kQShuffleA).toBool();
    subtest = int(field(qfield::kQSubTest).toInt());
    questionTime = field(qfield::kQTime).isNull() ? 0.0 : double(field(qfield::kQTime).toReal());
    threshold = int(field(qfield::kSetCnfrm).toInt());
    runVerb.fill(0);
    runVerb[0] = int(field(qfield::runVerb(0)).toInt());
    percent.fill(0);
    combination.clear();
    for (int n = 0; n < kContainers; ++n) kind[n] = field(qfield::type(n)).toBool();
    if (storedType == 3) {
        count1 = std::min(count1, kColumnSize);
    } else {
        count2 = 0;
    }

    // 5.-7. The contents.
    auto load = [&](int n) {
        const Value& blob = field(qfield::container(n));
        if (!blob.isNull())
            setContentBytes(n, kind[n], blob.toBytes());
    };
    load(0);
    showByKind(0);
    for (int n = 1; n <= count1; ++n) {
        load(n);
        percent[n] = int(std::clamp<int64_t>(field(qfield::perc(n)).toInt(), 0, 100));
        runVerb[n] = int(field(qfield::runVerb(n)).toInt());
        showByKind(n);
    }
    // The slot after the last answer is made visible unless the list is full: at kMaxAnswerCount,
    // or at kColumnSize in an association's left column.
    if (count1 < kMaxAnswerCount && !(storedType == 3 && count1 >= kColumnSize))
        showByKind(count1 + 1);
    if (storedType == 3) {
        for (int n = kColumnSize + 1; n <= kColumnSize + count2; ++n) {
            load(n);
            percent[n] = int(std::clamp<int64_t>(field(qfield::perc(n)).toInt(), 0, 100));
            runVerb[n] = int(field(qfield::runVerb(n)).toInt());
            showByKind(n);
        }
        if (count2 < kColumnSize)
            showByKind(count2 + kColumnSize + 1);
    }

    // 8. The stored combination; the boxes follow once the type is applied.
    std::vector<int> stored;
    // The stored combination is copied now and re-applied by rebuildCombination at the end, after
    // setQuestionType has run.
    for (const int n : rightCombination(table, row)) stored.push_back(n);
    {
        const bool u = st.updating;
        st.updating = true;
        for (int b = 1; b <= kMaxAnswerCount; ++b) setBoxes[b]->setChecked(false);
        combinationEdit->clear();
        st.updating = u;
    }

    // 9. Bounds. A field that was never written keeps the page's layout.
    auto stored64 = [&](int f, int64_t& out) {
        const Value& v = field(f);
        if (v.isNull())
            return false;
        out = v.toInt();
        return true;
    };
    {
        // A stored width or height that converts below 1 pixel falls back to the default question
        // size.
        QRect r = bounds(0);
        int64_t v = 0;
        if (stored64(qfield::sizeL(0), v))
            r.moveLeft(toPixels(v, true));
        if (stored64(qfield::sizeT(0), v))
            r.moveTop(toPixels(v, false));
        if (stored64(qfield::sizeW(0), v)) {
            const int w = toPixels(v, true);
            r.setWidth(w < 1 ? toPixels(kQuestionWidthUnits, true) : w);
        }
        if (stored64(qfield::sizeH(0), v)) {
            const int h = toPixels(v, false);
            r.setHeight(h < 1 ? toPixels(kQuestionHeightUnits, false) : h);
        }
        setBounds(0, r);
    }
    // An answer whose stored size converts below 1 pixel takes the size of the previous answer
    // placed, starting from the default. The chain runs on into the right column; for example,
    // answer 1 at width 200 and answer 2 stored as 0 gives answer 2 a width of 200.
    int lastWidth = toPixels(kAnswerWidthUnits, true);
    int lastHeight = toPixels(kAnswerHeightUnits, false);
    auto placeAnswer = [&](int n) {
        QRect r = bounds(n);
        int64_t v = 0;
        if (stored64(qfield::sizeL(n), v))
            r.moveLeft(toPixels(v, true));
        if (stored64(qfield::sizeT(n), v))
            r.moveTop(toPixels(v, false));
        if (stored64(qfield::sizeW(n), v)) {
            const int w = toPixels(v, true);
            r.setWidth(w < 1 ? lastWidth : w);
        }
        if (stored64(qfield::sizeH(n), v)) {
            const int h = toPixels(v, false);
            r.setHeight(h < 1 ? lastHeight : h);
        }
        lastWidth = r.width();
        lastHeight = r.height();
        setBounds(n, r);
    };
    for (int n = 1; n <= count1; ++n) placeAnswer(n);
    for (int n = kColumnSize + 1; n <= kColumnSize + count2; ++n) placeAnswer(n);

    // 10. Placeholders. They follow the stored type's rules.
    type = storedType;
    addAnswerPlaceholder(false);
    if (type == 3)
        addAnswerPlaceholder(true);
    host.updateRecordPosition();

    // 11. The question is current; the settings reach their controls.
    current = 0;
    windowActions[0]->setChecked(true);
    // Thresholds outside 1..100 are corrected: 0 becomes 100 and 150 becomes 100.
    if (threshold < 1)
        threshold = 100;
    threshold = std::min(threshold, 100);
    {
        const bool u = st.updating;
        st.updating = true;
        thresholdEdit->setValue(threshold);
        typeActions[storedType]->setChecked(true);
        shuffleAction->setChecked(shuffle);
        st.updating = u;
    }
    setQuestionType(storedType);
    const int subtests = int(st.db.header.subtests.size());
    // The subtest is clamped to the header's list. For example, with 3 subtests a stored 7 becomes
    // 2; with none it becomes 0.
    subtest = subtests == 0 ? 0 : std::clamp(subtest, 0, subtests - 1);
    setSubtest(subtest, false);
    rebuildCombination(stored);
    showQuestionTime();
    updateWindowEntries();
    twin(0)->setFocus(Qt::OtherFocusReason);
    updateContainerControls();
    emit q->completenessChanged();
    emit q->questionShown();
}

// ---------------------------------------------------------------------------------------
// Answer lists.

bool QuestionPage::Impl::placeholderApplies(bool rightColumn) const {
    // The right column takes a placeholder only with 1 to kColumnSize-1 answers. The left column
    // needs at least one answer and room: below kColumnSize always, or up to kMaxAnswerCount-1
    // when the type is not an association.
    if (rightColumn)
        return count2 >= 1 && count2 <= kColumnSize - 1;
    return count1 >= 1 && (count1 < kColumnSize || (count1 < kMaxAnswerCount && type != 3));
}

// Returns the vertical gap between answers k and k+1 when both are shown. A negative gap is kept
// only while it is smaller than a third of the area's height. For example, with height 600, a gap
// of -150 is kept (-150 + 200 > 0), while -250 gives the fallback.
int QuestionPage::Impl::answerGap(int k) const {
    const int fallback = toPixels(kDefaultGapUnits, false);
    if (k < 1 || k > 18 || !twinShown(k) || !twinShown(k + 1))
        return fallback;
    const QRect a = bounds(k);
    const QRect b = bounds(k + 1);
    const int g = b.top() - (a.top() + a.height());
    if (g > 0 || g + area().height() / 3 > 0)
        return g;
    return fallback;
}

void QuestionPage::Impl::addAnswerPlaceholder(bool rightColumn) {
    if (!placeholderApplies(rightColumn))
        return;
    // The placeholder goes right after the last answer of its column and copies that answer's kind
    // and size.
    const int last = rightColumn ? kColumnSize + count2 : count1;
    const int ph = last + 1;
    kind[ph] = kind[last];
    const QRect lastBounds = bounds(last);
    const int L = lastBounds.left();
    const int T = lastBounds.top();
    const int W = lastBounds.width();
    const int H = lastBounds.height();
    const int gap = answerGap(count1 - 1);
    const QSize screen = area();
    // Below the last answer only if another answer of the same height, plus the gap and a 26-pixel
    // margin, still fits. For example, with screen height 600, T = 300, H = 100 and gap 20, 546
    // fits, so the top is 420.
    const bool below = screen.height() >= T + 2 * H + gap + 26;
    int top = 0;
    if (below) {
        top = T + H + gap;
    } else if (count1 - 1 < 1 || count1 - 1 > kMaxAnswerCount) {
        top = toPixels(kDefaultGapUnits, false);
    } else {
        top = bounds(1).top();
        for (int n = 2; n <= count1 - 1; ++n) top = std::min(top, bounds(n).top());
    }
    int left = L;
    if (!below) {
        const int step = toPixels(kColumnStepUnits, true);
        left = (L + 2 * W + step > screen.width()) ? toPixels(kNewColumnLeftUnits, true)
                                                   : L + W + step;
    }
    QRect r(left, top, W, H);
    // Association placeholders are clamped to their column.
    if (type == 3)
        r = columnClamp(r, ph, screen.width());
    setBounds(ph, r);
    showByKind(ph);
}

void QuestionPage::Impl::hideAnswerPlaceholder(bool rightColumn) {
    if (!placeholderApplies(rightColumn))
        return;
    hideContainer(rightColumn ? count2 + kColumnSize + 1 : count1 + 1);
}

void QuestionPage::Impl::growAnswerList() {
    // The list grows only when the placeholder itself is being edited, with the right column
    // checked first. Each growth adds the next placeholder.
    if (type == 3 && current == count2 + kColumnSize + 1 && count2 < kColumnSize) {
        ++count2;
        addAnswerPlaceholder(true);
    } else if (current == count1 + 1 && current <= (type == 3 ? kColumnSize : kMaxAnswerCount)) {
        ++count1;
        addAnswerPlaceholder(false);
    }
    updateWindowEntries();
}

void QuestionPage::Impl::contentChanged() {
    const int n = current;
    // The question container never changes the answer counts.
    if (n == 0)
        return;
    if (hasContent(n)) {
        growAnswerList();
        return;
    }
    // An emptied answer shrinks the list only when it is the last one of its column; emptying a
    // middle answer keeps the count.
    if (type == 3 && n > kColumnSize && n == kColumnSize + count2) {
        hideAnswerPlaceholder(true);
        --count2;
    } else if (n == count1 && !(type == 3 && n > kColumnSize)) {
        hideAnswerPlaceholder(false);
        --count1;
    }
    updateWindowEntries();
}

void QuestionPage::Impl::moveContent(int from, int to) {
    // Through the stored form, as a post and a show would.
    const bool richText = kind[from];
    // The bytes are read before `from` is emptied at the end. The other twin of `to` is cleared so
    // that only the moved content remains.
    const QByteArray bytes = contentBytes(from);
    kind[to] = richText;
    setContentBytes(to, richText, bytes);
    setContentBytes(to, !richText, {});
    opened[to] = false;
    twinOf(to, !richText)->hide();
    twinOf(to, richText)->show();
    windowActions[to]->setVisible(true);
    emptyContainer(from);
    hideContainer(from);
}

void QuestionPage::Impl::removeAnswer() {
    const int b = current;
    const bool right = type == 3 && b > kColumnSize;
    const int last = right ? kColumnSize + count2 : count1;
    // Later answers move up one place unless b is the last slot, kMaxAnswerCount or an
    // association's kColumnSize. For example, removing answer 2 of 4 moves 3 to 2 and 4 to 3, so
    // count1 becomes 3 with its placeholder at 4.
    if (b >= 1 && !(b == kMaxAnswerCount) && !(type == 3 && b == kColumnSize)) {
        for (int k = b + 1; k <= last; ++k) moveContent(k, k - 1);
    }
    // The old placeholder is hidden before the count drops, while placeholderApplies still refers
    // to it.
    hideAnswerPlaceholder(right);
    if (right)
        count2 = std::max(0, count2 - 1);
    else
        count1 = std::max(0, count1 - 1);
    addAnswerPlaceholder(right);
    updateWindowEntries();
    focusContainer(b);
}

// ---------------------------------------------------------------------------------------
// The kind switch.

void QuestionPage::Impl::switchKind(bool richText) {
    const int n = current;
    if (kind[n] == richText)
        return;
    kind[n] = richText;
    twinOf(n, !richText)->hide();
    twinOf(n, richText)->show();
    twinOf(n, richText)->setFocus(Qt::OtherFocusReason);
    // For answers, the newly shown twin may be empty or filled, so contentChanged re-evaluates the
    // list.
    if (n > 0)
        contentChanged();
    markQuestionChanged();
    updateContainerControls();
    emit q->completenessChanged();
}

// ---------------------------------------------------------------------------------------
// Commands on whole questions.

void QuestionPage::Impl::duplicateQuestion() {
    // The current question is posted first. After the append, the second post writes the page into
    // the new record, and showQuestion reloads it from there.
    if (!postQuestion(false))
        return;
    Table& table = st.db.questions;
    table.appendRecord();
    host.testDBModified(true, true);
    st.currentRecord = table.recordCount();
    host.updateRecordPosition();
    // The page still shows the duplicated question: write it into the new record.
    if (postQuestion(false))
        showQuestion();
}

void QuestionPage::Impl::deleteCurrentQuestion() {
    if (host.ask(QMessageBox::Warning, text(ids::editor::DeleteCurrentQuestionAsk),
                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    Table& table = st.db.questions;
    const int row = st.currentRecord - 1;
    // Deleting the only question leaves one blank record rather than none.
    if (st.currentRecord == 1 && table.recordCount() < 2) {
        table.clear();
        table.appendRecord();  // a test always keeps one question
        st.currentRecord = 1;
    } else if (row >= 0 && row < table.recordCount()) {
        table.records().erase(table.records().begin() + row);
        st.currentRecord = positionAfterDelete(row, table.recordCount());
    }
    host.testDBModified(true, true);
    showQuestion();
}

void QuestionPage::Impl::deleteAllQuestions() {
    if (host.ask(QMessageBox::Warning, text(ids::editor::DeleteAllQuestionsAsk),
                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // Two separate confirmations are required before the table is cleared.
    if (host.ask(QMessageBox::Warning, text(ids::editor::DeleteAllQuestionsConfirm),
                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    Table& table = st.db.questions;
    table.clear();
    table.appendRecord();
    st.currentRecord = 1;
    host.testDBModified(true, true);
    showQuestion();
}

void QuestionPage::Impl::positionAsPrevious() {
    if (st.currentRecord <= 1)
        return;
    const Table& table = st.db.questions;
    // Copies the previous record's layout, row currentRecord-2, onto the page.
    const int prev = st.currentRecord - 2;
    if (prev >= table.recordCount())
        return;
    const bool was = st.updating;
    st.updating = true;
    const int64_t acount = table.value(prev, qfield::kACount).toInt();
    const int p1 = answerCount1(acount);
    const int p2 = answerCount2(acount);
    auto apply = [&](int n) {
        const ContainerBounds b = containerBounds(table, prev, n);
        setBounds(n, QRect(toPixels(b.left, true), toPixels(b.top, false), toPixels(b.width, true),
                           toPixels(b.height, false)));
    };
    // Containers 0..upTo include the next placeholder slot. For example, p1 = 3 and count1 = 5
    // apply bounds to 0..4.
    const int upTo = std::min({p1 + 1, count1 + 1, kMaxAnswerCount});
    for (int n = 0; n <= upTo; ++n) apply(n);
    if (type == 3) {
        // When no right count is stored but the left count exceeds kColumnSize, the excess is
        // taken as the right column. The loop also covers its placeholder slot, capped at
        // kMaxAnswerCount.
        int e = p2;
        if (p2 == 0 && p1 > kColumnSize)
            e = p1 - kColumnSize;
        const int f = std::min(e, count2);
        for (int n = kColumnSize + 1; n <= std::min(kColumnSize + 1 + f, kMaxAnswerCount); ++n)
            apply(n);
    }
    host.testDBModified(true, false);
    st.updating = was;
    updateContainerControls();
}

}  // namespace qx::editor
