#pragma once
// qxload's command line.

#include "apps/qxload/load_run.h"

#include <QStringList>

#include <optional>

namespace qx::load {

// The options of `arguments` (the program name first), or nullopt with `error` set.
// `--help` gives nullopt with an empty error and the usage in `help`.
std::optional<LoadOptions> parseOptions(const QStringList& arguments, QString* error,
                                        QString* help);

}  // namespace qx::load
