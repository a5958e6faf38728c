// libgsf first: GLib's headers use names that Qt's keyword macros would rewrite.
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile-zip.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include "tests/support/ole_fixtures.h"

#include <QUuid>

#include <stdexcept>

namespace qx::testing {

namespace {

// Writes little-endian: the low byte first.
void putU16(QByteArray& out, uint16_t v) {
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void putU32(QByteArray& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

// Length (terminator counted), the bytes, the terminator.
void putAnsi(QByteArray& out, const QByteArray& text) {
    // An empty text is written as a bare zero length, with no terminator byte.
    if (text.isEmpty()) {
        putU32(out, 0);
        return;
    }
    // Example: "Package" (7 bytes) is written as the length 8, the seven bytes, then a NUL.
    putU32(out, uint32_t(text.size() + 1));
    out.append(text);
    out.append('\0');
}

void putUnicode(QByteArray& out, const QString& text) {
    if (text.isEmpty()) {
        putU32(out, 0);
        return;
    }
    // The length counts UTF-16 units plus the terminator. Each unit, and the final zero, takes two
    // bytes.
    putU32(out, uint32_t(text.size() + 1));
    for (QChar c : text) putU16(out, c.unicode());
    putU16(out, 0);
}

// The three leading fields are written little-endian and data4 is written as is, the in-memory
// byte order of a GUID on a little-endian machine.
QByteArray clsidBytes(const QString& text) {
    const QUuid id(text);
    QByteArray out;
    putU32(out, id.data1);
    putU16(out, id.data2);
    putU16(out, id.data3);
    out.append(reinterpret_cast<const char*>(id.data4), 8);
    return out;
}

}  // namespace

// Builds an OLE compound file in memory with libgsf from a flat list of entries. A name with one
// slash, "storage/stream", puts the stream into a child storage of the root.
QByteArray compoundFile(const std::vector<StreamEntry>& streams, const QString& clsid) {
    gsf_init();
    GsfOutput* sink = gsf_output_memory_new();
    GsfOutfile* root = gsf_outfile_msole_new(sink);
    // Without a clsid, the root keeps libgsf's default class id.
    if (!clsid.isEmpty()) {
        const QByteArray id = clsidBytes(clsid);
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(root),
                                       reinterpret_cast<const guint8*>(id.constData()));
    }
    const auto write = [](GsfOutfile* dir, const QByteArray& name, const QByteArray& data) {
        GsfOutput* child = gsf_outfile_new_child(dir, name.constData(), FALSE);
        gsf_output_write(child, size_t(data.size()),
                         reinterpret_cast<const guint8*>(data.constData()));
        gsf_output_close(child);
        g_object_unref(child);
    };
    QList<QByteArray> storages;  // "storage/stream" names: streams of a child storage
    // First pass: root streams are written in list order. Storage names are collected once each,
    // in order of first appearance.
    for (const StreamEntry& entry : streams) {
        const qsizetype slash = entry.name.indexOf('/');
        if (slash < 0)
            write(root, entry.name, entry.data);
        else if (!storages.contains(entry.name.left(slash)))
            storages << entry.name.left(slash);
    }
    // Second pass: each storage is created once, and its streams are written into it under the
    // name after the slash.
    for (const QByteArray& storage : storages) {
        GsfOutput* dir = gsf_outfile_new_child(root, storage.constData(), TRUE);
        for (const StreamEntry& entry : streams) {
            if (entry.name.startsWith(storage + '/'))
                write(GSF_OUTFILE(dir), entry.name.mid(storage.size() + 1), entry.data);
        }
        gsf_output_close(dir);
        g_object_unref(dir);
    }
    // The root is closed only after all children are closed, so the complete file is in the memory
    // sink before its bytes are read.
    gsf_output_close(GSF_OUTPUT(root));
    g_object_unref(root);
    const gsf_off_t size = gsf_output_size(sink);
    QByteArray bytes(
        reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink))),
        qsizetype(size));
    g_object_unref(sink);
    // An empty result is reported by throwing rather than returned.
    if (bytes.isEmpty())
        throw std::runtime_error("libgsf wrote no compound file");
    return bytes;
}

// Writes each entry as a zip member under its full name. Unlike compoundFile, it returns whatever
// bytes the sink holds.
QByteArray zipFile(const std::vector<StreamEntry>& files) {
    gsf_init();
    GsfOutput* sink = gsf_output_memory_new();
    GError* error = nullptr;
    GsfOutfile* zip = gsf_outfile_zip_new(sink, &error);
    if (!zip)
        throw std::runtime_error("libgsf cannot write a zip archive");
    for (const StreamEntry& entry : files) {
        GsfOutput* child = gsf_outfile_new_child(zip, entry.name.constData(), FALSE);
        gsf_output_write(child, size_t(entry.data.size()),
                         reinterpret_cast<const guint8*>(entry.data.constData()));
        gsf_output_close(child);
        g_object_unref(child);
    }
    gsf_output_close(GSF_OUTPUT(zip));
    g_object_unref(zip);
    QByteArray bytes(
        reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink))),
        qsizetype(gsf_output_size(sink)));
    g_object_unref(sink);
    return bytes;
}

// The blob is "BDOC", the aspect, a length, then the storage bytes. statedLength lets a test
// declare a length that differs from the real size.
QByteArray oleBlob(const QByteArray& storage, int32_t aspect,
                   std::optional<uint32_t> statedLength) {
    QByteArray out("BDOC");
    putU32(out, uint32_t(aspect));
    putU32(out, statedLength.value_or(uint32_t(storage.size())));
    out.append(storage);
    return out;
}

// The unicode part is appended only for a non-empty unicodeUserType. Its second string is progId
// widened from Latin-1.
QByteArray compObjStream(const QByteArray& ansiUserType, const QByteArray& progId,
                         const QString& unicodeUserType) {
    QByteArray out;
    putU32(out, 0xFFFE0001);
    putU32(out, 0x00000A03);
    putU32(out, 0xFFFFFFFF);
    out.append(QByteArray(16, '\0'));
    putAnsi(out, ansiUserType);
    putU32(out, 0);  // no clipboard format
    putAnsi(out, progId);
    if (!unicodeUserType.isEmpty()) {
        putU32(out, 0x71B239F4);
        putUnicode(out, unicodeUserType);
        putU32(out, 0);
        putUnicode(out, QString::fromLatin1(progId));
    }
    return out;
}

// Header fields come first, then the picture extent in HIMETRIC, the data length and the data
// itself.
QByteArray presentationStream(uint32_t clipboardFormat, int32_t aspect, QSize himetric,
                              const QByteArray& data) {
    QByteArray out;
    putU32(out, 0xFFFFFFFF);
    putU32(out, clipboardFormat);
    putU32(out, 4);  // no target device
    putU32(out, uint32_t(aspect));
    putU32(out, 0xFFFFFFFF);  // lindex
    putU32(out, 0);           // advise flags
    putU32(out, 0);
    putU32(out, uint32_t(himetric.width()));
    putU32(out, uint32_t(himetric.height()));
    putU32(out, uint32_t(data.size()));
    out.append(data);
    return out;
}

// The whole body is prefixed by its own byte count. The source path appears twice: once
// NUL-terminated, and once with a length that counts its terminator.
QByteArray ole10NativeStream(const QByteArray& label, const QByteArray& sourcePath,
                             const QByteArray& data) {
    QByteArray body;
    putU16(body, 2);
    body.append(label).append('\0');
    body.append(sourcePath).append('\0');
    putU16(body, 0);
    putU16(body, 3);  // an embedded file
    putU32(body, uint32_t(sourcePath.size() + 1));
    body.append(sourcePath).append('\0');
    putU32(body, uint32_t(data.size()));
    body.append(data);
    QByteArray out;
    putU32(out, uint32_t(body.size()));
    return out + body;
}

// The header is followed by the pixel rows in BGR order. Rows run from the bottom row of the image
// up to the top one.
QByteArray dibOf(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    // Each row is padded to a multiple of four bytes. Example: a width of 5 gives 15 bytes, and
    // (15 + 3) & ~3 = 16.
    const int stride = (image.width() * 3 + 3) & ~3;
    QByteArray out;
    putU32(out, 40);
    putU32(out, uint32_t(image.width()));
    putU32(out, uint32_t(image.height()));
    putU16(out, 1);
    putU16(out, 24);
    putU32(out, 0);  // uncompressed
    putU32(out, uint32_t(stride * image.height()));
    putU32(out, 3780);
    putU32(out, 3780);
    putU32(out, 0);
    putU32(out, 0);
    for (int y = image.height() - 1; y >= 0; --y) {
        QByteArray row;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            row.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
        }
        // Fills the padding of each row with zero bytes.
        row.append(QByteArray(stride - row.size(), '\0'));
        out.append(row);
    }
    return out;
}

// Sizes are counted in 16-bit words. The nine header fields take 18 bytes (9 words) and the end
// record takes 6 bytes (3 words), 12 in all.
QByteArray tinyMetafile() {
    QByteArray out;
    putU16(out, 1);       // in memory
    putU16(out, 9);       // header size in words
    putU16(out, 0x0300);  // version
    putU32(out, 12);      // size in words: header 9 + end record 3
    putU16(out, 0);       // objects
    putU32(out, 3);       // largest record in words
    putU16(out, 0);
    putU32(out, 3);  // end record: size 3 words, function 0
    putU16(out, 0);
    return out;
}

// The label also serves as the source path of the embedded file.
QByteArray packageBlob(const QByteArray& label, const QByteArray& data) {
    return oleBlob(compoundFile({{"\001CompObj", compObjStream("Package", "Package")},
                                 {"\001Ole10Native", ole10NativeStream(label, label, data)}},
                                QString::fromLatin1(kPackageClsid)));
}

// Filler streams of 600 and 100 bytes stand where the document's streams would be.
QByteArray wordBlob() {
    return oleBlob(
        compoundFile({{"\001CompObj", compObjStream("Microsoft Word Document", "Word.Document.8")},
                      {"WordDocument", QByteArray(600, 'w')},
                      {"1Table", QByteArray(100, 't')}},
                     QString::fromLatin1(kWordClsid)));
}

// No clsid is given, so the root keeps libgsf's default.
QByteArray dibBlob(const QImage& image, QSize himetric) {
    return oleBlob(
        compoundFile({{"\001CompObj", compObjStream("Bitmap Image", "Paint.Picture")},
                      {"\002OlePres000", presentationStream(8, 1, himetric, dibOf(image))}}));
}

// The presentation holds the smallest metafile that tinyMetafile can write, a header and an end
// record.
QByteArray metafileBlob(QSize himetric) {
    return oleBlob(
        compoundFile({{"\001CompObj", compObjStream("Microsoft Equation 3.0", "Equation.3")},
                      {"\002OlePres000", presentationStream(3, 1, himetric, tinyMetafile())}}));
}

}  // namespace qx::testing
