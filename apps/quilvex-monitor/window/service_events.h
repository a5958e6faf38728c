#pragma once
// ServiceEvents: the window's ServiceObserver. The service calls it on its own threads,
// some under its operation lock; every call returns at once, and the service never
// waits for the window.
//
// The sessions' changes (added, changed, removed) are queued, in the order the service
// made them (it reports them under its lock), and carried to the window's thread in
// batches: the first change of a batch posts one event, and that event delivers every
// change queued by the time it runs, between delivering() and delivered(). A class that
// leaves at once thus costs the window one pass over its rows, not one per workstation.
// A batch takes at most kMaxBatch changes, the rest follow in the next turn: the window
// keeps painting and ticking while thousands of workstations come or go.
// Changes of an operator list are told once per batch too: the window reads the whole
// list anew anyway. The count of instances is a queued signal of its own.

#include "apps/quilvex-monitor/service/quilvex_service.h"
#include "core/base/thread_annotations.h"

#include <QMetaType>
#include <QObject>

#include <atomic>
#include <deque>
#include <functional>
#include <vector>

Q_DECLARE_METATYPE(qx::monitor::SessionRow)
Q_DECLARE_METATYPE(qx::monitor::OperatorLists::Which)

namespace qx::monitor {

class ServiceEvents final : public QObject, public ServiceObserver {
    Q_OBJECT
public:
    static constexpr size_t kMaxBatch = 256;

    explicit ServiceEvents(QObject* parent = nullptr);

    void sessionAdded(const SessionRow& row) override {
        post([this, row] { emit added(row); });
    }
    void sessionChanged(const SessionRow& row) override {
        post([this, row] { emit changed(row); });
    }
    void sessionRemoved(int number, int remaining) override {
        post([this, number, remaining] { emit removed(number, remaining); });
    }
    void instanceCountChanged(int count) override { emit instancesChanged(count); }
    void operatorListChanged(OperatorLists::Which list) override;

signals:
    // On the window's thread, within a batch.
    void delivering();
    void added(const qx::monitor::SessionRow& row);
    void changed(const qx::monitor::SessionRow& row);
    void removed(int number, int remaining);
    void delivered();
    // The list changed since the last time this was emitted (on the window's thread).
    void listChanged(qx::monitor::OperatorLists::Which list);
    // Emitted on the service's threads: connect it queued.
    void instancesChanged(int count);

private:
    void post(std::function<void()> change) QX_EXCLUDES(mutex_);
    void deliver() QX_EXCLUDES(mutex_);

    Mutex mutex_;
    std::deque<std::function<void()>> pending_ QX_GUARDED_BY(mutex_);
    // Per list: a change told to the window and not yet delivered.
    std::atomic<bool> listPending_[2] = {false, false};
};

}  // namespace qx::monitor
