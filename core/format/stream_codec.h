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

// The memory functions the zlib streams made from now on use (all null: zlib's own).
// It lets a test refuse memory where no machine can be made to run out on cue; set it
// only while no stream is being made.
struct ZlibAllocator {
    void* (*alloc)(void* opaque, unsigned items, unsigned size) = nullptr;
    void (*free)(void* opaque, void* address) = nullptr;
    void* opaque = nullptr;
};
void setZlibAllocator(const ZlibAllocator& allocator);

// Byte sink that deflates (zlib format, level 1) into a growing buffer. Throws
// Error(Resources) when zlib cannot start (memory, a mismatched library).
class DeflateSink final : public ByteSink {
public:
    explicit DeflateSink(QByteArray& out);
    ~DeflateSink() override;
    using ByteSink::write;
    void write(const char* data, qsizetype size) override;
    void finish();  // ends the zlib stream
    qint64 totalIn() const { return totalIn_; }

private:
    void pump(const char* data, qsizetype size, int flush);
    QByteArray& out_;
    void* stream_;
    QByteArray pending_;
    qint64 totalIn_ = 0;
    uint32_t check_ = 1;  // Adler-32 of what was written
    bool finished_ = false;
};

// The Adler-32 sum of zlib streams, continued over `size` more bytes (start with 1).
uint32_t adler32Update(uint32_t adler, const char* data, qsizetype size);

// The zlib stream of a payload, inflated as a reader asks for bytes, so that a table
// can be parsed without holding the whole uncompressed stream. The stream must hold
// exactly `expected` bytes: a shorter one throws Error(SizeMismatch) with the SizeMismatch
// text as soon as that is known, finish() checks the total after parsing. Damaged
// zlib data throws Error(Format); zlib without the memory it needs, or not starting at
// all, throws Error(Resources). `offset` is where the zlib data starts in the plain
// payload (for messages). Never allocates more than the data can inflate to.
class InflatingSource final : public ByteRefill {
public:
    InflatingSource(const char* data, qsizetype size, qint64 expected, qsizetype offset);
    ~InflatingSource() override;
    InflatingSource(const InflatingSource&) = delete;
    InflatingSource& operator=(const InflatingSource&) = delete;

    bool refill(ByteReader& reader, qsizetype needed) override;
    void finish();

    // Inflates into `whole` instead of a window of its own: sized here once for the
    // whole stream (never more than the data can inflate to) and filled a window ahead
    // of the reader, so what was read stays in place. The reader must start at
    // whole.constData() with no bytes. Call before the first refill. Returns false,
    // and keeps to its window, when no buffer of that size can be had.
    bool keepWhole(QByteArray& whole);

    // Inflates up to `room` bytes into `dest`; 0 at the stream's end.
    qsizetype inflateSome(char* dest, qsizetype room);
    // How many more bytes the stream can honestly yield, at most.
    qint64 producible() const;

private:
    static constexpr qsizetype kWindow = 256 * 1024;
    [[noreturn]] void throwMismatch(qint64 got) const;
    void checkAtEnd(const char* dest, qsizetype got);
    bool refillWhole(ByteReader& reader, qsizetype needed);

    const char* data_;
    qsizetype size_;
    qsizetype fed_ = 0;
    qint64 expected_;
    qint64 produced_ = 0;
    qsizetype offset_;
    bool ended_ = false;
    void* stream_ = nullptr;
    QByteArray window_;
    QByteArray* whole_ = nullptr;
    uint32_t check_ = 1;  // Adler-32 of what was inflated
    bool checked_ = false;
};

// Inflates the whole stream at once (same checks as InflatingSource).
QByteArray inflateExact(const char* data, qsizetype size, qint64 expected, qsizetype offset);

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
