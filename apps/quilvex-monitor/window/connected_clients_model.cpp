#include "apps/quilvex-monitor/window/connected_clients_model.h"

#include "core/l10n/localization.h"
#include "strings/ids/text_ids.h"

#include <bit>
#include <cmath>
#include <limits>

namespace qx::monitor {

namespace {

// Column titles, every one in the interface language (the English ones of the titles
// that were once fixed are the same texts).
constexpr TextId kTitles[ConnectedClientsModel::kColumnCount] = {
    ids::monitor::NumberColumn,         ids::monitor::ComputerColumn,
    ids::monitor::IpAddressColumn,      ids::monitor::UserNameColumn,
    ids::monitor::StatusColumn,         ids::monitor::ConnectionColumn,
    ids::monitor::LastNameColumn,       ids::monitor::FirstNameColumn,
    ids::monitor::MiddleNameColumn,     ids::monitor::AddressColumn,
    ids::monitor::EducationColumn,      ids::monitor::TeacherColumn,
    ids::monitor::UserField1Column,     ids::monitor::UserField2Column,
    ids::monitor::AnsweredColumn,       ids::monitor::CorrectAnswersColumn,
    ids::monitor::TotalQuestionsColumn, ids::monitor::PointsColumn,
    ids::monitor::TotalPointsColumn,    ids::monitor::MarkColumn,
};

bool isFigure(int column) {
    return column == ConnectedClientsModel::kNumber || column >= ConnectedClientsModel::kAnswered;
}

// The locale's long time format on a 24-hour clock, without the time zone and the
// AM/PM marker: the column shows a duration, not a moment.
QString durationFormat(const QLocale& locale) {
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
    return out.isEmpty() ? QStringLiteral("H:mm:ss") : out;
}

// What QDateTime::secsTo() gives, from times already converted; an invalid connection
// time counts as now.
constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();
qint64 msecsOf(const QDateTime& t) {
    return t.isValid() ? t.toMSecsSinceEpoch() : kNoTime;
}
qint64 secondsBetween(qint64 fromMs, qint64 toMs) {
    return fromMs == kNoTime ? 0 : (toMs - fromMs) / 1000;
}

QString elapsedIn(qint64 seconds, const QString& format) {
    const int ofDay = int(std::max<qint64>(seconds, 0) % (24 * 3600));
    return QTime(0, 0).addSecs(ofDay).toString(format);
}

}  // namespace

ConnectedClientsModel::ConnectedClientsModel(TextSource texts, QObject* parent)
    : QAbstractTableModel(parent),
      texts_(std::move(texts)),
      clock_([] { return QDateTime::currentDateTime(); }),
      locale_(QLocale::system()),
      durationFormat_(durationFormat(locale_)),
      liveTree_(1, 0) {}

void ConnectedClientsModel::setLocale(const QLocale& locale) {
    locale_ = locale;
    durationFormat_ = durationFormat(locale);
}

int ConnectedClientsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int ConnectedClientsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ConnectedClientsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumnCount)
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return cell(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && isFigure(index.column()))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ConnectedClientsModel::headerData(int section, Qt::Orientation orientation,
                                           int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return {};
    if (role != Qt::DisplayRole)
        return {};
    return texts_(kTitles[section]);
}

QString ConnectedClientsModel::cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumnCount)
        return {};
    if (column == kNumber)
        return numberText(row);
    return rows_[size_t(row)]->cells[size_t(column)];
}

ConnectedClientsModel::Cells ConnectedClientsModel::cells(int row) const {
    Cells c = rows_.at(size_t(row))->cells;
    c[kNumber] = numberText(row);
    return c;
}

SessionRow ConnectedClientsModel::session(int row) const {
    const Row& r = *rows_.at(size_t(row));
    SessionRow s = r.session;
    s.number = r.gone ? 0 : livePrefix(row + 1);
    return s;
}

QString ConnectedClientsModel::numberText(int row) const {
    if (rows_[size_t(row)]->gone)
        return {};
    return QString::number(livePrefix(row + 1));
}

int ConnectedClientsModel::rowOf(int number) const {
    if (number < 1 || number > live_)
        return -1;
    if (gone_ == 0)
        return number - 1;
    // The lowest row with `number` rows still there up to it.
    const int size = int(liveTree_.size()) - 1;
    int pos = 0;
    int left = number;
    for (int step = int(std::bit_floor(unsigned(size))); step > 0; step >>= 1) {
        if (pos + step <= size && liveTree_[size_t(pos + step)] < left) {
            pos += step;
            left -= liveTree_[size_t(pos)];
        }
    }
    return pos;
}

int ConnectedClientsModel::livePrefix(int rows) const {
    if (flushedFrom_ >= 0 && rows > flushedFrom_) {
        // Mid-flush: the rows from flushedFrom_ on are all still there, and the tree
        // still counts the rows before it rightly.
        return livePrefix(flushedFrom_) + (rows - flushedFrom_);
    }
    if (gone_ == 0 && flushedFrom_ < 0)
        return rows;
    int sum = 0;
    for (int i = rows; i > 0; i -= i & -i) sum += liveTree_[size_t(i)];
    return sum;
}

void ConnectedClientsModel::addLive(int row, int delta) {
    for (int i = row + 1; i < int(liveTree_.size()); i += i & -i) liveTree_[size_t(i)] += delta;
}

void ConnectedClientsModel::rebuildLiveCounts() {
    liveTree_.assign(rows_.size() + 1, 0);
    live_ = 0;
    for (int i = 1; i < int(liveTree_.size()); ++i) {
        if (!rows_[size_t(i - 1)]->gone) {
            liveTree_[size_t(i)] += 1;
            ++live_;
        }
        const int parent = i + (i & -i);
        if (parent < int(liveTree_.size()))
            liveTree_[size_t(parent)] += liveTree_[size_t(i)];
    }
}

QString ConnectedClientsModel::elapsedText(qint64 seconds, const QLocale& locale) {
    return elapsedIn(seconds, durationFormat(locale));
}

QString ConnectedClientsModel::pointsText(double points) {
    // nearbyint rounds in the current mode, which is to nearest with halves to even.
    return QString::number(qint64(std::nearbyint(points)));
}

ConnectedClientsModel::Cells ConnectedClientsModel::cellsOf(const SessionRow& s,
                                                            const QDateTime& now) const {
    return cellsAt(s, msecsOf(s.connectionTime), now.toMSecsSinceEpoch());
}

std::unique_ptr<ConnectedClientsModel::Row> ConnectedClientsModel::makeRow(const SessionRow& s,
                                                                           qint64 nowMs) const {
    auto row = std::make_unique<Row>();
    row->session = s;
    row->connectedMs = msecsOf(s.connectionTime);
    row->cells = cellsAt(s, row->connectedMs, nowMs);
    row->cells[kNumber].clear();
    return row;
}

ConnectedClientsModel::Cells ConnectedClientsModel::cellsAt(const SessionRow& s, qint64 connectedMs,
                                                            qint64 nowMs) const {
    Cells c;
    c[kNumber] = QString::number(s.number);
    c[kComputer] = s.computerName;
    // A client that names another address than its connection's (a NAT, a second
    // interface, or a false claim) shows both, as the log does.
    c[kIpAddress] =
        s.reportedIpAddress.isEmpty()
            ? s.ipAddress
            : formatText(texts_(ids::monitor::ReportedAddress), {s.ipAddress, s.reportedIpAddress});
    c[kUserName] = s.userName;
    c[kConnection] = elapsedIn(secondsBetween(connectedMs, nowMs), durationFormat_);
    // The operator's pause and a resumed session show beside the state.
    QString marks;
    if (s.paused)
        marks += QStringLiteral(" \u2013 ") + texts_(ids::monitor::PausedMark);
    if (s.resumes > 0)
        marks += QStringLiteral(" \u2013 ") + texts_(ids::monitor::ResumedMark);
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
    for (int i = 0; i < kTesteeFieldCount; ++i) c[size_t(kLastName + i)] = s.testee[size_t(i)];
    c[kAnswered] = QString::number(s.answered);
    c[kCorrect] = QString::number(s.rightAnswers);
    c[kTotalQuestions] = QString::number(s.questions);
    c[kPoints] = pointsText(s.pointsEarned);
    c[kTotalPoints] = QString::number(s.maxPoints);
    return c;
}

void ConnectedClientsModel::rewrite(int row, const Cells& cells) {
    Cells& mine = rows_[size_t(row)]->cells;
    // Runs of changed cells are reported together. The number column is the row's place,
    // never stored.
    int first = -1;
    for (int column = kNumber + 1; column <= kColumnCount; ++column) {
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

void ConnectedClientsModel::appendRow(std::unique_ptr<Row> row) {
    row->cells[kNumber].clear();
    const int at = rowCount();
    beginInsertRows({}, at, at);
    rows_.push_back(std::move(row));
    // The new leaf of the tree covers the rows (at + 1 - lowbit, at + 1].
    const int i = at + 1;
    liveTree_.push_back(1 + livePrefix(i - 1) - livePrefix(i - (i & -i)));
    ++live_;
    endInsertRows();
}

void ConnectedClientsModel::addSession(const SessionRow& session) {
    appendRow(makeRow(session, clock_().toMSecsSinceEpoch()));
}

void ConnectedClientsModel::changeSession(const SessionRow& session) {
    const int row = rowOf(session.number);
    if (row < 0)
        return;
    Row& r = *rows_[size_t(row)];
    if (session.connectionTime != r.session.connectionTime)
        r.connectedMs = msecsOf(session.connectionTime);
    r.session = session;
    rewrite(row, cellsAt(session, r.connectedMs, clock_().toMSecsSinceEpoch()));
}

void ConnectedClientsModel::markGone(int row) {
    Row& r = *rows_[size_t(row)];
    if (r.gone)
        return;
    r.gone = true;
    addLive(row, -1);
    --live_;
    ++gone_;
}

void ConnectedClientsModel::removeSession(int number, int remaining) {
    const int row = rowOf(number);
    if (row >= 0)
        markGone(row);
    remaining = std::max(remaining, 0);
    // More rows than the service has sessions: the last ones go.
    for (int r = rowCount() - 1; r >= 0 && live_ > remaining; --r) markGone(r);
    if (live_ < remaining) {
        // Sessions the service has but never told of: empty rows until a change names them.
        const int from = rowCount(), count = remaining - live_;
        beginInsertRows({}, from, from + count - 1);
        for (int i = 0; i < count; ++i) rows_.push_back(std::make_unique<Row>());
        rebuildLiveCounts();
        endInsertRows();
    }
    if (!holding_)
        flushRemovals();
}

void ConnectedClientsModel::flushRemovals() {
    holding_ = false;
    if (gone_ == 0)
        return;
    // From the bottom up, so that the rows above a run keep their places while it goes.
    int renumberFrom = -1;
    for (int last = rowCount() - 1; last >= 0 && gone_ > 0; --last) {
        if (!rows_[size_t(last)]->gone)
            continue;
        int first = last;
        while (first > 0 && rows_[size_t(first - 1)]->gone) --first;
        beginRemoveRows({}, first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        gone_ -= last - first + 1;
        flushedFrom_ = first;
        endRemoveRows();
        renumberFrom = first;
        last = first;
    }
    flushedFrom_ = -1;
    rebuildLiveCounts();
    // Every later row shows a new number; one report for the column covers them.
    if (renumberFrom >= 0 && renumberFrom < rowCount()) {
        emit dataChanged(index(renumberFrom, kNumber), index(rowCount() - 1, kNumber),
                         {Qt::DisplayRole});
    }
}

void ConnectedClientsModel::setSessions(const std::vector<SessionRow>& sessions) {
    beginResetModel();
    rows_.clear();
    const qint64 nowMs = clock_().toMSecsSinceEpoch();
    for (const SessionRow& s : sessions) rows_.push_back(makeRow(s, nowMs));
    gone_ = 0;
    rebuildLiveCounts();
    endResetModel();
}

void ConnectedClientsModel::tick() {
    const qint64 nowMs = clock_().toMSecsSinceEpoch();
    for (int r = 0; r < rowCount(); ++r) {
        Row& row = *rows_[size_t(r)];
        if (row.gone || row.connectedMs == kNoTime)
            continue;
        QString text = elapsedIn(secondsBetween(row.connectedMs, nowMs), durationFormat_);
        QString& shown = row.cells[kConnection];
        if (text != shown) {
            shown = std::move(text);
            emit dataChanged(index(r, kConnection), index(r, kConnection), {Qt::DisplayRole});
        }
    }
}

}  // namespace qx::monitor
