#include "apps/quilvex-monitor/service/service_texts.h"

#include "core/l10n/localization.h"
#include "strings/string_tables.h"

#include <QHash>

#include <algorithm>
#include <memory>

namespace qx::monitor {

namespace {

constexpr int kServiceTextIds[] = {
    textid::kServerStarted,      textid::kServerStopped,    textid::kClientConnected,
    textid::kClientDisconnected, textid::kAddedToBlocked,   textid::kRemovedFromBlocked,
    textid::kAddedToQueue,       textid::kRemovedFromQueue, textid::kNoSubtests,
    textid::kNoClientObject,
};

}  // namespace

TextSource builtinTexts() {
    return [](int id) {
        const BuiltinTable table = strings::monitorTable();
        const auto it =
            std::lower_bound(table.begin(), table.end(), id,
                             [](const BuiltinText& t, int wanted) { return t.id < wanted; });
        return it != table.end() && it->id == id ? QString::fromUtf8(it->text) : QString();
    };
}

TextSource snapshotTexts(const TLangManager& manager) {
    auto texts = std::make_shared<QHash<int, QString>>();
    for (int id : kServiceTextIds) texts->insert(id, manager.langText(id));
    return [texts](int id) { return texts->value(id); };
}

}  // namespace qx::monitor
