// The reader on small fixtures, one group of control words at a time: character and
// paragraph formatting, code pages and Unicode, fields, destinations.

#include "richtext/rtf_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace qx {
namespace {

using namespace rtftest;

// Checks the RTF reader by reading small RTF bodies or whole documents into a QTextDocument and
// inspecting the result. Most tests are tables of cases that pair an input with either the
// expected text or a predicate on a format. The helpers readBody, read and readRtf produce the
// document. runWith, runsOf, blockTexts and findBlockByNumber then pick out the run or block to
// check. Every assertion streams the RTF input, so a failing case names itself.
TEST(RtfReader, CharacterFormatting) {
    // One fixture: the RTF body, the text that locates the run to check, and a predicate that must
    // hold for that run's character format.
    struct Case {
        const char* body;
        const char* text;  // a run containing this text is checked
        // A std::function is used because the cases mix plain lambdas with closures built by the
        // factories below.
        std::function<bool(const QTextCharFormat&)> holds;
    };
    // Only the exact QFont::Bold weight counts, so a run with any other weight fails this check.
    const auto bold = [](const QTextCharFormat& f) { return f.fontWeight() == QFont::Bold; };
    // A factory that captures the expected underline style and returns the predicate for one case.
    const auto underline = [](QTextCharFormat::UnderlineStyle s) {
        return [s](const QTextCharFormat& f) { return f.underlineStyle() == s; };
    };
    // The predicate compares sizes exactly, which works because half-point sizes divided by two
    // are exact doubles, for example 40 half-points to 20.0.
    const auto points = [](double p) {
        return [p](const QTextCharFormat& f) { return f.fontPointSize() == p; };
    };
    const auto foreground = [](const char* name) {
        return [name](const QTextCharFormat& f) {
            // A null name means "no colour set": the brush must have no style, which is how \cf0
            // and colour indices missing from the table come out.
            return name ? f.foreground().color() == QColor(name)
                        : f.foreground().style() == Qt::NoBrush;
        };
    };
    const auto background = [](const char* name) {
        return [name](const QTextCharFormat& f) {
            // Same convention as foreground, applied to the background brush that \highlight, \cb
            // and \chcbpat set.
            return name ? f.background().color() == QColor(name)
                        : f.background().style() == Qt::NoBrush;
        };
    };
    // Size cases: \fs40 is 40 half-points, so 20 pt. \fs0 falls back to 24 half-points, so 12 pt.
    // \fs999999999 is capped at 3276 half-points, so 1638 pt.
    const Case cases[] = {
        {"\\b bold\\b0 plain", "bold", bold},
        {"\\b bold\\b0 plain", "plain", [&](auto& f) { return !bold(f); }},
        {"{\\b group} after", "after", [&](auto& f) { return !bold(f); }},
        {"\\i it", "it", [](auto& f) { return f.fontItalic(); }},
        {"\\ul u", "u", underline(QTextCharFormat::SingleUnderline)},
        {"\\uldb u", "u", underline(QTextCharFormat::SingleUnderline)},
        {"\\ulwave u", "u", underline(QTextCharFormat::WaveUnderline)},
        {"\\uldash u", "u", underline(QTextCharFormat::DashUnderline)},
        {"\\ul a\\ul0 off", "off", underline(QTextCharFormat::NoUnderline)},
        {"\\ul a\\ulnone off", "off", underline(QTextCharFormat::NoUnderline)},
        {"\\strike s", "s", [](auto& f) { return f.fontStrikeOut(); }},
        {"\\super sup", "sup",
         [](auto& f) { return f.verticalAlignment() == QTextCharFormat::AlignSuperScript; }},
        {"\\sub sb", "sb",
         [](auto& f) { return f.verticalAlignment() == QTextCharFormat::AlignSubScript; }},
        {"\\up6 raised", "raised",
         [](auto& f) { return f.verticalAlignment() == QTextCharFormat::AlignSuperScript; }},
        {"\\super a\\nosupersub back", "back",
         [](auto& f) { return f.verticalAlignment() == QTextCharFormat::AlignNormal; }},
        {"\\fs40 big", "big", points(20)},
        {"\\fs0 default", "default", points(12)},
        {"\\fs999999999 huge", "huge", points(1638)},
        {"plain", "plain", [](auto& f) { return family(f) == "Arial" && f.fontPointSize() == 12; }},
        // Script variants of a font ("... Cyr") are the font itself.
        {"\\f1 cyr", "cyr",
         [](auto& f) {
             // The script-suffixed name in font 1 must resolve to the base family and keep its
             // serif style hint.
             return family(f) == "Times New Roman" && f.fontStyleHint() == QFont::Serif;
         }},
        {"\\f99 unknown", "unknown", [](auto& f) { return family(f).isEmpty(); }},
        {"\\cf1 red", "red", foreground("#ff0000")},
        {"\\cf1 a\\cf0 auto", "auto", foreground(nullptr)},
        {"\\cf99 none", "none", foreground(nullptr)},
        {"\\highlight2 hl", "hl", background("#0000ff")},
        {"\\cb3 cb", "cb", background("#008000")},
        {"\\chcbpat1 pat", "pat", background("#ff0000")},
        {"\\highlight2 a\\highlight0 off", "off", background(nullptr)},
        {"\\b\\i\\cf1\\fs40\\f1 a\\plain reset", "reset",
         [&](auto& f) {
             // After \plain every character property is back to its default: not bold, not italic,
             // no colour, 12 pt and the family of font 0.
             return !bold(f) && !f.fontItalic() && foreground(nullptr)(f) &&
                    f.fontPointSize() == 12 && family(f) == "Arial";
         }},
        {"\\protect locked", "locked",
         [](auto& f) { return f.boolProperty(kRtfProtectedProperty); }},
        {"\\caps c", "c", [](auto& f) { return f.fontCapitalization() == QFont::AllUppercase; }},
        {"\\scaps c", "c", [](auto& f) { return f.fontCapitalization() == QFont::SmallCaps; }},
    };
    // Each case reads its own document, so no state carries over from one case to the next.
    for (const Case& c : cases) {
        const auto doc = readBody(c.body);
        // runWith returns the run whose text contains the given string.
        const TextRun run = runWith(*doc, QString::fromLatin1(c.text));
        // An empty run means no run holds the text, and ASSERT stops the case before the predicate
        // is applied to a meaningless format.
        ASSERT_FALSE(run.text.isEmpty()) << c.body;
        EXPECT_TRUE(c.holds(run.format)) << c.body << " -> '" << run.text.toStdString() << "'";
    }
}

TEST(RtfReader, HiddenTextIsNotShown) {
    // The space after the closing brace stays as text and the space after \v0 is only its
    // delimiter, so two spaces separate "shown" and "again".
    EXPECT_EQ(readBody("shown {\\v hidden} \\v gone\\v0 again")->toPlainText(), "shown  again");
    // Text under \deleted is dropped the same way hidden text is.
    EXPECT_EQ(readBody("a{\\deleted removed}b")->toPlainText(), "ab");
}

// Paragraph properties are checked on a chosen block, numbered from 0, of the read document.
TEST(RtfReader, ParagraphFormatting) {
    struct Case {
        const char* body;
        int block;
        std::function<bool(const QTextBlockFormat&)> holds;
    };
    const auto align = [](Qt::Alignment a) {
        return [a](const QTextBlockFormat& f) {
            // Only the horizontal bits are compared, so a vertical flag on the block cannot fail
            // an alignment case.
            return (f.alignment() & Qt::AlignHorizontal_Mask) == a;
        };
    };
    const Case cases[] = {
        {"\\qc c\\par", 0, align(Qt::AlignHCenter)},
        {"\\qr r\\par", 0, align(Qt::AlignRight)},
        {"\\qj j\\par", 0, align(Qt::AlignJustify)},
        {"\\ql l\\par", 0, [](auto& f) { return !f.hasProperty(QTextFormat::BlockAlignment); }},
        // The properties in force at \par are the paragraph's.
        {"late\\qc\\par", 0, align(Qt::AlignHCenter)},
        {"\\qc a\\par b\\par", 1, align(Qt::AlignHCenter)},
        {"\\qc a\\par\\pard b\\par", 1,
         [](auto& f) { return !f.hasProperty(QTextFormat::BlockAlignment); }},
        {"{\\qc a\\par} b\\par", 1,
         [](auto& f) { return !f.hasProperty(QTextFormat::BlockAlignment); }},
        // 15 twips make a pixel.
        {"\\li720\\ri360\\fi-360 x\\par", 0,
         [](auto& f) {
             // At 15 twips per pixel, 720 gives 48, 360 gives 24, and a first-line indent of -360
             // gives -24.
             return f.leftMargin() == 48 && f.rightMargin() == 24 && f.textIndent() == -24;
         }},
        {"\\li-720\\fi-720 x\\par", 0,
         [](auto& f) { return f.leftMargin() == 0 && f.textIndent() == 0; }},
        {"\\li99999999 x\\par", 0, [](auto& f) { return f.leftMargin() == 2112; }},
        {"\\sb240\\sa120 x\\par", 0,
         [](auto& f) { return f.topMargin() == 16 && f.bottomMargin() == 8; }},
        {"\\sl360\\slmult1 x\\par", 0,
         [](auto& f) {
             // \slmult1 makes \sl a multiple of single spacing, which is 240 twips, so 360 becomes
             // 150 percent.
             return f.lineHeightType() == QTextBlockFormat::ProportionalHeight &&
                    f.lineHeight() == 150;
         }},
        {"\\sl240\\slmult1 x\\par", 0,
         [](auto& f) { return f.lineHeightType() == QTextBlockFormat::SingleHeight; }},
        {"\\sl300 x\\par", 0,
         [](auto& f) {
             // A positive \sl without \slmult is an at-least height: 300 twips become a 20-pixel
             // minimum.
             return f.lineHeightType() == QTextBlockFormat::MinimumHeight && f.lineHeight() == 20;
         }},
        {"\\sl-300\\slmult0 x\\par", 0,
         [](auto& f) {
             // A negative \sl is an exact height, and its magnitude of 300 twips becomes a fixed
             // 20 pixels.
             return f.lineHeightType() == QTextBlockFormat::FixedHeight && f.lineHeight() == 20;
         }},
        {"\\tx720\\tqr\\tx2880\\tqdec\\tx4320 x\\par", 0,
         [](auto& f) {
             const auto tabs = f.tabPositions();
             // Each \tq word sets the type of the next \tx only. 720 and 2880 twips become 48 and
             // 192 pixels, and the decimal stop uses '.' as its delimiter.
             return tabs.size() == 3 && tabs[0].position == 48 &&
                    tabs[0].type == QTextOption::LeftTab && tabs[1].position == 192 &&
                    tabs[1].type == QTextOption::RightTab &&
                    tabs[2].type == QTextOption::DelimiterTab && tabs[2].delimiter == u'.';
         }},
        // RTF counts tab stops from the margin, Qt from the start of the line.
        {"\\li720\\fi-360\\tx1440\\tx240 x\\par", 0,
         [](auto& f) {
             // The first line starts at 720 - 360 = 360 twips, or 24 pixels. So \tx1440 (96
             // pixels) lands at 96 - 24 = 72, and \tx240 lies before the line start and is
             // dropped.
             return f.tabPositions().size() == 1 && f.tabPositions()[0].position == 72;
         }},
        {"\\rtlpar x\\par", 0, [](auto& f) { return f.layoutDirection() == Qt::RightToLeft; }},
        {"a\\par\\page b\\par", 1,
         [](auto& f) { return f.pageBreakPolicy() == QTextFormat::PageBreak_AlwaysBefore; }},
    };
    for (const Case& c : cases) {
        const auto doc = readBody(c.body);
        // findBlockByNumber returns an invalid block when the document has fewer blocks, and the
        // assertion catches that.
        const QTextBlock block = doc->findBlockByNumber(c.block);
        ASSERT_TRUE(block.isValid()) << c.body;
        EXPECT_TRUE(c.holds(block.blockFormat())) << c.body;
    }
}

// Compares the text of every block. \line, \tab, escaped symbols and the quote and dash words
// become single characters inside one block.
TEST(RtfReader, ParagraphsAndBreaks) {
    struct Case {
        const char* body;
        QStringList blocks;
    };
    const Case cases[] = {
        // The final \par closes the last paragraph: it adds no empty one.
        {"a\\par b\\par", {"a", "b"}},
        {"a\\par b", {"a", "b"}},
        {"a\\par\\par", {"a", ""}},
        {"\\par", {""}},
        {"", {""}},
        {"a\\\nb", {"a", "b"}},
        {"a\\line b\\tab c", {QStringLiteral("a\u2028b\tc")}},
        {"a\\~b\\-c\\_d", {QStringLiteral("a\u00A0b\u00ADc\u2011d")}},
        {"\\{x\\}\\\\", {"{x}\\"}},
        {"\\lquote\\rquote\\ldblquote\\rdblquote\\endash\\emdash\\bullet",
         {QStringLiteral("\u2018\u2019\u201C\u201D\u2013\u2014\u2022")}},
        // A section break ends a paragraph that has begun, and adds none itself.
        {"a\\par\\sect b\\sect", {"a", "b"}},
        // Control bytes of the file are no text; a literal tab is.
        {"a\x01\x1f b\tc", {"a b\tc"}},
    };
    // blockTexts lists the text of each block in order, so an extra empty paragraph shows up as an
    // extra "" entry.
    for (const Case& c : cases) EXPECT_EQ(blockTexts(*readBody(c.body)), c.blocks) << c.body;
}

// Each case passes a default code page to read. It applies only when neither \ansicpg nor a font
// charset decides the decoding.
TEST(RtfReader, CodePages) {
    struct Case {
        const char* rtf;
        int defaultCodePage;
        QString text;
    };
    const Case cases[] = {
        {"{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}", 1252,
         QStringLiteral("Привет")},
        // Without \ansicpg the caller's default applies, also to raw 8-bit text.
        {"{\\rtf1\\ansi \\'e0\xe1}", 1251, QStringLiteral("аб")},
        {"{\\rtf1\\ansi \\'e0}", 1252, QStringLiteral("à")},
        // A font's charset wins over the document's code page.
        {"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 A;}{\\f1\\fcharset161 "
         "G;}}\\f1\\'c1\\'e8\\'e1\\f0\\'e8}",
         1252, QStringLiteral("Αθαè")},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset162 T;}}\\'f0\\'fe\\'fd\\'dd}", 1252,
         QStringLiteral("ğşıİ")},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset238 P;}}\\'bf\\'f3\\'b3\\'e6}", 1252,
         QStringLiteral("żółć")},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset204 R;}}\\'c6}", 1252, QStringLiteral("Ж")},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset177 H;}}\\'e0\\'e1}", 1252, QStringLiteral("אב")},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset178 A;}}\\'c7}", 1252, QStringLiteral("ا")},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset186 B;}}\\'e0\\'e8}", 1252, QStringLiteral("ąč")},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset222 T;}}\\'a1}", 1252, QStringLiteral("ก")},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset163 V;}}\\'e0\\'f5}", 1252, QStringLiteral("àơ")},
        // \fcharset1 is "the system's charset": the document's code page.
        {"{\\rtf1\\ansicpg1251{\\fonttbl{\\f0\\fcharset1 D;}}\\'c6}", 1252, QStringLiteral("Ж")},
        // Symbol fonts map their glyph positions.
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset2 Symbol;}}\\'61\\'62\\'b7 a\\u-3913 ?}", 1252,
         QStringLiteral("αβ• α•")},
        // Double-byte pages through the platform's converter; a lead byte left over at
        // a group's end does not swallow the text after it.
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset134 S;}}\\'d6\\'d0{\\'b7}\\'ce\\'c4}", 1252,
         QStringLiteral("中文")},
        {"{\\rtf1\\ansi\\ansicpg932 \\'93\\'fa\\'96\\'7b}", 1252, QStringLiteral("日本")},
        {"{\\rtf1\\ansi \\'93\\'fa}", 932, QStringLiteral("日")},
        {"{\\rtf1\\ansi\\ansicpg99999 \\'e9}", 1252, QStringLiteral("é")},
    };
    // The plain text is compared, so only decoding is under test here, not formats.
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.rtf, c.defaultCodePage)->toPlainText(), c.text) << c.rtf;
    }
}

// Text in Symbol or Wingdings is drawn with a font that has the characters it became:
// the symbol font itself would be asked for them and draw nothing.
TEST(RtfReader, SymbolFontTextGetsAUnicodeFont) {
    // Text in the fixture's symbol font 3 is converted, and it must carry a font family that can
    // draw the converted characters. Text in font 0 keeps font 0's family.
    const auto doc = readBody("{\\f3 abp} {\\f0 x}");
    EXPECT_EQ(family(runWith(*doc, QStringLiteral("αβπ")).format), "Times New Roman");
    EXPECT_EQ(family(runWith(*doc, QStringLiteral("x")).format), "Arial");
    const auto bullets = read("{\\rtf1{\\fonttbl{\\f0\\fcharset2 Wingdings;}}\\f0 \\'6c}");
    // A single byte in a charset-2 font becomes one converted bullet character.
    EXPECT_EQ(bullets->toPlainText(), QStringLiteral("●"));
    // The converted character's run gets its own family, not the symbol font named in the table.
    EXPECT_EQ(family(runsOf(*bullets).at(0).format), "DejaVu Sans");
}

TEST(RtfReader, UnicodeEscapes) {
    struct Case {
        const char* body;
        QString text;
    };
    // Negative values wrap by adding 65536: -4064 gives 61472 (U+F020), -10179 gives U+D83D and
    // -9047 gives U+DCA9, and that pair forms U+1F4A9. An unpaired or reversed surrogate, or
    // 99999999, yields U+FFFD.
    const Case cases[] = {
        {"\\u1046?x", QStringLiteral("Жx")},
        {"\\u1046\\'3fx", QStringLiteral("Жx")},
        {"\\uc2\\u1046\\'3f\\'3fx", QStringLiteral("Жx")},
        {"\\uc0\\u1046 x", QStringLiteral("Жx")},
        // A control word counts as one character of the alternative.
        {"\\u1046\\endash x", QStringLiteral("Жx")},
        // \uc holds in its group only; skipping stops at the group's end.
        {"{\\uc2\\u1046??}\\u1046?x", QStringLiteral("ЖЖx")},
        {"{\\uc3\\u1046 a}b", QStringLiteral("Жb")},
        // Negative values stand for code units above 32767; pairs make surrogates.
        {"\\u-4064?", QStringLiteral("\uF020")},
        {"\\u-10179?\\u-9047?", QStringLiteral("\U0001F4A9")},
        {"\\u-10179?x", QStringLiteral("\uFFFDx")},
        {"\\u-9047?\\u-10179?", QStringLiteral("\uFFFD\uFFFD")},
        {"\\u99999999?x", QStringLiteral("\uFFFDx")},
    };
    // Only plain text is compared: skipped alternatives must leave nothing behind.
    for (const Case& c : cases) EXPECT_EQ(readBody(c.body)->toPlainText(), c.text) << c.body;
}

// A HYPERLINK field keeps its result text, and the target becomes the anchor of every run in the
// result, including runs with their own formatting.
TEST(RtfReader, HyperlinkFieldsBecomeAnchors) {
    const auto doc = readBody(
        "see {\\field{\\*\\fldinst{HYPERLINK \"https://example.org/a?b=1\"}}"
        "{\\fldrslt{\\ul\\cf2 the \\b site}}} after");
    EXPECT_EQ(doc->toPlainText(), "see the site after");
    // The trailing space is part of the first run, before \b starts a new one.
    const TextRun link = runWith(*doc, "the ");
    EXPECT_TRUE(link.format.isAnchor());
    EXPECT_EQ(link.format.anchorHref(), "https://example.org/a?b=1");
    // The link run is expected in blue even though its result sets \cf2 itself.
    EXPECT_EQ(link.format.foreground().color(), QColor(Qt::blue));
    const TextRun bold = runWith(*doc, "site");
    EXPECT_EQ(bold.format.anchorHref(), "https://example.org/a?b=1");
    EXPECT_EQ(bold.format.fontWeight(), QFont::Bold);
    // The anchor ends with the field group, so the text after it is not a link.
    EXPECT_FALSE(runWith(*doc, "after").format.isAnchor());

    struct Case {
        const char* instruction;
        QString href;
    };
    // The \l argument becomes a '#' fragment, and the \o tooltip is passed over. Backslashes are
    // doubled once for C++ and once for RTF, so a path comes out with single ones. A field that is
    // not a hyperlink gives an empty href.
    const Case targets[] = {
        {"HYPERLINK \"http://a.b/\" \\\\l \"part\"", "http://a.b/#part"},
        {"HYPERLINK \\\\l \"part\"", "#part"},
        {" HYPERLINK http://bare.org/ ", "http://bare.org/"},
        {"HYPERLINK \\\\o \"tip\" \"http://t.org/\"", "http://t.org/"},
        {"HYPERLINK \"C:\\\\\\\\dir\\\\\\\\file.doc\"", "C:\\dir\\file.doc"},
        {"PAGE", ""},
    };
    for (const Case& c : targets) {
        // Each instruction is wrapped in a field whose result is always "shown", so only the href
        // differs between cases.
        const QByteArray body =
            QByteArray("{\\field{\\*\\fldinst ") + c.instruction + "}{\\fldrslt shown}}";
        const auto d = readBody(body.constData());
        EXPECT_EQ(d->toPlainText(), "shown") << c.instruction;
        EXPECT_EQ(runWith(*d, "shown").format.anchorHref(), c.href) << c.instruction;
    }
    // A field without a result shows nothing.
    EXPECT_EQ(readBody("a{\\field{\\*\\fldinst PAGE}}b")->toPlainText(), "ab");
}

TEST(RtfReader, DestinationsThatAreNotText) {
    struct Case {
        const char* body;
        QString text;
    };
    const Case cases[] = {
        {"{\\*\\unknowndest secret {nested}}visible", "visible"},
        {"{\\stylesheet{\\s1 Heading;}}{\\info{\\title T}{\\author A}}x", "x"},
        {"{\\header head}{\\footer foot}{\\footnote note}body", "body"},
        {"{\\*\\generator Msftedit;}{\\*\\themedata 0102}x", "x"},
        {"{\\object\\objemb{\\*\\objclass Paint.Picture}{\\*\\objdata 0105}{\\result shown}}",
         "shown"},
        {"{\\objdata 01050000}x", "x"},
        {"{\\upr{ansi text}{\\*\\ud{unicode text}}}", "unicode text"},
        {"{\\*\\fldinst stray}x", "x"},
        // A shape shows its text box, and then not the fallback result.
        {"{\\shp{\\*\\shpinst{\\sp{\\sn a}{\\sv 1}}{\\shptxt boxed}}{\\shprslt fallback}}",
         "boxed"},
        {"{\\shp{\\*\\shpinst{\\sp{\\sn a}{\\sv 1}}}{\\shprslt fallback}}", "fallback"},
        {"{\\*\\bkmkstart b}mark{\\*\\bkmkend b}", "mark"},
        // \* before a known word that is no destination skips the group as well.
        {"{\\*\\b bold?}x", "x"},
        // Text before the document group and after its end is not read.
        {"a}trailing", "a"},
    };
    // Each body is read separately, and only the visible text is compared.
    for (const Case& c : cases) EXPECT_EQ(readBody(c.body)->toPlainText(), c.text) << c.body;
}

// readRtf reports failure on input that is not RTF and on a null document. On failure it still
// clears the document, and it leaves the document unmodified and without an undo step.
TEST(RtfReader, OptionsAndResult) {
    QTextDocument doc;
    doc.setPlainText("old text");
    // The document already holds text, so the next check shows that even a rejected input empties
    // it.
    EXPECT_FALSE(readRtf("plain text, not RTF", &doc));
    EXPECT_TRUE(doc.isEmpty());
    EXPECT_FALSE(readRtf("", &doc));
    // The input has to reach at least "{\rtf"; a shorter prefix is rejected.
    EXPECT_FALSE(readRtf("{\\rt", &doc));
    EXPECT_FALSE(readRtf("{\\rtf1 x}", nullptr));
    // Whitespace and line breaks before the opening brace are accepted.
    EXPECT_TRUE(readRtf("  \r\n{\\rtf1 x}", &doc));
    EXPECT_EQ(doc.toPlainText(), "x");
    EXPECT_FALSE(doc.isModified());
    // A bare "{\rtf" header is accepted and gives an empty document.
    EXPECT_TRUE(readRtf("{\\rtf", &doc));
    EXPECT_TRUE(doc.isEmpty());
    // Reading is no edit the user can undo.
    doc.setUndoRedoEnabled(true);
    readRtf("{\\rtf1 y}", &doc);
    EXPECT_FALSE(doc.isUndoAvailable());
    EXPECT_TRUE(doc.isUndoRedoEnabled());

    // Leading whitespace is allowed, but any other character before "{\rtf" makes the check fail.
    EXPECT_TRUE(looksLikeRtf("\n{\\rtf1"));
    EXPECT_FALSE(looksLikeRtf("x{\\rtf1"));
}

}  // namespace
}  // namespace qx
