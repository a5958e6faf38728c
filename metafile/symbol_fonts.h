#pragma once
// Symbol fonts hold glyphs at byte positions, not characters: "Symbol" has Greek letters
// and mathematical signs where Latin letters would be, "Wingdings" bullets and marks.
// These tables give the Unicode character for such a position, so that text written in
// them reads and draws with any font that has the characters.

#include <QString>
#include <QStringList>

namespace qx {

enum class SymbolFont {
    None,       // not a symbol font: bytes are characters of a code page
    Symbol,     // the Symbol font (Greek, mathematical signs, arrows)
    Wingdings,  // Wingdings 1-3: the bullets and marks Unicode has
    Other,      // another symbol font: no known map
};

// The kind of a font from its name when its character set is the symbol set (charset
// 2); None when it is not.
SymbolFont symbolFontOf(const QString& faceName, bool symbolCharset);

// The character at `position` of `font`; 0 when the table has none (callers fall back to
// Windows-1252 for the positions Symbol shares with ASCII).
char16_t symbolChar(SymbolFont font, unsigned char position);

// Fonts to draw the mapped characters with: the symbol font itself would be asked for
// characters it keeps elsewhere, and on this platform "Symbol" finds a font that draws
// nothing for them. A serif family for Symbol's mathematics, a sans one for bullets.
QStringList unicodeFamiliesFor(SymbolFont font);

// The whole table of `font`: 256 entries, 0 where it has none; null for None and Other.
const char16_t* symbolTable(SymbolFont font);

// Windows' LOGFONT character sets as code pages: 0 -> 1252, 204 -> 1251, 2 -> 42 (the
// symbol page)...; 0 when the charset names none (ANSI default, unknown).
int codePageOfCharset(int charset);
inline constexpr int kSymbolCodePage = 42;

}  // namespace qx
