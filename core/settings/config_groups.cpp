#include "core/settings/config_groups.h"

#include "core/base/error.h"

namespace qx::config {

namespace {

void writeGroup(const QString& relativeKey, const QList<NamedValue>& values) {
    RegistryKey key(Hive::Machine);
    openForWriting(key, relativeKey);
    key.writeValues(values);
}

// Reads one group with `read` from its key (all defaults when the key is missing) and
// writes it back whole when anything was missing. Returns whether it was written.
template <typename Settings, typename Read, typename Values>
bool loadGroup(const QString& relativeKey, Settings& out, Read read, Values values,
               QStringList& problems) {
    RegistryKey key(Hive::Machine);
    const bool opened = key.openKey(productKeyPath(relativeKey), false);
    if (!key.fileProblem().isEmpty())
        problems << key.fileProblem();
    ValueReader reader(key);
    out = read(reader);
    problems << reader.problems();
    // Only the group's own values count: the product key also holds other values.
    bool complete = opened;
    for (const NamedValue& v : values(Settings{})) {
        if (reader.missing().contains(v.name, Qt::CaseInsensitive))
            complete = false;
    }
    if (complete)
        return false;
    try {
        writeGroup(relativeKey, values(out));
    } catch (const Error& e) {
        problems << e.message();
        return false;
    }
    return true;
}

}  // namespace

SettingsGroups loadAndCompleteGroups(GroupLoadReport* report) {
    GroupLoadReport local;
    GroupLoadReport& r = report ? *report : local;
    SettingsGroups groups;
    r.themeCompleted = loadGroup(key::kTheme, groups.theme, readTheme, themeValues, r.problems);
    r.fieldsCompleted =
        loadGroup(key::kFields, groups.fields, readInputFields, inputFieldValues, r.problems);
    r.networkCompleted =
        loadGroup(QString(), groups.network, readNetwork, networkValues, r.problems);
    r.problems.removeDuplicates();
    return groups;
}

void writeThemeGroup(const ThemeSettings& theme) {
    writeGroup(key::kTheme, themeValues(theme));
}

void writeFieldsGroup(const InputFieldSettings& fields) {
    writeGroup(key::kFields, inputFieldValues(fields));
}

void writeNetworkGroup(const NetworkSettings& network) {
    writeGroup(QString(), networkValues(network));
}

}  // namespace qx::config
