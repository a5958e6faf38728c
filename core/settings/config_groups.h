#pragma once
// The three groups the Settings program edits, read, completed and written whole:
// `Theme`, `Fields` and the network values of the product key (machine hive).

#include "core/settings/config.h"

#include <QStringList>

namespace qx::config {

struct SettingsGroups {
    ThemeSettings theme;
    InputFieldSettings fields;
    NetworkSettings network;
};

struct GroupLoadReport {
    // The groups that were written because their key or a value was missing.
    bool themeCompleted = false;
    bool fieldsCompleted = false;
    bool networkCompleted = false;
    // Values of the wrong type (replaced by their default), a damaged file, and writes
    // that failed (the values read are still returned).
    QStringList problems;
};

// Reads the groups in the order Theme, Fields, network. In each, a value that exists
// is read (RemoteConnection outside 0..2 becomes 0, RemoteHost "-" becomes empty,
// RemoteHostIP is normalised in rejecting mode); a missing one keeps its default. When
// the key was missing or any value was missing (or of the wrong type), the whole group
// is written once with the values now held, creating the key. So the first run on an
// empty store creates all three groups with their defaults.
SettingsGroups loadAndCompleteGroups(GroupLoadReport* report = nullptr);

// Each writes its whole group in one locked read-modify-write, creating the key.
// Throw Error(Io) with text id ids::shared::SectionNotFound and the key path when the key
// cannot be opened or created, and the store's errors when the file cannot be written.
void writeThemeGroup(const ThemeSettings& theme);
void writeFieldsGroup(const InputFieldSettings& fields);
void writeNetworkGroup(const NetworkSettings& network);

}  // namespace qx::config
