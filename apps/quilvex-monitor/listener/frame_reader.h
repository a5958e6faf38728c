#pragma once
// Takes request frames (remote/wire.h: a 32-bit little-endian length, then the body) off
// a byte stream that may deliver them in pieces of any size, down to one byte at a time.
//
// The reader never takes a byte beyond the end of the current frame from the device, so
// the bytes of the next frame stay in the device's own bounded buffer. A length above
// kMaxRequestBody is refused from its four header bytes, before anything is allocated.
// The body buffer grows with the bytes actually received, never past the declared
// length: a peer that announces a megabyte and sends nothing costs nothing.

#include "remote/wire.h"

#include <QByteArray>
#include <QIODevice>

#include <array>
#include <cstdint>

namespace qx::monitor {

class FrameReader {
public:
    enum class Status {
        NeedMore,  // everything available was taken; the frame is not complete yet
        Body,      // a whole body was taken and handed out
        TooLarge,  // the header announced more than kMaxRequestBody; the stream is unusable
    };

    explicit FrameReader(uint32_t maxBody = remote::kMaxRequestBody) : maxBody_(maxBody) {}

    // Reads what `device` has, up to the end of the current frame. On Body, `*body`
    // holds the frame's body and the reader is ready for the next frame.
    Status read(QIODevice& device, QByteArray* body);
    // The same over bytes already received: takes from `data` at most up to the end of
    // the current frame and says how many it took in `*used`; the rest is the caller's
    // to keep for the next call.
    Status take(const char* data, qsizetype size, qsizetype* used, QByteArray* body);

    // Whether some bytes of a frame arrived but not all of them.
    bool inFrame() const { return headerFill_ > 0; }
    // Bytes held for the unfinished frame (for the memory bound).
    qsizetype bufferedBytes() const { return headerFill_ + body_.capacity(); }
    // The length the header announced; valid once the header is complete.
    uint32_t announcedLength() const { return length_; }

private:
    void reset();

    uint32_t maxBody_;
    std::array<char, remote::kFrameHeaderSize> header_{};
    qsizetype headerFill_ = 0;  // 0..4; 4 once the length is known
    uint32_t length_ = 0;
    QByteArray body_;
    qsizetype bodyFill_ = 0;
    bool tooLarge_ = false;
};

}  // namespace qx::monitor
