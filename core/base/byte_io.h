#pragma once
// Little-endian byte helpers. Put* appends to a buffer; ByteReader::get* advances a
// cursor and throws a Format error naming the offset when too few bytes remain.
// Structures are never copied raw to or from bytes.

#include "core/base/error.h"

#include <QByteArray>

#include <cstdint>
#include <cstring>

namespace qx {

inline void putU8(QByteArray& out, uint8_t v) {
    out.append(char(v));
}

inline void putU16(QByteArray& out, uint16_t v) {
    const char b[2] = {char(v & 0xFF), char(v >> 8)};
    out.append(b, 2);
}

inline void putU32(QByteArray& out, uint32_t v) {
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                       char(v >> 24)};
    out.append(b, 4);
}

inline void putU64(QByteArray& out, uint64_t v) {
    putU32(out, uint32_t(v));
    putU32(out, uint32_t(v >> 32));
}

inline uint32_t loadU32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void storeU32(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline void putDouble(QByteArray& out, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    putU64(out, bits);
}

class ByteReader;

// A source that can bring more bytes into a reader while it is read (an inflating
// stream). refill() makes at least `needed` unread bytes available, moving the reader
// to new memory with ByteReader::rebase; it returns false when the source has no more.
class ByteRefill {
public:
    virtual ~ByteRefill() = default;
    virtual bool refill(ByteReader& reader, qsizetype needed) = 0;
};

// A cursor over bytes that must outlive it. `what` names the structure in messages.
class ByteReader {
public:
    ByteReader(const char* data, qsizetype size, QString what, qsizetype baseOffset = 0)
        : data_(reinterpret_cast<const unsigned char*>(data)),
          size_(size),
          what_(std::move(what)),
          base_(baseOffset) {}

    qsizetype offset() const { return base_ + pos_; }  // position in the enclosing file or stream
    qsizetype remaining() const { return size_ - pos_; }  // bytes at hand, not counting a source
    bool atEnd() { return pos_ >= size_ && !(source_ && source_->refill(*this, 1)); }
    const char* current() const { return reinterpret_cast<const char*>(data_ + pos_); }

    // Bytes beyond those at hand come from `source` (which must outlive the reader).
    void setSource(ByteRefill* source) { source_ = source; }
    // Called by the source: the unread bytes now stand at `data`, `size` bytes in all.
    void rebase(const char* data, qsizetype size) {
        base_ += pos_;
        data_ = reinterpret_cast<const unsigned char*>(data);
        size_ = size;
        pos_ = 0;
    }

    // Whether n bytes can be had (asking the source for more); a failing source throws.
    bool tryNeed(qsizetype n) {
        if (n >= 0 && n <= remaining())
            return true;
        return n > 0 && source_ && source_->refill(*this, n) && n <= remaining();
    }

    void need(qsizetype n, const char* item) {
        if (tryNeed(n))
            return;
        throw Error(Error::Kind::Format,
                    QStringLiteral("%1: %2 needs %3 bytes at offset %4, but only %5 remain")
                        .arg(what_, QLatin1String(item))
                        .arg(n)
                        .arg(offset())
                        .arg(remaining()));
    }

    uint8_t getU8(const char* item) {
        need(1, item);
        return data_[pos_++];
    }
    uint16_t getU16(const char* item) {
        need(2, item);
        const uint16_t v = uint16_t(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    uint32_t getU32(const char* item) {
        need(4, item);
        const uint32_t v = loadU32(data_ + pos_);
        pos_ += 4;
        return v;
    }
    uint64_t getU64(const char* item) {
        need(8, item);
        const uint64_t lo = loadU32(data_ + pos_), hi = loadU32(data_ + pos_ + 4);
        pos_ += 8;
        return lo | hi << 32;
    }
    double getDouble(const char* item) {
        const uint64_t bits = getU64(item);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    QByteArray getBytes(qsizetype n, const char* item) {
        need(n, item);
        QByteArray b(current(), n);
        pos_ += n;
        return b;
    }
    void skip(qsizetype n, const char* item) {
        need(n, item);
        pos_ += n;
    }

    const QString& what() const { return what_; }

private:
    const unsigned char* data_;
    qsizetype size_;
    qsizetype pos_ = 0;
    QString what_;
    qsizetype base_;
    ByteRefill* source_ = nullptr;
};

}  // namespace qx

namespace qx {

// Where serializers write. Implementations: a growing byte array, a deflating stream.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(const char* data, qsizetype size) = 0;
    void write(const QByteArray& b) { write(b.constData(), b.size()); }
    void writeU8(uint8_t v) {
        const char c = char(v);
        write(&c, 1);
    }
};

class ByteArraySink final : public ByteSink {
public:
    explicit ByteArraySink(QByteArray& out) : out_(out) {}
    void write(const char* data, qsizetype size) override { out_.append(data, size); }

private:
    QByteArray& out_;
};

}  // namespace qx
