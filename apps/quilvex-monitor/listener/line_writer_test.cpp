#include "apps/quilvex-monitor/listener/line_writer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <fcntl.h>
#include <unistd.h>

namespace qx::monitor {
namespace {

QByteArray readAvailable(int fd) {
    QByteArray all;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return all;
        all.append(buffer, n);
    }
}

TEST(LineWriter, LinesArriveInOrder) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    {
        LineWriter writer(fds[1]);
        for (int i = 0; i < 100; ++i) writer.post(QStringLiteral("line %1").arg(i));
        EXPECT_TRUE(writer.drain(5000));
    }
    QByteArray expected;
    for (int i = 0; i < 100; ++i) expected += "line " + QByteArray::number(i) + '\n';
    EXPECT_EQ(readAvailable(fds[0]), expected);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(LineWriter, AReaderThatStopsReadingNeverBlocksTheWriterOfLines) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);  // blocking: a full pipe blocks write()
    auto writer = std::make_unique<LineWriter>(fds[1], 64 * 1024);
    const QString line(200, u'x');
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 20000; ++i)  // 4 MB: far beyond the pipe and the queue
        writer->post(line);
    EXPECT_LT(clock.elapsed(), 2000);  // no post waited for the reader

    // The reader comes back: what was queued arrives, with a note of what was dropped.
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    QByteArray read;
    QElapsedTimer reading;
    reading.start();
    while (reading.elapsed() < 500) {
        read += readAvailable(fds[0]);
        usleep(10000);
    }
    writer->post(QStringLiteral("after"));
    EXPECT_TRUE(writer->drain(5000));
    read += readAvailable(fds[0]);
    EXPECT_TRUE(read.contains("log lines were dropped here")) << read.size();
    EXPECT_TRUE(read.endsWith("after\n"));
    writer.reset();
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace qx::monitor
