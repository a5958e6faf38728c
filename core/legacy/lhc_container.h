#pragma once
// The compressed container of the old test databases, found inside their cipher
// container. All integers little-endian:
//   0  4  magic "@LHC"
//   4  4  U, the size of the uncompressed data (signed 32-bit)
//   8  4  CRC-32 of the uncompressed data (the standard one)
//   12 .. the LZHUF bit stream (lzhuf.h)

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace qx::lhc {

inline constexpr char kMagic[4] = {'@', 'L', 'H', 'C'};
inline constexpr qsizetype kHeaderSize = 12;

// True when `plain` starts with the magic.
bool isCompressed(const QByteArray& plain);

// Decodes the container into its U bytes. Errors (Error, with the Converter's text id
// and the English text first, then what and where):
//   no magic                                    Format, "Not LZH Compressed !"
//   header cut short, negative U, a bit stream
//   that ends early or a copy past U            SizeMismatch, "Decompression Error: Size Mismatch
//   !" CRC-32 of the output differs                Format, "CRC Decompression Error !" no memory
//   for the decoder                   Resources
// `what` names the file. On a throw, `partial` (when given) receives what was decoded.
QByteArray decode(const QByteArray& plain, const QString& what, QByteArray* partial = nullptr);

// Builds the 12-byte header for `data` (for tools that write such containers).
QByteArray header(const QByteArray& data);

}  // namespace qx::lhc
