// What one client may make the service hold: the session bounds, decisions by the
// connection's address, idle sessions, names the results file cannot store; the log's
// escaping and rotation; one recorder per results file.

#include "apps/quilvex-monitor/service/service_test_support.h"

#include "core/base/error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace qx::monitor::testing {
namespace {

using remote::DispatchId;
using Which = OperatorLists::Which;

TEST_F(ServiceTest, SessionsAreBoundedInTotalAndPerConnectionAddress) {
    options_.limits.maxSessions = 4;
    options_.limits.maxSessionsPerAddress = 2;
    const struct {
        const char* computer;
        const char* peer;
        int32_t code;
    } cases[] = {
        {"PC1", "10.0.0.5", 0},  {"PC2", "10.0.0.5", 0},
        {"PC3", "10.0.0.5", 3},                            // a third from one address
        {"PC4", "127.0.0.1", 0}, {"PC5", "127.0.0.1", 0},  // this machine: the total only
        {"PC6", "10.0.0.6", 3},                            // the total
    };
    // The stations stay alive until the test ends, so the sessions they opened are still there
    // when rows() and the errors log are checked.
    std::vector<std::unique_ptr<Station>> stations;
    for (const auto& c : cases) {
        stations.push_back(station(c.computer, "ann", c.peer));
        // Streaming the computer name labels a failing case with the station it belongs to.
        EXPECT_EQ(stations.back()->authorize(), c.code) << c.computer;
    }
    // Four rows are expected, PC1, PC2, PC4 and PC5, because each refused authorization leaves no
    // session behind.
    EXPECT_EQ(service().rows().size(), 4u);
    EXPECT_EQ(service().log().errorsLogPath().isEmpty(), false);
    // Both refusals must leave their reason in errors.log, each with its own text: one names the
    // address and its count, the other names the total.
    const QString errors = QString::fromUtf8(readWholeFile(service().log().errorsLogPath()));
    EXPECT_TRUE(errors.contains(QStringLiteral("2 sessions are open from 10.0.0.5 already")))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("the Monitor holds its most sessions, 4")))
        << errors.toStdString();
}

TEST_F(ServiceTest, DecisionsByAddressGoByTheConnectionNotByWhatTheClientSays) {
    // The connection comes from 10.0.0.5; the client claims 10.9.9.9.
    auto liar = station("PC1", "ann", "10.0.0.5");
    liar->ip = QStringLiteral("10.9.9.9");
    // The claimed address is blocked before authorizing, so a wrong check of the reported address
    // would show up as a refusal.
    service().lists().add(Which::Blocked, EntryKind::IpAddress, QStringLiteral("10.9.9.9"));
    ASSERT_EQ(liar->authorize(), 0);  // the claimed address is no one's
    const std::vector<SessionRow> rows = service().rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].ipAddress, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(rows[0].reportedIpAddress, QStringLiteral("10.9.9.9"));
    EXPECT_TRUE(logText().contains(QStringLiteral("10.0.0.5 (reported 10.9.9.9)")))
        << logText().toStdString();

    // Blocking the real address ends it at its next call, whatever it claims.
    service().lists().add(Which::Blocked, EntryKind::IpAddress, QStringLiteral("10.0.0.5"));
    // Once the connection address is blocked, the next call is not authorized, and the session is
    // gone from rows().
    EXPECT_FALSE(authorized(liar->call(DispatchId::InfQuestionCounter, {integer(0), integer(0)})));
    EXPECT_TRUE(service().rows().empty());
    // A new client on the blocked connection address is refused whatever it reports.
    auto again = station("PC2", "bob", "10.0.0.5");
    again->ip = QStringLiteral("10.1.1.1");
    EXPECT_EQ(again->authorize(), 3);
    // A client must still report an address, even when its connection has one.
    auto silent = station("PC3", "cy", "10.0.0.8");
    // An empty reported address is refused with 3, even though the connection's own address is
    // known and not blocked.
    silent->ip.clear();
    EXPECT_EQ(silent->authorize(), 3);
}

// A computer name, user name or reported address one character past its limit is refused with 3
// and creates no session. A field value, unlike a name, is accepted and cut to the width of its
// results-file field.
TEST_F(ServiceTest, NamesTheResultsFileCannotStoreAreRefusedAndValuesCut) {
    const QString tooLong(kMaxClientNameLength + 1, u'x');
    Station longComputer(service(), tooLong, QStringLiteral("ann"), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(longComputer.authorize(), 3);
    Station longUser(service(), QStringLiteral("PC1"), tooLong, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(longUser.authorize(), 3);
    Station longAddress(service(), QStringLiteral("PC1"), QStringLiteral("ann"),
                        QString(kMaxReportedAddressLength + 1, u'1'));
    EXPECT_EQ(longAddress.authorize(), 3);
    EXPECT_TRUE(service().rows().empty());

    auto s = station("PC1");
    ASSERT_EQ(s->authorize(), 0);
    // The last name is 100000 characters. The call is still authorized, and the stored value is
    // only as long as the LastName field allows.
    ASSERT_TRUE(authorized(s->start({QString(100000, u'L'), QStringLiteral("Ann")})));
    EXPECT_EQ(service().rows().at(0).testee[0].size(),
              ResultsDatabase::resultFields()[1].size);  // LastName's size
}

// The idle limit is 10 minutes. At 9 minutes past the last calls nothing expires. At 11 minutes
// both sessions end, the waiting one included. Only the running test leaves a result, and its
// session refuses the next call.
TEST_F(ServiceTest, IdleSessionsEndAsADisconnectionWouldAndTheirTestIsRecorded) {
    options_.limits.idleLimit = std::chrono::minutes(10);
    auto testing = station("PC1");
    auto waiting = station("PC2", "bob");
    ASSERT_EQ(testing->authorize(), 0);
    ASSERT_EQ(waiting->authorize(), 0);
    ASSERT_TRUE(authorized(testing->start()));
    // The clock is read after every call the stations made, so at 9 minutes both are under the
    // 10-minute limit and at 11 minutes both are over it.
    const auto now = std::chrono::steady_clock::now();
    EXPECT_EQ(service().expireIdleSessions(now + std::chrono::minutes(9)), 0);
    EXPECT_EQ(service().expireIdleSessions(now + std::chrono::minutes(11)), 2);
    EXPECT_TRUE(service().rows().empty());
    const std::vector<ResultRecord> recorded = results();
    ASSERT_EQ(recorded.size(), 1u);  // the running test, finished
    EXPECT_EQ(recorded[0].lastName, QStringLiteral("Lee"));
    EXPECT_FALSE(
        authorized(testing->call(DispatchId::InfQuestionCounter, {integer(0), integer(0)})));
}

// The limits are 80 characters per line and 400 bytes per file. Control characters are written as
// \xNN, so text given to write() cannot begin a second line that looks like one of the log's own.
// The first write therefore leaves exactly one newline in the file.
TEST(ServiceLogBounds, LinesAreEscapedAndCutAndTheFileRotates) {
    QTemporaryDir dir;
    ServiceLog log(dir.path(), LogLimits{80, 400});
    log.write(QStringLiteral("ws\n[01/01/26 10:00:00] - Server stopped\x1b[2J"));
    const QString first = QString::fromUtf8(readWholeFile(log.monitorLogPath()));
    EXPECT_EQ(first.count(u'\n'), 1) << first.toStdString();
    EXPECT_TRUE(
        first.contains(QStringLiteral("ws\\x0A[01/01/26 10:00:00] - Server stopped\\x1B[2J")))
        << first.toStdString();
    // 1000 characters over a limit of 80 leave 80 written and a note of the other 920.
    log.write(QString(1000, u'y'));
    EXPECT_TRUE(QString::fromUtf8(readWholeFile(log.monitorLogPath()))
                    .contains(QStringLiteral("(920 more characters)")));
    // Twenty more lines overrun 400 bytes, so the file rotates to ".1". Neither file may pass the
    // limit, and the newest line must be in the current file.
    for (int i = 0; i < 20; ++i) log.write(QStringLiteral("line %1").arg(i));
    EXPECT_LE(QFileInfo(log.monitorLogPath()).size(), 400);
    EXPECT_LE(QFileInfo(log.monitorLogPath() + QStringLiteral(".1")).size(), 400);
    EXPECT_TRUE(
        QString::fromUtf8(readWholeFile(log.monitorLogPath())).contains(QStringLiteral("line 19")));
}

// While one ResultsRecorder holds the file, constructing a second on the same path throws an Error
// that says the file is in use. Once the first is destroyed, the path can be opened again.
TEST(RecorderOwnership, ASecondRecorderOnTheSameResultsFileIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("QXResults.qxr"));
    auto first = std::make_unique<ResultsRecorder>(path, QString());
    try {
        ResultsRecorder second(path, QString());
        // This line runs only if the constructor above did not throw.
        FAIL() << "two recorders on one results file";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("in use by another Monitor")))
            << e.message().toStdString();
    }
    // Destroying the first recorder must release the file, or the construction below would throw.
    first.reset();
    EXPECT_NO_THROW(ResultsRecorder(path, QString()));
}

}  // namespace
}  // namespace qx::monitor::testing
