/*
 * XORs bytes with a sequence that starts from a per-machine key taken from the root filesystem id.
 * The text form converts through the system code page before and after the byte form.
 */
#include "core/settings/scramble.h"

#include "core/base/codepage.h"

#include <sys/statvfs.h>

namespace qx {

uint8_t scrambleKey() {
    struct statvfs st {};
    if (::statvfs("/", &st) != 0)
        return kScrambleFallbackKey;
    return uint8_t(st.f_fsid & 0xFF);
}

QByteArray Scramble(const QByteArray& bytes, uint8_t key) {
    QByteArray out = bytes;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // i counts from 0, so the first byte uses key + 1: with key 0xFE, three zero bytes become
        // FF, 00, 01.
        out[i] = char(uint8_t(out[i]) ^ uint8_t((key + i + 1) & 0xFF));
    }
    return out;
}

QString Scramble(const QString& text) {
    const CodePage& cp = CodePage::system();
    return cp.toUnicode(Scramble(cp.fromUnicode(text), scrambleKey()));
}

}  // namespace qx
