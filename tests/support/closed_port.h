#pragma once
// A loopback port where nothing listens, for tests of what a client does when its
// connection is refused. The port stays taken for the object's life (a socket bound to
// it, never listening, not sharing its address), so no other test can start listening
// on it in between, as could happen to a port that was only found free.

#include <QTcpSocket>

#include <cstdint>

namespace qx::testing {

class ClosedPort {
public:
    ClosedPort();
    // 0 when no port could be bound (the test should fail on it).
    uint16_t port() const { return port_; }

    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

private:
    QTcpSocket holder_;
    uint16_t port_ = 0;
};

}  // namespace qx::testing
