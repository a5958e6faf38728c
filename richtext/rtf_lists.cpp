/*
 * Turns both RTF numbering forms into ListPlan values, each holding a QTextList format and a key
 * that decides which paragraphs share one list. numberingPlan resolves \pn numbering directly from
 * a Numbering. ListTable is filled while the reader walks the list and override tables: each begin
 * call appends an entry, and the set calls fill the entry begun last. resolve later goes from an
 * \ls index to its override, from there to the list with the override's id, and then to the
 * requested level. A plan stays invalid whenever Qt cannot draw the same bullet or number, so the
 * caller keeps the shown text.
 */
#include "richtext/rtf_lists.h"

#include "richtext/rtf_picture.h"

#include <algorithm>

namespace qx::rtf {

namespace {

// The deepest indent a list gets: \pn indents are clamped to it, and list levels from 8 up all
// share it.
constexpr int kMaxListIndent = 9;

// \levelnfc values Qt can count in.
QTextListFormat::Style styleOfNumberFormat(int format) {
    switch (format) {
        case 0:
            return QTextListFormat::ListDecimal;
        case 1:
            return QTextListFormat::ListUpperRoman;
        case 2:
            return QTextListFormat::ListLowerRoman;
        case 3:
            return QTextListFormat::ListUpperAlpha;
        case 4:
            return QTextListFormat::ListLowerAlpha;
        default:
            return QTextListFormat::ListStyleUndefined;
    }
}

constexpr int kBulletFormat = 23;  // \levelnfc23

}  // namespace

// Callers pass only the first shown character; a character not listed here gives
// ListStyleUndefined, so the paragraph keeps its text.
QTextListFormat::Style bulletStyleOf(QChar bullet) {
    switch (bullet.unicode()) {
        case 0x2022:  // bullet
        case 0x00B7:  // middle dot: the Symbol bullet read as Windows-1252
        case 0xF0B7:  // the Symbol bullet as Word writes it with \u
        case 0x25CF:  // black circle
        case 0xF06C:  // Wingdings black circle
        case 0x2219:
            return QTextListFormat::ListDisc;
        case u'o':    // the Courier New "o" Word uses for hollow bullets
        case 0x25CB:  // white circle
        case 0xF06F:
            return QTextListFormat::ListCircle;
        case 0x25AA:  // small black square
        case 0x25A0:  // black square
        case 0xF0A7:  // Wingdings square as Word writes it with \u
        case 0x00A7:  // the Wingdings square read as Windows-1252
        case 0xF06E:
            return QTextListFormat::ListSquare;
        default:
            return QTextListFormat::ListStyleUndefined;
    }
}

ListPlan numberingPlan(const Numbering& numbering, double indentWidth) {
    ListPlan plan;
    // Indent 1 is used when no indent or no step is known. Example, with 15 twips per pixel: 720
    // twips are 48 px, which is 1 step of 40 px or 2 steps of 24 px.
    int indent = 1;
    if (numbering.indentTwips > 0 && indentWidth > 0) {
        indent = std::clamp(qRound(numbering.indentTwips / kTwipsPerPixel / indentWidth), 1,
                            kMaxListIndent);
    }
    if (numbering.kind == Numbering::Kind::Bullet) {
        // An empty \pntxtb still asks for a bullet and gets a disc.
        const QString bullet = numbering.textBefore.trimmed();
        const QTextListFormat::Style style =
            bullet.isEmpty() ? QTextListFormat::ListDisc : bulletStyleOf(bullet.at(0));
        if (style == QTextListFormat::ListStyleUndefined)
            return plan;
        plan.format.setStyle(style);
        // Paragraphs with the same bullet style and indent share one QTextList.
        plan.key = QStringLiteral("pn-bullet:%1:%2").arg(int(style)).arg(indent);
    } else if (numbering.kind == Numbering::Kind::Numbered) {
        plan.format.setStyle(numbering.style);
        plan.format.setNumberPrefix(numbering.textBefore);
        plan.format.setNumberSuffix(numbering.textAfter);
        plan.numbered = true;
        // The prefix and suffix fill %3 and %4, so "1." and "(1)" numbering count separately.
        plan.key = QStringLiteral("pn-number:%1:%2:%3:%4")
                       .arg(int(numbering.style))
                       .arg(indent)
                       .arg(numbering.textBefore, numbering.textAfter);
    } else {
        // Kind::None and Kind::Continue both give an invalid plan here.
        return plan;
    }
    plan.format.setIndent(indent);
    plan.valid = true;
    return plan;
}

// Later setListId and beginLevel calls fill this new list, until an override begins.
void ListTable::beginList() {
    lists_.emplace_back();
    inList_ = true;
    inOverride_ = false;
}

// \listid occurs both in lists and in overrides; the two flags send it to the group begun last.
// Before any begin call the id is dropped.
void ListTable::setListId(int id) {
    if (inOverride_ && !overrides_.empty())
        overrides_.back().listId = id;
    else if (inList_ && !lists_.empty())
        lists_.back().id = id;
}

// With no list begun, the level is dropped.
void ListTable::beginLevel() {
    if (!lists_.empty())
        lists_.back().levels.emplace_back();
}

void ListTable::setLevelNumberFormat(int format) {
    if (!lists_.empty() && !lists_.back().levels.empty())
        lists_.back().levels.back().numberFormat = format;
}

void ListTable::setLevelText(const QString& text) {
    if (!lists_.empty() && !lists_.back().levels.empty())
        lists_.back().levels.back().text = text;
}

void ListTable::beginOverride() {
    overrides_.emplace_back();
    inOverride_ = true;
    inList_ = false;
}

void ListTable::setOverrideIndex(int ls) {
    if (inOverride_ && !overrides_.empty())
        overrides_.back().ls = ls;
}

void ListTable::setOverrideListId(int id) {
    if (inOverride_ && !overrides_.empty())
        overrides_.back().listId = id;
}

// The first override with this \ls wins, then the first list with its id; later duplicates are
// never reached.
ListPlan ListTable::resolve(int ls, int level) const {
    ListPlan plan;
    const auto over = std::find_if(overrides_.begin(), overrides_.end(),
                                   [ls](const Override& o) { return o.ls == ls; });
    if (over == overrides_.end())
        return plan;
    const auto list = std::find_if(lists_.begin(), lists_.end(),
                                   [id = over->listId](const List& l) { return l.id == id; });
    if (list == lists_.end() || level < 0 || level >= int(list->levels.size()))
        return plan;
    const Level& def = list->levels[std::size_t(level)];
    // \leveltext: the first character is the length, then the text in which the
    // characters 0..8 stand for the numbers of levels 1..9.
    const int length = def.text.isEmpty() ? 0 : def.text.at(0).unicode();
    // A length beyond the stored text takes only what is there; an empty text gives an empty body.
    const QString body = def.text.mid(1, length);
    if (def.numberFormat == kBulletFormat) {
        const QString bullet = body.trimmed();
        // A bullet level has to show exactly one character once spaces are trimmed.
        if (bullet.size() != 1)
            return plan;
        const QTextListFormat::Style style = bulletStyleOf(bullet.at(0));
        if (style == QTextListFormat::ListStyleUndefined)
            return plan;
        plan.format.setStyle(style);
    } else {
        const QTextListFormat::Style style = styleOfNumberFormat(def.numberFormat);
        if (style == QTextListFormat::ListStyleUndefined)
            return plan;
        qsizetype placeholder = -1;
        // Characters below 9 are placeholders. The body may hold only one, and it must be the
        // paragraph's own level. Example: at level 0, placeholder 0 followed by "." gives prefix
        // "" and suffix "."; a body with placeholder 0, ".", placeholder 1 fails at the second
        // placeholder.
        for (qsizetype i = 0; i < body.size(); ++i) {
            if (body.at(i).unicode() < 9) {
                // Qt counts one level only: "1.2." style numbers stay as text.
                if (placeholder >= 0 || body.at(i).unicode() != level)
                    return plan;
                placeholder = i;
            }
        }
        // A body without a placeholder shows fixed text, which Qt cannot produce by counting.
        if (placeholder < 0)
            return plan;
        plan.format.setStyle(style);
        plan.format.setNumberPrefix(body.left(placeholder));
        plan.format.setNumberSuffix(body.mid(placeholder + 1));
        plan.numbered = true;
    }
    // Level 0 gets indent 1, and levels from 8 up get 9.
    plan.format.setIndent(std::min(level + 1, kMaxListIndent));
    // Keyed by \ls and level, so every paragraph on that level of one override continues the same
    // QTextList.
    plan.key = QStringLiteral("ls:%1:%2").arg(ls).arg(level);
    plan.valid = true;
    return plan;
}

}  // namespace qx::rtf
