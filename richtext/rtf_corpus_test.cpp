// Files written by real rich-edit controls, WordPad, Word and other writers
// (testdata/rtf, sources and licences in SOURCES.tsv): each reads with the right text,
// fonts, sizes, colours, alignment, tables, links and pictures.

#include "richtext/rtf_test_support.h"

#include <gtest/gtest.h>

#include <QDir>

#include <functional>

namespace qx {
namespace {

using namespace rtftest;

// An unset brush gives an invalid QColor, so a check against QColor() means no colour was set.
QColor foregroundOf(const QTextDocument& doc, const QString& text) {
    const TextRun run = runWith(doc, text);
    return run.format.foreground().style() == Qt::NoBrush ? QColor()
                                                          : run.format.foreground().color();
}

Qt::Alignment alignmentOf(const QTextDocument& doc, const QString& text) {
    // The mask drops vertical flags, so only the horizontal alignment is compared.
    return runWith(doc, text).block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
}

// Table-driven: each case names a fixture file and a lambda that checks the facts read from it.
TEST(RtfCorpus, EachFileReadsWithItsFacts) {
    struct Case {
        const char* file;
        std::function<void(const QTextDocument&)> check;
    };
    const Case cases[] = {
        {"rtfjs_hyperlink_msftedit.rtf",
         [](const QTextDocument& d) {
             const TextRun link = runWith(d, "this ");
             EXPECT_EQ(link.format.anchorHref(), "https://github.com/tbluemel/rtf.js");
             EXPECT_EQ(link.format.underlineStyle(), QTextCharFormat::SingleUnderline);
             EXPECT_EQ(foregroundOf(d, "this "), QColor(Qt::blue));
             EXPECT_EQ(runWith(d, "pro").format.fontWeight(), QFont::Bold);
             EXPECT_EQ(runWith(d, "unsafe link").format.anchorHref(),
                       "http://github.com/tbluemel/rtf.js");
             EXPECT_EQ(family(link.format), "Calibri");
             EXPECT_EQ(link.format.fontPointSize(), 11);
             EXPECT_EQ(alignmentOf(d, "should be centered"), Qt::AlignHCenter);
             EXPECT_EQ(alignmentOf(d, "left-aligned again"), Qt::AlignLeft);
             const QTextBlockFormat f = runWith(d, "left-aligned").block.blockFormat();
             // The space after of 200 twips is expected in pixels at 15 twips each, about 13.33.
             EXPECT_DOUBLE_EQ(f.bottomMargin(), 200 / 15.0);
             // Line spacing is expected as a proportional 115 percent, not a fixed height.
             EXPECT_EQ(f.lineHeight(), 115);
             EXPECT_EQ(f.lineHeightType(), QTextBlockFormat::ProportionalHeight);
         }},
        {"rtfjs_colors_riched20.rtf",
         [](const QTextDocument& d) {
             // Text with no colour of its own must carry no foreground brush, not an explicit
             // default colour.
             EXPECT_EQ(foregroundOf(d, "Normal Line 1"), QColor());
             EXPECT_EQ(foregroundOf(d, "Colored Line"), QColor(Qt::green));
             EXPECT_EQ(runWith(d, "Highlighted Line").format.background().color(), QColor(Qt::red));
             const TextRun both = runWith(d, "Colored & Highlighted");
             EXPECT_EQ(both.format.foreground().color(), QColor(Qt::white));
             EXPECT_EQ(both.format.background().color(), QColor(Qt::blue));
             EXPECT_EQ(family(both.format), "Courier New");
             // A fractional point size must come through unrounded.
             EXPECT_EQ(both.format.fontPointSize(), 8.5);
         }},
        {"rtfjs_pile-of-poo_riched20.rtf",
         [](const QTextDocument& d) {
             // The whole text is compared, including a character beyond the BMP that takes a
             // surrogate pair.
             EXPECT_EQ(d.toPlainText(), QStringLiteral("Iñtërnâtiônàlizætiøn\u2603\U0001F4A9"));
             EXPECT_EQ(family(runWith(d, QStringLiteral("\u2603")).format), "Segoe UI Symbol");
         }},
        {"rtfjs_simplepng.rtf",
         [](const QTextDocument& d) {
             // ASSERT ends the lambda before images(d)[0] could index an empty list.
             ASSERT_EQ(images(d).size(), 1u);
             EXPECT_EQ(QSizeF(images(d)[0].width(), images(d)[0].height()), QSizeF(32, 23));
         }},
        {"rtfjs_simplepngbin.rtf",
         [](const QTextDocument& d) {
             ASSERT_EQ(images(d).size(), 1u);
             // The image resource is looked up by the image's name and must decode to the
             // picture's own pixel size.
             const QVariant png =
                 d.resource(QTextDocument::ImageResource, QUrl(images(d)[0].name()));
             EXPECT_EQ(QImage::fromData(png.toByteArray()).size(), QSize(32, 23));
         }},
        {"rtfjs_sample_word2003.rtf",
         [](const QTextDocument& d) {
             EXPECT_EQ(runWith(d, "This is a test RTF").format.fontPointSize(), 16);
             EXPECT_EQ(runWith(d, "This is a test RTF").format.fontWeight(), QFont::Bold);
             EXPECT_EQ(family(runWith(d, "This is a test RTF").format), "Arial");
             EXPECT_EQ(runWith(d, "bold").format.fontWeight(), QFont::Bold);
             EXPECT_TRUE(runWith(d, "italic").format.fontItalic());
             // Hidden text and footnote text must not reach the document.
             EXPECT_FALSE(d.toPlainText().contains("hidden"));
             EXPECT_FALSE(d.toPlainText().contains("actual content of the footnote"));
             const QTextBlock item = runWith(d, "Item 3").block;
             ASSERT_TRUE(item.textList());
             EXPECT_EQ(item.textList()->format().style(), QTextListFormat::ListDisc);
             QTextTable* table = firstTable(d);
             ASSERT_TRUE(table);
             EXPECT_EQ(table->rows(), 2);
             EXPECT_EQ(table->columns(), 3);
             // Two paragraphs in one cell read back joined by a newline.
             EXPECT_EQ(cellText(table, 0, 1), "Cell 2\nMore in cell 2");
             EXPECT_EQ(cellText(table, 1, 2), "Next row");
             // The paragraph after a page break carries the break as a block format policy.
             EXPECT_EQ(runWith(d, "And here we").block.blockFormat().pageBreakPolicy(),
                       QTextFormat::PageBreak_AlwaysBefore);
         }},
        {"rtfpipe_Issue37_png.rtf",
         [](const QTextDocument& d) {
             const auto found = images(d);
             ASSERT_EQ(found.size(), 2u);
             // Picture sizes may be fractional, so these are compared within a tolerance.
             EXPECT_NEAR(found[0].width(), 243.6, 0.01);
             EXPECT_NEAR(found[0].height(), 186.33, 0.01);
         }},
        {"rtfpipe_List_riched20.rtf",
         [](const QTextDocument& d) {
             const QTextBlock bullet = runWith(d, "Bullet 2").block;
             ASSERT_TRUE(bullet.textList());
             EXPECT_EQ(bullet.textList()->format().style(), QTextListFormat::ListDisc);
             EXPECT_EQ(bullet.text(), "Bullet 2");
             const QTextBlock number = runWith(d, "List 2").block;
             ASSERT_TRUE(number.textList());
             EXPECT_EQ(number.textList()->itemText(number), "2.");
             // A plain paragraph between list items stays outside any list.
             EXPECT_FALSE(runWith(d, "Paragraph 2").block.textList());
         }},
        {"rtfpipe_RtfParserTest_8_msftedit.rtf",
         [](const QTextDocument& d) {
             const TextRun title = runWith(d, "FlashFXP");
             EXPECT_EQ(title.format.fontWeight(), QFont::Bold);
             EXPECT_EQ(title.format.underlineStyle(), QTextCharFormat::SingleUnderline);
             // Chinese in \fcharset134 (GBK) with Symbol bullets in between.
             EXPECT_TRUE(d.toPlainText().contains(QStringLiteral("实验功能 - 队列窗鼠标右键菜单")));
             // The Chinese paragraph must still be a list item despite the symbol bullets around
             // it.
             EXPECT_TRUE(runWith(d, QStringLiteral("实验功能")).block.textList());
         }},
        {"rtfpipe_RtfParserTest_fail_2_extra_brace.rtf",
         [](const QTextDocument& d) {
             // Escaped braces read as literal text; the trailing newline comes from an empty last
             // block.
             EXPECT_EQ(d.toPlainText(), QStringLiteral("Hello world in {RTF}\u2026\n"));
             EXPECT_EQ(family(runWith(d, "{RTF}").format), "Courier New");
             EXPECT_EQ(runWith(d, "Hello").format.fontPointSize(), 16);
         }},
        {"rtfpipe_phprtflite_images.rtf",
         [](const QTextDocument& d) {
             // Twelve pictures, one of them in the first page's header.
             const auto found = images(d);
             ASSERT_EQ(found.size(), 11u);
             int jpeg = 0;
             // Each bool adds 0 or 1, counting the pictures stored as JPEG.
             for (const auto& image : found) jpeg += image.name().endsWith(".jpeg");
             EXPECT_EQ(jpeg, 9);
             EXPECT_EQ(found[0].width(), 34);
             // The third picture's width is 2143 twips at 15 twips per pixel.
             EXPECT_NEAR(found[2].width(), 2143 / 15.0, 0.01);
         }},
        {"rtfpipe_Issue34_cp1251_table.rtf",
         [](const QTextDocument& d) {
             const TextRun title = runWith(d, QStringLiteral("У Х В А Л А"));
             EXPECT_EQ(title.format.fontPointSize(), 20);
             EXPECT_EQ(alignmentOf(d, QStringLiteral("У Х В А Л А")), Qt::AlignHCenter);
             EXPECT_EQ(runWith(d, QStringLiteral("Б.І. Гулько")).format.fontWeight(), QFont::Bold);
             // A cursor at the block reports a table only when that text sits inside a table cell.
             EXPECT_TRUE(
                 QTextCursor(runWith(d, QStringLiteral("М.Є.Червинська")).block).currentTable());
         }},
        {"tika_testRTFVarious_word.rtf",
         [](const QTextDocument& d) {
             EXPECT_EQ(runWith(d, "superscript").format.verticalAlignment(),
                       QTextCharFormat::AlignSuperScript);
             EXPECT_EQ(runWith(d, "subscript").format.verticalAlignment(),
                       QTextCharFormat::AlignSubScript);
             EXPECT_EQ(runWith(d, "This is a hyperlink").format.anchorHref(),
                       "http://tika.apache.org");
             const QTextBlock numbered = runWith(d, "Number bullet 2").block;
             ASSERT_TRUE(numbered.textList());
             // The marker format with a closing parenthesis must be kept, not only the number.
             EXPECT_EQ(numbered.textList()->itemText(numbered), "2)");
             QTextTable* table = firstTable(d);
             ASSERT_TRUE(table);
             EXPECT_EQ(cellText(table, 1, 2), "Row 2 Col 3");
             EXPECT_TRUE(d.toPlainText().contains(QStringLiteral("ゾルゲと尾崎、淡々と最期")));
             // Supplementary-plane characters must survive as surrogate pairs.
             EXPECT_TRUE(d.toPlainText().contains(QStringLiteral("\U00010332\U0001033F")));
             EXPECT_TRUE(d.toPlainText().contains("Here is a text box"));
             // Text-box text is kept, while footnote and header text are dropped.
             EXPECT_FALSE(d.toPlainText().contains("This is a footnote"));
             EXPECT_FALSE(d.toPlainText().contains("This is the header text"));
         }},
        {"tika_testRTFWithCurlyBraces_word_cp1251.rtf",
         [](const QTextDocument& d) {
             const TextRun braces = runWith(d, "{ some text inside curly brackets }");
             EXPECT_EQ(braces.format.fontWeight(), QFont::Bold);
             // The colour-table entry must come through exactly.
             EXPECT_EQ(braces.format.foreground().color(), QColor(0, 0, 128));
             EXPECT_EQ(alignmentOf(d, "curly"), Qt::AlignHCenter);
         }},
        {"tika_testRTFWindowsCodepage1250_msftedit.rtf",
         [](const QTextDocument& d) {
             // Only the first two blocks are compared: the lowercase and uppercase lines of the
             // 1250 text.
             EXPECT_EQ(blockTexts(d).mid(0, 2), QStringList({QStringLiteral("zażółć gęślą jaźń"),
                                                             QStringLiteral("ZAŻÓŁĆ GĘŚLĄ JAŹŃ")}));
             EXPECT_EQ(family(runWith(d, "za").format), "Arial");
         }},
        {"tika_testRTFTableCellSeparation_msftedit.rtf",
         [](const QTextDocument& d) {
             QTextTable* table = firstTable(d);
             ASSERT_TRUE(table);
             EXPECT_EQ(table->rows(), 4);
             EXPECT_EQ(table->columns(), 2);
             EXPECT_EQ(cellText(table, 0, 0), "a");
             // Non-ASCII letters must land in the right cells.
             EXPECT_EQ(cellText(table, 2, 0), QStringLiteral("ä"));
             EXPECT_EQ(cellText(table, 3, 1), QStringLiteral("ü"));
             // A table with cell borders reads with a border width of 1.
             EXPECT_EQ(table->format().border(), 1);
         }},
        {"tika_testRTFInvalidUnicode.rtf",
         [](const QTextDocument& d) {
             // The unpaired high surrogate must come out as U+FFFD, keeping the text valid.
             EXPECT_TRUE(d.toPlainText().contains(QStringLiteral("Unpaired hi \uFFFD here")));
             EXPECT_EQ(family(runWith(d, "Unpaired").format), "Helvetica");
         }},
        {"tika_testRTFListMicrosoftWord.rtf",
         [](const QTextDocument& d) {
             const QTextBlock three = runWith(d, "three").block;
             ASSERT_TRUE(three.textList());
             EXPECT_EQ(three.textList()->itemText(three), "3.");
             // The en dash bullet has no Qt list style: it stays as the file shows it.
             EXPECT_EQ(runWith(d, "second").block.text(), QStringLiteral("\u2013\tsecond"));
             const QTextBlock b = blockWithText(d, "b");
             ASSERT_TRUE(b.textList());
             EXPECT_EQ(b.textList()->itemText(b), "2.");
         }},
        {"tika_testRTFRegularImages_word.rtf",
         [](const QTextDocument& d) {
             const auto found = images(d);
             ASSERT_EQ(found.size(), 2u);  // \shppict pictures, not their \nonshppict twins
             EXPECT_EQ(found[0].width(), 40);
             // The expected height is 408 twips at 15 per pixel, times 0.99, so the picture's
             // scale must be applied.
             EXPECT_NEAR(found[0].height(), 408 / 15.0 * 0.99, 0.001);
             EXPECT_TRUE(found[1].name().endsWith(".jpeg"));
         }},
        {"rpk_testGreekEncoding.rtf",
         [](const QTextDocument& d) {
             // The euro and Omega must decode to these code points.
             EXPECT_EQ(d.toPlainText(), QStringLiteral("Unicode \u20AC\u03A9"));
             EXPECT_EQ(family(runWith(d, "Unicode").format), "Tahoma");
             EXPECT_EQ(runWith(d, "Unicode").format.fontPointSize(), 10);
         }},
        {"rpk_testTurkishEncoding_cp1254.rtf",
         [](const QTextDocument& d) {
             // The whole text is compared, so no stray characters may come from the 1254 bytes.
             EXPECT_EQ(d.toPlainText(), "Turkish Encoding.");
             EXPECT_EQ(family(runWith(d, "Turkish").format), "Segoe UI");
         }},
    };
    for (const Case& c : cases) {
        // Each failure is labelled with its file name; an ASSERT below ends the whole test, so
        // later cases are not run.
        SCOPED_TRACE(c.file);
        const QByteArray rtf = fixture(QString::fromLatin1(c.file));
        ASSERT_FALSE(rtf.isEmpty());
        QTextDocument doc;
        // A failed read stops the test before the check runs on an empty document.
        ASSERT_TRUE(readRtf(rtf, &doc));
        c.check(doc);
    }
}

// Written back, every file reads to the same formatting.
TEST(RtfCorpus, WriteThenReadKeepsTheFormatting) {
    // Every .rtf in the directory is round-tripped, not only the files the cases above name.
    const QStringList files = QDir(QStringLiteral(QX_TEST_DATA "/rtf")).entryList({"*.rtf"});
    // The minimum count keeps an empty or missing directory from passing with no files checked.
    ASSERT_GE(files.size(), 20);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const auto first = read(fixture(file));
        // The fixture is read, written back out and read again, and the two documents must match
        // in formatting.
        const auto again = read(writeRtf(first.get()));
        EXPECT_TRUE(sameFormatting(*first, *again));
    }
}

}  // namespace
}  // namespace qx
