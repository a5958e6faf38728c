#include "core/base/file_calls.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace qx::sys {

namespace {

// open(2) takes its mode through "...", so it needs a wrapper of fixed arguments.
int systemOpen(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

constexpr FileCalls kSystemCalls{systemOpen,  ::write,     ::fsync,
                                 ::fdatasync, ::ftruncate, std::rename};

}  // namespace

namespace detail {
constinit std::atomic<const FileCalls*> installedCalls{&kSystemCalls};
}

const FileCalls& systemFileCalls() noexcept {
    return kSystemCalls;
}

const FileCalls* installFileCalls(const FileCalls* calls) noexcept {
    return detail::installedCalls.exchange(calls ? calls : &kSystemCalls,
                                           std::memory_order_acq_rel);
}

int writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        // At most 1 GiB a call: Linux writes no more at once anyway.
        const ssize_t n = write(fd, data, size_t(std::min<qsizetype>(size, qsizetype(1) << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data += n;
        size -= n;
    }
    return 0;
}

}  // namespace qx::sys
