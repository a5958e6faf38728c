#pragma once
// Which lock guards which data, said in the code so that clang checks it
// (-Wthread-safety, the QX_THREAD_SAFETY build option) instead of a comment that nobody
// checks. The macros expand to clang's thread-safety attributes, and to nothing on other
// compilers. The analysis is per function and static: a member declared
// QX_GUARDED_BY(mutex_) may be touched only where mutex_ is known to be held, a function
// declared QX_REQUIRES(mutex_) may be called only with it held, one declared
// QX_EXCLUDES(mutex_) only without it.
//
// The analysis knows only annotated locks, so guarded data takes qx::Mutex (below), a
// std::mutex that says what it does. Its limits: constructors and destructors are not
// checked (nobody else can see the object yet, or any more); data reached through a
// pointer or a reference that a function returns is not followed; and a lambda is a
// function of its own that knows nothing of the locks its caller holds (one called under
// the lock says so: `[&]() QX_REQUIRES(mutex_) { ... }`). Hence a condition-variable wait
// is a loop around qx::CondVar::wait() that tests the guarded data itself, not a wait with
// a predicate lambda that a library template calls.

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define QX_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QX_THREAD_ANNOTATION(x)
#endif

// A type that is a lock ("mutex" in the messages).
#define QX_CAPABILITY(name) QX_THREAD_ANNOTATION(capability(name))
// An RAII type that holds the locks its constructor acquires until it is destroyed.
#define QX_SCOPED_CAPABILITY QX_THREAD_ANNOTATION(scoped_lockable)

// A member read or written only with the lock held.
#define QX_GUARDED_BY(x) QX_THREAD_ANNOTATION(guarded_by(x))
// A pointer member whose pointee is read or written only with the lock held.
#define QX_PT_GUARDED_BY(x) QX_THREAD_ANNOTATION(pt_guarded_by(x))
// Lock order (checked only by -Wthread-safety-beta): this lock is taken after / before
// the named ones when both are held.
#define QX_ACQUIRED_AFTER(...) QX_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define QX_ACQUIRED_BEFORE(...) QX_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))

// The caller holds the lock (exclusively / at least shared); the function may let go of
// it for a while but holds it again when it returns, by value or by exception.
#define QX_REQUIRES(...) QX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define QX_REQUIRES_SHARED(...) QX_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
// The caller does not hold the lock: the function takes it (a second lock would
// deadlock).
#define QX_EXCLUDES(...) QX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

// The function takes / lets go of the lock (the object itself when no argument is
// given: a lock's own lock() and unlock()).
#define QX_ACQUIRE(...) QX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define QX_ACQUIRE_SHARED(...) QX_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define QX_RELEASE(...) QX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define QX_RELEASE_SHARED(...) QX_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
// The function takes the lock when it returns `result` (try_lock()).
#define QX_TRY_ACQUIRE(...) QX_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// The function returns only when the lock is held (it checks, or the caller knows).
#define QX_ASSERT_CAPABILITY(x) QX_THREAD_ANNOTATION(assert_capability(x))
// The function returns a reference to the lock (an accessor of a private mutex).
#define QX_RETURN_CAPABILITY(x) QX_THREAD_ANNOTATION(lock_returned(x))

// Turns the analysis off for one function. Only for what it cannot follow, and with a
// comment that says why the function is correct anyway.
#define QX_NO_THREAD_SAFETY_ANALYSIS QX_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace qx {

class CondVar;

// A std::mutex the analysis knows. Not recursive: taking it twice on one thread
// deadlocks, as std::mutex does.
class QX_CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() QX_ACQUIRE() { mutex_.lock(); }
    void unlock() QX_RELEASE() { mutex_.unlock(); }
    bool try_lock() QX_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

    // Tells the analysis that the lock is held where it cannot see it (a callback that
    // is documented to run under the lock). Checks nothing at run time.
    void assertHeld() const QX_ASSERT_CAPABILITY(this) {}

private:
    friend class CondVar;
    std::mutex mutex_;
};

// Holds a Mutex for its scope, like std::lock_guard.
class QX_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) QX_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexLock() QX_RELEASE() { mutex_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mutex_;
};

// Lets go of a held Mutex for its scope and takes it again at the end, also when an
// exception leaves the scope: slow work (a write, an fsync, a callback) runs without the
// lock while the function as a whole holds it.
class QX_SCOPED_CAPABILITY MutexUnlock {
public:
    explicit MutexUnlock(Mutex& mutex) QX_RELEASE(mutex) : mutex_(mutex) { mutex_.unlock(); }
    ~MutexUnlock() QX_RELEASE() { mutex_.lock(); }
    MutexUnlock(const MutexUnlock&) = delete;
    MutexUnlock& operator=(const MutexUnlock&) = delete;

private:
    Mutex& mutex_;
};

// A condition variable for a Mutex. Every wait takes the mutex, held by the caller (which
// the analysis checks), lets go of it while it sleeps and holds it again on return. A
// wait may return spuriously, so it goes in a loop that tests the condition itself:
//
//     while (!ready_)        // ready_ is QX_GUARDED_BY(mutex_)
//         changed_.wait(mutex_);
class CondVar {
public:
    CondVar() = default;
    CondVar(const CondVar&) = delete;
    CondVar& operator=(const CondVar&) = delete;

    void wait(Mutex& mutex) QX_REQUIRES(mutex) {
        std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
        cv_.wait(lock);
        lock.release();  // the caller goes on holding it
    }
    // Returns false once `deadline` has passed (a notification may have come as well).
    bool waitUntil(Mutex& mutex, std::chrono::steady_clock::time_point deadline)
        QX_REQUIRES(mutex) {
        std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
        const bool notified = cv_.wait_until(lock, deadline) == std::cv_status::no_timeout;
        lock.release();
        return notified;
    }

    void notifyOne() noexcept { cv_.notify_one(); }
    void notifyAll() noexcept { cv_.notify_all(); }

private:
    std::condition_variable cv_;
};

}  // namespace qx
