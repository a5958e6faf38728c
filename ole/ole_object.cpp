// Reading an OLE container's blob: the header here, the compound file through libgsf,
// the streams' payloads through the parsers of ole_streams.cpp.

// libgsf first: GLib's headers use names that Qt's keyword macros would rewrite.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile-zip.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>

#include "ole/ole_object.h"

#include "ole/ole_format.h"

#include "core/base/byte_io.h"
#include "core/base/error.h"
#include "metafile/metafile.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace qx {

namespace {

// Deleter for libgsf objects held in unique_ptr. It drops one GObject reference and skips null, so
// an empty pointer is harmless.
struct GObjectUnref {
    void operator()(void* object) const {
        if (object)
            g_object_unref(object);
    }
};
using InputPtr = std::unique_ptr<GsfInput, GObjectUnref>;
using InfilePtr = std::unique_ptr<GsfInfile, GObjectUnref>;

// Only warnings and above show by default, so the libgsf reports routed here as debug messages
// stay hidden unless the category is enabled.
Q_LOGGING_CATEGORY(lcOle, "qx.ole", QtWarningMsg)

// libgsf reports damage it meets in a compound file as GLib criticals; for us damaged
// input is expected, so they go to our debug log instead of alarming on stderr.
void gsfLog(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer) {
    // A null domain or message is replaced, so the format never receives a null pointer for %s.
    qCDebug(lcOle, "%s: %s", domain ? domain : "libgsf", message ? message : "");
}

// gsf_init and the domain handlers are set up once per process, whichever thread parses first.
// std::call_once makes concurrent first calls wait for that single setup.
void ensureGsf() {
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // G_LOG_LEVEL_MASK routes messages of every level in these two libgsf domains to gsfLog.
        for (const char* domain : {"libgsf:msole", "libgsf:zip"})
            g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_MASK), gsfLog, nullptr);
    });
}

void gsfPrint(const gchar* text) {
    qCDebug(lcOle, "libgsf: %s", text ? text : "");
}

// Parts of libgsf log without a domain or print straight to stderr; while we read a
// blob, such messages are ours too. The previous handlers come back at the end.
class GsfLogScope {
public:
    // The previous default log handler and printerr handler are saved as they are replaced. The
    // destructor then restores them even when parsing throws.
    GsfLogScope()
        : previousLog_(g_log_set_default_handler(gsfLog, nullptr)),
          previousPrint_(g_set_printerr_handler(gsfPrint)) {}
    ~GsfLogScope() {
        g_log_set_default_handler(previousLog_, nullptr);
        g_set_printerr_handler(previousPrint_);
    }
    // A copy would restore the saved handlers a second time, so the scope exists only once, on the
    // stack where it was made.
    GsfLogScope(const GsfLogScope&) = delete;
    GsfLogScope& operator=(const GsfLogScope&) = delete;

private:
    GLogFunc previousLog_;
    GPrintFunc previousPrint_;
};

// Takes ownership of `error`: its message is copied before g_error_free. A null error, when libgsf
// fails without one, gives a fixed text, so messages never end in empty parentheses.
QString takeError(GError* error) {
    if (!error)
        return QStringLiteral("no reason given");
    QString text = QString::fromUtf8(error->message);
    g_error_free(error);
    return text;
}

// Stream names start with control characters ("\001CompObj"); messages leave them out.
QString printableName(QString name) {
    // For example, "\001CompObj" becomes "CompObj" and "\002OlePres000" becomes "OlePres000".
    name.removeIf([](QChar c) { return c.unicode() < 0x20; });
    return name;
}

// A stream's bytes, refusing sizes beyond `limit` (no stream can be larger than the
// compound file it sits in, so a larger size is damage).
QByteArray readAll(GsfInput* input, qint64 limit, const QString& what) {
    // A negative size is libgsf's failure value. Both it and a size beyond `limit` are refused
    // before anything is allocated, so a damaged directory cannot request a huge buffer.
    const gsf_off_t size = gsf_input_size(input);
    if (size < 0 || size > limit) {
        throw Error(Error::Kind::Format,
                    QStringLiteral("%1 claims %2 bytes, more than its storage holds")
                        .arg(what)
                        .arg(qint64(size)));
    }
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    // The stream is read in 64 KiB pieces: a 150000-byte stream takes reads of 65536, 65536 and
    // 18928 bytes. A failed read reports how many bytes were done.
    constexpr gsf_off_t kChunk = 64 * 1024;
    for (gsf_off_t done = 0; done < size;) {
        const gsf_off_t n = std::min(kChunk, size - done);
        if (!gsf_input_read(input, size_t(n), reinterpret_cast<guint8*>(bytes.data() + done))) {
            throw Error(Error::Kind::Format,
                        QStringLiteral("%1 cannot be read past byte %2").arg(what).arg(done));
        }
        done += n;
    }
    return bytes;
}

std::optional<QByteArray> readChild(GsfInfile* dir, const char* name, qint64 limit) {
    // When there is no child of that name, the result is nullopt rather than an error.
    InputPtr child(gsf_infile_child_by_name(dir, name));
    if (!child)
        return std::nullopt;
    // A storage of that name is not the stream we look for.
    if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0)
        return std::nullopt;
    return readAll(child.get(), limit,
                   QStringLiteral("the stream \"%1\"").arg(printableName(QString::fromUtf8(name))));
}

// The extension of an Office Open XML package, from the main part its content types
// name; empty when the bytes are not such a package.
QString ooxmlExtension(const QByteArray& bytes) {
    // FALSE leaves the buffer owned by `bytes`, which outlives the input inside this function.
    InputPtr input(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.constData()),
                                        bytes.size(), FALSE));
    if (!input)
        return {};
    GError* error = nullptr;
    // Bytes that are not a zip archive give no infile. The error is freed and the answer is simply
    // empty.
    InfilePtr zip(gsf_infile_zip_new(input.get(), &error));
    if (!zip) {
        if (error)
            g_error_free(error);
        return {};
    }
    // [Content_Types].xml is capped at 1 MiB. A read error here means "not a package" and is not
    // reported as a problem.
    constexpr qint64 kMaxContentTypes = 1024 * 1024;
    std::optional<QByteArray> types;
    try {
        types = readChild(zip.get(), "[Content_Types].xml", kMaxContentTypes);
    } catch (const Error&) {
        return {};
    }
    if (!types)
        return {};
    static const struct {
        const char* contentType;
        const char* extension;
    } kinds[] = {
        {"wordprocessingml.document.main+xml", "docx"},
        {"ms-word.document.macroEnabled.main+xml", "docm"},
        {"spreadsheetml.sheet.main+xml", "xlsx"},
        {"ms-excel.sheet.macroEnabled.main+xml", "xlsm"},
        {"presentationml.presentation.main+xml", "pptx"},
        {"ms-powerpoint.presentation.macroEnabled.main+xml", "pptm"},
    };
    // Content types are matched as substrings of the raw XML, and the first matching row wins. The
    // macro-enabled rows name different types, so each document matches only its own row.
    for (const auto& kind : kinds) {
        if (types->contains(kind.contentType))
            return QLatin1String(kind.extension);
    }
    return {};
}

// displayName matches kKnownClasses by exact CLSID text and kKnownProgIds by case-insensitive
// prefix. In kKnownProgIds, "Equation.DSMT" must stay before "Equation", because every ProgID
// starting with the first also starts with the second.
struct KnownClass {
    const char* key;  // a CLSID, or a ProgID's beginning
    const char* name;
};
// Names for objects whose CompObj stream is missing or damaged.
constexpr KnownClass kKnownClasses[] = {
    {ole::kPackageClsid, "Package"},
    {"{00020906-0000-0000-C000-000000000046}", "Microsoft Word Document"},
    {"{F4754C9B-64F5-4B40-8AF4-679732AC0607}", "Microsoft Word Document"},
    {"{00020820-0000-0000-C000-000000000046}", "Microsoft Excel Worksheet"},
    {"{00020830-0000-0000-C000-000000000046}", "Microsoft Excel Worksheet"},
    {"{00020821-0000-0000-C000-000000000046}", "Microsoft Excel Chart"},
    {"{64818D10-4F9B-11CF-86EA-00AA00B929E8}", "Microsoft PowerPoint Presentation"},
    {"{CF4F55F4-8F87-4D47-80BB-5808164BB3F8}", "Microsoft PowerPoint Presentation"},
    {"{0002CE02-0000-0000-C000-000000000046}", "Microsoft Equation 3.0"},
    {"{D3E34B21-9D75-101A-8C3D-00AA001A1652}", "Bitmap Image"},
    {"{00000315-0000-0000-C000-000000000046}", "Picture (Metafile)"},
    {"{00000316-0000-0000-C000-000000000046}", "Picture (Device Independent Bitmap)"},
    {"{00000319-0000-0000-C000-000000000046}", "Picture (Enhanced Metafile)"},
    {"{0002CE03-0000-0000-C000-000000000046}", "MathType Equation"},
    {"{00020900-0000-0000-C000-000000000046}", "Microsoft Word Document"},
    {"{00020810-0000-0000-C000-000000000046}", "Microsoft Excel Worksheet"},
    {"{00020803-0000-0000-C000-000000000046}", "Microsoft Graph Chart"},
    {"{64818D11-4F9B-11CF-86EA-00AA00B929E8}", "Microsoft PowerPoint Slide"},
    {"{00021A14-0000-0000-C000-000000000046}", "Microsoft Visio Drawing"},
    {"{0003000A-0000-0000-C000-000000000046}", "Paintbrush Picture"},
    {"{B801CA65-A1FC-11D0-85AD-444553540000}", "Adobe Acrobat Document"},
    {"{00020D0B-0000-0000-C000-000000000046}", "Outlook Message"},
};

// Names for objects known only by their ProgID (a prefix, before the version).
constexpr KnownClass kKnownProgIds[] = {
    {"Equation.DSMT", "MathType Equation"},
    {"Equation", "Microsoft Equation 3.0"},
    {"Word.Document", "Microsoft Word Document"},
    {"Word.Picture", "Microsoft Word Picture"},
    {"Excel.Sheet", "Microsoft Excel Worksheet"},
    {"Excel.Chart", "Microsoft Excel Chart"},
    {"PowerPoint.Show", "Microsoft PowerPoint Presentation"},
    {"PowerPoint.Slide", "Microsoft PowerPoint Slide"},
    {"MSGraph.Chart", "Microsoft Graph Chart"},
    {"Visio.Drawing", "Microsoft Visio Drawing"},
    {"Paint.Picture", "Bitmap Image"},
    {"PBrush", "Bitmap Image"},
    {"AcroExch.Document", "Adobe Acrobat Document"},
    {"Acrobat.Document", "Adobe Acrobat Document"},
    {"Outlook.", "Outlook Message"},
};

// Whether the picture can be drawn here: a bitmap, or a metafile the player reads.
bool isDrawable(const OlePresentation& p) {
    // A DIB can be drawn without a player. A metafile counts only when metafile::detect recognises
    // its bytes, and any other format never counts as drawable.
    if (p.format == OlePictureFormat::Dib)
        return true;
    return (p.format == OlePictureFormat::Metafile ||
            p.format == OlePictureFormat::EnhancedMetafile) &&
           metafile::detect(p.data) != metafile::Kind::Unknown;
}

// The last path component of a name that may carry Windows or POSIX folders.
QString baseNameOf(const QString& path) {
    // lastIndexOf gives -1 when a separator is missing, so cut + 1 is 0 and the whole name is
    // kept. Both "C:\docs\a.txt" and "/tmp/a.txt" give "a.txt", and with mixed separators
    // whichever comes last decides.
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return path.mid(cut + 1);
}

}  // namespace

// Walks one storage image and fills an OleObject; a friend of OleObject.
class OleStorageReader {
public:
    // `root` is borrowed from OleObject::parse, which keeps it alive for the whole read. `limit`
    // is the storage image length, the most that any stream inside can hold.
    OleStorageReader(OleObject& object, GsfInfile* root, qint64 limit)
        : object_(object), root_(root), limit_(limit) {}

    // The steps depend on each other. readCompObj must fill the user type and ProgID that
    // isPackage and findDocument test. recogniseMail runs last, so its name cannot switch off
    // findDocument's test for a nameless native stream. readPresentations relies on drawAspect_,
    // which parse sets first.
    void read() {
        object_.clsid_ = classId(root_);
        // object_.entries_ always lists the root. dirEntries_ starts as the same list and is
        // replaced when the object lies in an inner storage.
        object_.entries_ = childNames(root_);
        dirEntries_ = object_.entries_;
        // Some writers put the object one storage down (an unnamed or numbered child
        // storage under the root): its streams are read there.
        if (!holdsObject(object_.entries_)) {
            int visited = 0;
            // `visited` counts the storages opened across the whole search and is shared by every
            // level of recursion.
            if (GsfInfile* inner = findObjectStorage(root_, 0, visited)) {
                dir_ = inner;
                dirEntries_ = childNames(dir_);
                // The inner storage's CLSID is used only when the root gave none.
                if (object_.clsid_.isEmpty())
                    object_.clsid_ = classId(dir_);
            }
        }
        readCompObj();
        readPresentations();
        findDocument();
        recogniseMail();
    }

private:
    static QString classId(GsfInfile* dir) {
        // A CLSID is taken only from compound-file storages; any other directory, or a null class
        // id, gives an empty string.
        guint8 clsid[16];
        if (GSF_IS_INFILE_MSOLE(dir) &&
            gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(dir), clsid)) {
            static constexpr guint8 kNull[16] = {};
            if (std::memcmp(clsid, kNull, sizeof clsid) != 0)
                return clsidToString(clsid);
        }
        return {};
    }

    static QStringList childNames(GsfInfile* dir) {
        QStringList names;
        // At most kMaxEntries names are listed, and children whose name libgsf cannot give are
        // skipped. A stream (count -1) gives an empty list.
        const int count = std::min(gsf_infile_num_children(dir), kMaxEntries);
        for (int i = 0; i < count; ++i) {
            const char* name = gsf_infile_name_by_index(dir, i);
            if (name)
                names << QString::fromUtf8(name);
        }
        return names;
    }

    static bool holdsObject(const QStringList& names) {
        // A storage holds an object when it has a native stream, a CompObj stream or any
        // presentation stream, the last matched by prefix, e.g. "\002OlePres000".
        return std::any_of(names.begin(), names.end(), [](const QString& n) {
            return n == QLatin1String(ole::kOle10NativeStream) ||
                   n == QLatin1String(ole::kCompObjStream) ||
                   n.startsWith(QLatin1String(ole::kPresentationPrefix));
        });
    }

    // The first storage below `dir`, depth first, whose streams describe an object;
    // the search is bounded in depth and in storages opened.
    GsfInfile* findObjectStorage(GsfInfile* dir, int depth, int& visited) {
        // Depth is capped at kMaxStorageDepth levels and opened storages at kMaxStoragesVisited in
        // total, so a deep or wide damaged tree ends the search early with nullptr.
        if (depth >= kMaxStorageDepth)
            return nullptr;
        const int count = std::min(gsf_infile_num_children(dir), kMaxEntries);
        for (int i = 0; i < count && visited < kMaxStoragesVisited; ++i) {
            InputPtr child(gsf_infile_child_by_index(dir, i));
            // Streams and unreadable children are skipped and do not count towards the visited
            // limit.
            if (!child || !GSF_IS_INFILE(child.get()) ||
                gsf_infile_num_children(GSF_INFILE(child.get())) < 0)
                continue;
            ++visited;
            auto* storage = GSF_INFILE(child.get());
            if (holdsObject(childNames(storage))) {
                // Moving the child into kept_ keeps its reference alive past this scope, and each
                // level on the way to a deeper match keeps its own storage too. With root → "0" →
                // "Obj", kept_ ends holding "Obj" then "0", and dir_ points at "Obj".
                kept_.push_back(std::move(child));
                return storage;
            }
            if (GsfInfile* found = findObjectStorage(storage, depth + 1, visited)) {
                kept_.push_back(std::move(child));
                return found;
            }
        }
        return nullptr;
    }

    // A stream that cannot be read becomes an entry in problems_ and an empty result, so one
    // damaged stream does not stop the others from being read.
    std::optional<QByteArray> stream(const char* name) {
        try {
            return readChild(dir_, name, limit_);
        } catch (const Error& e) {
            object_.problems_ << e.message();
            return std::nullopt;
        }
    }

    // An Outlook item (a mail message saved into the document) has MAPI property
    // streams and no class name of its own.
    void recogniseMail() {
        // A name from CompObj takes precedence. The property stream is looked for both in the
        // object's storage and at the root.
        if (!object_.userType_.isEmpty())
            return;
        if (dirEntries_.contains(QLatin1String("__properties_version1.0")) ||
            object_.entries_.contains(QLatin1String("__properties_version1.0")))
            object_.userType_ = QStringLiteral("Outlook Message");
    }

    void readCompObj() {
        const auto bytes = stream(ole::kCompObjStream);
        if (!bytes)
            return;
        // A CompObj stream that cannot be parsed leaves the user type and ProgID empty and is
        // recorded as a problem.
        try {
            const CompObjInfo info = parseCompObj(*bytes);
            object_.userType_ = info.userType;
            object_.progId_ = info.progId;
        } catch (const Error& e) {
            object_.problems_ << e.message();
        }
    }

    void readPresentations() {
        std::vector<OlePresentation> found;
        // Every presentation stream in the object's storage is parsed. Failures are recorded with
        // their printable stream name and left out of the choice.
        for (const QString& entry : std::as_const(dirEntries_)) {
            if (!entry.startsWith(QLatin1String(ole::kPresentationPrefix)))
                continue;
            const auto bytes = stream(entry.toUtf8().constData());
            if (!bytes)
                continue;
            try {
                OlePresentation p = parsePresentation(*bytes);
                p.streamName = entry;
                found.push_back(std::move(p));
            } catch (const Error& e) {
                object_.problems_ << QStringLiteral("%1 (%2)").arg(e.message(),
                                                                   printableName(entry));
            }
        }
        // Only presentations that parsed are counted.
        object_.presentationCount_ = int(found.size());
        // The picture made for the aspect the object is drawn with comes first; among
        // equals one we can draw, then the lowest stream number.
        std::sort(found.begin(), found.end(),
                  [](const OlePresentation& a, const OlePresentation& b) {
                      return a.streamName < b.streamName;
                  });
        // A presentation scores 2 for matching the draw aspect and 1 for being drawable. The list
        // is sorted by name and max_element returns the first of equal maxima, so ties go to the
        // lowest stream. With aspect 1, a drawable icon in "OlePres000" scores 1 and an undrawable
        // content picture in "OlePres001" scores 2, so 001 is chosen.
        const auto score = [&](const OlePresentation& p) {
            return (p.aspect == object_.drawAspect_ ? 2 : 0) + (isDrawable(p) ? 1 : 0);
        };
        const auto best = std::max_element(found.begin(), found.end(),
                                           [&](const OlePresentation& a, const OlePresentation& b) {
                                               return score(a) < score(b);
                                           });
        // With no parsed presentation, presentation_ keeps its earlier value.
        if (best != found.end())
            object_.presentation_ = std::move(*best);
    }

    void findDocument() {
        OleDocument& doc = object_.document_;
        const auto has = [&](const char* name) {
            return dirEntries_.contains(QLatin1String(name));
        };
        // A Package object, or a native stream with neither CLSID nor user type, is read as a
        // packaged file. This branch always returns, even when the stream is missing or fails to
        // parse.
        if (object_.isPackage() || (has(ole::kOle10NativeStream) && object_.clsid_.isEmpty() &&
                                    object_.userType_.isEmpty())) {
            const auto native = stream(ole::kOle10NativeStream);
            if (!native)
                return;
            try {
                PackagedFile file = parseOle10Native(*native);
                // The file takes the last path component of the label, or that of the source path
                // when the label gives none.
                QString name = baseNameOf(file.label);
                if (name.isEmpty())
                    name = baseNameOf(file.sourcePath);
                doc = {OleDocument::Kind::PackagedFile, name, std::move(file.data)};
                object_.packageLabel_ = name;
            } catch (const Error& e) {
                object_.problems_ << e.message();
            }
            return;
        }
        // The Package stream must be an OOXML zip, whose extension gives the file name, e.g.
        // "document.xlsx". Any other content is recorded as a problem and gives no document.
        if (has(ole::kPackageStream)) {
            const auto bytes = stream(ole::kPackageStream);
            if (!bytes)
                return;
            const QString extension = ooxmlExtension(*bytes);
            if (extension.isEmpty()) {
                object_.problems_ << QStringLiteral(
                    "the stream \"Package\" holds no Office Open XML document");
                return;
            }
            doc = {OleDocument::Kind::EmbeddedBytes, QStringLiteral("document.") + extension,
                   *bytes};
            return;
        }
        if (dir_ != root_)
            return;  // the storage a verb opens is the whole compound file
        // Binary Office documents: the object's storage is the document file.
        static const struct {
            const char* stream;
            const char* fileName;
        } storageKinds[] = {
            {"WordDocument", "document.doc"}, {"Workbook", "workbook.xls"},
            {"Book", "workbook.xls"},         {"PowerPoint Document", "presentation.ppt"},
            {"VisioDocument", "drawing.vsd"},
        };
        // The first row whose stream is present decides the file name. The document is the whole
        // storage image.
        for (const auto& kind : storageKinds) {
            if (has(kind.stream)) {
                doc = {OleDocument::Kind::StorageFile, QLatin1String(kind.fileName),
                       object_.storage()};
                return;
            }
        }
        if (has(ole::kContentsStream)) {
            const auto bytes = stream(ole::kContentsStream);
            // CONTENTS counts as a document only when its bytes start with the PDF header.
            // Otherwise neither a document nor a problem is recorded.
            if (bytes && bytes->startsWith("%PDF-"))
                doc = {OleDocument::Kind::EmbeddedBytes, QStringLiteral("document.pdf"), *bytes};
        }
    }

    // These bounds on the names listed per storage, the nesting searched and the storages opened
    // keep the inner-storage search finite on a damaged directory.
    static constexpr int kMaxEntries = 4096;
    static constexpr int kMaxStorageDepth = 4;
    static constexpr int kMaxStoragesVisited = 256;

    OleObject& object_;
    GsfInfile* root_;
    // Initialised from root_, which is declared above it. Moving this member before root_ would
    // read an uninitialised pointer.
    GsfInfile* dir_ = root_;  // the storage that holds the object's streams
    QStringList dirEntries_;
    // Owns the references to the storages opened by findObjectStorage, which keeps dir_ valid
    // until the reader is destroyed.
    std::vector<InputPtr> kept_;  // storages opened on the way to dir_
    qint64 limit_;
};

// The checks run in order: the 12-byte header is present, the signature matches, and the storage
// length fits in the bytes after the header and is not zero. Each failure throws a Format Error,
// and only after all of them is libgsf set up and the storage read.
OleObject OleObject::parse(const QByteArray& blob) {
    OleObject object;
    object.blob_ = blob;
    ByteReader r(blob.constData(), blob.size(), QStringLiteral("the OLE container"));
    if (blob.size() < ole::kHeaderSize) {
        throw Error(Error::Kind::Format,
                    QStringLiteral("The OLE container is truncated: its header needs %1 bytes, "
                                   "the blob holds %2")
                        .arg(ole::kHeaderSize)
                        .arg(blob.size()));
    }
    if (r.getU32("the signature") != ole::kSignatureValue) {
        throw Error(Error::Kind::Format,
                    QStringLiteral("Not an OLE container: the blob does not start with \"BDOC\""));
    }
    object.drawAspect_ = int32_t(r.getU32("the draw aspect"));
    const uint32_t length = r.getU32("the storage length");
    // For example, a 100-byte blob has 88 bytes after the header, so a stated length of 100 is
    // refused here.
    if (qint64(length) > r.remaining()) {
        throw Error(Error::Kind::Format,
                    QStringLiteral("The OLE container is damaged: its storage image should hold "
                                   "%1 bytes, but only %2 follow the header")
                        .arg(length)
                        .arg(r.remaining()));
    }
    if (length == 0) {
        throw Error(Error::Kind::Format,
                    QStringLiteral("The OLE container holds no storage image"));
    }
    // Kept so that storage() can slice the image back out later.
    object.storageLength_ = length;

    ensureGsf();
    // Until the return or a throw, libgsf's messages without a domain and its printed messages go
    // to the debug log.
    const GsfLogScope logScope;
    const auto* image = reinterpret_cast<const guint8*>(blob.constData() + ole::kHeaderSize);
    // The image is read in place, and FALSE means libgsf does not free it. `blob` stays alive for
    // the whole read.
    InputPtr input(gsf_input_memory_new(image, gsf_off_t(length), FALSE));
    GError* error = nullptr;
    // When the memory input itself fails, the compound-file parse is skipped. takeError then gives
    // its fixed text, because no error was set.
    InfilePtr root(input ? gsf_infile_msole_new(input.get(), &error) : nullptr);
    if (!root) {
        throw Error(Error::Kind::Format,
                    QStringLiteral("The OLE container's storage image is not a compound file (%1)")
                        .arg(takeError(error)));
    }
    // Passing the image length bounds every stream read inside the image.
    OleStorageReader reader(object, root.get(), qint64(length));
    reader.read();
    return object;
}

QByteArray OleObject::storage() const {
    // Valid for objects built by parse, which checked that storageLength_ bytes follow the header.
    return blob_.sliced(ole::kHeaderSize, storageLength_);
}

bool OleObject::isPackage() const {
    // The Package CLSID decides on its own. A ProgID or user type of Package is accepted only when
    // no CLSID was found.
    return clsid_ == QLatin1String(ole::kPackageClsid) ||
           (clsid_.isEmpty() && (progId_.startsWith(QLatin1String("Package")) ||
                                 userType_ == QLatin1String("Package")));
}

QString OleObject::displayName() const {
    // The order of preference is the packaged file's label, the CompObj user type, a known CLSID,
    // a known ProgID prefix, the raw ProgID and then a generic text. For example, ProgID
    // "Equation.DSMT4" hits its own row before the shorter "Equation" row.
    if (document_.kind == OleDocument::Kind::PackagedFile && !packageLabel_.isEmpty())
        return QStringLiteral("Package: %1").arg(packageLabel_);
    if (!userType_.isEmpty())
        return userType_;
    for (const KnownClass& known : kKnownClasses) {
        if (clsid_ == QLatin1String(known.key))
            return QLatin1String(known.name);
    }
    for (const KnownClass& known : kKnownProgIds) {
        if (progId_.startsWith(QLatin1String(known.key), Qt::CaseInsensitive))
            return QLatin1String(known.name);
    }
    if (!progId_.isEmpty())
        return progId_;
    return QStringLiteral("OLE object");
}

}  // namespace qx
