#pragma once
// A server for the client tests: one listening socket on loopback, one accepted
// connection, served on a thread of its own by a script that reads and writes raw
// frames, so that a test can answer well, badly, slowly or not at all.

#include <QByteArray>
#include <QTcpSocket>

#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

namespace qx::remote::testing {

class FakeServer {
public:
    using Script = std::function<void(QTcpSocket&)>;
    explicit FakeServer(Script script);
    ~FakeServer();  // waits for the script to end
    uint16_t port() const { return port_; }

private:
    std::thread thread_;
    uint16_t port_ = 0;
};

// A frame's body, or nullopt when the peer closed (or 10 s passed) before it was whole.
std::optional<QByteArray> readFrame(QTcpSocket& socket);
void writeRaw(QTcpSocket& socket, const QByteArray& bytes);
void writeFrame(QTcpSocket& socket, const QByteArray& body);

}  // namespace qx::remote::testing
