#pragma once
// The text control of the rich text editor window: the page's rich-text control (RTF on
// the clipboard) plus what a small word processor needs: text marked protected cannot be
// changed by the user, each undo step remembers what kind of edit made it (for the
// "Undo typing" captions), links open on a click, and files dropped on it are handed to
// the window instead of being put into the text.

#include "apps/quilvex-editor/question/page_rich_edit.h"

#include <QUrl>

#include <vector>

namespace qx::editor {

// The kind of an undo step, as the Undo and Redo captions name it.
enum class EditKind { Other, Typing, Deletion, DragDrop, Cut, Paste };

// Character property (bool) of text marked hidden in the window; written to RTF as \v.
inline constexpr int kRichHiddenProperty = QTextFormat::UserProperty + 0x5202;

class RichEditControl : public PageRichEdit {
    Q_OBJECT
public:
    explicit RichEditControl(QWidget* parent = nullptr);

    // Whether the characters [from, to) hold protected text; for an empty range, whether
    // text typed at `from` would be protected (both neighbours are).
    bool touchesProtected(int from, int to) const;
    // The kinds of the step Undo and Redo would take back or do again.
    EditKind undoKind() const;
    EditKind redoKind() const;
    // Runs `change` as a step of the given kind (the window's own edits, which may
    // change protected text).
    template <typename F>
    void runAs(EditKind kind, F&& change) {
        const EditKind was = pending_;
        const bool wasAllowed = allowProtected_;
        pending_ = kind;
        allowProtected_ = true;
        change();
        pending_ = was;
        allowProtected_ = wasAllowed;
    }
    // Forgets the kinds of the undo history (after the document was loaded anew).
    void resetHistory();

    void cutChecked();
    void pasteChecked();
    // Pastes `source` as a paste step (Paste Special).
    void pasteMime(const QMimeData* source);

signals:
    // Files were dropped on the control: the window opens the first one.
    void filesDropped(const QList<QUrl>& urls);
    // An edit of protected text was refused.
    void protectedRefused();
    void linkClicked(const QUrl& url);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Marks hidden text with a dotted grey line, so that it can be found and shown again.
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;

private:
    // The range a key would change, or false when the key changes no text.
    bool keyRange(QKeyEvent* event, int* from, int* to) const;
    bool selectionEditable() const;
    void commandAdded();

    EditKind pending_ = EditKind::Other;
    bool allowProtected_ = false;
    std::vector<EditKind> kinds_;  // kinds_[i]: the kind of undo step i
    QString pressedAnchor_;
};

}  // namespace qx::editor
