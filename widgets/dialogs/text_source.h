#pragma once
// Where a window takes its texts: a lookup by string id, normally the program's
// language manager. Windows take their texts through it when they are set up and
// again whenever the language changes. The ids are named in strings/strings.tsv
// (strings/ids/text_ids.h: ids::shared::Ok, ...).

#include "strings/ids/text_id.h"

#include <QString>

#include <functional>

namespace qx {

using TextSource = std::function<QString(TextId id)>;

// The product's version as the windows show it.
inline constexpr char kProductVersion[] = "3.8";
inline constexpr char kProductBuildDate[] = "18.08.2002";

}  // namespace qx
