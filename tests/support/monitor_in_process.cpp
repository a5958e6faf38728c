/*
 * Runs the Monitor's service and socket listener inside the test process on a loopback port. The
 * service is started first, then the listener is built on the service's handler factory and
 * opened. The destructor undoes these steps in reverse.
 */
#include "tests/support/monitor_in_process.h"

#include "apps/quilvex-monitor/service/service_connection.h"
#include "core/base/error.h"

#include <gtest/gtest.h>

namespace qx::testing {

MonitorInProcess::MonitorInProcess(monitor::ServiceData data, const QString& logFolder) {
    monitor::ServiceOptions options;
    options.logFolder = logFolder;
    service_ = std::make_unique<monitor::QuilvexService>(std::move(data), options);
    service_->start();
    monitor::ListenerOptions listening;
    listening.address = QHostAddress::LocalHost;
    listener_ = std::make_unique<monitor::SocketListener>(monitor::serviceHandlerFactory(*service_),
                                                          listening);
    // As the Monitor does: a resumed session's old connection is ended.
    service_->setConnectionCloser(
        [this](uint64_t id, const QString& reason) { listener_->closeConnection(id, reason); });
    config::SocketPortSettings port;
    port.port = 0;  // any free port: one picked beforehand could be taken in between
    const QList<monitor::PortOpening> opened = listener_->open({port}, true);
    // One port was asked for, so exactly one opening is expected. Its error text is copied even
    // when the port was bound.
    if (opened.size() == 1) {
        port_ = opened.front().boundPort;
        openError_ = opened.front().error;
    } else {
        openError_ = QStringLiteral("%1 ports opened for one asked").arg(opened.size());
    }
}

MonitorInProcess::~MonitorInProcess() {
    service_->setConnectionCloser({});
    listener_->close();
    // stop() can throw Error while merging results. Catching it keeps the destructor from throwing
    // and turns the error into a test failure.
    try {
        service_->stop();
    } catch (const Error& e) {
        ADD_FAILURE() << "the service did not stop cleanly: " << e.message().toStdString();
    }
}

}  // namespace qx::testing
