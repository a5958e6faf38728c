#pragma once
// Character sets of RTF text: which code page a font's \fcharset stands for, and the
// decoders that turn \'hh bytes (and raw 8-bit text) of that code page into Unicode.

#include <QString>

#include <map>
#include <memory>

class QStringDecoder;

namespace qx {
class CodePage;
}

namespace qx::rtf {

// The Windows code page number of symbol fonts (\fcharset2): their bytes are glyph
// positions, not characters of any language.
inline constexpr int kSymbolCodePage = 42;

// The code page a \fcharset value stands for; 0 when it names none (ANSI default,
// or unknown), so the document's \ansicpg applies.
int codePageOfCharset(int charset);
// The \fcharset value for text written in `codePage` (0, the ANSI charset, when none).
int charsetOfCodePage(int codePage);

// Windows lists one font per script under names like "Arial CE" or "Times New Roman
// Cyr"; the family behind them is the plain name.
QString baseFontName(const QString& name);

// Converts the bytes of one code page to Unicode one byte at a time. Double-byte
// pages keep a lead byte until its trail byte arrives.
class ByteDecoder {
public:
    ~ByteDecoder();
    ByteDecoder(const ByteDecoder&) = delete;
    ByteDecoder& operator=(const ByteDecoder&) = delete;

    void append(unsigned char byte, QString& out);
    // True when bytes below 0x80 are ASCII characters: callers may skip the decoder.
    bool asciiIsIdentity() const { return !symbols_ && !multiByte_; }
    // Symbol fonts also reach their glyphs through U+F020..U+F0FF (\uN of Word).
    char16_t mapUnicode(char16_t ch) const;

private:
    friend class ByteDecoders;
    ByteDecoder() = default;

    const CodePage* singleByte_ = nullptr;
    const char16_t* symbols_ = nullptr;  // 256 entries, 0 = no mapping (use singleByte_)
    std::unique_ptr<QStringDecoder> multiByte_;
};

// Owns one decoder per code page (and symbol font kind) that a document uses.
class ByteDecoders {
public:
    // `fallbackCodePage` stands in for code pages that neither the core nor the
    // platform can convert; it must be one that CodePage::isSupported accepts.
    explicit ByteDecoders(int fallbackCodePage);
    ~ByteDecoders();

    // `fontName` matters only for symbol fonts: Symbol and Wingdings have known glyph
    // maps, other symbol fonts fall back to Windows-1252.
    ByteDecoder& get(int codePage, const QString& fontName = QString());

    // Drops a lead byte still waiting for its trail byte: a double-byte character
    // never spans groups, and a stray lead byte must not swallow the next text.
    void resetPending();

private:
    int fallback_;
    bool anyMultiByte_ = false;
    std::map<std::pair<int, int>, std::unique_ptr<ByteDecoder>> decoders_;
};

}  // namespace qx::rtf
