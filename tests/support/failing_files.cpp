/*
 * Puts in a table of file calls that checks each call against rules kept in one process-wide
 * State, and passes the call to the system when no rule matches. The FailingFiles object installs
 * the table, records the table it replaced and puts that one back on destruction. The add helpers
 * append rules, and each refused call increments the shared failure count.
 */
#include "tests/support/failing_files.h"

#include "core/base/file_calls.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace qx::testing {

namespace {

enum class Call { Write, Sync, Truncate, Rename, Create };

// The first rule whose call kind matches and whose part occurs in the path decides the call. A
// later rule for the same path is never reached.
struct Rule {
    Call call;
    QByteArray part;
    int err;
    qint64 budget;  // writes only: bytes still taken
};

struct State {
    std::mutex mutex;
    std::vector<Rule> rules;
    int failures = 0;
    const sys::FileCalls* previous = nullptr;
};

// The function-local static is made on first use, from whichever thread calls first. Its mutex
// guards the rules, the count and the recorded table.
State& state() {
    static State s;
    return s;
}

// readlink writes no terminator, so exactly n bytes are taken. On failure the path is empty.
QByteArray pathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char buffer[4096];
    const ssize_t n = ::readlink(link, buffer, sizeof buffer);
    return n > 0 ? QByteArray(buffer, n) : QByteArray();
}

// The rule for `call` on `path`, or null; state().mutex held.
Rule* ruleFor(Call call, const QByteArray& path) {
    for (Rule& r : state().rules) {
        if (r.call == call && path.contains(r.part))
            return &r;
    }
    return nullptr;
}

// Fails the call with `err`: returns -1 with errno set.
int refuse(int err) {
    ++state().failures;
    errno = err;
    return -1;
}

int openCall(const char* path, int flags, mode_t mode) {
    // Only opens that may create the file are checked. A plain open of an existing file always
    // passes through.
    if (flags & O_CREAT) {
        const std::lock_guard lock(state().mutex);
        if (const Rule* r = ruleFor(Call::Create, path))
            return refuse(r->err);
    }
    return sys::systemFileCalls().open(path, flags, mode);
}

ssize_t writeCall(int fd, const void* data, size_t size) {
    const QByteArray path = pathOf(fd);
    {
        const std::lock_guard lock(state().mutex);
        if (Rule* r = ruleFor(Call::Write, path)) {
            // An exhausted budget refuses every later write. The default budget of 0 refuses the
            // first one.
            if (r->budget <= 0)
                return refuse(r->err);
            // Budget example: a budget of 100 and a 150-byte write send 100 bytes, leaving 0, so
            // the next write fails. A write that returns 0 or -1 leaves the budget unchanged.
            const size_t taken = std::min<size_t>(size, size_t(r->budget));
            const ssize_t n = sys::systemFileCalls().write(fd, data, taken);
            if (n > 0)
                r->budget -= n;
            return n;
        }
    }
    return sys::systemFileCalls().write(fd, data, size);
}

// fsync and fdatasync share one Sync rule. Each passes its own system function as `real`.
int syncCall(int fd, int (*real)(int)) {
    const QByteArray path = pathOf(fd);
    {
        const std::lock_guard lock(state().mutex);
        if (const Rule* r = ruleFor(Call::Sync, path))
            return refuse(r->err);
    }
    return real(fd);
}

int fsyncCall(int fd) {
    return syncCall(fd, sys::systemFileCalls().fsync);
}

int fdatasyncCall(int fd) {
    return syncCall(fd, sys::systemFileCalls().fdatasync);
}

int ftruncateCall(int fd, off_t length) {
    const QByteArray path = pathOf(fd);
    {
        const std::lock_guard lock(state().mutex);
        if (const Rule* r = ruleFor(Call::Truncate, path))
            return refuse(r->err);
    }
    return sys::systemFileCalls().ftruncate(fd, length);
}

int renameCall(const char* from, const char* to) {
    {
        const std::lock_guard lock(state().mutex);
        // The source path is checked first. When it has no rule, r is assigned the rule for the
        // destination.
        if (const Rule* r = ruleFor(Call::Rename, from); r || (r = ruleFor(Call::Rename, to)))
            return refuse(r->err);
    }
    return sys::systemFileCalls().rename(from, to);
}

// The entries follow the order of the sys::FileCalls fields: open, write, fsync, fdatasync,
// ftruncate, rename.
constexpr sys::FileCalls kFailingCalls{openCall,      writeCall,     fsyncCall,
                                       fdatasyncCall, ftruncateCall, renameCall};

void add(Call call, const QString& part, int err, qint64 budget = 0) {
    const std::lock_guard lock(state().mutex);
    // encodeName gives the byte form of the path that the system calls receive, so the substring
    // test compares like with like.
    state().rules.push_back(Rule{call, QFile::encodeName(part), err, budget});
}

}  // namespace

FailingFiles::FailingFiles() {
    const sys::FileCalls* previous = sys::installFileCalls(&kFailingCalls);
    // Getting the own table back means another FailingFiles is still in place. Restoring the right
    // table later would then be impossible.
    if (previous == &kFailingCalls) {
        std::fprintf(stderr, "FailingFiles: only one may be in place at a time\n");
        std::abort();
    }
    const std::lock_guard lock(state().mutex);
    state().previous = previous;
    // Rules and the count from an earlier object are dropped.
    state().rules.clear();
    state().failures = 0;
}

FailingFiles::~FailingFiles() {
    const sys::FileCalls* previous;
    {
        const std::lock_guard lock(state().mutex);
        state().rules.clear();
        previous = state().previous;
    }
    // Reinstalled outside the lock. The rules are already gone, so calls made in between pass
    // through.
    sys::installFileCalls(previous);
}

void FailingFiles::failWrites(const QString& part, int err, qint64 budget) {
    add(Call::Write, part, err, budget);
}

void FailingFiles::failSyncs(const QString& part, int err) {
    add(Call::Sync, part, err);
}

void FailingFiles::failTruncates(const QString& part, int err) {
    add(Call::Truncate, part, err);
}

void FailingFiles::failRenames(const QString& part, int err) {
    add(Call::Rename, part, err);
}

void FailingFiles::failCreates(const QString& part, int err) {
    add(Call::Create, part, err);
}

void FailingFiles::clear() {
    const std::lock_guard lock(state().mutex);
    state().rules.clear();
}

int FailingFiles::failures() const {
    const std::lock_guard lock(state().mutex);
    return state().failures;
}

}  // namespace qx::testing
