/*
 * Turns RTF bytes into a QTextDocument through readRtf, then offers ways to inspect the result.
 * runsOf flattens every block into fragment-level runs, which runWith and images search.
 * firstTable and cellText reach into tables. describe renders paragraph and character formatting
 * as lines of text. sameFormatting compares two describe() outputs line by line and reports the
 * first mismatch as a gtest assertion. The helpers keep no state, so each call walks the document
 * afresh.
 */
#pragma once
// Helpers shared by the RTF tests: reading fixtures, finding runs of text, and a
// readable description of a document's formatting that round trips can compare.

#include "richtext/rtf_format.h"
#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"

#include <QFile>
#include <QFont>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qx::rtftest {

// Looks the name up under the rtf folder of the QX_TEST_DATA directory. A file that cannot be
// opened yields an empty array, so the caller gets empty input rather than an error here.
inline QByteArray fixture(const QString& name) {
    QFile file(QStringLiteral(QX_TEST_DATA "/rtf/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parses into a fresh document that the caller owns, with codePage as the default code page (1252
// unless given).
inline std::unique_ptr<QTextDocument> read(const QByteArray& rtf, int codePage = 1252) {
    auto doc = std::make_unique<QTextDocument>();
    RtfReadOptions options;
    options.defaultCodePage = codePage;
    readRtf(rtf, doc.get(), options);
    return doc;
}

// A document with the given body after a header that names fonts and colours:
// \f0 Arial, \f1 Times New Roman (Cyrillic), \f2 Courier New (Greek), \f3 Symbol;
// \cf1 red, \cf2 blue, \cf3 green.
inline std::unique_ptr<QTextDocument> readBody(const QByteArray& body, int codePage = 1252) {
    // The body goes after the colour table. The brace appended last closes the group that \rtf1
    // opened, so the body needs no outer braces of its own.
    const QByteArray rtf =
        QByteArray(
            "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
            "{\\f1\\froman\\fcharset204 Times New Roman Cyr;}"
            "{\\f2\\fmodern\\fcharset161 Courier New Greek;}{\\f3\\fnil\\fcharset2 Symbol;}}"
            "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;"
            "\\red0\\green128\\blue0;}\n") +
        body + '}';
    return read(rtf, codePage);
}

// One fragment of a block: its text, its character format and its block. The block lets a test
// check the paragraph formatting of a run it found by its text.
struct TextRun {
    QString text;
    QTextCharFormat format;
    QTextBlock block;
};

// Visits every block in document order, table cells included, and adds one run per fragment. A
// block without text adds nothing.
inline std::vector<TextRun> runsOf(const QTextDocument& doc) {
    std::vector<TextRun> runs;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it)
            runs.push_back({it.fragment().text(), it.fragment().charFormat(), b});
    }
    return runs;
}

// The run whose text contains `text`; an empty run when none does.
inline TextRun runWith(const QTextDocument& doc, const QString& text) {
    // Takes the first match in document order, so a text that appears twice finds its earlier run.
    // The default TextRun has an empty text and an invalid block.
    for (const TextRun& r : runsOf(doc)) {
        if (r.text.contains(text))
            return r;
    }
    return {};
}

// The first entry of fontFamilies, or an empty string when the format names no family.
inline QString family(const QTextCharFormat& f) {
    return f.fontFamilies().toStringList().value(0);
}

inline QStringList blockTexts(const QTextDocument& doc) {
    QStringList texts;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) texts << b.text();
    return texts;
}

inline std::vector<QTextImageFormat> images(const QTextDocument& doc) {
    std::vector<QTextImageFormat> found;
    for (const TextRun& r : runsOf(doc)) {
        if (r.format.isImageFormat()) {
            // An image fragment holds one object character per picture, so a three-character run
            // with one image format adds that format three times.
            for (qsizetype i = 0; i < r.text.size(); ++i) found.push_back(r.format.toImageFormat());
        }
    }
    return found;
}

inline QTextTable* firstTable(const QTextDocument& doc) {
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // currentTable() gives the table around the block's position. The first block found inside
        // any table decides the result, and null means no block is in one.
        if (QTextTable* t = QTextCursor(b).currentTable())
            return t;
    }
    return nullptr;
}

inline QString cellText(QTextTable* table, int row, int column) {
    const QTextTableCell cell = table->cellAt(row, column);
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    // Selects from the cell's first to its last cursor position. selectedText marks paragraph
    // breaks with U+2029, which is turned into '\n', so a two-paragraph cell reads "a\nb".
    return c.selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

// The formatting of a document as text, one line per paragraph and per run, in the
// terms RTF can express: what a faithful write and read must keep. Unset properties
// read as the document's defaults, so "not set" and "set to the default" compare equal.
inline QStringList describe(const QTextDocument& doc) {
    QStringList lines;
    const QFont base = doc.defaultFont();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat f = b.blockFormat();
        QString where;
        QTextCursor cursor(b);
        // Climbs from the innermost frame to the root and prepends each table's cell, so outer
        // coordinates come first. A block in cell (0,1) of a table nested in cell (2,0) reads
        // [2,0][0,1].
        for (QTextFrame* frame = cursor.currentFrame(); frame; frame = frame->parentFrame()) {
            if (auto* table = qobject_cast<QTextTable*>(frame)) {
                const QTextTableCell cell = table->cellAt(b.position());
                where.prepend(QStringLiteral("[%1,%2]").arg(cell.row()).arg(cell.column()));
            }
        }
        QString list;
        if (QTextList* l = b.textList()) {
            const auto style = l->format().style();
            // Bullet lists compare by style and indent only. Numbered lists also compare by their
            // rendered item text.
            const bool bullet = style == QTextListFormat::ListDisc ||
                                style == QTextListFormat::ListCircle ||
                                style == QTextListFormat::ListSquare;
            list = QStringLiteral(" list(style=%1 indent=%2 item=%3)")
                       .arg(int(style))
                       .arg(l->format().indent())
                       .arg(bullet ? QString() : l->itemText(b));
        }
        // Only horizontal alignment counts, and no horizontal bit at all reads as left, so unset
        // and AlignLeft compare equal.
        Qt::Alignment align = f.alignment() & Qt::AlignHorizontal_Mask;
        if (!align)
            align = Qt::AlignLeft;
        QStringList tabs;
        // Each tab prints as its position with one decimal and its type number, e.g. 36.0/1 for a
        // right tab at 36.
        for (const QTextOption::Tab& t : f.tabPositions())
            tabs << QStringLiteral("%1/%2").arg(t.position, 0, 'f', 1).arg(int(t.type));
        // Lengths print with two decimals, so floating-point noise below that precision does not
        // make two documents differ.
        lines << QStringLiteral(
                     "P%1%2 align=%3 l=%4 r=%5 i=%6 t=%7 b=%8 lh=%9/%10 rtl=%11 tabs=%12 pb=%13")
                     .arg(where, list)
                     .arg(int(align))
                     .arg(f.leftMargin(), 0, 'f', 2)
                     .arg(f.rightMargin(), 0, 'f', 2)
                     .arg(f.textIndent(), 0, 'f', 2)
                     .arg(f.topMargin(), 0, 'f', 2)
                     .arg(f.bottomMargin(), 0, 'f', 2)
                     .arg(f.lineHeight(), 0, 'f', 2)
                     .arg(f.lineHeightType())
                     .arg(f.layoutDirection() == Qt::RightToLeft)
                     .arg(tabs.join(u','))
                     .arg(int(f.pageBreakPolicy()));
        // Runs that look the same are one: Qt splits them on properties RTF does not have.
        QString lastKey;
        QString lastText;
        // lastKey and lastText live per block, so merging never crosses a paragraph, and
        // lines.last() is always this block's previous run line.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat c = it.fragment().charFormat();
            QString text = it.fragment().text();
            // An image shows as its size instead of its object character.
            if (c.isImageFormat()) {
                const QTextImageFormat image = c.toImageFormat();
                text = QStringLiteral("<image %1x%2>")
                           .arg(image.width(), 0, 'f', 1)
                           .arg(image.height(), 0, 'f', 1);
            }
            // An unset family or size falls back to the document's default font, which is what
            // makes unset and default compare equal.
            const QString fam = family(c).isEmpty() ? base.family() : family(c);
            const double points =
                c.hasProperty(QTextFormat::FontPointSize) ? c.fontPointSize() : base.pointSizeF();
            // NoBrush prints as "-" and any other brush as its colour name such as #ff0000, so an
            // explicitly black run differs from one with no colour.
            const auto color = [](const QBrush& brush) {
                return brush.style() == Qt::NoBrush ? QStringLiteral("-") : brush.color().name();
            };
            const QString key =
                QStringLiteral(
                    "%1 %2pt b=%3 i=%4 u=%5 s=%6 v=%7 fg=%8 bg=%9 caps=%10 prot=%11 "
                    "href=%12")
                    .arg(fam)
                    .arg(points)
                    .arg(c.hasProperty(QTextFormat::FontWeight) &&
                         c.fontWeight() >= QFont::DemiBold)
                    .arg(c.fontItalic())
                    .arg(int(c.underlineStyle()))
                    .arg(c.fontStrikeOut())
                    .arg(int(c.verticalAlignment()))
                    .arg(color(c.foreground()), color(c.background()))
                    .arg(int(c.fontCapitalization()))
                    .arg(c.boolProperty(kRtfProtectedProperty))
                    .arg(c.anchorHref());
            // A run whose key matches the previous one extends that line. For example, "ab" then
            // "c" with the same formatting become one line 'abc'. Images never merge.
            if (key == lastKey && !c.isImageFormat()) {
                lastText += text;
                lines.last() = QStringLiteral("  '%1' %2").arg(lastText, key);
                continue;
            }
            // Clearing the key after an image keeps the next text run from merging into it,
            // because every text key contains "pt b=" and so is never empty.
            lastKey = c.isImageFormat() ? QString() : key;
            lastText = text;
            lines << QStringLiteral("  '%1' %2").arg(text, key);
        }
    }
    return lines;
}

// Whether two documents have the same formatting; on failure, the first line of
// describe() that differs.
inline ::testing::AssertionResult sameFormatting(const QTextDocument& expected,
                                                 const QTextDocument& actual) {
    const QStringList want = describe(expected);
    const QStringList got = describe(actual);
    // Runs to the longer list. value(i) is empty past the end, so an extra line on either side
    // fails as a difference against an empty string.
    for (qsizetype i = 0; i < std::max(want.size(), got.size()); ++i) {
        if (want.value(i) != got.value(i)) {
            // Line numbers are 1-based. Both line counts are shown, which helps tell a missing
            // paragraph from a changed one.
            return ::testing::AssertionFailure()
                   << "line " << i + 1 << " of " << want.size() << "/" << got.size()
                   << "\n  expected: " << want.value(i).toStdString()
                   << "\n  actual:   " << got.value(i).toStdString();
        }
    }
    return ::testing::AssertionSuccess();
}

// The first paragraph whose text is `text`; an invalid block when none is.
inline QTextBlock blockWithText(const QTextDocument& doc, const QString& text) {
    // Compares the whole block text, not a substring as runWith does.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.text() == text)
            return b;
    }
    return {};
}

}  // namespace qx::rtftest
