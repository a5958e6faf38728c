/*
 * Turns an OLE presentation's cached picture into a QImage and works out its on-screen size. For a
 * DIB, dibLayout reads the header to find the pixel size and where the bits begin, and refuses
 * sizes or offsets that the bytes cannot back. bmpFromDib then adds a BMP file header pointing at
 * those bits, so QImage can decode the result. Metafile presentations must be recognised by the
 * metafile player and are rendered at a bounded size. presentationPixelSize tries the stored
 * HIMETRIC extent first, then the DIB header, then the metafile's natural size, and
 * presentationImage uses it when no size is given.
 */
#include "ole/ole_picture.h"

#include "ole/ole_format.h"

#include "core/base/byte_io.h"
#include "core/base/error.h"
#include "metafile/metafile.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace qx {

namespace {

constexpr int kBmpFileHeaderSize = 14;
constexpr int kCoreHeaderSize = 12;  // BITMAPCOREHEADER (OS/2 1.x)
constexpr int kInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;
constexpr uint32_t kMaxColours = 256;   // a colour table never needs more entries
constexpr int kMaxSide = 16384;         // pixels; a cached picture is never that large
// Applies to both sides of a metafile rendering in presentationImage; it does not apply to DIBs.
constexpr int kMaxMetafileSide = 2048;  // a metafile drawn larger is scaled as an image

// What dibLayout learns from a DIB header: the absolute pixel size (a top-down bitmap's negative
// height is counted as positive) and the byte offset of the bits from the start of the DIB.
struct DibLayout {
    QSize pixels;
    qsizetype bitsOffset = 0;  // where the pixel bits start within the DIB
};

// Reads and validates the header without decoding any pixels. It throws Error(Format) for an
// unknown header size, more than 256 colours, a side above kMaxSide, a header plus colour table
// longer than the bytes, or uncompressed rows that do not all fit.
DibLayout dibLayout(const QByteArray& dib) {
    ByteReader r(dib.constData(), dib.size(), QStringLiteral("the presentation's bitmap"));
    const uint32_t headerSize = r.getU32("the header size");
    DibLayout layout;
    qsizetype colourBytes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    if (headerSize == kCoreHeaderSize) {
        const uint16_t width = r.getU16("the width");
        const uint16_t height = r.getU16("the height");
        r.skip(2, "the planes");
        bitCount = r.getU16("the bit count");
        layout.pixels = QSize(width, height);
        // A core header's colour table has 2^bitCount three-byte entries; for example, 4 bits
        // gives 16 entries, which is 48 bytes. Above 8 bits there is no table.
        if (bitCount <= 8)
            colourBytes = qsizetype(3) << bitCount;
    } else if (headerSize >= kInfoHeaderSize && headerSize <= 124) {
        const auto width = int32_t(r.getU32("the width"));
        const auto height = int32_t(r.getU32("the height"));
        r.skip(2, "the planes");
        bitCount = r.getU16("the bit count");
        compression = r.getU32("the compression");
        r.skip(12, "the image size and resolution");
        uint32_t colours = r.getU32("the colours used");
        // A count of zero means the full table for the bit depth, for example 1 << 8 = 256 entries
        // for 8 bits; deeper bitmaps with a zero count get no table.
        if (colours == 0 && bitCount <= 8)
            colours = 1u << bitCount;
        if (colours > kMaxColours) {
            throw Error(Error::Kind::Format,
                        QStringLiteral("the presentation's bitmap claims %1 colours").arg(colours));
        }
        colourBytes = qsizetype(colours) * 4;
        // A plain info header is followed by its colour masks; later headers hold them.
        if (headerSize == kInfoHeaderSize && compression == kBiBitfields)
            colourBytes += 12;
        if (headerSize == kInfoHeaderSize && compression == kBiAlphaBitfields)
            colourBytes += 16;
        // std::abs of INT32_MIN overflows, so that value is refused before the sign is dropped; a
        // negative height marks a top-down bitmap.
        if (width == std::numeric_limits<int32_t>::min() ||
            height == std::numeric_limits<int32_t>::min()) {
            throw Error(Error::Kind::Format,
                        QStringLiteral("the presentation's bitmap has an impossible size"));
        }
        layout.pixels = QSize(std::abs(width), std::abs(height));
    } else {
        throw Error(Error::Kind::Format,
                    QStringLiteral("the presentation's bitmap has an unknown header size %1")
                        .arg(headerSize));
    }
    // The bits follow the header and the colour table: a 40-byte header with 256 four-byte colours
    // puts them at 40 + 1024 = 1064.
    layout.bitsOffset = qsizetype(headerSize) + colourBytes;
    if (layout.pixels.width() > kMaxSide || layout.pixels.height() > kMaxSide) {
        throw Error(Error::Kind::Format,
                    QStringLiteral("the presentation's bitmap claims %1 x %2 pixels")
                        .arg(layout.pixels.width())
                        .arg(layout.pixels.height()));
    }
    if (layout.bitsOffset > dib.size()) {
        throw Error(Error::Kind::Format,
                    QStringLiteral("the presentation's bitmap header and colours need %1 bytes, "
                                   "the bitmap holds %2")
                        .arg(layout.bitsOffset)
                        .arg(dib.size()));
    }
    // Uncompressed rows (padded to 4 bytes) must all be there; compressed bitmaps are
    // checked by the decoder.
    if (compression == kBiRgb || compression == kBiBitfields || compression == kBiAlphaBitfields) {
        // Each row is rounded up to a whole 32-bit word: 10 pixels at 24 bits is 240 bits, and
        // (240 + 31) / 32 * 4 = 32 bytes. qint64 keeps width times bitCount times height from
        // overflowing int.
        const qint64 stride = (qint64(layout.pixels.width()) * bitCount + 31) / 32 * 4;
        const qint64 needed = stride * layout.pixels.height();
        // The right-hand side cannot be negative, because the check above already ensured
        // bitsOffset fits within the DIB.
        if (needed > dib.size() - layout.bitsOffset) {
            throw Error(Error::Kind::Format,
                        QStringLiteral("the presentation's bitmap needs %1 bytes of pixels, it "
                                       "holds %2")
                            .arg(needed)
                            .arg(dib.size() - layout.bitsOffset));
        }
    }
    return layout;
}

int himetricToPixels(int himetric, double dpi) {
    // HIMETRIC counts hundredths of a millimetre; the value is scaled by dpi per inch of those
    // units and rounded to the nearest pixel.
    return int(std::lround(himetric * dpi / ole::kHimetricPerInch));
}

}  // namespace

// Adds the 14-byte BMP file header: the "BM" signature, the total file size, two zero reserved
// fields, and the bits' offset from the file start (14 plus the DIB's own offset). It throws
// whenever dibLayout refuses the DIB, so QImage never receives an offset the header contradicts.
QByteArray bmpFromDib(const QByteArray& dib) {
    const DibLayout layout = dibLayout(dib);
    QByteArray bmp;
    bmp.reserve(kBmpFileHeaderSize + dib.size());
    bmp.append("BM", 2);
    putU32(bmp, uint32_t(kBmpFileHeaderSize + dib.size()));
    putU32(bmp, 0);  // two reserved 16-bit fields
    putU32(bmp, uint32_t(kBmpFileHeaderSize + layout.bitsOffset));
    bmp.append(dib);
    return bmp;
}

// Swallows dibLayout's errors and returns an invalid QSize, letting callers fall back to another
// source for the size.
QSize dibPixelSize(const QByteArray& dib) {
    try {
        return dibLayout(dib).pixels;
    } catch (const Error&) {
        return {};
    }
}

// A metafile format tag is not enough on its own; the player must also recognise the bytes.
bool isMetafilePresentation(const OlePresentation& presentation) {
    return (presentation.format == OlePictureFormat::Metafile ||
            presentation.format == OlePictureFormat::EnhancedMetafile) &&
           metafile::detect(presentation.data) != metafile::Kind::Unknown;
}

bool canDrawPresentation(const OlePresentation& presentation) {
    return presentation.format == OlePictureFormat::Dib || isMetafilePresentation(presentation);
}

// A metafile is rendered at the requested size, else the presentation's pixel size, else 120 x 80,
// and never larger than kMaxMetafileSide per side. A DIB is decoded at its own pixels, and `size`
// is ignored for it.
QImage presentationImage(const OlePresentation& presentation, QSize size) {
    if (isMetafilePresentation(presentation)) {
        if (!size.isValid() || size.isEmpty())
            size = presentationPixelSize(presentation);
        if (!size.isValid() || size.isEmpty())
            size = QSize(120, 80);
        // boundedTo clamps each side separately, so 4000 x 1000 becomes 2048 x 1000 and the aspect
        // ratio changes.
        size = size.boundedTo(QSize(kMaxMetafileSide, kMaxMetafileSide));
        metafile::Report report;
        const QImage image = metafile::renderImage(presentation.data, size, &report);
        if (image.isNull()) {
            throw Error(Error::Kind::Format,
                        QStringLiteral("the presentation's metafile cannot be drawn (%1)")
                            .arg(report.problem));
        }
        return image;
    }
    // Past the metafile branch only Dib passes, so any other format, or a metafile the player did
    // not recognise, is refused here.
    if (!canDrawPresentation(presentation)) {
        throw Error(Error::Kind::Format,
                    QStringLiteral("the presentation is not a bitmap and cannot be drawn here"));
    }
    const QImage image = QImage::fromData(bmpFromDib(presentation.data), "BMP");
    if (image.isNull()) {
        throw Error(Error::Kind::Format,
                    QStringLiteral("the presentation's bitmap cannot be decoded"));
    }
    return image;
}

QSize presentationPixelSize(const OlePresentation& presentation, double dpi) {
    // A stored extent is used only when both sides are positive; otherwise the picture's own data
    // is asked, and an invalid size is returned when nothing gives one.
    const QSize extent = presentation.extentHimetric;
    if (extent.width() > 0 && extent.height() > 0)
        return {himetricToPixels(extent.width(), dpi), himetricToPixels(extent.height(), dpi)};
    if (presentation.format == OlePictureFormat::Dib) {
        const QSize pixels = dibPixelSize(presentation.data);
        if (pixels.width() > 0 && pixels.height() > 0)
            return pixels;
    }
    if (isMetafilePresentation(presentation)) {
        const QSizeF natural = metafile::naturalSize(presentation.data, dpi);
        // A natural size under one pixel on either side counts as unknown; toSize rounds the rest.
        if (natural.width() >= 1 && natural.height() >= 1)
            return natural.toSize();
    }
    return {};
}

}  // namespace qx
