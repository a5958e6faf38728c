#pragma once
// Reading the values of one open key with the readers' fallbacks: a value that is
// missing, or stored with the wrong type, gives the default. The reader notes which
// values fell back, so that the Settings program can complete its groups and a program
// can say what was wrong.

#include "core/settings/settings_store.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace qx::config {

class ValueReader {
public:
    // `key` may be closed: every value is then missing.
    explicit ValueReader(const RegistryKey& key) : key_(key) {}

    // An integer value; any nonzero value is true.
    bool readBool(const QString& name, bool fallback);
    int32_t readInteger(const QString& name, int32_t fallback);
    QString readString(const QString& name, const QString& fallback = {});
    // Numbers and flags kept as strings (the Monitor's socket settings): a decimal
    // number; a flag is "0" or "1" (any nonzero number is true).
    int32_t readDecimalString(const QString& name, int32_t fallback);
    bool readFlagString(const QString& name, bool fallback);

    // The values that fell back to their default, in the order they were asked for.
    const QStringList& missing() const { return missing_; }
    // Why values that exist could not be used ("... is not an integer").
    const QStringList& problems() const { return problems_; }

private:
    bool present(const QString& name, RegistryKey::ValueType type);
    void wrongValue(const QString& name, const QString& what);

    const RegistryKey& key_;
    QStringList missing_;
    QStringList problems_;
};

}  // namespace qx::config
