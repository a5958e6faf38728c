/*
 * Makes the two kinds of TextSource the service reads its texts through. builtinTexts looks each
 * id up in the Monitor's built-in table every time it is called. snapshotTexts copies the texts of
 * the listed ids from the manager once, and afterwards reads only that copy, never the manager. An
 * id missing from the list yields an empty QString from the snapshot, since QHash::value returns a
 * default value.
 */
#include "apps/quilvex-monitor/service/service_texts.h"

#include "core/l10n/localization.h"
#include "strings/ids/text_ids.h"
#include "strings/string_tables.h"

#include <QHash>

#include <memory>

namespace qx::monitor {

namespace {

// Every text the service uses: what snapshotTexts() copies.
constexpr TextId kServiceTextIds[] = {
    ids::monitor::ServerStarted,     ids::monitor::ServerStopped,
    ids::monitor::ClientConnected,   ids::monitor::ClientDisconnected,
    ids::monitor::AddedToBlocked,    ids::monitor::RemovedFromBlocked,
    ids::monitor::AddedToQueue,      ids::monitor::RemovedFromQueue,
    ids::monitor::NoSubtests,        ids::monitor::NoClientObject,
    ids::monitor::ResumedLog,        ids::monitor::PausedLog,
    ids::monitor::PauseEndedLog,     ids::monitor::ExtraTimeLog,
    ids::monitor::ConnectionLostLog,
};

}  // namespace

TextSource builtinTexts() {
    return [](TextId textId) { return builtinText(strings::monitorTable(), textId); };
}

TextSource snapshotTexts(const TLangManager& manager) {
    // The shared hash lets every copy of the returned function use one table. After this loop the
    // table is only read.
    auto texts = std::make_shared<QHash<int, QString>>();
    for (TextId id : kServiceTextIds) texts->insert(id.value(), manager.langText(id));
    return [texts](TextId id) { return texts->value(id.value()); };
}

}  // namespace qx::monitor
