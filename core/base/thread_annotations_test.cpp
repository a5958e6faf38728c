/*
 * Checks at run time that CondVar waits and MutexUnlock leave the Mutex held or released as they
 * promise, by asking a second thread whether it can take the mutex.
 */
#include "core/base/thread_annotations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace qx {
namespace {

using namespace std::chrono_literals;

// Whether another thread finds the mutex taken. A wait that returned without the mutex,
// or an adopted lock that unlocked it a second time, shows here.
bool heldElsewhere(Mutex& mutex) {
    // The probe runs on another thread because calling try_lock on a std::mutex the calling thread
    // already owns is undefined behavior. A lock the probe does get is released at once.
    return std::async(std::launch::async,
                      [&mutex] {
                          if (!mutex.try_lock())
                              return true;
                          mutex.unlock();
                          return false;
                      })
        .get();
}

struct Flag {
    Mutex mutex;
    CondVar changed;
    bool ready QX_GUARDED_BY(mutex) = false;
};

TEST(CondVar, WaitWakesOnNotifyAndHoldsTheMutexAgain) {
    Flag flag;
    std::thread notifier([&flag] {
        std::this_thread::sleep_for(20ms);
        {
            const MutexLock lock(flag.mutex);
            flag.ready = true;
        }
        // Notified after the lock is let go. Because ready is set under the lock, the waiter's
        // loop also copes with a notification that comes before it starts waiting.
        flag.changed.notifyAll();
    });
    {
        const MutexLock lock(flag.mutex);
        while (!flag.ready) flag.changed.wait(flag.mutex);
        EXPECT_TRUE(heldElsewhere(flag.mutex));
    }
    notifier.join();
    EXPECT_FALSE(heldElsewhere(flag.mutex));
}

TEST(CondVar, WaitUntilReportsTheDeadlineAndHoldsTheMutexAgain) {
    Flag flag;
    const MutexLock lock(flag.mutex);
    const auto began = std::chrono::steady_clock::now();
    const auto until = began + 30ms;
    // Starts true so that the loop runs at least once. Nothing notifies, so the loop ends only
    // when waitUntil reports that the deadline has passed.
    bool notified = true;
    while (!flag.ready && notified) notified = flag.changed.waitUntil(flag.mutex, until);
    EXPECT_FALSE(notified);
    EXPECT_GE(std::chrono::steady_clock::now(), until);
    EXPECT_TRUE(heldElsewhere(flag.mutex));
}

TEST(MutexUnlock, LetsGoForItsScopeAndTakesTheMutexAgain) {
    Mutex mutex;
    const MutexLock lock(mutex);
    {
        const MutexUnlock unlocked(mutex);
        EXPECT_FALSE(heldElsewhere(mutex));
    }
    EXPECT_TRUE(heldElsewhere(mutex));
    // Also when an exception leaves the scope.
    try {
        const MutexUnlock unlocked(mutex);
        throw 1;
    } catch (int) {
    }
    EXPECT_TRUE(heldElsewhere(mutex));
}

}  // namespace
}  // namespace qx
