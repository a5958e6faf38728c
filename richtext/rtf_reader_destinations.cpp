// Control words that open destinations, and those that act inside the font, colour,
// list and numbering tables and in pictures.

#include "richtext/rtf_reader_impl.h"

#include <algorithm>

namespace qx::rtf {

namespace {

constexpr int kMaxTwips = 31680;            // 22 inches
constexpr int kMaxPictureValue = 10000000;  // picture sizes and scales

// A missing parameter gives 0, a negative one 0, and values above ten million are capped.
int pictureValue(const Token& t) {
    return t.hasParam ? std::clamp(t.param, 0, kMaxPictureValue) : 0;
}

// Destinations that only change how the text of their group is read, without a
// state of their own: kept even where the group stack is too deep to follow.
bool keepsBodyText(Kw kw) {
    return kw == Kw::ShapePicture || kw == Kw::FieldResult || kw == Kw::ObjectResult ||
           kw == Kw::UnicodeText || kw == Kw::NestedTableProperties || kw == Kw::Shape ||
           kw == Kw::ShapeText || kw == Kw::ShapeResult;
}

}  // namespace

// A destination that this switch does not take, or finds out of place, is skipped whole by the
// call at the end, so its text never reaches the document. While groups overflow, only the words
// in keepsBodyText go on being read, in the deepest followed state.
void Reader::onDestination(Kw kw) {
    if (overflowDepth_ > 0) {
        if (!keepsBodyText(kw))
            skipCurrentGroup();
        return;
    }
    GroupState& s = state();
    const Destination current = s.destination;
    // own marks the group as owning its destination, so its closing brace leads to endDestination;
    // destinations set without own only change how the group's text is read.
    const auto own = [&s](Destination d) {
        s.destination = d;
        s.ownsDestination = true;
    };
    const bool inBody = isBodyText(current);
    switch (kw) {
        case Kw::FontTable:
            own(Destination::FontTable);
            // Entries come with \f words; no font is current until the first one.
            fontInTable_ = -1;
            return;
        case Kw::ColorTable:
            own(Destination::ColorTable);
            // A second colour table replaces the first.
            colors_.clear();
            red_ = green_ = blue_ = 0;
            colorGiven_ = false;
            return;
        case Kw::Picture:
            // A \pict outside body text is skipped.
            if (!inBody)
                break;
            own(Destination::Picture);
            // Each picture starts from the defaults: kind Unknown, scales of 100.
            picture_ = PictureData();
            return;
        case Kw::ShapePicture:
            return;  // \shppict: the picture inside is the one to show
        case Kw::Field:
            if (!inBody)
                break;
            own(Destination::Field);
            // One record per field, popped when the field group closes.
            fields_.emplace_back();
            return;
        case Kw::FieldInstruction:
            if (current != Destination::Field || fields_.empty())
                break;
            own(Destination::FieldInstruction);
            return;
        case Kw::FieldResult:
            // The field's group turns into body text carrying the target worked out when the
            // instruction ended; clearing formatValid makes the next format pick up the anchor.
            if (current == Destination::Field && !fields_.empty()) {
                s.destination = Destination::Body;
                s.chars.href = fields_.back().href;
                s.chars.formatValid = false;
            }
            return;
        case Kw::Object:
            if (!inBody)
                break;
            if (object_) {
                s.destination = Destination::Drop;  // an object in an object: its result only
                return;
            }
            own(Destination::Object);  // only \result inside is shown
            // Starts the object's state empty, with nothing shown yet.
            object_ = ObjectState();
            return;
        case Kw::ObjectClass:
            if (current != Destination::Object)
                break;
            own(Destination::ObjectClass);
            return;
        case Kw::UnicodeAlternative:
            if (!inBody)
                break;
            s.destination = Destination::Drop;  // only \ud inside is shown
            return;
        case Kw::ObjectResult:
        case Kw::UnicodeText:
            if (current == Destination::Drop || current == Destination::Object)
                s.destination = Destination::Body;
            return;
        case Kw::NumberingText:
        case Kw::ListText:
            if (!inBody)
                break;
            // \pntext and \listtext both fill the list text, which the builder gets when the group
            // ends.
            own(Destination::ListText);
            listText_.clear();
            listTextFormat_ = QTextCharFormat();
            return;
        case Kw::Numbering:
            if (!inBody)
                break;
            own(Destination::Numbering);
            // numbering_ gathers the \pn words until the group ends, and is then stored in the
            // paragraph state.
            numbering_ = Numbering();
            return;
        case Kw::NumberingTextBefore:
        case Kw::NumberingTextAfter:
            if (current != Destination::Numbering)
                break;
            // Not owned, so the text stays in numbering_ and leaves with the enclosing \pn group.
            s.destination = kw == Kw::NumberingTextBefore ? Destination::NumberingTextBefore
                                                          : Destination::NumberingTextAfter;
            return;
        case Kw::ListTable:
            if (!inBody)
                break;
            s.destination = Destination::ListTable;
            return;
        case Kw::List:
            if (current != Destination::ListTable)
                break;
            s.destination = Destination::List;
            // lists_ is told as each list, level and override opens; the words handled by
            // onListWord come after.
            lists_.beginList();
            return;
        case Kw::ListLevel:
            if (current != Destination::List)
                break;
            s.destination = Destination::ListLevel;
            lists_.beginLevel();
            return;
        case Kw::LevelText:
            if (current != Destination::ListLevel)
                break;
            own(Destination::LevelText);
            levelText_.clear();
            return;
        case Kw::ListOverrideTable:
            if (!inBody)
                break;
            s.destination = Destination::ListOverrideTable;
            return;
        case Kw::ListOverride:
            if (current != Destination::ListOverrideTable)
                break;
            s.destination = Destination::ListOverride;
            lists_.beginOverride();
            return;
        case Kw::NestedTableProperties:
            s.nestedRowProperties = true;
            return;
        case Kw::Shape:
            // Each shape starts with its text box not shown, which decides below whether \shprslt
            // is read.
            shapeTextShown_ = false;
            return;
        case Kw::ShapeInstructions:
            // Shape properties; only a text box's text (\shptxt) inside is shown.
            if (!inBody)
                break;
            s.destination = Destination::Drop;
            return;
        case Kw::ShapeText:
            // Only a \shptxt inside dropped shape instructions turns back into body text.
            if (current == Destination::Drop) {
                s.destination = Destination::Body;
                shapeTextShown_ = true;
            }
            return;
        case Kw::ShapeResult:
            // What older readers show instead of the shape: wanted unless the text
            // box itself was shown.
            if (!shapeTextShown_)
                return;
            break;
        default:
            break;
    }
    skipCurrentGroup();  // a destination out of place, or one we never show
}

void Reader::onFontTableWord(Kw kw, const Token& token) {
    // Looked up before the switch; the \f branch returns before the iterator would be used.
    const auto entry = fonts_.find(fontInTable_);
    switch (kw) {
        case Kw::Font:
            endFontName();
            fontInTable_ = token.param;
            // Starts a fresh entry, replacing any earlier font of the same number; the previous
            // name was closed just before.
            fonts_.insert(fontInTable_, FontEntry());
            cachedDecoder_ = nullptr;
            return;
        case Kw::FontCharset:
            // A \fcharset before any \f belongs to no font.
            if (entry != fonts_.end())
                entry->charset = token.param;
            // The charset decides the code page, so the cached decoder is dropped.
            cachedDecoder_ = nullptr;
            return;
        default:
            break;
    }
    if (entry == fonts_.end())
        return;
    switch (kw) {
        case Kw::FontFamilyRoman:
            entry->hint = QFont::Serif;
            break;
        case Kw::FontFamilySwiss:
            entry->hint = QFont::SansSerif;
            break;
        case Kw::FontFamilyModern:
            entry->hint = QFont::TypeWriter;
            break;
        case Kw::FontFamilyScript:
            entry->hint = QFont::Cursive;
            break;
        case Kw::FontFamilyDecor:
            entry->hint = QFont::Decorative;
            break;
        case Kw::FontFamilyNil:
        case Kw::FontFamilyTech:
            // \fnil and \ftech leave no style hint, which buildFormat then does not set.
            entry->hint = QFont::AnyStyle;
            break;
        default:
            break;
    }
}

void Reader::onColorTableWord(Kw kw, const Token& token) {
    // Components are clamped to 0..255: \red300 gives 255.
    const int value = std::clamp(token.param, 0, 255);
    switch (kw) {
        case Kw::Red:
            red_ = value;
            break;
        case Kw::Green:
            green_ = value;
            break;
        case Kw::Blue:
            blue_ = value;
            break;
        default:
            return;
    }
    // Only a colour word marks the entry as given; other words leave the pending entry as it is.
    colorGiven_ = true;
}

void Reader::onPictureWord(Kw kw, const Token& token) {
    PictureData& p = picture_;
    switch (kw) {
        // When several kind words appear, the last one wins.
        case Kw::PngBlip:
            p.kind = PictureKind::Png;
            break;
        case Kw::JpegBlip:
            p.kind = PictureKind::Jpeg;
            break;
        case Kw::DibBitmap:
            p.kind = PictureKind::Dib;
            break;
        case Kw::DeviceBitmap:
            p.kind = PictureKind::DeviceBitmap;
            break;
        case Kw::WindowsMetafile:
            p.kind = PictureKind::WindowsMetafile;
            break;
        case Kw::EnhancedMetafile:
            p.kind = PictureKind::EnhancedMetafile;
            break;
        case Kw::MacPict:
            p.kind = PictureKind::MacPict;
            break;
        case Kw::Os2Metafile:
            p.kind = PictureKind::Os2Metafile;
            break;
        case Kw::PicWidth:
            // Sizes, scales and bitmap values all go through pictureValue, so none is negative or
            // above ten million.
            p.width = pictureValue(token);
            break;
        case Kw::PicHeight:
            p.height = pictureValue(token);
            break;
        case Kw::PicGoalWidth:
            p.goalWidth = pictureValue(token);
            break;
        case Kw::PicGoalHeight:
            p.goalHeight = pictureValue(token);
            break;
        case Kw::PicScaleX:
            p.scaleX = pictureValue(token);
            break;
        case Kw::PicScaleY:
            p.scaleY = pictureValue(token);
            break;
        case Kw::BitmapBitsPerPixel:
            p.bitsPerPixel = pictureValue(token);
            break;
        case Kw::BitmapWidthBytes:
            p.widthBytes = pictureValue(token);
            break;
        default:
            break;
    }
}

void Reader::onListWord(Kw kw, const Token& token) {
    const Destination d = state().destination;
    switch (kw) {
        // \listid applies wherever it appears in the list tables; the level format and override
        // index apply only in their own groups.
        case Kw::ListId:
            lists_.setListId(token.param);
            break;
        case Kw::LevelNumberFormat:
            if (d == Destination::ListLevel)
                lists_.setLevelNumberFormat(token.param);
            break;
        case Kw::ListOverrideIndex:
            if (d == Destination::ListOverride)
                lists_.setOverrideIndex(token.param);
            break;
        default:
            break;
    }
}

void Reader::onNumberingWord(Kw kw, const Token& token) {
    Numbering& n = numbering_;
    switch (kw) {
        // When several kind words appear, the last one decides between bullet, numbered and
        // continued.
        case Kw::NumberingBullet:
            n.kind = Numbering::Kind::Bullet;
            break;
        case Kw::NumberingBody:
        case Kw::NumberingLevel:
            n.kind = Numbering::Kind::Numbered;
            break;
        case Kw::NumberingContinue:
            n.kind = Numbering::Kind::Continue;
            break;
        case Kw::NumberingDecimal:
            n.style = QTextListFormat::ListDecimal;
            break;
        case Kw::NumberingUpperLetter:
            n.style = QTextListFormat::ListUpperAlpha;
            break;
        case Kw::NumberingLowerLetter:
            n.style = QTextListFormat::ListLowerAlpha;
            break;
        case Kw::NumberingUpperRoman:
            n.style = QTextListFormat::ListUpperRoman;
            break;
        case Kw::NumberingLowerRoman:
            n.style = QTextListFormat::ListLowerRoman;
            break;
        case Kw::NumberingFont:
            n.font = token.param;
            break;
        case Kw::NumberingIndent:
            // \pnindent is kept between 0 and 22 inches.
            n.indentTwips = std::clamp(token.param, 0, kMaxTwips);
            break;
        default:
            break;  // \pnstart: the shown text (\pntext) tells whether Qt's count fits
    }
}

}  // namespace qx::rtf
