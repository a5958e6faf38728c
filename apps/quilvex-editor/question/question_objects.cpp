// OLE content of the containers without an OLE runtime: files and pictures embedded as
// packages, new Word and Excel objects as embedded Office Open XML documents edited in
// LibreOffice, verbs that open the embedded document, and the clipboard.

#include "apps/quilvex-editor/question/office_object.h"
#include "apps/quilvex-editor/question/question_page_impl.h"

#include "core/base/error.h"
#include "core/l10n/localization.h"
#include "ole/ole_writer.h"
#include "strings/ids/text_ids.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace qx::editor {

namespace {

// The private clipboard format of a container's OLE blob, kept byte for byte.
const QString kOleMimeType = QStringLiteral("application/x-quilvex-ole-object");

// Files put into a container become part of the test; anything larger is surely a
// mistake (and would make the test unwieldy for every workstation).
constexpr qint64 kMaxEmbeddedFileSize = 64 * 1024 * 1024;

// How long LibreOffice may take to draw a document (its first start with a fresh
// profile takes a while).
constexpr int kRenderTimeoutMs = 120 * 1000;

QString officeProgram() {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    return soffice.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("libreoffice"))
                             : soffice;
}

bool officeInstalled() {
    return !officeProgram().isEmpty();
}

QImage pictureOf(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (reader.format().isEmpty())
        return {};
    return reader.read();
}

}  // namespace

QStringList QuestionPage::Impl::verbNames() const {
    const int n = current;
    if (kind[n] || !ole[n]->object())
        return {};
    return oleVerbNames(*ole[n]->object());
}

void QuestionPage::Impl::rebuildVerbMenus() {
    const int n = current;
    const bool was = st.updating;
    st.updating = true;
    verbBox->clear();
    runVerbMenu->clear();
    if (!kind[n]) {
        verbBox->addItem(text(ids::editor::DoNotStart));
        const QStringList verbs = verbNames();
        for (int i = 0; i < verbs.size(); ++i) {
            QString name = verbs[i];
            const qsizetype amp = name.indexOf(QLatin1Char('&'));
            if (amp >= 0)
                name.remove(amp, 1);
            verbBox->addItem(name);
            QAction* item = runVerbMenu->addAction(verbs[i]);
            QObject::connect(item, &QAction::triggered, q, [this, i] {
                if (st.canEdit())
                    runObjectVerb(i);
            });
        }
        verbBox->setCurrentIndex(runVerb[n] < verbBox->count() ? runVerb[n] : -1);
    }
    st.updating = was;
}

// ---------------------------------------------------------------------------------------
// Putting objects into the current container.

bool QuestionPage::Impl::putObject(const QByteArray& blob) {
    const int n = current;
    if (kind[n])
        return false;
    ole[n]->setBlob(blob);
    opened[n] = false;
    growAnswerList();
    updateContainerControls();
    markQuestionChanged();
    emit q->completenessChanged();
    return true;
}

bool QuestionPage::Impl::embedFile(const QString& path) {
    const QFileInfo info(path);
    QFile file(path);
    auto refuse = [&](const QString& why) {
        host.tell(QMessageBox::Warning, textf(ids::editor::EmbedFailed, {info.fileName(), why}));
        return false;
    };
    if (!info.isFile())
        return refuse(QFile::tr("No such file"));
    if (info.size() > kMaxEmbeddedFileSize)
        return refuse(QFile::tr("The file is larger than %1 MB.").arg(kMaxEmbeddedFileSize >> 20));
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return refuse(file.errorString());
    try {
        return putObject(makePackageBlob(info.fileName(), data, pictureOf(data)));
    } catch (const Error& e) {
        return refuse(e.message());
    }
}

// 0: put; 1: nothing usable; 2: refused with a message already shown.
bool QuestionPage::Impl::pasteObject(const QMimeData* mime) {
    if (!mime)
        return false;
    if (mime->hasFormat(kOleMimeType)) {
        const QByteArray blob = mime->data(kOleMimeType);
        if (blob.isEmpty())
            return false;
        return putObject(blob);
    }
    if (mime->hasUrls()) {
        for (const QUrl& url : mime->urls()) {
            if (url.isLocalFile()) {
                embedFile(url.toLocalFile());
                return true;  // embedded, or refused with its reason
            }
        }
    }
    if (mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        if (image.isNull())
            return false;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return false;
        try {
            return putObject(makePackageBlob(QStringLiteral("picture.png"), png, image));
        } catch (const Error& e) {
            host.tell(QMessageBox::Warning, textf(ids::editor::EmbedFailed,
                                                  {QStringLiteral("picture.png"), e.message()}));
            return true;
        }
    }
    return false;
}

void QuestionPage::Impl::createOleObject() {
    const int n = current;
    if (kind[n])
        return;
    if (!ole[n]->isEmpty() &&
        host.ask(QMessageBox::Warning, text(ids::editor::ReplaceObject),
                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    const QString path = QFileDialog::getOpenFileName(
        q, text(ids::editor::InsertObjectTitle), QString(), text(ids::editor::InsertObjectFilter));
    if (path.isEmpty())
        return;
    embedFile(path);
}

void QuestionPage::Impl::createOfficeObject(bool spreadsheet) {
    const int n = current;
    if (kind[n])
        return;
    if (!ole[n]->isEmpty() &&
        host.ask(QMessageBox::Warning, text(ids::editor::ReplaceObject),
                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!officeInstalled()) {
        host.tell(QMessageBox::Information, text(ids::editor::NoOffice));
        return;
    }
    const OfficeKind officeKind = spreadsheet ? OfficeKind::Spreadsheet : OfficeKind::Document;
    QByteArray blob;
    try {
        blob = makeOfficeObjectBlob(officeKind, emptyOfficePackage(officeKind));
    } catch (const Error& e) {
        host.tell(QMessageBox::Critical, e.message());
        return;
    }
    putObject(blob);
    // The new document opens at once, as a new object would be activated.
    runObjectVerb(0);
}

void QuestionPage::Impl::deleteOleObject() {
    const int n = current;
    if (!(n == 0 || isAnswerInUse(n)))
        return;
    if (kind[n] ? rich[n]->hasContent() : !ole[n]->isEmpty()) {
        if (host.ask(QMessageBox::Warning, text(ids::editor::DeleteObject),
                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        if (kind[n]) {
            const bool was = st.loading;
            st.loading = true;  // the list changes below, not through the edit rule
            rich[n]->clear();
            st.loading = was;
        } else {
            ole[n]->clear();
            opened[n] = false;
        }
    }
    if (n > 0) {
        const bool right = type == 3 && n > kColumnSize;
        if ((!right && n < count1) || (right && n < kColumnSize + count2))
            removeAnswer();
        else if (kind[n])
            contentChanged();  // an emptied last text answer is the placeholder again
    }
    markQuestionChanged();
    updateContainerControls();
    emit q->completenessChanged();
}

void QuestionPage::Impl::runObjectVerb(int verb) {
    const int n = current;
    if (kind[n] || ole[n]->isEmpty())
        return;
    const OleVerbResult result = ole[n]->runVerb(verb);
    if (!result.opened) {
        if (!result.message.isEmpty())
            host.tell(QMessageBox::Information, result.message);
        return;
    }
    opened[n] = true;
    if (ole[n]->object() && isOfficeObjectWeMade(*ole[n]->object()))
        watchDocument(result.path, ole[n]->blob());
    updateCommandStates();
}

void QuestionPage::Impl::stopVerb() {
    // The document lives in another application; the container forgets that it was
    // started (the application is the author's to close).
    opened[current] = false;
    updateContainerControls();
}

void QuestionPage::Impl::showObjectProperties() {
    const int n = current;
    if (kind[n] || ole[n]->isEmpty())
        return;
    const QString name = ole[n]->caption();
    host.tell(QMessageBox::Information,
              textf(ids::editor::ObjectProperties, {name, QString::number(ole[n]->blob().size())}));
}

// ---------------------------------------------------------------------------------------
// Documents edited outside come back into their container when saved.

void QuestionPage::Impl::watchDocument(const QString& path, const QByteArray& blob) {
    if (path.isEmpty())
        return;
    watched.push_back({st.currentRecord, current, blob, path});
    watcher->addPath(path);
}

void QuestionPage::Impl::forgetWatchedDocuments() {
    if (!watched.empty()) {
        const QStringList files = watcher->files();
        if (!files.isEmpty())
            watcher->removePaths(files);
    }
    watched.clear();
}

void QuestionPage::Impl::documentChanged(const QString& path) {
    // Office programs save by writing a new file and renaming it over the old one: the
    // watch ends with the old file and starts again on the new.
    if (QFileInfo::exists(path) && !watcher->files().contains(path))
        watcher->addPath(path);
    for (WatchedDocument& doc : watched) {
        if (doc.path != path)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;  // between the delete and the rename: the next change brings it
        const QByteArray bytes = file.readAll();
        if (bytes.size() < 4 || !bytes.startsWith("PK"))
            return;  // not written completely yet
        OfficeKind officeKind = OfficeKind::Document;
        QByteArray blob;
        try {
            const OleObject before = OleObject::parse(doc.blob);
            if (!isOfficeObjectWeMade(before, &officeKind))
                return;
            blob = makeOfficeObjectBlob(officeKind, bytes);
        } catch (const Error& e) {
            host.tell(QMessageBox::Warning, textf(ids::editor::TakeBackFailed,
                                                  {QFileInfo(path).fileName(), e.message()}));
            return;
        }
        if (blob == doc.blob)
            return;
        if (replaceWatchedObject(doc, blob))
            renderPicture(path, bytes);
        return;
    }
}

bool QuestionPage::Impl::replaceWatchedObject(WatchedDocument& doc, const QByteArray& blob) {
    const int n = doc.container;
    if (doc.record == st.currentRecord && st.databaseOpen && !kind[n] &&
        ole[n]->blob() == doc.blob) {
        ole[n]->setBlob(blob);
        doc.blob = blob;
        markQuestionChanged();
        if (n == current)
            updateContainerControls();
        return true;
    }
    // The question is no longer shown: its record takes the document, as long as it
    // still holds the object the document was made from.
    Table& table = st.db.questions;
    const int row = doc.record - 1;
    if (!st.databaseOpen || row < 0 || row >= table.recordCount() ||
        table.value(row, qfield::type(n)).toBool() ||
        table.value(row, qfield::container(n)).toBytes() != doc.blob)
        return false;
    table.setValue(row, qfield::container(n), Value::bytes(blob));
    doc.blob = blob;
    const bool questionWasModified = st.questionModified;
    host.testDBModified(true, true);
    if (questionWasModified)
        host.testDBModified(true, false);
    return true;
}

void QuestionPage::Impl::renderPicture(const QString& path, const QByteArray& package) {
    // LibreOffice draws the saved document as a picture, in an instance of its own (a
    // private profile), so the author's open window is not disturbed; until it is done,
    // and when it cannot, the object shows its class placeholder.
    const QString office = officeProgram();
    if (office.isEmpty())
        return;
    auto work = std::make_shared<QTemporaryDir>();
    if (!work->isValid())
        return;
    auto* process = new QProcess(q);
    process->setProcessChannelMode(QProcess::MergedChannels);
    const QString outDir = work->filePath(QStringLiteral("out"));
    const QStringList arguments{
        QStringLiteral("-env:UserInstallation=") +
            QUrl::fromLocalFile(work->filePath(QStringLiteral("profile"))).toString(),
        QStringLiteral("--headless"),
        QStringLiteral("--norestore"),
        QStringLiteral("--convert-to"),
        QStringLiteral("png"),
        QStringLiteral("--outdir"),
        outDir,
        path};
    QTimer::singleShot(kRenderTimeoutMs, process, [process] { process->kill(); });
    QObject::connect(
        process, &QProcess::finished, q,
        [this, process, work, outDir, path, package](int exitCode, QProcess::ExitStatus status) {
            process->deleteLater();
            if (status != QProcess::NormalExit || exitCode != 0)
                return;
            const QImage picture(
                QDir(outDir).filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".png")));
            if (picture.isNull())
                return;
            for (WatchedDocument& doc : watched) {
                if (doc.path != path)
                    continue;
                try {
                    OfficeKind officeKind = OfficeKind::Document;
                    const OleObject now = OleObject::parse(doc.blob);
                    // Only the version that was drawn gets the picture.
                    if (!isOfficeObjectWeMade(now, &officeKind) || now.document().bytes != package)
                        return;
                    replaceWatchedObject(doc, makeOfficeObjectBlob(officeKind, package, picture));
                } catch (const Error&) {
                    // The placeholder stays.
                }
                return;
            }
        });
    process->start(office, arguments);
}

// ---------------------------------------------------------------------------------------
// The clipboard.

void QuestionPage::Impl::copy() {
    const int n = current;
    if (kind[n]) {
        rich[n]->copy();
        return;
    }
    if (ole[n]->isEmpty())
        return;
    auto* mime = new QMimeData;
    mime->setData(kOleMimeType, ole[n]->blob());
    // A package's file also goes as what other programs understand.
    if (const auto& object = ole[n]->object()) {
        const OleDocument& doc = object->document();
        if (doc.kind == OleDocument::Kind::PackagedFile) {
            const QImage picture = pictureOf(doc.bytes);
            if (!picture.isNull())
                mime->setImageData(picture);
        }
    }
    QGuiApplication::clipboard()->setMimeData(mime);
}

void QuestionPage::Impl::cut() {
    const int n = current;
    if (kind[n]) {
        rich[n]->cut();
        return;
    }
    if (ole[n]->isEmpty())
        return;
    copy();
    ole[n]->clear();
    opened[n] = false;
    markQuestionChanged();
    updateContainerControls();
    emit q->completenessChanged();
}

void QuestionPage::Impl::paste(bool special) {
    (void)special;  // there is one way to paste each kind of content here
    const int n = current;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (kind[n]) {
        if (mime && !mime->formats().isEmpty())
            rich[n]->paste();  // what cannot be read the control refuses itself
        else
            host.tell(QMessageBox::Warning, text(ids::editor::PasteRefused));
        return;
    }
    if (!ole[n]->isEmpty() && mime &&
        (mime->hasFormat(kOleMimeType) || mime->hasUrls() || mime->hasImage())) {
        if (host.ask(QMessageBox::Warning, text(ids::editor::ReplaceObject),
                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    if (!pasteObject(mime))
        host.tell(QMessageBox::Warning, text(ids::editor::PasteRefused));
}

}  // namespace qx::editor
