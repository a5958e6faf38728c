/*
 * Builds empty .docx and .xlsx packages, wraps one into the blob for an embedded Word or Excel
 * object, and recognises such objects again. writeZip turns folder/name/text parts into an
 * in-memory zip through libgsf, creating each nested folder once, and emptyOfficePackage feeds it
 * fixed XML parts. makeOfficeObjectBlob writes a compound file with a class id, the \001Ole and
 * \001CompObj streams, the package and an optional picture stream, then puts a short header in
 * front. isOfficeObjectWeMade accepts a parsed object only when it has no streams beyond these and
 * its ProgID fits the embedded file's extension.
 */
#include "apps/quilvex-editor/question/office_object.h"

#include "core/base/error.h"
#include "ole/ole_format.h"
#include "ole/ole_object.h"
#include "ole/ole_writer.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile-zip.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <QStringList>

#include <cmath>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace qx::editor {

namespace {

// The null check lets a GPtr hold the result of a gsf constructor that failed, so callers can test
// it with ! and still destroy it normally.
struct GObjectUnref {
    void operator()(void* p) const {
        if (p)
            g_object_unref(p);
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// std::call_once runs gsf_init once per process, even when two threads build objects at the same
// moment.
void initGsf() {
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

// Copies the sink's bytes into a QByteArray. Callers read it only after closing the outfile that
// writes into the sink, so whatever that close writes is included.
QByteArray memoryBytes(GsfOutput* sink) {
    return QByteArray(
        reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink))),
        qsizetype(gsf_output_size(sink)));
}

// Creates one stream named `name` under `parent`, writes all of `data` and closes it. Returns
// false if any step fails; the GPtr drops the child after its close.
bool writeChild(GsfOutfile* parent, const char* name, const QByteArray& data) {
    GPtr<GsfOutput> child(gsf_outfile_new_child(parent, name, FALSE));
    return child &&
           gsf_output_write(child.get(), size_t(data.size()),
                            reinterpret_cast<const guint8*>(data.constData())) &&
           gsf_output_close(child.get());
}

// One part of a package: its folder (empty = the root) and name.
struct Part {
    const char* folder;
    const char* name;
    const char* text;
};

// Returns the whole archive or throws Error(Io). A failing part does not stop the others from
// being tried; it only makes the final result fail.
QByteArray writeZip(const std::vector<Part>& parts) {
    initGsf();
    GPtr<GsfOutput> sink(gsf_output_memory_new());
    GError* error = nullptr;
    GPtr<GsfOutfile> zip(gsf_outfile_zip_new(sink.get(), &error));
    if (!zip) {
        if (error)
            g_error_free(error);
        throw Error(Error::Kind::Io, QStringLiteral("Cannot start an Office document"));
    }
    bool ok = true;
    // Folders created so far, keyed by path with a trailing slash, in creation order. A parent is
    // always added before its children, which the reverse close loop below relies on.
    std::vector<std::pair<QByteArray, GPtr<GsfOutfile>>> folders;
    // Returns the outfile for `path`, creating missing levels. For "xl/_rels" after "xl" exists,
    // step "xl" finds "xl/", step "_rels" creates "xl/_rels/" under it, and that folder is
    // returned.
    auto folderOf = [&](const QByteArray& path) -> GsfOutfile* {
        if (path.isEmpty())
            return zip.get();
        GsfOutfile* parent = zip.get();
        QByteArray walked;
        for (const QByteArray& step : path.split('/')) {
            walked += step + '/';
            GsfOutfile* found = nullptr;
            for (auto& [name, dir] : folders) {
                if (name == walked)
                    found = dir.get();
            }
            if (!found) {
                GPtr<GsfOutfile> dir(
                    GSF_OUTFILE(gsf_outfile_new_child(parent, step.constData(), TRUE)));
                found = dir.get();
                folders.emplace_back(walked, std::move(dir));
            }
            parent = found;
        }
        return parent;
    };
    for (const Part& part : parts) {
        GsfOutfile* folder = folderOf(QByteArray(part.folder));
        // writeChild is evaluated before `&& ok`, so parts after a failed one are still written. A
        // null folder skips only this part.
        ok = folder && writeChild(folder, part.name, QByteArray(part.text)) && ok;
    }
    // Folders close deepest first, then the archive.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        ok = gsf_output_close(GSF_OUTPUT(it->second.get())) && ok;
    ok = gsf_output_close(GSF_OUTPUT(zip.get())) && ok;
    if (!ok)
        throw Error(Error::Kind::Io, QStringLiteral("Cannot write an Office document"));
    return memoryBytes(sink.get());
}

// Minimal Word package: content types, the root relationship to word/document.xml, and a body
// holding one empty paragraph.
constexpr char kDocxTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(</Types>)";
constexpr char kDocxRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";
constexpr char kDocxBody[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:body><w:p/></w:body></w:document>)";

// Minimal Excel package: one workbook with a single empty sheet. rId1 links the root to the
// workbook and the workbook to the sheet.
constexpr char kXlsxTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(</Types>)";
constexpr char kXlsxRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";
constexpr char kXlsxWorkbook[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)";
constexpr char kXlsxWorkbookRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(</Relationships>)";
constexpr char kXlsxSheet[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<sheetData/></worksheet>)";

// The classes current Office versions give embedded documents (GUID byte layout).
constexpr guint8 kWordClsid[16] = {0x9B, 0x4C, 0x75, 0xF4, 0xF5, 0x64, 0x40, 0x4B,
                                   0x8A, 0xF4, 0x67, 0x97, 0x32, 0xAC, 0x06, 0x07};
constexpr guint8 kExcelClsid[16] = {0x30, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Appends v as four little-endian bytes, so 0x01020304 becomes 04 03 02 01.
void putU32(QByteArray& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

// Length-prefixed string whose count includes the trailing NUL: "Word" gives 05 00 00 00, then W o
// r d and 00.
void putAnsi(QByteArray& out, const QByteArray& text) {
    putU32(out, uint32_t(text.size() + 1));
    out.append(text);
    out.append('\0');
}

// Builds the \001CompObj stream: three fixed header words, the 16 class-id bytes, the user type, a
// zero clipboard word and the ProgID. The tests read the user type and ProgID back as displayName
// and progId.
QByteArray compObj(const guint8 (&clsid)[16], const QByteArray& userType,
                   const QByteArray& progId) {
    QByteArray out;
    putU32(out, 0xFFFE0001);
    putU32(out, 0x00000A03);
    putU32(out, 0xFFFFFFFF);
    out.append(reinterpret_cast<const char*>(clsid), 16);
    putAnsi(out, userType);
    putU32(out, 0);  // no clipboard format
    putAnsi(out, progId);
    return out;
}

QByteArray oleStream() {
    QByteArray out;
    putU32(out, 0x02000001);  // version
    putU32(out, 0);           // flags: an embedded object
    putU32(out, 0);           // link update option
    putU32(out, 0);           // reserved
    putU32(out, 0);           // no moniker
    return out;
}

// Stream that holds the cached picture. The leading \002 byte is part of the name and has to match
// the entry list in isOfficeObjectWeMade.
constexpr char kPresentationStream[] = "\002OlePres000";

}  // namespace

// Any kind other than Document yields the spreadsheet package. An empty folder puts the part at
// the archive root.
QByteArray emptyOfficePackage(OfficeKind kind) {
    if (kind == OfficeKind::Document) {
        return writeZip({{"", "[Content_Types].xml", kDocxTypes},
                         {"_rels", ".rels", kDocxRels},
                         {"word", "document.xml", kDocxBody}});
    }
    return writeZip({{"", "[Content_Types].xml", kXlsxTypes},
                     {"_rels", ".rels", kXlsxRels},
                     {"xl", "workbook.xml", kXlsxWorkbook},
                     {"xl/_rels", "workbook.xml.rels", kXlsxWorkbookRels},
                     {"xl/worksheets", "sheet1.xml", kXlsxSheet}});
}

// Writes the compound file to memory, then prefixes it with "BDOC", a 32-bit 1 and the 32-bit
// storage size, both little-endian. A 4096-byte storage gives a 4108-byte blob.
QByteArray makeOfficeObjectBlob(OfficeKind kind, const QByteArray& package, const QImage& picture) {
    initGsf();
    const bool word = kind == OfficeKind::Document;
    GPtr<GsfOutput> sink(gsf_output_memory_new());
    GPtr<GsfOutfile> root(gsf_outfile_msole_new(sink.get()));
    if (!root)
        throw Error(Error::Kind::Io, QStringLiteral("Cannot start a compound file"));
    // The root storage gets the same class id that the CompObj stream records, chosen by kind.
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(root.get()), word ? kWordClsid : kExcelClsid);
    bool ok = writeChild(root.get(), "\001Ole", oleStream());
    ok = writeChild(root.get(), "\001CompObj",
                    word ? compObj(kWordClsid, "Microsoft Word Document", "Word.Document.12")
                         : compObj(kExcelClsid, "Microsoft Excel Worksheet", "Excel.Sheet.12")) &&
         ok;
    ok = writeChild(root.get(), "Package", package) && ok;
    if (!picture.isNull())
        ok = writeChild(root.get(), kPresentationStream, presentationStream(picture)) && ok;
    ok = gsf_output_close(GSF_OUTPUT(root.get())) && ok;
    if (!ok)
        throw Error(Error::Kind::Io, QStringLiteral("Cannot write the compound file"));
    // Read only after the root is closed, so the sink holds the finished compound file.
    const QByteArray storage = memoryBytes(sink.get());
    QByteArray blob("BDOC");
    putU32(blob, 1);  // drawn as content
    putU32(blob, uint32_t(storage.size()));
    blob.append(storage);
    return blob;
}

// Makes three checks in order. Every stream name must be one of the four this file writes, so an
// object without a picture still passes. The document must be embedded bytes. The ProgID must pair
// with the extension: Word.Document.12 with .docx, or Excel.Sheet.12 with .xlsx. `kind` may be
// null and is left untouched when the result is false.
bool isOfficeObjectWeMade(const OleObject& object, OfficeKind* kind) {
    const QStringList ours{QStringLiteral("\001Ole"), QStringLiteral("\001CompObj"),
                           QStringLiteral("Package"), QString::fromLatin1(kPresentationStream)};
    for (const QString& entry : object.entries()) {
        if (!ours.contains(entry))
            return false;
    }
    const OleDocument& doc = object.document();
    if (doc.kind != OleDocument::Kind::EmbeddedBytes)
        return false;
    OfficeKind found;
    if (object.progId() == QLatin1String("Word.Document.12") &&
        doc.fileName.endsWith(QLatin1String(".docx")))
        found = OfficeKind::Document;
    else if (object.progId() == QLatin1String("Excel.Sheet.12") &&
             doc.fileName.endsWith(QLatin1String(".xlsx")))
        found = OfficeKind::Spreadsheet;
    else
        return false;
    if (kind)
        *kind = found;
    return true;
}

}  // namespace qx::editor
