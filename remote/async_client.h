#pragma once
// A Client on a thread of its own, so that a program with a window never waits on the
// network: work is queued to the client's thread as jobs, run there one at a time in
// the order given, and each job's outcome comes back to the thread that made the
// AsyncClient through its event loop.
//
//   qx::remote::AsyncClient client;
//   client.connectTo(host, port, 10s, [](std::optional<ClientError> e) { ... });
//   client.submit([&](Client& c) { ...blocking calls... }, [](auto e) { ...reply... });
//
// A job touches only what it was given and the Client; what it produces is read in its
// `done`, which runs after the job has returned (the queued event orders the two).
// abort() ends a call that is waiting for the network at once, from any thread: the
// socket is shut down, and the blocked job fails with ClientError(Closed).

#include "core/base/thread_annotations.h"
#include "remote/client.h"

#include <QObject>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace qx::remote {

class AsyncClient {
public:
    using Job = std::function<void(Client& client)>;
    // The job's failure, or nullopt when it returned. Runs on the owner's thread.
    using Done = std::function<void(std::optional<ClientError> failure)>;

    explicit AsyncClient(std::chrono::milliseconds replyTimeout = Client::kDefaultReplyTimeout);
    // Aborts what runs, drops what waits (their `done` is not called) and joins the thread.
    ~AsyncClient();
    AsyncClient(const AsyncClient&) = delete;
    AsyncClient& operator=(const AsyncClient&) = delete;

    // Connects (closing any earlier connection) and creates the service object.
    void connectTo(const QString& host, uint16_t port, std::chrono::milliseconds timeout,
                   Done done);
    // Queues a job behind those already queued. An exception other than ClientError
    // thrown by a job is reported as ClientError(Network) with its text.
    void submit(Job job, Done done);
    // Closes the connection once the jobs before it have run.
    void close();
    // Shuts the connection down now: a job waiting on it fails at once, and so do the
    // queued ones that need it, until the next connectTo. Thread-safe.
    void abort() QX_EXCLUDES(mutex_);

    // Jobs queued or running whose `done` has not yet run.
    int pending() const { return pending_; }

private:
    struct Item {
        Job job;
        Done done;
    };
    void run();
    // The connection's socket as the job left it: keeps a duplicate of its descriptor
    // for abort(). Client's thread only.
    void trackSocket(Client& client) QX_EXCLUDES(mutex_);

    std::unique_ptr<QObject> receiver_;  // lives in the owner's thread; gets the replies
    std::chrono::milliseconds replyTimeout_;
    int pending_ = 0;  // owner's thread only

    Mutex mutex_;
    CondVar wake_;
    std::deque<Item> queue_ QX_GUARDED_BY(mutex_);
    bool stopping_ QX_GUARDED_BY(mutex_) = false;
    int abortFd_ QX_GUARDED_BY(mutex_) = -1;  // a duplicate of the socket's descriptor
    qintptr trackedFd_ = -1;  // client thread only: the descriptor abortFd_ duplicates
    std::thread thread_;
};

}  // namespace qx::remote
