#pragma once
// The OLE object of a container, read from its blob without any OLE runtime: what the
// object is (class, user type), the picture it cached for drawing itself, and the
// document a verb would open. Qt Core only; pictures are decoded in ole_picture.h.
//
// The model never rewrites a blob: blob() is always the bytes it was made from.

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qx {

enum class OlePictureFormat {
    Dib,               // a device-independent bitmap: can be drawn
    Metafile,          // a Windows metafile: kept, not drawn
    EnhancedMetafile,  // an enhanced metafile: kept, not drawn
    Other,             // any other clipboard format
};

// One cached presentation (a "\002OlePres" stream).
struct OlePresentation {
    OlePictureFormat format = OlePictureFormat::Other;
    uint32_t clipboardFormat = 0;  // the standard format number; 0 for a named format
    QString formatName;            // the name of a registered format, else empty
    int32_t aspect = 0;            // DVASPECT the picture was drawn for
    QSize extentHimetric;          // the picture's size in 0.01 mm (may be empty)
    QByteArray data;               // the DIB, metafile or other bytes as stored
    QString streamName;            // e.g. "\002OlePres000"
};

// What running a verb opens: a file to hand to the desktop's default application.
struct OleDocument {
    enum class Kind {
        None,           // nothing this system can open
        PackagedFile,   // the file packed into a Package object
        StorageFile,    // the storage itself is the document (.doc, .xls, .ppt)
        EmbeddedBytes,  // a stream holds the document's bytes (.docx, .xlsx, .pdf)
    };
    Kind kind = Kind::None;
    // The name as the object gives it (a packaged file's own name, unsanitised) or a
    // made-up name with the right extension; it must never be used as a path as is.
    QString fileName;
    QByteArray bytes;
};

class OleObject {
public:
    // Reads a container blob. Throws Error(Format) when the blob cannot be an OLE
    // object: too short for its header, wrong signature, a storage length beyond the
    // blob's end, or a storage image that is not a compound file. Damage inside single
    // streams does not throw: that part is left out and noted in problems().
    static OleObject parse(const QByteArray& blob);

    const QByteArray& blob() const { return blob_; }
    int32_t drawAspect() const { return drawAspect_; }
    // The compound file (the D bytes after the header).
    QByteArray storage() const;

    QString clsid() const { return clsid_; }        // "{XXXXXXXX-...}", empty when unset
    QString userType() const { return userType_; }  // e.g. "Microsoft Word Document"
    QString progId() const { return progId_; }      // e.g. "Word.Document.8"
    bool isPackage() const;
    // The name a placeholder shows: "Package: report.pdf" for a package, else the user
    // type, else a name known for the CLSID, else the ProgID, else "OLE object".
    QString displayName() const;

    // The presentation to draw: one made for the draw aspect when there is one, a
    // drawable one before one we cannot draw.
    const std::optional<OlePresentation>& presentation() const { return presentation_; }
    int presentationCount() const { return presentationCount_; }

    const OleDocument& document() const { return document_; }

    // Names of the storage's top-level streams and storages, in stored order.
    const QStringList& entries() const { return entries_; }
    // Parts that were damaged and left out, each with what broke.
    const QStringList& problems() const { return problems_; }

private:
    QByteArray blob_;
    qsizetype storageLength_ = 0;
    int32_t drawAspect_ = 0;
    QString clsid_;
    QString userType_;
    QString progId_;
    std::optional<OlePresentation> presentation_;
    int presentationCount_ = 0;
    OleDocument document_;
    QString packageLabel_;
    QStringList entries_;
    QStringList problems_;

    friend class OleStorageReader;
};

// Stream payload parsers, exposed for tests and tools. Each throws Error(Format)
// naming the field and offset that broke.
struct CompObjInfo {
    QString userType;
    QString progId;
};
CompObjInfo parseCompObj(const QByteArray& stream);
OlePresentation parsePresentation(const QByteArray& stream);
struct PackagedFile {
    QString label;       // the name shown for the package (usually the file name)
    QString sourcePath;  // where the file came from on the author's machine
    QByteArray data;
};
PackagedFile parseOle10Native(const QByteArray& stream);

// "{0003000C-0000-0000-C000-000000000046}" from the 16 stored bytes (GUID layout:
// one little-endian 32-bit, two 16-bit values, then 8 bytes as they stand).
QString clsidToString(const unsigned char* bytes);

}  // namespace qx
