#pragma once
// The yardstick of a load run: a bare TCP round trip on this machine. The echo server
// listens on loopback, serves its connections on a few I/O threads with event loops
// (as the Monitor's listener does), and answers every frame at once with a frame of
// the size the request asks for, without looking at anything else: the time a call
// takes beyond an echo of the same sizes is the Monitor's own.
//
// Request body: uint32 little-endian reply body size, then any padding. Reply: a frame
// of that many zero bytes.

#include <QByteArray>

#include <cstdint>
#include <memory>

namespace qx::load {

class EchoServer {
public:
    explicit EchoServer(int ioThreads);
    ~EchoServer();
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;

    uint16_t port() const;  // 0 when it could not listen

    // An echo request body of `size` bytes (at least 4) asking for `replySize` bytes.
    static QByteArray request(uint32_t size, uint32_t replySize);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace qx::load
