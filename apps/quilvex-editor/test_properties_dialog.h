#pragma once
// TTestPropertiesDialog: the test-level properties of the open test (subject, test
// time, shuffling, question timing, subtests with their display counts and mode, the
// bounds of the 5-point scale). It edits the Editor's state directly and marks the test
// modified through the host, field by field, when OK is pressed.

#include "apps/quilvex-editor/editor_state.h"

#include <QDialog>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qx::editor {

// The bounds of the 5-point scale as the dialog shows them: to[1..4] are the upper
// percent bounds T1..T4 of marks 1 to 4, from[2..5] the lower bounds of marks 2 to 5
// that follow from them (index 0 and from[1] unused; from[1] is always 0, to of mark 5
// always 100).
struct MarkBounds {
    std::array<int, 5> to{};
    std::array<int, 6> from{};
};

// The largest value each field takes: T1..T4 leave room for rising bounds below 100.
int markToMaximum(int k);
int markFromMaximum(int j);

// One step of keeping the bounds in order after To field k (1..4) changed.
void coupleBounds(MarkBounds& b, int k);
// The whole sequence run when To field k was confirmed: k first, then outward.
void coupleAfterEdit(MarkBounds& b, int k);

// The test time (fraction of a day) as the dialog and the description file show it,
// "hh:mm:ss", and back; nullopt for text that is no time.
QString testTimeText(double dayFraction);
std::optional<double> parseTestTime(const QString& text);

class TTestPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    // What OK changes besides the state: the caption, the page's subtest box and its
    // question time field.
    struct Links {
        std::function<void()> updateCaption;
        std::function<void()> refillSubtests;
        std::function<void(bool)> setQuestionTimingEnabled;
    };

    TTestPropertiesDialog(EditorState& state, EditorHost& host, Links links,
                          QWidget* parent = nullptr);

    // Takes the texts and the test's values; opens on the General tab.
    void load();

    // The controls, for tests (also found by their object names).
    QLineEdit* subjectEdit() const { return TestSubjectEdit; }
    QLineEdit* testTimeEdit() const { return TestTimeEdit; }
    QCheckBox* useQuestionTiming() const { return UseQuestionTimingCB; }
    QCheckBox* shuffleQuestions() const { return ShuffleQuestionsCB; }
    QTreeWidget* subtestsList() const { return SubtestsListView; }
    QLineEdit* subtestNameEdit() const { return SubtestSubjectsEdit; }
    QLineEdit* subtestCountEdit() const { return SubtestQuestionCounterEdit; }
    QRadioButton* modeButton(int mode) const { return modeButtons_[size_t(mode)]; }
    QSpinBox* toField(int k) const { return to_[size_t(k)]; }
    QSpinBox* fromField(int j) const { return from_[size_t(j)]; }
    QLabel* markLabel(int row) const { return markLabels_[size_t(row)]; }
    QCheckBox* reversedScale() const { return GermanStyleScoringCB; }
    bool subtestsChanged() const { return subtestsChanged_; }
    int displayMode() const { return displayMode_; }

    void addSubtest();
    void removeSubtest();
    void updateSubtest();
    void moveSubtest(int delta);  // -1 up, +1 down
    // Runs the coupling for To field k as if it had been confirmed.
    void confirmToField(int k);

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString text(TextId id) const { return host_.text(id); }
    void applyTexts();
    void relabelRows();
    void subtestsListChanged();
    void selectionToFields();
    std::optional<int> countField();
    MarkBounds boundsOfFields() const;
    void showBounds(const MarkBounds& b);
    QTreeWidgetItem* addRow(const Subtest& s, int at = -1);

    EditorState& state_;
    EditorHost& host_;
    Links links_;
    bool subtestsChanged_ = false;
    int displayMode_ = 0;
    bool filling_ = false;

    QTabWidget* Tabs;
    QLabel* TestSubjectLabel;
    QLineEdit* TestSubjectEdit;
    QLabel* TestTimeLabel;
    QLineEdit* TestTimeEdit;
    QCheckBox* UseQuestionTimingCB;
    QCheckBox* ShuffleQuestionsCB;
    QLabel* SubtestsHeader;
    QTreeWidget* SubtestsListView;
    QLineEdit* SubtestSubjectsEdit;
    QLineEdit* SubtestQuestionCounterEdit;
    QPushButton* AddSubtestButton;
    QPushButton* RemoveSubtestButton;
    QPushButton* UpdateSubtestButton;
    QToolButton* OrderSubtestUpButton;
    QToolButton* OrderSubtestDownButton;
    std::array<QRadioButton*, 4> modeButtons_{};
    QLabel* ScoringHeader;
    QLabel* FromHeader;
    QLabel* ToHeader;
    std::array<QLabel*, 5> markLabels_{};  // rows from the top
    std::array<QSpinBox*, 5> to_{};        // [1..4] editable; [0] unused
    std::array<QSpinBox*, 6> from_{};      // [1..5] read only; [0] unused
    QSpinBox* Mark5ToEdit;
    QCheckBox* GermanStyleScoringCB;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
};

}  // namespace qx::editor
