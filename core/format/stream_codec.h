#pragma once
// The stored-stream codec shared by every database file: the cipher container
// (TBFH: Blowfish-CBC with a CRC-32 key check) around a plain payload that ends in
// one zlib stream holding the table stream.
//
// Container header, little-endian:
//   0  3  "QXA"            3  1  mode (2 normal, 1 with name block, 0 legacy, read only)
//   4  4  check value      8  8  initial vector (left word, right word)
//   16 264 name block (mode 1 only), then the ciphertext.
// See docs/formats/container.md for every mode.

#include "core/base/byte_io.h"
#include "core/base/error.h"
#include "core/format/blowfish.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace qx {

class EWeakKey : public Error {
public:
    EWeakKey() : Error(Kind::WeakKey, text::weakKey()) {}
};

// The name block of a mode 0 or mode 1 container: remembered when such a file is
// read so that writing it again keeps it (as mode 1).
struct ContainerName {
    QByteArray name;  // up to 255 bytes, no NUL
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    bool operator==(const ContainerName&) const = default;
};

namespace container {
inline constexpr char kMagic[3] = {'Q', 'X', 'A'};
inline constexpr qsizetype kHeaderSize = 16;
inline constexpr qsizetype kNameBlockSize = 264;
inline constexpr qsizetype kNameAreaSize = 256;
inline constexpr qsizetype kLegacyHeaderSize = 280;
inline constexpr qsizetype kCheckedPrefix = 256;  // plain bytes covered by the mode 2 check
inline constexpr qsizetype kChunk = 65528;        // plain bytes enciphered per chunk
// The largest database file the readers take: the whole file and its inflated stream
// are held in memory, and the streams count texts and blobs in 32-bit lengths.
inline constexpr qint64 kMaxFileSize = 0x7FFFFFFF;
}  // namespace container

class TBFH {
public:
    // Sets the key from the keyword's bytes in the process code page. An empty
    // keyword selects the unkeyed tables. Throws EWeakKey, or Error(BadKeyword) for a
    // keyword of more than 255 bytes.
    void setKeyword(const QString& keyword);
    void setKeywordBytes(const QByteArray& keyword);

    // Structural problems of a container header that no keyword can fix (short file,
    // wrong magic, unknown mode); empty when the header is well formed.
    static QString headerProblem(const char* data, qsizetype size);

    // Checks the container against the current keyword; on success remembers the
    // initial vector, the mode and the name block (modes 0 and 1).
    bool checkKey(const char* data, qsizetype size);

    // Deciphers the container held in `buffer` in place: on success `buffer` holds the
    // plain stream. Returns false (buffer untouched) when the key check fails; throws
    // Error(Format) when the ciphertext is damaged (length, padding).
    bool decipher(QByteArray& buffer);

    // Enciphers in place: `buffer` holds reservedHeader() bytes of any value followed
    // by the plain stream and becomes the container. Mode 1 when a name is held.
    void encipherInPlace(QByteArray& buffer);
    QByteArray encipher(const QByteArray& plain);

    qsizetype reservedHeader() const {
        return container::kHeaderSize + (name_ ? container::kNameBlockSize : 0);
    }
    int mode() const { return mode_; }
    const std::optional<ContainerName>& name() const { return name_; }
    void setName(std::optional<ContainerName> name) { name_ = std::move(name); }

private:
    Blowfish bf_;
    uint32_t iv_[2] = {0, 0};
    std::optional<ContainerName> name_;
    qsizetype dataOffset_ = 0;
    int mode_ = 2;
};

// The memory functions the compression library uses from now on (null: malloc and
// free). It lets a test refuse memory where no machine can be made to run out on cue;
// set it only while no DeflateSink or InflatingSource exists.
struct DeflateAllocator {
    void* (*alloc)(size_t size) = nullptr;
    void (*free)(void* address) = nullptr;
};
void setDeflateAllocator(const DeflateAllocator& allocator);

// Byte sink that gathers what is written and, at finish(), deflates it in one piece
// (zlib format, level 1) onto the end of `out`. Whole-buffer compression is several
// times faster than a stream; the price is holding the uncompressed bytes until then.
// Throws Error(Resources) when the compressor cannot be had (memory).
class DeflateSink final : public ByteSink {
public:
    explicit DeflateSink(QByteArray& out);
    ~DeflateSink() override;
    DeflateSink(const DeflateSink&) = delete;
    DeflateSink& operator=(const DeflateSink&) = delete;
    using ByteSink::write;
    void write(const char* data, qsizetype size) override;
    void finish();  // compresses and appends the zlib stream
    qint64 totalIn() const { return finished_ ? totalIn_ : input_.size(); }

private:
    QByteArray& out_;
    void* compressor_ = nullptr;
    QByteArray input_;
    qint64 totalIn_ = 0;
    bool finished_ = false;
};

// The zlib stream of a payload as a reader's source: inflated in one piece at the
// reader's first request (whole-buffer decompression), into a buffer of exactly the
// stored size U. The stream must hold exactly `expected` bytes: another size throws
// Error(SizeMismatch) with the SizeMismatch text; damaged data or a wrong check value
// throws Error(Format); no memory throws Error(Resources). `offset` is where the zlib
// data starts in the plain payload (for messages). Never allocates more than the data
// can inflate to, whatever the size field says.
class InflatingSource final : public ByteRefill {
public:
    InflatingSource(const char* data, qsizetype size, qint64 expected, qsizetype offset);
    ~InflatingSource() override;
    InflatingSource(const InflatingSource&) = delete;
    InflatingSource& operator=(const InflatingSource&) = delete;

    bool refill(ByteReader& reader, qsizetype needed) override;
    // Inflates, when no reader has asked yet, and checks the size.
    void finish();

    // Inflates into `whole` instead of a buffer of its own, so that the reader's bytes
    // can outlive the source. The reader must start at whole.constData() with no bytes.
    // Call before the first refill. Returns false when no buffer of that size can be had.
    // `spare` more bytes of capacity are reserved beyond it (untouched until used).
    bool keepWhole(QByteArray& whole, qsizetype spare = 0);

    // How many bytes the stream can honestly yield, at most.
    qint64 producible() const;

private:
    [[noreturn]] void throwMismatch(qint64 got) const;
    Error damaged(const QString& why) const;
    void inflateInto(char* dest, qsizetype room);
    qint64 lengthBeyond(qint64 limit) const;
    QByteArray& buffer();

    const char* data_;
    qsizetype size_;
    qint64 expected_;
    qint64 produced_ = 0;
    qsizetype offset_;
    bool inflated_ = false;
    void* decompressor_ = nullptr;
    QByteArray own_;
    QByteArray* whole_ = nullptr;
};

// Inflates the whole stream at once (same checks as InflatingSource), leaving `spare`
// bytes of capacity after it for the caller to grow the stream into without a copy.
QByteArray inflateExact(const char* data, qsizetype size, qint64 expected, qsizetype offset,
                        qsizetype spare = 0);

// Builds a database file: reserve room for the container header, append the
// payload's own header (if any), then the table stream through deflate.
class PayloadWriter {
public:
    // Throws EWeakKey or Error(BadKeyword) for an unusable keyword, before any work.
    PayloadWriter(const QString& keyword, const std::optional<ContainerName>& name);
    QByteArray& header() { return buffer_; }  // append the payload header here first
    // Starts the table stream; write it into the returned sink, then call finish().
    ByteSink& beginTableStream();
    // Patches U, ends deflate and enciphers. Returns the file bytes.
    QByteArray finish();
    // Instead of beginTableStream() and finish(): the whole table stream at hand,
    // deflated straight from the caller's bytes (no copy of them is made).
    QByteArray finishWithTableStream(const char* data, qsizetype size);

private:
    TBFH cipher_;
    QByteArray buffer_;
    qsizetype sizeOffset_ = -1;
    std::optional<DeflateSink> deflate_;
};

// Deciphers a database file in place. Throws Error(Format) for a file that is not a
// container, Error(BadPassword) when the keyword does not open it. On return `file`
// holds the plain payload.
struct DecipheredInfo {
    int mode = 2;
    std::optional<ContainerName> name;
};
// `what` names the file in messages.
DecipheredInfo decipherDatabase(QByteArray& file, const QString& keyword, const QString& what);

// A database file read whole once it is known to be one: a regular file of at most
// container::kMaxFileSize bytes that starts with the container's magic and a known mode.
// Anything else is refused after its first bytes (Error(Format) "... is not a Quilvex
// database: ..."), so a device or a huge stray file costs nothing. Throws readWholeFile's
// errors otherwise.
QByteArray readDatabaseFile(const QString& path);

}  // namespace qx
