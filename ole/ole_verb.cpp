/*
 * Turns an OLE object's embedded document into a file on disk and asks a DocumentOpener to open
 * it. safeFileName reduces the name the object carries to a single harmless path component.
 * ExtractionFolder creates one owner-only temporary folder on the first extract and writes each
 * document into a new numbered subfolder using exclusive creation. runOleVerb refuses verbs below
 * -2 and objects with no document, then extracts and opens, reporting every failure through
 * OleVerbResult's message instead of throwing. oleVerbNames only picks menu labels by document
 * kind.
 */
#include "ole/ole_verb.h"

#include "core/base/error.h"
#include "core/base/file_calls.h"
#include "core/base/unique_fd.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace qx {

namespace {

// Keeps the whole name well under a 255-byte limit: at most 120 bytes of base, plus the dot, plus
// 10 ASCII bytes of extension.
constexpr qsizetype kMaxBaseBytes = 120;  // UTF-8 bytes; with the extension far below 255
constexpr qsizetype kMaxExtension = 10;

// Accepts letters and digits of any script plus the listed punctuation. C0 and C1 controls, DEL,
// both slashes, quotes and characters such as * ? $ ; | < > fall to default, and the caller
// replaces them with '_'.
bool isSafeChar(char32_t c) {
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
        return false;  // controls
    if (QChar::isLetterOrNumber(c))
        return true;
    switch (c) {
        case U' ':
        case U'-':
        case U'_':
        case U'.':
        case U'(':
        case U')':
        case U'+':
        case U',':
        case U'=':
        case U'@':
        case U'[':
        case U']':
            return true;
        default:
            return false;
    }
}

// Only 1 to 10 ASCII letters or digits qualify; "gz" passes, while "tar.gz" fails on its dot and
// an accented letter fails the 0x7F test.
bool isPlainExtension(const QString& ext) {
    if (ext.isEmpty() || ext.size() > kMaxExtension)
        return false;
    for (QChar c : ext) {
        if (c.unicode() > 0x7F || !c.isLetterOrNumber())
            return false;
    }
    return true;
}

// `text` cut to at most `maxBytes` of UTF-8 without splitting a character.
QString cutToUtf8(const QString& text, qsizetype maxBytes) {
    QString out;
    qsizetype bytes = 0;
    for (char32_t c : text.toUcs4()) {
        // This is the UTF-8 length of the code point. With one byte of room left, "é" (two bytes)
        // ends the loop rather than letting a later one-byte character through.
        const qsizetype n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (bytes + n > maxBytes)
            break;
        bytes += n;
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

// Example: " -.hidden. " loses its leading blank, dash and dot, then its trailing blank and dot,
// and becomes "hidden".
QString trimmedName(QString name) {
    // Leading dots and dashes would hide the file or read as an option; trailing dots
    // and blanks are lost on some file systems.
    qsizetype start = 0;
    while (start < name.size() &&
           (name[start] == u'.' || name[start] == u'-' || name[start] == u' '))
        ++start;
    name = name.mid(start);
    while (!name.isEmpty() && (name.back() == u'.' || name.back() == u' ')) name.chop(1);
    return name;
}

// $XDG_RUNTIME_DIR when it is a folder of ours that only we can enter.
QString privateRuntimeDir() {
    const QByteArray dir = qgetenv("XDG_RUNTIME_DIR");
    if (dir.isEmpty())
        return {};
    struct stat st {};
    // The variable is refused unless it names a directory owned by this user with no group or
    // other permission bits; stat follows a symlink, so these checks apply to its target.
    if (::stat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return QFile::decodeName(dir);
}

// O_EXCL fails if anything already has the name, O_NOFOLLOW refuses a symlink there, and the file
// is created 0600. If the write or the close fails, the partial file is unlinked before throwing,
// so no truncated document is left behind.
void writeNewFile(const QString& path, const QByteArray& bytes) {
    const QByteArray native = QFile::encodeName(path);
    UniqueFd fd(sys::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR));
    if (!fd)
        throw fileError(QStringLiteral("Cannot create"), path, errno);
    int err = sys::writeAll(fd.get(), bytes.constData(), bytes.size());
    if (!err)
        err = fd.close();
    if (err) {
        // Releases any descriptor still held before the partial file is removed.
        fd.reset();
        ::unlink(native.constData());
        throw fileError(QStringLiteral("Cannot write"), path, err);
    }
}

}  // namespace

bool DesktopDocumentOpener::openDocument(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Only the text after the last '/' or '\\' is kept (cut is -1 when neither occurs, so mid(0) keeps
// everything). Unsafe characters become '_', the result is trimmed, and then it is split at the
// last dot. For example, "C:\\tmp\\My Report.DOCX" gives "My Report.DOCX", and ".." trims to
// nothing, so the fallback is used.
QString safeFileName(const QString& embeddedName, const QString& fallback) {
    const qsizetype cut = std::max(embeddedName.lastIndexOf(u'/'), embeddedName.lastIndexOf(u'\\'));
    QString name;
    for (char32_t c : embeddedName.mid(cut + 1).toUcs4())
        name += isSafeChar(c) ? QString::fromUcs4(&c, 1) : QStringLiteral("_");
    name = trimmedName(name);

    QString base = name;
    QString extension;
    const qsizetype dot = name.lastIndexOf(u'.');
    // After trimming, a dot can no longer be first. When the extension is not plain, the whole
    // name stays as the base, so "a.b c" is kept as one base with no extension.
    if (dot > 0) {
        base = trimmedName(name.left(dot));
        extension = name.mid(dot + 1);
        if (!isPlainExtension(extension)) {
            base = name;
            extension.clear();
        }
    }
    base = trimmedName(cutToUtf8(base, kMaxBaseBytes));
    if (base.isEmpty()) {
        // Nothing of the name is usable; keep at least its kind of file.
        const QString safeFallback =
            trimmedName(fallback).isEmpty() ? QStringLiteral("document") : fallback;
        return extension.isEmpty() ? safeFallback : safeFallback + u'.' + extension;
    }
    return extension.isEmpty() ? base : base + u'.' + extension;
}

ExtractionFolder::ExtractionFolder(const QString& base) : base_(base) {}

ExtractionFolder::~ExtractionFolder() = default;

// A function-local static, built on the first call and destroyed at program exit, when its
// QTemporaryDir removes the folder and everything in it.
ExtractionFolder& ExtractionFolder::forProcess() {
    static ExtractionFolder folder;
    return folder;
}

QString ExtractionFolder::path() const {
    return dir_ ? dir_->path() : QString();
}

// The folder is made once and kept in dir_. Its parent is the constructor's base, else a private
// $XDG_RUNTIME_DIR, else the system temporary location. If creating it or restricting it to 0700
// fails, the local QTemporaryDir removes it, dir_ stays empty, and the next call tries again.
QString ExtractionFolder::extract(const QString& name, const QByteArray& bytes) {
    if (!dir_) {
        QString parent = base_;
        if (parent.isEmpty())
            parent = privateRuntimeDir();
        if (parent.isEmpty())
            parent = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        auto dir = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/quilvex-XXXXXX"));
        if (!dir->isValid()) {
            throw Error(Error::Kind::Io,
                        QStringLiteral("Cannot create a private folder in \"%1\": %2")
                            .arg(parent, dir->errorString()));
        }
        if (!QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner)) {
            throw Error(Error::Kind::Io,
                        QStringLiteral("Cannot make \"%1\" private").arg(dir->path()));
        }
        dir_ = std::move(dir);
    }
    // ++serial_ gives extractions the subfolders 1, 2, 3 and so on, so equal file names never
    // meet. mkdir fails rather than reuse an existing entry.
    const QString sub = dir_->path() + u'/' + QString::number(++serial_);
    if (::mkdir(QFile::encodeName(sub).constData(), S_IRWXU) != 0) {
        const int err = errno;
        throw Error(Error::Kind::Io,
                    QStringLiteral("Cannot create \"%1\": %2").arg(sub, systemErrorText(err)));
    }
    const QString file = sub + u'/' + safeFileName(name);
    writeNewFile(file, bytes);
    return file;
}

// Labels depend only on the document kind; for embedded bytes, a file name ending in lowercase
// ".pdf" (the check is case-sensitive) gets just "&Open".
QStringList oleVerbNames(const OleObject& object) {
    switch (object.document().kind) {
        case OleDocument::Kind::None:
            return {};
        case OleDocument::Kind::PackagedFile:
            return {QStringLiteral("&Activate Contents"), QStringLiteral("Edit &Package")};
        case OleDocument::Kind::StorageFile:
            return {QStringLiteral("&Edit"), QStringLiteral("&Open")};
        case OleDocument::Kind::EmbeddedBytes:
            break;
    }
    if (object.document().fileName.endsWith(QLatin1String(".pdf")))
        return {QStringLiteral("&Open")};
    return {QStringLiteral("&Edit"), QStringLiteral("&Open")};
}

// Every verb from -2 upward takes the same path; the verb number appears only in the refusal
// message.
OleVerbResult runOleVerb(const OleObject& object, int verb, DocumentOpener& opener,
                         ExtractionFolder& folder) {
    OleVerbResult result;
    // Verbs below -2 (hide, in-place activation, discard undo) ask for nothing to open.
    if (verb < -2) {
        result.message = QStringLiteral("The verb %1 cannot be run on this system.").arg(verb);
        return result;
    }
    const OleDocument& doc = object.document();
    if (doc.kind == OleDocument::Kind::None) {
        result.message = QStringLiteral(
                             "The object \"%1\" holds no document that can be opened on this "
                             "system.")
                             .arg(object.displayName());
        return result;
    }
    try {
        result.path = folder.extract(doc.fileName, doc.bytes);
    } catch (const Error& e) {
        result.message =
            QStringLiteral("The object's document cannot be written to a temporary file: %1")
                .arg(e.message());
        return result;
    }
    // The extracted file stays in the folder even when no application opens it, and result.path is
    // set either way.
    result.opened = opener.openDocument(result.path);
    if (!result.opened) {
        result.message = QStringLiteral("No application could be started to open \"%1\".")
                             .arg(QFileInfo(result.path).fileName());
    }
    return result;
}

OleVerbResult runOleVerb(const QByteArray& blob, int verb, DocumentOpener& opener,
                         ExtractionFolder& folder) {
    try {
        // Errors from parsing the blob become a message here; extraction errors are already turned
        // into a message by the other overload.
        return runOleVerb(OleObject::parse(blob), verb, opener, folder);
    } catch (const Error& e) {
        OleVerbResult result;
        result.message = QStringLiteral("The object cannot be opened: %1").arg(e.message());
        return result;
    }
}

}  // namespace qx
