#pragma once
// Single-byte "ANSI" code pages. Files keep single-byte text; memory holds Unicode.
// Every table maps all 256 byte values one to one (a position the code page leaves
// undefined maps to U+0080..U+00FF of the same number: the C1 control below 0xA0),
// so any bytes survive a round trip bytes -> Unicode -> bytes unchanged.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace qx {

class CodePage {
public:
    // The page with this number; throws Error(Usage) for an unsupported number.
    static const CodePage& get(int number);
    static bool isSupported(int number);

    // The page the process uses for files: set by the program from its configuration,
    // otherwise chosen from the locale (LC_ALL, LC_MESSAGES, LANG).
    static const CodePage& system();
    static void setSystem(int number);
    static int defaultForLocale();

    int number() const { return number_; }

    QString toUnicode(const QByteArray& bytes) const;
    // Characters the page cannot hold become '?'.
    QByteArray fromUnicode(const QString& text) const;

    // UTF-8 form of single-byte text, and back. fromUtf8 fails (returns false) on
    // malformed UTF-8; characters the page cannot hold become '?'.
    QByteArray bytesToUtf8(const QByteArray& bytes) const;
    bool utf8ToBytes(const char* utf8, qsizetype size, QByteArray& out) const;
    // bytesToUtf8 into `out`, which must have room for 3 * size + 16 bytes (it is
    // written sixteen bytes at a time); returns the length of the UTF-8 form.
    qsizetype writeUtf8(const char* bytes, qsizetype size, char* out) const;

    // How UTF-8 text stands to this page. Exact: it is the UTF-8 form of some bytes with
    // at least one above 0x7F, so converting it to bytes and back gives it again (and a
    // writer stores it as UTF-8 again). Inexact: well formed, but the round trip would
    // change it (plain ASCII, characters the page lacks, overlong forms). Malformed:
    // utf8ToBytes fails on it.
    enum class Utf8Form { Exact, Inexact, Malformed };
    Utf8Form classifyUtf8(const char* utf8, qsizetype size) const;
    // Whether utf8ToBytes accepts the text (in any page): cheaper than converting.
    static bool isWellFormedUtf8(const char* utf8, qsizetype size);

    char16_t unicodeOf(unsigned char byte) const { return toUni_[byte]; }
    // -1 when the page has no byte for the character.
    int byteOf(char32_t ch) const;
    // The characters of `text` the page has no byte for, each once, in the order they
    // first occur: what fromUnicode() would turn into '?'.
    QString missingCharacters(const QString& text) const;

    explicit CodePage(int number, const char16_t* upper);

private:
    int number_;
    std::array<char16_t, 256> toUni_{};
    std::array<std::array<char, 4>, 256> utf8_{};  // [0] = length, then the bytes
    std::array<uint32_t, 256> utf8Word_{};         // the bytes of utf8_ as one little-endian word
    std::array<uint64_t, 32> twoByteHigh_{};       // bit u: U+0080..U+07FF u has a high byte
    std::unique_ptr<int16_t[]> fromUni_;           // 65536 entries, -1 = none
};

}  // namespace qx
