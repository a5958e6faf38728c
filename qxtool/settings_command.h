#pragma once
// qxtool settings: list, read, change and export the settings store (both hives).

#include "qxtool/commands.h"

namespace qxtool {

// inv.args: the action ("list", "get", "set", "export") and its arguments.
int runSettings(const Invocation& inv);

}  // namespace qxtool
