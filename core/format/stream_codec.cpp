#include "core/format/stream_codec.h"

#include "core/base/codepage.h"
#include "core/base/file_io.h"
#include "core/format/crc32.h"
#include "strings/ids/text_ids.h"

#include <QRandomGenerator>

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace qx {

using namespace container;

namespace {

uint32_t randomWord() {
    return QRandomGenerator::global()->generate();
}

const unsigned char* bytes(const char* p) {
    return reinterpret_cast<const unsigned char*>(p);
}

// The allocator new zlib streams take (null: zlib's own); see setZlibAllocator.
ZlibAllocator zlibAllocator;

// A zlib stream with the allocator in force.
z_stream* newZlibStream() {
    auto* zs = new z_stream{};
    zs->zalloc = zlibAllocator.alloc;
    zs->zfree = zlibAllocator.free;
    zs->opaque = zlibAllocator.opaque;
    return zs;
}

// Why zlib would not start: never the data's fault, since none has been seen yet.
Error zlibSetupError(int rc, const QString& doing) {
    if (rc == Z_MEM_ERROR)
        return outOfMemory(doing);
    if (rc == Z_VERSION_ERROR) {
        return Error(
            Error::Kind::Resources,
            QStringLiteral("Cannot %1: the zlib library in use (version %2) does not "
                           "work with the one this program was built with (%3)")
                .arg(doing, QString::fromLatin1(zlibVersion()), QStringLiteral(ZLIB_VERSION)));
    }
    return Error(Error::Kind::Resources,
                 QStringLiteral("Cannot %1: the zlib library refused to start (error %2)")
                     .arg(doing)
                     .arg(rc));
}

// Where the ciphertext starts for a container of this mode.
qsizetype dataStartFor(int mode) {
    return mode == 2 ? kHeaderSize : kLegacyHeaderSize;
}

}  // namespace

void TBFH::setKeyword(const QString& keyword) {
    setKeywordBytes(CodePage::system().fromUnicode(keyword));
}

void TBFH::setKeywordBytes(const QByteArray& keyword) {
    try {
        bf_.setKey(keyword);
    } catch (const Error& e) {
        if (e.kind() == Error::Kind::WeakKey)
            throw EWeakKey();
        throw;
    }
}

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
        const qsizetype c = std::min(cipherLen, kCheckedPrefix) & ~qsizetype(7);
        if (c == 0)
            return false;
        unsigned char block[kCheckedPrefix];
        std::memcpy(block, p + kHeaderSize, size_t(c));
        uint32_t chain[2] = {iv[0], iv[1]};
        bf_.decryptCbc(block, size_t(c), chain);
        qsizetype covered = c;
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

bool TBFH::decipher(QByteArray& buffer) {
    if (!checkKey(buffer.constData(), buffer.size()))
        return false;
    const qsizetype len = buffer.size() - dataOffset_;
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
        storeU32(d + 4, crc32(d + start, size_t(std::min(n, kCheckedPrefix))));
    }
    uint32_t chain[2] = {iv[0], iv[1]};
    bf_.encryptCbc(d + start, size_t(n + pad), chain);
    mode_ = name_ ? 1 : 2;
}

QByteArray TBFH::encipher(const QByteArray& plain) {
    QByteArray buffer(reservedHeader(), '\0');
    buffer.reserve(buffer.size() + plain.size() + 8);
    buffer.append(plain);
    encipherInPlace(buffer);
    return buffer;
}

// --- zlib ---------------------------------------------------------------------

uint32_t adler32Update(uint32_t adler, const char* data, qsizetype size) {
    // Sums of at most kMax bytes fit in 32 bits before they are reduced (as in zlib).
    constexpr uint32_t kBase = 65521;
    constexpr qsizetype kMax = 5552;  // a multiple of 16
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    uint64_t s1 = adler & 0xFFFF, s2 = adler >> 16;
#if defined(__SSE2__)
    // Sixteen bytes at a time: s1 gains their sum; s2 gains 16 * s1 as it stood before
    // them plus their sum weighted 16, 15, ..., 1.
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (size >= 16) {
        const qsizetype blocks = std::min(size, kMax) / 16;
        size -= blocks * 16;
        __m128i sums = zero, before = zero, weighted = zero;
        for (qsizetype b = 0; b < blocks; ++b, p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            before = _mm_add_epi32(before, sums);
            sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
            weighted =
                _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weightsLow));
            weighted =
                _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weightsHigh));
        }
        alignas(16) uint32_t lanes[3][4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), sums);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), before);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), weighted);
        s2 += uint64_t(blocks) * 16 * s1 + 16 * (uint64_t(lanes[1][0]) + lanes[1][2]) +
              uint64_t(lanes[2][0]) + lanes[2][1] + lanes[2][2] + lanes[2][3];
        s1 += uint64_t(lanes[0][0]) + lanes[0][2];
        s1 %= kBase;
        s2 %= kBase;
    }
#endif
    while (size > 0) {
        const qsizetype n = std::min(size, kMax);
        for (qsizetype i = 0; i < n; ++i) {
            s1 += p[i];
            s2 += s1;
        }
        p += n;
        size -= n;
        s1 %= kBase;
        s2 %= kBase;
    }
    return uint32_t(s2 << 16 | s1);
}

void setZlibAllocator(const ZlibAllocator& allocator) {
    zlibAllocator = allocator;
}

DeflateSink::DeflateSink(QByteArray& out) : out_(out), stream_(newZlibStream()) {
    auto* zs = static_cast<z_stream*>(stream_);
    // Raw deflate with the zlib header and check value written here: the same bytes as
    // deflateInit(1) gives (window 15, memory level 8), with the sum taken by
    // adler32Update, several times faster than zlib's own.
    const int rc = deflateInit2(zs, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) {
        delete zs;
        stream_ = nullptr;
        throw zlibSetupError(rc, QStringLiteral("start zlib compression"));
    }
    out_.append("\x78\x01", 2);  // deflate, 32K window, fastest level, header check
    pending_.reserve(65536);
}

DeflateSink::~DeflateSink() {
    if (auto* zs = static_cast<z_stream*>(stream_)) {
        deflateEnd(zs);
        delete zs;
    }
}

void DeflateSink::pump(const char* data, qsizetype size, int flush) {
    auto* zs = static_cast<z_stream*>(stream_);
    zs->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    zs->avail_in = uInt(size);
    for (;;) {
        const qsizetype used = out_.size();
        const qsizetype room =
            std::max<qsizetype>(65536, qsizetype(deflateBound(zs, zs->avail_in)));
        if (out_.capacity() < used + room)
            out_.reserve(std::max(out_.capacity() * 3 / 2, used + room));
        out_.resize(used + room);
        zs->next_out = reinterpret_cast<Bytef*>(out_.data() + used);
        zs->avail_out = uInt(room);
        const int rc = deflate(zs, flush);
        out_.truncate(used + room - qsizetype(zs->avail_out));
        if (rc == Z_STREAM_END)
            return;
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            // deflate asks for no memory once started: only a broken library gets here.
            throw Error(
                Error::Kind::Resources,
                QStringLiteral("The zlib library failed while compressing (error %1)").arg(rc));
        }
        if (flush == Z_NO_FLUSH && zs->avail_in == 0)
            return;
    }
}

void DeflateSink::write(const char* data, qsizetype size) {
    totalIn_ += size;
    check_ = adler32Update(check_, data, size);
    // Small writes are gathered; large ones (blobs, a serializer's full buffer) go
    // straight to zlib without another copy.
    if (size < 4096 && pending_.size() + size <= 65536) {
        pending_.append(data, size);
        return;
    }
    if (!pending_.isEmpty()) {
        pump(pending_.constData(), pending_.size(), Z_NO_FLUSH);
        pending_.clear();
    }
    constexpr qsizetype kPiece = qsizetype(1) << 30;
    for (qsizetype done = 0; done < size; done += kPiece) {
        pump(data + done, std::min(kPiece, size - done), Z_NO_FLUSH);
    }
}

void DeflateSink::finish() {
    if (finished_)
        return;
    pump(pending_.constData(), pending_.size(), Z_FINISH);
    pending_.clear();
    const char sum[4] = {char(check_ >> 24), char(check_ >> 16), char(check_ >> 8), char(check_)};
    out_.append(sum, 4);  // big-endian, as zlib ends a stream
    finished_ = true;
}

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
    auto* zs = newZlibStream();
    const int rc = inflateInit(zs);
    if (rc != Z_OK) {
        delete zs;
        throw zlibSetupError(rc, QStringLiteral("start zlib decompression"));
    }
    // The check value is summed here (adler32Update), several times faster than zlib's
    // own, which took a third of the time of opening a results database.
    inflateValidate(zs, 0);
    stream_ = zs;
}

InflatingSource::~InflatingSource() {
    auto* zs = static_cast<z_stream*>(stream_);
    inflateEnd(zs);
    delete zs;
}

qint64 InflatingSource::producible() const {
    // Deflate expands at most about 1032:1: no honest stream yields more than this.
    const qint64 inputLeft = size_ - qint64(static_cast<z_stream*>(stream_)->total_in);
    return std::min(expected_ - produced_, inputLeft * 1032 + 1024);
}

qsizetype InflatingSource::inflateSome(char* dest, qsizetype room) {
    if (ended_ || room <= 0)
        return 0;
    auto* zs = static_cast<z_stream*>(stream_);
    zs->next_out = reinterpret_cast<Bytef*>(dest);
    zs->avail_out = uInt(std::min<qsizetype>(room, 1 << 30));
    const uInt asked = zs->avail_out;
    for (;;) {
        if (zs->avail_in == 0 && fed_ < size_) {
            const qsizetype more = std::min<qsizetype>(size_ - fed_, 1 << 30);
            zs->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data_ + fed_));
            zs->avail_in = uInt(more);
            fed_ += more;
        }
        const int rc = inflate(zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            ended_ = true;
            checkAtEnd(dest, qsizetype(asked - zs->avail_out));
            break;
        }
        if (rc == Z_MEM_ERROR) {
            // zlib takes its window at the first output: the data was not looked at.
            throw outOfMemory(
                QStringLiteral("decompress the zlib stream at payload offset %1").arg(offset_));
        }
        if (rc == Z_STREAM_ERROR) {
            throw Error(Error::Kind::Resources,
                        QStringLiteral("The zlib library failed while decompressing the stream at "
                                       "payload offset %1")
                            .arg(offset_));
        }
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR) {
            throw Error(
                Error::Kind::Format,
                QStringLiteral("Damaged compressed data in the zlib stream at payload offset %1 "
                               "(after %2 of %3 bytes): %4")
                    .arg(offset_)
                    .arg(produced_ + (asked - zs->avail_out))
                    .arg(expected_)
                    .arg(QString::fromLatin1(zs->msg ? zs->msg : "data error")));
        }
        if (zs->avail_out == 0)
            break;
        if (rc == Z_BUF_ERROR && zs->avail_in == 0 && fed_ >= size_) {
            ended_ = true;  // the input ends before the stream does
            break;
        }
    }
    const qsizetype got = qsizetype(asked - zs->avail_out);
    if (!ended_ || !checked_)
        check_ = adler32Update(check_, dest, got);
    produced_ += got;
    return got;
}

void InflatingSource::checkAtEnd(const char* dest, qsizetype got) {
    // zlib has read the trailer, the big-endian sum of all the stream's bytes, just
    // before where its input now stands; a mismatch is reported as zlib reports it.
    auto* zs = static_cast<z_stream*>(stream_);
    check_ = adler32Update(check_, dest, got);
    checked_ = true;
    const auto* t = reinterpret_cast<const unsigned char*>(data_) + zs->total_in - 4;
    const uint32_t stored =
        uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | t[3];
    if (stored != check_) {
        throw Error(
            Error::Kind::Format,
            QStringLiteral("Damaged compressed data in the zlib stream at payload offset %1 "
                           "(after %2 of %3 bytes): incorrect data check")
                .arg(offset_)
                .arg(produced_ + got)
                .arg(expected_));
    }
}

void InflatingSource::throwMismatch(qint64 got) const {
    throw Error(Error::Kind::SizeMismatch, text::sizeMismatch(got, expected_),
                ids::shared::SizeMismatch, {QString::number(got), QString::number(expected_)});
}

bool InflatingSource::refill(ByteReader& reader, qsizetype needed) {
    const qsizetype unread = reader.remaining();
    if (needed <= unread)
        return true;
    if (qint64(needed - unread) > producible()) {
        if (ended_ && produced_ < expected_)
            throwMismatch(produced_);
        return false;  // more than the stream can hold: the reader reports the shortage
    }
    if (whole_)
        return refillWhole(reader, needed);
    const qsizetype want = std::max<qsizetype>(needed, kWindow);
    if (window_.size() < want) {
        QByteArray bigger(want, Qt::Uninitialized);
        if (unread > 0)
            std::memcpy(bigger.data(), reader.current(), size_t(unread));
        window_ = std::move(bigger);
    } else if (unread > 0) {
        std::memmove(window_.data(), reader.current(), size_t(unread));
    }
    qsizetype filled = unread;
    while (filled < window_.size() && produced_ < expected_ && !ended_) {
        const qsizetype room =
            qsizetype(std::min<qint64>(window_.size() - filled, expected_ - produced_));
        const qsizetype got = inflateSome(window_.data() + filled, room);
        filled += got;
        if (got == 0)
            break;
    }
    if (ended_ && produced_ < expected_)
        throwMismatch(produced_);
    reader.rebase(window_.constData(), filled);
    return filled >= needed;
}

bool InflatingSource::keepWhole(QByteArray& whole) {
    try {
        // Address space only: pages are touched as the stream fills them.
        whole = QByteArray(qsizetype(producible()), Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        return false;  // a size field far beyond memory: the window reports it as before
    }
    whole_ = &whole;
    return true;
}

bool InflatingSource::refillWhole(ByteReader& reader, qsizetype needed) {
    QByteArray& whole = *whole_;
    const qsizetype at = reader.current() - whole.constData();
    // A window ahead, so that the reader parses what was just inflated while it is
    // still in the cache.
    const qsizetype want = std::min(whole.size(), at + std::max(needed, kWindow));
    qsizetype filled = qsizetype(produced_);
    while (filled < want && !ended_) {
        const qsizetype got = inflateSome(whole.data() + filled, want - filled);
        filled += got;
        if (got == 0)
            break;
    }
    if (ended_ && produced_ < expected_)
        throwMismatch(produced_);
    reader.rebase(whole.constData() + at, filled - at);
    return filled - at >= needed;
}

void InflatingSource::finish() {
    // Count what lies beyond what was read, up to a bound that keeps a hostile stream
    // from running on for long.
    char discard[65536];
    constexpr qint64 kBeyond = qint64(64) << 20;
    const qint64 limit = expected_ > std::numeric_limits<qint64>::max() - kBeyond
                             ? std::numeric_limits<qint64>::max()
                             : expected_ + kBeyond;
    while (!ended_ && produced_ <= limit) {
        if (inflateSome(discard, sizeof discard) == 0 && !ended_)
            break;
    }
    if (produced_ != expected_)
        throwMismatch(produced_);
}

QByteArray inflateExact(const char* data, qsizetype size, qint64 expected, qsizetype offset) {
    InflatingSource source(data, size, expected, offset);
    QByteArray out;
    out.reserve(qsizetype(std::min(expected, source.producible())));
    while (qint64(out.size()) < expected) {
        const qsizetype used = out.size();
        const qsizetype room = qsizetype(std::min<qint64>(expected - used, 1 << 20));
        out.resize(used + room);
        const qsizetype got = source.inflateSome(out.data() + used, room);
        out.truncate(used + got);
        if (got == 0)
            break;
    }
    source.finish();
    return out;
}

// --- whole payloads -----------------------------------------------------------

PayloadWriter::PayloadWriter(const QString& keyword, const std::optional<ContainerName>& name) {
    cipher_.setKeyword(keyword);  // fail on a weak or too long keyword before any work
    cipher_.setName(name);
    buffer_ = QByteArray(cipher_.reservedHeader(), '\0');
}

ByteSink& PayloadWriter::beginTableStream() {
    sizeOffset_ = buffer_.size();
    putU64(buffer_, 0);
    deflate_.emplace(buffer_);
    return *deflate_;
}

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
