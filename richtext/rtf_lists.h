#pragma once
// Bullets and numbering. RTF has two forms: the paragraph numbering of rich-edit
// controls and Word 6 (\pn ... with the shown text in \pntext), and Word's list table
// (\listtable, \listoverridetable, paragraphs with \ls and \ilvl, shown text in
// \listtext). Both become QTextList formats where Qt can draw the same bullet or
// number; otherwise the paragraph keeps the shown text as plain text.

#include <QHash>
#include <QString>
#include <QTextListFormat>

#include <vector>

namespace qx::rtf {

// What a paragraph asks for, resolved to a QTextList format.
struct ListPlan {
    bool valid = false;
    bool numbered = false;  // Qt counts the items: its text must match the shown one
    QString key;            // paragraphs with equal keys share one QTextList
    QTextListFormat format;
};

// \pn: the paragraph numbering that rich-edit controls write.
struct Numbering {
    enum class Kind { None, Bullet, Numbered, Continue };
    Kind kind = Kind::None;
    QTextListFormat::Style style = QTextListFormat::ListDecimal;
    int font = -1;  // \pnf: the font of the number text
    int indentTwips = 0;
    QString textBefore;  // \pntxtb
    QString textAfter;   // \pntxta
};

// Resolves \pn numbering; `indentWidth` is the document's list indent step in pixels.
ListPlan numberingPlan(const Numbering& numbering, double indentWidth);

// The Word list table and its overrides.
class ListTable {
public:
    void beginList();
    void setListId(int id);
    void beginLevel();
    void setLevelNumberFormat(int format);
    void setLevelText(const QString& text);

    void beginOverride();
    void setOverrideListId(int id);
    void setOverrideIndex(int ls);

    // Level `level` of the list that \ls`ls` names; invalid when the table does not
    // define it or Qt cannot draw its bullet or number.
    ListPlan resolve(int ls, int level) const;

private:
    struct Level {
        int numberFormat = 0;  // \levelnfc
        QString text;          // \leveltext: length, then the text with level placeholders
    };
    struct List {
        int id = 0;
        std::vector<Level> levels;
    };
    struct Override {
        int listId = 0;
        int ls = 0;
    };

    std::vector<List> lists_;
    std::vector<Override> overrides_;
    bool inList_ = false;
    bool inOverride_ = false;
};

// The bullet style Qt draws for a bullet character; ListStyleUndefined when none fits.
QTextListFormat::Style bulletStyleOf(QChar bullet);

}  // namespace qx::rtf
