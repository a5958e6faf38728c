// The commands of the rich text editor window: files, printing, searching, the clipboard,
// pictures and objects, and formatting.

#include "apps/quilvex-editor/rich_editor/rich_dialogs.h"
#include "apps/quilvex-editor/rich_editor/rich_edit_menu.h"

#include "core/base/codepage.h"
#include "core/l10n/localization.h"
#include "richtext/rtf_format.h"
#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"
#include "strings/ids/text_ids.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QImageReader>
#include <QInputDialog>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QSpinBox>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextImageFormat>
#include <QTextList>
#include <QtEndian>

#include <memory>

namespace qx::editor {

namespace e = ids::editor;

namespace {

// Files and pictures beyond this are surely a mistake for a question's text.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

// Markers of hidden text in the copy handed to the RTF writer; noncharacters, so no
// real text holds them (U+FDD0 and U+FDD1 are Qt's own frame marks). The writer escapes
// them as \uN?, which become \v and \v0.
constexpr char16_t kHiddenStart = 0xFDEE;
constexpr char16_t kHiddenEnd = 0xFDEF;

// "Text in RTF Format (*.rtf)|*.rtf|..." as a Qt file dialog filter.
QString qtFilter(const QString& pairs) {
    // The pairs alternate label and patterns, so "Text in RTF Format (*.rtf)|*.rtf" splits into a
    // label part and a pattern part.
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    // Stepping by two with `i + 1 < size` drops a trailing label that has no patterns after it.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts.at(i);
        // Qt appends the patterns in parentheses itself, so the label's own list is cut off: "Text
        // in RTF Format (*.rtf)" becomes "Text in RTF Format". A label that starts with '(' (open
        // == 0) is kept whole.
        const int open = label.indexOf(QLatin1Char('('));
        if (open > 0)
            label = label.left(open).trimmed();
        QString patterns = parts.at(i + 1);
        // Qt separates the patterns of one filter by spaces, so "*.bmp;*.png" becomes "*.bmp
        // *.png".
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(label, patterns);
    }
    // Qt separates whole filters with ";;". The example pair gives "Text in RTF Format (*.rtf)".
    return filters.join(QStringLiteral(";;"));
}

// Every picture of `doc`: its position and format.
struct Picture {
    // Document position of the fragment's first character.
    int position;
    QTextImageFormat format;
};
// Yields one entry for each fragment whose character format is an image, walking every block in
// document order.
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

// For each picture in `to`, copies the image resource of the same name from `from` into `to`, so
// the copy hands the writer the image data the editor shows. A name that `from` cannot resolve is
// skipped, and that picture keeps only its name.
void copyPictures(const QTextDocument& from, QTextDocument& to) {
    for (const Picture& picture : picturesOf(to)) {
        const QUrl name(picture.format.name());
        const QVariant resource = from.resource(QTextDocument::ImageResource, name);
        if (resource.isValid())
            to.addResource(QTextDocument::ImageResource, name, resource);
    }
}

// The size of a Windows metafile in screen pixels from its header, or an empty size.
QSize metafileSize(const QByteArray& bytes) {
    // Each header test first checks the byte count, so every fixed-offset read stays inside
    // `bytes`.
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    if (bytes.size() >= 88 && qFromLittleEndian<quint32>(d) == 1 &&
        qFromLittleEndian<quint32>(d + 40) == 0x464D4520) {
        // EMF: the frame in 0.01 mm.
        const auto l = qFromLittleEndian<qint32>(d + 24);
        const auto t = qFromLittleEndian<qint32>(d + 28);
        const auto r = qFromLittleEndian<qint32>(d + 32);
        const auto b = qFromLittleEndian<qint32>(d + 36);
        // The frame is in 0.01 mm, so 2540 units make one inch and 96 pixels. A frame of 0..5080
        // gives 192 px. The 64-bit multiply keeps large frames from overflowing before the divide.
        return {int((r - l) * 96LL / 2540), int((b - t) * 96LL / 2540)};
    }
    if (bytes.size() >= 22 && qFromLittleEndian<quint32>(d) == 0x9AC6CDD7) {
        // Placeable WMF: the bounds in units of `inch` per inch.
        const int inch = std::max<int>(1, qFromLittleEndian<quint16>(d + 14));
        // The bounds are left, top, right and bottom at offsets 6 to 12. With 1440 units per inch,
        // a right minus left of 2880 gives 2880 * 96 / 1440 = 192 px. std::abs makes reversed
        // bounds give the same size.
        const int w = qFromLittleEndian<qint16>(d + 10) - qFromLittleEndian<qint16>(d + 6);
        const int h = qFromLittleEndian<qint16>(d + 12) - qFromLittleEndian<qint16>(d + 8);
        return {std::abs(w) * 96 / inch, std::abs(h) * 96 / inch};
    }
    // A plain metafile header carries no bounds, so a fixed 200×150 is assumed.
    if (bytes.size() >= 18 &&
        (qFromLittleEndian<quint16>(d) == 1 || qFromLittleEndian<quint16>(d) == 2) &&
        qFromLittleEndian<quint16>(d + 2) == 9)
        return {200, 150};  // a WMF without bounds
    // QSize() is invalid. Callers use isValid() to tell a metafile from any other file, while a
    // recognised header with zero size still counts as valid.
    return {};
}

// What stands for a metafile: a white box of its size with a light grey border naming
// the file, as the rich text shows metafiles it cannot draw.
QImage metafilePlaceholder(QSize size, const QString& name) {
    // A zero or negative size falls back to 200×150, and larger sizes are capped per side.
    // 10000×50 becomes 4000×50, and the next line raises tiny sizes such as 3×3 to 16×16.
    size = size.isEmpty() ? QSize(200, 150) : size.boundedTo(QSize(4000, 4000));
    size = size.expandedTo(QSize(16, 16));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QColor(192, 192, 192));
    // Shrinking by one pixel keeps the right and bottom border lines inside the image.
    p.drawRect(image.rect().adjusted(0, 0, -1, -1));
    p.setPen(QColor(128, 128, 128));
    // The name is wrapped and centred inside a 4-pixel margin, so long file names break instead of
    // running past the border.
    p.drawText(image.rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, name);
    return image;
}

// The characters of [from, to) as one list of fragments, in document order.
template <typename F>
void forEachFragment(QTextDocument* doc, int from, int to, F&& visit) {
    // The ranges are collected before any visit, so a visitor that changes formats (splitting or
    // merging fragments) does not disturb the block and fragment walk.
    std::vector<std::pair<int, int>> ranges;
    // Starts at the block holding `from` and stops at the first block that begins at or after
    // `to`.
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid())
                continue;
            // Each fragment is clipped to [from, to). A fragment at 10..20 with from 15 and to 30
            // yields (15, 20); fragments wholly outside give a >= b and are dropped.
            const int a = std::max(from, f.position());
            const int b = std::min(to, f.position() + f.length());
            if (a < b)
                ranges.emplace_back(a, b);
        }
    }
    for (const auto& [a, b] : ranges) visit(a, b);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Files.

ChosenFile TRichEditMenu::chooseFile(RichFileKind kind) {
    // A set chooser hook decides alone, and no dialog is shown.
    if (hooks_.chooseFile)
        return hooks_.chooseFile(kind);
    const QString folder = hooks_.programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                          : hooks_.programFolder;
    const bool picture = kind == RichFileKind::Picture;
    // Pictures get the picture filter list; every other kind gets the rich file filter.
    QFileDialog dialog(this, QString(), folder,
                       qtFilter(text(picture ? e::RichPictureFilter : e::RichFileFilter)));
    // For objects the filter is cleared, so any file can be picked and insertObject sorts out what
    // it is.
    if (kind == RichFileKind::Object)
        dialog.setNameFilter(QString());
    ChosenFile chosen;
    QCheckBox* readOnly = nullptr;
    // Both save kinds accept a new name, and a name typed without an extension gets ".rtf".
    if (kind == RichFileKind::SaveAs || kind == RichFileKind::SaveSelected) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("rtf"));
    } else {
        // Open, picture and object choices must name a file that exists.
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (kind == RichFileKind::Open) {
            // The open dialog's read-only choice, as the desktop's own dialog lacks one.
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            readOnly = new QCheckBox(text(e::OpenReadOnly), &dialog);
            readOnly->setObjectName(QStringLiteral("OpenReadOnly"));
            // The check box is placed only when the non-native dialog's layout is a grid, on a new
            // row spanning all columns. Otherwise it is never shown and stays unchecked, so
            // readOnly comes out false.
            if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
                grid->addWidget(readOnly, grid->rowCount(), 0, 1, -1);
        }
    }
    // A cancelled dialog returns a ChosenFile with an empty path; every caller tests that path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return chosen;
    chosen.path = dialog.selectedFiles().constFirst();
    // True only for Open, and only when the box was ticked.
    chosen.readOnly = readOnly && readOnly->isChecked();
    return chosen;
}

// Tells the caller whether it may discard the current text. Unmodified text passes at once. Yes
// passes only if the save succeeds, so a cancelled Save As stops the caller. No passes, and any
// other answer (such as Cancel) stops it.
bool TRichEditMenu::saveQuestion() {
    if (!editor_->document()->isModified())
        return true;
    switch (question(formatText(text(e::RichSaveChanges), {documentName_}))) {
        case QMessageBox::Yes:
            return fileSave();
        case QMessageBox::No:
            return true;
        default:
            return false;
    }
}

// A fresh format holding only the document's default font, so bold, colour and similar settings
// from the old text do not carry into new typing.
void TRichEditMenu::resetTypingAttributes() {
    QTextCharFormat typing;
    typing.setFont(editor_->document()->defaultFont());
    editor_->setCurrentCharFormat(typing);
}

void TRichEditMenu::fileNew() {
    if (!saveQuestion())
        return;
    QTextDocument* doc = editor_->document();
    // With undo off around the clear, clearing is not an undo step that could bring the old text
    // back into the new document.
    doc->setUndoRedoEnabled(false);
    doc->clear();
    doc->setUndoRedoEnabled(true);
    editor_->setReadOnly(false);
    resetTypingAttributes();
    source_ = Source::Untitled;
    documentName_ = text(e::Untitled);
    // The source and name are set before documentLoaded() runs, so it sees the new untitled state.
    documentLoaded();
    updatePasteState();
}

// Cancelling either the save question or the file dialog leaves the current text untouched.
void TRichEditMenu::fileOpen() {
    if (!saveQuestion())
        return;
    const ChosenFile chosen = chooseFile(RichFileKind::Open);
    if (!chosen.path.isEmpty())
        loadFile(chosen.path, chosen.readOnly);
}

// For callers that already have a path. Returns false if the user keeps the current text or the
// file cannot be read.
bool TRichEditMenu::openFile(const QString& path, bool readOnly) {
    if (!saveQuestion())
        return false;
    return loadFile(path, readOnly);
}

bool TRichEditMenu::loadFile(const QString& path, bool readOnly) {
    QFile file(path);
    QByteArray bytes;
    QString problem;
    // Three failures are caught before the document is touched: open failure, a file over the size
    // limit, and a read error. The size is shown in whole MB, so a file one byte over 64 MiB
    // reports "64 MB".
    if (!file.open(QIODevice::ReadOnly))
        problem = file.errorString();
    else if (file.size() > kMaxFileSize)
        problem = QFileInfo(path).fileName() + QStringLiteral(": ") +
                  QString::number(file.size() / (1024 * 1024)) + QStringLiteral(" MB");
    else {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            problem = file.errorString();
    }
    if (!problem.isEmpty()) {
        tell(QMessageBox::Critical, formatText(text(e::FileNotRead), {path, problem}));
        return false;  // the text stays as it was
    }
    // Undo is off while loading, so the loaded text is not an undo step.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTextDocument* doc = editor_->document();
    doc->setUndoRedoEnabled(false);
    // RTF is read with the system code page as its default code page; anything else is treated as
    // plain text.
    if (looksLikeRtf(bytes)) {
        RtfReadOptions options;
        options.defaultCodePage = CodePage::system().number();
        readRtf(bytes, doc, options);
    } else {
        // Text files on this desktop are UTF-8; older ones are in the system's code page.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The stateless decoder flags any invalid UTF-8 sequence. The whole file is then decoded
        // again in the system code page, never a mix of the two.
        QString decoded = utf8.decode(bytes);
        if (utf8.hasError())
            decoded = CodePage::system().toUnicode(bytes);
        doc->setPlainText(decoded);
    }
    doc->setUndoRedoEnabled(true);
    QApplication::restoreOverrideCursor();
    // The read-only choice is applied after the text is in place and replaces the state left by
    // any earlier document.
    editor_->setReadOnly(readOnly);
    editor_->moveCursor(QTextCursor::Start);
    source_ = Source::File;
    documentName_ = path;
    documentLoaded();
    updatePasteState();
    return true;
}

// Container documents with a container are refreshed and report success without writing a file or
// clearing the modified flag. A container source without one, and untitled text, go to Save As.
// File documents are written to their own path, and the modified flag is cleared only when the
// write succeeds.
bool TRichEditMenu::fileSave() {
    switch (source_) {
        case Source::Container:
            if (container_) {
                refresh();
                return true;
            }
            return fileSaveAs();
        case Source::Untitled:
            return fileSaveAs();
        case Source::File:
            break;
    }
    if (!writeFile(documentName_, false))
        return false;
    editor_->document()->setModified(false);
    return true;
}

// On cancel or a failed write, the source and name stay as they were. On success the text becomes
// a file document under the new path, and the caption is updated.
bool TRichEditMenu::fileSaveAs() {
    const ChosenFile chosen = chooseFile(RichFileKind::SaveAs);
    if (chosen.path.isEmpty() || !writeFile(chosen.path, false))
        return false;
    source_ = Source::File;
    documentName_ = chosen.path;
    editor_->document()->setModified(false);
    updateCaption();
    return true;
}

// Without a selection nothing happens. Writing the selection never changes the source, name or
// modified flag.
void TRichEditMenu::fileSaveSelected() {
    if (!editor_->textCursor().hasSelection())
        return;
    const ChosenFile chosen = chooseFile(RichFileKind::SaveSelected);
    if (!chosen.path.isEmpty())
        writeFile(chosen.path, true);
}

// Only a ".txt" suffix, in any case, writes plain UTF-8 text. "notes.TXT" is plain text, while
// "notes.rtf", "notes.doc" and "notes" are all written as RTF.
bool TRichEditMenu::writeFile(const QString& path, bool selectionOnly) {
    QByteArray bytes;
    if (QFileInfo(path).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0) {
        const QString plain = selectionOnly ? editor_->textCursor().selection().toPlainText()
                                            : editor_->document()->toPlainText();
        bytes = plain.toUtf8();
    } else {
        bytes = documentRtf(selectionOnly);
    }
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so a failed or short write leaves any old file
    // as it was. A short write counts as a failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        tell(QMessageBox::Critical,
             formatText(text(e::FileNotWritten), {path, file.errorString()}));
        return false;
    }
    return true;
}

// Works on a copy, so the markers inserted below never touch the editor's text or undo history.
QByteArray TRichEditMenu::documentRtf(bool selectionOnly) const {
    std::unique_ptr<QTextDocument> whole;
    if (selectionOnly) {
        // For a selection, a new document is built with the editor's default font, so text without
        // an explicit font is written in the same font.
        whole = std::make_unique<QTextDocument>();
        whole->setDefaultFont(editor_->document()->defaultFont());
        QTextCursor(whole.get()).insertFragment(editor_->textCursor().selection());
    } else {
        whole.reset(editor_->document()->clone());
    }
    QTextDocument& copy = *whole;
    // Picture names in the copy must resolve to image data before writing.
    copyPictures(*editor_->document(), copy);
    // Hidden runs between markers, from the end so that positions stay valid.
    std::vector<std::pair<int, int>> hidden;
    // At position b the cursor reports the format of the character just before it. That is the
    // run's last character, inside [a, b). Adjacent hidden fragments each become their own pair.
    forEachFragment(&copy, 0, copy.characterCount(), [&](int a, int b) {
        QTextCursor c(&copy);
        c.setPosition(b);
        if (c.charFormat().boolProperty(kRichHiddenProperty))
            hidden.emplace_back(a, b);
    });
    // Working from the last run back, and inserting each run's end before its start, means no
    // insertion shifts a position still to be used. With runs (5,8) and (12,15), the inserts go at
    // 15, 12, 8 and 5.
    for (auto it = hidden.rbegin(); it != hidden.rend(); ++it) {
        QTextCursor c(&copy);
        c.setPosition(it->second);
        c.insertText(QString(QChar(kHiddenEnd)));
        c.setPosition(it->first);
        c.insertText(QString(QChar(kHiddenStart)));
    }
    RtfWriteOptions options;
    options.codePage = CodePage::system().number();
    QByteArray rtf = writeRtf(&copy, options);
    if (!hidden.empty()) {
        rtf.replace("\\u" + QByteArray::number(int(qint16(kHiddenStart))) + '?', "\\v ");
        rtf.replace("\\u" + QByteArray::number(int(qint16(kHiddenEnd))) + '?', "\\v0 ");
    }
    return rtf;
}

// ---------------------------------------------------------------------------------------
// Printing.

void TRichEditMenu::filePrint() {
    // A print hook replaces the dialog, and its false result cancels printing.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(documentName_);
    if (hooks_.runPrintDialog) {
        if (!hooks_.runPrintDialog(printer))
            return;
    } else {
        QPrintDialog dialog(&printer, this);
        // Offering the selection range only when there is a selection lets the user print just
        // that part.
        if (editor_->textCursor().hasSelection())
            dialog.setOption(QAbstractPrintDialog::PrintSelection);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    printTo(printer);
}

// Sets the document name again, so callers that pass their own printer straight here get it as
// well.
void TRichEditMenu::printTo(QPrinter& printer) {
    printer.setDocName(documentName_);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // QTextEdit::print prints only the selection when the printer's range is set to the selection.
    editor_->print(&printer);
    QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------------------------------
// Searching.

void TRichEditMenu::find() {
    // The dialog is built once on first use and reused. Being modeless, it stays open while the
    // user edits.
    if (!findDialog_) {
        findDialog_ = new TFindDialog(texts_, false, this);
        // Storing the text and flags lets findNext repeat the search without the dialog.
        connect(findDialog_, &TFindDialog::findNext, this, [this] {
            lastFind_ = findDialog_->findText();
            lastFlags_ = findDialog_->flags();
            if (!search(lastFind_, lastFlags_))
                tell(QMessageBox::Warning, formatText(text(e::RichTextNotFound), {lastFind_}));
        });
    }
    // A selection becomes the search text; without one, the last search text is offered again.
    const QString selected = editor_->textCursor().selectedText();
    findDialog_->setFindText(selected.isEmpty() ? lastFind_ : selected);
    findDialog_->setFlags(lastFlags_);
    findDialog_->show();
    findDialog_->raise();
}

// With nothing searched yet, this opens the dialog instead. A miss here only beeps, without a
// message box.
void TRichEditMenu::findNext() {
    if (lastFind_.isEmpty()) {
        find();
        return;
    }
    if (!search(lastFind_, lastFlags_))
        beep();
}

// The replace dialog is a separate instance from the find dialog. Both write lastFind_ and
// lastFlags_, so whichever ran last drives findNext.
void TRichEditMenu::replace() {
    if (!replaceDialog_) {
        replaceDialog_ = new TFindDialog(texts_, true, this);
        // Copied into each of the three handlers below, so they share one not-found message.
        const auto notFound = [this] {
            tell(QMessageBox::Warning, formatText(text(e::RichTextNotFound), {lastFind_}));
        };
        connect(replaceDialog_, &TFindDialog::findNext, this, [this, notFound] {
            lastFind_ = replaceDialog_->findText();
            lastFlags_ = replaceDialog_->flags();
            if (!search(lastFind_, lastFlags_))
                notFound();
        });
        connect(replaceDialog_, &TFindDialog::replaceOne, this, [this, notFound] {
            lastFind_ = replaceDialog_->findText();
            lastFlags_ = replaceDialog_->flags();
            if (!replaceSelection(lastFind_, replaceDialog_->replaceText(), lastFlags_))
                notFound();
        });
        connect(replaceDialog_, &TFindDialog::replaceAll, this, [this, notFound] {
            lastFind_ = replaceDialog_->findText();
            lastFlags_ = replaceDialog_->flags();
            if (replaceAll(lastFind_, replaceDialog_->replaceText(), lastFlags_) == 0)
                notFound();
        });
    }
    const QString selected = editor_->textCursor().selectedText();
    replaceDialog_->setFindText(selected.isEmpty() ? lastFind_ : selected);
    replaceDialog_->setFlags(lastFlags_);
    replaceDialog_->show();
    replaceDialog_->raise();
}

// An empty search string never matches.
bool TRichEditMenu::search(const QString& what, QTextDocument::FindFlags flags) {
    if (what.isEmpty())
        return false;
    // The search starts from the current cursor: after a selection going forward, or before it
    // with FindBackward. It does not wrap around the document end.
    const QTextCursor found = editor_->document()->find(what, editor_->textCursor(), flags);
    if (found.isNull())
        return false;
    editor_->setTextCursor(found);
    return true;
}

// Replaces only when the current selection equals `what` under the case rule from the flags, the
// editor is writable, and the selection touches no protected text; it then moves on to the next
// match. Without FindCaseSensitively, a selection "cat" matches what "Cat".
bool TRichEditMenu::replaceSelection(const QString& what, const QString& with,
                                     QTextDocument::FindFlags flags) {
    QTextCursor cursor = editor_->textCursor();
    const Qt::CaseSensitivity cs =
        flags & QTextDocument::FindCaseSensitively ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // A selection that differs from `what` is left alone, so the first press after opening the
    // dialog only finds.
    if (cursor.hasSelection() && cursor.selectedText().compare(what, cs) == 0 &&
        !editor_->isReadOnly()) {
        if (editor_->touchesProtected(cursor.selectionStart(), cursor.selectionEnd()))
            beep();
        else
            cursor.insertText(with);
        // After insertText the cursor sits at the end of the new text, so the search goes on after
        // it. When protected text is skipped, the selection stays and the search starts past it.
        editor_->setTextCursor(cursor);
    }
    return search(what, flags);
}

// Always scans from the start of the document, whatever the cursor. Protected matches are skipped
// and not counted, and 0 makes the caller show the not-found message.
int TRichEditMenu::replaceAll(const QString& what, const QString& with,
                              QTextDocument::FindFlags flags) {
    if (what.isEmpty() || editor_->isReadOnly())
        return 0;
    QTextDocument* doc = editor_->document();
    QTextCursor edit(doc);
    // One edit block makes the whole replacement a single undo step.
    edit.beginEditBlock();
    int count = 0;
    QTextCursor found = doc->find(what, 0, flags);
    while (!found.isNull()) {
        if (!editor_->touchesProtected(found.selectionStart(), found.selectionEnd())) {
            found.insertText(with);
            ++count;
        }
        // Searching from `found` resumes after the replaced text, so a replacement that contains
        // `what` is not matched again. Replacing "a" by "aa" in "aa" gives "aaaa" with a count of
        // 2.
        found = doc->find(what, found, flags);
    }
    edit.endEditBlock();
    return count;
}

// ---------------------------------------------------------------------------------------
// Clipboard, pictures and objects.

void TRichEditMenu::pasteSpecial() {
    // Nothing happens with an empty clipboard or read-only text.
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime || editor_->isReadOnly())
        return;
    // The clipboard's formats this control reads, best first.
    const std::pair<QString, TextId> kFormats[] = {
        {QString::fromLatin1(kRtfMimeType), e::FormatRtf},
        {QStringLiteral("text/html"), e::FormatHtml},
        {QStringLiteral("text/plain"), e::FormatPlain},
        {QStringLiteral("application/x-qt-image"), e::FormatPicture},
    };
    QStringList formats;
    QStringList names;
    for (const auto& [format, name] : kFormats) {
        // Images are tested with hasImage() rather than by name. RTF counts as offered under
        // either of its two MIME names.
        const bool offered = format == QLatin1String("application/x-qt-image")
                                 ? mime->hasImage()
                                 : mime->hasFormat(format) ||
                                       (format == QLatin1String(kRtfMimeType) &&
                                        mime->hasFormat(QString::fromLatin1(kRtfMimeTypeAlt)));
        // `formats` and `names` grow together, so an index into one matches the other.
        if (offered) {
            formats << format;
            names << text(name);
        }
    }
    if (formats.isEmpty())
        return;
    QString chosen;
    // The hook gets the MIME types and returns one of them, or an empty string to cancel.
    if (hooks_.choosePasteFormat) {
        chosen = hooks_.choosePasteFormat(formats);
    } else {
        bool ok = false;
        // The list starts on the first, best format and cannot be edited. The chosen name is
        // mapped back by index, and a name not found gives index -1, which value() turns into an
        // empty string.
        const QString name = QInputDialog::getItem(this, text(e::PasteSpecialCaption), QString(),
                                                   names, 0, false, &ok);
        if (ok)
            chosen = formats.value(names.indexOf(name));
    }
    if (chosen.isEmpty())
        return;
    // A clipboard copy that carries only the chosen format, so pasteMime cannot fall back on
    // another. RTF is taken from whichever of its two names the clipboard holds, the main name
    // first.
    QMimeData only;
    if (chosen == QLatin1String("application/x-qt-image"))
        only.setImageData(mime->imageData());
    else if (chosen == QLatin1String(kRtfMimeType))
        only.setData(chosen, mime->hasFormat(chosen)
                                 ? mime->data(chosen)
                                 : mime->data(QString::fromLatin1(kRtfMimeTypeAlt)));
    else if (chosen == QLatin1String("text/html"))
        only.setHtml(mime->html());
    else
        only.setText(mime->text());
    // The paste itself happens in pasteMime(), on this one-format copy rather than the real
    // clipboard data.
    editor_->pasteMime(&only);
}

void TRichEditMenu::insertPicture() {
    if (editor_->isReadOnly())
        return;
    const ChosenFile chosen = chooseFile(RichFileKind::Picture);
    if (chosen.path.isEmpty())
        return;
    const QString problem = insertPictureFile(chosen.path);
    if (!problem.isEmpty())
        tell(QMessageBox::Warning, problem);
}

// Returns an empty string on success, or a message for the caller to show.
QString TRichEditMenu::insertPictureFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return formatText(text(e::FileNotRead), {path, file.errorString()});
    if (file.size() > kMaxFileSize)
        return formatText(
            text(e::FileNotRead),
            {path, QString::number(file.size() / (1024 * 1024)) + QStringLiteral(" MB")});
    QByteArray bytes = file.readAll();
    QVariant resource;
    QSize size;
    // Metafiles are tested before the image reader.
    const QSize metafile = metafileSize(bytes);
    if (metafile.isValid()) {
        // No metafile player here yet: a placeholder of the picture's size stands for it.
        const QImage image = metafilePlaceholder(metafile, QFileInfo(path).fileName());
        resource = image;
        size = image.size();
    } else {
        // The reader works on the bytes already in memory, so the file is read only once and the
        // same bytes can be stored below.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QByteArray format = reader.format();
        const QImage image = reader.read();
        if (image.isNull())
            return formatText(text(e::FileNotRead), {path, reader.errorString()});
        // PNG and JPEG keep their own bytes; other formats go in as the decoded image.
        resource = format == "png" || format == "jpeg" ? QVariant(bytes) : QVariant(image);
        // The inserted size is the decoded image's pixel size, or the placeholder's for metafiles.
        size = image.size();
    }
    QUrl url;
    // The serial keeps rising until the name is free, so a new picture never overwrites a resource
    // already in the document. If serial 3's name is taken, 4 is tried next.
    do {
        url = QUrl(QStringLiteral("qx-window-picture-%1").arg(++pictureSerial_));
    } while (editor_->document()->resource(QTextDocument::ImageResource, url).isValid());
    editor_->document()->addResource(QTextDocument::ImageResource, url, resource);
    QTextImageFormat picture;
    picture.setName(url.toString());
    picture.setWidth(size.width());
    picture.setHeight(size.height());
    // The picture goes in at the cursor, replacing the selection only if the selection touches no
    // protected text.
    if (!editor_->textCursor().hasSelection() ||
        !editor_->touchesProtected(editor_->textCursor().selectionStart(),
                                   editor_->textCursor().selectionEnd())) {
        editor_->runAs(EditKind::Paste, [&] { editor_->textCursor().insertImage(picture); });
    } else {
        beep();
    }
    // An empty result also follows the beep. The resource added above stays in the document.
    return {};
}

// Reads the first 128 bytes, enough for the longest header test in metafileSize, and asks the
// image reader about the file. A file that is neither shows an information message, and nothing is
// inserted.
void TRichEditMenu::insertObject() {
    if (editor_->isReadOnly())
        return;
    // Without an object runtime, a new object in rich text is a picture; other files go
    // into an OLE container, where they are embedded as packages.
    const ChosenFile chosen = chooseFile(RichFileKind::Object);
    if (chosen.path.isEmpty())
        return;
    // A file that cannot be opened leaves `head` empty, so only the image reader can accept it.
    QFile probe(chosen.path);
    QByteArray head;
    if (probe.open(QIODevice::ReadOnly))
        head = probe.read(128);
    // Given the path, the reader opens the file itself, so its test does not depend on whether
    // `probe` opened.
    QImageReader reader(chosen.path);
    if (!metafileSize(head).isValid() && !reader.canRead()) {
        tell(QMessageBox::Information, text(e::ObjectNotPicture));
        return;
    }
    const QString problem = insertPictureFile(chosen.path);
    if (!problem.isEmpty())
        tell(QMessageBox::Warning, problem);
}

// Reports the kind and size of a selected picture, and does nothing for any other selection.
void TRichEditMenu::objectProperties() {
    QTextCursor c = editor_->textCursor();
    // Exactly one selected character is required.
    if (c.selectionEnd() - c.selectionStart() != 1)
        return;
    // At the selection end, the cursor's format is that of the one selected character.
    c.setPosition(c.selectionEnd());
    if (!c.charFormat().isImageFormat())
        return;
    const QTextImageFormat f = c.charFormat().toImageFormat();
    const QVariant resource =
        editor_->document()->resource(QTextDocument::ImageResource, QUrl(f.name()));
    QString kind = text(e::PictureKind);
    // Only pictures kept as their own bytes (PNG and JPEG) have a detectable format, shown
    // upper-cased such as "PNG". Decoded images and metafile placeholders keep the generic picture
    // kind.
    if (resource.typeId() == QMetaType::QByteArray) {
        QByteArray bytes = resource.toByteArray();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        kind = QString::fromLatin1(QImageReader(&buffer).format()).toUpper();
    }
    // Width and height are truncated to whole pixels.
    tell(QMessageBox::Information,
         formatText(text(e::PictureProperties),
                    {kind, QString::number(int(f.width())), QString::number(int(f.height()))}));
}

// ---------------------------------------------------------------------------------------
// Formatting.

void TRichEditMenu::applyCharFormat(const QTextCharFormat& format) {
    // A selection touching protected text only beeps. Without a selection, the merge changes just
    // the typing format.
    const QTextCursor c = editor_->textCursor();
    if (c.hasSelection() && editor_->touchesProtected(c.selectionStart(), c.selectionEnd())) {
        beep();
        return;
    }
    editor_->mergeCurrentCharFormat(format);
    selectionChanged();
}

// Pressing Cancel or getting no font from the hook leaves everything unchanged.
void TRichEditMenu::chooseFont() {
    const QFont initial = editor_->currentCharFormat().font();
    std::optional<QFont> chosen;
    if (hooks_.chooseFont) {
        chosen = hooks_.chooseFont(initial);
    } else {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, initial, this);
        if (ok)
            chosen = font;
    }
    if (!chosen)
        return;
    // Only family, size, weight, italic, underline and strike-out are set, so merging leaves
    // colours and other attributes as they are.
    QTextCharFormat f;
    f.setFontFamilies({chosen->family()});
    // Pixel-sized fonts report no point size (-1), so the size is then left unchanged.
    if (chosen->pointSizeF() > 0)
        f.setFontPointSize(chosen->pointSizeF());
    f.setFontWeight(chosen->weight());
    f.setFontItalic(chosen->italic());
    f.setFontUnderline(chosen->underline());
    f.setFontStrikeOut(chosen->strikeOut());
    applyCharFormat(f);
}

// The dialog opens even for read-only text, but its values are then dropped.
void TRichEditMenu::paragraph() {
    TParagraphFormatDlg dialog(texts_, this);
    dialog.setValues(paragraphValues(editor_));
    dialog.setSpacingEnabled(true);  // the control keeps paragraph spacing
    const bool ok =
        hooks_.runParagraph ? hooks_.runParagraph(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok || editor_->isReadOnly())
        return;
    applyParagraphValues(editor_, dialog.values());
    selectionChanged();
}

// A cancelled colour dialog returns an invalid colour, turned into nullopt so nothing changes.
void TRichEditMenu::fontColor() {
    const QColor initial = editor_->currentCharFormat().foreground().color();
    const std::optional<QColor> chosen =
        hooks_.chooseColor ? hooks_.chooseColor(initial) : [&]() -> std::optional<QColor> {
        const QColor c = QColorDialog::getColor(initial, this);
        return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
    }();
    if (!chosen)
        return;
    QTextCharFormat f;
    f.setForeground(*chosen);
    applyCharFormat(f);
}

void TRichEditMenu::backgroundColor() {
    // Text without a background brush is offered white as the starting colour.
    const QBrush now = editor_->currentCharFormat().background();
    const QColor initial = now.style() == Qt::NoBrush ? QColor(Qt::white) : now.color();
    const std::optional<QColor> chosen =
        hooks_.chooseColor ? hooks_.chooseColor(initial) : [&]() -> std::optional<QColor> {
        const QColor c = QColorDialog::getColor(initial, this);
        return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
    }();
    if (!chosen)
        return;
    QTextCharFormat f;
    f.setBackground(*chosen);
    applyCharFormat(f);
}

// Any weight above Medium counts as bold, so a DemiBold selection (600) is set back to Normal, and
// anything else becomes Bold.
void TRichEditMenu::toggleBold() {
    QTextCharFormat f;
    f.setFontWeight(
        selectionHas([](const QTextCharFormat& c) { return c.fontWeight() > QFont::Medium; })
            ? QFont::Normal
            : QFont::Bold);
    applyCharFormat(f);
}

void TRichEditMenu::toggleItalic() {
    QTextCharFormat f;
    f.setFontItalic(!selectionHas([](const QTextCharFormat& c) { return c.fontItalic(); }));
    applyCharFormat(f);
}

void TRichEditMenu::toggleUnderline() {
    QTextCharFormat f;
    f.setFontUnderline(!selectionHas([](const QTextCharFormat& c) { return c.fontUnderline(); }));
    applyCharFormat(f);
}

// For read-only text nothing changes, but the menu state is still refreshed.
void TRichEditMenu::setAlignment(Qt::Alignment alignment) {
    if (!editor_->isReadOnly())
        editor_->setAlignment(alignment);
    selectionChanged();
}

// One edit block makes the whole change a single undo step.
void TRichEditMenu::toggleBullets() {
    if (editor_->isReadOnly())
        return;
    QTextCursor cursor = editor_->textCursor();
    cursor.beginEditBlock();
    // Inside a list, bullets are turned off for the blocks from the selection start to its end. A
    // block is removed only if it belongs to the current list, but every block in the range gets
    // indent 0.
    if (QTextList* list = cursor.currentList()) {
        // Off: the paragraphs leave the list and keep no indent of it.
        const QTextBlock first = editor_->document()->findBlock(cursor.selectionStart());
        const QTextBlock last = editor_->document()->findBlock(cursor.selectionEnd());
        // The loop stops after the selection's last block; isValid() ends it at the document end.
        for (QTextBlock b = first; b.isValid(); b = b.next()) {
            if (b.textList() == list)
                list->remove(b);
            QTextCursor c(b);
            QTextBlockFormat f = b.blockFormat();
            f.setIndent(0);
            c.setBlockFormat(f);
            if (b == last)
                break;
        }
    } else {
        QTextListFormat bullets;
        bullets.setStyle(QTextListFormat::ListDisc);
        bullets.setIndent(1);
        cursor.createList(bullets);
    }
    cursor.endEditBlock();
    selectionChanged();
}

// Choosing the alignment the selection already has turns it back to normal, so pressing
// superscript twice undoes it.
void TRichEditMenu::setVerticalAlignment(QTextCharFormat::VerticalAlignment alignment) {
    QTextCharFormat f;
    const bool already = selectionHas(
        [alignment](const QTextCharFormat& c) { return c.verticalAlignment() == alignment; });
    f.setVerticalAlignment(already ? QTextCharFormat::AlignNormal : alignment);
    applyCharFormat(f);
}

// Unlike applyCharFormat, this neither checks protected text nor beeps.
void TRichEditMenu::toggleProtected() {
    const bool on = !selectionHas(
        [](const QTextCharFormat& c) { return c.boolProperty(kRtfProtectedProperty); });
    QTextCharFormat f;
    // The property is set to false rather than cleared, so unprotecting leaves an explicit false
    // on the text.
    f.setProperty(kRtfProtectedProperty, on);
    // The window may change protected text: this is how protection is taken off.
    editor_->runAs(EditKind::Other, [&] { editor_->mergeCurrentCharFormat(f); });
    selectionChanged();
}

// Protected text in the selection blocks the change with a beep.
void TRichEditMenu::toggleHidden() {
    const bool on =
        !selectionHas([](const QTextCharFormat& c) { return c.boolProperty(kRichHiddenProperty); });
    QTextCursor cursor = editor_->textCursor();
    if (cursor.hasSelection() &&
        editor_->touchesProtected(cursor.selectionStart(), cursor.selectionEnd())) {
        beep();
        return;
    }
    // Hidden text stays in view here, marked by the control, so that it can be found and
    // shown again; the reader of the stored text leaves it out.
    const auto mark = [on](QTextCharFormat& f) {
        if (on)
            f.setProperty(kRichHiddenProperty, true);
        else
            f.clearProperty(kRichHiddenProperty);
    };
    // Without a selection, only the typing format changes, and for the next typed text.
    if (!cursor.hasSelection()) {
        QTextCharFormat f = editor_->currentCharFormat();
        mark(f);
        editor_->setCurrentCharFormat(f);
    } else {
        cursor.beginEditBlock();
        // A merge can add a property but not remove one. So each run's own full format is taken,
        // marked, and set back on [a, b), which keeps every run's other attributes and lets hiding
        // be undone.
        forEachFragment(editor_->document(), cursor.selectionStart(), cursor.selectionEnd(),
                        [&](int a, int b) {
                            QTextCursor c(editor_->document());
                            c.setPosition(b);
                            QTextCharFormat f = c.charFormat();
                            mark(f);
                            c.setPosition(a, QTextCursor::KeepAnchor);
                            c.setCharFormat(f);
                        });
        cursor.endEditBlock();
    }
    selectionChanged();
}

// Focus returns to the editor after the family is picked elsewhere, so typing goes on at once.
void TRichEditMenu::setFontFamily(const QString& family) {
    QTextCharFormat f;
    f.setFontFamilies({family});
    applyCharFormat(f);
    editor_->setFocus();
}

void TRichEditMenu::setFontSize(int points) {
    QTextCharFormat f;
    // Sizes below 1 are raised to 1; a 0 from the size box becomes 1 point.
    f.setFontPointSize(std::max(1, points));
    applyCharFormat(f);
}

}  // namespace qx::editor
