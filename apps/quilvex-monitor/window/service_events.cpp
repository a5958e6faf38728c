#include "apps/quilvex-monitor/window/service_events.h"

#include <algorithm>
#include <iterator>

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
    bool more = false;
    {
        MutexLock lock(mutex_);
        const size_t count = std::min(pending_.size(), kMaxBatch);
        batch.assign(std::make_move_iterator(pending_.begin()),
                     std::make_move_iterator(pending_.begin() + std::ptrdiff_t(count)));
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(count));
        more = !pending_.empty();  // so no change posts a batch of its own meanwhile
    }
    // The rest in the next turn of the event loop, after the timers and the painting.
    if (more)
        QMetaObject::invokeMethod(this, &ServiceEvents::deliver, Qt::QueuedConnection);
    if (batch.empty())
        return;
    emit delivering();
    for (const auto& change : batch) change();
    emit delivered();
}

}  // namespace qx::monitor
