#pragma once
// The question page: the 21 containers of the shown question with their rich-text and
// OLE twins, the editing state of that question (kinds, answer counts, correctness,
// verbs, combination, type, points, shuffle, subtest, question time), and the
// commands, toolbars and menus that edit it. PostQuestion and ShowQuestion move a
// question between the page and its record.
//
// This header is the contract between the main window and the page; keep its public
// surface stable (add, do not rename) while both are being built.

#include "apps/quilvex-editor/editor_state.h"

#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QToolBar;

namespace qx {
class ContainerRichEdit;
class DocumentOpener;
}  // namespace qx

namespace qx::editor {

// Commands of the page that the main window puts on its Edit menu.
enum class PageAction {
    Cut,
    Copy,
    Paste,
    PasteSpecial,
    DuplicateQuestion,
    PositionAsPrevious,
    DeleteAllQuestions,
    DeleteCurrentQuestion,
};

class QuestionPage : public QWidget {
    Q_OBJECT
public:
    QuestionPage(EditorState& state, EditorHost& host, QWidget* parent = nullptr);
    ~QuestionPage() override;

    // Writes the shown question into its record (and, with saveToFile, saves the test
    // through the host). False when no test is open, the author cancelled the question
    // about an unfinished question, or the save failed (the host has said why).
    bool postQuestion(bool saveToFile);
    // Fills the page from record state.currentRecord, appending one when it is one past
    // the last.
    void showQuestion();
    // The empty page of a closed test.
    void clearPage();
    // The question container and answer 1 both hold content (Next Question is enabled).
    bool isQuestionComplete() const;
    // Writes the shown question into `copy` at record state.currentRecord (appending when
    // it is one past the last) exactly as postQuestion would, asking nothing and touching
    // no flag: for the recovery copy and the preview.
    void writePageInto(TestDatabase& copy) const;

    // The page's part of EnableEditing: its commands, fields and containers.
    void setEditingEnabled(bool enable);
    // Texts of the page's actions, menus, toolbars and hints, again after a change of
    // language.
    void retranslate();
    // The subtest box and the Question Subtest submenu from the test's subtests (after
    // the properties dialog and for a new test).
    void refillSubtests();
    // The question time field follows the test's "Use Question Timing".
    void setQuestionTimingEnabled(bool enable);

    // The page's toolbars, by their persistence number: 4 Create OLE, 5 OLE verbs,
    // 6 OLE Clipboard, 7 Answers correctness, 8 Container placement, 9 Question Timing,
    // 10 Combinations, 11 Subtests, 13 Interactivity. nullptr for other numbers.
    QToolBar* toolbar(int number) const;
    QMenu* containerMenu() const;
    QMenu* windowMenu() const;
    QMenu* questionMenu() const;
    QAction* action(PageAction which) const;

    // Who opens the documents of OLE objects (verbs, new Word and Excel objects); not
    // owned, must outlive the page. Null: the desktop's default applications.
    void setDocumentOpener(qx::DocumentOpener* opener);

    // Who opens the rich text editor window when the author double-clicks a rich-text
    // container: called with the container and its title ("Question", "Answer 3").
    // Unset: a double click only selects a word.
    using RichTextEditor =
        std::function<void(qx::ContainerRichEdit* container, const QString& title)>;
    void setRichTextEditor(RichTextEditor open);

    // The design size of the page; the stored bounds are relative to its real size.
    QSize sizeHint() const override;

    // ---- For positioning mode (apps/quilvex-editor/positioning/)
    // The twin of container n (0..20) that is on the page, or nullptr when neither is.
    QWidget* shownContainer(int n) const;
    QRect containerRect(int n) const;
    // Both twins of container n get `bounds`; no rule is applied and no flag is set.
    void setContainerRect(int n, const QRect& bounds);
    // 0 single answer, 1 answer set, 2 answer order, 3 association.
    int questionType() const;
    // The size the stored bounds are relative to: the "screen" of the layout rules.
    QSize referenceSize() const;
    // While positioning mode is on Run Verb stays disabled.
    void setPositioning(bool on);
    // The placement fields show the current container's bounds again.
    void refreshContainerControls();

signals:
    // The completeness of the shown question may have changed (Next Question enabling).
    void completenessChanged();
    // ShowQuestion has filled the page from a record.
    void questionShown();

protected:
    void resizeEvent(QResizeEvent* event) override;

public:
    class Impl;

private:
    Impl* d_;
};

}  // namespace qx::editor
