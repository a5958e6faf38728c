// Test entry point for the listener: a QCoreApplication (no widgets) for the sockets,
// timers and threads the tests start.

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
