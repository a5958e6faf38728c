#include "core/base/error.h"

namespace qx {

Error::Error(Kind kind, const QString& message, int textId, QStringList args)
    : std::runtime_error(message.toStdString()),
      kind_(kind),
      message_(message),
      textId_(textId),
      args_(std::move(args)) {}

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

QString sizeMismatch(qint64 got, qint64 expected) {
    return QStringLiteral("Decompression Error. Size Mismatch (%1 of %2).").arg(got).arg(expected);
}

QString weakKey() {
    return QStringLiteral("Entered password is 'weak'. Please enter another password.");
}

}  // namespace text
}  // namespace qx
