/*
 * Checks that all 256 bytes of every supported page survive round trips through UTF-16 and UTF-8.
 * Also checks a few known characters, unmappable characters, malformed UTF-8 and an unsupported
 * page number.
 */
#include "core/codepage.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

QByteArray allBytes() {
    QByteArray b(256, '\0');
    for (int i = 0; i < 256; ++i) b[i] = char(i);
    return b;
}

TEST(CodePage, EveryByteSurvivesBothConversions) {
    for (int number : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
        const CodePage& cp = CodePage::get(number);
        const QByteArray bytes = allBytes();
        EXPECT_EQ(cp.fromUnicode(cp.toUnicode(bytes)), bytes) << number;
        const QByteArray utf8 = cp.bytesToUtf8(bytes);
        // The page's own UTF-8 output must decode with Qt to the same text that toUnicode gives.
        EXPECT_EQ(QString::fromUtf8(utf8), cp.toUnicode(bytes)) << number;
        QByteArray back;
        ASSERT_TRUE(cp.utf8ToBytes(utf8.constData(), utf8.size(), back)) << number;
        EXPECT_EQ(back, bytes) << number;
    }
}

TEST(CodePage, KnownCharacters) {
    struct Case {
        int page;
        unsigned char byte;
        char16_t unicode;
    } cases[] = {
        {1251, 0xC0, u'А'}, {1251, 0xFF, u'я'}, {1252, 0x80, u'€'}, {1252, 0x97, u'—'},
        {1250, 0x8A, u'Š'}, {1253, 0xC1, u'Α'}, {1254, 0xD0, u'Ğ'},
        {1252, 0x81, char16_t(0x81)},  // undefined: the C1 control of the same number
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodePage::get(c.page).unicodeOf(c.byte), c.unicode) << c.page << " " << int(c.byte);
    }
}

TEST(CodePage, UnmappableAndMalformedInput) {
    const CodePage& cp = CodePage::get(1252);
    // The Cyrillic letter and the character stored as a surrogate pair each become a single '?'.
    EXPECT_EQ(cp.fromUnicode(QStringLiteral("a\u0416b\U0001F600")), QByteArray("a?b?"));
    QByteArray out;
    // The inputs are a cut two-byte sequence, a cut three-byte sequence, a byte that cannot start
    // a character, and a lead byte followed by an ASCII byte.
    for (const char* bad : {"\xC3", "\xE2\x82", "\xFF", "\xC3\x28"}) {
        EXPECT_FALSE(cp.utf8ToBytes(bad, qsizetype(strlen(bad)), out)) << bad;
    }
    EXPECT_THROW(CodePage::get(437), std::exception);
}

}  // namespace
}  // namespace qx
