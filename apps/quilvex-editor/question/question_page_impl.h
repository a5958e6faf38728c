#pragma once
// The inside of the question page, shared by its source files: question_page.cpp
// (controls, menus, focus, texts), question_record.cpp (moving a question between the
// page and its record, answer lists, question commands), question_objects.cpp (OLE
// commands, clipboard, office documents) and question_settings.cpp (type, correctness,
// combination, subtest, time, hints).

#include "apps/quilvex-editor/question/question_logic.h"
#include "apps/quilvex-editor/question/question_page.h"

#include "widgets/containers/container_rich_edit.h"
#include "widgets/containers/ole_view.h"

#include <QPointer>
#include <QRect>

#include <array>
#include <map>
#include <vector>

class QActionGroup;
class QCheckBox;
class QComboBox;
class QFileSystemWatcher;
class QLineEdit;
class QMimeData;
class QSpinBox;

namespace qx::editor {

class QuestionPage::Impl {
public:
    Impl(QuestionPage* page, EditorState& state, EditorHost& host);
    ~Impl();

    QuestionPage* q;
    EditorState& st;
    EditorHost& host;

    // --- the containers and the editing state of the shown question ---
    std::array<ContainerRichEdit*, kContainers> rich{};  // Edit2Field<n>
    std::array<OleView*, kContainers> ole{};             // Edit1Field<n>
    std::array<bool, kContainers> kind{};                // true = rich text
    int count1 = 0;
    int count2 = 0;
    std::array<int, kContainers> percent{};
    std::array<int, kContainers> runVerb{};
    std::vector<int> combination;
    int threshold = 100;
    int type = 0;
    bool shuffle = false;
    int subtest = 0;
    double questionTime = 0;  // fraction of 24 hours; 0 = none
    int current = 0;
    int refWidth = 0;
    int refHeight = 0;
    bool editingEnabled = true;
    bool positioning = false;  // positioning mode is on: no Run Verb
    int textsOfType = -1;      // the type the hints and Window entries were written for

    // --- actions, menus and controls ---
    QAction* rtfContainerAction = nullptr;
    QAction* createOleAction = nullptr;
    QAction* deleteOleAction = nullptr;
    QAction* olePropertiesAction = nullptr;
    QAction* firstVerbAction = nullptr;
    QAction* secondVerbAction = nullptr;
    QAction* cutAction = nullptr;
    QAction* copyAction = nullptr;
    QAction* pasteAction = nullptr;
    QAction* pasteSpecialAction = nullptr;
    QAction* createWordAction = nullptr;
    QAction* createExcelAction = nullptr;
    QAction* runVerbAction = nullptr;
    QAction* stopVerbAction = nullptr;
    QAction* duplicateAction = nullptr;
    QAction* positionAsPreviousAction = nullptr;
    QAction* deleteCurrentAction = nullptr;
    QAction* deleteAllAction = nullptr;
    QAction* shuffleAction = nullptr;
    QAction* correctAnswerAction = nullptr;
    std::array<QAction*, 4> typeActions{};
    QActionGroup* typeGroup = nullptr;
    std::array<QAction*, kContainers> windowActions{};
    QActionGroup* windowGroup = nullptr;
    QActionGroup* subtestGroup = nullptr;

    QMenu* containerMenu = nullptr;
    QMenu* windowMenu = nullptr;
    QMenu* questionMenu = nullptr;
    QMenu* typeMenu = nullptr;
    QMenu* subtestMenu = nullptr;
    QMenu* runVerbMenu = nullptr;
    std::map<int, QToolBar*> toolbars;

    QLineEdit* percentEdit = nullptr;  // BallPercentMaskEdit
    QSpinBox* pointsEdit = nullptr;    // BallEdit
    std::array<QCheckBox*, kContainers> setBoxes{};
    QAction* separatorAction = nullptr;  // AssotiateSeparatorButton
    QLineEdit* combinationEdit = nullptr;
    QSpinBox* thresholdEdit = nullptr;
    QComboBox* subtestBox = nullptr;
    QLineEdit* questionTimeEdit = nullptr;
    QComboBox* verbBox = nullptr;
    std::array<QSpinBox*, 4> placement{};  // left, top, width, height

    // Office documents being edited outside: the extracted file and where it belongs.
    struct WatchedDocument {
        int record = 0;     // 1-based
        int container = 0;  // 0..20
        QByteArray blob;    // the container's blob the file was made from
        QString path;
    };
    std::vector<WatchedDocument> watched;
    QFileSystemWatcher* watcher = nullptr;
    // Objects whose document was opened outside during this question (hint "started").
    std::array<bool, kContainers> opened{};
    // The rich text editor window, opened by a double click on a rich-text container.
    QuestionPage::RichTextEditor richTextEditor;

    // --- building (question_page.cpp) ---
    void buildContainers();
    void buildActions();
    void buildToolbars();
    void buildMenus();
    void retranslate();
    QString text(TextId id) const { return host.text(id); }
    QString textf(TextId id, const QStringList& values) const;

    // --- twins and geometry ---
    QWidget* twin(int n) const { return kind[n] ? static_cast<QWidget*>(rich[n]) : ole[n]; }
    QWidget* twinOf(int n, bool richText) const {
        return richText ? static_cast<QWidget*>(rich[n]) : ole[n];
    }
    bool twinShown(int n) const;  // the twin of its kind is shown (not hidden)
    bool anyTwinShown(int n) const;
    QRect bounds(int n) const { return twin(n)->geometry(); }
    void setBounds(int n, const QRect& r);
    void showByKind(int n);  // the twin of kind[n] shown, the other hidden
    void hideContainer(int n);
    void emptyContainer(int n);
    bool hasContent(int n) const;
    QSize area() const { return {refWidth, refHeight}; }
    int toPixels(int64_t units, bool horizontal) const;
    int64_t toUnits(int pixels, bool horizontal) const;
    void resetDesignLayout();
    QByteArray contentBytes(int n) const;
    void setContentBytes(int n, bool richText, const QByteArray& bytes);

    // --- focus and controls ---
    void enterContainer(int n);
    void focusContainer(int n);
    void updateContainerControls();
    void updateCommandStates();
    void updateWindowEntries();
    QString containerName(int n) const;
    void markQuestionChanged() { host.testDBModified(true, false); }

    // --- the record (question_record.cpp) ---
    bool postQuestion(bool saveToFile);
    void showQuestion();
    void writeInto(TestDatabase& db, int row) const;
    void writeBounds(Table& table, int row) const;
    void rebuildRecord(Table& table, int row) const;
    void clearPage();
    void growAnswerList();
    void contentChanged();
    void removeAnswer();
    void addAnswerPlaceholder(bool rightColumn);
    void hideAnswerPlaceholder(bool rightColumn);
    bool placeholderApplies(bool rightColumn) const;
    int answerGap(int k) const;
    bool isAnswerInUse(int n) const;
    void duplicateQuestion();
    void deleteCurrentQuestion();
    void deleteAllQuestions();
    void positionAsPrevious();
    void switchKind(bool richText);
    void moveContent(int from, int to);

    // --- objects and clipboard (question_objects.cpp) ---
    void createOleObject();
    void createOfficeObject(bool spreadsheet);
    void deleteOleObject();
    void runObjectVerb(int verb);
    void stopVerb();
    void showObjectProperties();
    void cut();
    void copy();
    void paste(bool special);
    bool pasteObject(const QMimeData* mime);
    bool putObject(const QByteArray& blob);
    bool embedFile(const QString& path);
    void watchDocument(const QString& path, const QByteArray& blob);
    void documentChanged(const QString& path);
    // Puts `blob` in place of the watched object, in the shown question or its record;
    // false when neither holds the object any more.
    bool replaceWatchedObject(WatchedDocument& doc, const QByteArray& blob);
    // Has LibreOffice draw the saved document `path` (its bytes `package`) and gives the
    // object that picture.
    void renderPicture(const QString& path, const QByteArray& package);
    void forgetWatchedDocuments();
    void rebuildVerbMenus();
    QStringList verbNames() const;

    // --- type, correctness, combination, subtest, time, hints (question_settings.cpp) ---
    void setQuestionType(int newType);
    void updateCombination(int box, bool checked);
    void uncheckBox(int box);
    void rebuildCombination(const std::vector<int>& stored);
    void refreshCombinationText();
    void applyTypeTexts();
    void clampColumns();
    void percentChanged();
    void percentLeft();
    void correctAnswerTriggered(bool checked);
    void setSubtest(int index, bool fromUser);
    void refillSubtests();
    void showQuestionTime();
    void questionTimeEdited();
    void placementEdited(int which);
    QString answerTitle(int n) const;
    QString answerDetail(int n, bool oleTwin) const;
    void updateAnswerHint(int n, QWidget* twinWidget);
};

}  // namespace qx::editor
