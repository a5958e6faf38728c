/*
 * Implements the cipher container and the zlib layer that every database file passes through. TBFH
 * checks a container's header and key against a CRC-32, deciphers it in place and enciphers a
 * buffer whose leading reservedHeader() bytes it fills itself. DeflateSink and InflatingSource
 * compress and decompress the table stream in one piece with libdeflate. InflatingSource sizes its
 * buffer from the stored size, capped by what the data can yield. PayloadWriter builds a file in
 * this order: reserved header, payload header, 64-bit stream size, zlib stream, then encryption.
 * decipherDatabase and readDatabaseFile are the read-side entry points and put the file's name
 * into their errors.
 */
#include "core/format/stream_codec.h"

#include "core/base/codepage.h"
#include "core/base/file_io.h"
#include "core/format/crc32.h"
#include "strings/ids/text_ids.h"

#include <QRandomGenerator>

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace qx {

using namespace container;

namespace {

// Supplies the initial vector words and the random filler of a name block, so each encryption of
// the same data gives different bytes.
uint32_t randomWord() {
    return QRandomGenerator::global()->generate();
}

// The mode and padding bytes must be read as 0 to 255, not as a possibly signed char.
const unsigned char* bytes(const char* p) {
    return reinterpret_cast<const unsigned char*>(p);
}

// Where the ciphertext starts for a container of this mode.
qsizetype dataStartFor(int mode) {
    // Mode 2 data follows the 16-byte header; modes 0 and 1 start at 280, after the 264-byte name
    // block.
    return mode == 2 ? kHeaderSize : kLegacyHeaderSize;
}

}  // namespace

// The keyword is turned into bytes through the process code page, so the same text must be read
// back under that same code page to give the same key.
void TBFH::setKeyword(const QString& keyword) {
    setKeywordBytes(CodePage::system().fromUnicode(keyword));
}

// Only a weak-key error is turned into EWeakKey; every other error from setKey, such as a too long
// keyword, propagates unchanged.
void TBFH::setKeywordBytes(const QByteArray& keyword) {
    try {
        bf_.setKey(keyword);
    } catch (const Error& e) {
        if (e.kind() == Error::Kind::WeakKey)
            throw EWeakKey();
        throw;
    }
}

// The checks run in order, and the first one that fails gives the message. Any file under 16 bytes
// fails on length, whatever its mode. A file also needs one whole cipher block after its data
// start, so mode 2 needs at least 24 bytes and modes 0 and 1 at least 288. For example, a 30-byte
// mode 2 file has 14 ciphertext bytes and fails the block test.
QString TBFH::headerProblem(const char* data, qsizetype size) {
    if (size < kHeaderSize) {
        return QStringLiteral("the file is %1 bytes long, shorter than the %2-byte header")
            .arg(size)
            .arg(kHeaderSize);
    }
    if (std::memcmp(data, kMagic, 3) != 0)
        return QStringLiteral("bad magic (not \"QXA\")");
    const int mode = bytes(data)[3];
    if (mode > 2)
        return QStringLiteral("unknown container mode %1 at offset 3").arg(mode);
    const qsizetype start = dataStartFor(mode);
    if (size < start + 8) {
        return QStringLiteral(
                   "truncated: a mode %1 container needs at least %2 bytes, the file has %3")
            .arg(mode)
            .arg(start + 8)
            .arg(size);
    }
    if ((size - start) % 8 != 0) {
        return QStringLiteral(
                   "truncated or damaged: the ciphertext at offset %1 is %2 bytes, not a whole "
                   "number of 8-byte blocks")
            .arg(start)
            .arg(size - start);
    }
    return {};
}

// Reset first, so a failed check leaves no initial vector or name from an earlier file; mode and
// data offset change only on success.
bool TBFH::checkKey(const char* data, qsizetype size) {
    iv_[0] = iv_[1] = 0;
    name_.reset();
    if (size < kHeaderSize || std::memcmp(data, kMagic, 3) != 0)
        return false;
    const int mode = bytes(data)[3];
    const auto* p = bytes(data);
    if (mode == 2) {
        const uint32_t check = loadU32(p + 4);
        uint32_t iv[2] = {loadU32(p + 8), loadU32(p + 12)};
        const qsizetype cipherLen = size - kHeaderSize;
        // The check covers the ciphertext's first 256 bytes at most, rounded down to whole blocks:
        // 40 bytes give 40, and 1000 bytes give 256. It is deciphered in a local copy, so the
        // buffer is untouched.
        const qsizetype c = std::min(cipherLen, kCheckedPrefix) & ~qsizetype(7);
        if (c == 0)
            return false;
        unsigned char block[kCheckedPrefix];
        std::memcpy(block, p + kHeaderSize, size_t(c));
        uint32_t chain[2] = {iv[0], iv[1]};
        bf_.decryptCbc(block, size_t(c), chain);
        qsizetype covered = c;
        // Example: a 30-byte plain stream carries 2 padding bytes in 32 ciphertext bytes; the last
        // byte reads 2, so 30 bytes are summed, the same count encipherInPlace summed.
        if (cipherLen <= kCheckedPrefix) {
            // The whole stream lies within the checked prefix: its padding is not part
            // of what the writer summed, so leave it out.
            const int pad = block[c - 1];
            if (pad < 1 || pad > 8 || pad > c)
                return false;
            covered = c - pad;
        }
        if (crc32(block, size_t(covered)) != check)
            return false;
        iv_[0] = iv[0];
        iv_[1] = iv[1];
    } else if (mode == 1 || mode == 0) {
        if (size < kLegacyHeaderSize)
            return false;
        unsigned char block[kNameBlockSize];
        uint32_t iv[2];
        uint32_t check;
        if (mode == 1) {
            check = loadU32(p + 4);
            iv[0] = loadU32(p + 8);
            iv[1] = loadU32(p + 12);
            std::memcpy(block, p + kHeaderSize, kNameBlockSize);
        } else {
            std::memcpy(block, p + 4, kNameBlockSize);
            check = loadU32(p + 268);
            iv[0] = loadU32(p + 272);
            iv[1] = loadU32(p + 276);
        }
        uint32_t chain[2] = {iv[0], iv[1]};
        bf_.decryptCbc(block, kNameBlockSize, chain);
        const uint32_t sum =
            mode == 1 ? crc32(block, kNameAreaSize) : crc32Raw(0, block, kNameBlockSize);
        if (sum != check)
            return false;
        // The name ends at the first NUL in the first 255 bytes, or runs all 255 when there is
        // none; the two values sit at 256 and 260.
        const auto* nul = static_cast<const unsigned char*>(std::memchr(block, 0, 255));
        const qsizetype nameLen = nul ? nul - block : 255;
        name_ = ContainerName{QByteArray(reinterpret_cast<const char*>(block), nameLen),
                              loadU32(block + 256), loadU32(block + 260)};
        iv_[0] = iv[0];
        iv_[1] = iv[1];
    } else {
        return false;
    }
    mode_ = mode;
    dataOffset_ = dataStartFor(mode);
    return true;
}

// The key check goes first, so a wrong keyword returns false before anything is deciphered. After
// deciphering, only the last byte is read as the padding length. The plain bytes are then moved to
// the front. Example: a mode 2 file of 16 + 32 bytes ending in padding 2 leaves a 30-byte buffer.
bool TBFH::decipher(QByteArray& buffer) {
    if (!checkKey(buffer.constData(), buffer.size()))
        return false;
    const qsizetype len = buffer.size() - dataOffset_;
    // A buffer that passed headerProblem never fails here; this guards direct callers.
    if (len <= 0 || len % 8 != 0) {
        throw Error(Error::Kind::Format,
                    QStringLiteral("The ciphertext at offset %1 is %2 bytes, not a whole number of "
                                   "8-byte blocks (truncated file?)")
                        .arg(dataOffset_)
                        .arg(len));
    }
    auto* d = reinterpret_cast<unsigned char*>(buffer.data());
    uint32_t chain[2] = {iv_[0], iv_[1]};
    bf_.decryptCbc(d + dataOffset_, size_t(len), chain);
    const int pad = d[buffer.size() - 1];
    if (pad < 1 || pad > 8) {
        throw Error(
            Error::Kind::Format,
            QStringLiteral("Damaged file: the padding byte at the end is %1, not 1 to 8").arg(pad));
    }
    std::memmove(d, d + dataOffset_, size_t(len - pad));
    buffer.truncate(len - pad);
    return true;
}

// Padding is always 1 to 8 bytes valued 1, 2, ..., pad, so the last byte gives the count: 30 plain
// bytes get pad 2, and 16 get a whole block of 8. The header fields and check are written before
// the data is encrypted.
void TBFH::encipherInPlace(QByteArray& buffer) {
    const qsizetype start = reservedHeader();
    Q_ASSERT(buffer.size() >= start);
    const qsizetype n = buffer.size() - start;
    const int pad = 8 - int(n % 8);
    for (int i = 1; i <= pad; ++i) buffer.append(char(i));
    auto* d = reinterpret_cast<unsigned char*>(buffer.data());
    const uint32_t iv[2] = {randomWord(), randomWord()};
    std::memcpy(d, kMagic, 3);
    storeU32(d + 8, iv[0]);
    storeU32(d + 12, iv[1]);
    // The 256-byte area is first filled with random words, so the bytes after the name's NUL are
    // random too; the CRC covers all 256, and the block and the data each start a fresh chain from
    // the same initial vector.
    if (name_) {
        d[3] = 1;
        unsigned char* block = d + kHeaderSize;
        for (qsizetype i = 0; i < kNameAreaSize; i += 4) storeU32(block + i, randomWord());
        const qsizetype nameLen = std::min<qsizetype>(name_->name.size(), 255);
        std::memcpy(block, name_->name.constData(), size_t(nameLen));
        block[nameLen] = 0;
        storeU32(block + 256, name_->value1);
        storeU32(block + 260, name_->value2);
        storeU32(d + 4, crc32(block, kNameAreaSize));
        uint32_t chain[2] = {iv[0], iv[1]};
        bf_.encryptCbc(block, kNameBlockSize, chain);
    } else {
        d[3] = 2;
        // The mode 2 check sums at most the first 256 plain bytes before padding, which is what
        // checkKey recomputes after deciphering.
        storeU32(d + 4, crc32(d + start, size_t(std::min(n, kCheckedPrefix))));
    }
    uint32_t chain[2] = {iv[0], iv[1]};
    bf_.encryptCbc(d + start, size_t(n + pad), chain);
    mode_ = name_ ? 1 : 2;
}

// The reserve adds 8 for the largest padding, so encipherInPlace never has to reallocate.
QByteArray TBFH::encipher(const QByteArray& plain) {
    QByteArray buffer(reservedHeader(), '\0');
    buffer.reserve(buffer.size() + plain.size() + 8);
    buffer.append(plain);
    encipherInPlace(buffer);
    return buffer;
}

// --- zlib streams through libdeflate ----------------------------------------

void setDeflateAllocator(const DeflateAllocator& allocator) {
    // A null member falls back to malloc or free, so a default-constructed allocator restores
    // normal memory.
    libdeflate_set_memory_allocator(allocator.alloc ? allocator.alloc : &std::malloc,
                                    allocator.free ? allocator.free : &std::free);
}

DeflateSink::DeflateSink(QByteArray& out) : out_(out) {
    // Taken now, so that a machine without the memory fails before any work is done.
    compressor_ = libdeflate_alloc_compressor(1);
    if (!compressor_)
        throw outOfMemory(QStringLiteral("start compression"));
}

DeflateSink::~DeflateSink() {
    libdeflate_free_compressor(static_cast<libdeflate_compressor*>(compressor_));
}

// When capacity runs short it grows by at least half, so many small writes do not copy the
// gathered input each time.
void DeflateSink::write(const char* data, qsizetype size) {
    if (size <= 0)
        return;
    if (input_.capacity() < input_.size() + size)
        input_.reserve(std::max(input_.capacity() * 3 / 2, input_.size() + size));
    input_.append(data, size);
}

namespace {

// Deflates `size` bytes at `data` (zlib format) onto the end of `out`.
void deflateOnto(libdeflate_compressor* c, const char* data, qsizetype size, QByteArray& out) {
    // The output is grown to the library's bound first, because compression writes straight into
    // it; it is then cut to the bytes actually written.
    const size_t bound = libdeflate_zlib_compress_bound(c, size_t(size));
    const qsizetype used = out.size();
    try {
        out.resize(used + qsizetype(bound));
    } catch (const std::bad_alloc&) {
        throw outOfMemory(QStringLiteral("compress %1 bytes").arg(size));
    }
    const size_t written =
        libdeflate_zlib_compress(c, data, size_t(size), out.data() + used, bound);
    if (written == 0) {
        // The bound is the library's own promise: only a broken library gets here.
        throw Error(Error::Kind::Resources,
                    QStringLiteral("The compression library failed on %1 bytes").arg(size));
    }
    out.truncate(used + qsizetype(written));
}

}  // namespace

// A second call does nothing. totalIn is kept before the input is freed, since
// PayloadWriter::finish reads it afterwards as the stream's size.
void DeflateSink::finish() {
    if (finished_)
        return;
    deflateOnto(static_cast<libdeflate_compressor*>(compressor_), input_.constData(), input_.size(),
                out_);
    totalIn_ = input_.size();
    input_ = QByteArray();
    finished_ = true;
}

namespace {

// What a zlib stream's two header bytes say, or why they are not one (RFC 1950).
QString zlibHeaderProblem(const unsigned char* p, qsizetype size) {
    if (size < 2)
        return QStringLiteral("the stream is %1 bytes long, shorter than its header").arg(size);
    // Checks two RFC 1950 rules: the method must be deflate, and the window size at most 32 KiB;
    // for example 0x78 0x01 passes, and 0x7801 is 31 × 991.
    if ((p[0] & 0x0F) != 8 || (p[0] >> 4) > 7)
        return QStringLiteral("incorrect header check (not deflate data)");
    if ((uint32_t(p[0]) << 8 | p[1]) % 31 != 0)
        return QStringLiteral("incorrect header check");
    // Bit 0x20 of the flag byte asks for a preset dictionary, which this reader never supplies.
    if (p[1] & 0x20)
        return QStringLiteral("the stream needs a preset dictionary, which no database has");
    return {};
}

// The zlib trailer stores its Adler-32 big-endian, unlike the container's little-endian words.
uint32_t loadU32BE(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

constexpr qsizetype kZlibHeader = 2;
constexpr qsizetype kZlibTrailer = 4;

}  // namespace

// The message points 8 bytes before the zlib data, where the 64-bit size field sits.
InflatingSource::InflatingSource(const char* data, qsizetype size, qint64 expected,
                                 qsizetype offset)
    : data_(data), size_(size), expected_(expected), offset_(offset) {
    if (expected < 0) {
        throw Error(Error::Kind::Format,
                    QStringLiteral(
                        "Damaged file: the table stream size at payload offset %1 is negative (%2)")
                        .arg(offset - 8)
                        .arg(expected));
    }
    decompressor_ = libdeflate_alloc_decompressor();
    if (!decompressor_)
        throw outOfMemory(QStringLiteral("start decompression"));
}

InflatingSource::~InflatingSource() {
    libdeflate_free_decompressor(static_cast<libdeflate_decompressor*>(decompressor_));
}

// Example: a 100-byte stream claiming 1 GB gets a buffer of 100 × 1032 + 1024 = 104224 bytes, so a
// forged size field cannot force a huge allocation.
qint64 InflatingSource::producible() const {
    // Deflate expands at most about 1032:1: no honest stream yields more than this.
    return std::min(expected_, qint64(size_) * 1032 + 1024);
}

Error InflatingSource::damaged(const QString& why) const {
    return Error(
        Error::Kind::Format,
        QStringLiteral("Damaged compressed data in the zlib stream at payload offset %1: %2")
            .arg(offset_)
            .arg(why));
}

void InflatingSource::throwMismatch(qint64 got) const {
    throw Error(Error::Kind::SizeMismatch, text::sizeMismatch(got, expected_),
                ids::shared::SizeMismatch, {QString::number(got), QString::number(expected_)});
}

// Returns the true length when the stream fits in the scratch buffer, or the scratch size as a
// lower bound when it does not. When even the scratch buffer cannot be had, it returns expected +
// 1, meaning only "longer than expected".
qint64 InflatingSource::lengthBeyond(qint64 limit) const {
    // Only a stream longer than its size field gets here: find out by how much, up to a
    // bound that keeps a hostile stream from costing much.
    const qint64 room = std::min(limit, qint64(size_) * 1032 + 1024);
    QByteArray scratch;
    try {
        scratch = QByteArray(qsizetype(room), Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        return expected_ + 1;
    }
    size_t in = 0, out = 0;
    const auto rc = libdeflate_deflate_decompress_ex(
        static_cast<libdeflate_decompressor*>(decompressor_), data_ + kZlibHeader,
        size_t(size_ - kZlibHeader), scratch.data(), size_t(room), &in, &out);
    return rc == LIBDEFLATE_SUCCESS ? qint64(out) : room;
}

// The deflate data is decompressed raw after the 2-byte header. inflated_ is set before any result
// is examined, so a failed attempt is never repeated by refill.
void InflatingSource::inflateInto(char* dest, qsizetype room) {
    const auto* p = reinterpret_cast<const unsigned char*>(data_);
    const QString header = zlibHeaderProblem(p, size_);
    if (!header.isEmpty())
        throw damaged(header);
    size_t in = 0, out = 0;
    // The zlib wrapper is taken apart here, so that a wrong check value and a stream of
    // the wrong size are told apart from damaged data, as the messages need.
    const auto rc = libdeflate_deflate_decompress_ex(
        static_cast<libdeflate_decompressor*>(decompressor_), data_ + kZlibHeader,
        size_t(size_ - kZlibHeader), dest, size_t(room), &in, &out);
    inflated_ = true;
    // Out of space while room is below expected means the buffer was capped by producible, so the
    // stream falls short. Otherwise the stream is longer than expected, and its length is measured
    // up to 64 MiB past the stored size.
    if (rc == LIBDEFLATE_INSUFFICIENT_SPACE) {
        if (room < expected_)
            throwMismatch(room);  // even the most the data can yield is too little
        constexpr qint64 kBeyond = qint64(64) << 20;
        throwMismatch(lengthBeyond(expected_ + kBeyond));
    }
    if (rc != LIBDEFLATE_SUCCESS)
        throw damaged(QStringLiteral("invalid or truncated deflate data"));
    produced_ = qint64(out);
    if (produced_ != expected_)
        throwMismatch(produced_);
    // `in` counts the deflate bytes consumed, so the trailer follows at 2 + in; when fewer than 4
    // bytes follow, no check value is compared.
    const qsizetype trailerAt = kZlibHeader + qsizetype(in);
    if (size_ - trailerAt >= kZlibTrailer) {
        const uint32_t stored = loadU32BE(p + trailerAt);
        if (stored != libdeflate_adler32(1, dest, size_t(out))) {
            throw damaged(QStringLiteral("incorrect data check (after %1 of %2 bytes)")
                              .arg(produced_)
                              .arg(expected_));
        }
    }
}

bool InflatingSource::keepWhole(QByteArray& whole, qsizetype spare) {
    try {
        // Address space only: pages are touched as the stream fills them.
        whole = QByteArray();
        // producible() is at most the expected size, so the array is never larger than the stored
        // size claims.
        whole.reserve(qsizetype(producible()) + spare);
        whole.resize(qsizetype(producible()));
    } catch (const std::bad_alloc&) {
        return false;
    }
    whole_ = &whole;
    return true;
}

// A buffer kept by keepWhole wins; otherwise the own buffer is allocated once, at producible()
// bytes.
QByteArray& InflatingSource::buffer() {
    if (whole_)
        return *whole_;
    if (own_.size() != producible()) {
        try {
            own_ = QByteArray(qsizetype(producible()), Qt::Uninitialized);
        } catch (const std::bad_alloc&) {
            throw outOfMemory(QStringLiteral("decompress %1 bytes").arg(expected_));
        }
    }
    return own_;
}

// The first refill that asks for more than the reader holds inflates the whole stream and rebases
// the reader onto it. After that, requests beyond the end return false, which the reader sees as
// end of data.
bool InflatingSource::refill(ByteReader& reader, qsizetype needed) {
    if (needed <= reader.remaining())
        return true;
    if (inflated_)
        return false;  // the whole stream is already with the reader
    QByteArray& out = buffer();
    inflateInto(out.data(), out.size());
    reader.rebase(out.constData(), qsizetype(produced_));
    return qsizetype(produced_) >= needed;
}

// Callers that never read through a reader still get the inflation and the size check here.
void InflatingSource::finish() {
    if (!inflated_) {
        QByteArray& out = buffer();
        inflateInto(out.data(), out.size());
    }
    if (produced_ != expected_)
        throwMismatch(produced_);
}

// Because inflateInto throws unless produced equals expected, and produced cannot pass
// producible(), the returned array holds exactly `expected` bytes.
QByteArray inflateExact(const char* data, qsizetype size, qint64 expected, qsizetype offset,
                        qsizetype spare) {
    InflatingSource source(data, size, expected, offset);
    QByteArray out;
    if (!source.keepWhole(out, spare))
        throw outOfMemory(QStringLiteral("decompress %1 bytes").arg(expected));
    source.finish();
    return out;
}

// --- whole payloads -----------------------------------------------------------

PayloadWriter::PayloadWriter(const QString& keyword, const std::optional<ContainerName>& name) {
    // The keyword is set before the header is reserved, so a weak or too long keyword throws
    // before any work.
    cipher_.setKeyword(keyword);  // fail on a weak or too long keyword before any work
    cipher_.setName(name);
    buffer_ = QByteArray(cipher_.reservedHeader(), '\0');
}

// An 8-byte zero placeholder reserves the size field. It is found again by offset, not by pointer,
// because deflating grows buffer_ and may move it.
ByteSink& PayloadWriter::beginTableStream() {
    sizeOffset_ = buffer_.size();
    putU64(buffer_, 0);
    deflate_.emplace(buffer_);
    return *deflate_;
}

// Writes the uncompressed size as two 32-bit words, low word first, over the placeholder. The sink
// is dropped before enciphering, and buffer_ is moved out, so the writer is spent after this.
QByteArray PayloadWriter::finish() {
    Q_ASSERT(deflate_);
    deflate_->finish();
    auto* d = reinterpret_cast<unsigned char*>(buffer_.data() + sizeOffset_);
    const uint64_t u = uint64_t(deflate_->totalIn());
    storeU32(d, uint32_t(u));
    storeU32(d + 4, uint32_t(u >> 32));
    deflate_.reset();
    cipher_.encipherInPlace(buffer_);
    return std::move(buffer_);
}

// The size is known in advance, so it is written directly. The temporary compressor is freed on
// both the failing and the normal path.
QByteArray PayloadWriter::finishWithTableStream(const char* data, qsizetype size) {
    Q_ASSERT(!deflate_);
    putU64(buffer_, uint64_t(size));
    auto* c = libdeflate_alloc_compressor(1);
    if (!c)
        throw outOfMemory(QStringLiteral("start compression"));
    try {
        deflateOnto(c, data, size, buffer_);
    } catch (...) {
        libdeflate_free_compressor(c);
        throw;
    }
    libdeflate_free_compressor(c);
    cipher_.encipherInPlace(buffer_);
    return std::move(buffer_);
}

// Structural problems, such as a short file, bad magic or an unknown mode, are reported as Format
// errors before any keyword is tried.
DecipheredInfo decipherDatabase(QByteArray& file, const QString& keyword, const QString& what) {
    const QString problem = TBFH::headerProblem(file.constData(), file.size());
    if (!problem.isEmpty()) {
        throw Error(Error::Kind::Format,
                    QStringLiteral("%1 is not a Quilvex database: %2").arg(what, problem));
    }
    TBFH cipher;
    bool usable = true;
    try {
        cipher.setKeyword(keyword);
    } catch (const Error&) {
        usable = false;  // no file can have been written with such a keyword
    }
    bool opened = false;
    try {
        opened = usable && cipher.decipher(file);
    } catch (const Error& e) {
        // Damage found while deciphering keeps its kind, text id and arguments; only the file's
        // name is put in front of the message.
        throw Error(e.kind(), QStringLiteral("%1: %2").arg(what, e.message()), e.textId(),
                    e.args());
    }
    if (!opened) {
        throw Error(Error::Kind::BadPassword,
                    QStringLiteral("The password for %1 is incorrect").arg(what),
                    ids::shared::PasswordIncorrect);
    }
    return {cipher.mode(), cipher.name()};
}

// Refuses a file from its first 4 bytes: it needs the magic and a mode of 2 or less. A file
// shorter than that instead gets headerProblem's length message, e.g. "the file is 2 bytes long,
// shorter than the 16-byte header".
QByteArray readDatabaseFile(const QString& path) {
    ReadLimits limits;
    limits.maxSize = container::kMaxFileSize;
    limits.headerSize = 4;
    limits.headerProblem = [&path](const QByteArray& head) {
        QString problem;
        if (head.size() < 4 || std::memcmp(head.constData(), container::kMagic, 3) != 0)
            problem = QStringLiteral("bad magic (not \"QXA\")");
        else if (uint8_t(head[3]) > 2)
            problem = QStringLiteral("unknown container mode %1 at offset 3").arg(uint8_t(head[3]));
        if (head.size() < 4 && !problem.isEmpty())
            problem = TBFH::headerProblem(head.constData(), head.size());
        return problem.isEmpty()
                   ? problem
                   : QStringLiteral("\"%1\" is not a Quilvex database: %2").arg(path, problem);
    };
    return readWholeFile(path, limits);
}

}  // namespace qx
