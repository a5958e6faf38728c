/*
 * Implements ValueReader's typed reads over one RegistryKey. Every read first goes through
 * present, which compares the stored type with the requested one. Each fallback is recorded in
 * missing_, and each stored value that cannot be used is also described in problems_. The two
 * string-number readers add a parse step after that check, and a failed parse is recorded the same
 * way.
 */
#include "core/settings/config_values.h"

namespace qx::config {

// An absent value is recorded only in missing_. A value stored with another type is recorded in
// both lists through wrongValue.
bool ValueReader::present(const QString& name, RegistryKey::ValueType type) {
    const RegistryKey::ValueType stored = key_.valueType(name);
    if (stored == type)
        return true;
    if (stored == RegistryKey::ValueType::None) {
        missing_ << name;
    } else {
        // The message follows the requested type; for example, asking for an integer where a
        // string is stored gives "is not an integer (dword)".
        wrongValue(name, type == RegistryKey::ValueType::Integer
                             ? QStringLiteral("is not an integer (dword)")
                             : QStringLiteral("is not a string"));
    }
    return false;
}

void ValueReader::wrongValue(const QString& name, const QString& what) {
    // A value that exists but cannot be used also counts as missing, so callers that check
    // missing() treat it the same as an absent one.
    missing_ << name;
    problems_ << QStringLiteral(
                     "The value \"%1\" of the key \"%2\" in \"%3\" %4; the default "
                     "is used")
                     .arg(name, key_.currentPath(), key_.filePath(), what);
}

bool ValueReader::readBool(const QString& name, bool fallback) {
    return present(name, RegistryKey::ValueType::Integer) ? key_.readInteger(name) != 0 : fallback;
}

int32_t ValueReader::readInteger(const QString& name, int32_t fallback) {
    return present(name, RegistryKey::ValueType::Integer) ? key_.readInteger(name) : fallback;
}

QString ValueReader::readString(const QString& name, const QString& fallback) {
    return present(name, RegistryKey::ValueType::String) ? key_.readString(name) : fallback;
}

int32_t ValueReader::readDecimalString(const QString& name, int32_t fallback) {
    if (!present(name, RegistryKey::ValueType::String))
        return fallback;
    bool ok = false;
    // Surrounding spaces are trimmed and only base 10 is accepted; for example, " 42 " gives 42,
    // while "0x2A" fails and falls back.
    const int32_t value = key_.readString(name).trimmed().toInt(&ok, 10);
    if (ok)
        return value;
    wrongValue(name, QStringLiteral("is not a decimal number"));
    return fallback;
}

bool ValueReader::readFlagString(const QString& name, bool fallback) {
    if (!present(name, RegistryKey::ValueType::String))
        return fallback;
    bool ok = false;
    const int32_t value = key_.readString(name).trimmed().toInt(&ok, 10);
    if (ok)
        return value != 0;
    wrongValue(name, QStringLiteral("is not \"0\" or \"1\""));
    return fallback;
}

}  // namespace qx::config
