#include "apps/quilvex-monitor/window/service_events.h"

namespace qx::monitor {

ServiceEvents::ServiceEvents(QObject* parent) : QObject(parent) {
    // Queued signals copy their arguments into the event: the types must be known.
    qRegisterMetaType<SessionRow>();
    qRegisterMetaType<OperatorLists::Which>();
}

}  // namespace qx::monitor
