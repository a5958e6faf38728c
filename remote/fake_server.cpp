/*
 * Runs a loopback server for client tests that accepts one connection on a background thread, and
 * gives the test's script helpers to read and write length-prefixed frames. The constructor blocks
 * until the thread has bound a port, which is 0 when listening failed. The thread then waits up to
 * kWaitMs for one client, runs the script on it, drains pending writes and closes it. The
 * destructor joins the thread.
 */
#include "remote/fake_server.h"

#include "core/base/byte_io.h"
#include "remote/wire.h"

#include <QTcpServer>

#include <future>

namespace qx::remote::testing {
namespace {

constexpr int kWaitMs = 10000;

bool readExactly(QTcpSocket& socket, char* into, qint64 size) {
    qint64 got = 0;
    while (got < size) {
        // Waits only when nothing is buffered. A read that returns 0 just loops, so a closed peer
        // ends the loop through the failed wait.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kWaitMs))
            return false;
        const qint64 n = socket.read(into + got, size - got);
        if (n < 0)
            return false;
        got += n;
    }
    return true;
}

}  // namespace

FakeServer::FakeServer(Script script) {
    std::promise<uint16_t> listening;
    std::future<uint16_t> port = listening.get_future();
    // listening is captured by reference; port.get() below holds the constructor until set_value
    // has run on either path.
    thread_ = std::thread([script = std::move(script), &listening] {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            listening.set_value(0);
            return;
        }
        listening.set_value(server.serverPort());
        if (!server.waitForNewConnection(kWaitMs))
            return;
        QTcpSocket* socket = server.nextPendingConnection();
        script(*socket);
        socket->flush();
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->waitForBytesWritten(kWaitMs);
        socket->close();
    });
    port_ = port.get();
}

FakeServer::~FakeServer() {
    thread_.join();
}

std::optional<QByteArray> readFrame(QTcpSocket& socket) {
    char header[4];
    if (!readExactly(socket, header, 4))
        return std::nullopt;
    const uint32_t length = loadU32(reinterpret_cast<const unsigned char*>(header));
    if (length > kMaxRequestBody)
        return std::nullopt;
    QByteArray body(qsizetype(length), Qt::Uninitialized);
    if (!readExactly(socket, body.data(), length))
        return std::nullopt;
    return body;
}

void writeRaw(QTcpSocket& socket, const QByteArray& bytes) {
    socket.write(bytes);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kWaitMs)) {
    }
}

void writeFrame(QTcpSocket& socket, const QByteArray& body) {
    writeRaw(socket, frame(body));
}

}  // namespace qx::remote::testing
