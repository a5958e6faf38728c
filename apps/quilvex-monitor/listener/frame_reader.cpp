/*
 * Builds FrameReader's frames either from a QIODevice (read) or from bytes the caller already
 * holds (take). Both fill the header first and decode the length with loadU32. A length above
 * maxBody_ latches tooLarge_, and every later call then returns TooLarge. Otherwise both fill
 * body_ up to exactly length_, hand it out, and reset. All fill counters live in the object, so
 * one frame may span any number of calls.
 */
#include "apps/quilvex-monitor/listener/frame_reader.h"

#include "core/base/byte_io.h"

#include <algorithm>

namespace qx::monitor {

FrameReader::Status FrameReader::read(QIODevice& device, QByteArray* body) {
    // The refusal never clears: reset leaves tooLarge_ set, so the stream cannot be resumed.
    if (tooLarge_)
        return Status::TooLarge;
    // Asks only for the missing header bytes, so no body byte is read before the length has been
    // checked.
    while (headerFill_ < qsizetype(remote::kFrameHeaderSize)) {
        const qint64 n =
            device.read(header_.data() + headerFill_, remote::kFrameHeaderSize - headerFill_);
        if (n <= 0)
            return Status::NeedMore;
        headerFill_ += qsizetype(n);
        // The limit is tested the moment the fourth byte arrives, before anything is reserved for
        // the body.
        if (headerFill_ == qsizetype(remote::kFrameHeaderSize)) {
            length_ = loadU32(reinterpret_cast<const unsigned char*>(header_.data()));
            if (length_ > maxBody_) {
                tooLarge_ = true;
                return Status::TooLarge;
            }
        }
    }
    // A zero-length frame skips this loop and is handed out as an empty body.
    while (bodyFill_ < qsizetype(length_)) {
        const qint64 available = device.bytesAvailable();
        if (available <= 0)
            return Status::NeedMore;
        // Capping at the bytes left in the frame keeps the next frame's bytes in the device.
        const qsizetype wanted = qsizetype(std::min<qint64>(available, length_ - bodyFill_));
        const qsizetype needed = bodyFill_ + wanted;
        // Example: capacity 40000, needed 41000, length 70000 reserves min(70000, 80000) = 70000.
        if (needed > body_.capacity()) {
            // Doubling keeps appends cheap; the cap keeps the buffer within the frame.
            body_.reserve(std::min<qsizetype>(length_, std::max(needed, body_.capacity() * 2)));
        }
        body_.resize(needed);
        const qint64 n = device.read(body_.data() + bodyFill_, wanted);
        bodyFill_ += qsizetype(std::max<qint64>(n, 0));
        // Shrinks back to the bytes actually read after a short or failed read.
        body_.resize(bodyFill_);
        if (n <= 0)
            return Status::NeedMore;
    }
    *body = std::move(body_);
    // The moved-from body_ is replaced with an empty array, and the counters return to zero for
    // the next header.
    reset();
    return Status::Body;
}

FrameReader::Status FrameReader::take(const char* data, qsizetype size, qsizetype* used,
                                      QByteArray* body) {
    *used = 0;
    if (tooLarge_)
        return Status::TooLarge;
    while (headerFill_ < qsizetype(remote::kFrameHeaderSize)) {
        // Runs out of input between header bytes with `*used` equal to `size`, keeping the partial
        // header for the next call.
        if (*used == size)
            return Status::NeedMore;
        header_[size_t(headerFill_++)] = data[(*used)++];
        if (headerFill_ == qsizetype(remote::kFrameHeaderSize)) {
            length_ = loadU32(reinterpret_cast<const unsigned char*>(header_.data()));
            if (length_ > maxBody_) {
                tooLarge_ = true;
                return Status::TooLarge;
            }
        }
    }
    if (bodyFill_ < qsizetype(length_)) {
        const qsizetype wanted = std::min<qsizetype>(size - *used, length_ - bodyFill_);
        // `wanted` is zero when the header used up all the input; the frame then completes only if
        // its length is zero.
        if (wanted > 0) {
            const qsizetype needed = bodyFill_ + wanted;
            if (needed > body_.capacity()) {
                // As in read(): doubling, capped at the frame's length.
                body_.reserve(std::min<qsizetype>(length_, std::max(needed, body_.capacity() * 2)));
            }
            body_.append(data + *used, wanted);
            bodyFill_ = needed;
            *used += wanted;
        }
        if (bodyFill_ < qsizetype(length_))
            return Status::NeedMore;
    }
    *body = std::move(body_);
    reset();
    return Status::Body;
}

void FrameReader::reset() {
    headerFill_ = 0;
    length_ = 0;
    body_ = QByteArray();
    bodyFill_ = 0;
}

}  // namespace qx::monitor
