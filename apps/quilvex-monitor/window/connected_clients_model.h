#pragma once
// ConnectedClientsModel: the rows of the Monitor's connected list, one per session in
// the order of their numbers, each with the texts of its 20 columns. The service's
// changes arrive as whole session rows (addSession, changeSession) and removals
// (removeSession); tick() brings the connection-time column up to the clock.
//
// A cell is rewritten, and reported through dataChanged, only when its text changes:
// the view repaints what moved and nothing else, once a second for the time column.

#include "apps/quilvex-monitor/service/session_registry.h"
#include "widgets/dialogs/text_source.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QLocale>

#include <array>
#include <functional>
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
    void setLocale(const QLocale& locale) { locale_ = locale; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The text of a cell; "" out of range.
    QString cell(int row, int column) const;
    const Cells& cells(int row) const { return rows_.at(size_t(row)).cells; }
    // The session shown in a row, as last reported.
    const SessionRow& session(int row) const { return rows_.at(size_t(row)).session; }

    // A session that authorized: a row appended (its number is normally rowCount() + 1).
    void addSession(const SessionRow& session);
    // Rewrites the row of the session's number. A number without a row is dropped: the
    // service and the rows are kept in step by the order of these calls.
    void changeSession(const SessionRow& session);
    // The session numbered `number` is gone: its row goes, the later sessions move up one
    // number, and the rows are made `remaining` in count.
    void removeSession(int number, int remaining);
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
        Cells cells;
    };
    // Puts `cells` into row `row`, reporting the cells whose text changed.
    void rewrite(int row, const Cells& cells);

    TextSource texts_;
    Clock clock_;
    QLocale locale_;
    std::vector<Row> rows_;
};

}  // namespace qx::monitor
