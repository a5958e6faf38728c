/*
 * Reads and builds the "@LHC" container around an LZHUF stream. decode checks the magic, then the
 * 12-byte header, then passes the bytes after the header to lzhuf::decode with the stored size,
 * and finally compares the CRC-32 of the output with the stored one. header writes the same 12
 * bytes for given data.
 */
#include "core/legacy/lhc_container.h"

#include "core/base/byte_io.h"
#include "core/base/error.h"
#include "core/format/crc32.h"
#include "core/legacy/lzhuf.h"
#include "core/legacy/old_texts.h"

#include <cstring>

namespace qx::lhc {

bool isCompressed(const QByteArray& plain) {
    // The size check comes first, so data shorter than 4 bytes is never read past its end.
    return plain.size() >= 4 && std::memcmp(plain.constData(), kMagic, 4) == 0;
}

QByteArray header(const QByteArray& data) {
    // Magic, then the size and the CRC-32 of the data, 12 bytes in all.
    QByteArray out(kMagic, 4);
    putU32(out, uint32_t(data.size()));
    putU32(out, crc32(data.constData(), size_t(data.size())));
    return out;
}

QByteArray decode(const QByteArray& plain, const QString& what, QByteArray* partial) {
    // Cleared first, so an error thrown before decoding leaves no stale bytes from an earlier
    // call.
    if (partial)
        partial->clear();
    if (!isCompressed(plain)) {
        throw oldtext::error(Error::Kind::Format, oldtext::kNotLzhCompressedId,
                             oldtext::notLzhCompressed(),
                             QStringLiteral("%1: the data does not start with \"@LHC\"").arg(what));
    }
    // The magic is checked before the length, so an "@LHC" prefix of 4 to 11 bytes is a
    // SizeMismatch. For example, 9 bytes gives "ends at offset 9".
    if (plain.size() < kHeaderSize) {
        throw oldtext::error(
            Error::Kind::SizeMismatch, oldtext::kSizeMismatchId, oldtext::sizeMismatch(),
            QStringLiteral("%1: the compressed header ends at offset %2, 12 bytes are needed")
                .arg(what)
                .arg(plain.size()));
    }
    const auto* p = reinterpret_cast<const unsigned char*>(plain.constData());
    // The signed cast makes a stored size above 0x7FFFFFFF negative, which lzhuf::decode refuses.
    const int32_t size = int32_t(loadU32(p + 4));
    const uint32_t storedCrc = loadU32(p + 8);
    // kHeaderSize is passed as the base offset, so offsets in lzhuf messages count from the start
    // of the container.
    QByteArray data = lzhuf::decode(plain.constData() + kHeaderSize, plain.size() - kHeaderSize,
                                    size, kHeaderSize, what, partial);
    const uint32_t crc = crc32(data.constData(), size_t(data.size()));
    if (crc != storedCrc) {
        // On a CRC mismatch, partial receives the complete output, not a prefix.
        if (partial)
            *partial = data;
        throw oldtext::error(Error::Kind::Format, oldtext::kCrcErrorId, oldtext::crcError(),
                             QStringLiteral("%1: the %2 decoded bytes have the CRC-32 %3, the "
                                            "header at offset 8 says %4")
                                 .arg(what)
                                 .arg(data.size())
                                 .arg(crc, 8, 16, QLatin1Char('0'))
                                 .arg(storedCrc, 8, 16, QLatin1Char('0')));
    }
    return data;
}

}  // namespace qx::lhc
