#pragma once
// The texts the service writes to its log and sends to clients, by string id. The
// service runs on many threads and the localization manager belongs to the main thread,
// so the service reads texts through a TextSource: the built-in English table by
// default, or a snapshot of the manager's texts taken on its own thread.

#include <QString>

#include <functional>

namespace qx {
class TLangManager;
}

namespace qx::monitor {

using TextSource = std::function<QString(int id)>;

namespace textid {
inline constexpr int kServerStarted = 51022;
inline constexpr int kServerStopped = 51023;
inline constexpr int kClientConnected = 51024;
inline constexpr int kClientDisconnected = 51025;
inline constexpr int kAddedToBlocked = 51026;
inline constexpr int kRemovedFromBlocked = 51027;
inline constexpr int kAddedToQueue = 51028;
inline constexpr int kRemovedFromQueue = 51029;
inline constexpr int kNoSubtests = 51083;
inline constexpr int kNoClientObject = 51084;
}  // namespace textid

// The Monitor's built-in texts.
TextSource builtinTexts();
// The texts the service uses, copied from `manager` now (call on the manager's thread).
TextSource snapshotTexts(const TLangManager& manager);

}  // namespace qx::monitor
