#pragma once
// Builds the QTextDocument while the RTF reader walks the file: opens paragraphs
// lazily (so the final \par adds no empty paragraph), applies each paragraph's format
// when it ends (RTF paragraph properties are those in force at \par), places text in
// table cells, nested tables included, and attaches paragraphs to lists.

#include "richtext/rtf_lists.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QTextList>

#include <vector>

class QTextDocument;
class QTextTable;

namespace qx::rtf {

// A table row as \trowd ... \cellx defines it (positions in twips).
struct RowDefinition {
    QList<int> cellRight;
    QList<QColor> cellBackground;  // per cell; invalid = none
    QColor pendingBackground;      // \clcbpat waits for its \cellx
    int left = 0;                  // \trleft
    int gap = 0;                   // \trgaph: half the space between cells
    bool borders = false;

    void reset() { *this = RowDefinition(); }
};

// Everything known about a paragraph when it ends.
struct ParagraphProps {
    QTextBlockFormat block;         // when the paragraph joins its list
    QTextBlockFormat literalBlock;  // when the list text stays plain text
    QTextCharFormat mark;           // the paragraph mark's character format
    ListPlan list;
    int tableDepth = 0;  // 0 outside tables, 1 in a table, 2+ nested
};

class DocumentBuilder {
public:
    // Deeper nesting keeps its text in the innermost table allowed.
    static constexpr int kMaxTableDepth = 8;
    // Columns of one table; further cells of a row share the last column.
    static constexpr int kMaxColumns = 64;
    // Cells of all tables together; beyond it rows are no longer added.
    static constexpr int kMaxCells = 100000;

    explicit DocumentBuilder(QTextDocument* document);

    // The row definitions the reader keeps up to date (top level, nested levels).
    void setRowDefinitions(const RowDefinition* top, const RowDefinition* nested);

    void appendText(QStringView text, const QTextCharFormat& format, int tableDepth);
    void appendImage(const QTextImageFormat& format, int tableDepth);
    // The shown bullet or number of the coming paragraph (\pntext, \listtext).
    void setListText(const QString& text, const QTextCharFormat& format);

    void endParagraph(const ParagraphProps& props);
    // \page: the next paragraph starts a new page.
    void pageBreak(const ParagraphProps& props);
    // \sect: ends the paragraph if it has begun (a section break is no empty line).
    void endSection(const ParagraphProps& props);
    // \cell (depth 1) and \nestcell (depth 2+): ends the paragraph and the cell.
    void endCell(const ParagraphProps& props, int depth);
    // \row and \nestrow.
    void endRow(const ParagraphProps& props, int depth);
    // The end of the input: the paragraph still open ends with these properties.
    void finish(const ParagraphProps& props);

private:
    enum class BlockState {
        Fresh,   // the cursor's block is empty and unused: the next paragraph takes it
        Open,    // the current paragraph receives text
        Closed,  // the last paragraph ended: the next one needs a new block
    };
    struct OpenTable {
        QTextTable* table = nullptr;
        int row = 0;
        int column = 0;
        bool inCell = false;
        bool rowUsed = false;
    };

    void openParagraph(int depth);
    void closeParagraph(const ParagraphProps& props);
    void flushText();
    void openTable();
    void closeTable();
    // Removes the rows grown ahead that the table did not use.
    void trimRows(const OpenTable& open);
    void enterCell();
    void applyRow(OpenTable& open, const RowDefinition& row);
    void attachList(const ParagraphProps& props);
    const RowDefinition* rowFor(std::size_t depth) const;

    QTextCursor cursor_;
    BlockState state_ = BlockState::Fresh;
    std::vector<OpenTable> tables_;
    const RowDefinition* topRow_ = nullptr;
    const RowDefinition* nestedRow_ = nullptr;
    int cellBudget_ = kMaxCells;

    QString pending_;
    QTextCharFormat pendingFormat_;
    QString listText_;
    QTextCharFormat listTextFormat_;
    bool pageBreakNext_ = false;

    // Qt deletes a list with its last block, so the builder never holds a bare pointer.
    QHash<QString, QPointer<QTextList>> lists_;
};

}  // namespace qx::rtf
