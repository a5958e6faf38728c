#include "apps/quilvex-monitor/window/service_events.h"

namespace qx::monitor {

ServiceEvents::ServiceEvents(QObject* parent) : QObject(parent) {
    // Queued signals copy their arguments into the event: the types must be known.
    qRegisterMetaType<SessionRow>();
    qRegisterMetaType<OperatorLists::Which>();
}

void ServiceEvents::post(std::function<void()> change) {
    bool first = false;
    {
        MutexLock lock(mutex_);
        first = pending_.empty();
        pending_.push_back(std::move(change));
    }
    // A batch already posted and not yet delivered takes this change along.
    if (first)
        QMetaObject::invokeMethod(this, &ServiceEvents::deliver, Qt::QueuedConnection);
}

void ServiceEvents::operatorListChanged(OperatorLists::Which list) {
    std::atomic<bool>& pending = listPending_[list == OperatorLists::Which::Queue ? 0 : 1];
    if (pending.exchange(true))
        return;  // the window has yet to read the list, and will see this change
    QMetaObject::invokeMethod(
        this,
        [this, list, &pending] {
            // Cleared before the window reads the list: a change after the reading
            // tells it again.
            pending = false;
            emit listChanged(list);
        },
        Qt::QueuedConnection);
}

void ServiceEvents::deliver() {
    std::vector<std::function<void()>> batch;
    {
        MutexLock lock(mutex_);
        batch.swap(pending_);
    }
    if (batch.empty())
        return;
    emit delivering();
    for (const auto& change : batch) change();
    emit delivered();
}

}  // namespace qx::monitor
