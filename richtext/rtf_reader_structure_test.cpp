// The reader on lists, tables and pictures.

#include "richtext/rtf_picture.h"
#include "richtext/rtf_test_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

namespace qx {
namespace {

using namespace rtftest;

// Saves image in the named Qt image format into a byte array through an in-memory QBuffer; the
// tests embed these bytes as hex or as \bin data.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A single-colour 32-bit RGB image, so any decoded pixel can be compared with color.
QImage solid(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Finds the image that a QTextImageFormat names among the document's image resources, using the
// format's name as the URL.
QImage imageOf(const QTextDocument& doc, const QTextImageFormat& format) {
    const QVariant resource = doc.resource(QTextDocument::ImageResource, QUrl(format.name()));
    // The resource may be stored as a decoded QImage or as the original encoded bytes; the bytes
    // are decoded here so tests can compare pixels either way.
    if (resource.userType() == QMetaType::QImage)
        return resource.value<QImage>();
    return QImage::fromData(resource.toByteArray());
}

// ------------------------------------------------------------------------------ lists

TEST(RtfReaderLists, RichEditBulletsAndNumbers) {
    // Two RichEdit-style lists: a bullet list whose \pntext shows a character in font 3, and a
    // decimal list with "." after the number. The \pard before "after" ends the second list.
    const auto doc = readBody(
        "\\pard{\\pntext\\f3\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf3\\pnindent0{\\pntxtb\\'B7}}"
        "\\fi-360\\li720 one\\par{\\pntext\\f3\\'B7\\tab}two\\par"
        "\\pard{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pnindent0\\pnstart1\\pndec{\\pntxta.}}"
        "\\fi-360\\li720 first\\par{\\pntext 2.\\tab}second\\par\\pard after\\par");
    EXPECT_EQ(blockTexts(*doc), QStringList({"one", "two", "first", "second", "after"}));
    const QTextBlock one = doc->findBlockByNumber(0);
    ASSERT_TRUE(one.textList());
    EXPECT_EQ(one.textList()->format().style(), QTextListFormat::ListDisc);
    // The second paragraph carries only a \pntext, yet it continues the same QTextList as the
    // first.
    EXPECT_EQ(one.textList(), doc->findBlockByNumber(1).textList());
    // The text stays where the file puts it: the list's indent plus the margin.
    EXPECT_EQ(
        one.textList()->format().indent() * doc->indentWidth() + one.blockFormat().leftMargin(),
        48);
    // \li720 is 720 / 15 = 48 pixels, split between the list's indent and the block's margin; the
    // block keeps no first-line indent.
    EXPECT_EQ(one.blockFormat().textIndent(), 0);
    const QTextBlock second = doc->findBlockByNumber(3);
    ASSERT_TRUE(second.textList());
    EXPECT_EQ(second.textList()->format().style(), QTextListFormat::ListDecimal);
    // Qt's own numbering of the second decimal item agrees with the "2." the file shows.
    EXPECT_EQ(second.textList()->itemText(second), "2.");
    // \pard ended the list, so "after" is a plain paragraph.
    EXPECT_FALSE(doc->findBlockByNumber(4).textList());
}

// When Qt's numbering cannot reproduce the shown label, the reader keeps the \pntext as ordinary
// text and builds no QTextList.
TEST(RtfReaderLists, ShownNumberWinsWhereQtCountsOtherwise) {
    // A list starting at 5 cannot be a QTextList: the number stays as text.
    const auto five = readBody(
        "{\\pntext 5.\\tab}{\\*\\pn\\pnlvlbody\\pnstart5\\pndec{\\pntxta.}}\\fi-360\\li720 a\\par");
    EXPECT_EQ(five->toPlainText(), "5.\ta");
    EXPECT_FALSE(five->begin().textList());
    // \li720 / 15 = 48 and \fi-360 / 15 = -24 pixels, taken straight from the file.
    EXPECT_EQ(five->begin().blockFormat().leftMargin(), 48);
    EXPECT_EQ(five->begin().blockFormat().textIndent(), -24);
    // The tab after the number reaches the hanging indent, as in Word.
    EXPECT_EQ(five->begin().blockFormat().tabPositions().value(0).position, 24);

    // Two adjacent lists: the second starts again at 1.
    const auto two = readBody(
        "{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta.}}a\\par{\\pntext 2.\\tab}b\\par"
        "{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta.}}c\\par");
    // The third paragraph's own \pn group starts a new list: it is numbered "1." and sits in a
    // different QTextList from the first two items.
    const QTextBlock c = two->findBlockByNumber(2);
    ASSERT_TRUE(c.textList());
    EXPECT_EQ(c.textList()->itemText(c), "1.");
    EXPECT_NE(c.textList(), two->begin().textList());
}

TEST(RtfReaderLists, WordListTable) {
    // List 10 has two levels and lists 20 and 30 have one bullet level each (levelnfc23). The
    // override table maps \ls1, \ls2 and \ls3 to them, and there is no \ls9.
    const char* tables =
        "{\\*\\listtable"
        "{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00);}"
        "{\\levelnumbers\\'01;}\\fi-360\\li720}{\\listlevel\\levelnfc4{\\leveltext\\'03(\\'01);}}"
        "\\listid10}"
        "{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\u-3913 ?;}}\\listid20}"
        "{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8211 ?;}}\\listid30}}"
        "{\\*\\listoverridetable{\\listoverride\\listid10\\listoverridecount0\\ls1}"
        "{\\listoverride\\listid20\\ls2}{\\listoverride\\listid30\\ls3}}";
    const QByteArray body = QByteArray(tables) +
                            "{\\listtext 1)\\tab}\\pard\\ls1\\fi-360\\li720 a\\par"
                            "{\\listtext 2)\\tab}b\\par"
                            "{\\listtext (a)\\tab}\\pard\\ls1\\ilvl1\\fi-360\\li1440 nested\\par"
                            "{\\listtext\\f3\\'b7\\tab}\\pard\\ls2\\fi-360\\li720 bullet\\par"
                            "{\\listtext \\u8211 ?\\tab}\\pard\\ls3\\fi-360\\li720 dash\\par"
                            "{\\listtext 9.\\tab}\\pard\\ls9\\fi-360\\li720 undefined\\par";
    const auto doc = readBody(body);
    const QTextBlock b = doc->findBlockByNumber(1);
    ASSERT_TRUE(b.textList());
    // The second \ls1 paragraph continues the list, and Qt's count matches the shown "2)".
    EXPECT_EQ(b.textList()->itemText(b), "2)");
    const QTextBlock nested = doc->findBlockByNumber(2);
    ASSERT_TRUE(nested.textList());
    // \ilvl1 selects the list's second level, which Qt draws as lower-case letters at indent level
    // 2.
    EXPECT_EQ(nested.textList()->format().style(), QTextListFormat::ListLowerAlpha);
    EXPECT_EQ(nested.textList()->format().indent(), 2);
    EXPECT_EQ(nested.textList()->itemText(nested), "(a)");
    const QTextBlock bullet = doc->findBlockByNumber(3);
    ASSERT_TRUE(bullet.textList());
    EXPECT_EQ(bullet.textList()->format().style(), QTextListFormat::ListDisc);
    // Bullets Qt cannot draw, and lists the table lacks, keep the shown text.
    EXPECT_EQ(doc->findBlockByNumber(4).text(), QStringLiteral("\u2013\tdash"));
    // The en dash bullet of list 30 remains literal text, with no QTextList behind it.
    EXPECT_FALSE(doc->findBlockByNumber(4).textList());
    // \ls9 names no override, so its \listtext "9." is kept exactly as typed.
    EXPECT_EQ(doc->findBlockByNumber(5).text(), "9.\tundefined");
}

// ----------------------------------------------------------------------------- tables

TEST(RtfReaderTables, RowsAndCells) {
    // Two rows of two cells: the second cell of row one holds two paragraphs, and the second cell
    // of row two is empty.
    const auto doc = readBody(
        "before\\par"
        "\\trowd\\trgaph108\\trleft300\\clbrdrt\\brdrs\\clcbpat1\\cellx1500\\cellx4500"
        "\\pard\\intbl a\\cell b1\\par b2\\cell\\row"
        "\\trowd\\trleft300\\cellx1500\\cellx4500\\pard\\intbl c\\cell\\cell\\row"
        "\\pard after\\par");
    QTextTable* table = firstTable(*doc);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    EXPECT_EQ(cellText(table, 0, 0), "a");
    EXPECT_EQ(cellText(table, 0, 1), "b1\nb2");
    EXPECT_EQ(cellText(table, 1, 0), "c");
    EXPECT_EQ(cellText(table, 1, 1), "");
    const QTextTableFormat format = table->format();
    // \clbrdrt\brdrs on a cell gives the table a border of 1.
    EXPECT_EQ(format.border(), 1);
    // \trgaph108 is 108 twips, which becomes 108 / 15 = 7.2 pixels of cell padding.
    EXPECT_DOUBLE_EQ(format.cellPadding(), 108 / 15.0);
    ASSERT_EQ(format.columnWidthConstraints().size(), 2);
    // \trleft300 becomes 300 / 15 = 20 pixels of left margin.
    EXPECT_EQ(format.leftMargin(), 20);
    // Column widths are differences between successive \cellx values, starting from \trleft: (1500
    // - 300) / 15 = 80 and (4500 - 1500) / 15 = 200.
    EXPECT_EQ(format.columnWidthConstraints()[0], QTextLength(QTextLength::FixedLength, 80));
    EXPECT_EQ(format.columnWidthConstraints()[1], QTextLength(QTextLength::FixedLength, 200));
    // \clcbpat1 takes the first cell's background from colour table entry 1.
    EXPECT_EQ(table->cellAt(0, 0).format().background().color(), QColor(Qt::red));
    EXPECT_EQ(blockTexts(*doc).first(), "before");
    EXPECT_EQ(blockTexts(*doc).last(), "after");
    // A cursor at the last block is outside every table, so "after" follows the table instead of
    // landing in its last cell.
    EXPECT_FALSE(QTextCursor(doc->lastBlock()).currentTable());
}

TEST(RtfReaderTables, IrregularTables) {
    // More cells than \cellx, no \intbl, a missing \row at the end: still a table.
    const auto doc = readBody("\\trowd\\cellx1000 a\\cell b\\cell c\\cell");
    QTextTable* table = firstTable(*doc);
    ASSERT_TRUE(table);
    // There is one \cellx but three \cell, so the row widens to three columns.
    EXPECT_EQ(table->columns(), 3);
    EXPECT_EQ(cellText(table, 0, 2), "c");

    // Endless cells share the last of a bounded number of columns.
    QByteArray many = "\\intbl ";
    for (int i = 0; i < 200; ++i) many += "x\\cell ";
    const auto wide = readBody(many);
    ASSERT_TRUE(firstTable(*wide));
    // Columns stop at 64, yet all 200 x's are kept, because the extra cells share the last column.
    EXPECT_LE(firstTable(*wide)->columns(), 64);
    EXPECT_EQ(wide->toPlainText().count(u'x'), 200);
}

// The second outer cell holds a two-cell nested table, whose row is defined inside \nesttableprops
// and ended by \nestrow. \itap1 then brings "tail" back into that outer cell.
TEST(RtfReaderTables, NestedTables) {
    const auto doc = readBody(
        "\\trowd\\cellx3000\\cellx6000\\pard\\intbl outer\\cell"
        "\\pard\\intbl\\itap2 in1\\nestcell in2\\nestcell"
        "{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow}"
        "\\pard\\intbl\\itap1 tail\\cell\\row");
    QTextTable* outer = firstTable(*doc);
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->columns(), 2);
    EXPECT_EQ(cellText(outer, 0, 0), "outer");
    // The nested table comes after the cell's first block, so the cursor moves one block forward
    // to reach it.
    QTextCursor inCell = outer->cellAt(0, 1).firstCursorPosition();
    inCell.movePosition(QTextCursor::NextBlock);
    QTextTable* inner = inCell.currentTable();
    ASSERT_TRUE(inner);
    ASSERT_NE(inner, outer);
    EXPECT_EQ(inner->columns(), 2);
    EXPECT_EQ(cellText(inner, 0, 0), "in1");
    EXPECT_EQ(cellText(inner, 0, 1), "in2");
    EXPECT_TRUE(cellText(outer, 0, 1).endsWith("tail"));
}

// --------------------------------------------------------------------------- pictures

TEST(RtfReaderPictures, BlipsKeepTheirBytesAndSize) {
    const QByteArray png = encoded(solid(4, 3, Qt::red), "PNG");
    const QByteArray jpeg = encoded(solid(8, 8, Qt::blue), "JPEG");
    // Three pictures: a hex PNG with a goal size, a hex JPEG without one, and the same PNG as raw
    // \bin bytes. The \bin count is the PNG's length, followed by one space.
    const QByteArray body =
        "{\\pict\\pngblip\\picw4\\pich3\\picwgoal1500\\pichgoal900 " + png.toHex() + "}" +
        "{\\pict\\jpegblip " + jpeg.toHex() + "}" +
        "{\\pict\\pngblip\\picscalex50\\picscaley200\\picwgoal600\\pichgoal300\\bin" +
        QByteArray::number(png.size()) + " " + png + "}";
    const auto doc = readBody(body);
    const auto found = images(*doc);
    ASSERT_EQ(found.size(), 3u);
    // \picwgoal1500 / 15 = 100 and \pichgoal900 / 15 = 60 pixels.
    EXPECT_EQ(found[0].width(), 100);
    EXPECT_EQ(found[0].height(), 60);
    // The resource holds the PNG bytes unchanged, not a re-encoding of them.
    EXPECT_EQ(doc->resource(QTextDocument::ImageResource, QUrl(found[0].name())).toByteArray(),
              png);
    // Without a goal size the picture's own pixels count.
    EXPECT_EQ(found[1].width(), 8);
    // The resource name ends in the picture format's extension.
    EXPECT_TRUE(found[1].name().endsWith(".jpeg"));
    EXPECT_EQ(doc->resource(QTextDocument::ImageResource, QUrl(found[1].name())).toByteArray(),
              jpeg);
    // Scaling applies to the goal size: 600 × 50% / 15 = 20 and 300 × 200% / 15 = 40.
    EXPECT_EQ(found[2].width(), 20);
    EXPECT_EQ(found[2].height(), 40);
    EXPECT_EQ(imageOf(*doc, found[2]).pixelColor(0, 0), QColor(Qt::red));
    // Two pictures with identical bytes still get distinct resource names.
    EXPECT_NE(found[0].name(), found[2].name());
}

TEST(RtfReaderPictures, Bitmaps) {
    // A 2 x 2 device-independent bitmap, 24 bits, bottom-up rows padded to 4 bytes.
    QByteArray dib(40, '\0');
    // Stores v at offset at, least significant byte first.
    const auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i) dib[at + i] = char(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, 2);
    put32(8, 2);
    dib[12] = 1;
    dib[14] = 24;
    dib += QByteArray::fromHex(
        "0000ff00ff000000"    // bottom row: red, green
        "ff0000ffffff0000");  // top row: blue, white
    // A monochrome device bitmap: 8 x 2, rows of 2 bytes, top row first.
    const QByteArray mono = QByteArray::fromHex("f0000f00");
    const QByteArray body =
        "{\\pict\\dibitmap0\\picw2\\pich2 " + dib.toHex() + "}" +
        "{\\pict\\wbitmap0\\picw8\\pich2\\wbmbitspixel1\\wbmplanes1\\wbmwidthbytes2 " +
        mono.toHex() + "}";
    const auto doc = readBody(body);
    const auto found = images(*doc);
    ASSERT_EQ(found.size(), 2u);
    // DIB rows are stored bottom-up, so the last row in the data is pixel row 0: blue at (0,0)
    // with red beneath it at (0,1).
    const QImage bitmap = imageOf(*doc, found[0]);
    ASSERT_EQ(bitmap.size(), QSize(2, 2));
    EXPECT_EQ(bitmap.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(bitmap.pixelColor(0, 1), QColor(Qt::red));
    // The device bitmap's rows are stored top row first, unlike the DIB above.
    const QImage device = imageOf(*doc, found[1]);
    ASSERT_EQ(device.size(), QSize(8, 2));
    EXPECT_EQ(device.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(device.pixelColor(7, 0), QColor(Qt::black));
    EXPECT_EQ(device.pixelColor(7, 1), QColor(Qt::white));
}

TEST(RtfReaderPictures, WhatCannotBeDrawnBecomesAPlaceholderOfItsSize) {
    const QByteArray png = encoded(solid(4, 3, Qt::red), "PNG");
    struct Case {
        QByteArray pict;
        QSizeF size;
    };
    // Worked sizes at 15 twips per pixel: 1440 / 15 = 96 and 720 / 15 = 48. \picw2540 in 0.01 mm
    // is 25.4 mm, one inch, which is 96 pixels. 300 / 15 = 20 and 150 / 15 = 10. An oversized goal
    // stops at 16384, while 30 / 15 = 2. A bare \pict falls back to 32 × 32.
    const Case cases[] = {
        {"{\\pict\\wmetafile8\\picw2540\\pich1270\\picwgoal1440\\pichgoal720 0100090000}",
         {96, 48}},
        // Metafiles without a goal size give theirs in 0.01 mm.
        {"{\\pict\\emfblip\\picw2540\\pich1270 0100}", {96, 48}},
        {"{\\pict\\pngblip\\picwgoal300\\pichgoal300 " + png.left(40).toHex() + "}", {20, 20}},
        {"{\\pict\\dibitmap0\\picwgoal150\\pichgoal150 28000000ffff}", {10, 10}},
        {"{\\pict\\pngblip\\picwgoal999999999\\pichgoal30 00}", {16384, 2}},
        {"{\\pict}", {32, 32}},
    };
    for (const Case& c : cases) {
        const auto doc = readBody(c.pict);
        const auto found = images(*doc);
        ASSERT_EQ(found.size(), 1u) << c.pict.left(60).constData();
        EXPECT_EQ(QSizeF(found[0].width(), found[0].height()), c.size)
            << c.pict.left(60).constData();
        const QImage placeholder = imageOf(*doc, found[0]);
        ASSERT_FALSE(placeholder.isNull());
        // The placeholder's top-left pixel is its grey QColor(200, 200, 200) frame.
        EXPECT_EQ(placeholder.pixelColor(0, 0), QColor(200, 200, 200));
    }
    const auto doc = readBody("{\\pict\\wmetafile8\\picwgoal1440\\pichgoal720 00}");
    const QImage placeholder = imageOf(*doc, images(*doc).at(0));
    EXPECT_EQ(placeholder.size(), QSize(96, 48));
    // The centre is white, so the placeholder is a framed box, not a grey fill.
    EXPECT_EQ(placeholder.pixelColor(48, 24), QColor(Qt::white));
}

TEST(RtfReaderPictures, WhichPictureIsShown) {
    const QByteArray png = encoded(solid(2, 2, Qt::red), "PNG").toHex();
    struct Case {
        QByteArray body;
        std::size_t count;
    };
    // Only the picture that would be displayed counts. \shppict is shown and \nonshppict is not,
    // an object's \result is shown and its \objdata is not, and pictures under \v, \listpicture or
    // \header are dropped.
    const Case cases[] = {
        // Word's pairs: the picture for new readers, not the metafile for old ones.
        {"{\\*\\shppict{\\pict\\pngblip " + png + "}}{\\nonshppict{\\pict\\wmetafile8 00}}", 1},
        {"{\\object{\\*\\objdata 01}{\\result{\\pict\\pngblip " + png + "}}}", 1},
        {"{\\v{\\pict\\pngblip " + png + "}}", 0},
        {"{\\*\\listpicture{\\pict\\pngblip " + png + "}}", 0},
        {"{\\header{\\pict\\pngblip " + png + "}}", 0},
    };
    for (const Case& c : cases) {
        const auto doc = readBody(c.body);
        EXPECT_EQ(images(*doc).size(), c.count) << c.body.left(50).constData();
    }
    // A picture inside a HYPERLINK field's result carries the link on its image format.
    const auto linked =
        readBody(("{\\field{\\*\\fldinst HYPERLINK \"http://x.org/\"}{\\fldrslt{\\pict\\pngblip " +
                  png + "}}}")
                     .constData());
    ASSERT_EQ(images(*linked).size(), 1u);
    EXPECT_EQ(images(*linked)[0].anchorHref(), "http://x.org/");
}

// ------------------------------------------------------------------------- metafiles

// A Windows metafile of a 100 x 100 window filled by a red rectangle.
const QByteArray kRedWmf =
    "010009000003230000000100070000000000"  // header: 35 words, 1 object
    "050000000c0264006400"                  // SETWINDOWEXT 100 x 100
    "07000000fc020000ff0000000000"          // CREATEBRUSHINDIRECT solid red
    "040000002d010000"                      // SELECTOBJECT 0
    "070000001b046400640000000000"          // RECTANGLE 0,0-100,100
    "030000000000";                         // EOF

// Counts pixels with a grey level below 160, skipping the one-pixel frame so a placeholder's
// border is not counted. Images less than 3 pixels wide or tall give 0.
int darkPixels(const QImage& image) {
    int dark = 0;
    for (int y = 1; y < image.height() - 1; ++y)
        for (int x = 1; x < image.width() - 1; ++x) dark += qGray(image.pixel(x, y)) < 160;
    return dark;
}

TEST(RtfReaderMetafiles, DrawnAtTheirDisplaySize) {
    // The goal size sets the drawing size (1500 / 15 = 100 by 750 / 15 = 50), not \picw/\pich.
    const auto doc = readBody(
        "{\\pict\\wmetafile8\\picw2646\\pich1323\\picwgoal1500\\pichgoal750 " + kRedWmf + "}");
    const auto found = images(*doc);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(QSizeF(found[0].width(), found[0].height()), QSizeF(100, 50));
    const QImage image = imageOf(*doc, found[0]);
    ASSERT_EQ(image.size(), QSize(100, 50));
    EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::red));
    // Red both near the corner and at the centre: the rectangle fills the whole scaled picture.
    EXPECT_EQ(image.pixelColor(50, 25), QColor(Qt::red));
}

// Many large metafiles in one document: the first ones are drawn, the rest stand as
// placeholders once the document's budget of drawn pixels is spent.
TEST(RtfReaderMetafiles, ADocumentDrawsABoundedAmountOfThem) {
    // Each picture is 30720 / 15 = 2048 pixels a side, about 4.2 million pixels. Thirty of them
    // need far more than the 64 × 1024 × 1024 pixels that Reader::metafilePixels_ starts with.
    QByteArray body;
    for (int i = 0; i < 30; ++i)
        body += "{\\pict\\wmetafile8\\picwgoal30720\\pichgoal30720 " + kRedWmf + "}";
    const auto doc = readBody(body);
    const auto found = images(*doc);
    ASSERT_EQ(found.size(), 30u);
    // The first picture is drawn in red; the last one is a grey placeholder.
    EXPECT_EQ(imageOf(*doc, found.front()).pixelColor(100, 100), QColor(Qt::red));
    EXPECT_EQ(imageOf(*doc, found.back()).pixelColor(0, 0), QColor(200, 200, 200));
}

// A file from a RichEdit control with three metafile pictures, each 134 × 62 pixels.
TEST(RtfReaderMetafiles, PicturesOfARichEditFile) {
    const auto doc = read(fixture(QStringLiteral("rtfjs_simplepict_msftedit_wmf.rtf")));
    const auto found = images(*doc);
    ASSERT_EQ(found.size(), 3u);
    for (const QTextImageFormat& f : found) {
        EXPECT_EQ(QSizeF(f.width(), f.height()), QSizeF(134, 62));
        const QImage image = imageOf(*doc, f);
        // The bitmap inside covers the picture: no placeholder border, and ink in it.
        EXPECT_NE(image.pixelColor(0, 0), QColor(200, 200, 200));
        // More than 100 dark pixels show that the bitmap inside was drawn, so this is not an empty
        // box.
        EXPECT_GT(darkPixels(image), 100);
    }
}

// An \object shows its \result picture when that can be drawn. Otherwise it shows a grey box
// naming its class, sized from \objw by \objh, or 160 × 40 pixels when no size is stated.
TEST(RtfReaderMetafiles, ObjectsShowTheirResultOrTheirClass) {
    struct Case {
        const char* name;
        QByteArray body;
        bool placeholder;  // the class named in a box, rather than a drawn picture
        QSizeF size;
    };
    // Worked sizes: \objw1500 / 15 = 100 and \objh600 / 15 = 40. A result that cannot be drawn,
    // with goals of 1500 and 600 twips, gives the same 100 × 40 box.
    const Case cases[] = {
        {"formula with a metafile result",
         "{\\object\\objemb{\\*\\objclass Equation.3}\\objw1500\\objh750{\\*\\objdata 0105}"
         "{\\result{\\pict\\wmetafile8\\picwgoal1500\\pichgoal750 " +
             kRedWmf + "}}}",
         false,
         {100, 50}},
        {"no result at all",
         "{\\object\\objemb{\\*\\objclass Equation.3}\\objw1500\\objh600{\\*\\objdata 0105}}",
         true,
         {100, 40}},
        {"a result that cannot be drawn",
         "{\\object{\\*\\objclass Word.Document.8}{\\result{\\pict\\wmetafile8\\picwgoal1500"
         "\\pichgoal600 0100}}}",
         true,
         {100, 40}},
        {"no size stated", "{\\object{\\*\\objclass Excel.Sheet.8}}", true, {160, 40}},
    };
    for (const Case& c : cases) {
        const auto doc = readBody(c.body);
        const auto found = images(*doc);
        ASSERT_EQ(found.size(), 1u) << c.name;
        EXPECT_EQ(QSizeF(found[0].width(), found[0].height()), c.size) << c.name;
        const QImage image = imageOf(*doc, found[0]);
        if (c.placeholder) {
            EXPECT_EQ(image.pixelColor(0, 0), QColor(200, 200, 200)) << c.name;
            EXPECT_GT(darkPixels(image), 10) << c.name << ": the class name is written";
        } else {
            EXPECT_EQ(image.pixelColor(50, 25), QColor(Qt::red)) << c.name;
        }
    }
    // A result of text is shown as text, without a box.
    const auto text = readBody("{\\object{\\*\\objclass Equation.3}{\\result x = 1}}");
    EXPECT_TRUE(images(*text).empty());
    EXPECT_EQ(text->toPlainText(), QStringLiteral("x = 1"));
}

TEST(RtfReaderMetafiles, ClassNames) {
    // Known class identifiers map to display names; an unknown identifier is returned unchanged.
    EXPECT_EQ(rtf::objectClassName(QStringLiteral("Equation.3")), "Microsoft Equation 3.0");
    EXPECT_EQ(rtf::objectClassName(QStringLiteral("Equation.DSMT4")), "MathType Equation");
    EXPECT_EQ(rtf::objectClassName(QStringLiteral("AcroExch.Document.DC")),
              "Adobe Acrobat Document");
    EXPECT_EQ(rtf::objectClassName(QStringLiteral("Some.Thing.1")), "Some.Thing.1");
}

}  // namespace
}  // namespace qx
