/*
 * Escapes control and layout-changing characters one UTF-16 code unit at a time through
 * appendEscaped. The bounded overload stops at the first code unit whose escaped form would pass
 * the limit, and names how many input characters it left out.
 */
#include "core/base/text_escape.h"

namespace qx {

namespace {

bool changesLayout(char16_t c) {
    return c == 0x2028 || c == 0x2029 || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Uppercase hexadecimal padded with zeros on the left: 0x1B with 2 digits gives "1B", and 0x202E
// with 4 gives "202E".
QString hex(uint value, int digits) {
    return QString::number(value, 16).toUpper().rightJustified(digits, u'0');
}

// Appends the escaped form of `c` to `out`.
void appendEscaped(QString& out, QChar qc) {
    const char16_t c = qc.unicode();
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        out += QStringLiteral("\\x") + hex(c, 2);
    else if (changesLayout(c))
        out += QStringLiteral("\\u") + hex(c, 4);
    else
        out += qc;
}

}  // namespace

QString escapeControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) appendEscaped(out, c);
    return out;
}

QString escapeControls(const QString& text, qsizetype maxLength) {
    QString out;
    out.reserve(std::min(text.size(), maxLength));
    qsizetype used = 0;
    for (; used < text.size(); ++used) {
        const qsizetype before = out.size();
        appendEscaped(out, text[used]);
        // The limit counts output characters, so an escape that would pass it is removed whole
        // rather than split. The suffix added afterwards is not counted in the limit.
        if (out.size() > maxLength) {
            out.truncate(before);
            break;
        }
    }
    if (used < text.size())
        out += QStringLiteral("... (%1 more characters)").arg(text.size() - used);
    return out;
}

}  // namespace qx
