/*
 * Adds RTF to what the page editor puts on the clipboard and decides how pasted data is taken in.
 * Copy keeps every format the base class offers and adds an RTF rendering of the selection with
 * its pictures. Paste tries RTF, then HTML or text, a bitmap, and local files as pictures, and
 * signals pasteRefused when nothing fits. Pasted pictures go through insertDocument, which gives
 * each a resource name not yet used in the page.
 */
#include "apps/quilvex-editor/question/page_rich_edit.h"

#include "core/base/codepage.h"
#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"

#include <QImage>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextImageFormat>
#include <QUrl>

#include <memory>
#include <vector>

namespace qx::editor {

namespace {

// Paste tries both RTF names in this order; copy writes only the first.
QString rtfFormat() {
    return QString::fromLatin1(kRtfMimeType);
}
QString rtfFormatAlt() {
    return QString::fromLatin1(kRtfMimeTypeAlt);
}

// Every picture of `doc`: its position and format.
struct Picture {
    int position;
    QTextImageFormat format;
};
// Walks every block and fragment, keeping those formatted as images together with their start
// positions, in document order.
std::vector<Picture> picturesOf(const QTextDocument& doc) {
    std::vector<Picture> found;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat())
                found.push_back({fragment.position(), fragment.charFormat().toImageFormat()});
        }
    }
    return found;
}

}  // namespace

// The caller owns the returned QMimeData. The base class's object is copied into it format by
// format and deleted when `own` goes out of scope.
QMimeData* PageRichEdit::createMimeDataFromSelection() const {
    // Qt's own clipboard data lists a fixed set of formats; ours adds RTF to them.
    std::unique_ptr<QMimeData> own(ContainerRichEdit::createMimeDataFromSelection());
    auto* mime = new QMimeData;
    for (const QString& format : own->formats()) mime->setData(format, own->data(format));
    // The same selection as RTF, with its pictures, for this and other programs.
    QTextDocument selection;
    // The separate document gets the selection's image names; the loop below copies each picture's
    // image from the page document so that writeRtf can find it.
    QTextCursor(&selection).insertFragment(textCursor().selection());
    for (const Picture& picture : picturesOf(selection)) {
        const QUrl name(picture.format.name());
        const QVariant resource = document()->resource(QTextDocument::ImageResource, name);
        if (resource.isValid())
            selection.addResource(QTextDocument::ImageResource, name, resource);
    }
    RtfWriteOptions options;
    options.codePage = CodePage::system().number();
    mime->setData(rtfFormat(), writeRtf(&selection, options));
    return mime;
}

// True for any non-empty data, so any clipboard content is offered for pasting. insertFromMimeData
// then decides, and reports a refusal through pasteRefused.
bool PageRichEdit::canInsertFromMimeData(const QMimeData* source) const {
    // Anything offered is taken in; what cannot be read is refused with a message.
    return source && !source->formats().isEmpty();
}

// Gives each picture in `from` a fresh qx-pasted-picture-N name first, so a pasted name such as
// "picture" cannot take over an image already in the page. With the serial at 0 and names 1 and 2
// taken, the loop settles on 3.
void PageRichEdit::insertDocument(QTextDocument& from) {
    for (const Picture& picture : picturesOf(from)) {
        const QVariant resource =
            from.resource(QTextDocument::ImageResource, QUrl(picture.format.name()));
        QUrl fresh;
        do {
            fresh = QUrl(QStringLiteral("qx-pasted-picture-%1").arg(++pasteSerial_));
        } while (document()->resource(QTextDocument::ImageResource, fresh).isValid());
        document()->addResource(QTextDocument::ImageResource, fresh, resource);
        // An image occupies a single character, so position to position+1 selects exactly that
        // picture for renaming.
        QTextCursor cursor(&from);
        cursor.setPosition(picture.position);
        cursor.setPosition(picture.position + 1, QTextCursor::KeepAnchor);
        QTextImageFormat renamed = picture.format;
        renamed.setName(fresh.toString());
        cursor.setCharFormat(renamed);
    }
    textCursor().insertFragment(QTextDocumentFragment(&from));
    ensureCursorVisible();
}

void PageRichEdit::insertFromMimeData(const QMimeData* source) {
    if (!source) {
        emit pasteRefused({});
        return;
    }
    // A read that fails or yields an empty document falls through to the next RTF name, then to
    // the other formats.
    for (const QString& format : {rtfFormat(), rtfFormatAlt()}) {
        if (!source->hasFormat(format))
            continue;
        QTextDocument pasted;
        RtfReadOptions options;
        if (readRtf(source->data(format), &pasted, options) && !pasted.isEmpty()) {
            insertDocument(pasted);
            return;
        }
    }
    // HTML, or non-empty text without URLs, goes to the base class; text that comes with URLs is
    // left for the URL branch.
    if (source->hasHtml() ||
        (source->hasText() && !source->text().isEmpty() && !source->hasUrls())) {
        ContainerRichEdit::insertFromMimeData(source);
        return;
    }
    if (source->hasImage()) {
        const QImage image = qvariant_cast<QImage>(source->imageData());
        if (!image.isNull()) {
            QTextDocument pasted;
            const QUrl name(QStringLiteral("picture"));
            pasted.addResource(QTextDocument::ImageResource, name, image);
            QTextImageFormat picture;
            picture.setName(name.toString());
            picture.setWidth(image.width());
            picture.setHeight(image.height());
            QTextCursor(&pasted).insertImage(picture);
            insertDocument(pasted);
            return;
        }
    }
    if (source->hasUrls()) {
        QString problem;
        bool inserted = false;
        // Non-local URLs are skipped. insertPicture returns an empty string on success and a
        // reason otherwise; only the first reason is kept.
        for (const QUrl& url : source->urls()) {
            if (!url.isLocalFile())
                continue;
            const QString why = insertPicture(url.toLocalFile());
            if (why.isEmpty())
                inserted = true;
            else if (problem.isEmpty())
                problem = why;
        }
        // One inserted picture counts as success. Otherwise the refusal carries the first reason,
        // which is empty if every URL was non-local.
        if (inserted)
            return;
        emit pasteRefused(problem);
        return;
    }
    if (source->hasText() && !source->text().isEmpty()) {
        ContainerRichEdit::insertFromMimeData(source);
        return;
    }
    emit pasteRefused({});
}

}  // namespace qx::editor
