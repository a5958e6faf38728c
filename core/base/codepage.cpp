#include "core/base/codepage.h"

#include "core/base/codepage_tables.h"
#include "core/base/error.h"

#include <atomic>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace qx {

CodePage::CodePage(int number, const char16_t* upper)
    : number_(number), fromUni_(new int16_t[65536]) {
    for (int b = 0; b < 128; ++b) toUni_[b] = char16_t(b);
    for (int b = 0; b < 128; ++b) toUni_[128 + b] = upper[b];
    std::fill(fromUni_.get(), fromUni_.get() + 65536, int16_t(-1));
    for (int b = 0; b < 256; ++b) {
        const char16_t u = toUni_[b];
        fromUni_[u] = int16_t(b);
        auto& e = utf8_[b];
        if (u < 0x80) {
            e = {1, char(u), 0, 0};
        } else if (u < 0x800) {
            e = {2, char(0xC0 | (u >> 6)), char(0x80 | (u & 0x3F)), 0};
        } else {
            e = {3, char(0xE0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3F)),
                 char(0x80 | (u & 0x3F))};
        }
        utf8Word_[b] =
            uint32_t(uint8_t(e[1])) | uint32_t(uint8_t(e[2])) << 8 | uint32_t(uint8_t(e[3])) << 16;
        if (b >= 0x80 && u >= 0x80 && u < 0x800)
            twoByteHigh_[u >> 6] |= uint64_t(1) << (u & 0x3F);
    }
}

namespace {

std::mutex gPagesMutex;
std::map<int, std::unique_ptr<CodePage>>& pages() {
    static std::map<int, std::unique_ptr<CodePage>> p;
    return p;
}
std::atomic<int> gSystemPage{0};

const detail::CodePageTable* findTable(int number) {
    for (int i = 0; i < detail::kCodePageTableCount; ++i) {
        if (detail::kCodePageTables[i].number == number)
            return &detail::kCodePageTables[i];
    }
    return nullptr;
}

}  // namespace

bool CodePage::isSupported(int number) {
    return findTable(number) != nullptr;
}

const CodePage& CodePage::get(int number) {
    std::lock_guard lock(gPagesMutex);
    auto& map = pages();
    auto it = map.find(number);
    if (it != map.end())
        return *it->second;
    const auto* t = findTable(number);
    if (!t) {
        throw Error(Error::Kind::Usage,
                    QStringLiteral("Code page %1 is not supported (supported: 874, 1250-1258)")
                        .arg(number));
    }
    auto page = std::make_unique<CodePage>(number, t->upper);
    const CodePage& ref = *page;
    map.emplace(number, std::move(page));
    return ref;
}

int CodePage::defaultForLocale() {
    QByteArray lang;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            lang = QByteArray(v).toLower();
            break;
        }
    }
    const QByteArray code = lang.left(lang.indexOf('_') < 0 ? 2 : lang.indexOf('_'));
    static const std::map<QByteArray, int> byLanguage = {
        {"ru", 1251}, {"uk", 1251}, {"be", 1251}, {"bg", 1251}, {"sr", 1251}, {"mk", 1251},
        {"kk", 1251}, {"ky", 1251}, {"tg", 1251}, {"mn", 1251}, {"tt", 1251}, {"ba", 1251},
        {"pl", 1250}, {"cs", 1250}, {"sk", 1250}, {"hu", 1250}, {"sl", 1250}, {"hr", 1250},
        {"ro", 1250}, {"bs", 1250}, {"sq", 1250}, {"el", 1253}, {"tr", 1254}, {"az", 1254},
    };
    auto it = byLanguage.find(code);
    return it == byLanguage.end() ? 1252 : it->second;
}

const CodePage& CodePage::system() {
    int n = gSystemPage.load();
    if (n == 0)
        n = defaultForLocale();
    return get(n);
}

void CodePage::setSystem(int number) {
    get(number);  // validates
    gSystemPage.store(number);
}

int CodePage::byteOf(char32_t ch) const {
    return ch < 65536 ? fromUni_[ch] : -1;
}

QString CodePage::missingCharacters(const QString& text) const {
    QList<char32_t> missing;
    for (const char32_t ch : text.toUcs4()) {
        if (byteOf(ch) < 0 && !missing.contains(ch))
            missing.append(ch);
    }
    return QString::fromUcs4(missing.constData(), missing.size());
}

QString CodePage::toUnicode(const QByteArray& bytes) const {
    QString s(bytes.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(s.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size(); ++i) out[i] = toUni_[in[i]];
    return s;
}

QByteArray CodePage::fromUnicode(const QString& text) const {
    QByteArray out(text.size(), Qt::Uninitialized);
    char* o = out.data();
    const auto* in = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = in[i];
        if (c < 0x80) {
            *o++ = char(c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(in[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), in[i + 1]);
            ++i;
        }
        const int b = byteOf(c);
        *o++ = b < 0 ? '?' : char(b);
    }
    out.truncate(o - out.data());
    return out;
}

namespace {

// Bit i set when p[i] has its high bit, for the 64 bytes at p.
inline uint64_t highBits64(const unsigned char* p) {
    uint64_t m = 0;
#if defined(__SSE2__)
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        m |= uint64_t(uint32_t(_mm_movemask_epi8(v))) << (16 * k);
    }
#else
    for (int k = 0; k < 8; ++k) {
        uint64_t w;
        std::memcpy(&w, p + 8 * k, 8);
        // One bit per byte moved to the top byte, in byte order.
        const uint64_t ones = (w & 0x8080808080808080ull) >> 7;
        m |= ((ones * 0x0102040810204080ull) >> 56) << (8 * k);
    }
#endif
    return m;
}

// Copies the eight bytes at `p` to `o` and returns how many of them, from the first,
// are ASCII (the lowest set bit is the first byte on little-endian machines). The
// caller advances both by that count; it must have 8 bytes to read and to write.
inline int copyAsciiWindow(const unsigned char* p, char* o) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    std::memcpy(o, &w, 8);
    const uint64_t high = w & 0x8080808080808080ull;
    return high ? __builtin_ctzll(high) / 8 : 8;
}

}  // namespace

QByteArray CodePage::bytesToUtf8(const QByteArray& bytes) const {
    QByteArray out(bytes.size() * 3 + 16, Qt::Uninitialized);
    out.truncate(writeUtf8(bytes.constData(), bytes.size(), out.data()));
    return out;
}

qsizetype CodePage::writeUtf8(const char* bytes, qsizetype size, char* out) const {
    char* o = out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto* end = p + size;
    // 64 bytes at a time: the high bytes are found at once, the ASCII run before each
    // goes over sixteen bytes at a time, so text with many high bytes (answer logs)
    // costs one step per high byte. A run's last copy may read up to 15 bytes past the
    // block (hence the 16 bytes kept in hand) and write past the run (the room rule).
    const auto run = [&o](const unsigned char* from, qsizetype n) {
        for (qsizetype k = 0; k < n; k += 16) std::memcpy(o + k, from + k, 16);
        o += n;
    };
    while (end - p >= 64 + 16) {
        qsizetype done = 0;
        for (uint64_t m = highBits64(p); m; m &= m - 1) {
            const int i = __builtin_ctzll(m);
            run(p + done, i - done);
            const unsigned char c = p[i];
            std::memcpy(o, &utf8Word_[c], 4);
            o += utf8_[c][0];
            done = i + 1;
        }
        run(p + done, 64 - done);
        p += 64;
    }
    while (p < end) {
        if (end - p >= 8) {
            const int n = copyAsciiWindow(p, o);
            o += n;
            p += n;
            if (n == 8)
                continue;
        }
        const unsigned char c = *p++;
        std::memcpy(o, &utf8Word_[c], 4);  // the room rule leaves space for the fourth byte
        o += utf8_[c][0];
    }
    return o - out;
}

bool CodePage::utf8ToBytes(const char* utf8, qsizetype size, QByteArray& out) const {
    out.resize(size);  // never longer than the UTF-8 form
    char* o = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    const auto* end = p + size;
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            // The output never runs ahead of the input, so the window stays in bounds.
            if (end - p >= 8) {
                const int n = copyAsciiWindow(p, o);
                o += n;
                p += n;
            } else {
                *o++ = char(c);
                ++p;
            }
            continue;
        }
        char32_t cp;
        if ((c & 0xE0) == 0xC0) {
            if (end - p < 2 || (p[1] & 0xC0) != 0x80)
                return false;
            cp = (c & 0x1F) << 6 | (p[1] & 0x3F);
            p += 2;
        } else if ((c & 0xF0) == 0xE0) {
            if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80)
                return false;
            cp = (c & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            p += 3;
        } else if ((c & 0xF8) == 0xF0) {
            if (end - p < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 ||
                (p[3] & 0xC0) != 0x80) {
                return false;
            }
            p += 4;
            *o++ = '?';  // beyond the single-byte pages
            continue;
        } else {
            return false;
        }
        const int b = fromUni_[cp];
        *o++ = b < 0 ? '?' : char(b);
    }
    out.truncate(o - out.data());
    return true;
}

namespace {

// The top bits of 64 bytes as 64-bit masks, one bit per byte: plane(0) is each
// byte's bit 7, plane(1) its bit 6, and so on.
class BitPlanes {
public:
    explicit BitPlanes(const unsigned char* p) : p_(p) {
#if defined(__SSE2__)
        for (int k = 0; k < 4; ++k)
            v_[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
#endif
    }
    // Planes are taken in order, each once.
    uint64_t next() {
        uint64_t m = 0;
#if defined(__SSE2__)
        for (int k = 0; k < 4; ++k) {
            m |= uint64_t(uint32_t(_mm_movemask_epi8(v_[k]))) << (16 * k);
            v_[k] = _mm_slli_epi16(v_[k], 1);  // the next lower bit of each byte to its top
        }
#else
        for (int i = 0; i < 64; ++i) m |= uint64_t((p_[i] >> (7 - taken_)) & 1) << i;
#endif
        ++taken_;
        return m;
    }

private:
    [[maybe_unused]] const unsigned char* p_;
    int taken_ = 0;
#if defined(__SSE2__)
    __m128i v_[4];
#endif
};

}  // namespace

bool CodePage::isWellFormedUtf8(const char* utf8, qsizetype size) {
    // Well formed exactly when the continuation bytes are the ones the leads call for:
    // a stray continuation, a missing one, or a lead where one is due makes the masks
    // differ. 64 bytes at a time, with what a block's last leads still owe carried on.
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    uint64_t owed = 0;
    const auto block = [&owed](const unsigned char* q) {
        BitPlanes planes(q);
        const uint64_t b7 = planes.next();
        if (!b7 && !owed)
            return true;  // plain ASCII
        const uint64_t b6 = planes.next(), b5 = planes.next();
        const uint64_t cont = b7 & ~b6;
        uint64_t one = b7 & b6, two = 0, three = 0;  // leads owing 1, 2, 3 continuations
        if (const uint64_t above = one & b5) {
            // Bytes from 0xE0: three- and four-byte leads, and 0xF8..0xFF, never valid.
            const uint64_t b4 = planes.next(), b3 = planes.next();
            if (above & b4 & b3)
                return false;
            two = above;
            three = above & b4;
        }
        const uint64_t expected = one << 1 | two << 2 | three << 3 | owed;
        owed = one >> 63 | two >> 62 | three >> 61;
        return expected == cont;
    };
    qsizetype i = 0;
    for (; i + 64 <= size; i += 64) {
        if (!block(p + i))
            return false;
    }
    if (i == size)
        return !owed;
    // The rest, padded with ASCII: continuation bytes owed past the end are missing.
    unsigned char tail[64] = {};
    std::memcpy(tail, p + i, size_t(size - i));
    return block(tail) && !owed;
}

CodePage::Utf8Form CodePage::classifyUtf8(const char* utf8, qsizetype size) const {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    const auto* end = p + size;
    uint64_t inexact = 0;
    bool high = false;
    // The sequence that starts at q (*q >= 0x80): its length, or 0 when malformed. The
    // same acceptance as utf8ToBytes. A character is exact when the page has a high
    // byte for it and the sequence is its shortest form (the one utf8_ holds for that
    // byte), not an overlong one; a four-byte one becomes '?'. No branch depends on
    // exactness, so mixed text costs no mispredictions.
    const auto sequence = [&](const unsigned char* q) -> int {
        const unsigned c = *q;
        if ((c & 0xE0) == 0xC0) {
            if (end - q < 2 || (q[1] & 0xC0) != 0x80)
                return 0;
            // The lead's five bits pick the word, the continuation's six the bit; an
            // overlong lead (0xC0, 0xC1) picks a word below U+0080, which is empty.
            inexact |= ~(twoByteHigh_[c & 0x1F] >> (q[1] & 0x3F)) & 1;
            return 2;
        }
        if ((c & 0xF0) == 0xE0) {
            if (end - q < 3 || (q[1] & 0xC0) != 0x80 || (q[2] & 0xC0) != 0x80)
                return 0;
            const char32_t cp = (c & 0x0F) << 12 | (q[1] & 0x3F) << 6 | (q[2] & 0x3F);
            inexact |= uint64_t(cp < 0x800) | uint64_t(fromUni_[cp] < 0x80);
            return 3;
        }
        if ((c & 0xF8) == 0xF0) {
            if (end - q < 4 || (q[1] & 0xC0) != 0x80 || (q[2] & 0xC0) != 0x80 ||
                (q[3] & 0xC0) != 0x80)
                return 0;
            inexact = 1;
            return 4;
        }
        return 0;
    };
    // 64 bytes at a time: the high bytes of a block are found at once and taken
    // sequence by sequence, so dense non-ASCII text (answer logs) costs one step per
    // character rather than a branch per byte.
    while (end - p >= 64) {
        const unsigned char* const block = p;
        p += 64;
        for (uint64_t m = highBits64(block); m;) {
            const int i = __builtin_ctzll(m);
            const int len = sequence(block + i);
            if (len == 0)
                return Utf8Form::Malformed;
            high = true;
            if (i + len >= 64) {
                p = block + i + len;  // the sequence ends at or past the block's end
                break;
            }
            m &= ~uint64_t(0) << (i + len);
        }
    }
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int len = sequence(p);
        if (len == 0)
            return Utf8Form::Malformed;
        high = true;
        p += len;
    }
    return !inexact && high ? Utf8Form::Exact : Utf8Form::Inexact;
}

}  // namespace qx
