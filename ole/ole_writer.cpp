// libgsf first: GLib's headers use names that Qt's keyword macros would rewrite.
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include "ole/ole_writer.h"

#include "ole/ole_format.h"

#include "core/base/byte_io.h"
#include "core/base/codepage.h"
#include "core/base/error.h"

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace qx {

namespace {

// Deleter for libgsf objects held in unique_ptr. It skips null, so a failed constructor result can
// be held and then tested.
struct GObjectUnref {
    void operator()(void* object) const {
        if (object)
            g_object_unref(object);
    }
};

// The Package CLSID {0003000C-0000-0000-C000-000000000046} as stored.
constexpr unsigned char kPackageClsidBytes[16] = {0x0C, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                  0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr uint32_t kOleStreamVersion = 0x02000001;
constexpr uint32_t kCompObjReserved = 0xFFFE0001;
constexpr uint32_t kCompObjVersion = 0x00000A03;
constexpr uint16_t kPackageType = 2;

// Encodes in the system code page for the single-byte copies of the names; characters it lacks are
// carried by the UTF-16 copies written alongside.
QByteArray ansi(const QString& text) {
    return CodePage::system().fromUnicode(text);
}

// Length-prefixed and NUL-terminated, with the length counting the terminator: "Package" is stored
// as 8 followed by eight bytes.
void putAnsiString(QByteArray& out, const QByteArray& text) {
    putU32(out, uint32_t(text.size() + 1));
    out.append(text).append('\0');
}

// Same layout in UTF-16: the count is in code units including the terminator, so a character
// outside the basic plane counts as two.
void putUnicodeString(QByteArray& out, const QString& text) {
    putU32(out, uint32_t(text.size() + 1));
    for (QChar c : text) putU16(out, c.unicode());
    putU16(out, 0);
}

// The \001Ole stream is a version word followed by four zero words, 20 bytes in all.
QByteArray oleStream() {
    QByteArray out;
    putU32(out, kOleStreamVersion);
    for (int i = 0; i < 4; ++i) putU32(out, 0);  // flags, update option, reserved, moniker size
    return out;
}

// Names the object Package. A header with the package class id comes first, then the user type and
// ProgID as code-page strings with a clipboard word between them, then a marker and the same two
// names in UTF-16 with a clipboard word between them.
QByteArray compObjStream() {
    const QString name = QStringLiteral("Package");
    QByteArray out;
    putU32(out, kCompObjReserved);
    putU32(out, kCompObjVersion);
    putU32(out, 0xFFFFFFFF);
    out.append(reinterpret_cast<const char*>(kPackageClsidBytes), 16);
    putAnsiString(out, ansi(name));  // user type
    putU32(out, ole::kClipboardNone);
    putAnsiString(out, ansi(name));  // ProgID
    putU32(out, ole::kCompObjUnicodeMarker);
    putUnicodeString(out, name);
    putU32(out, ole::kClipboardNone);
    putUnicodeString(out, name);
    return out;
}

// The native stream is a 32-bit size prefix over a body. The body holds the type, the name as
// label and as source path, flags, the embedded-file kind, the name as a length-prefixed temporary
// path, and the data with its 32-bit length. It ends with three UTF-16 copies of the name.
QByteArray nativeStream(const QString& name, const QByteArray& data) {
    const QByteArray ansiName = ansi(name);
    QByteArray body;
    putU16(body, kPackageType);
    body.append(ansiName).append('\0');  // label
    body.append(ansiName).append('\0');  // source path
    putU16(body, 0);                     // flags
    putU16(body, ole::kPackageEmbeddedFile);
    putAnsiString(body, ansiName);  // temporary path
    putU32(body, uint32_t(data.size()));
    body.append(data);
    // The names again in UTF-16, for characters the code page does not have.
    for (int i = 0; i < 3; ++i) {
        // Unlike putUnicodeString, these copies carry no terminator and their count excludes one.
        putU32(body, uint32_t(name.size()));
        for (QChar c : name) putU16(body, c.unicode());
    }
    QByteArray out;
    // The prefix counts only the body. For 3 data bytes and a 5-character name whose code-page
    // form is 5 bytes, the body is 2+6+6+2+2+10+4+3+3×(4+10) = 77 bytes.
    putU32(out, uint32_t(body.size()));
    return out + body;
}

QByteArray writeCompoundFile(const std::vector<std::pair<const char*, QByteArray>>& streams) {
    // gsf_init runs exactly once per process, even when several threads write packages.
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
    // root writes into sink. Because unique_ptrs are destroyed in reverse order, root is released
    // before the memory output it writes to.
    std::unique_ptr<GsfOutput, GObjectUnref> sink(gsf_output_memory_new());
    std::unique_ptr<GsfOutfile, GObjectUnref> root(gsf_outfile_msole_new(sink.get()));
    if (!root)
        throw Error(Error::Kind::Io, QStringLiteral("Cannot start a compound file"));
    // The root storage carries the same package class id that CompObj names.
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(root.get()), kPackageClsidBytes);
    bool ok = true;
    for (const auto& [name, data] : streams) {
        std::unique_ptr<GsfOutput, GObjectUnref> child(
            gsf_outfile_new_child(root.get(), name, FALSE));
        // ok comes last in the conjunction, so an earlier stream's failure does not skip writing
        // and closing the later ones; it only keeps the result false.
        ok = child &&
             gsf_output_write(child.get(), size_t(data.size()),
                              reinterpret_cast<const guint8*>(data.constData())) &&
             gsf_output_close(child.get()) && ok;
    }
    // Closing the root flushes the directory into the memory output; only after this do the sink's
    // bytes form a complete compound file.
    ok = gsf_output_close(GSF_OUTPUT(root.get())) && ok;
    if (!ok)
        throw Error(Error::Kind::Io, QStringLiteral("Cannot write the compound file"));
    // The bytes are copied into the QByteArray before sink is released on return.
    const gsf_off_t size = gsf_output_size(sink.get());
    return QByteArray(
        reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()))),
        qsizetype(size));
}

}  // namespace

QByteArray presentationStream(const QImage& picture) {
    QImage shown = picture;
    // Only pictures wider or taller than the limit are scaled. The extent below still uses the
    // original picture, so a 3000 by 1500 image is stored as 1024 by 512 pixels with an extent for
    // 3000 by 1500.
    if (shown.width() > kMaxPresentationSide || shown.height() > kMaxPresentationSide)
        shown = shown.scaled(kMaxPresentationSide, kMaxPresentationSide, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    const QByteArray dib = dibFromImage(shown);
    // The extent is the picture's own size on a 96-dpi screen, in 0.01 mm.
    const auto himetric = [](int pixels) {
        // With 2540 hundredths of a millimetre per inch, 96 pixels give 2540 and 5 pixels give
        // lround(132.29) = 132.
        return uint32_t(std::lround(pixels * ole::kHimetricPerInch / 96.0));
    };
    QByteArray out;
    putU32(out, ole::kClipboardStandard);
    putU32(out, ole::kCfDib);
    putU32(out, 4);  // no target device
    putU32(out, uint32_t(ole::kAspectContent));
    putU32(out, 0xFFFFFFFF);  // lindex: the whole object
    putU32(out, 0);           // advise flags
    putU32(out, 0);           // reserved
    putU32(out, himetric(picture.width()));
    putU32(out, himetric(picture.height()));
    putU32(out, uint32_t(dib.size()));
    out.append(dib);
    return out;
}

QByteArray dibFromImage(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    // Rows are padded to a multiple of four bytes: a 5-pixel row has 15 colour bytes and a stride
    // of 16.
    const int stride = (image.width() * 3 + 3) & ~3;
    QByteArray out;
    out.reserve(40 + qsizetype(stride) * image.height());
    putU32(out, 40);
    putU32(out, uint32_t(image.width()));
    putU32(out, uint32_t(image.height()));  // positive: rows run bottom-up
    putU16(out, 1);
    putU16(out, 24);
    putU32(out, 0);  // uncompressed
    putU32(out, uint32_t(stride * image.height()));
    putU32(out, 3780);  // 96 dpi in pixels per metre
    putU32(out, 3780);
    putU32(out, 0);
    putU32(out, 0);
    QByteArray row(stride, '\0');
    // Scan lines go from the bottom up to match the positive height. The padding bytes of row stay
    // zero because only the first 3×width bytes are ever overwritten.
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto* rgb = reinterpret_cast<const unsigned char*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {  // DIBs keep blue, green, red
            row[3 * x] = char(rgb[3 * x + 2]);
            row[3 * x + 1] = char(rgb[3 * x + 1]);
            row[3 * x + 2] = char(rgb[3 * x]);
        }
        out.append(row);
    }
    return out;
}

QByteArray makePackageBlob(const QString& fileName, const QByteArray& data, const QImage& picture) {
    // Headroom for the names and headers inside the 32-bit sizes of the streams.
    constexpr qsizetype kMaxPackagedFile = std::numeric_limits<int32_t>::max() - 1024 * 1024;
    // The limit leaves 1 MiB below the largest signed 32-bit size, so the 32-bit size fields still
    // hold the data plus names and headers.
    if (data.size() > kMaxPackagedFile) {
        throw Error(Error::Kind::Value,
                    QStringLiteral("The file \"%1\" is too large to be embedded").arg(fileName));
    }
    // Keeps what follows the last slash of either kind; with neither present, both searches give
    // -1 and mid(0) keeps the whole name.
    const qsizetype cut = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    const QString name = fileName.mid(cut + 1);
    std::vector<std::pair<const char*, QByteArray>> streams = {
        {"\001Ole", oleStream()},
        {ole::kCompObjStream, compObjStream()},
        {ole::kOle10NativeStream, nativeStream(name, data)},
    };
    // The presentation stream is added only when a picture is given, so a plain file's package has
    // no cached presentation.
    if (!picture.isNull())
        streams.emplace_back("\002OlePres000", presentationStream(picture));
    const QByteArray storage = writeCompoundFile(streams);

    // The blob is the four-byte signature, the aspect word and the storage size, followed by the
    // compound file itself.
    QByteArray blob;
    blob.reserve(ole::kHeaderSize + storage.size());
    blob.append(ole::kSignature, 4);
    putU32(blob, uint32_t(ole::kAspectContent));
    putU32(blob, uint32_t(storage.size()));
    blob.append(storage);
    return blob;
}

}  // namespace qx
