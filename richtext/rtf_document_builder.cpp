#include "richtext/rtf_document_builder.h"

#include "richtext/rtf_picture.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <algorithm>

namespace qx::rtf {

namespace {

// Unpaired UTF-16 surrogates (from \u values that do not pair up) would make the text
// invalid; they become the replacement character.
void repairSurrogates(QString& text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        text[i] = QChar::ReplacementCharacter;
    }
}

QString shownListText(const QString& text) {
    return text.trimmed();  // the tab (and spaces) that separate it from the paragraph
}

}  // namespace

DocumentBuilder::DocumentBuilder(QTextDocument* document) : cursor_(document) {}

void DocumentBuilder::setRowDefinitions(const RowDefinition* top, const RowDefinition* nested) {
    topRow_ = top;
    nestedRow_ = nested;
}

const RowDefinition* DocumentBuilder::rowFor(std::size_t depth) const {
    return depth <= 1 ? topRow_ : nestedRow_;
}

void DocumentBuilder::appendText(QStringView text, const QTextCharFormat& format, int tableDepth) {
    if (text.isEmpty())
        return;
    if (state_ != BlockState::Open)
        openParagraph(tableDepth);
    if (!pending_.isEmpty() && !(format == pendingFormat_))
        flushText();
    if (pending_.isEmpty())
        pendingFormat_ = format;
    pending_.append(text);
}

void DocumentBuilder::appendImage(const QTextImageFormat& format, int tableDepth) {
    if (state_ != BlockState::Open)
        openParagraph(tableDepth);
    flushText();
    cursor_.insertImage(format);
}

void DocumentBuilder::setListText(const QString& text, const QTextCharFormat& format) {
    listText_ = text;
    listTextFormat_ = format;
}

void DocumentBuilder::endParagraph(const ParagraphProps& props) {
    if (state_ != BlockState::Open)
        openParagraph(props.tableDepth);
    closeParagraph(props);
}

void DocumentBuilder::pageBreak(const ParagraphProps& props) {
    if (state_ == BlockState::Open)
        closeParagraph(props);
    pageBreakNext_ = true;
}

void DocumentBuilder::endSection(const ParagraphProps& props) {
    if (state_ == BlockState::Open)
        closeParagraph(props);
}

void DocumentBuilder::endCell(const ParagraphProps& props, int depth) {
    depth = std::clamp(depth, 1, kMaxTableDepth);
    bool ended = false;
    if (state_ == BlockState::Open) {
        // Text of another nesting level than the cell's still ends as its own paragraph.
        ended = int(tables_.size()) == depth;
        closeParagraph(props);
    }
    if (!ended) {
        openParagraph(depth);
        closeParagraph(props);
    }
    if (tables_.empty())
        return;  // no cell budget left for a table
    OpenTable& open = tables_.back();
    open.inCell = false;
    if (open.column < kMaxColumns - 1)
        ++open.column;
}

void DocumentBuilder::endRow(const ParagraphProps& props, int depth) {
    depth = std::clamp(depth, 1, kMaxTableDepth);
    if (state_ == BlockState::Open)
        closeParagraph(props);
    if (int(tables_.size()) < depth)
        return;  // a \row without a table
    while (int(tables_.size()) > depth) closeTable();
    OpenTable& open = tables_.back();
    if (open.rowUsed) {
        if (const RowDefinition* row = rowFor(tables_.size()))
            applyRow(open, *row);
        ++open.row;
    }
    open.column = 0;
    open.inCell = false;
    open.rowUsed = false;
}

void DocumentBuilder::finish(const ParagraphProps& props) {
    if (state_ == BlockState::Open)
        closeParagraph(props);
    flushText();
    for (auto it = tables_.rbegin(); it != tables_.rend(); ++it) trimRows(*it);
}

void DocumentBuilder::openParagraph(int depth) {
    depth = std::clamp(depth, 0, kMaxTableDepth);
    while (int(tables_.size()) > depth) closeTable();
    // Each level's cell is entered before a table nested in it is opened.
    if (!tables_.empty() && !tables_.back().inCell)
        enterCell();
    while (int(tables_.size()) < depth && cellBudget_ > 0) {
        openTable();
        enterCell();
    }
    if (state_ == BlockState::Closed) {
        // A clean block: insertBlock() would copy the previous paragraph's list.
        cursor_.insertBlock(QTextBlockFormat(), QTextCharFormat());
    }
    state_ = BlockState::Open;
}

void DocumentBuilder::closeParagraph(const ParagraphProps& props) {
    flushText();
    cursor_.setBlockFormat(props.list.valid ? props.block : props.literalBlock);
    cursor_.setBlockCharFormat(props.mark);
    attachList(props);
    if (pageBreakNext_) {
        QTextBlockFormat pageBreak;
        pageBreak.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        cursor_.mergeBlockFormat(pageBreak);
        pageBreakNext_ = false;
    }
    listText_.clear();
    state_ = BlockState::Closed;
}

void DocumentBuilder::attachList(const ParagraphProps& props) {
    const QTextBlock block = cursor_.block();
    QTextList* list = nullptr;
    if (props.list.valid) {
        // Numbering continues over paragraphs outside the list; the shown text below
        // tells where it starts again.
        list = lists_.value(props.list.key);
        if (list) {
            list->add(block);
        } else {
            list = cursor_.createList(props.list.format);
            lists_.insert(props.list.key, list);
        }
        // Qt counts items itself. Where its number differs from the one the file shows,
        // the list may start again at 1; otherwise (a list that starts at 5, numbering
        // Qt cannot continue) the shown text wins.
        const QString shown = shownListText(listText_);
        if (props.list.numbered && !listText_.isEmpty() && list->itemText(block) != shown) {
            list->remove(block);  // the list object goes away with its last block
            list = cursor_.createList(props.list.format);
            if (list->itemText(block) == shown) {
                lists_.insert(props.list.key, list);
            } else {
                list->remove(block);
                list = nullptr;
                cursor_.setBlockFormat(props.literalBlock);
            }
        }
    }
    if (!list && !listText_.isEmpty()) {
        QTextCursor start(block);
        start.insertText(listText_, listTextFormat_);
        // The tab after the number goes to the hanging indent, as in Word: Qt needs that
        // stop spelt out (its tab positions count from the start of the line).
        QTextBlockFormat format = block.blockFormat();
        if (format.textIndent() < 0) {
            QList<QTextOption::Tab> tabs = format.tabPositions();
            const QTextOption::Tab hanging(-format.textIndent(), QTextOption::LeftTab);
            if (tabs.isEmpty() || tabs.first().position > hanging.position) {
                tabs.prepend(hanging);
                format.setTabPositions(tabs);
                cursor_.setBlockFormat(format);
            }
        }
    }
}

void DocumentBuilder::flushText() {
    if (pending_.isEmpty())
        return;
    repairSurrogates(pending_);
    cursor_.insertText(pending_, pendingFormat_);
    pending_.clear();
}

void DocumentBuilder::openTable() {
    const RowDefinition* row = rowFor(tables_.size() + 1);
    // A nested table's row definition comes after its cells: it starts with one column.
    int columns = 1;
    if (tables_.empty() && row)
        columns = std::clamp(int(row->cellRight.size()), 1, kMaxColumns);
    columns = std::min(columns, cellBudget_);
    QTextTableFormat format;
    format.setCellSpacing(0);
    format.setBorderCollapse(true);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderBrush(QColor(Qt::black));
    format.setBorder(row && row->borders ? 1 : 0);
    format.setCellPadding(row ? std::max(0.0, row->gap / kTwipsPerPixel) : 0.0);
    QTextTable* table = cursor_.insertTable(1, columns, format);
    cellBudget_ -= columns;
    tables_.push_back({table, 0, 0, false, false});
}

void DocumentBuilder::trimRows(const OpenTable& open) {
    const int used = std::max(1, open.rowUsed ? open.row + 1 : open.row);
    const int extra = open.table->rows() - used;
    if (extra > 0) {
        open.table->removeRows(used, extra);
        cellBudget_ += extra * open.table->columns();
    }
}

void DocumentBuilder::closeTable() {
    const OpenTable open = tables_.back();
    tables_.pop_back();
    trimRows(open);
    cursor_.setPosition(open.table->lastPosition() + 1);  // the block after the table
    state_ = BlockState::Fresh;
}

void DocumentBuilder::enterCell() {
    OpenTable& open = tables_.back();
    QTextTable* table = open.table;
    if (open.row >= table->rows()) {
        // Rows grow by doubling: Qt recomputes a table's cell grid after each change,
        // so one row at a time would cost time in the square of the rows. The rows
        // not used are removed when the table closes.
        const int columns = table->columns();
        const int wanted = std::max(open.row - table->rows() + 1, table->rows());
        const int added = std::min(wanted, cellBudget_ / columns);
        if (added > 0) {
            table->appendRows(added);
            cellBudget_ -= added * columns;
        }
        open.row = std::min(open.row, table->rows() - 1);
    }
    if (open.column >= table->columns()) {
        const int add = open.column - table->columns() + 1;
        if (cellBudget_ >= add * table->rows()) {
            table->appendColumns(add);
            cellBudget_ -= add * table->rows();
        }
        open.column = std::min(open.column, table->columns() - 1);
    }
    const QTextTableCell cell = table->cellAt(open.row, open.column);
    cursor_ = cell.lastCursorPosition();
    state_ = cell.firstPosition() == cell.lastPosition() ? BlockState::Fresh : BlockState::Closed;
    open.inCell = true;
    open.rowUsed = true;
}

void DocumentBuilder::applyRow(OpenTable& open, const RowDefinition& row) {
    QTextTable* table = open.table;
    const int defined = std::min(int(row.cellRight.size()), kMaxColumns);
    if (defined > table->columns() && cellBudget_ >= (defined - table->columns()) * table->rows()) {
        cellBudget_ -= (defined - table->columns()) * table->rows();
        table->appendColumns(defined - table->columns());
    }
    const int columns = table->columns();
    for (int c = 0; c < std::min(defined, columns); ++c) {
        const QColor background = row.cellBackground.value(c);
        if (!background.isValid())
            continue;
        QTextTableCell cell = table->cellAt(open.row, c);
        QTextTableCellFormat format = cell.format().toTableCellFormat();
        format.setBackground(background);
        cell.setFormat(format);
    }
    // Qt has one format per table: padding and indent come from the first row, borders
    // from any row that has them, and column widths from the first row and every row
    // that defines all columns (a row with fewer cells, merged ones, keeps them).
    QTextTableFormat format = table->format();
    if (open.row == 0) {
        format.setCellPadding(std::max(0.0, row.gap / kTwipsPerPixel));
        format.setLeftMargin(std::max(0.0, row.left / kTwipsPerPixel));  // \trleft
        format.setBorder(row.borders ? 1 : 0);
    } else if (row.borders) {
        format.setBorder(1);
    }
    if (open.row == 0 || defined >= columns) {
        QList<QTextLength> widths;
        int previous = row.left;
        for (int c = 0; c < columns; ++c) {
            const int right = c < defined ? row.cellRight.at(c) : previous;
            const double width = (right - previous) / kTwipsPerPixel;
            widths << (width > 0 ? QTextLength(QTextLength::FixedLength, width) : QTextLength());
            previous = std::max(previous, right);
        }
        format.setColumnWidthConstraints(widths);
    }
    if (!(format == table->format()))
        table->setFormat(format);
}

}  // namespace qx::rtf
