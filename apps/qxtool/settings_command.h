#pragma once
// qxtool settings: list, read, change, export and import the settings store (both
// hives).

#include "apps/qxtool/commands.h"

#include "core/settings/settings_store.h"

namespace qxtool {

// inv.args: the action ("list", "get", "set", "export", "import") and its arguments.
int runSettings(const Invocation& inv);

// Whether the value `name` of the key at `keyPath` (from the hive root) is one of the
// default passwords, which are stored scrambled and never shown.
bool holdsDefaultPassword(qx::Hive hive, const QString& keyPath, const QString& name);

}  // namespace qxtool
