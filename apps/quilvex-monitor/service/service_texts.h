#pragma once
// The texts the service writes to its log and sends to clients, by string id. The
// service runs on many threads and the localization manager belongs to the main thread,
// so the service reads texts through a TextSource: the built-in English table by
// default, or a snapshot of the manager's texts taken on its own thread.

#include "strings/ids/text_id.h"

#include <QString>

#include <functional>

namespace qx {
class TLangManager;
}

namespace qx::monitor {

using TextSource = std::function<QString(TextId id)>;

// The Monitor's built-in texts.
TextSource builtinTexts();
// The texts the service uses, copied from `manager` now (call on the manager's thread).
TextSource snapshotTexts(const TLangManager& manager);

}  // namespace qx::monitor
