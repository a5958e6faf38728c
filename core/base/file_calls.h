#pragma once
// The system calls that create, write, flush and replace files, reached through one
// table so that a test can make them fail: a disk that fills up half-way through a
// write, an fsync that reports ENOSPC, a rename that is refused. Permissions cannot
// stand in for that (root ignores them, and no permission makes fsync fail).
//
// Every writer of the suite calls these instead of the bare system calls. Outside tests
// the table is the system's own, and a call costs one atomic load and an indirect call.

#include <QtGlobal>

#include <atomic>

#include <sys/types.h>

namespace qx::sys {

struct FileCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*fsync)(int fd);
    int (*fdatasync)(int fd);
    int (*ftruncate)(int fd, off_t length);
    int (*rename)(const char* from, const char* to);
};

// The real calls.
const FileCalls& systemFileCalls() noexcept;

namespace detail {
extern std::atomic<const FileCalls*> installedCalls;
}

// The table in use.
inline const FileCalls& fileCalls() noexcept {
    return *detail::installedCalls.load(std::memory_order_acquire);
}

// For tests: puts `calls` in place of the table in use and returns the one it replaced.
// `calls` must stay valid until it is replaced again and every call that fetched it has
// returned (a test installs it before the work it tests and restores the old one after).
const FileCalls* installFileCalls(const FileCalls* calls) noexcept;

// Like the system calls of the same names, through the table. They set errno as those
// do and, like them, do not retry on EINTR.
inline int open(const char* path, int flags, mode_t mode = 0) {
    return fileCalls().open(path, flags, mode);
}
inline ssize_t write(int fd, const void* data, size_t size) {
    return fileCalls().write(fd, data, size);
}
inline int fsync(int fd) {
    return fileCalls().fsync(fd);
}
inline int fdatasync(int fd) {
    return fileCalls().fdatasync(fd);
}
inline int ftruncate(int fd, off_t length) {
    return fileCalls().ftruncate(fd, length);
}
inline int rename(const char* from, const char* to) {
    return fileCalls().rename(from, to);
}

// Writes all `size` bytes, going on after short writes and EINTR. Returns 0, or the
// errno of the write that failed (EIO for one that took nothing); how much went to the
// file before is then unknown to the caller.
int writeAll(int fd, const char* data, qsizetype size);

}  // namespace qx::sys
