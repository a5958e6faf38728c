#pragma once
// A file descriptor with one owner: closed when the owner ends, handed on only by move,
// so that no copy can close it twice or close a number another open has reused.

#include <utility>

#include <unistd.h>
#include <cerrno>

namespace qx {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return valid(); }

    // Gives the descriptor up without closing it.
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes the descriptor held (its close error is lost: use close() where it counts)
    // and takes `fd`.
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    // Closes the descriptor and returns 0, or the errno of a failed close (on some file
    // systems the last write error only shows here). The descriptor is gone either way.
    int close() noexcept;

private:
    int fd_ = -1;
};

inline int UniqueFd::close() noexcept {
    if (fd_ < 0)
        return 0;
    // EINTR included: Linux has closed the descriptor by then, so it is never retried.
    return ::close(release()) == 0 ? 0 : errno;
}

}  // namespace qx
