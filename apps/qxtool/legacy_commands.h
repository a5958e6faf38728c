#pragma once
// qxtool convert and old-payload: old (3.2) test databases.

#include "apps/qxtool/commands.h"

namespace qxtool {

// qxtool convert OLD [--password P] [--screen WxH]
// Converts OLD in place (OLD.bak keeps the old file), placements against W x H pixels.
int runConvert(const Invocation& inv);

// qxtool old-payload OLD [--password P] --out RAW
// Writes the decompressed data of OLD to RAW; when decompressing fails, what was decoded
// before the failure, and exits with 1.
int runOldPayload(const Invocation& inv);

}  // namespace qxtool
