/*
 * Maps RTF charset numbers to Windows code pages and back, strips per-script suffixes from font
 * names, and builds byte-to-Unicode decoders. ByteDecoders::get picks one source per code page and
 * symbol-font kind, in this order: a symbol glyph table over Windows-1252, a core single-byte
 * CodePage table, a platform QStringDecoder, or else the fallback page. Each result is cached, so
 * later calls return the same ByteDecoder. ByteDecoder::append sends each byte through whichever
 * source is set. resetPending clears the state that the platform decoders keep between bytes.
 */
#include "richtext/rtf_charset.h"

#include "core/base/codepage.h"
#include "metafile/symbol_fonts.h"

#include <QByteArrayList>
#include <QStringDecoder>

namespace qx::rtf {

namespace {

// Names under which the platform's converter knows a Windows code page.
std::unique_ptr<QStringDecoder> platformDecoder(int codePage) {
    // Names are tried in order and the first one the platform accepts wins, so the special names
    // for 10000 and 437 come before the generic windows-N and cpN forms; a null result makes get()
    // use the fallback page.
    QByteArrayList names;
    if (codePage == 10000)
        names << "macintosh";
    if (codePage == 437)
        names << "IBM437";
    names << "windows-" + QByteArray::number(codePage) << "cp" + QByteArray::number(codePage);
    for (const QByteArray& name : names) {
        auto decoder = std::make_unique<QStringDecoder>(name.constData());
        if (decoder->isValid())
            return decoder;
    }
    return nullptr;
}

}  // namespace

int codePageOfCharset(int charset) {
    return qx::codePageOfCharset(charset);
}

// Charset 0 is the ANSI default, so 1252 answers it at once. The loop starts at 1 and returns the
// lowest charset that maps to the page, so pages shared by several charsets get the smallest; an
// unmatched page gives 0.
int charsetOfCodePage(int codePage) {
    if (codePage == 1252)
        return 0;
    for (int charset = 1; charset < 256; ++charset) {
        if (qx::codePageOfCharset(charset) == codePage)
            return charset;
    }
    return 0;
}

QString baseFontName(const QString& name) {
    static const char* const kScriptSuffixes[] = {
        " CE",       " Cyr",      " Greek",        " Tur",      " Baltic",
        " (Hebrew)", " (Arabic)", " (Vietnamese)", " Cyrillic", " (Thai)",
    };
    const QString trimmed = name.trimmed();
    for (const char* suffix : kScriptSuffixes) {
        const QLatin1String s(suffix);
        // The strict size check never leaves an empty name; only the first matching suffix is cut,
        // case-insensitively, e.g. "Times New Roman cyr" gives "Times New Roman".
        if (trimmed.size() > s.size() && trimmed.endsWith(s, Qt::CaseInsensitive))
            return trimmed.left(trimmed.size() - s.size());
    }
    return trimmed;
}

ByteDecoder::~ByteDecoder() = default;

void ByteDecoder::append(unsigned char byte, QString& out) {
    // A nonzero symbol entry wins; a zero entry falls through to singleByte_, which get() sets to
    // 1252 for symbol fonts.
    if (symbols_ && symbols_[byte]) {
        out += QChar(symbols_[byte]);
    } else if (singleByte_) {
        out += QChar(singleByte_->unicodeOf(byte));
    } else {
        const char c = char(byte);
        // The stateful decoder gets one byte at a time: a lead byte yields nothing until its trail
        // byte comes in a later call.
        out += (*multiByte_)(QByteArrayView(&c, 1));
    }
}

char16_t ByteDecoder::mapUnicode(char16_t ch) const {
    // U+F020..U+F0FF index the table at ch - 0xF000, e.g. U+F041 reads entry 0x41; unmapped
    // entries use the 1252 byte, and any other character comes back unchanged.
    if (symbols_ && ch >= 0xF020 && ch <= 0xF0FF) {
        const char16_t mapped = symbols_[ch - 0xF000];
        if (mapped)
            return mapped;
        if (singleByte_)
            return singleByte_->unicodeOf(static_cast<unsigned char>(ch - 0xF000));
    }
    return ch;
}

ByteDecoders::ByteDecoders(int fallbackCodePage) : fallback_(fallbackCodePage) {}

ByteDecoders::~ByteDecoders() = default;

ByteDecoder& ByteDecoders::get(int codePage, const QString& fontName) {
    // The key holds the symbol kind as well, so one code page used by both a symbol font and a
    // plain font gets two decoders.
    const SymbolFont kind = symbolFontOf(fontName, codePage == kSymbolCodePage);
    auto& slot = decoders_[{codePage, int(kind)}];
    if (slot)
        return *slot;
    slot.reset(new ByteDecoder);
    if (kind != SymbolFont::None) {
        slot->singleByte_ = &CodePage::get(1252);
        slot->symbols_ = symbolTable(kind);
    } else if (CodePage::isSupported(codePage)) {
        slot->singleByte_ = &CodePage::get(codePage);
    } else if (auto decoder = platformDecoder(codePage)) {
        slot->multiByte_ = std::move(decoder);
        // This flag lets resetPending skip walking the map when no stateful decoder exists.
        anyMultiByte_ = true;
    } else {
        slot->singleByte_ = &CodePage::get(fallback_);
    }
    return *slot;
}

void ByteDecoders::resetPending() {
    if (!anyMultiByte_)
        return;
    for (auto& [key, decoder] : decoders_) {
        if (decoder->multiByte_)
            decoder->multiByte_->resetState();
    }
}

}  // namespace qx::rtf
