/*
 * Adds three rules to the page's rich-text control: edits that would change text marked protected
 * are refused, each undo step records what kind of edit made it, and clicks on links or drops of
 * files are passed on as signals. Each edit path (keys, cut, paste, drag and drop, window commands
 * via runAs) sets pending_ before the base control runs, and commandAdded stores that kind in
 * kinds_ when the document pushes an undo step. Each path also checks touchesProtected or
 * selectionEditable first, unless allowProtected_ is set, and emits protectedRefused instead of
 * editing. kinds_ must be cleared with resetHistory whenever the document's undo stacks are
 * cleared, or its indexes stop matching the undo steps.
 */
#include "apps/quilvex-editor/rich_editor/rich_edit_control.h"

#include "richtext/rtf_format.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace qx::editor {

namespace {

// The flag is a custom character property, so text without it reads as not protected.
bool isProtected(const QTextCharFormat& f) {
    return f.boolProperty(kRtfProtectedProperty);
}

// Local files offered by a drag from the file manager (and nothing to paste as text).
bool offersFiles(const QMimeData* mime) {
    // A drag with no URLs, or with only non-local URLs, is left to the base control, which may
    // insert it as text.
    if (!mime || !mime->hasUrls())
        return false;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            return true;
    return false;
}

}  // namespace

RichEditControl::RichEditControl(QWidget* parent) : PageRichEdit(parent) {
    // Every new undo step the document pushes is recorded by commandAdded, whatever made it.
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] { commandAdded(); });
    // Tracking makes mouseMoveEvent run without a pressed button, so the pointer shape can follow
    // links.
    viewport()->setMouseTracking(true);
}

bool RichEditControl::touchesProtected(int from, int to) const {
    const QTextDocument* doc = document();
    // An empty range means a caret: what counts is whether text typed there would take on a
    // protected format.
    if (from >= to) {
        // Text typed here is protected when the characters on both sides are.
        if (from <= 0)
            return false;
        // QTextCursor::charFormat gives the format of the character before the cursor, so `before`
        // at `from` reads character from-1 and `after` at from+1 reads character `from`.
        QTextCursor before(const_cast<QTextDocument*>(doc));
        before.setPosition(from);
        QTextCursor after(const_cast<QTextDocument*>(doc));
        // characterCount includes the final paragraph separator; clamping keeps the position
        // valid, and the check below refuses a caret at the very end, which has no real right
        // neighbour.
        after.setPosition(std::min(from + 1, doc->characterCount() - 1));
        return isProtected(before.charFormat()) && from + 1 < doc->characterCount() &&
               isProtected(after.charFormat());
    }
    // Walks only blocks that can overlap [from, to), starting at the block holding `from`.
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const int start = fragment.position();
            const int end = start + fragment.length();
            // Fragments outside the range are skipped; a fragment that overlaps it by one
            // character is enough to refuse the edit.
            if (end <= from || start >= to)
                continue;
            if (isProtected(fragment.charFormat()))
                return true;
        }
    }
    return false;
}

bool RichEditControl::selectionEditable() const {
    // Set only inside runAs, so the window's own commands may change protected text.
    if (allowProtected_)
        return true;
    const QTextCursor c = textCursor();
    return !touchesProtected(c.selectionStart(), c.selectionEnd());
}

EditKind RichEditControl::undoKind() const {
    const int n = document()->availableUndoSteps();
    // With n undo steps, the step Undo takes back is number n-1; kinds shorter than the history (a
    // step made before tracking) read as Other.
    return n > 0 && size_t(n) <= kinds_.size() ? kinds_[size_t(n - 1)] : EditKind::Other;
}

EditKind RichEditControl::redoKind() const {
    const int n = document()->availableUndoSteps();
    // Undo has moved n steps back, so step n is the one Redo would do again; kinds_ keeps entries
    // past n until a new step replaces them.
    return document()->isRedoAvailable() && size_t(n) < kinds_.size() ? kinds_[size_t(n)]
                                                                      : EditKind::Other;
}

void RichEditControl::resetHistory() {
    // Called together with clearing the document's undo stacks, so index i still names undo step
    // i.
    kinds_.clear();
}

void RichEditControl::commandAdded() {
    // The new step is the last of n; any entries past n-1 were redo steps the new edit discarded.
    const int n = document()->availableUndoSteps();
    if (n <= 0)
        return;
    // Truncating drops those redo kinds, and padding with Other covers steps that were pushed
    // without being recorded. Example: five kinds recorded, two undone (n was 3), a new edit makes
    // n 4: kinds_ is cut to 3 and the new kind becomes entry 3.
    kinds_.resize(size_t(n - 1), EditKind::Other);
    kinds_.push_back(pending_);
}

void RichEditControl::cutChecked() {
    // Cutting nothing is not an edit, so no refusal is signalled.
    if (isReadOnly() || !textCursor().hasSelection())
        return;
    if (!selectionEditable()) {
        emit protectedRefused();
        return;
    }
    // runAs lifts the protection check for the cut itself, which was already checked above, and
    // records the step as Cut.
    runAs(EditKind::Cut, [this] { cut(); });
}

void RichEditControl::pasteChecked() {
    if (isReadOnly())
        return;
    if (!selectionEditable()) {
        emit protectedRefused();
        return;
    }
    // The paste replaces the selection, so the check above covers the text it would overwrite.
    runAs(EditKind::Paste, [this] { paste(); });
}

void RichEditControl::pasteMime(const QMimeData* source) {
    if (isReadOnly())
        return;
    if (!selectionEditable()) {
        emit protectedRefused();
        return;
    }
    // Calls the base class directly, skipping this class's insertFromMimeData and its second
    // check.
    runAs(EditKind::Paste, [this, source] { PageRichEdit::insertFromMimeData(source); });
}

bool RichEditControl::keyRange(QKeyEvent* event, int* from, int* to) const {
    QTextCursor c = textCursor();
    *from = c.selectionStart();
    *to = c.selectionEnd();
    // Every deletion shortcut is listed here, because each removes text beyond the caret when
    // nothing is selected.
    const bool deletion = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
                          event->matches(QKeySequence::DeleteStartOfWord) ||
                          event->matches(QKeySequence::DeleteEndOfWord) ||
                          event->matches(QKeySequence::DeleteEndOfLine) ||
                          event->matches(QKeySequence::DeleteCompleteLine);
    if (deletion) {
        // With a selection, any deletion key removes just the selection.
        if (c.hasSelection())
            return true;
        QTextCursor moved = c;
        // Backspace with any modifier is treated as a word deletion backwards, like
        // DeleteStartOfWord.
        if (event->key() == Qt::Key_Backspace || event->matches(QKeySequence::DeleteStartOfWord))
            moved.movePosition(event->key() == Qt::Key_Backspace && event->modifiers() == 0
                                   ? QTextCursor::PreviousCharacter
                                   : QTextCursor::PreviousWord);
        else if (event->matches(QKeySequence::DeleteEndOfWord))
            moved.movePosition(QTextCursor::NextWord);
        else if (event->matches(QKeySequence::DeleteEndOfLine) ||
                 event->matches(QKeySequence::DeleteCompleteLine))
            moved.movePosition(QTextCursor::EndOfLine);
        else
            moved.movePosition(QTextCursor::NextCharacter);
        *from = std::min(c.position(), moved.position());
        *to = std::max(c.position(), moved.position());
        // At the start or end of the document the move goes nowhere, and the key is passed to the
        // base control unchecked.
        if (*from == *to)
            return false;  // nothing to delete
        return true;
    }
    const QString text = event->text();
    // Return, Enter and Tab insert characters even though their text may not be printable; Ctrl or
    // Alt chords are shortcuts, not typing.
    const bool typing = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                        event->key() == Qt::Key_Tab ||
                        (!text.isEmpty() && text.at(0).isPrint() &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)));
    // Typing gives the selection's range, which may be empty; touchesProtected then applies its
    // caret rule.
    return typing;
}

void RichEditControl::keyPressEvent(QKeyEvent* event) {
    if (isReadOnly()) {
        PageRichEdit::keyPressEvent(event);
        return;
    }
    // Cut and Paste keys go through the checked commands, so they are refused on protected text
    // and recorded as Cut or Paste rather than as typing.
    if (event->matches(QKeySequence::Cut)) {
        cutChecked();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        pasteChecked();
        event->accept();
        return;
    }
    // The style keys the control handles itself format the selection: not protected text.
    if ((event->matches(QKeySequence::Bold) || event->matches(QKeySequence::Italic) ||
         event->matches(QKeySequence::Underline)) &&
        !selectionEditable()) {
        event->accept();
        emit protectedRefused();
        return;
    }
    int from = 0;
    int to = 0;
    // Navigation and other keys that change no text go straight to the base control.
    if (!keyRange(event, &from, &to)) {
        PageRichEdit::keyPressEvent(event);
        return;
    }
    if (!allowProtected_ && touchesProtected(from, to)) {
        event->accept();
        emit protectedRefused();
        return;
    }
    const bool deletion = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
                          event->matches(QKeySequence::DeleteStartOfWord) ||
                          event->matches(QKeySequence::DeleteEndOfWord) ||
                          event->matches(QKeySequence::DeleteEndOfLine) ||
                          event->matches(QKeySequence::DeleteCompleteLine);
    // The previous kind is saved and restored, so a key handled inside another recorded edit does
    // not overwrite its kind.
    const EditKind was = pending_;
    pending_ = deletion ? EditKind::Deletion : EditKind::Typing;
    // Any undo step the base control pushes while handling the key reaches commandAdded with this
    // kind.
    PageRichEdit::keyPressEvent(event);
    pending_ = was;
}

void RichEditControl::paintEvent(QPaintEvent* event) {
    // The marks are drawn over the finished text, in viewport coordinates.
    PageRichEdit::paintEvent(event);
    QTextDocument* doc = document();
    QPainter p(viewport());
    p.setPen(QPen(QColor(128, 128, 128), 1, Qt::DotLine));
    // Block rectangles are in document coordinates; subtracting the scroll offsets maps them onto
    // the viewport.
    const QPointF scroll(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout)
            continue;
        const QPointF origin = doc->documentLayout()->blockBoundingRect(block).topLeft() + scroll;
        // Blocks run from top to bottom, so once a block starts below the viewport no later one
        // can be visible. Blocks above it are still walked.
        if (origin.y() > viewport()->height())
            break;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().boolProperty(kRichHiddenProperty))
                continue;
            // QTextLine positions are relative to the block, so the fragment's document position
            // is made relative too.
            const int start = fragment.position() - block.position();
            const int end = start + fragment.length();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                // A hidden fragment can span several wrapped lines; each line gets its own segment
                // for the part of the fragment it holds.
                const int from = std::max(start, line.textStart());
                const int to = std::min(end, line.textStart() + line.textLength());
                if (from >= to)
                    continue;
                // The dotted line runs 2 pixels below the baseline of that line.
                const qreal y = line.y() + line.ascent() + 2;
                p.drawLine(origin + QPointF(line.cursorToX(from), y),
                           origin + QPointF(line.cursorToX(to), y));
            }
        }
    }
}

void RichEditControl::mousePressEvent(QMouseEvent* event) {
    // Only a left press on a link is remembered; any other press clears it.
    pressedAnchor_ =
        event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
    PageRichEdit::mousePressEvent(event);
}

void RichEditControl::mouseMoveEvent(QMouseEvent* event) {
    // A drag of the selection starts here and ends (with the drop) before this returns.
    const EditKind was = pending_;
    pending_ = EditKind::DragDrop;
    PageRichEdit::mouseMoveEvent(event);
    pending_ = was;
    // The pointer becomes a hand over a link and the text beam elsewhere.
    viewport()->setCursor(anchorAt(event->position().toPoint()).isEmpty() ? Qt::IBeamCursor
                                                                          : Qt::PointingHandCursor);
}

void RichEditControl::mouseReleaseEvent(QMouseEvent* event) {
    // The base control finishes the selection first, so hasSelection below sees its final state.
    PageRichEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || pressedAnchor_.isEmpty())
        return;
    const QString anchor = anchorAt(event->position().toPoint());
    // A link opens only when the press and release are on the same link and the press did not drag
    // out a selection.
    if (anchor == pressedAnchor_ && !textCursor().hasSelection())
        emit linkClicked(QUrl(anchor));
    // Cleared so a later release without a press on a link does not reuse it.
    pressedAnchor_.clear();
}

void RichEditControl::dragEnterEvent(QDragEnterEvent* event) {
    // Accepting here is what lets the drop reach dropEvent as a file drop instead of a text
    // insertion.
    if (offersFiles(event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    PageRichEdit::dragEnterEvent(event);
}

void RichEditControl::dragMoveEvent(QDragMoveEvent* event) {
    if (offersFiles(event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    PageRichEdit::dragMoveEvent(event);
}

void RichEditControl::dropEvent(QDropEvent* event) {
    if (offersFiles(event->mimeData())) {
        event->acceptProposedAction();
        // The URLs are passed on unfiltered; the window picks the local file it opens.
        emit filesDropped(event->mimeData()->urls());
        return;
    }
    const EditKind was = pending_;
    // Set before the base drop so the resulting undo step is recorded as a drag and drop.
    pending_ = EditKind::DragDrop;
    // Only drags started in this control can move its selection; drops from elsewhere never delete
    // anything here.
    if (event->source() == this || event->source() == viewport()) {
        // Moving protected text would delete it where it was: it is copied instead.
        if (event->dropAction() == Qt::MoveAction && !selectionEditable()) {
            // The copy is given the same position, data, buttons and modifiers, so the base
            // control inserts the text at the same place without removing the source.
            QDropEvent copy(event->position(), Qt::CopyAction, event->mimeData(), event->buttons(),
                            event->modifiers());
            PageRichEdit::dropEvent(&copy);
            // Telling the drag it was a copy keeps the drag's origin from deleting the text after
            // the drop.
            event->setDropAction(Qt::CopyAction);
            event->accept();
            pending_ = was;
            return;
        }
    }
    PageRichEdit::dropEvent(event);
    pending_ = was;
}

bool RichEditControl::canInsertFromMimeData(const QMimeData* source) const {
    // A read-only control accepts no dropped or pasted data.
    return !isReadOnly() && PageRichEdit::canInsertFromMimeData(source);
}

void RichEditControl::insertFromMimeData(const QMimeData* source) {
    // Covers drops and pastes that reach here from the base control; runAs edits pass because
    // allowProtected_ is set.
    if (!selectionEditable()) {
        emit protectedRefused();
        return;
    }
    const EditKind was = pending_;
    // An outer edit (a drop or runAs) keeps its own kind; otherwise the insertion is recorded as a
    // paste.
    if (pending_ == EditKind::Other)
        pending_ = EditKind::Paste;
    PageRichEdit::insertFromMimeData(source);
    pending_ = was;
}

}  // namespace qx::editor
