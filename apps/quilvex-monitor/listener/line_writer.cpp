/*
 * Writes log lines from a thread of its own. post() adds each line to a queue bounded in bytes,
 * under the shared mutex, and wakes the thread. run() takes lines one at a time and writes each
 * with the mutex released, so posting never waits on the descriptor. The object and the thread
 * each hold the state through a shared pointer, so a thread stuck in write() can be detached and
 * go on using it.
 */
#include "apps/quilvex-monitor/listener/line_writer.h"

#include "core/base/file_calls.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>

namespace qx::monitor {

LineWriter::LineWriter(int fd, std::size_t maxQueuedBytes) : state_(std::make_shared<State>()) {
    state_->fd = fd;
    state_->maxQueuedBytes = maxQueuedBytes;
    thread_ = std::thread([state = state_] { run(state); });
}

LineWriter::~LineWriter() {
    // Gives queued lines up to a second before stopping, so a slow reader still gets them.
    drain(1000);
    bool blocked;
    {
        const MutexLock lock(state_->mutex);
        state_->stopping = true;
        blocked = state_->writing;
    }
    state_->changed.notifyAll();
    if (blocked)
        thread_.detach();  // stuck in write(): it holds its own share of the state
    else
        thread_.join();
}

void LineWriter::post(const QString& line) {
    QByteArray bytes = line.toLocal8Bit();
    bytes += '\n';
    State& s = *state_;
    {
        const MutexLock lock(s.mutex);
        // A line that would pass the limit is dropped whole and counted. For example, with a limit
        // of 100 bytes and 95 queued, a 6-byte line is dropped.
        if (s.queuedBytes + std::size_t(bytes.size()) > s.maxQueuedBytes) {
            ++s.dropped;
            return;
        }
        if (s.dropped > 0) {
            s.queue.push_back(QByteArray::number(qulonglong(s.dropped)) +
                              " log lines were dropped here: standard error was not read\n");
            s.dropped = 0;
        }
        s.queuedBytes += std::size_t(bytes.size());
        s.queue.push_back(std::move(bytes));
    }
    s.changed.notifyAll();
}

bool LineWriter::drain(int timeoutMs) {
    State& s = *state_;
    const MutexLock lock(s.mutex);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Also waits on `writing`, because the line being written has already left the queue.
    while (!s.queue.empty() || s.writing) {
        if (!s.changed.waitUntil(s.mutex, until))
            return s.queue.empty() && !s.writing;
    }
    return true;
}

void LineWriter::run(const std::shared_ptr<State>& state) {
    State& s = *state;
    const MutexLock lock(s.mutex);
    for (;;) {
        while (!s.stopping && s.queue.empty()) s.changed.wait(s.mutex);
        if (s.queue.empty())
            return;  // stopping, and nothing left
        QByteArray bytes = std::move(s.queue.front());
        s.queue.pop_front();
        // The dropped-lines note was queued without being counted, so the subtraction stops at
        // zero instead of wrapping.
        s.queuedBytes -= std::min<std::size_t>(s.queuedBytes, std::size_t(bytes.size()));
        s.writing = true;
        {
            const MutexUnlock unlocked(s.mutex);
            for (qsizetype done = 0; done < bytes.size();) {
                const ssize_t n =
                    sys::write(s.fd, bytes.constData() + done, size_t(bytes.size() - done));
                // A signal interrupted the write before it wrote anything, so the same bytes are
                // tried again.
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;  // a closed or broken descriptor: the line is lost, as on any log
                done += qsizetype(n);
            }
        }
        s.writing = false;
        s.changed.notifyAll();
    }
}

}  // namespace qx::monitor
