/*
 * Raises real SIGTERM and SIGHUP in the test process against a fresh StopSignals. Each round
 * checks that stopped carries the signal's number, that the window's closeEvent ran exactly once
 * and that the window ends up hidden.
 */
#include "apps/quilvex-test/stop_signals.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QSignalSpy>
#include <QWidget>

#include <csignal>

namespace qx::test {
namespace {

class CountingWindow : public QWidget {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++closes;
        QWidget::closeEvent(event);
    }
};

TEST(StopSignals, TermAndHupCloseTheWindowsAsTheTesteeWould) {
    for (int number : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        CountingWindow window;
        window.show();
        // Created and destroyed within each round, so only one instance holds the handlers at a
        // time, and the earlier actions come back after each signal.
        StopSignals stop;
        QSignalSpy stopped(&stop, &StopSignals::stopped);
        ASSERT_EQ(::raise(number), 0);  // handled: the test process goes on
        ASSERT_TRUE(stopped.wait(5000));
        EXPECT_EQ(stopped.front().front().toInt(), number);
        EXPECT_EQ(window.closes, 1);  // its closeEvent ran: a running test is finished there
        EXPECT_FALSE(window.isVisible());
    }
}

}  // namespace
}  // namespace qx::test
