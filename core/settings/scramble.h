#pragma once
// Scrambling of the default passwords kept in the configuration. Byte i (1-based)
// of the text's code-page bytes is XORed with (k + i) mod 256, k being the low byte
// of the root filesystem's id; applying it twice gives the text back. The value is
// tied to the machine: it hides a password from a casual look, it is no cipher.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace qx {

inline constexpr uint8_t kScrambleFallbackKey = 0x5A;  // when the filesystem id cannot be read

// Low byte of the filesystem id of "/", or the fallback.
uint8_t scrambleKey();

QByteArray Scramble(const QByteArray& bytes, uint8_t key);
// Text form: through the process code page, with this machine's key.
QString Scramble(const QString& text);

}  // namespace qx
