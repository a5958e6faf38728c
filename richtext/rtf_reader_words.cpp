// Control words of the RTF reader: the dispatch by destination, and the character,
// paragraph, table and document words of the text itself.

#include "richtext/rtf_reader_impl.h"

#include <algorithm>

namespace qx::rtf {

namespace {

constexpr int kMaxTwips = 31680;      // 22 inches
// Sizes are in half-points, so the 3276 cap is 1638 pt.
constexpr int kMaxHalfPoints = 3276;  // 1638 pt, the largest size Word offers
constexpr int kMaxUnicodeSkip = 64;
// Tab stops past this count are dropped, and the next tab type is still reset.
constexpr int kMaxTabStops = 64;
// An object's width and height are clamped to 0 through this many twips, 16384 pixels at 15 twips
// each.
constexpr int kMaxObjectTwips = 16384 * 15;  // the largest picture the reader shows

// A word with no parameter, or any non-zero one, turns a toggle on, so \b and \b1 set bold and \b0
// clears it.
bool isOn(const Token& t) {
    return !t.hasParam || t.param != 0;
}
// A missing parameter counts as 0 twips, and any value is clamped to ±31680.
int twips(const Token& t) {
    return t.hasParam ? std::clamp(t.param, -kMaxTwips, kMaxTwips) : 0;
}

// These words open a destination and go to onDestination, even after \*. Any other word after \*
// skips its group.
bool isDestinationWord(Kw kw) {
    switch (kw) {
        case Kw::FontTable:
        case Kw::ColorTable:
        case Kw::Picture:
        case Kw::ShapePicture:
        case Kw::Field:
        case Kw::FieldInstruction:
        case Kw::FieldResult:
        case Kw::Object:
        case Kw::ObjectResult:
        case Kw::NumberingText:
        case Kw::ListText:
        case Kw::Numbering:
        case Kw::NumberingTextBefore:
        case Kw::NumberingTextAfter:
        case Kw::ListTable:
        case Kw::List:
        case Kw::ListLevel:
        case Kw::LevelText:
        case Kw::ListOverrideTable:
        case Kw::ListOverride:
        case Kw::UnicodeAlternative:
        case Kw::UnicodeText:
        case Kw::NestedTableProperties:
        case Kw::Shape:
        case Kw::ShapeInstructions:
        case Kw::ShapeText:
        case Kw::ShapeResult:
        case Kw::ObjectClass:
        case Kw::SkippedDestination:
            return true;
        default:
            return false;
    }
}

// Only the styled underline words reach here; anything else falls back to a single line.
QTextCharFormat::UnderlineStyle underlineOf(Kw kw) {
    switch (kw) {
        case Kw::UnderlineDotted:
            return QTextCharFormat::DotLine;
        case Kw::UnderlineDash:
            return QTextCharFormat::DashUnderline;
        case Kw::UnderlineDashDot:
            return QTextCharFormat::DashDotLine;
        case Kw::UnderlineDashDotDot:
            return QTextCharFormat::DashDotDotLine;
        case Kw::UnderlineWave:
            return QTextCharFormat::WaveUnderline;
        default:
            return QTextCharFormat::SingleUnderline;
    }
}

// The character a control word stands for; 0 for words that are not characters.
char16_t characterOf(Kw kw) {
    switch (kw) {
        case Kw::Line:
            return u'\u2028';
        case Kw::Tab:
            return u'\t';
        case Kw::EmDash:
            return u'\u2014';
        case Kw::EnDash:
            return u'\u2013';
        case Kw::EmSpace:
            return u'\u2003';
        case Kw::EnSpace:
            return u'\u2002';
        case Kw::QuarterSpace:
            return u'\u2005';
        case Kw::Bullet:
            return u'\u2022';
        case Kw::LeftQuote:
            return u'\u2018';
        case Kw::RightQuote:
            return u'\u2019';
        case Kw::LeftDoubleQuote:
            return u'\u201C';
        case Kw::RightDoubleQuote:
            return u'\u201D';
        case Kw::ZeroWidthJoiner:
            return u'\u200D';
        case Kw::ZeroWidthNonJoiner:
            return u'\u200C';
        case Kw::LtrMark:
            return u'\u200E';
        case Kw::RtlMark:
            return u'\u200F';
        default:
            return 0;
    }
}

}  // namespace

// Row and cell words go to the nested row while the group's state has nestedRowProperties set, and
// to the top-level row otherwise.
RowDefinition& Reader::currentRow() {
    return state().nestedRowProperties ? nestedRow_ : topRow_;
}

void Reader::onWord(const Token& token) {
    // A word too long to be a keyword is treated as unknown rather than looked up.
    const Kw kw = token.overlong ? Kw::Unknown : keywordOf(token.word);
    if (skipCount_ > 0) {
        // A control word stands for one character of the \u alternative.
        --skipCount_;
        // \bin inside the alternative still counts as one character, and its data is consumed so
        // those bytes are not read as RTF.
        if (kw == Kw::Binary)
            tokenizer_.takeBinary(token.param);
        // A \* among the skipped words must not mark the first word after the alternative.
        ignorableNext_ = false;
        return;
    }
    // The flag is consumed by this word alone, whichever branch handles it.
    const bool ignorable = ignorableNext_;
    ignorableNext_ = false;
    // Destinations are checked before the \* test, so "\*\fldinst" opens the instruction
    // destination instead of being skipped.
    if (isDestinationWord(kw)) {
        onDestination(kw);
        return;
    }
    if (ignorable) {
        skipCurrentGroup();  // \* before a word we do not know as a destination
        return;
    }
    switch (kw) {
        case Kw::Binary: {
            // Binary data is always taken from the stream so it is never read as tokens. Only a
            // picture destination keeps it.
            const std::string_view data = tokenizer_.takeBinary(token.hasParam ? token.param : 0);
            if (state().destination == Destination::Picture)
                picture_.appendBinary(data);
            return;
        }
        case Kw::Unicode: {
            int value = token.param;
            // Negative parameters wrap into the 16-bit range, for example -4064 + 65536 = 61472
            // (U+F020). Anything still outside 0 to 0xFFFF becomes U+FFFD.
            if (value < 0)
                value += 65536;
            if (value < 0 || value > 0xFFFF)
                value = 0xFFFD;
            deliverChar(decoder().mapUnicode(char16_t(value)));
            skipCount_ = state().unicodeSkip;
            return;
        }
        case Kw::UnicodeSkip:
            // The skip count is changed only while overflowDepth_ is zero, and it is clamped to 0
            // to 64.
            if (overflowDepth_ == 0)
                state().unicodeSkip = std::clamp(token.param, 0, kMaxUnicodeSkip);
            return;
        default:
            break;
    }
    switch (state().destination) {
        case Destination::FontTable:
            onFontTableWord(kw, token);
            return;
        case Destination::ColorTable:
            onColorTableWord(kw, token);
            return;
        case Destination::Picture:
            onPictureWord(kw, token);
            return;
        case Destination::Object:
            // Only the width and height words are kept for an object; other words fall through to
            // the character, paragraph and body handlers.
            if (object_ && (kw == Kw::ObjectWidth || kw == Kw::ObjectHeight)) {
                const int value = token.hasParam ? std::clamp(token.param, 0, kMaxObjectTwips) : 0;
                (kw == Kw::ObjectWidth ? object_->widthTwips : object_->heightTwips) = value;
                return;
            }
            break;
        case Destination::ListTable:
        case Destination::List:
        case Destination::ListLevel:
        case Destination::LevelText:
        case Destination::ListOverrideTable:
        case Destination::ListOverride:
            onListWord(kw, token);
            return;
        case Destination::Numbering:
        case Destination::NumberingTextBefore:
        case Destination::NumberingTextAfter:
            onNumberingWord(kw, token);
            return;
        default:
            break;
    }
    // Character and paragraph words change state only while overflowDepth_ is zero. Otherwise, or
    // when neither handler knows the word, onBodyWord handles it.
    if (overflowDepth_ == 0 && (onCharacterWord(kw, token) || onParagraphWord(kw, token)))
        return;
    onBodyWord(kw, token);
}

bool Reader::onCharacterWord(Kw kw, const Token& token) {
    switch (kw) {
        case Kw::Plain: {
            CharState& c = changeChars();
            // Keeping the href lets \plain inside a field result reset formatting without ending
            // the link.
            const QString href = c.href;  // a link is the field's, not a character format
            // Every other character property goes back to its CharState default.
            c = CharState();
            c.href = href;
            return true;
        }
        case Kw::Font:
            // \f without a parameter, or with a negative one, selects font 0.
            changeChars().font = token.hasParam ? std::max(0, token.param) : 0;
            return true;
        case Kw::FontSize:
            changeChars().sizeHalfPoints =
                token.hasParam && token.param > 0 ? std::min(token.param, kMaxHalfPoints) : 24;
            return true;
        case Kw::Bold:
            changeChars().bold = isOn(token);
            return true;
        case Kw::Italic:
            changeChars().italic = isOn(token);
            return true;
        case Kw::Underline:
            changeChars().underline =
                isOn(token) ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline;
            return true;
        case Kw::UnderlineDotted:
        case Kw::UnderlineDash:
        case Kw::UnderlineDashDot:
        case Kw::UnderlineDashDotDot:
        case Kw::UnderlineWave:
            changeChars().underline = isOn(token) ? underlineOf(kw) : QTextCharFormat::NoUnderline;
            return true;
        case Kw::UnderlineNone:
            changeChars().underline = QTextCharFormat::NoUnderline;
            return true;
        case Kw::Strike:
            changeChars().strike = isOn(token);
            return true;
        case Kw::Super:
            changeChars().vertical =
                isOn(token) ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignNormal;
            return true;
        case Kw::Sub:
            changeChars().vertical =
                isOn(token) ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignNormal;
            return true;
        case Kw::NoSuperSub:
            changeChars().vertical = QTextCharFormat::AlignNormal;
            return true;
        case Kw::Up:
        case Kw::Down: {
            const bool raised = !token.hasParam || token.param > 0;  // \up alone is 6 half-points
            const auto shifted =
                kw == Kw::Up ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignSubScript;
            changeChars().vertical = raised ? shifted : QTextCharFormat::AlignNormal;
            return true;
        }
        case Kw::ForegroundColor:
            // The value is a colour-table index. Negative values become 0, and 0 is what the tests
            // show as no colour set.
            changeChars().foreground = std::max(0, token.param);
            return true;
        case Kw::Highlight:
            // Like the foreground, this is a colour-table index with negative values raised to 0.
            changeChars().background = std::max(0, token.param);
            return true;
        case Kw::Hidden:
            changeChars().hidden = isOn(token);
            return true;
        case Kw::Protect:
            changeChars().isProtected = isOn(token);
            return true;
        case Kw::Caps:
            changeChars().capitalization = isOn(token) ? QFont::AllUppercase : QFont::MixedCase;
            return true;
        case Kw::SmallCaps:
            changeChars().capitalization = isOn(token) ? QFont::SmallCaps : QFont::MixedCase;
            return true;
        default:
            return false;
    }
}

bool Reader::onParagraphWord(Kw kw, const Token& token) {
    // Paragraph words change the group's ParaState; \par reads whatever is in force at that
    // moment.
    ParaState& p = state().para;
    switch (kw) {
        case Kw::Pard:
            p = ParaState();
            // \pard also forgets a pending border context, so a later style word does not mark row
            // borders.
            borderContext_ = false;
            return true;
        case Kw::AlignLeft:
            p.alignment = Qt::AlignLeft;
            return true;
        case Kw::AlignRight:
            p.alignment = Qt::AlignRight;
            return true;
        case Kw::AlignCenter:
            p.alignment = Qt::AlignHCenter;
            return true;
        case Kw::AlignJustify:
            p.alignment = Qt::AlignJustify;
            return true;
        case Kw::LeftIndent:
            p.leftTwips = twips(token);
            return true;
        case Kw::RightIndent:
            p.rightTwips = twips(token);
            return true;
        case Kw::FirstIndent:
            p.firstLineTwips = twips(token);
            return true;
        case Kw::SpaceBefore:
            // Space before and after cannot be negative, and a negative value becomes 0.
            p.spaceBeforeTwips = std::max(0, twips(token));
            return true;
        case Kw::SpaceAfter:
            p.spaceAfterTwips = std::max(0, twips(token));
            return true;
        case Kw::LineSpacing:
            p.lineSpacing = twips(token);
            return true;
        case Kw::LineMultiple:
            p.lineMultiple = isOn(token);
            return true;
        case Kw::InTable:
            p.inTable = isOn(token);
            return true;
        case Kw::NestLevel:
            // The nesting level is clamped to 0 through DocumentBuilder::kMaxTableDepth.
            p.nestLevel = std::clamp(token.param, 0, DocumentBuilder::kMaxTableDepth);
            return true;
        case Kw::RtlParagraph:
            p.rightToLeft = true;
            return true;
        case Kw::LtrParagraph:
            p.rightToLeft = false;
            return true;
        case Kw::PageBreakBefore:
            p.pageBreakBefore = isOn(token);
            return true;
        case Kw::TabPosition:
            // Each stop uses the type set by a preceding \tq word. A decimal stop gets '.' as its
            // delimiter, and the position is converted by integer division, for example 720 twips
            // to 48 pixels.
            if (p.tabs.size() < kMaxTabStops) {
                const QChar delimiter =
                    p.nextTabType == QTextOption::DelimiterTab ? QChar(u'.') : QChar();
                p.tabs.append(QTextOption::Tab(std::max(0, twips(token)) / kTwipsPerPixel,
                                               p.nextTabType, delimiter));
            }
            // The type is reset after every \tx, including a stop dropped at the limit, so a \tq
            // word applies to one stop only.
            p.nextTabType = QTextOption::LeftTab;
            return true;
        case Kw::TabRight:
            p.nextTabType = QTextOption::RightTab;
            return true;
        case Kw::TabCenter:
            p.nextTabType = QTextOption::CenterTab;
            return true;
        case Kw::TabDecimal:
            p.nextTabType = QTextOption::DelimiterTab;
            return true;
        case Kw::ListOverrideIndex:
            p.listOverride = token.param;
            return true;
        case Kw::ListLevelIndex:
            // List levels are clamped to 0 through 8.
            p.listLevel = std::clamp(token.param, 0, 8);
            return true;
        default:
            return false;
    }
}

void Reader::onBodyWord(Kw kw, const Token& token) {
    // Words that stand for a single character are emitted as text before any other handling.
    if (const char16_t character = characterOf(kw)) {
        deliverChar(character);
        return;
    }
    GroupState& s = state();
    // Paragraph, section, page, cell and row ends act only inside destinations that hold body
    // text.
    const bool body = isBodyText(s.destination);
    switch (kw) {
        case Kw::AnsiCodePage:
            if (token.param > 0) {
                documentCodePage_ = token.param;
                // Clearing the cached decoder makes the next byte decode with the new code page.
                cachedDecoder_ = nullptr;
            }
            return;
        case Kw::Mac:
            documentCodePage_ = 10000;
            cachedDecoder_ = nullptr;
            return;
        case Kw::Pc:
            documentCodePage_ = 437;
            cachedDecoder_ = nullptr;
            return;
        case Kw::Pca:
            documentCodePage_ = 850;
            cachedDecoder_ = nullptr;
            return;
        case Kw::DefaultFont:
            defaultFont_ = std::max(0, token.param);
            // The decoder is also cleared when the default font changes.
            cachedDecoder_ = nullptr;
            return;
        case Kw::Par:
            if (body)
                builder_.endParagraph(paragraphProps(s));
            return;
        case Kw::Section:
            if (body)
                builder_.endSection(paragraphProps(s));
            return;
        case Kw::Page:
            if (body)
                builder_.pageBreak(paragraphProps(s));
            return;
        case Kw::CellEnd:
        case Kw::NestedCellEnd:
            if (body) {
                // \cell is depth 1, and \nestcell is at least depth 2 even if the nest level is
                // lower.
                const int depth = kw == Kw::CellEnd ? 1 : std::max(2, s.para.nestLevel);
                builder_.endCell(paragraphProps(s), depth);
            }
            return;
        case Kw::RowEnd:
        case Kw::NestedRowEnd:
            if (body) {
                const int depth = kw == Kw::RowEnd ? 1 : std::max(2, s.para.nestLevel);
                builder_.endRow(paragraphProps(s), depth);
            }
            return;
        case Kw::RowDefaults:
            currentRow().reset();
            borderContext_ = false;
            // Writers that leave out \intbl still mean the paragraphs of the row.
            if (overflowDepth_ == 0)
                s.para.inTable = true;
            return;
        case Kw::CellRight: {
            RowDefinition& row = currentRow();
            if (row.cellRight.size() < DocumentBuilder::kMaxColumns) {
                // Past kMaxColumns the boundary is dropped. Boundaries are clamped to -31680
                // through 63360 twips.
                row.cellRight.append(std::clamp(token.param, -kMaxTwips, 2 * kMaxTwips));
                // The pending shading belongs to the cell whose \cellx follows it.
                row.cellBackground.append(row.pendingBackground);
            }
            // Shading is cleared after every \cellx, kept or dropped, so it never carries over to
            // the next cell.
            row.pendingBackground = QColor();
            borderContext_ = false;
            return;
        }
        case Kw::CellBackground:
            // An index outside the colour table leaves the pending shading unchanged.
            if (token.param >= 0 && token.param < colors_.size())
                currentRow().pendingBackground = colors_.at(token.param);
            return;
        case Kw::RowGap:
            // The gap is clamped to 0 through 1440 twips.
            currentRow().gap = std::clamp(token.param, 0, 1440);
            return;
        case Kw::RowLeft:
            currentRow().left = twips(token);
            return;
        case Kw::CellBorder:
        case Kw::RowBorder:
            borderContext_ = true;
            return;
        case Kw::BorderStyle:
            // A style word marks the row as bordered only after a cell or row border word. \pard,
            // \trowd and \cellx end that context.
            if (borderContext_)
                currentRow().borders = true;
            return;
        default:
            return;
    }
}

}  // namespace qx::rtf
