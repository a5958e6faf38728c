/*
 * Tests FrameReader over TrickleDevice, a read-only QIODevice that hands out at most `chunk` bytes
 * per read and can be fed more bytes between reads. framed builds a frame from a body, and drain
 * collects every body the reader can complete now. The tests check that frames come out whole
 * whatever the piece sizes, that the reader never takes bytes of the next frame, and that a length
 * above the limit is refused from the header alone. They also check that the buffer follows the
 * bytes received and stays within the announced length, and that take stops at each frame's end.
 */
#include "apps/quilvex-monitor/listener/frame_reader.h"

#include "core/base/byte_io.h"

#include <gtest/gtest.h>

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qx::monitor {
namespace {

// A stream that hands out at most `chunk` bytes per read, like a socket whose data
// arrives in short pieces; more bytes can be fed while it is read.
class TrickleDevice : public QIODevice {
public:
    // Unbuffered keeps QIODevice from reading ahead into its own buffer, so each read by the
    // reader reaches readData and `taken()` counts exactly what the reader took.
    explicit TrickleDevice(qint64 chunk) : chunk_(chunk) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    void feed(const QByteArray& bytes) { data_ += bytes; }
    // FrameReader::read sizes its body reads from this value, so it must count only the fed bytes
    // not yet read.
    qint64 bytesAvailable() const override { return data_.size() - pos_; }
    qint64 taken() const { return pos_; }

protected:
    // Returns 0 once everything fed has been read, which the reader treats as NeedMore.
    qint64 readData(char* out, qint64 maxSize) override {
        const qint64 n = std::min({maxSize, chunk_, qint64(data_.size()) - pos_});
        std::memcpy(out, data_.constData() + pos_, size_t(n));
        pos_ += n;
        return n;
    }
    // The device is opened read-only, so writes are refused.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 chunk_;
    QByteArray data_;
    qint64 pos_ = 0;
};

// putU32 writes the body's size as the header, the layout FrameReader decodes with loadU32.
QByteArray framed(const QByteArray& body) {
    QByteArray out;
    putU32(out, uint32_t(body.size()));
    return out + body;
}

// Reads every whole body the device has now.
std::vector<QByteArray> drain(FrameReader& reader, QIODevice& device) {
    // Ends on the first status that is not Body, so both NeedMore and TooLarge stop it.
    std::vector<QByteArray> bodies;
    for (;;) {
        QByteArray body;
        const FrameReader::Status status = reader.read(device, &body);
        if (status != FrameReader::Status::Body)
            return bodies;
        bodies.push_back(body);
    }
}

TEST(FrameReader, FramesArriveWholeWhateverTheSizeOfThePieces) {
    const QByteArray big(70000, 'b');  // more than one socket buffer
    const QByteArray stream =
        framed("first") + framed(QByteArray()) + framed(big) + framed(QByteArray(1, '\0'));
    // Chunks of 1 to 3 split the four header bytes across reads, 5 ends a read just past the
    // header, and 1 << 20 is larger than the whole stream.
    for (const qint64 chunk : {1, 2, 3, 4, 5, 4096, 1 << 20}) {
        SCOPED_TRACE(chunk);
        TrickleDevice device(chunk);
        FrameReader reader;
        std::vector<QByteArray> bodies;
        // The bytes also arrive over time, in uneven slices.
        for (qsizetype at = 0; at < stream.size(); at += 7919) {
            device.feed(stream.mid(at, 7919));
            for (const QByteArray& body : drain(reader, device)) bodies.push_back(body);
        }
        // Exactly four bodies: none lost, none duplicated, and none split into two.
        ASSERT_EQ(bodies.size(), 4u);
        EXPECT_EQ(bodies[0], QByteArray("first"));
        EXPECT_TRUE(bodies[1].isEmpty());
        EXPECT_EQ(bodies[2], big);
        EXPECT_EQ(bodies[3], QByteArray(1, '\0'));
        // The stream ends on a frame boundary, so no partial frame may be left.
        EXPECT_FALSE(reader.inFrame());
    }
}

TEST(FrameReader, NeverTakesBytesOfTheNextFrame) {
    // The chunk is large enough that only the reader's own limit stops it at the first frame's
    // end.
    TrickleDevice device(1 << 20);
    device.feed(framed("abc") + framed("next"));
    FrameReader reader;
    QByteArray body;
    ASSERT_EQ(reader.read(device, &body), FrameReader::Status::Body);
    EXPECT_EQ(body, QByteArray("abc"));
    // 4 header bytes plus the 3 body bytes of "abc".
    EXPECT_EQ(device.taken(), 4 + 3);  // the second frame is still in the device
}

TEST(FrameReader, PartialFrameIsInFrameUntilComplete) {
    TrickleDevice device(1);
    FrameReader reader;
    QByteArray body;
    EXPECT_EQ(reader.read(device, &body), FrameReader::Status::NeedMore);
    // inFrame looks only at header bytes, so an empty read does not count as a started frame.
    EXPECT_FALSE(reader.inFrame());  // nothing arrived: no frame started
    const QByteArray frame = framed("hello");
    device.feed(frame.left(2));
    EXPECT_EQ(reader.read(device, &body), FrameReader::Status::NeedMore);
    // Two of the four header bytes are held, which counts as a frame started.
    EXPECT_TRUE(reader.inFrame());
    device.feed(frame.mid(2));
    EXPECT_EQ(reader.read(device, &body), FrameReader::Status::Body);
    EXPECT_EQ(body, QByteArray("hello"));
    EXPECT_FALSE(reader.inFrame());
}

TEST(FrameReader, LengthAboveTheLimitIsRefusedFromTheHeaderAlone) {
    struct Case {
        uint32_t length;
        bool refused;
    };
    // The exact limit is accepted, one above it is refused, and the largest 32-bit value is
    // refused as well.
    const Case cases[] = {
        {remote::kMaxRequestBody, false},
        {remote::kMaxRequestBody + 1, true},
        {0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        TrickleDevice device(1 << 20);
        QByteArray header;
        putU32(header, c.length);
        device.feed(header + QByteArray(16, 'x'));
        FrameReader reader;
        QByteArray body;
        const FrameReader::Status status = reader.read(device, &body);
        if (c.refused) {
            EXPECT_EQ(status, FrameReader::Status::TooLarge);
            EXPECT_EQ(reader.announcedLength(), c.length);
            // The refusal happens on the fourth byte, so none of the 16 bytes that follow are
            // read.
            EXPECT_EQ(device.taken(), 4);          // no body byte read
            // Four header bytes and no body capacity: the announced length was never reserved.
            EXPECT_LE(reader.bufferedBytes(), 4);  // nothing allocated for the body
            // The stream stays refused: there is no way back into step with it.
            EXPECT_EQ(reader.read(device, &body), FrameReader::Status::TooLarge);
        } else {
            // Only 16 body bytes arrived for a body of the maximum size, so the frame is not
            // complete.
            EXPECT_EQ(status, FrameReader::Status::NeedMore);
            // The buffer follows what arrived, not what was announced.
            EXPECT_LT(reader.bufferedBytes(), 4096);
        }
    }
}

TEST(FrameReader, BufferNeverGrowsPastTheAnnouncedLength) {
    // A body of exactly the largest accepted size, fed in 64 KiB slices so the buffer has to grow
    // many times.
    const QByteArray body(remote::kMaxRequestBody, 'm');
    const QByteArray frame = framed(body);
    TrickleDevice device(1 << 20);
    FrameReader reader;
    qsizetype largest = 0;
    QByteArray out;
    FrameReader::Status status = FrameReader::Status::NeedMore;
    for (qsizetype at = 0; at < frame.size(); at += 65536) {
        device.feed(frame.mid(at, 65536));
        status = reader.read(device, &out);
        // Only incomplete states are measured; after Body the reader has reset and holds nothing.
        if (status == FrameReader::Status::NeedMore)
            largest = std::max(largest, reader.bufferedBytes());
    }
    ASSERT_EQ(status, FrameReader::Status::Body);
    EXPECT_EQ(out, body);
    // The doubling in read is capped at the announced length, so the largest buffer stays within
    // header plus body.
    EXPECT_LE(largest, qsizetype(remote::kFrameHeaderSize + remote::kMaxRequestBody));
}

TEST(FrameReader, TakingFromReceivedBytesStopsAtEachFramesEnd) {
    const QByteArray stream = framed("one") + framed("") + framed(QByteArray(5000, 't'));
    // Pieces of 1, 3 and 7 bytes split headers and bodies at different points, and the whole
    // stream at once tests several frames in one buffer.
    for (const qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(7), stream.size()}) {
        SCOPED_TRACE(piece);
        FrameReader reader;
        std::vector<QByteArray> bodies;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            const QByteArray bytes = stream.mid(at, piece);
            qsizetype offset = 0;
            for (;;) {
                QByteArray body;
                qsizetype used = 0;
                const FrameReader::Status status =
                    reader.take(bytes.constData() + offset, bytes.size() - offset, &used, &body);
                offset += used;
                ASSERT_LE(offset, bytes.size());
                if (status == FrameReader::Status::NeedMore) {
                    // NeedMore is returned only once the reader has taken every byte it was given.
                    EXPECT_EQ(offset, bytes.size());  // everything given was taken
                    break;
                }
                ASSERT_EQ(status, FrameReader::Status::Body);
                bodies.push_back(body);
            }
        }
        ASSERT_EQ(bodies.size(), 3u);
        EXPECT_EQ(bodies[0], QByteArray("one"));
        EXPECT_TRUE(bodies[1].isEmpty());
        EXPECT_EQ(bodies[2], QByteArray(5000, 't'));
        EXPECT_FALSE(reader.inFrame());
    }
}

TEST(FrameReader, TakingRefusesALengthAboveTheLimitFromTheHeaderAlone) {
    QByteArray bytes;
    putU32(bytes, remote::kMaxRequestBody + 1);
    bytes += QByteArray(16, 'x');
    FrameReader reader;
    QByteArray body;
    qsizetype used = 0;
    EXPECT_EQ(reader.take(bytes.constData(), bytes.size(), &used, &body),
              FrameReader::Status::TooLarge);
    // Only the header is taken; the 16 bytes after it stay with the caller.
    EXPECT_EQ(used, 4);                    // no body byte taken
    EXPECT_LE(reader.bufferedBytes(), 4);  // nothing allocated for the body
    // The latched refusal returns before any byte is looked at, so the rest of the buffer cannot
    // bring the reader back into step.
    EXPECT_EQ(reader.take(bytes.constData() + 4, bytes.size() - 4, &used, &body),
              FrameReader::Status::TooLarge);
}

}  // namespace
}  // namespace qx::monitor
