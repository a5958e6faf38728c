// Device-independent bitmaps of the bitmap records: a BMP file without its 14-byte file
// header. The header's one piece of information, where the pixels start, follows from
// the info header and its colour table; Qt's BMP reader does the rest.

#include "metafile/metafile_player.h"

#include "core/base/byte_io.h"

#include <cstdlib>
#include <limits>

namespace qx::metafile {

namespace {

quint32 u32(const QByteArray& d, qsizetype at) {
    return loadU32(reinterpret_cast<const unsigned char*>(d.constData() + at));
}
quint16 u16(const QByteArray& d, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(d.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

}  // namespace

QImage decodeDib(const QByteArray& dib, qint64 maxPixels, qsizetype bitsOffset) {
    if (dib.size() < 12)
        return {};
    const quint32 headerSize = u32(dib, 0);
    qint64 width = 0;
    qint64 height = 0;
    int bits = 0;
    quint32 compression = 0;
    qint64 colours = 0;
    if (headerSize == 12) {
        width = u16(dib, 4);
        height = u16(dib, 6);
        bits = u16(dib, 10);
        colours = bits <= 8 ? (qint64(1) << bits) : 0;
        colours *= 3;  // core colour entries are three bytes
    } else if (headerSize >= 40 && headerSize <= 124 && dib.size() >= 40) {
        const auto w = qint32(u32(dib, 4));
        const auto h = qint32(u32(dib, 8));
        if (w == std::numeric_limits<qint32>::min() || h == std::numeric_limits<qint32>::min())
            return {};
        width = std::abs(qint64(w));
        height = std::abs(qint64(h));
        bits = u16(dib, 14);
        compression = u32(dib, 16);
        const quint32 used = u32(dib, 32);
        if (used > 256 && bits <= 8)
            return {};
        colours = used ? qint64(used) : (bits <= 8 ? qint64(1) << bits : 0);
        if (used > 65536)
            return {};
        colours *= 4;
        if (headerSize == 40 && compression == 3)
            colours += 12;
        if (headerSize == 40 && compression == 6)
            colours += 16;
    } else {
        return {};
    }
    if (width <= 0 || height <= 0 || width * height > maxPixels)
        return {};
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return {};
    qint64 offset = qint64(headerSize) + colours;
    if (bitsOffset >= 0) {
        if (bitsOffset < qint64(headerSize))
            return {};
        offset = bitsOffset;
    }
    if (offset > dib.size())
        return {};
    if (compression == 0 || compression == 3) {
        const qint64 stride = (width * bits + 31) / 32 * 4;
        if (stride * height > dib.size() - offset)
            return {};
    } else if (compression != 1 && compression != 2) {
        return {};  // JPEG or PNG inside a DIB is for printers only
    }
    QByteArray file;
    file.reserve(14 + dib.size());
    file.append("BM", 2);
    putU32(file, quint32(14 + dib.size()));
    putU32(file, 0);
    putU32(file, quint32(14 + offset));
    file.append(dib);
    QImage image;
    if (!image.loadFromData(file, "BMP"))
        return {};
    return image;
}

}  // namespace qx::metafile
