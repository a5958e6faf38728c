#pragma once
// The Monitor's own service and listener in the test's process, on a loopback port the
// system chose: what the Test program's network tests and qxload's tests connect to.

#include "apps/quilvex-monitor/listener/socket_listener.h"
#include "apps/quilvex-monitor/service/quilvex_service.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace qx::testing {

class MonitorInProcess {
public:
    // Starts the service on `data`, writing its logs into `logFolder`, and opens one port.
    // port() is 0 when the port could not be opened; openError() says why.
    MonitorInProcess(monitor::ServiceData data, const QString& logFolder);
    // Closes the listener first (no request runs past it), then stops the service, which
    // merges the results; a failure to merge is reported as a test failure.
    ~MonitorInProcess();

    monitor::QuilvexService& service() { return *service_; }
    uint16_t port() const { return port_; }
    QString openError() const { return openError_; }

    MonitorInProcess(const MonitorInProcess&) = delete;
    MonitorInProcess& operator=(const MonitorInProcess&) = delete;

private:
    std::unique_ptr<monitor::QuilvexService> service_;
    std::unique_ptr<monitor::SocketListener> listener_;
    uint16_t port_ = 0;
    QString openError_;
};

}  // namespace qx::testing
