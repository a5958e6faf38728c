#pragma once
// The state an RTF group carries: character and paragraph formatting, the
// destination its text goes to, and the \uc skip count. Opening a group copies the
// state; closing it restores the enclosing one.

#include "richtext/rtf_lists.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextOption>

namespace qx::rtf {

enum class Destination : unsigned char {
    Body,   // document text
    Field,  // a \field group: its own text is document text
    Drop,   // text is dropped, inner groups may turn back to Body
    FontTable,
    ColorTable,
    Picture,
    FieldInstruction,
    ListText,             // \pntext, \listtext: the shown bullet or number
    Numbering,            // \pn
    NumberingTextBefore,  // \pntxtb
    NumberingTextAfter,   // \pntxta
    ListTable,
    List,
    ListLevel,
    LevelText,
    ListOverrideTable,
    ListOverride,
    Object,       // an \object group: text dropped, its \result shown
    ObjectClass,  // \objclass
};

inline bool isBodyText(Destination d) {
    return d == Destination::Body || d == Destination::Field;
}

struct CharState {
    int font = -1;  // index in the font table; -1 = \deff
    int sizeHalfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool hidden = false;
    bool isProtected = false;
    QTextCharFormat::UnderlineStyle underline = QTextCharFormat::NoUnderline;
    QTextCharFormat::VerticalAlignment vertical = QTextCharFormat::AlignNormal;
    int foreground = 0;  // colour table index; 0 = automatic
    int background = 0;  // colour table index; 0 = none
    QFont::Capitalization capitalization = QFont::MixedCase;
    QString href;  // inside the result of a HYPERLINK field

    // The format built from the fields above, kept while they do not change so that
    // runs of equal formatting compare in constant time.
    QTextCharFormat format;
    bool formatValid = false;
};

struct ParaState {
    Qt::Alignment alignment = Qt::AlignLeft;
    int leftTwips = 0;
    int rightTwips = 0;
    int firstLineTwips = 0;
    int spaceBeforeTwips = 0;
    int spaceAfterTwips = 0;
    int lineSpacing = 0;        // \sl
    bool lineMultiple = false;  // \slmult1: \sl is in 240ths of a line
    bool inTable = false;
    int nestLevel = 0;  // \itap
    bool rightToLeft = false;
    bool pageBreakBefore = false;
    QList<QTextOption::Tab> tabs;
    QTextOption::TabType nextTabType = QTextOption::LeftTab;
    Numbering numbering;   // \pn
    int listOverride = 0;  // \ls
    int listLevel = 0;     // \ilvl

    int tableDepth() const;
};

struct GroupState {
    CharState chars;
    ParaState para;
    Destination destination = Destination::Body;
    int unicodeSkip = 1;  // \uc
    // This group started its destination: something is finished when it closes.
    bool ownsDestination = false;
    // Inside \nesttableprops: row definitions describe the nested table.
    bool nestedRowProperties = false;
};

}  // namespace qx::rtf
