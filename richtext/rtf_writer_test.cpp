// The writer: documents made with Qt's own API are written and read back with the
// same formatting, and the bytes follow what rich-edit readers expect.

#include "richtext/rtf_test_support.h"

#include "core/base/codepage.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>

namespace qx {
namespace {

using namespace rtftest;

::testing::AssertionResult roundTrips(const QTextDocument& doc) {
    // The writer runs with default options, so the code page falls back to the system's. The
    // AssertionResult from sameFormatting is returned unchanged, so a failing EXPECT_TRUE prints
    // its message.
    return sameFormatting(doc, *read(writeRtf(&doc)));
}

// setPlainText turns each '\n' into a new block, so "один\nдва" gives two paragraphs. Other
// characters such as '\t' or U+2028 stay inside the block for the escape checks.
QByteArray written(const QString& text, int codePage) {
    QTextDocument doc;
    doc.setPlainText(text);
    RtfWriteOptions options;
    options.codePage = codePage;
    return writeRtf(&doc, options);
}

TEST(RtfWriter, RoundTripKeepsCharacterFormats) {
    QTextDocument doc;
    QTextCursor cursor(&doc);
    // Each run is followed by a space in the default format, so no two test formats touch. The
    // writer then has to close one format and open the next every time, and a lost property shows
    // up on its own run.
    const auto add = [&](const QString& text, const auto& set) {
        QTextCharFormat f;
        set(f);
        cursor.insertText(text, f);
        cursor.insertText(QStringLiteral(" "), QTextCharFormat());
    };
    add("plain", [](QTextCharFormat&) {});
    add("family", [](QTextCharFormat& f) { f.setFontFamilies({"Times New Roman"}); });
    // The family is paired with a style hint, so the hint has to come back next to the family name
    // rather than being dropped.
    add("serif", [](QTextCharFormat& f) {
        f.setFontFamilies({"Liberation Serif"});
        f.setFontStyleHint(QFont::Serif);
    });
    add("size", [](QTextCharFormat& f) { f.setFontPointSize(18); });
    // RTF font sizes count half points, so 9.5 pt has to survive as 19 rather than being rounded
    // to a whole point.
    add("half", [](QTextCharFormat& f) { f.setFontPointSize(9.5); });
    add("bold", [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); });
    add("italic", [](QTextCharFormat& f) { f.setFontItalic(true); });
    for (auto style : {QTextCharFormat::SingleUnderline, QTextCharFormat::DashUnderline,
                       QTextCharFormat::DotLine, QTextCharFormat::DashDotLine,
                       QTextCharFormat::DashDotDotLine, QTextCharFormat::WaveUnderline}) {
        // The style's number is added to the text, so every underline run is distinct and a
        // failure shows which style was lost.
        add(QStringLiteral("underline%1").arg(int(style)),
            [style](QTextCharFormat& f) { f.setUnderlineStyle(style); });
    }
    add("strike", [](QTextCharFormat& f) { f.setFontStrikeOut(true); });
    add("super",
        [](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); });
    add("sub", [](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); });
    add("red", [](QTextCharFormat& f) { f.setForeground(QColor(200, 10, 20)); });
    add("marked", [](QTextCharFormat& f) { f.setBackground(QColor(Qt::yellow)); });
    add("caps", [](QTextCharFormat& f) { f.setFontCapitalization(QFont::AllUppercase); });
    add("small", [](QTextCharFormat& f) { f.setFontCapitalization(QFont::SmallCaps); });
    add("locked", [](QTextCharFormat& f) { f.setProperty(kRtfProtectedProperty, true); });
    add("all", [](QTextCharFormat& f) {
        f.setFontFamilies({"Courier New"});
        f.setFontPointSize(7);
        f.setFontWeight(QFont::Bold);
        f.setFontItalic(true);
        f.setFontUnderline(true);
        f.setForeground(QColor(Qt::blue));
        f.setBackground(QColor(Qt::green));
    });
    // Two adjacent anchor runs share one href but differ in weight. The link must survive a format
    // change inside it, and the quotes and backslash in the href must be escaped so the same
    // string reads back.
    for (const char* text : {"the ", "link"}) {
        QTextCharFormat f;
        f.setAnchor(true);
        f.setAnchorHref(QStringLiteral("https://example.org/?q=\"a\\b\""));
        f.setFontUnderline(true);
        if (text[0] == 'l')
            f.setFontWeight(QFont::Bold);
        cursor.insertText(QString::fromLatin1(text), f);
    }
    // Ends the link with unformatted text, so the anchor must not leak into what follows.
    cursor.insertText(QStringLiteral(" after"), QTextCharFormat());
    EXPECT_TRUE(roundTrips(doc));
}

TEST(RtfWriter, RoundTripKeepsParagraphFormats) {
    QTextDocument doc;
    QTextCursor cursor(&doc);
    const auto add = [&](const QString& text, const auto& set) {
        QTextBlockFormat f;
        set(f);
        // The first paragraph reuses the block the document already has, so no empty paragraph is
        // added at the start.
        if (cursor.position() > 0)
            cursor.insertBlock();
        cursor.setBlockFormat(f);
        cursor.insertText(text);
    };
    add("left", [](QTextBlockFormat&) {});
    add("center", [](QTextBlockFormat& f) { f.setAlignment(Qt::AlignHCenter); });
    add("right", [](QTextBlockFormat& f) { f.setAlignment(Qt::AlignRight); });
    add("justify", [](QTextBlockFormat& f) { f.setAlignment(Qt::AlignJustify); });
    add("margins", [](QTextBlockFormat& f) {
        f.setLeftMargin(30);
        f.setRightMargin(12);
        f.setTextIndent(20);
    });
    // A negative text indent with a left margin makes a hanging first line, and the tab character
    // inside the text checks the tab escape together with an explicit tab stop.
    add("hanging\ttab", [](QTextBlockFormat& f) {
        f.setLeftMargin(40);
        f.setTextIndent(-10);
        f.setTabPositions({QTextOption::Tab(30, QTextOption::LeftTab)});
    });
    add("spacing", [](QTextBlockFormat& f) {
        f.setTopMargin(16);
        f.setBottomMargin(8);
    });
    // All three line-height modes are covered, since each keeps its value in a different form.
    add("proportional",
        [](QTextBlockFormat& f) { f.setLineHeight(150, QTextBlockFormat::ProportionalHeight); });
    add("minimum",
        [](QTextBlockFormat& f) { f.setLineHeight(20, QTextBlockFormat::MinimumHeight); });
    add("fixed", [](QTextBlockFormat& f) { f.setLineHeight(18, QTextBlockFormat::FixedHeight); });
    add("tabs", [](QTextBlockFormat& f) {
        f.setTabPositions({QTextOption::Tab(48, QTextOption::LeftTab),
                           QTextOption::Tab(192, QTextOption::RightTab),
                           QTextOption::Tab(240, QTextOption::CenterTab),
                           QTextOption::Tab(300, QTextOption::DelimiterTab, u'.')});
    });
    add("rtl", [](QTextBlockFormat& f) { f.setLayoutDirection(Qt::RightToLeft); });
    add("page",
        [](QTextBlockFormat& f) { f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore); });
    // Two empty paragraphs: the second is right aligned, so an empty paragraph must still carry
    // its own format.
    add("", [](QTextBlockFormat&) {});
    add("", [](QTextBlockFormat& f) { f.setAlignment(Qt::AlignRight); });
    EXPECT_TRUE(roundTrips(doc));
}

TEST(RtfWriter, RoundTripKeepsLists) {
    QTextDocument doc;
    QTextCursor cursor(&doc);
    cursor.insertText("intro");
    const auto list = [&](QTextListFormat::Style style, int indent, const QString& prefix,
                          const QString& suffix, int items) {
        QTextListFormat f;
        f.setStyle(style);
        f.setIndent(indent);
        f.setNumberPrefix(prefix);
        f.setNumberSuffix(suffix);
        // insertList turns the current block into the list's first item. The insertBlock with a
        // default QTextBlockFormat after the items ends the list, so "between" is a plain
        // paragraph.
        cursor.insertList(f);
        for (int i = 0; i < items; ++i) {
            if (i > 0)
                cursor.insertBlock();
            cursor.insertText(QStringLiteral("item %1").arg(i + 1));
        }
        cursor.insertBlock(QTextBlockFormat());
        cursor.insertText("between");
    };
    list(QTextListFormat::ListDisc, 1, {}, {}, 2);
    list(QTextListFormat::ListCircle, 1, {}, {}, 1);
    list(QTextListFormat::ListSquare, 2, {}, {}, 1);
    list(QTextListFormat::ListDecimal, 1, {}, ".", 3);
    list(QTextListFormat::ListDecimal, 1, "(", ")", 2);
    list(QTextListFormat::ListLowerAlpha, 1, {}, ".", 2);
    list(QTextListFormat::ListUpperRoman, 2, {}, ".", 2);
    // Two numbered lists in a row: the second starts again at 1.
    QTextListFormat decimal;
    decimal.setStyle(QTextListFormat::ListDecimal);
    cursor.insertList(decimal);
    cursor.insertText("one");
    cursor.insertBlock();
    cursor.insertText("two");
    // insertList makes a new block with a separate QTextList even though its format equals the
    // first. The writer must therefore tell the two lists apart instead of going on counting.
    cursor.insertList(decimal);
    cursor.insertText("again one");
    EXPECT_TRUE(roundTrips(doc));
}

TEST(RtfWriter, RoundTripKeepsTables) {
    QTextDocument doc;
    QTextCursor cursor(&doc);
    cursor.insertText("before");
    QTextTableFormat format;
    format.setBorder(1);
    format.setLeftMargin(20);
    format.setCellPadding(5);
    format.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 100),
                                      QTextLength(QTextLength::FixedLength, 150),
                                      QTextLength(QTextLength::FixedLength, 80)});
    // Fixed column widths, border, left margin and padding are all read back and compared exactly
    // below, so unit conversions must not round them.
    QTextTable* table = cursor.insertTable(2, 3, format);
    const char* texts[] = {"a", "b", "c", "d", "e", "f"};
    for (int i = 0; i < 6; ++i) {
        // i / 3 is the row and i % 3 the column: i = 1 is row 0, column 1 ("b", bold), and i = 4
        // is row 1, column 1 ("e"), which gets a second paragraph inside the cell.
        QTextCursor cell = table->cellAt(i / 3, i % 3).firstCursorPosition();
        QTextCharFormat bold;
        if (i == 1)
            bold.setFontWeight(QFont::Bold);
        cell.insertText(QString::fromLatin1(texts[i]), bold);
        if (i == 4) {
            cell.insertBlock();
            cell.insertText("second line");
        }
    }
    QTextTableCell shaded = table->cellAt(1, 2);
    QTextTableCellFormat shade = shaded.format().toTableCellFormat();
    shade.setBackground(QColor(Qt::cyan));
    shaded.setFormat(shade);
    // A table nested in a cell.
    QTextCursor inner = table->cellAt(0, 0).lastCursorPosition();
    QTextTable* nested = inner.insertTable(1, 2);
    nested->cellAt(0, 0).firstCursorPosition().insertText("n1");
    nested->cellAt(0, 1).firstCursorPosition().insertText("n2");
    // Moving to the end puts the cursor after the table, so "after" is a paragraph outside it.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText("after");

    const auto back = read(writeRtf(&doc));
    EXPECT_TRUE(sameFormatting(doc, *back));
    QTextTable* t = firstTable(*back);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->format().border(), 1);
    EXPECT_EQ(t->format().leftMargin(), 20);
    EXPECT_EQ(t->format().cellPadding(), 5);
    EXPECT_EQ(t->format().columnWidthConstraints(), format.columnWidthConstraints());
    EXPECT_EQ(t->cellAt(1, 2).format().background().color(), QColor(Qt::cyan));
}

TEST(RtfWriter, PicturesAreEmbedded) {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
    }
    QTextDocument doc;
    // The first resource is a QImage and the second raw JPEG bytes. The expected output writes the
    // first as \pngblip and the second as \jpegblip.
    doc.addResource(QTextDocument::ImageResource, QUrl("mem:image"), image);
    doc.addResource(QTextDocument::ImageResource, QUrl("mem:photo"), jpeg);
    QTextCursor cursor(&doc);
    QTextImageFormat scaled;
    scaled.setName("mem:image");
    scaled.setWidth(60);
    scaled.setHeight(40);
    cursor.insertImage(scaled);
    QTextImageFormat natural;
    natural.setName("mem:image");
    cursor.insertImage(natural);
    QTextImageFormat photo;
    photo.setName("mem:photo");
    photo.setWidth(30);
    cursor.insertImage(photo);
    // The name has no resource, so the reader finds only three pictures.
    QTextImageFormat missing;
    missing.setName("mem:nothing");
    cursor.insertImage(missing);

    const QByteArray rtf = writeRtf(&doc);
    // Goal sizes are in twips at 15 per pixel: 60 × 40 px gives 900 × 600. \picw and \pich keep
    // the image's own 6 × 4 pixels.
    EXPECT_TRUE(rtf.contains("{\\pict\\pngblip\\picw6\\pich4\\picwgoal900\\pichgoal600"));
    // Only the width 30 is set, so the height follows the 6:4 aspect as 20. That gives 450 × 300
    // twips, read back below as 30 × 20.
    EXPECT_TRUE(rtf.contains("\\jpegblip\\picw6\\pich4\\picwgoal450\\pichgoal300"));
    const auto back = read(rtf);
    const auto found = images(*back);
    ASSERT_EQ(found.size(), 3u);  // a picture without data is left out
    EXPECT_EQ(QSizeF(found[0].width(), found[0].height()), QSizeF(60, 40));
    EXPECT_EQ(QSizeF(found[1].width(), found[1].height()), QSizeF(6, 4));
    EXPECT_EQ(QSizeF(found[2].width(), found[2].height()), QSizeF(30, 20));
    const QVariant png = back->resource(QTextDocument::ImageResource, QUrl(found[0].name()));
    // The decoded PNG is converted to RGB32 before comparing, since the format it loads in need
    // not match the source's.
    EXPECT_EQ(QImage::fromData(png.toByteArray()).convertToFormat(QImage::Format_RGB32), image);
    // JPEG bytes are written as they are, not decoded and encoded again.
    EXPECT_EQ(back->resource(QTextDocument::ImageResource, QUrl(found[2].name())).toByteArray(),
              jpeg);
}

TEST(RtfWriter, TextEscapesFollowTheCodePage) {
    struct Case {
        QString text;
        int codePage;
        QByteArray expected;
    };
    const Case cases[] = {
        {QStringLiteral("Ж"), 1251, "\\'c6"},
        {QStringLiteral("Ж"), 1252, "\\u1046?"},
        {QStringLiteral("é"), 1252, "\\'e9"},
        {QStringLiteral("ğ"), 1254, "\\'f0"},
        {QStringLiteral("中"), 1252, "\\u20013?"},
        {QStringLiteral("\u8000"), 1252, "\\u-32768?"},
        {QStringLiteral("\uFFFD"), 1252, "\\u-3?"},
        {QStringLiteral("\U0001F4A9"), 1252, "\\u-10179?\\u-9047?"},
        {QStringLiteral("a\tb"), 1252, "a\\tab b"},
        {QStringLiteral("a\u2028b"), 1252, "a\\line b"},
        {QStringLiteral("a\u00A0b\u00ADc\u2011d"), 1252, "a\\~b\\-c\\_d"},
        {QStringLiteral("{x}\\y"), 1252, "\\{x\\}\\\\y"},
    };
    for (const Case& c : cases) {
        const QByteArray rtf = written(c.text, c.codePage);
        EXPECT_TRUE(rtf.contains(c.expected)) << c.text.toStdString() << " in " << rtf.constData();
        // Joining the blocks with '\n' must give back the exact source text, so every escape
        // above, braces and backslash included, has to read back as its character.
        EXPECT_EQ(blockTexts(*read(rtf, 1252)).join(u'\n'), c.text) << c.text.toStdString();
    }
}

TEST(RtfWriter, HeaderAndParagraphs) {
    const QByteArray rtf = written(QStringLiteral("один\nдва"), 1251);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1251\\deff0")) << rtf.constData();
    // Charset 204 is the Windows Cyrillic charset, matching \ansicpg1251.
    EXPECT_TRUE(rtf.contains("{\\fonttbl{\\f0\\fnil\\fcharset204 ")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("\\viewkind4\\uc1")) << rtf.constData();
    // count("\\par") also counts each "\\pard", so the two paragraphs give exactly two \par end
    // marks plus one per \pard.
    EXPECT_EQ(rtf.count("\\par"), 2 + rtf.count("\\pard"));
    EXPECT_TRUE(rtf.endsWith("}\r\n"));
    EXPECT_EQ(blockTexts(*read(rtf)), QStringList({"один", "два"}));

    // A code page the core does not convert is replaced by the system's.
    const QByteArray fallback = written("x", 932);
    EXPECT_TRUE(fallback.contains("\\ansicpg" + QByteArray::number(CodePage::system().number())));
    // A null document gives empty output rather than a header.
    EXPECT_TRUE(writeRtf(nullptr).isEmpty());

    QTextDocument empty;
    // A QTextDocument always has one block, so an empty document must read back as one empty
    // paragraph.
    EXPECT_EQ(blockTexts(*read(writeRtf(&empty))), QStringList({""}));
}

TEST(RtfWriter, ListsAreWrittenAsRichEditNumbering) {
    QTextDocument doc;
    QTextCursor cursor(&doc);
    cursor.insertList(QTextListFormat::ListDisc);
    cursor.insertText("dot");
    // The second insertList starts a new block and a new list, so the bullet paragraph and the
    // numbered paragraph each carry their own \pn group.
    cursor.insertList(QTextListFormat::ListDecimal);
    cursor.insertText("number");
    const QByteArray rtf = writeRtf(&doc);
    // The bullet is the Symbol font's, as rich-edit controls write it.
    const QRegularExpression bullet(
        R"(\{\\f(\d+)\\fnil\\fcharset2 Symbol;\}.*\{\\pntext\\f\1 \\'b7\\tab\}\{\\\*\\pn\\pnlvlblt\\pnf\1\\pnindent600\{\\pntxtb \\'b7\}\}\\fi-360\\li600 dot)",
        QRegularExpression::DotMatchesEverythingOption);
    // The backreference \1 makes the \pntext and \pnf of the bullet use the same font number as
    // the Symbol entry in the font table.
    EXPECT_TRUE(bullet.match(QString::fromLatin1(rtf)).hasMatch()) << rtf.constData();
    // The decimal list has no suffix set, so the "." seen in \pntext and \pntxta is the default
    // number suffix of QTextListFormat.
    EXPECT_TRUE(rtf.contains(
        "{\\pntext\\f0 1.\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent600\\pnstart1\\pndec{\\pntxta "
        ".}}"))
        << rtf.constData();
}

}  // namespace
}  // namespace qx
