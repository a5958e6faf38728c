/*
 * Builds the core's Error values and their English texts. The constructor also hands the message
 * to std::runtime_error, so what() carries it. fileError formats the system's text for an errno
 * and keeps the number, which lets isDiskFull tell a full disk or quota apart from other I/O
 * failures.
 */
#include "core/base/error.h"

#include <cerrno>
#include <cstring>

namespace qx {

Error::Error(Kind kind, const QString& message, TextId textId, QStringList args, int errorNumber)
    : std::runtime_error(message.toStdString()),
      kind_(kind),
      message_(message),
      textId_(textId),
      args_(std::move(args)),
      errorNumber_(errorNumber) {}

bool Error::isDiskFull() const {
    return errorNumber_ == ENOSPC || errorNumber_ == EDQUOT;
}

QString systemErrorText(int errorNumber) {
    // The GNU strerror_r: returns its text, which may or may not be in `buffer`.
    char buffer[256];
    return QString::fromLocal8Bit(::strerror_r(errorNumber, buffer, sizeof buffer));
}

// For "open", the path a.qxa and ENOSPC, the message reads open "a.qxa": followed by the system's
// text. The text id and args stay empty, and isDiskFull is true.
Error fileError(const QString& what, const QString& path, int errorNumber) {
    return Error(Error::Kind::Io,
                 QStringLiteral("%1 \"%2\": %3").arg(what, path, systemErrorText(errorNumber)), {},
                 {}, errorNumber);
}

// No errno is kept, so isDiskFull is false for this error.
Error outOfMemory(const QString& doing) {
    return Error(Error::Kind::Resources,
                 QStringLiteral("Not enough memory to %1 (nothing is known to be wrong with "
                                "the data)")
                     .arg(doing));
}

namespace text {

QString databaseNotFound() {
    return QStringLiteral(
        "Database not found. The database path settings have been changed or the database "
        "doesn't exist. Enter the correct database path using the Settings program.");
}

QString passwordIncorrect() {
    return QStringLiteral(
        "Entered password is incorrect. Please check characters case (might be Caps Lock is "
        "pressed).");
}

// sizeMismatch(10, 20) gives "Decompression Error. Size Mismatch (10 of 20).", with the value got
// first.
QString sizeMismatch(qint64 got, qint64 expected) {
    return QStringLiteral("Decompression Error. Size Mismatch (%1 of %2).").arg(got).arg(expected);
}

QString weakKey() {
    return QStringLiteral("Entered password is 'weak'. Please enter another password.");
}

}  // namespace text
}  // namespace qx
