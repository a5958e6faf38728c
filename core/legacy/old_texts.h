#pragma once
// The English of the Converter's error texts that the core's errors carry, with their
// text ids, for messages made without a language manager (qxtool, logs). A window shows
// the text of the error's id in its own language and the detail after it.

#include "core/base/error.h"
#include "strings/ids/text_ids.h"

#include <QString>

namespace qx::oldtext {

inline constexpr TextId kNotLzhCompressedId = ids::converter::NotLzhCompressed;
inline constexpr TextId kSizeMismatchId = ids::converter::SizeMismatch;
inline constexpr TextId kCrcErrorId = ids::converter::CrcError;
inline constexpr TextId kNoDictionaryMemoryId = ids::converter::NoDictionaryMemory;
inline constexpr TextId kOldFileDamagedId = ids::converter::OldFileDamaged;

inline QString notLzhCompressed() {
    return QStringLiteral("Not LZH Compressed !");
}
inline QString sizeMismatch() {
    return QStringLiteral("Decompression Error: Size Mismatch !");
}
inline QString crcError() {
    return QStringLiteral("CRC Decompression Error !");
}
inline QString noDictionaryMemory() {
    return QStringLiteral("LZH : Cannot get memory for dictionary tables");
}
inline QString oldFileDamaged() {
    return QStringLiteral("The old test database is damaged: ");
}

// An error of the old format: the English text, then `detail` (what and where), which
// is also the error's one argument so that a window can put it after the text of `id`
// in its own language.
inline Error error(Error::Kind kind, TextId id, const QString& text, const QString& detail) {
    return Error(kind, text + QLatin1Char(' ') + detail, id, {detail});
}

}  // namespace qx::oldtext
