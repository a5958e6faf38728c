/*
 * Checks each supported code page both ways: every byte value through Unicode and UTF-8 and back,
 * known byte-to-character pairs, '?' for characters a page lacks, and failure on bad UTF-8. Seeded
 * random text is sized around the 8-byte and 64-byte steps of the fast paths. It checks
 * bytesToUtf8 against Qt's own UTF-8 decoder, and checks classifyUtf8 and isWellFormedUtf8 against
 * an actual round trip through utf8ToBytes.
 */
#include "core/base/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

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
        // Qt's decoder is the reference here, so the sixteen-byte writes in writeUtf8 are checked
        // against an independent implementation rather than against this class's own tables.
        EXPECT_EQ(QString::fromUtf8(utf8), cp.toUnicode(bytes)) << number;
        QByteArray back;
        ASSERT_TRUE(cp.utf8ToBytes(utf8.constData(), utf8.size(), back)) << number;
        // This holds only because each table is one to one over all 256 bytes, undefined positions
        // included.
        EXPECT_EQ(back, bytes) << number;
    }
}

TEST(CodePage, KnownCharacters) {
    struct Case {
        int page;
        unsigned char byte;
        char16_t unicode;
    } cases[] = {
        {1251, 0xC0, u'А'}, {1251, 0xFF, u'я'},           {1252, 0x80, u'€'},
        {1252, 0x97, u'—'}, {1250, 0x8A, u'Š'},           {1253, 0xC1, u'Α'},
        {1254, 0xD0, u'Ğ'}, {1252, 0x81, char16_t(0x81)},  // undefined: the C1 control of the same
                                                           // number
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodePage::get(c.page).unicodeOf(c.byte), c.unicode)
            << c.page << " " << int(c.byte);
    }
}

TEST(CodePage, UnmappableAndMalformedInput) {
    const CodePage& cp = CodePage::get(1252);
    // The character outside the BMP arrives as a surrogate pair, which fromUnicode joins before
    // the lookup. byteOf gives -1 for anything above 0xFFFF, so the pair yields one '?', not two.
    EXPECT_EQ(cp.fromUnicode(QStringLiteral("a\u0416b\U0001F600")), QByteArray("a?b?"));
    QByteArray out;
    for (const char* bad : {"\xC3", "\xE2\x82", "\xFF", "\xC3\x28"}) {
        EXPECT_FALSE(cp.utf8ToBytes(bad, qsizetype(strlen(bad)), out)) << bad;
    }
    // Error derives from std::runtime_error, so catching std::exception catches the Usage error
    // that get throws for a number missing from the tables.
    EXPECT_THROW(CodePage::get(437), std::exception);
}

// Random text of the kinds a file holds: ASCII runs, high bytes, and (for UTF-8 input)
// sequences of every length, well formed or not.
QByteArray randomBytes(std::mt19937& rng, int length, bool utf8Like) {
    static const char* const pieces[] = {
        "\xC3\xA9",         "\xE2\x82\xAC", "\xC2\x80", "\xC1\x81", "\xE0\x83\xA9", "\xED\xA0\x80",
        "\xF0\x9F\x98\x80", "\xD0\x96",     "\xC3",     "\x80",     "\xFF",         "\xE2\x82"};
    QByteArray b;
    while (b.size() < length) {
        // With utf8Like, r below 4 (4 in 16) appends a piece, r from 4 to 9 a letter, and the rest
        // a random byte. Without it, 10 in 16 are letters. The last four pieces are drawn only
        // when r is 0.
        const unsigned r = rng() % 16;
        if (utf8Like && r < 4)
            b += pieces[rng() % (r == 0 ? 12 : 8)];  // mostly well formed
        else if (r < 10)
            b += char('a' + rng() % 26);
        else
            b += char(rng() & 0xFF);
    }
    return b;
}

TEST(CodePage, MissingCharactersAreNamedOnceEach) {
    const CodePage& western = CodePage::get(1252);
    const CodePage& cyrillic = CodePage::get(1251);
    const QString name = QStringLiteral("Иванова Anna ") + QChar(0x20AC) + QStringLiteral("😀");
    // Each missing character appears once, in order of first occurrence. The 1252 page lacks the
    // seven Cyrillic letters, and the repeats в and а are dropped, leaving five. The emoji is
    // above 0xFFFF, so both pages miss it, while U+20AC has a byte in both.
    EXPECT_EQ(western.missingCharacters(name), QStringLiteral("Ивано😀"));
    EXPECT_EQ(cyrillic.missingCharacters(name), QStringLiteral("😀"));
    EXPECT_EQ(western.missingCharacters(QStringLiteral("Müller")), QString());
    EXPECT_EQ(cyrillic.missingCharacters(QStringLiteral("Müller")), QStringLiteral("ü"));
}

TEST(CodePage, UnicodeFormsAgreeAtEveryLengthAndPosition) {
    // Lengths around the eight-byte and 64-byte steps of the fast paths.
    std::mt19937 rng(7);
    for (int number : {1251, 1252, 1250}) {
        const CodePage& cp = CodePage::get(number);
        for (int i = 0; i < 3000; ++i) {
            // Lengths from 0 to 199 reach writeUtf8's 64-byte loop, which needs at least 80 bytes,
            // as well as its 8-byte window and its byte-by-byte tail.
            const QByteArray bytes = randomBytes(rng, int(rng() % 200), false);
            EXPECT_EQ(QString::fromUtf8(cp.bytesToUtf8(bytes)), cp.toUnicode(bytes))
                << number << " " << i;
        }
    }
}

TEST(CodePage, Utf8FormsAreClassifiedAsTheirRoundTripGoes) {
    struct Case {
        const char* utf8;
        CodePage::Utf8Form form;
    } cases[] = {
        {"caf\xC3\xA9 \xE2\x82\xAC", CodePage::Utf8Form::Exact},
        {"plain", CodePage::Utf8Form::Inexact},  // ASCII is written with tag 6
        {"", CodePage::Utf8Form::Inexact},
        {"\xC2\x80", CodePage::Utf8Form::Inexact},          // U+0080: no byte in 1252
        {"\xC1\x81", CodePage::Utf8Form::Inexact},          // overlong 'A'
        {"\xE0\x83\xA9", CodePage::Utf8Form::Inexact},      // overlong U+00E9
        {"\xED\xA0\x80", CodePage::Utf8Form::Inexact},      // a surrogate
        {"\xF0\x9F\x98\x80", CodePage::Utf8Form::Inexact},  // becomes '?'
        {"\xD0\x96", CodePage::Utf8Form::Inexact},          // Cyrillic: not in 1252
        {"\xC3", CodePage::Utf8Form::Malformed},
        {"\xC3\x28", CodePage::Utf8Form::Malformed},
        {"\x80", CodePage::Utf8Form::Malformed},
        {"\xFF", CodePage::Utf8Form::Malformed},
        {"\xF0\x9F\x98", CodePage::Utf8Form::Malformed},
    };
    const CodePage& cp = CodePage::get(1252);
    for (const Case& c : cases) {
        EXPECT_EQ(cp.classifyUtf8(c.utf8, qsizetype(strlen(c.utf8))), c.form) << c.utf8;
        // The same with the text deep in a long one, where the 64-byte path sees it.
        const QByteArray padded = QByteArray(61, 'x') + c.utf8 + QByteArray(70, 'y');
        EXPECT_EQ(cp.classifyUtf8(padded.constData(), padded.size()), c.form) << c.utf8;
        EXPECT_EQ(CodePage::isWellFormedUtf8(padded.constData(), padded.size()),
                  c.form != CodePage::Utf8Form::Malformed)
            << c.utf8;
    }
    // Exact means: converting to bytes and back gives the same text, with a high byte.
    std::mt19937 rng(11);
    for (int number : {1251, 1252, 1253}) {
        const CodePage& page = CodePage::get(number);
        for (int i = 0; i < 4000; ++i) {
            const QByteArray utf8 =
                i % 3 == 0 ? page.bytesToUtf8(randomBytes(rng, int(rng() % 300), false))
                           : randomBytes(rng, int(rng() % 300), true);
            QByteArray bytes;
            const bool wellFormed = page.utf8ToBytes(utf8.constData(), utf8.size(), bytes);
            const bool same = wellFormed && page.bytesToUtf8(bytes) == utf8;
            const bool high =
                std::any_of(bytes.begin(), bytes.end(), [](char ch) { return ch & 0x80; });
            // The expected form is derived from what actually happens in a round trip, not from a
            // list of cases. Failure gives Malformed, and an identical re-encoding that holds a
            // high byte gives Exact.
            const CodePage::Utf8Form expected = !wellFormed    ? CodePage::Utf8Form::Malformed
                                                : same && high ? CodePage::Utf8Form::Exact
                                                               : CodePage::Utf8Form::Inexact;
            ASSERT_EQ(page.classifyUtf8(utf8.constData(), utf8.size()), expected)
                << number << " " << utf8.toHex().toStdString();
            ASSERT_EQ(CodePage::isWellFormedUtf8(utf8.constData(), utf8.size()), wellFormed)
                << utf8.toHex().toStdString();
        }
    }
}

}  // namespace
}  // namespace qx
