/*
 * Drives the reading of RTF into a QTextDocument: readRtf clears the document, picks the code
 * pages and runs a Reader inside one edit block with undo switched off. The Reader pulls tokens
 * from its tokenizer and keeps a stack of group states; each brace copies the enclosing state, and
 * a group that opened a destination hands it to endDestination when it closes. Text bytes are
 * decoded through a decoder chosen by the current font's charset, then routed by the group's
 * destination into the builder, the font and colour tables, field instructions, list texts or
 * picture data. Character and paragraph states become Qt formats on demand, with the character
 * format cached in the state until it changes.
 */
#include "richtext/rtf_reader.h"

#include "richtext/rtf_format.h"
#include "richtext/rtf_reader_impl.h"

#include "metafile/symbol_fonts.h"

#include "core/base/codepage.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <exception>

namespace qx {

namespace {

// Numbers the picture resource names; being global and atomic, it gives a different number to each
// name taken in this process, even between documents or threads.
std::atomic<quint64> gPictureCounter{0};

// 22 × 1440 = 31680 twips, which pixels() turns into 2112 pixels.
constexpr int kMaxTwips = 31680;          // 22 inches: larger than any page
constexpr qsizetype kMaxClassName = 256;  // \objclass: longer is damage, not a name

// Clamps to ±22 inches before dividing: 1440 twips give 96 pixels, while 50000 twips are cut to
// 31680 and give 2112.
double pixels(int twips) {
    return std::clamp(twips, -kMaxTwips, kMaxTwips) / rtf::kTwipsPerPixel;
}

}  // namespace

// Only space, tab, CR and LF may come before the signature; an empty or all-blank array gives
// false, since the empty rest does not start with "{\rtf".
bool looksLikeRtf(const QByteArray& bytes) {
    qsizetype i = 0;
    while (i < bytes.size() &&
           (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) {
        ++i;
    }
    return QByteArrayView(bytes).sliced(i).startsWith("{\\rtf");
}

bool readRtf(const QByteArray& rtf, QTextDocument* doc, const RtfReadOptions& options) {
    if (!doc)
        return false;
    // Clearing comes before the signature check, so bytes that are not RTF leave the document
    // empty.
    doc->clear();
    if (!looksLikeRtf(rtf))
        return false;
    // Any Windows code page the platform converts may be the default; pages neither the
    // core nor the platform knows fall back to the system's.
    const int system = CodePage::system().number();
    // A zero or negative option means the system page. The document keeps the requested page, but
    // the decoders' fallback is that page only when CodePage supports it, and the system's
    // otherwise.
    const int codePage = options.defaultCodePage > 0 ? options.defaultCodePage : system;
    const int fallback = CodePage::isSupported(codePage) ? codePage : system;
    // Undo is off while reading so the insertions are not recorded; the caller's setting is
    // restored afterwards.
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    {
        QTextCursor batch(doc);
        batch.beginEditBlock();  // one layout pass at the end, not one per insertion
        // A std::exception stops the reader partway, but the edit block opened above is still
        // ended below either way.
        try {
            rtf::Reader reader(rtf, doc, codePage, fallback);
            reader.run();
        } catch (const std::exception&) {
            // Out of memory on a huge file: the document keeps what was read.
        }
        batch.endEditBlock();
    }
    doc->setUndoRedoEnabled(undo);
    // The freshly read content counts as the document's starting point, not as an unsaved edit.
    doc->setModified(false);
    return true;
}

namespace rtf {

// With \intbl and nestLevel 0 the depth is 1, with nestLevel 3 it is 3; any depth above the
// builder's maximum is capped to it.
int ParaState::tableDepth() const {
    const int depth = std::max(inTable ? 1 : 0, nestLevel);
    return std::min(depth, DocumentBuilder::kMaxTableDepth);
}

// The tokenizer reads a view of input_'s bytes, so input_ has to be set up before it and live as
// long as the reader.
Reader::Reader(const QByteArray& rtf, QTextDocument* document, int defaultCodePage,
               int fallbackCodePage)
    : input_(rtf),
      tokenizer_(std::string_view(input_.constData(), std::size_t(input_.size()))),
      document_(document),
      builder_(document),
      documentCodePage_(defaultCodePage),
      decoders_(fallbackCodePage) {
    // Hands the builder pointers to the reader's top-level and nested row definitions.
    builder_.setRowDefinitions(&topRow_, &nestedRow_);
    stack_.reserve(64);
}

void Reader::run() {
    // The bottom state lies outside every brace and is never popped; the document group starts as
    // a copy of it.
    stack_.emplace_back();
    while (!done_) {
        const Token token = tokenizer_.next();
        switch (token.type) {
            case TokenType::End:
                done_ = true;
                break;
            case TokenType::GroupStart:
                openGroup();
                break;
            case TokenType::GroupEnd:
                closeGroup();
                break;
            case TokenType::ControlWord:
                // Stack size 1 means no brace is open: words, symbols, hex bytes and text there
                // are ignored.
                if (stack_.size() > 1)
                    onWord(token);
                break;
            case TokenType::ControlSymbol:
                if (stack_.size() > 1)
                    onSymbol(token.symbol);
                break;
            case TokenType::HexByte:
                if (stack_.size() > 1)
                    onHexByte(token.byte);
                break;
            case TokenType::Text:
                if (stack_.size() > 1)
                    onText(token.text);
                break;
        }
    }
    if (stack_.size() > 1)  // the input ended inside the document group
        finishDocument(stack_.back());
}

// ---------------------------------------------------------------------------- groups

void Reader::openGroup() {
    skipCount_ = 0;
    ignorableNext_ = false;
    decoders_.resetPending();
    // Past kMaxGroupDepth, groups are only counted: their content is read in the deepest followed
    // group's state, and their closing braces use up the count before any real state is popped.
    if (stack_.size() > kMaxGroupDepth) {
        ++overflowDepth_;
        return;
    }
    // The new group starts as a copy of the enclosing state but does not own its destination, so
    // closing it will not end the parent's table, field or picture.
    stack_.push_back(stack_.back());
    stack_.back().ownsDestination = false;
}

void Reader::closeGroup() {
    skipCount_ = 0;
    ignorableNext_ = false;
    decoders_.resetPending();
    // Overflow groups opened last, so their braces are matched first.
    if (overflowDepth_ > 0) {
        --overflowDepth_;
        return;
    }
    if (stack_.size() <= 1)
        return;  // a closing brace outside the document
    // The state is moved off the stack before endDestination runs, so that call sees the ended
    // group's data while the enclosing group is on top.
    GroupState ended = std::move(stack_.back());
    stack_.pop_back();
    // done_ makes run stop at once, so bytes after the document's closing brace are never read.
    if (stack_.size() == 1) {  // the document group: what follows it is not RTF
        finishDocument(ended);
        done_ = true;
        return;
    }
    if (ended.ownsDestination)
        endDestination(ended);
}

// Drops the rest of the current group at the tokenizer level and pops its state here, ending any
// destination it owned; inside overflow only the count goes down.
void Reader::skipCurrentGroup() {
    if (overflowDepth_ > 0) {
        tokenizer_.skipGroup();
        --overflowDepth_;
        return;
    }
    // Entry 0 is the space outside the braces and entry 1 the document group; neither is ever
    // skipped.
    if (stack_.size() <= 2)
        return;  // never the document group itself
    tokenizer_.skipGroup();
    GroupState ended = std::move(stack_.back());
    stack_.pop_back();
    skipCount_ = 0;
    if (ended.ownsDestination)
        endDestination(ended);
}

// Runs after the ended group has been popped; it moves what the destination gathered (fonts,
// picture, object, field, list text) into the document or the enclosing state.
void Reader::endDestination(const GroupState& ended) {
    switch (ended.destination) {
        case Destination::FontTable:
            // The last font name may lack its ';', so it is finished here; the cached decoder is
            // dropped because fonts and charsets may have changed.
            endFontName();
            fontInTable_ = -1;
            cachedDecoder_ = nullptr;
            break;
        case Destination::Picture:
            // The picture goes in only when its group sat in body text and was not hidden;
            // otherwise picture_ keeps the data until the next \pict resets it.
            if (isBodyText(state().destination) && !ended.chars.hidden)
                insertPicture(ended);
            break;
        case Destination::Object:
            // An object whose result showed nothing stands as a box with its class name.
            if (object_ && !object_->shown && isBodyText(state().destination) &&
                !ended.chars.hidden) {
                PictureData box;
                // The object's size in twips becomes the display size of the placeholder.
                box.goalWidth = object_->widthTwips;
                box.goalHeight = object_->heightTwips;
                insertImage(ended, objectPlaceholder(box, object_->className.trimmed()));
            }
            // Cleared in every case, so a later \object starts fresh and deliver stops marking
            // this one as shown.
            object_.reset();
            break;
        case Destination::Field:
            if (!fields_.empty())
                fields_.pop_back();
            break;
        case Destination::FieldInstruction:
            if (!fields_.empty())
                fields_.back().href = hyperlinkTarget(fields_.back().instruction);
            break;
        case Destination::ListText:
            builder_.setListText(listText_, listTextFormat_);
            break;
        case Destination::Numbering:
            // The \pn settings go into the paragraph state of the enclosing group, where listPlan
            // reads them.
            state().para.numbering = numbering_;
            break;
        case Destination::LevelText:
            lists_.setLevelText(levelText_);
            break;
        default:
            break;
    }
}

void Reader::finishDocument(const GroupState& last) {
    // paragraphProps takes a mutable state so it can cache the character format, so it works on a
    // copy of the const state.
    GroupState copy = last;
    builder_.finish(paragraphProps(copy));
}

// ------------------------------------------------------------------------------ text

ByteDecoder& Reader::fontDecoder(int font) {
    int codePage = 0;
    QString name;
    const auto it = fonts_.constFind(font);
    if (it != fonts_.constEnd()) {
        // Charset 1, a missing charset (negative) and a charset for which codePageOfCharset gives
        // 0 all fall back to the document code page.
        if (it->charset >= 0 && it->charset != 1)  // 1: the system's default charset
            codePage = codePageOfCharset(it->charset);
        name = it->family;
    }
    return decoders_.get(codePage ? codePage : documentCodePage_, name);
}

ByteDecoder& Reader::decoder() {
    // Text without an \f uses the document's default font.
    int font = state().chars.font >= 0 ? state().chars.font : defaultFont_;
    const Destination d = state().destination;
    if ((d == Destination::NumberingTextBefore || d == Destination::NumberingTextAfter) &&
        numbering_.font >= 0) {
        font = numbering_.font;  // the number's text is in the \pnf font
    }
    // A decoder is looked up again only when the font changes or when the font table has cleared
    // cachedDecoder_.
    if (font != cachedFont_ || !cachedDecoder_) {
        cachedFont_ = font;
        cachedDecoder_ = &fontDecoder(font);
    }
    return *cachedDecoder_;
}

void Reader::decodeInto(std::string_view bytes, QString& out) {
    out.clear();
    ByteDecoder& d = decoder();
    // When the decoder maps bytes below 0x80 to the same characters, those bytes are appended
    // directly without calling it; higher bytes always go through the decoder.
    const bool ascii = d.asciiIsIdentity();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes below 0x20 other than tab are dropped, line ends in the file included, since RTF
        // marks breaks with control words.
        if (b < 0x20 && b != '\t')
            continue;  // control bytes in the file are not text
        if (ascii && b < 0x80)
            out += QLatin1Char(c);
        else
            d.append(b, out);
    }
}

void Reader::onText(std::string_view bytes) {
    if (skipCount_ > 0) {
        const std::size_t n = std::min<std::size_t>(std::size_t(skipCount_), bytes.size());
        bytes.remove_prefix(n);
        skipCount_ -= int(n);
        if (bytes.empty())
            return;
    }
    switch (state().destination) {
        case Destination::Picture:
            // Picture text is hex digits, gathered until the group ends.
            picture_.appendHex(bytes);
            return;
        case Destination::ColorTable:
            // Each ';' closes one entry, and all other characters are ignored; an entry without
            // \red, \green or \blue becomes an invalid QColor, which buildFormat treats as no
            // colour.
            for (const char c : bytes) {
                if (c != ';')
                    continue;
                colors_.append(colorGiven_ ? QColor(red_, green_, blue_) : QColor());
                red_ = green_ = blue_ = 0;
                colorGiven_ = false;
            }
            return;
        case Destination::FontTable:
            fontNameText(bytes);
            return;
        // These destinations take their content from control words only, so their text is dropped.
        case Destination::Drop:
        case Destination::Object:
        case Destination::Numbering:
        case Destination::ListTable:
        case Destination::List:
        case Destination::ListLevel:
        case Destination::ListOverrideTable:
        case Destination::ListOverride:
            return;
        default:
            decodeInto(bytes, scratch_);
            deliver(scratch_);
            return;
    }
}

void Reader::onHexByte(unsigned char byte) {
    if (skipCount_ > 0) {
        --skipCount_;
        return;
    }
    const Destination d = state().destination;
    // In \leveltext, bytes below 0x20 are kept as characters of that value, before the
    // control-byte filter below would drop them.
    if (d == Destination::LevelText && byte < 0x20) {
        levelText_ += QChar(char16_t(byte));  // the level number placeholders
        return;
    }
    if (byte < 0x20 && byte != '\t')
        return;
    if (d == Destination::FontTable) {
        // Font-name bytes are decoded in the charset of the font being defined, not of the current
        // text font, and only until the name's ';'.
        if (fonts_.contains(fontInTable_) && !fonts_[fontInTable_].nameDone)
            fontDecoder(fontInTable_).append(byte, fonts_[fontInTable_].name);
        return;
    }
    scratch_.clear();
    decoder().append(byte, scratch_);
    deliver(scratch_);
}

void Reader::onSymbol(char symbol) {
    if (skipCount_ > 0) {
        --skipCount_;
        return;
    }
    switch (symbol) {
        case '*':
            // Cleared again by the next brace of either kind.
            ignorableNext_ = true;
            return;
        case '\\':
        case '{':
        case '}':
            // An escaped backslash or brace is literal text.
            deliverChar(char16_t(symbol));
            return;
        // \~ becomes a non-breaking space, \- an optional hyphen and \_ a non-breaking hyphen.
        case '~':
            deliverChar(u'\u00A0');
            return;
        case '-':
            deliverChar(u'\u00AD');
            return;
        case '_':
            deliverChar(u'\u2011');
            return;
        case '\n':  // a backslash before a line end is a paragraph mark
            if (isBodyText(state().destination))
                builder_.endParagraph(paragraphProps(state()));
            return;
        default:
            return;  // \| \: and malformed \' carry nothing we show
    }
}

void Reader::deliverChar(char16_t ch) {
    const QChar c(ch);
    // The view points at a local character, so deliver must use it before returning, which it does
    // by appending.
    deliver(QStringView(&c, 1));
}

void Reader::deliver(QStringView text) {
    GroupState& s = state();
    switch (s.destination) {
        case Destination::Body:
        case Destination::Field:
            // Hidden text is dropped; visible text inside an object marks the object as shown, so
            // it gets no placeholder when it ends.
            if (!s.chars.hidden) {
                builder_.appendText(text, formatOf(s.chars), s.para.tableDepth());
                if (object_)
                    object_->shown = true;
            }
            return;
        case Destination::ObjectClass:
            // The length is checked before each append, so the class name stops growing once it
            // holds kMaxClassName characters.
            if (object_ && object_->className.size() < kMaxClassName)
                object_->className += text;
            return;
        case Destination::FieldInstruction:
            if (!fields_.empty())
                fields_.back().instruction += text;
            return;
        case Destination::ListText:
            listText_ += text;
            // The format of the last run stands for the whole list text.
            listTextFormat_ = formatOf(s.chars);
            return;
        case Destination::NumberingTextBefore:
            numbering_.textBefore += text;
            return;
        case Destination::NumberingTextAfter:
            numbering_.textAfter += text;
            return;
        case Destination::LevelText:
            levelText_ += text;
            return;
        case Destination::FontTable:
            if (fonts_.contains(fontInTable_) && !fonts_[fontInTable_].nameDone)
                fonts_[fontInTable_].name += text;
            return;
        default:
            return;
    }
}

void Reader::fontNameText(std::string_view bytes) {
    for (const char c : bytes) {
        // ';' ends the current name; the name is then marked done, so further characters up to the
        // next \f are skipped.
        if (c == ';') {
            endFontName();
            continue;
        }
        const auto it = fonts_.find(fontInTable_);
        if (it == fonts_.end() || it->nameDone)
            continue;
        const auto b = static_cast<unsigned char>(c);
        // ASCII goes in directly, and higher bytes go through the decoder of the font being
        // defined.
        if (b < 0x80)
            it->name += QLatin1Char(c);
        else
            fontDecoder(fontInTable_).append(b, it->name);
    }
}

void Reader::endFontName() {
    const auto it = fonts_.find(fontInTable_);
    if (it == fonts_.end() || it->nameDone)
        return;
    it->nameDone = true;
    // The family comes from the name through baseFontName; the decoder cache is dropped because
    // fontDecoder looks up the family.
    it->family = baseFontName(it->name);
    cachedDecoder_ = nullptr;
}

void Reader::insertPicture(const GroupState& group) {
    // metafilePixels_ is one budget shared by every picture of the document, and decodePicture
    // reduces it for each metafile it draws.
    DecodedPicture picture = decodePicture(picture_, &metafilePixels_);
    if (object_) {
        // The object's result: a picture that cannot be drawn names the object's class.
        if (picture.placeholder && !object_->className.trimmed().isEmpty())
            picture = objectPlaceholder(picture_, object_->className.trimmed());
        object_->shown = true;
    }
    // Releases the picture's bytes once they are decoded.
    picture_ = PictureData();
    insertImage(group, picture);
}

void Reader::insertImage(const GroupState& group, const DecodedPicture& picture) {
    // A byte resource that starts with FF D8 (the JPEG start marker) is named .jpeg, and any other
    // byte resource or image is named .png; with the counter at 7 the name ends in ":7.jpeg".
    const bool jpeg = picture.resource.userType() == QMetaType::QByteArray &&
                      picture.resource.toByteArray().startsWith("\xFF\xD8");
    const QString name = QStringLiteral("%1:%2.%3")
                             .arg(QLatin1String(kRtfPictureScheme))
                             .arg(++gPictureCounter)
                             .arg(jpeg ? QLatin1String("jpeg") : QLatin1String("png"));
    // The document keeps the resource under that URL, and the image format below refers to it by
    // the same name.
    document_->addResource(QTextDocument::ImageResource, QUrl(name), picture.resource);
    QTextImageFormat format;
    // A copy is used because formatOf caches into its argument and group is const.
    CharState chars = group.chars;
    // Merging the group's character format lets the image keep its anchor and other character
    // properties.
    format.merge(formatOf(chars));
    format.setName(name);
    // The display size in pixels sets how large the image is shown, whatever its own pixel size.
    format.setWidth(picture.displaySize.width());
    format.setHeight(picture.displaySize.height());
    builder_.appendImage(format, group.para.tableDepth());
}

// --------------------------------------------------------------------------- formats

const QTextCharFormat& Reader::formatOf(CharState& chars) {
    // Built once per state; any code that changes a CharState's fields must clear formatValid, as
    // the \fldrslt handling does after setting href.
    if (!chars.formatValid) {
        chars.format = buildFormat(chars);
        chars.formatValid = true;
    }
    return chars.format;
}

QTextCharFormat Reader::buildFormat(const CharState& chars) const {
    QTextCharFormat f;
    const auto font = fonts_.constFind(chars.font >= 0 ? chars.font : defaultFont_);
    if (font != fonts_.constEnd() && !font->family.isEmpty()) {
        // Text of Symbol and Wingdings is read as the Unicode characters their glyphs
        // show; a font that has those characters draws it.
        const QStringList unicode =
            unicodeFamiliesFor(symbolFontOf(font->family, font->charset == 2));
        // symbolFontOf is given the family and whether \fcharset is 2; when unicodeFamiliesFor
        // returns nothing, the family is used as named.
        f.setFontFamilies(unicode.isEmpty() ? QStringList{font->family} : unicode);
        if (font->hint != QFont::AnyStyle)
            f.setFontStyleHint(font->hint);
    }
    // \fs counts half-points, so \fs24 gives 12 pt.
    f.setFontPointSize(chars.sizeHalfPoints / 2.0);
    if (chars.bold)
        f.setFontWeight(QFont::Bold);
    if (chars.italic)
        f.setFontItalic(true);
    if (chars.underline != QTextCharFormat::NoUnderline)
        f.setUnderlineStyle(chars.underline);
    if (chars.strike)
        f.setFontStrikeOut(true);
    if (chars.vertical != QTextCharFormat::AlignNormal)
        f.setVerticalAlignment(chars.vertical);
    if (chars.capitalization != QFont::MixedCase)
        f.setFontCapitalization(chars.capitalization);
    // Any foreground index from 0 up counts when it is in range and its colour is valid; otherwise
    // the default colour stays.
    if (chars.foreground >= 0 && chars.foreground < colors_.size() &&
        colors_.at(chars.foreground).isValid()) {
        f.setForeground(colors_.at(chars.foreground));
    }
    // Background index 0 means no background, so only indices from 1 up set one.
    if (chars.background > 0 && chars.background < colors_.size() &&
        colors_.at(chars.background).isValid()) {
        f.setBackground(colors_.at(chars.background));
    }
    if (chars.isProtected)
        f.setProperty(kRtfProtectedProperty, true);
    // A non-empty href, set by a field result, turns the run into a link.
    if (!chars.href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(chars.href);
    }
    return f;
}

ListPlan Reader::listPlan(const ParaState& para) const {
    // An \ls list override is tried first; when it is 0 or does not resolve, the \pn numbering
    // decides.
    if (para.listOverride > 0) {
        ListPlan plan = lists_.resolve(para.listOverride, para.listLevel);
        if (plan.valid)
            return plan;
    }
    return numberingPlan(para.numbering, document_->indentWidth());
}

QTextBlockFormat Reader::blockFormat(const ParaState& para, const ListPlan* list) const {
    QTextBlockFormat f;
    if (para.alignment != Qt::AlignLeft)
        f.setAlignment(para.alignment);
    // With \li720 \fi-360, left is 48 and first −24; in a list of indent 1 with an indentWidth of
    // 40, left becomes 8 and first 0.
    double left = pixels(para.leftTwips);
    double first = pixels(para.firstLineTwips);
    if (list) {
        // Qt draws the bullet in the list's indent: the text keeps its place, and the
        // hanging first line (the bullet's room) is the list's business.
        left -= list->format.indent() * document_->indentWidth();
        first = std::max(0.0, first);
    }
    // Negative margins are dropped, and a hanging first line may not reach past the left edge:
    // with left 48, a first of −60 becomes −48.
    left = std::max(0.0, left);
    first = std::max(first, -left);
    if (left > 0)
        f.setLeftMargin(left);
    if (first != 0)
        f.setTextIndent(first);
    if (para.rightTwips > 0)
        f.setRightMargin(pixels(para.rightTwips));
    if (para.spaceBeforeTwips > 0)
        f.setTopMargin(pixels(para.spaceBeforeTwips));
    if (para.spaceAfterTwips > 0)
        f.setBottomMargin(pixels(para.spaceAfterTwips));
    if (para.lineSpacing != 0) {
        if (para.lineMultiple) {
            // With \slmult1, \sl counts 240ths of single spacing: 360 gives 150%, values are
            // capped at 4800 (2000%), and exactly 100% sets nothing.
            const double percent = std::min(std::abs(para.lineSpacing), 240 * 20) * 100.0 / 240;
            if (percent != 100)
                f.setLineHeight(percent, QTextBlockFormat::ProportionalHeight);
        } else if (para.lineSpacing > 0) {
            // A positive \sl without the multiple is a minimum line height, a negative one an
            // exact height.
            f.setLineHeight(pixels(para.lineSpacing), QTextBlockFormat::MinimumHeight);
        } else {
            f.setLineHeight(pixels(-para.lineSpacing), QTextBlockFormat::FixedHeight);
        }
    }
    if (para.rightToLeft)
        f.setLayoutDirection(Qt::RightToLeft);
    if (!para.tabs.isEmpty()) {
        // RTF measures tab stops from the margin, Qt from where the line starts.
        const double lineStart =
            left + (list ? list->format.indent() * document_->indentWidth() : 0) + first;
        QList<QTextOption::Tab> tabs;
        for (QTextOption::Tab tab : para.tabs) {
            tab.position -= lineStart;
            if (tab.position > 0)
                tabs << tab;
        }
        if (!tabs.isEmpty())
            f.setTabPositions(tabs);
    }
    if (para.pageBreakBefore)
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    return f;
}

ParagraphProps Reader::paragraphProps(GroupState& group) {
    ParagraphProps props;
    // Two block formats are given: literalBlock without list adjustments, and block, which is the
    // list-adjusted one when a list plan is valid and the literal one otherwise.
    props.tableDepth = group.para.tableDepth();
    props.mark = formatOf(group.chars);
    props.list = listPlan(group.para);
    props.literalBlock = blockFormat(group.para, nullptr);
    props.block = props.list.valid ? blockFormat(group.para, &props.list) : props.literalBlock;
    return props;
}

// ---------------------------------------------------------------------------- fields

QString hyperlinkTarget(const QString& instruction) {
    // Field codes: words separated by spaces, quoted arguments with \" and \\ inside.
    QStringList words;
    // A quote that is never closed runs to the end of the instruction.
    const qsizetype n = instruction.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && instruction.at(i).isSpace()) ++i;
        if (i >= n)
            break;
        QString word;
        if (instruction.at(i) == u'"') {
            ++i;
            while (i < n && instruction.at(i) != u'"') {
                if (instruction.at(i) == u'\\' && i + 1 < n &&
                    (instruction.at(i + 1) == u'"' || instruction.at(i + 1) == u'\\')) {
                    ++i;
                }
                word += instruction.at(i++);
            }
            ++i;  // the closing quote
        } else {
            while (i < n && !instruction.at(i).isSpace()) word += instruction.at(i++);
        }
        words << word;
    }
    // Any field other than HYPERLINK gives an empty target, since compare returns nonzero when the
    // words differ.
    if (words.isEmpty() || words.first().compare(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return {};
    QString target;
    QString bookmark;
    // HYPERLINK "report.doc" \l "part2" \o "tip" gives report.doc#part2: the first plain word is
    // the target, and later plain words are ignored.
    for (qsizetype w = 1; w < words.size(); ++w) {
        const QString& word = words.at(w);
        if (word.compare(QLatin1String("\\l"), Qt::CaseInsensitive) == 0 && w + 1 < words.size()) {
            bookmark = words.at(++w);
        } else if (word.startsWith(u'\\')) {
            if (word.size() == 2 && (word.at(1) == u'o' || word.at(1) == u't'))
                ++w;  // the switch's argument: a tool tip or a target frame
        } else if (target.isEmpty()) {
            target = word;
        }
    }
    return bookmark.isEmpty() ? target : target + u'#' + bookmark;
}

}  // namespace rtf

}  // namespace qx
