// The connected list's rows: what each column shows in each state, cells reported only
// when their text changes, renumbering after a removal, and the connection time.

#include "apps/quilvex-monitor/window/connected_clients_model.h"

#include "strings/string_tables.h"

#include <QSet>
#include <QSignalSpy>

#include "apps/quilvex-monitor/window/window_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qx::monitor {
namespace {

using Model = ConnectedClientsModel;

const QDateTime kConnected(QDate(2026, 3, 2), QTime(9, 0, 0));

TextSource builtin() {
    return [](TextId id) {
        for (const BuiltinText& t : strings::monitorTable()) {
            if (t.id == id.value())
                return QString::fromUtf8(t.text);
        }
        return QString();
    };
}

SessionRow session(int number, const char* computer, SessionState state = SessionState::Started) {
    SessionRow s;
    s.number = number;
    s.computerName = QString::fromLatin1(computer);
    s.ipAddress = QStringLiteral("10.0.0.%1").arg(number);
    s.userName = QStringLiteral("user%1").arg(number);
    s.state = state;
    s.connectionTime = kConnected;
    s.testee = {"Lee", "Ann", "M", "Street 1", "School 5", "Mr Oak", "u1", "u2"};
    s.answered = 4;
    s.rightAnswers = 3;
    s.questions = 10;
    s.pointsEarned = 2.5;
    s.maxPoints = 12;
    s.mark = state == SessionState::Tested ? 4 : 0;
    return s;
}

class ModelTest : public ::testing::Test {
protected:
    ModelTest() : model_(builtin()) {
        model_.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        model_.setClock([this] { return now_; });
    }
    QStringList row(int r) const {
        QStringList out;
        for (int c = 0; c < Model::kColumnCount; ++c) out << model_.cell(r, c);
        return out;
    }
    QDateTime now_ = kConnected.addSecs(5 * 60 + 12);
    Model model_;
};

TEST_F(ModelTest, EachStateShowsItsColumns) {
    const QStringList who = {"1", "pc1", "10.0.0.1", "user1"};
    const QStringList testee = {"Lee", "Ann", "M", "Street 1", "School 5", "Mr Oak", "u1", "u2"};
    struct Case {
        SessionState state;
        QStringList expected;
    } cases[] = {
        // Between tests nothing of a testee is shown.
        {SessionState::Started,
         who + QStringList{"Started", "0:05:12"} + QStringList(14, QString())},
        // 2.5 points show as 2: halves go to the even number. No mark yet.
        {SessionState::Testing, who + QStringList{"Testing", "0:05:12"} + testee +
                                    QStringList{"4", "3", "10", "2", "12", ""}},
        {SessionState::Tested, who + QStringList{"Tested", "0:05:12"} + testee +
                                   QStringList{"4", "3", "10", "2", "12", "4"}},
    };
    for (const Case& c : cases) {
        model_.setSessions({session(1, "pc1", c.state)});
        EXPECT_EQ(row(0), c.expected) << int(c.state);
    }
    EXPECT_EQ(Model::pointsText(3.5), QStringLiteral("4"));
    EXPECT_EQ(Model::pointsText(2.49), QStringLiteral("2"));
    EXPECT_EQ(model_.headerData(Model::kStatus, Qt::Horizontal).toString(),
              QStringLiteral("Status"));
    EXPECT_EQ(model_.headerData(Model::kEducation, Qt::Horizontal).toString(),
              QStringLiteral("Education Establishment"));
    EXPECT_EQ(model_.headerData(Model::kMark, Qt::Horizontal).toString(), QStringLiteral("Mark"));
}

// The address column shows the connection's address; an address the client reported
// differently stands beside it, as in the log, so the operator sees both.
TEST_F(ModelTest, AnAddressTheClientReportedDifferentlyStandsBesideTheConnections) {
    struct Case {
        const char* connection;
        const char* reported;  // as SessionRow has it: empty when the two agree
        const char* shown;
    } cases[] = {{"10.0.0.1", "", "10.0.0.1"},
                 {"192.168.1.17", "10.0.0.5", "192.168.1.17 (reported 10.0.0.5)"}};
    for (const Case& c : cases) {
        SessionRow s = session(1, "pc1", SessionState::Testing);
        s.ipAddress = QString::fromLatin1(c.connection);
        s.reportedIpAddress = QString::fromLatin1(c.reported);
        model_.setSessions({s});
        EXPECT_EQ(model_.cell(0, Model::kIpAddress), QString::fromLatin1(c.shown)) << c.shown;
    }
}

TEST_F(ModelTest, OnlyCellsWhoseTextChangesAreRewritten) {
    model_.addSession(session(1, "pc1", SessionState::Testing));
    model_.addSession(session(2, "pc2", SessionState::Testing));
    QSignalSpy spy(&model_, &QAbstractItemModel::dataChanged);

    SessionRow next = session(2, "pc2", SessionState::Testing);
    next.answered = 5;
    next.pointsEarned = 2.4;  // still shows as 2
    model_.changeSession(next);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toModelIndex(), model_.index(1, Model::kAnswered));
    EXPECT_EQ(spy[0][1].toModelIndex(), model_.index(1, Model::kAnswered));

    // The same row again, and a tick within the same second: nothing to rewrite.
    spy.clear();
    model_.changeSession(next);
    model_.tick();
    EXPECT_EQ(spy.count(), 0);

    // A second later the time column of each row, and only that.
    now_ = now_.addSecs(1);
    model_.tick();
    ASSERT_EQ(spy.count(), 2);
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(spy[r][0].toModelIndex(), model_.index(r, Model::kConnection));
        EXPECT_EQ(spy[r][1].toModelIndex(), model_.index(r, Model::kConnection));
        EXPECT_EQ(model_.cell(r, Model::kConnection), QStringLiteral("0:05:13"));
    }

    // Finished: status, mark; columns between them stay.
    spy.clear();
    SessionRow done = next;
    done.state = SessionState::Tested;
    done.mark = 5;
    model_.changeSession(done);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].toModelIndex().column(), int(Model::kStatus));
    EXPECT_EQ(spy[1][0].toModelIndex().column(), int(Model::kMark));
}

TEST_F(ModelTest, ARemovalRenumbersTheRowsAfterIt) {
    for (int n = 1; n <= 3; ++n)
        model_.addSession(session(n, QStringLiteral("pc%1").arg(n).toLatin1().constData()));
    model_.removeSession(2, 2);
    ASSERT_EQ(model_.rowCount(), 2);
    EXPECT_EQ(model_.cell(0, Model::kNumber), QStringLiteral("1"));
    EXPECT_EQ(model_.cell(1, Model::kNumber), QStringLiteral("2"));
    EXPECT_EQ(model_.cell(1, Model::kComputer), QStringLiteral("pc3"));
    EXPECT_EQ(model_.session(1).number, 2);
    // A change of the session now numbered 2 reaches the right row.
    SessionRow moved = session(2, "pc3", SessionState::Testing);
    model_.changeSession(moved);
    EXPECT_EQ(model_.cell(1, Model::kStatus), QStringLiteral("Testing"));
    EXPECT_EQ(model_.cell(0, Model::kStatus), QStringLiteral("Started"));

    // The count always ends as the service says.
    model_.removeSession(7, 1);
    EXPECT_EQ(model_.rowCount(), 1);
}

// Removals held for a batch, with changes between them that name sessions by their
// numbers at the time, end in the rows that removing each at once gives.
TEST_F(ModelTest, HeldRemovalsEndAsRemovalsOneByOne) {
    struct Case {
        const char* what;
        std::vector<int> removed;  // numbers as the service had them at each removal
    } cases[] = {
        {"a run of neighbours", {3, 3, 3}},
        {"both ends and the middle", {8, 1, 4}},
        {"scattered, out of order", {5, 2, 6, 2}},
        {"everyone", {1, 8, 1, 5, 1, 1, 2, 1}},
    };
    for (const Case& c : cases) {
        std::vector<QString> expected;  // computers, by number
        std::vector<SessionRow> sessions;
        for (int n = 1; n <= 8; ++n) {
            sessions.push_back(session(n, QStringLiteral("pc%1").arg(n).toLatin1().constData()));
            expected.push_back(sessions.back().computerName);
        }
        model_.setSessions(sessions);
        const QPersistentModelIndex last = model_.index(7, Model::kComputer);
        std::vector<QString> testing;
        model_.holdRemovals();
        for (int number : c.removed) {
            expected.erase(expected.begin() + (number - 1));
            model_.removeSession(number, int(expected.size()));
            if (expected.empty())
                continue;
            // The session now numbered 1 starts a test: the change finds its row among
            // rows still waiting to leave.
            SessionRow first = session(1, "", SessionState::Testing);
            first.computerName = expected.front();
            model_.changeSession(first);
            testing.push_back(expected.front());
            const int row = model_.rowOf(1);
            ASSERT_GE(row, 0) << c.what;
            EXPECT_EQ(model_.cell(row, Model::kComputer), expected.front()) << c.what;
            EXPECT_EQ(model_.cell(row, Model::kNumber), QStringLiteral("1")) << c.what;
        }
        model_.flushRemovals();
        ASSERT_EQ(model_.rowCount(), int(expected.size())) << c.what;
        for (int r = 0; r < model_.rowCount(); ++r) {
            EXPECT_EQ(model_.cell(r, Model::kNumber), QString::number(r + 1)) << c.what;
            EXPECT_EQ(model_.session(r).number, r + 1) << c.what;
            EXPECT_EQ(model_.rowOf(r + 1), r) << c.what;
            EXPECT_FALSE(model_.isGone(r)) << c.what;
            const QString& pc = expected[size_t(r)];
            EXPECT_EQ(model_.cell(r, Model::kComputer), pc) << c.what;
            const bool started = std::find(testing.begin(), testing.end(), pc) != testing.end();
            EXPECT_EQ(model_.cell(r, Model::kStatus),
                      started ? QStringLiteral("Testing") : QStringLiteral("Started"))
                << c.what << " " << pc.toStdString();
        }
        // A view's index on the last row follows it, or is dropped with it.
        const auto at = std::find(expected.begin(), expected.end(), QStringLiteral("pc8"));
        if (at == expected.end()) {
            EXPECT_FALSE(last.isValid()) << c.what;
        } else {
            EXPECT_EQ(last.row(), int(at - expected.begin())) << c.what;
        }
        // Removals take effect at once again.
        if (!expected.empty()) {
            model_.removeSession(1, int(expected.size()) - 1);
            EXPECT_EQ(model_.rowCount(), int(expected.size()) - 1) << c.what;
        }
    }
}

// Every title is a text of the interface language: none stays English under another.
TEST(ModelTitles, EveryColumnTitleComesFromTheLanguage) {
    const Model model([](TextId id) { return QStringLiteral("<%1>").arg(id.value()); });
    QSet<QString> titles;
    for (int c = 0; c < Model::kColumnCount; ++c) {
        const QString title = model.headerData(c, Qt::Horizontal).toString();
        EXPECT_TRUE(title.startsWith(u'<')) << c << " " << title.toStdString();
        titles.insert(title);
    }
    EXPECT_EQ(titles.size(), Model::kColumnCount);
}

TEST(ModelElapsed, ATimeOfDayOnA24HourClockWithoutZone) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QLocale c = QLocale::c();
    struct Case {
        const QLocale& locale;
        qint64 seconds;
        const char* expected;
    } cases[] = {
        {us, 0, "0:00:00"},
        {us, 13 * 3600 + 61, "13:01:01"},  // no AM/PM
        {us, 25 * 3600 + 5, "1:00:05"},    // a time of day: a day wraps
        {ru, 5 * 60 + 12, "00:05:12"},
        {c, 5 * 60 + 12, "00:05:12"},
        {us, -3, "0:00:00"},  // a clock set back shows no negative time
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Model::elapsedText(k.seconds, k.locale), QString::fromLatin1(k.expected))
            << k.locale.name().toStdString() << " " << k.seconds;
    }
}

}  // namespace
}  // namespace qx::monitor
