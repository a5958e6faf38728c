// Parsers for the payloads of single streams inside an OLE object's storage: the
// CompObj stream (class names), presentation streams (cached pictures) and the native
// data of a Package. They see only bytes; the storage itself is read by libgsf.

#include "ole/ole_format.h"
#include "ole/ole_object.h"

#include "core/base/byte_io.h"
#include "core/base/codepage.h"
#include "core/base/error.h"

#include <limits>

namespace qx {

namespace {

Error formatError(const ByteReader& r, const QString& text) {
    return Error(Error::Kind::Format, QStringLiteral("%1: %2").arg(r.what(), text));
}

// A stored length of a name or path; anything beyond what such a string can hold is
// damage and is refused before any allocation.
uint32_t checkedLength(ByteReader& r, const char* item) {
    const qsizetype at = r.offset();
    const uint32_t length = r.getU32(item);
    if (length > ole::kMaxStoredString) {
        throw formatError(r, QStringLiteral("%1 at offset %2 claims %3 bytes, more than a "
                                            "name can hold")
                                 .arg(QLatin1String(item))
                                 .arg(at)
                                 .arg(length));
    }
    return length;
}

// Stored strings carry their terminator inside their length.
QByteArray untilZero(const QByteArray& bytes) {
    const qsizetype zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

QString ansiText(const QByteArray& bytes) {
    return CodePage::system().toUnicode(untilZero(bytes));
}

QString unicodeText(const QByteArray& units) {
    QString text;
    text.reserve(units.size() / 2);
    for (qsizetype i = 0; i + 1 < units.size(); i += 2) {
        const auto unit = char16_t(uint8_t(units[i]) | uint8_t(units[i + 1]) << 8);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

// A 32-bit length that counts the terminating zero, then that many bytes.
QString readAnsiString(ByteReader& r, const char* item) {
    const uint32_t length = checkedLength(r, item);
    return ansiText(r.getBytes(length, item));
}

// A 32-bit count of UTF-16 code units, the terminator included, then the units.
QString readUnicodeString(ByteReader& r, const char* item) {
    const uint32_t count = checkedLength(r, item);
    return unicodeText(r.getBytes(qsizetype(count) * 2, item));
}

// A clipboard format field: nothing, a standard format number, or the name of a
// registered format. Returns the number (0 for a name or for nothing).
uint32_t readClipboardFormat(ByteReader& r, bool unicode, QString* name) {
    const uint32_t marker = r.getU32("the clipboard format");
    if (marker == ole::kClipboardNone)
        return 0;
    if (marker == ole::kClipboardStandard || marker == ole::kClipboardStandardMac)
        return r.getU32("the clipboard format number");
    if (marker > ole::kMaxStoredString) {
        throw formatError(
            r, QStringLiteral("the clipboard format name claims %1 characters").arg(marker));
    }
    const char* item = "the clipboard format name";
    const QString text = unicode ? unicodeText(r.getBytes(qsizetype(marker) * 2, item))
                                 : ansiText(r.getBytes(marker, item));
    if (name)
        *name = text;
    return 0;
}

// A zero-terminated ANSI string (the Package's names).
QString readZeroTerminated(ByteReader& r, const char* item) {
    const qsizetype zero = QByteArrayView(r.current(), r.remaining()).indexOf('\0');
    if (zero < 0) {
        throw formatError(r, QStringLiteral("%1 at offset %2 has no terminating zero byte")
                                 .arg(QLatin1String(item))
                                 .arg(r.offset()));
    }
    if (zero > qsizetype(ole::kMaxStoredString)) {
        throw formatError(r, QStringLiteral("%1 at offset %2 is longer than a name can be")
                                 .arg(QLatin1String(item))
                                 .arg(r.offset()));
    }
    const QByteArray bytes = r.getBytes(zero, item);
    r.skip(1, item);
    return ansiText(bytes);
}

int clampedExtent(uint32_t himetric) {
    return himetric > uint32_t(std::numeric_limits<int>::max()) ? 0 : int(himetric);
}

OlePictureFormat pictureFormatOf(uint32_t clipboardFormat) {
    switch (clipboardFormat) {
        case ole::kCfDib:
            return OlePictureFormat::Dib;
        case ole::kCfMetafilePict:
            return OlePictureFormat::Metafile;
        case ole::kCfEnhMetafile:
            return OlePictureFormat::EnhancedMetafile;
        default:
            return OlePictureFormat::Other;
    }
}

}  // namespace

CompObjInfo parseCompObj(const QByteArray& stream) {
    ByteReader r(stream.constData(), stream.size(), QStringLiteral("the CompObj stream"));
    r.skip(ole::kCompObjHeaderSize, "the header");
    CompObjInfo info;
    info.userType = readAnsiString(r, "the user type");
    // Everything after the user type is optional: older writers stop early, so a
    // stream that ends (or breaks) here still names its class.
    try {
        if (r.atEnd())
            return info;
        readClipboardFormat(r, false, nullptr);
        if (r.atEnd())
            return info;
        info.progId = readAnsiString(r, "the ProgID");
        if (r.remaining() < 4 || r.getU32("the Unicode marker") != ole::kCompObjUnicodeMarker)
            return info;
        const QString userType = readUnicodeString(r, "the Unicode user type");
        if (!userType.isEmpty())
            info.userType = userType;
        readClipboardFormat(r, true, nullptr);
        const QString progId = readUnicodeString(r, "the Unicode ProgID");
        if (!progId.isEmpty())
            info.progId = progId;
    } catch (const Error&) {
        // The names read so far stand; the rest of the stream is damaged.
    }
    return info;
}

OlePresentation parsePresentation(const QByteArray& stream) {
    ByteReader r(stream.constData(), stream.size(), QStringLiteral("the presentation stream"));
    OlePresentation p;
    p.clipboardFormat = readClipboardFormat(r, false, &p.formatName);
    p.format =
        p.formatName.isEmpty() ? pictureFormatOf(p.clipboardFormat) : OlePictureFormat::Other;
    const qsizetype deviceAt = r.offset();
    const uint32_t deviceSize = r.getU32("the target device size");
    if (deviceSize < 4) {
        throw formatError(r, QStringLiteral("the target device size at offset %1 is %2; it "
                                            "counts its own 4 bytes and cannot be less")
                                 .arg(deviceAt)
                                 .arg(deviceSize));
    }
    r.skip(qsizetype(deviceSize) - 4, "the target device");
    p.aspect = int32_t(r.getU32("the aspect"));
    r.skip(4 + 4 + 4, "the lindex, advise flags and reserved fields");
    const uint32_t width = r.getU32("the width");
    const uint32_t height = r.getU32("the height");
    p.extentHimetric = QSize(clampedExtent(width), clampedExtent(height));
    const uint32_t size = r.getU32("the data size");
    p.data = r.getBytes(qsizetype(size), "the picture data");
    return p;
}

PackagedFile parseOle10Native(const QByteArray& stream) {
    ByteReader outer(stream.constData(), stream.size(), QStringLiteral("the Ole10Native stream"));
    const uint32_t total = outer.getU32("the native data size");
    outer.need(qsizetype(total), "the native data");
    // The package's fields stay within the size the stream states.
    ByteReader r(outer.current(), qsizetype(total), outer.what(), outer.offset());
    PackagedFile file;
    r.skip(2, "the package type");
    file.label = readZeroTerminated(r, "the label");
    file.sourcePath = readZeroTerminated(r, "the source path");
    r.skip(2, "the flags");
    const uint16_t kind = r.getU16("the packaged object kind");
    if (kind != ole::kPackageEmbeddedFile) {
        throw formatError(r, QStringLiteral("the package holds a link or a command (kind %1), "
                                            "not an embedded file")
                                 .arg(kind));
    }
    const uint32_t tempLength = checkedLength(r, "the temporary path");
    r.skip(qsizetype(tempLength), "the temporary path");
    const uint32_t dataSize = r.getU32("the file size");
    file.data = r.getBytes(qsizetype(dataSize), "the file data");

    // Newer packagers add the names again in UTF-16 (temporary path, label, source
    // path): they survive any code page, so they win when they are readable.
    try {
        if (r.remaining() < 4)
            return file;
        readUnicodeString(r, "the Unicode temporary path");
        const QString label = readUnicodeString(r, "the Unicode label");
        const QString source = readUnicodeString(r, "the Unicode source path");
        if (!label.isEmpty())
            file.label = label;
        if (!source.isEmpty())
            file.sourcePath = source;
    } catch (const Error&) {
        // Not there or damaged: the ANSI names stand.
    }
    return file;
}

QString clsidToString(const unsigned char* b) {
    const uint32_t data1 = loadU32(b);
    const auto data2 = uint16_t(b[4] | b[5] << 8);
    const auto data3 = uint16_t(b[6] | b[7] << 8);
    QString text = QStringLiteral("{%1-%2-%3-")
                       .arg(data1, 8, 16, QLatin1Char('0'))
                       .arg(data2, 4, 16, QLatin1Char('0'))
                       .arg(data3, 4, 16, QLatin1Char('0'));
    for (int i = 8; i < 16; ++i) {
        if (i == 10)
            text += u'-';
        text += QStringLiteral("%1").arg(b[i], 2, 16, QLatin1Char('0'));
    }
    text += u'}';
    return text.toUpper();
}

}  // namespace qx
