#pragma once
// ConnectedClientsModel: the rows of the Monitor's connected list, one per session in
// the order of their numbers, each with the texts of its 20 columns. The service's
// changes arrive as whole session rows (addSession, changeSession) and removals
// (removeSession); tick() brings the connection-time column up to the clock.
//
// A cell is rewritten, and reported through dataChanged, only when its text changes:
// the view repaints what moved and nothing else, once a second for the time column.
//
// A whole class leaving must not cost each departure a pass over every later row. The
// number column is no stored text but the row's place among the sessions still there,
// so a removal rewrites no other row. While removals are held (holdRemovals()), a
// departed session's row stays, marked gone, and the rows go together at
// flushRemovals(), each run of adjacent rows in one removal; a change that arrives
// meanwhile finds its row by counting the rows still there (a Fenwick tree, log n).

#include "apps/quilvex-monitor/service/session_registry.h"
#include "widgets/dialogs/text_source.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QLocale>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace qx::monitor {

class ConnectedClientsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        kNumber,
        kComputer,
        kIpAddress,
        kUserName,
        kStatus,
        kConnection,
        kLastName,  // the eight testee values, kLastName to kUserField2
        kFirstName,
        kMiddleName,
        kAddress,
        kEducation,
        kTeacher,
        kUserField1,
        kUserField2,
        kAnswered,
        kCorrect,
        kTotalQuestions,
        kPoints,
        kTotalPoints,
        kMark,
        kColumnCount
    };
    using Cells = std::array<QString, kColumnCount>;
    using Clock = std::function<QDateTime()>;

    explicit ConnectedClientsModel(TextSource texts, QObject* parent = nullptr);

    // Replaces the clock of the connection-time column (tests).
    void setClock(Clock clock) { clock_ = std::move(clock); }
    void setLocale(const QLocale& locale);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The text of a cell; "" out of range.
    QString cell(int row, int column) const;
    Cells cells(int row) const;
    // The session shown in a row, as last reported, with its number as it is now.
    SessionRow session(int row) const;
    // The row that shows the session numbered `number`; -1 when there is none.
    int rowOf(int number) const;
    // Whether a row belongs to a session that has gone, its row not yet taken out
    // (between holdRemovals() and flushRemovals()).
    bool isGone(int row) const { return rows_.at(size_t(row))->gone; }

    // A session that authorized: a row appended (its number is normally rowCount() + 1).
    void addSession(const SessionRow& session);
    // Rewrites the row of the session's number. A number without a row is dropped: the
    // service and the rows are kept in step by the order of these calls.
    void changeSession(const SessionRow& session);
    // The session numbered `number` is gone: its row goes, the later sessions move up one
    // number, and the sessions are made `remaining` in count.
    void removeSession(int number, int remaining);
    // From here on, removeSession() only marks the row gone; flushRemovals() takes the
    // gone rows out and lets removals take effect at once again.
    void holdRemovals() { holding_ = true; }
    void flushRemovals();
    // Every row anew (a window that attaches to a running service).
    void setSessions(const std::vector<SessionRow>& sessions);

    // Rewrites the connection-time column of every row whose text changed.
    void tick();

    // The texts of a session's row at `now` (the rules of the connected list).
    Cells cellsOf(const SessionRow& session, const QDateTime& now) const;
    // Time since the connection as a time of day in the locale's long time format, on
    // a 24-hour clock and without a time zone ("0:05:12").
    static QString elapsedText(qint64 seconds, const QLocale& locale);
    // What column 17 shows of the points earned: rounded to a whole number, halves to
    // the even one.
    static QString pointsText(double points);

private:
    struct Row {
        SessionRow session;
        Cells cells;  // the number column is left empty: it is the row's place
        // session.connectionTime in milliseconds since the epoch, converted once: a local
        // time's conversion asks the system for the time zone each time. The lowest value
        // when there is none.
        qint64 connectedMs = std::numeric_limits<qint64>::min();
        bool gone = false;
    };
    std::unique_ptr<Row> makeRow(const SessionRow& session, qint64 nowMs) const;
    Cells cellsAt(const SessionRow& session, qint64 connectedMs, qint64 nowMs) const;
    // Puts `cells` into row `row`, reporting the cells whose text changed.
    void rewrite(int row, const Cells& cells);
    QString numberText(int row) const;
    // Marks a row gone; the rows after it show their new numbers.
    void markGone(int row);
    void appendRow(std::unique_ptr<Row> row);

    // Counts of the rows still there, as a Fenwick tree over rows_ (1-based).
    void rebuildLiveCounts();
    void addLive(int row, int delta);
    int livePrefix(int rows) const;  // rows still there among the first `rows`

    TextSource texts_;
    Clock clock_;
    QLocale locale_;
    QString durationFormat_;
    // Boxed, so that taking a row out moves pointers rather than rows.
    std::vector<std::unique_ptr<Row>> rows_;
    std::vector<int> liveTree_;  // liveTree_[0] unused
    int live_ = 0;
    int gone_ = 0;
    int flushedFrom_ = -1;  // during flushRemovals(): every row from here on is still there
    bool holding_ = false;
};

}  // namespace qx::monitor
