#include "tests/support/closed_port.h"

#include <QHostAddress>

namespace qx::testing {

ClosedPort::ClosedPort() {
    // Without SO_REUSEADDR (DontShareAddress) no other socket can bind the port, and a
    // socket that is bound but not listening has the kernel refuse every connection.
    if (holder_.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress))
        port_ = holder_.localPort();
}

}  // namespace qx::testing
