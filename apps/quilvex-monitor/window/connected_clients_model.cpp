/*
 * Table model behind the Monitor's list of connected sessions. Each row keeps the last SessionRow
 * it was given and its preformatted cell texts, so data() only looks text up. addSession,
 * changeSession, removeSession and setSessions take rows from the service; cellsOf formats them
 * and rewrite stores the new texts, signalling only runs of changed columns. A session's row is
 * its number minus one, and tick refreshes the connection-time column from the clock_ function.
 */
#include "apps/quilvex-monitor/window/connected_clients_model.h"

#include "strings/ids/text_ids.h"

#include <cmath>

namespace qx::monitor {

namespace {

// Column titles: a text, or none for the titles that are the same in every language.
struct Title {
    TextId id;
    const char* fixed;
};
// Entries follow the column indices, kNumber first; a title with fixed text skips the translation
// lookup.
constexpr Title kTitles[ConnectedClientsModel::kColumnCount] = {
    {ids::monitor::NumberColumn, nullptr},
    {ids::monitor::ComputerColumn, nullptr},
    {ids::monitor::IpAddressColumn, nullptr},
    {ids::monitor::UserNameColumn, nullptr},
    {ids::monitor::StatusColumn, nullptr},
    {ids::monitor::ConnectionColumn, nullptr},
    {ids::monitor::LastNameColumn, nullptr},
    {ids::monitor::FirstNameColumn, nullptr},
    {ids::monitor::MiddleNameColumn, nullptr},
    {{}, "Address"},
    {{}, "Education Establishment"},
    {{}, "Teacher/Trainer"},
    {{}, "User Field 1"},
    {{}, "User Field 2"},
    {{}, "Answered"},
    {{}, "Correct Answers"},
    {{}, "Total Questions"},
    {ids::monitor::PointsColumn, nullptr},
    {{}, "Total Points"},
    {ids::monitor::MarkColumn, nullptr},
};

// Right-aligned: the number column and every column from kAnswered on.
bool isFigure(int column) {
    return column == ConnectedClientsModel::kNumber || column >= ConnectedClientsModel::kAnswered;
}

// The locale's long time format on a 24-hour clock, without the time zone and the
// AM/PM marker: the column shows a duration, not a moment.
QString durationFormat(const QLocale& locale) {
    // Quoted literals, their quote marks included, are copied unchanged; outside quotes the time
    // zone and AM/PM letters are dropped and h becomes H, so "h:mm:ss AP t" gives "H:mm:ss" after
    // trimming.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted) {
            if (c == u't' || c == u'A' || c == u'a' || c == u'P' || c == u'p')
                continue;
            out += c == u'h' ? QChar(u'H') : c;
            continue;
        }
        out += c;
    }
    out = out.trimmed();
    // A format left empty after stripping falls back to H:mm:ss.
    return out.isEmpty() ? QStringLiteral("H:mm:ss") : out;
}

}  // namespace

ConnectedClientsModel::ConnectedClientsModel(TextSource texts, QObject* parent)
    : QAbstractTableModel(parent),
      texts_(std::move(texts)),
      clock_([] { return QDateTime::currentDateTime(); }),
      locale_(QLocale::system()) {}

int ConnectedClientsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int ConnectedClientsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ConnectedClientsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumnCount)
        return {};
    // The tooltip shows the same text as the cell, which helps with columns too narrow for it.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return cell(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && isFigure(index.column()))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ConnectedClientsModel::headerData(int section, Qt::Orientation orientation,
                                           int role) const {
    // Vertical headers have no text.
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return {};
    if (role != Qt::DisplayRole)
        return {};
    const Title& t = kTitles[section];
    return t.fixed ? QString::fromLatin1(t.fixed) : texts_(t.id);
}

QString ConnectedClientsModel::cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumnCount)
        return {};
    return rows_[size_t(row)].cells[size_t(column)];
}

QString ConnectedClientsModel::elapsedText(qint64 seconds, const QLocale& locale) {
    // Negative spans show as zero and the count wraps at a day: 90000 seconds is 3600 of the day,
    // "1:00:00" with H:mm:ss.
    const int ofDay = int(std::max<qint64>(seconds, 0) % (24 * 3600));
    return QTime(0, 0).addSecs(ofDay).toString(durationFormat(locale));
}

// 2.5 shows as 2 and 3.5 as 4; the points are shown without fractions.
QString ConnectedClientsModel::pointsText(double points) {
    // nearbyint rounds in the current mode, which is to nearest with halves to even.
    return QString::number(qint64(std::nearbyint(points)));
}

ConnectedClientsModel::Cells ConnectedClientsModel::cellsOf(const SessionRow& s,
                                                            const QDateTime& now) const {
    Cells c;
    c[kNumber] = QString::number(s.number);
    c[kComputer] = s.computerName;
    c[kIpAddress] = s.ipAddress;
    c[kUserName] = s.userName;
    c[kConnection] = elapsedText(s.connectionTime.secsTo(now), locale_);
    // The operator's pause and a resumed session show beside the state.
    QString marks;
    // The state text is followed by " – " and the paused mark, then " – " and the resumed mark
    // when either applies.
    if (s.paused)
        marks += QStringLiteral(" \u2013 ") + texts_(ids::monitor::PausedMark);
    if (s.resumes > 0)
        marks += QStringLiteral(" \u2013 ") + texts_(ids::monitor::ResumedMark);
    // A Started session returns early, so its testee, count and mark cells stay empty; only Tested
    // fills the mark.
    switch (s.state) {
        case SessionState::Started:
            c[kStatus] = texts_(ids::monitor::Started) + marks;
            return c;
        case SessionState::Testing:
            c[kStatus] = texts_(ids::monitor::Testing) + marks;
            break;
        case SessionState::Tested:
            c[kStatus] = texts_(ids::monitor::Tested) + marks;
            c[kMark] = QString::number(s.mark);
            break;
    }
    // The testee fields fill the kTesteeFieldCount columns from kLastName on, in the array's
    // order.
    for (int i = 0; i < kTesteeFieldCount; ++i) c[size_t(kLastName + i)] = s.testee[size_t(i)];
    c[kAnswered] = QString::number(s.answered);
    c[kCorrect] = QString::number(s.rightAnswers);
    c[kTotalQuestions] = QString::number(s.questions);
    c[kPoints] = pointsText(s.pointsEarned);
    c[kTotalPoints] = QString::number(s.maxPoints);
    return c;
}

void ConnectedClientsModel::rewrite(int row, const Cells& cells) {
    Cells& mine = rows_[size_t(row)].cells;
    // Runs of changed cells are reported together.
    int first = -1;
    // The loop runs one past the last column as a sentinel that closes a run reaching the end; if
    // columns 4 to 6 and 10 differ, two signals go out, for 4..6 and for 10..10.
    for (int column = 0; column <= kColumnCount; ++column) {
        const bool differs = column < kColumnCount && mine[size_t(column)] != cells[size_t(column)];
        if (differs) {
            mine[size_t(column)] = cells[size_t(column)];
            if (first < 0)
                first = column;
        } else if (first >= 0) {
            emit dataChanged(index(row, first), index(row, column - 1), {Qt::DisplayRole});
            first = -1;
        }
    }
}

void ConnectedClientsModel::addSession(const SessionRow& session) {
    // The row always goes at the end; the service numbers sessions in the same order.
    const int row = rowCount();
    beginInsertRows({}, row, row);
    rows_.push_back({session, cellsOf(session, clock_())});
    endInsertRows();
}

void ConnectedClientsModel::changeSession(const SessionRow& session) {
    const int row = session.number - 1;
    // A number with no row is ignored rather than growing the table.
    if (row < 0 || row >= rowCount())
        return;
    rows_[size_t(row)].session = session;
    rewrite(row, cellsOf(session, clock_()));
}

void ConnectedClientsModel::removeSession(int number, int remaining) {
    const int row = number - 1;
    if (row >= 0 && row < rowCount()) {
        beginRemoveRows({}, row, row);
        rows_.erase(rows_.begin() + row);
        endRemoveRows();
        const QDateTime now = clock_();
        // The rows after the removed one move up; their numbers are rewritten so the number column
        // follows.
        for (int r = row; r < rowCount(); ++r) {
            SessionRow& s = rows_[size_t(r)].session;
            s.number = r + 1;
            rewrite(r, cellsOf(s, now));
        }
    }
    remaining = std::max(remaining, 0);
    // The row count is then forced to what the service reports: with 5 rows, number 2 removed and
    // remaining 3, the erase leaves 4 and the last is cut.
    if (rowCount() > remaining) {
        beginRemoveRows({}, remaining, rowCount() - 1);
        rows_.resize(size_t(remaining));
        endRemoveRows();
    } else if (rowCount() < remaining) {
        // Rows the service has but was never told of: empty until a change names them.
        beginInsertRows({}, rowCount(), remaining - 1);
        rows_.resize(size_t(remaining));
        endInsertRows();
    }
}

void ConnectedClientsModel::setSessions(const std::vector<SessionRow>& sessions) {
    // A full reset: views drop their selection and rebuild from the new rows.
    beginResetModel();
    rows_.clear();
    const QDateTime now = clock_();
    for (const SessionRow& s : sessions) rows_.push_back({s, cellsOf(s, now)});
    endResetModel();
}

void ConnectedClientsModel::tick() {
    const QDateTime now = clock_();
    for (int r = 0; r < rowCount(); ++r) {
        Row& row = rows_[size_t(r)];
        // Rows without a connection time, such as blank padding rows, are left alone.
        if (!row.session.connectionTime.isValid())
            continue;
        Cells cells = row.cells;
        cells[kConnection] = elapsedText(row.session.connectionTime.secsTo(now), locale_);
        // Only the connection column can differ, so each row signals at most once, and not at all
        // while the shown text is unchanged.
        rewrite(r, cells);
    }
}

}  // namespace qx::monitor
