// Damaged and hostile input: the reader keeps what it can, never crashes, hangs or
// allocates without bound. The fuzz target explores further; these are the cases a
// reader classically gets wrong.

#include "richtext/rtf_test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <random>

namespace qx {
namespace {

using namespace rtftest;

// Each case is passed to readRtf as a whole document: truncated input, unbalanced braces and
// out-of-range numbers must still read successfully, and where an expected text is given it must
// appear in the plain text.
TEST(RtfReaderRobustness, DamagedFilesKeepTheirText) {
    struct Case {
        QByteArray rtf;
        QString text;  // expected in the document's text
    };
    // A control word 100000 letters long, used below to check that text after an overlong word is
    // kept.
    const QByteArray longWord(100000, 'w');
    const Case cases[] = {
        {"{\\rtf1 missing close", "missing close"},
        {"{\\rtf1 {\\b unclosed group", "unclosed group"},
        {"{\\rtf1 extra}}} closes", ""},
        {"{\\rtf1 a}}}}b", "a"},
        {"{\\rtf1 \\bin999999999 after", ""},
        {"{\\rtf1 \\" + longWord + " kept}", "kept"},
        {"{\\rtf1 \\fs999999999\\li-999999999\\sl99999999\\sa-5\\cellx-99999 x\\par}", "x"},
        {"{\\rtf1 \\uc999999\\u1046 abc} kept", ""},
        {"{\\rtf1 {\\uc999999\\u1046 abc}kept}", QStringLiteral("Жkept")},
        {"{\\rtf1 \\u-999999999 x}", QStringLiteral("\uFFFD")},
        {"{\\rtf1 \\'", ""},
        {"{\\rtf1 \\'4 x", "x"},
        {"{\\rtf1 {\\fonttbl{\\f0\\fcharset-5 X;}{\\f999999999 Y}}\\f999999999 z}", "z"},
        {"{\\rtf1 {\\colortbl;\\red999\\green-4;}\\cf1\\cf-3\\highlight99999 c}", "c"},
        {"{\\rtf1 {\\pict\\pngblip\\bin5 ab", ""},
        {"{\\rtf1 {\\pict\\dibitmap0\\picw99999\\pich99999 280000000000}ok}", "ok"},
        {"{\\rtf1 {\\pict\\wbitmap0\\picw16384\\pich16384\\wbmbitspixel1\\wbmwidthbytes2048 00}ok}",
         "ok"},
        {"{\\rtf1 {\\field{\\*\\fldinst{HYPERLINK \"unterminated}}{\\fldrslt r}}", "r"},
        {"{\\rtf1 {\\*\\pn\\pnlvlbody{\\pntxta x}{\\pntext "
         "1.}}\\cell\\row\\nestrow\\nestcell\\itap99 t}",
         "t"},
        {"{\\rtf1 \\row\\cell\\nestrow\\intbl\\itap0 x}", "x"},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        // The first 60 bytes of the input identify the failing case in the message.
        EXPECT_TRUE(readRtf(c.rtf, &doc)) << c.rtf.left(60).constData();
        if (!c.text.isEmpty()) {
            EXPECT_TRUE(doc.toPlainText().contains(c.text)) << c.rtf.left(60).constData();
        }
    }
}

// 5000 nested groups exceed Reader::kMaxGroupDepth of 1000, so the \b in the innermost group is
// ignored but its text is still read. The 5000 closing braces must then return the reader to the
// document group for " after".
TEST(RtfReaderRobustness, DeepNestingKeepsTextButNotFormatting) {
    QByteArray rtf = "{\\rtf1 ";
    for (int i = 0; i < 5000; ++i) rtf += '{';
    rtf += "\\b deep";
    for (int i = 0; i < 5000; ++i) rtf += '}';
    rtf += " after}";
    QTextDocument doc;
    ASSERT_TRUE(readRtf(rtf, &doc));
    EXPECT_EQ(doc.toPlainText(), "deep after");
    // runWith finds the run holding "deep", and that run's weight must not be bold.
    EXPECT_NE(runWith(doc, "deep").format.fontWeight(), QFont::Bold);

    // Within the limit, formatting holds.
    EXPECT_EQ(runWith(*read("{\\rtf1 {{{{{{{{{{\\b deep}}}}}}}}}}}"), "deep").format.fontWeight(),
              QFont::Bold);
}

TEST(RtfReaderRobustness, LargeHostileInputsFinishQuickly) {
    const QByteArray inputs[] = {
        "{\\rtf1 " + QByteArray(1 << 20, '{'),
        "{\\rtf1 " + QByteArray(1 << 20, '}'),
        "{\\rtf1 " + QByteArray("\\intbl x\\cell ").repeated(20000),
        "{\\rtf1 " + QByteArray("\\intbl\\cell\\row ").repeated(20000),
        "{\\rtf1 " +
            QByteArray("{\\*\\pn\\pnlvlbody\\pndec}{\\pntext 7.\\tab}x\\par ").repeated(5000),
        "{\\rtf1 " + QByteArray("\\u1046").repeated(100000),
        "{\\rtf1 {\\pict\\pngblip " + QByteArray(1 << 20, 'f') + "}}",
    };
    for (const QByteArray& rtf : inputs) {
        QElapsedTimer timer;
        timer.start();
        QTextDocument doc;
        EXPECT_TRUE(readRtf(rtf, &doc));
        // Each input must finish within 20000 ms, and the first 40 bytes name the input that ran
        // too long.
        EXPECT_LT(timer.elapsed(), 20000) << rtf.left(40).constData();
    }
    // The cell budget bounds what a stream of rows can cost.
    QTextDocument rows;
    // One \trowd with 64 \cellx, then 5000 one-cell rows: if each row took the full definition,
    // that would make 64 × 5000 = 320000 cells, while the check below allows at most 100000.
    readRtf("{\\rtf1 " + QByteArray("\\trowd").append(QByteArray("\\cellx100").repeated(64)) +
                QByteArray("\\intbl a\\cell\\row ").repeated(5000) + "}",
            &rows);
    ASSERT_TRUE(firstTable(rows));
    EXPECT_LE(qint64(firstTable(rows)->rows()) * firstTable(rows)->columns(), 100000);
}

TEST(RtfReaderRobustness, RandomRtfLikeBytes) {
    // Short documents drawn from the syntax's alphabet: every one must read.
    const char* pieces[] = {"{",
                            "}",
                            "\\par",
                            "\\pard",
                            "\\plain",
                            "\\b",
                            "\\u-10179",
                            "\\uc2",
                            "\\'",
                            "\\'e9",
                            "\\bin3",
                            "\\intbl",
                            "\\cell",
                            "\\row",
                            "\\nestcell",
                            "\\itap3",
                            "{\\pict\\pngblip",
                            "{\\*\\pn\\pnlvlbody",
                            "{\\pntext",
                            "{\\field{\\*\\fldinst",
                            "{\\fldrslt",
                            "{\\fonttbl",
                            "\\f1",
                            "\\fcharset134",
                            "{\\colortbl",
                            ";",
                            "\\cf2",
                            "\\trowd\\cellx9",
                            "{\\*\\listtable{\\list{\\listlevel{\\leveltext",
                            "\\ls1",
                            "\\'00",
                            "text ",
                            "89504e47",
                            "\\*",
                            "\\\\",
                            "\\{",
                            "\\~",
                            "\\",
                            " "};
    // The fixed seed makes the 300 generated documents the same on every run, so a failure can be
    // reproduced from the printed input.
    std::mt19937 random(7);
    for (int n = 0; n < 300; ++n) {
        QByteArray rtf = "{\\rtf1 ";
        // Each document gets between 0 and 59 pieces, and a piece can cut a control word, hex
        // escape or \bin count short.
        const int count = int(random() % 60);
        for (int i = 0; i < count; ++i) rtf += pieces[random() % std::size(pieces)];
        QTextDocument doc;
        EXPECT_TRUE(readRtf(rtf, &doc)) << rtf.constData();
        // What was read can be written and read again.
        QTextDocument again;
        // Round trip: whatever the reader built, writeRtf must produce RTF that readRtf accepts
        // again.
        EXPECT_TRUE(readRtf(writeRtf(&doc), &again)) << rtf.constData();
    }
}

}  // namespace
}  // namespace qx
