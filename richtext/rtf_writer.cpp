/*
 * Serialises a QTextDocument to RTF by walking its frame tree. writeFrame visits blocks and child
 * frames, and writeTable and writeCell handle tables with a depth that selects plain or nested
 * table syntax. writeBlock emits each paragraph's properties, runs, hyperlinks and pictures into
 * body_. Fonts and colours are registered in fonts_ and colors_ as the body is written, so write()
 * renders the body first and only then builds the header with both tables ahead of it. current_
 * tracks the character formatting already written, and delimit_ records when the next text needs a
 * separating space.
 */
#include "richtext/rtf_writer.h"

#include "richtext/rtf_charset.h"
#include "richtext/rtf_format.h"
#include "richtext/rtf_picture.h"

#include "core/base/codepage.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qx {

namespace {

// 9360 is 6.5 times the 1440 twips of an inch.
constexpr int kPageWidthTwips = 9360;  // 6.5 in: the text width of a Letter or A4 page
// The hanging first-line indent given to list items whose own text indent is not positive.
constexpr int kHangingIndentTwips = 360;
// Hex characters per line of picture data, which is 64 bytes of image.
constexpr int kHexLineLength = 128;

int toTwips(double pixels) {
    return int(std::lround(pixels * rtf::kTwipsPerPixel));
}

// Character formatting as RTF states it; equal props need no control words.
struct CharProps {
    int font = 0;
    // 24 half-points is 12 pt. current_ starts from these values, so a first run in font 0 at 12
    // pt with no colours writes neither \f nor \fs.
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool isProtected = false;
    QTextCharFormat::UnderlineStyle underline = QTextCharFormat::NoUnderline;
    QTextCharFormat::VerticalAlignment vertical = QTextCharFormat::AlignNormal;
    // Indices into the colour table, where 0 is its empty first entry, meaning no colour.
    int foreground = 0;
    int background = 0;
    QFont::Capitalization capitalization = QFont::MixedCase;
};

const char* underlineWord(QTextCharFormat::UnderlineStyle style) {
    switch (style) {
        case QTextCharFormat::NoUnderline:
            return "\\ulnone";
        case QTextCharFormat::DashUnderline:
            return "\\uldash";
        case QTextCharFormat::DotLine:
            return "\\uld";
        case QTextCharFormat::DashDotLine:
            return "\\uldashd";
        case QTextCharFormat::DashDotDotLine:
            return "\\uldashdd";
        case QTextCharFormat::WaveUnderline:
        case QTextCharFormat::SpellCheckUnderline:
            return "\\ulwave";
        default:
            return "\\ul";
    }
}

const char* familyWord(QFont::StyleHint hint) {
    switch (hint) {
        case QFont::Serif:
            return "\\froman";
        case QFont::SansSerif:
            return "\\fswiss";
        case QFont::TypeWriter:
        case QFont::Monospace:
            return "\\fmodern";
        case QFont::Cursive:
            return "\\fscript";
        case QFont::Decorative:
        case QFont::Fantasy:
            return "\\fdecor";
        default:
            return "\\fnil";
    }
}

// Any numbered style not listed, decimal included, gives \pndec.
const char* numberingWord(QTextListFormat::Style style) {
    switch (style) {
        case QTextListFormat::ListLowerAlpha:
            return "\\pnlcltr";
        case QTextListFormat::ListUpperAlpha:
            return "\\pnucltr";
        case QTextListFormat::ListLowerRoman:
            return "\\pnlcrm";
        case QTextListFormat::ListUpperRoman:
            return "\\pnucrm";
        default:
            return "\\pndec";
    }
}

bool isBulletStyle(QTextListFormat::Style style) {
    return style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
           style == QTextListFormat::ListSquare;
}

class Writer {
public:
    Writer(const QTextDocument* document, const CodePage& codePage)
        : document_(document),
          codePage_(codePage),
          charset_(rtf::charsetOfCodePage(codePage.number())) {
        // Pixel sizes convert at 0.75 pt per pixel, so 16 px gives 12 pt. When neither a point nor
        // a pixel size is set, 12 pt is used.
        const QFont font = document->defaultFont();
        defaultFamily_ = font.family().isEmpty() ? QStringLiteral("Arial") : font.family();
        defaultPoints_ = font.pointSizeF() > 0
                             ? font.pointSizeF()
                             : (font.pixelSize() > 0 ? font.pixelSize() * 0.75 : 12);
        fontIndex(defaultFamily_, QFont::AnyStyle, charset_);  // \f0, the \deff
    }

    QByteArray write() {
        // The body is written first because writing it fills fonts_ and colors_, which the header
        // lists before it.
        writeFrame(document_->rootFrame(), 0);
        QByteArray rtf = "{\\rtf1\\ansi\\ansicpg" + QByteArray::number(codePage_.number()) +
                         "\\deff0\\nouicompat{\\fonttbl";
        for (qsizetype i = 0; i < fonts_.size(); ++i) {
            const FontEntry& f = fonts_.at(i);
            // Semicolons are removed from the family because a semicolon ends an entry in the font
            // table.
            rtf += "{\\f" + QByteArray::number(i) + familyWord(f.hint) + "\\fcharset" +
                   QByteArray::number(f.charset) + ' ' + escaped(QString(f.family).remove(u';')) +
                   ";}";
        }
        // The colour table starts with an empty entry, which is what index 0 refers to. Real
        // colours follow from index 1.
        rtf += "}\r\n{\\colortbl ;";
        for (const QColor& c : colors_) {
            rtf += "\\red" + QByteArray::number(c.red()) + "\\green" +
                   QByteArray::number(c.green()) + "\\blue" + QByteArray::number(c.blue()) + ';';
        }
        rtf += "}\r\n{\\*\\generator Quilvex System;}\\viewkind4\\uc1 \r\n";
        rtf += body_;
        rtf += "}\r\n";
        return rtf;
    }

private:
    struct FontEntry {
        QString family;
        QFont::StyleHint hint;
        int charset;
    };

    int fontIndex(const QString& family, QFont::StyleHint hint, int charset) {
        // Family, style hint and charset together identify an entry, so the same family with
        // another hint gets its own index.
        const QString key =
            family + u'|' + QString::number(int(hint)) + u'|' + QString::number(charset);
        const auto it = fontIndices_.constFind(key);
        if (it != fontIndices_.constEnd())
            return *it;
        fonts_.append({family, hint, charset});
        fontIndices_.insert(key, int(fonts_.size() - 1));
        return int(fonts_.size() - 1);
    }

    int colorIndex(const QBrush& brush) {
        // No brush means no colour, index 0. Any other colour is compared in RGB and added once,
        // and its index is its list position plus one.
        if (brush.style() == Qt::NoBrush)
            return 0;
        const QColor color = brush.color().toRgb();
        const qsizetype at = colors_.indexOf(color);
        if (at >= 0)
            return int(at) + 1;
        colors_.append(color);
        return int(colors_.size());
    }

    CharProps propsOf(const QTextCharFormat& f) {
        CharProps p;
        QString family = f.fontFamilies().toStringList().value(0);
        if (family.isEmpty())
            family = defaultFamily_;
        // Every run goes through fontIndex, so each font a run uses reaches the font table.
        p.font = fontIndex(family, f.fontStyleHint(), charset_);
        double points = defaultPoints_;
        // An explicit point size wins over a pixel size, which converts at 0.75 pt per pixel. With
        // neither set, the document default applies.
        if (f.hasProperty(QTextFormat::FontPointSize))
            points = f.fontPointSize();
        else if (f.hasProperty(QTextFormat::FontPixelSize))
            points = f.intProperty(QTextFormat::FontPixelSize) * 0.75;
        // Half-points are rounded and clamped to 1..3276: 10.3 pt gives 21, and 0 pt gives 1.
        p.halfPoints = std::clamp(int(std::lround(points * 2)), 1, 3276);
        p.bold = f.hasProperty(QTextFormat::FontWeight) && f.fontWeight() >= QFont::DemiBold;
        p.italic = f.fontItalic();
        p.strike = f.fontStrikeOut();
        p.isProtected = f.boolProperty(kRtfProtectedProperty);
        p.underline = f.underlineStyle();
        // Only superscript and subscript are kept, and other vertical alignments are written as
        // normal.
        const auto vertical = f.verticalAlignment();
        if (vertical == QTextCharFormat::AlignSuperScript ||
            vertical == QTextCharFormat::AlignSubScript) {
            p.vertical = vertical;
        }
        p.foreground = colorIndex(f.foreground());
        p.background = colorIndex(f.background());
        p.capitalization = f.fontCapitalization();
        // Only all caps and small caps are written. Any other capitalisation is treated as mixed
        // case.
        if (p.capitalization != QFont::AllUppercase && p.capitalization != QFont::SmallCaps)
            p.capitalization = QFont::MixedCase;
        return p;
    }

    // Each control word sets delimit_, so that text() puts a space before any text that follows.
    void word(const char* w) {
        body_ += w;
        delimit_ = true;
    }
    void word(const char* w, int value) {
        body_ += w;
        body_ += QByteArray::number(value);
        delimit_ = true;
    }
    // Turning a toggle off adds the 0 parameter, as in \b0.
    void toggle(const char* w, bool on) {
        body_ += w;
        if (!on)
            body_ += '0';
        delimit_ = true;
    }

    // Compares p against current_ and writes only the properties that changed, then adopts p as
    // the new state. Everything else assumes current_ matches what a reader of the output has seen
    // so far.
    void setChars(const CharProps& p) {
        CharProps& c = current_;
        if (p.font != c.font)
            word("\\f", p.font);
        if (p.halfPoints != c.halfPoints)
            word("\\fs", p.halfPoints);
        if (p.bold != c.bold)
            toggle("\\b", p.bold);
        if (p.italic != c.italic)
            toggle("\\i", p.italic);
        if (p.underline != c.underline)
            word(underlineWord(p.underline));
        if (p.strike != c.strike)
            toggle("\\strike", p.strike);
        if (p.vertical != c.vertical) {
            word(p.vertical == QTextCharFormat::AlignSuperScript ? "\\super"
                 : p.vertical == QTextCharFormat::AlignSubScript ? "\\sub"
                                                                 : "\\nosupersub");
        }
        if (p.foreground != c.foreground)
            word("\\cf", p.foreground);
        if (p.background != c.background)
            word("\\highlight", p.background);
        // Caps and small caps are separate toggles, so the old one is switched off before the new
        // one is switched on. Going from AllUppercase to SmallCaps writes \caps0\scaps.
        if (p.capitalization != c.capitalization) {
            if (c.capitalization == QFont::AllUppercase)
                word("\\caps0");
            if (c.capitalization == QFont::SmallCaps)
                word("\\scaps0");
            if (p.capitalization == QFont::AllUppercase)
                word("\\caps");
            if (p.capitalization == QFont::SmallCaps)
                word("\\scaps");
        }
        if (p.isProtected != c.isProtected)
            toggle("\\protect", p.isProtected);
        c = p;
    }

    // Text in RTF syntax: escapes, \'hh for the code page, \uN? for the rest.
    QByteArray escaped(QStringView text) const {
        QByteArray out;
        out.reserve(text.size());
        for (const QChar qc : text) {
            const char16_t u = qc.unicode();
            if (u == '\\' || u == '{' || u == '}') {
                out += '\\';
                out += char(u);
            } else if (u >= 0x20 && u < 0x80) {
                out += char(u);
            } else if (u == '\t') {
                out += "\\tab ";
            } else if (u == 0x2028) {
                out += "\\line ";
            } else if (u == 0x00A0) {
                out += "\\~";
            } else if (u == 0x00AD) {
                out += "\\-";
            } else if (u == 0x2011) {
                out += "\\_";
            } else if (u < 0x20 || u == QChar::ObjectReplacementCharacter ||
                       u == QChar::ParagraphSeparator) {
                continue;  // control characters and object anchors are no text
            } else if (const int b = codePage_.byteOf(u); b >= 0x80) {
                static const char kHex[] = "0123456789abcdef";
                out += "\\'";
                out += kHex[b >> 4];
                out += kHex[b & 15];
            } else {
                out += "\\u" + QByteArray::number(int(qint16(u))) + '?';
            }
        }
        return out;
    }

    void text(QStringView t) {
        // Empty text returns before the space is added, so no stray delimiter is written.
        if (t.isEmpty())
            return;
        if (delimit_)
            body_ += ' ';
        delimit_ = false;
        body_ += escaped(t);
    }

    void writeFrame(QTextFrame* frame, int depth) {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            // Tables raise the depth used for \intbl and \itap. Other child frames are written
            // inline at the same depth.
            if (QTextFrame* child = it.currentFrame()) {
                if (auto* table = qobject_cast<QTextTable*>(child))
                    writeTable(table, depth + 1);
                else
                    writeFrame(child, depth);
            } else {
                writeBlock(it.currentBlock(), depth, "\\par");
            }
        }
    }

    void writeParagraph(const QTextBlock& block, int depth) {
        const QTextBlockFormat f = block.blockFormat();
        // \pard resets paragraph properties, so every paragraph writes all of its non-default ones
        // again.
        body_ += "\\pard";
        if (depth > 0)
            body_ += "\\intbl";
        if (depth > 1)
            body_ += "\\itap" + QByteArray::number(depth);
        delimit_ = true;
        QTextList* list = block.textList();
        if (list)
            writeListText(list, block);
        const Qt::Alignment align = f.alignment() & Qt::AlignHorizontal_Mask;
        if (align & Qt::AlignRight)
            word("\\qr");
        else if (align & Qt::AlignHCenter)
            word("\\qc");
        else if (align & Qt::AlignJustify)
            word("\\qj");
        double left = f.leftMargin();
        int first = toTwips(f.textIndent());
        // Qt's tab stops count from where the line starts, RTF's from the margin.
        double lineStart = left + f.textIndent();
        // List items add the list indent to the left margin. They get a 360-twip hanging first
        // line unless their own indent is positive, and their tab stops count from the indent plus
        // any positive text indent.
        if (list) {
            left += list->format().indent() * document_->indentWidth();
            lineStart = left + std::max(0.0, f.textIndent());
            if (first <= 0)
                first = -kHangingIndentTwips;
        }
        if (first != 0)
            word("\\fi", first);
        if (toTwips(left) != 0)
            word("\\li", toTwips(left));
        if (toTwips(f.rightMargin()) != 0)
            word("\\ri", toTwips(f.rightMargin()));
        if (toTwips(f.topMargin()) > 0)
            word("\\sb", toTwips(f.topMargin()));
        if (toTwips(f.bottomMargin()) > 0)
            word("\\sa", toTwips(f.bottomMargin()));
        switch (f.lineHeightType()) {
            case QTextBlockFormat::ProportionalHeight:
                // Proportional heights are percentages, and \sl with \slmult1 counts in 240ths of
                // a line, so 150% gives 360.
                word("\\sl", int(std::lround(f.lineHeight() * 2.4)));
                word("\\slmult1");
                break;
            case QTextBlockFormat::MinimumHeight:
                word("\\sl", toTwips(f.lineHeight()));
                word("\\slmult0");
                break;
            case QTextBlockFormat::FixedHeight:
                // A negative \sl marks an exact height, while a positive one with \slmult0 marks a
                // minimum.
                word("\\sl", -toTwips(f.lineHeight()));
                word("\\slmult0");
                break;
            default:
                break;
        }
        if (f.layoutDirection() == Qt::RightToLeft)
            word("\\rtlpar");
        for (const QTextOption::Tab& tab : f.tabPositions()) {
            if (tab.type == QTextOption::RightTab)
                word("\\tqr");
            else if (tab.type == QTextOption::CenterTab)
                word("\\tqc");
            else if (tab.type == QTextOption::DelimiterTab)
                word("\\tqdec");
            // Adds the line start to each Qt tab position. With left 20, indent 10 and a tab at
            // 50, \tx gets the twips of 80.
            word("\\tx", toTwips(tab.position + lineStart));
        }
        if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            word("\\pagebb");
    }

    // \pntext shows the bullet or number to readers without lists; \pn describes it.
    void writeListText(QTextList* list, const QTextBlock& block) {
        const QTextListFormat lf = list->format();
        const int indent = toTwips(lf.indent() * document_->indentWidth());
        const QTextListFormat::Style style = lf.style();
        // Each bullet style maps to a fixed font and character, which are registered in the font
        // table like any run font.
        if (isBulletStyle(style)) {
            QByteArray bullet;
            int font = 0;
            if (style == QTextListFormat::ListCircle) {
                font = fontIndex(QStringLiteral("Courier New"), QFont::TypeWriter, charset_);
                bullet = "o";
            } else if (style == QTextListFormat::ListSquare) {
                font = fontIndex(QStringLiteral("Wingdings"), QFont::AnyStyle, 2);
                bullet = "\\'a7";
            } else {
                font = fontIndex(QStringLiteral("Symbol"), QFont::AnyStyle, 2);
                bullet = "\\'b7";
            }
            const QByteArray f = QByteArray::number(font);
            body_ += "{\\pntext\\f" + f + ' ' + bullet + "\\tab}{\\*\\pn\\pnlvlblt\\pnf" + f +
                     "\\pnindent" + QByteArray::number(indent) + "{\\pntxtb " + bullet + "}}";
        } else {
            // The number is spelled out in \pntext through itemText, then restated as a \pn
            // description that starts at 1.
            body_ += "{\\pntext\\f0 " + escaped(list->itemText(block)) +
                     "\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent" + QByteArray::number(indent) +
                     "\\pnstart1" + numberingWord(style);
            if (!lf.numberPrefix().isEmpty())
                body_ += "{\\pntxtb " + escaped(lf.numberPrefix()) + '}';
            // Qt counts with a "." after the number unless the format says otherwise.
            const QString suffix = lf.hasProperty(QTextFormat::ListNumberSuffix)
                                       ? lf.numberSuffix()
                                       : QStringLiteral(".");
            body_ += "{\\pntxta " + escaped(suffix) + "}}";
        }
        // The last thing written is a closing brace, so following text needs no space.
        delimit_ = false;
    }

    void writeBlock(const QTextBlock& block, int depth, const char* end) {
        writeParagraph(block, depth);
        QString href;
        CharProps outside;  // the formatting outside an open hyperlink field
        // Closing ends fldrslt's inner group, fldrslt and the field. Formatting set inside those
        // groups ends with them, so current_ goes back to its state from before the link.
        const auto closeLink = [&] {
            if (href.isEmpty())
                return;
            body_ += "}}}";
            delimit_ = false;
            current_ = outside;
            href.clear();
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            const QString link = f.isAnchor() ? f.anchorHref() : QString();
            if (link != href) {
                closeLink();
                if (!link.isEmpty()) {
                    // Saved before the link opens so that closeLink can restore it.
                    outside = current_;
                    QString code = link;
                    // Backslashes and quotes are escaped for the field instruction first and again
                    // by escaped, so a\b appears as a\\\\b in the file.
                    code.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
                    body_ +=
                        "{\\field{\\*\\fldinst{HYPERLINK \"" + escaped(code) + "\"}}{\\fldrslt{";
                    delimit_ = false;
                    href = link;
                }
            }
            // The character state is brought up to date before a picture too, not only before
            // text.
            setChars(propsOf(f));
            if (f.isImageFormat()) {
                // Each object character in the fragment is one picture.
                for (qsizetype i = 0; i < fragment.length(); ++i) writePicture(f.toImageFormat());
            } else {
                text(fragment.text());
            }
        }
        closeLink();
        if (block.length() <= 1)  // an empty paragraph: its mark gives the line its height
            setChars(propsOf(block.charFormat()));
        body_ += end;
        body_ += "\r\n";
        delimit_ = false;
    }

    void writePicture(const QTextImageFormat& f) {
        // The picture's data is the document's image resource under the name the format gives.
        const QVariant resource = document_->resource(QTextDocument::ImageResource, QUrl(f.name()));
        QByteArray data;
        const char* blip = "\\pngblip";
        QSize pixels;
        if (resource.userType() == QMetaType::QByteArray) {
            data = resource.toByteArray();
            // PNG and JPEG bytes are embedded as they are, with their size read from the header
            // without decoding. Other byte data is decoded and re-encoded as PNG.
            const bool png = data.startsWith("\x89PNG");
            const bool jpeg = data.startsWith("\xFF\xD8\xFF");
            if (png || jpeg) {
                blip = png ? "\\pngblip" : "\\jpegblip";
                QBuffer buffer(&data);
                buffer.open(QIODevice::ReadOnly);
                pixels = QImageReader(&buffer).size();
            } else {
                data = pngOf(QImage::fromData(data), pixels);
            }
        } else if (resource.userType() == QMetaType::QImage) {
            data = pngOf(resource.value<QImage>(), pixels);
        } else if (resource.userType() == QMetaType::QPixmap) {
            data = pngOf(resource.value<QPixmap>().toImage(), pixels);
        }
        if (data.isEmpty() || !pixels.isValid())
            return;  // nothing that can be drawn: the picture is left out
        double width = f.width() > 0 ? f.width() : pixels.width();
        double height = f.height() > 0 ? f.height() : pixels.height();
        // When only one dimension is given, the other keeps the pixel aspect ratio: 200x100 pixels
        // with width 100 gives height 50.
        if (f.width() > 0 && f.height() <= 0)
            height = pixels.height() * width / pixels.width();
        if (f.height() > 0 && f.width() <= 0)
            width = pixels.width() * height / pixels.height();
        // \picw and \pich carry the size in pixels, while the goals carry the display size in
        // twips.
        body_ += QByteArray("{\\pict") + blip + "\\picw" + QByteArray::number(pixels.width()) +
                 "\\pich" + QByteArray::number(pixels.height()) + "\\picwgoal" +
                 QByteArray::number(toTwips(width)) + "\\pichgoal" +
                 QByteArray::number(toTwips(height)) + "\r\n";
        const QByteArray hex = data.toHex();
        // Hex goes out in lines of kHexLineLength characters, the last one shorter.
        for (qsizetype at = 0; at < hex.size(); at += kHexLineLength) {
            body_ += QByteArrayView(hex).sliced(
                at, std::min<qsizetype>(kHexLineLength, hex.size() - at));
            body_ += "\r\n";
        }
        body_ += '}';
        delimit_ = false;
    }

    static QByteArray pngOf(const QImage& image, QSize& pixels) {
        if (image.isNull())
            return {};
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return {};
        // pixels is set only after encoding succeeded. A failure leaves it invalid, and
        // writePicture then drops the picture.
        pixels = image.size();
        return png;
    }

    void writeTable(QTextTable* table, int depth) {
        const QTextTableFormat tf = table->format();
        const int columns = table->columns();
        // Cell edges: fixed widths as they are, percentages of the page, the rest shares
        // what is left.
        const QList<QTextLength> constraints = tf.columnWidthConstraints();
        std::vector<double> widths(std::size_t(columns), 0);
        double used = 0;
        int variable = 0;
        for (int c = 0; c < columns; ++c) {
            const QTextLength l = constraints.value(c);
            if (l.type() == QTextLength::FixedLength)
                widths[std::size_t(c)] = l.rawValue() * rtf::kTwipsPerPixel;
            else if (l.type() == QTextLength::PercentageLength)
                widths[std::size_t(c)] = l.rawValue() * kPageWidthTwips / 100;
            else
                ++variable;
            used += widths[std::size_t(c)];
        }
        // Columns without a fixed or percentage width share what is left of the page, at least 720
        // twips each. With one 2880-twip column and two free ones, each free one gets 3240 and the
        // edges fall at 2880, 6120 and 9360.
        const double share = variable ? std::max(720.0, (kPageWidthTwips - used) / variable) : 0;
        std::vector<int> edges;
        double x = 0;
        for (int c = 0; c < columns; ++c) {
            x += widths[std::size_t(c)] > 0 ? widths[std::size_t(c)] : share;
            edges.push_back(int(std::lround(x)));
        }
        const bool borders = tf.border() > 0;
        const int gap = toTwips(tf.cellPadding());
        const int left = toTwips(tf.leftMargin());
        // Edges are absolute positions, so the table's left margin shifts all of them.
        for (int& edge : edges) edge += left;
        for (int r = 0; r < table->rows(); ++r) {
            QByteArray definition =
                "\\trowd\\trgaph" + QByteArray::number(gap) + "\\trleft" + QByteArray::number(left);
            std::vector<QTextTableCell> cells;
            for (int c = 0; c < columns; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                // last is the final column the cell spans. \cellx takes that column's edge, so a
                // cell over columns 0 and 1 ends at the second edge.
                const int last = cell.column() + cell.columnSpan() - 1;
                if (cell.row() == r && cell.column() != c)
                    continue;  // covered by a cell spanning columns
                if (borders) {
                    definition +=
                        "\\clbrdrt\\brdrw10\\brdrs\\clbrdrl\\brdrw10\\brdrs"
                        "\\clbrdrb\\brdrw10\\brdrs\\clbrdrr\\brdrw10\\brdrs";
                }
                const int background = colorIndex(cell.format().background());
                if (background)
                    definition += "\\clcbpat" + QByteArray::number(background);
                definition +=
                    "\\cellx" + QByteArray::number(edges[std::size_t(std::min(last, columns - 1))]);
                // A cell that starts in an earlier row is stored as an invalid cell. writeCell
                // turns it into an empty placeholder so the row keeps its cell count.
                cells.push_back(cell.row() == r ? cell : QTextTableCell());
                // Jumps past the columns that a spanning cell covers.
                c = std::max(c, cell.row() == r ? last : c);
            }
            // Top-level rows write the definition first and end with \row. Nested rows write their
            // cells first, then the definition inside \nesttableprops before \nestrow.
            if (depth == 1)
                body_ += definition + "\r\n";
            for (const QTextTableCell& cell : cells) writeCell(cell, depth);
            if (depth == 1)
                body_ += "\\row\r\n";
            else
                body_ += "{\\*\\nesttableprops" + definition + "\\nestrow}\r\n";
            delimit_ = false;
        }
    }

    void writeCell(const QTextTableCell& cell, int depth) {
        const char* end = depth == 1 ? "\\cell" : "\\nestcell";
        if (!cell.isValid()) {  // covered by a cell spanning rows
            body_ += "\\pard\\intbl";
            if (depth > 1)
                body_ += "\\itap" + QByteArray::number(depth);
            body_ += QByteArray(end) + "\r\n";
            return;
        }
        std::vector<QTextFrame::iterator> items;
        // Items are collected first so the last one is known. Only a last block ends with the cell
        // word; earlier blocks end with \par.
        for (auto it = cell.begin(); !it.atEnd(); ++it) items.push_back(it);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const QTextFrame::iterator& it = items[i];
            if (QTextFrame* child = it.currentFrame()) {
                if (auto* nested = qobject_cast<QTextTable*>(child))
                    writeTable(nested, depth + 1);
                else
                    writeFrame(child, depth);
            } else {
                writeBlock(it.currentBlock(), depth, i + 1 == items.size() ? end : "\\par");
            }
        }
    }

    const QTextDocument* document_;
    // Held by reference, so the CodePage must outlive the Writer.
    const CodePage& codePage_;
    int charset_;
    QString defaultFamily_;
    double defaultPoints_;
    QList<FontEntry> fonts_;
    QHash<QString, int> fontIndices_;
    QList<QColor> colors_;
    QByteArray body_;
    CharProps current_;
    bool delimit_ = false;  // a control word was written: text needs a space first
};

}  // namespace

QByteArray writeRtf(const QTextDocument* doc, const RtfWriteOptions& options) {
    // A code page that is non-positive or unsupported falls back to the system one.
    const int number = options.codePage > 0 && CodePage::isSupported(options.codePage)
                           ? options.codePage
                           : CodePage::system().number();
    if (!doc)
        return {};
    Writer writer(doc, CodePage::get(number));
    return writer.write();
}

}  // namespace qx
