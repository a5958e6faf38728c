/*
 * Reads a password from a file through readWholeFile with a 64 KiB limit, or byte by byte from a
 * stream. Both paths end in firstLine, which cuts at the first line end and decodes the bytes with
 * the local 8-bit encoding.
 */
#include "core/base/secret_input.h"

#include "core/base/error.h"
#include "core/base/file_io.h"

#include <QByteArray>

namespace qx {

namespace {

constexpr qint64 kMaxSecretSize = 64 * 1024;

QString firstLine(QByteArray bytes) {
    const qsizetype end = bytes.indexOf('\n');
    if (end >= 0)
        bytes.truncate(end);
    // Only a carriage return right before the cut is dropped, so a CRLF line end gives the same
    // password as LF: "pw\r\n" becomes "pw".
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    return QString::fromLocal8Bit(bytes);
}

}  // namespace

QString readPasswordFile(const QString& path) {
    ReadLimits limits;
    limits.maxSize = kMaxSecretSize;
    return firstLine(readWholeFile(path, limits));
}

QString readPasswordLine(std::FILE* in) {
    QByteArray line;
    for (int c = std::fgetc(in); c != EOF && c != '\n'; c = std::fgetc(in)) {
        // Checked before a byte is added, so a line of exactly 64 KiB is accepted and only the
        // byte after it throws.
        if (line.size() >= kMaxSecretSize) {
            throw Error(Error::Kind::Format,
                        QStringLiteral("The password on the standard input is longer than %1 bytes")
                            .arg(kMaxSecretSize));
        }
        line += char(c);
    }
    // A read error after some bytes still returns them, and an empty line at end of file returns
    // an empty string.
    if (line.isEmpty() && std::ferror(in))
        throw Error(Error::Kind::Io,
                    QStringLiteral("Cannot read a password from the standard input"));
    return firstLine(line);
}

}  // namespace qx
