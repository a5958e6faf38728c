#include "widgets/containers/rich_text_view.h"

#include "widgets/containers/container_text.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>

namespace qx {

RichTextView::RichTextView(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setFocusPolicy(Qt::NoFocus);
    verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    horizontalScrollBar()->setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setUndoRedoEnabled(false);
    setAcceptDrops(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QTextEdit::WidgetWidth);
    viewport()->setCursor(Qt::ArrowCursor);
    setTransparent(true);
}

bool RichTextView::setBlob(const QByteArray& blob) {
    blob_ = blob;
    const bool rtf = loadContainerText(document(), blob);
    // The view's cursor followed the text as it was read in and sits at its end; each
    // relayout (showing, resizing) would scroll back down to it.
    QTextCursor start(document());
    setTextCursor(start);
    verticalScrollBar()->setValue(0);
    return rtf;
}

void RichTextView::setTransparent(bool on) {
    transparent_ = on;
    setAutoFillBackground(!on);
    viewport()->setAutoFillBackground(!on);
    setAttribute(Qt::WA_TranslucentBackground, on);
    viewport()->update();
}

void RichTextView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    emit clicked(event->button());
}

void RichTextView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void RichTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    emit doubleClicked(event->button());
}

// No selection by dragging: the view is not a text field for the testee.
void RichTextView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

// Keys are the test window's: pass them on untouched.
void RichTextView::keyPressEvent(QKeyEvent* event) {
    event->ignore();
}

// Scrolling only; a read-only text edit would zoom on Ctrl+wheel.
void RichTextView::wheelEvent(QWheelEvent* event) {
    QAbstractScrollArea::wheelEvent(event);
}

void RichTextView::focusInEvent(QFocusEvent* event) {
    // Something gave us the focus anyway (a programmatic setFocus): hand it back, so
    // the window keeps its keys.
    QTextEdit::focusInEvent(event);
    clearFocus();
}

}  // namespace qx
