/*
 * Runs a Client on one worker thread and lets other threads queue work for it. submit appends a
 * job and its callback to a mutex-guarded queue and wakes the worker. The worker runs jobs one at
 * a time in order and posts each callback, with any caught error, as a queued call on receiver_,
 * which runs on the thread that created the AsyncClient. After each job the worker keeps a
 * duplicate of the client's socket descriptor, so abort, called from another thread, can shut the
 * socket down and unblock a pending read. The destructor drops queued jobs, aborts, wakes and
 * joins the worker, then closes the duplicate.
 */
#include "remote/async_client.h"

#include <sys/socket.h>
#include <unistd.h>

namespace qx::remote {

AsyncClient::AsyncClient(std::chrono::milliseconds replyTimeout)
    : receiver_(std::make_unique<QObject>()), replyTimeout_(replyTimeout) {
    // The thread starts last, so every member that run reads is already initialised.
    thread_ = std::thread([this] { run(); });
}

AsyncClient::~AsyncClient() {
    {
        MutexLock lock(mutex_);
        stopping_ = true;
        // Queued jobs are dropped and their callbacks are never called.
        queue_.clear();
    }
    // Unblocks a job stuck reading on the tracked socket, so the join below does not wait on the
    // network.
    abort();
    wake_.notifyAll();
    thread_.join();
    MutexLock lock(mutex_);
    if (abortFd_ >= 0)
        ::close(abortFd_);
}

void AsyncClient::connectTo(const QString& host, uint16_t port, std::chrono::milliseconds timeout,
                            Done done) {
    submit(
        [this, host, port, timeout](Client& client) {
            client.connectTo(host, port, timeout);
            trackSocket(client);
            client.createObject();
        },
        std::move(done));
}

void AsyncClient::submit(Job job, Done done) {
    // pending_ rises before the job is queued and falls only in the posted callback.
    ++pending_;
    {
        MutexLock lock(mutex_);
        queue_.push_back(Item{std::move(job), std::move(done)});
    }
    wake_.notifyOne();
}

void AsyncClient::close() {
    // Queued like any job, so the close happens only after earlier jobs finish, and it has no
    // callback.
    submit([](Client& client) { client.close(); }, {});
}

void AsyncClient::abort() {
    MutexLock lock(mutex_);
    // Shutting the socket down (not closing a descriptor the other thread uses) wakes a
    // blocked read there with the end of the stream; the duplicate is ours to keep.
    if (abortFd_ >= 0)
        ::shutdown(abortFd_, SHUT_RDWR);
}

void AsyncClient::trackSocket(Client& client) {
    // trackedFd_ is read and written only here, and this runs only on the worker thread; the lock
    // below guards abortFd_, which abort uses from other threads.
    const qintptr fd = client.isConnected() ? client.socketDescriptor() : -1;
    if (fd == trackedFd_)
        return;
    MutexLock lock(mutex_);
    if (abortFd_ >= 0)
        ::close(abortFd_);
    // The duplicate keeps the socket reachable even after the client closes its own descriptor and
    // the number is reused.
    abortFd_ = fd >= 0 ? ::dup(int(fd)) : -1;
    trackedFd_ = fd;
}

void AsyncClient::run() {
    Client client;
    client.setReplyTimeout(replyTimeout_);
    for (;;) {
        Item item;
        {
            MutexLock lock(mutex_);
            while (!stopping_ && queue_.empty()) wake_.wait(mutex_);
            if (stopping_)
                break;
            item = std::move(queue_.front());
            queue_.pop_front();
        }
        std::optional<ClientError> failure;
        try {
            item.job(client);
        } catch (const ClientError& e) {
            failure = e;
        } catch (const std::exception& e) {
            // Any other std::exception becomes a network ClientError, so the callback sees a
            // failure instead of the exception escaping the thread.
            failure = ClientError(ClientError::Reason::Network, QString::fromLocal8Bit(e.what()));
        }
        // Runs after every job, failed or not, since a job may have connected, reconnected or
        // closed the socket.
        trackSocket(client);
        // done and failure are moved into the queued lambda; pending_ drops only when it runs on
        // receiver_'s thread.
        QMetaObject::invokeMethod(
            receiver_.get(),
            [this, done = std::move(item.done), failure = std::move(failure)] {
                --pending_;
                if (done)
                    done(failure);
            },
            Qt::QueuedConnection);
    }
    // With the client closed, trackSocket sees no connection, so it closes the duplicate and sets
    // abortFd_ to -1 before the destructor checks it.
    client.close();
    trackSocket(client);
}

}  // namespace qx::remote
