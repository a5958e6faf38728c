#pragma once
// Running an OLE object's verb without an OLE runtime: the document the object holds
// is written to a private temporary file and handed to the desktop's default
// application. Every verb does the same (there is no server to tell "Edit" from
// "Open"); an object with nothing to open says so.

#include "ole/ole_object.h"

#include <QString>

#include <memory>

class QTemporaryDir;

namespace qx {

// Opens a file with some application. Tests substitute one that only records.
class DocumentOpener {
public:
    virtual ~DocumentOpener() = default;
    // Returns false when no application could be asked to open the file.
    virtual bool openDocument(const QString& path) = 0;
};

// The desktop's default application for the file's type (QDesktopServices).
class DesktopDocumentOpener final : public DocumentOpener {
public:
    bool openDocument(const QString& path) override;
};

// A harmless file name made from a name an embedded object carries: folders (either
// slash) are dropped, "." and ".." refused, control and shell-special characters
// replaced, a leading dot or dash defused, the length bounded; the extension is kept
// when it is plain letters and digits. Falls back to `fallback` when nothing usable
// is left. The result never contains a path separator.
QString safeFileName(const QString& embeddedName,
                     const QString& fallback = QStringLiteral("document"));

// A folder only the user can enter (0700), created on first use under
// $XDG_RUNTIME_DIR when it is usable, else under the system's temporary location,
// and removed with everything in it when the object is destroyed. Each extraction
// gets a fresh subfolder, so a file still open in an application is never replaced.
class ExtractionFolder {
public:
    // `base` overrides the parent location (tests); empty chooses as described.
    explicit ExtractionFolder(const QString& base = QString());
    ~ExtractionFolder();
    ExtractionFolder(const ExtractionFolder&) = delete;
    ExtractionFolder& operator=(const ExtractionFolder&) = delete;

    // The folder of this process's extractions, living until the program ends.
    static ExtractionFolder& forProcess();

    // Writes `bytes` as a new file (0600) named safeFileName(name) and returns its
    // path. Throws Error(Io) when the folder or the file cannot be made.
    QString extract(const QString& name, const QByteArray& bytes);

    // The folder's path; empty until the first extraction made it.
    QString path() const;

private:
    QString base_;
    std::unique_ptr<QTemporaryDir> dir_;
    int serial_ = 0;
};

// The verbs to offer for the object (the Editor's verb menus and Interactivity box),
// with "&" marking the access key as menus do. They all open the document; the names
// follow the object's kind so stored verb numbers keep their meaning. Empty when there
// is nothing to open.
QStringList oleVerbNames(const OleObject& object);

struct OleVerbResult {
    bool opened = false;
    QString path;     // the extracted file, when there was one
    QString message;  // why nothing was opened, for the user; empty on success
};

// Runs verb `verb` (0-based, as stored RunVerb - 1) of `object`: extracts its
// document into `folder` and asks `opener` to open it.
OleVerbResult runOleVerb(const OleObject& object, int verb, DocumentOpener& opener,
                         ExtractionFolder& folder = ExtractionFolder::forProcess());

// The same for a blob that may not parse: a damaged blob gives a message.
OleVerbResult runOleVerb(const QByteArray& blob, int verb, DocumentOpener& opener,
                         ExtractionFolder& folder = ExtractionFolder::forProcess());

}  // namespace qx
