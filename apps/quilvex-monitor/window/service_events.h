#pragma once
// ServiceEvents: the window's ServiceObserver. The service calls it on its own threads,
// some under its operation lock; every call only emits a signal, and the window
// connects to the signals with queued connections, so each change is carried to the
// window's thread as an event and the service never waits for the window. The events
// keep the order in which the service made its changes (they are posted under the
// service's lock, to one receiving thread).

#include "apps/quilvex-monitor/service/quilvex_service.h"

#include <QMetaType>
#include <QObject>

Q_DECLARE_METATYPE(qx::monitor::SessionRow)
Q_DECLARE_METATYPE(qx::monitor::OperatorLists::Which)

namespace qx::monitor {

class ServiceEvents final : public QObject, public ServiceObserver {
    Q_OBJECT
public:
    explicit ServiceEvents(QObject* parent = nullptr);

    void sessionAdded(const SessionRow& row) override { emit added(row); }
    void sessionChanged(const SessionRow& row) override { emit changed(row); }
    void sessionRemoved(int number, int remaining) override { emit removed(number, remaining); }
    void instanceCountChanged(int count) override { emit instancesChanged(count); }
    void operatorListChanged(OperatorLists::Which list) override { emit listChanged(list); }

signals:
    void added(const qx::monitor::SessionRow& row);
    void changed(const qx::monitor::SessionRow& row);
    void removed(int number, int remaining);
    void instancesChanged(int count);
    void listChanged(qx::monitor::OperatorLists::Which list);
};

}  // namespace qx::monitor
