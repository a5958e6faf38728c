#pragma once
// Writes lines to a file descriptor (standard error, which systemd puts into the
// journal) from a thread of its own, so that a reader that stops reading (a paused
// pager, a parent process that never drains the pipe) can never stall the service that
// logs: the lines wait in a bounded queue, and when it is full new lines are dropped
// and counted, and the count is written once there is room again.

#include "core/base/thread_annotations.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <deque>
#include <memory>
#include <thread>

namespace qx::monitor {

class LineWriter {
public:
    explicit LineWriter(int fd, std::size_t maxQueuedBytes = 4u << 20);
    // Waits up to a second for the queued lines to be written; a writer still blocked
    // after that is left to the end of the process.
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Queues one line (a line break is added). Never blocks on the descriptor.
    void post(const QString& line);
    // Returns once every line queued so far was written, or after `timeoutMs`.
    bool drain(int timeoutMs);

private:
    // Shared with the writing thread, which may outlive this object (see above).
    struct State {
        int fd = -1;  // fd and maxQueuedBytes are set before the thread starts
        std::size_t maxQueuedBytes = 0;
        Mutex mutex;
        CondVar changed;
        std::deque<QByteArray> queue QX_GUARDED_BY(mutex);
        std::size_t queuedBytes QX_GUARDED_BY(mutex) = 0;
        std::size_t dropped QX_GUARDED_BY(mutex) = 0;
        bool writing QX_GUARDED_BY(mutex) = false;
        bool stopping QX_GUARDED_BY(mutex) = false;
    };
    static void run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace qx::monitor
