/*
 * Builds single-byte code pages from tables of their upper 128 characters, and converts between
 * their bytes and UTF-16 or UTF-8. get() makes each page once, on first use, and keeps it in a map
 * under a mutex. Nothing here removes an entry, so the references get() returns stay valid. Each
 * page holds three lookups: byte to code unit, code unit to byte (-1 where none), and byte to a
 * ready UTF-8 sequence. The UTF-8 paths copy ASCII eight bytes at a time.
 */
#include "core/codepage.h"

#include "core/codepage_tables.h"
#include "core/error.h"

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <map>
#include <mutex>

namespace qx {

CodePage::CodePage(int number, const char16_t* upper)
    : number_(number), fromUni_(new int16_t[65536]) {
    for (int b = 0; b < 128; ++b) toUni_[b] = char16_t(b);
    for (int b = 0; b < 128; ++b) toUni_[128 + b] = upper[b];
    // Every code unit starts unmapped, and the loop below then marks each byte's character. Where
    // two bytes give the same character, the higher byte wins.
    std::fill(fromUni_.get(), fromUni_.get() + 65536, int16_t(-1));
    for (int b = 0; b < 256; ++b) {
        const char16_t u = toUni_[b];
        fromUni_[u] = int16_t(b);
        auto& e = utf8_[b];
        // Each entry is {length, up to three bytes}: U+00E9 gives {2, 0xC3, 0xA9, 0}. A char16_t
        // never needs more than three bytes.
        if (u < 0x80) {
            e = {1, char(u), 0, 0};
        } else if (u < 0x800) {
            e = {2, char(0xC0 | (u >> 6)), char(0x80 | (u & 0x3F)), 0};
        } else {
            e = {3, char(0xE0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3F)), char(0x80 | (u & 0x3F))};
        }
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
        if (detail::kCodePageTables[i].number == number) return &detail::kCodePageTables[i];
    }
    return nullptr;
}

}  // namespace

bool CodePage::isSupported(int number) { return findTable(number) != nullptr; }

const CodePage& CodePage::get(int number) {
    // The lookup and the construction both run under the lock, so two threads that ask for a new
    // page build it only once.
    std::lock_guard lock(gPagesMutex);
    auto& map = pages();
    auto it = map.find(number);
    if (it != map.end()) return *it->second;
    const auto* t = findTable(number);
    if (!t) {
        throw Error(Error::Kind::Usage,
                    QStringLiteral("Code page %1 is not supported (supported: 874, 1250-1258)")
                        .arg(number));
    }
    // The page is held by unique_ptr, so it does not move when the map grows, and `ref` stays
    // valid after the emplace.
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
    // Takes the language before the first underscore, or the first two characters when there is no
    // underscore. "ru_RU.UTF-8" gives "ru" and 1251, while "C" or an unset locale finds no match
    // and gives 1252.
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
    // 0 means setSystem was never called, in which case the locale is read again on every call.
    if (n == 0) n = defaultForLocale();
    return get(n);
}

void CodePage::setSystem(int number) {
    get(number);  // validates
    // Reached only when get() did not throw, so an unsupported number leaves the previous choice
    // in place.
    gSystemPage.store(number);
}

int CodePage::byteOf(char32_t ch) const { return ch < 65536 ? fromUni_[ch] : -1; }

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
        // A surrogate pair is read as one character, which byteOf cannot map, so the pair becomes
        // a single '?'. A lone surrogate is looked up as it stands.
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

// Copies the eight bytes at `p` to `o` and returns how many of them, from the first,
// are ASCII (the lowest set bit is the first byte on little-endian machines). The
// caller advances both by that count; it must have 8 bytes to read and to write.
inline int copyAsciiWindow(const unsigned char* p, char* o) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    std::memcpy(o, &w, 8);
    const uint64_t high = w & 0x8080808080808080ull;
    // Bytes 'a', 'b', 0xC3, ... set bit 23 of `high`, and 23 / 8 gives 2 ASCII bytes. All eight
    // bytes are copied either way, and the caller's next write covers the ones that are not ASCII.
    return high ? __builtin_ctzll(high) / 8 : 8;
}

}  // namespace

QByteArray CodePage::bytesToUtf8(const QByteArray& bytes) const {
    // Three bytes per input byte is the longest possible output. It also leaves room for each step
    // below, which writes three bytes but advances only by the entry's length.
    QByteArray out(bytes.size() * 3, Qt::Uninitialized);
    char* o = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = p + bytes.size();
    while (p < end) {
        if (end - p >= 8) {
            const int n = copyAsciiWindow(p, o);
            o += n;
            p += n;
            // A window whose first byte is not ASCII returns 0 and falls through to the table.
            if (n > 0) continue;
        }
        const auto& e = utf8_[*p++];
        o[0] = e[1];
        o[1] = e[2];
        o[2] = e[3];
        o += e[0];
    }
    out.truncate(o - out.data());
    return out;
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
            if (end - p < 2 || (p[1] & 0xC0) != 0x80) return false;
            cp = (c & 0x1F) << 6 | (p[1] & 0x3F);
            p += 2;
        } else if ((c & 0xF0) == 0xE0) {
            if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return false;
            cp = (c & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            p += 3;
        } else if ((c & 0xF8) == 0xF0) {
            if (end - p < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) {
                return false;
            }
            p += 4;
            *o++ = '?';  // beyond the single-byte pages
            continue;
        } else {
            // A continuation byte, or a lead of 0xF8 or above, where a character should start
            // makes the whole conversion fail.
            return false;
        }
        // `cp` is at most 0xFFFF here, which is inside fromUni_'s 65536 entries.
        const int b = fromUni_[cp];
        *o++ = b < 0 ? '?' : char(b);
    }
    out.truncate(o - out.data());
    return true;
}

}  // namespace qx
