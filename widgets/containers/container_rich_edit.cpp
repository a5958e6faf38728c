/*
 * Provides the editable rich-text container control on top of QTextEdit. setBlob loads the bytes
 * through loadContainerText, keeps them in original_, and clears both the modified flag and the
 * undo history. Because of that, blob() can hand back the original bytes until the document
 * reports a change, and only then writes RTF. The style keys are claimed in event() at
 * ShortcutOverride and then toggled in keyPressEvent. Each toggle asks selectionHas whether the
 * whole selection already has the style. insertPicture registers the image data as a document
 * resource under a fresh name before inserting an image that refers to it.
 */
#include "widgets/containers/container_rich_edit.h"

#include "richtext/rtf_writer.h"
#include "widgets/containers/container_text.h"

#include "core/base/codepage.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

namespace qx {

namespace {

// Pictures go into the container's blob; a bigger file is surely a mistake.
constexpr qint64 kMaxPictureFileSize = 32 * 1024 * 1024;

// Any weight above QFont::Medium, such as DemiBold or Bold, counts as bold; Medium itself does
// not.
bool isBold(const QTextCharFormat& f) {
    return f.fontWeight() > QFont::Medium;
}
bool isItalic(const QTextCharFormat& f) {
    return f.fontItalic();
}
bool isUnderlined(const QTextCharFormat& f) {
    return f.fontUnderline();
}

}  // namespace

ContainerRichEdit::ContainerRichEdit(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(true);
    setTabChangesFocus(false);
}

void ContainerRichEdit::setBlob(const QByteArray& blob) {
    original_ = blob;
    QTextDocument* doc = document();
    // Undo is off while loading so that the load is never an undoable step, and setModified(false)
    // comes after it so that loading never counts as an edit.
    doc->setUndoRedoEnabled(false);
    loadContainerText(doc, blob);
    doc->setUndoRedoEnabled(true);  // also empties the history
    doc->setModified(false);
    moveCursor(QTextCursor::Start);
}

bool ContainerRichEdit::isEdited() const {
    return document()->isModified();
}

bool ContainerRichEdit::hasContent() const {
    return !document()->isEmpty();
}

// The order matters: an unedited control returns the loaded bytes exactly, even plain text or
// nothing, while an edited but emptied document stores nothing instead of RTF.
QByteArray ContainerRichEdit::blob() const {
    if (!isEdited())
        return original_;
    if (!hasContent())
        return {};
    RtfWriteOptions options;
    options.codePage = CodePage::system().number();
    return writeRtf(document(), options);
}

// With no selection, the typing format decides. Otherwise every fragment overlapping [start, end)
// must pass, and the first failure returns false. Example: selection 3..9 over a plain fragment
// 0..6 and a bold one 6..11 fails isBold on the first fragment, so toggleBold turns bold on.
bool ContainerRichEdit::selectionHas(const std::function<bool(const QTextCharFormat&)>& has) const {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return has(currentCharFormat());
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const int from = fragment.position();
            const int to = from + fragment.length();
            // The range is half-open, so a fragment ending exactly at start, or beginning exactly
            // at end, is skipped.
            if (to <= start || from >= end)
                continue;
            if (!has(fragment.charFormat()))
                return false;
        }
    }
    return true;
}

void ContainerRichEdit::toggleBold() {
    QTextCharFormat format;
    format.setFontWeight(selectionHas(isBold) ? QFont::Normal : QFont::Bold);
    mergeCurrentCharFormat(format);
}

void ContainerRichEdit::toggleItalic() {
    QTextCharFormat format;
    format.setFontItalic(!selectionHas(isItalic));
    mergeCurrentCharFormat(format);
}

void ContainerRichEdit::toggleUnderline() {
    QTextCharFormat format;
    format.setFontUnderline(!selectionHas(isUnderlined));
    mergeCurrentCharFormat(format);
}

QString ContainerRichEdit::pictureFileFilter() {
    return tr(
        "Pictures (*.png *.jpg *.jpeg *.bmp);;PNG images (*.png);;JPEG images (*.jpg "
        "*.jpeg);;Windows bitmaps (*.bmp)");
}

// The checks run cheapest first: open, the size cap, the format guessed from the content, then a
// full decode. Any failure returns a message before the document is touched, so a rejected file
// leaves the control unedited.
QString ContainerRichEdit::insertPicture(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return tr("Cannot open \"%1\": %2").arg(path, file.errorString());
    if (file.size() > kMaxPictureFileSize)
        return tr("The picture \"%1\" is too large to be put into a container.").arg(name);
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg" && format != "bmp")
        return tr("\"%1\" is not a PNG, JPEG or BMP picture.").arg(name);
    const QImage image = reader.read();
    if (image.isNull())
        return tr("The picture \"%1\" cannot be read: %2").arg(name, reader.errorString());

    // PNG and JPEG keep their own bytes, so they are stored as they came; a bitmap is
    // kept as the decoded image.
    QUrl url;
    // Serial names are tried until one is not yet a resource of the document, so a name already in
    // use is never overwritten.
    do {
        url = QUrl(QStringLiteral("qx-inserted-picture-%1").arg(++pictureSerial_));
    } while (document()->resource(QTextDocument::ImageResource, url).isValid());
    document()->addResource(QTextDocument::ImageResource, url,
                            format == "bmp" ? QVariant(image) : QVariant(bytes));
    QTextImageFormat picture;
    picture.setName(url.toString());
    picture.setWidth(image.width());
    picture.setHeight(image.height());
    textCursor().insertImage(picture);
    return {};
}

bool ContainerRichEdit::event(QEvent* event) {
    // The style keys are the control's own, even where a window action claims them.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Bold) || key->matches(QKeySequence::Italic) ||
            key->matches(QKeySequence::Underline)) {
            // Accepting ShortcutOverride makes Qt deliver the key as a key press to this widget
            // instead of firing a window shortcut, and keyPressEvent below then toggles the style.
            event->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void ContainerRichEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Bold)) {
        toggleBold();
    } else if (event->matches(QKeySequence::Italic)) {
        toggleItalic();
    } else if (event->matches(QKeySequence::Underline)) {
        toggleUnderline();
    } else {
        QTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ContainerRichEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    QTextEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

}  // namespace qx
