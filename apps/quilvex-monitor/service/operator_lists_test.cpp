// The operator lists, the log lines they write, and the blocked list kept in the
// user's settings.

#include "apps/quilvex-monitor/service/operator_lists.h"

#include "apps/quilvex-monitor/service/service_log.h"
#include "core/base/file_io.h"
#include "tests/support/temp_store.h"

#include <QDir>
#include <QLocale>

#include <gtest/gtest.h>

namespace qx::monitor {
namespace {

using Which = OperatorLists::Which;

// Each test gets a fresh log in the temporary store's folder and lists using the built-in texts,
// so the expected log lines are the English ones.
class OperatorListsTest : public TempStoreTest {
protected:
    void SetUp() override {
        TempStoreTest::SetUp();
        // The log is created first because the lists hold a reference to it. `lists_` is declared
        // after `log_`, so it is destroyed first.
        log_ = std::make_unique<ServiceLog>(dir_.path());
        lists_ = std::make_unique<OperatorLists>(*log_, builtinTexts());
    }
    // Returns the monitor log's lines with their time stamps removed: everything up to and
    // including the first "] - " is cut, so "[stamp] - Client added ..." becomes "Client added
    // ...".
    QStringList logLines() const {
        QStringList out;
        for (const QString& line : QString::fromUtf8(readWholeFile(log_->monitorLogPath()))
                                       .split(u'\n', Qt::SkipEmptyParts)) {
            out << line.mid(line.indexOf(QStringLiteral("] - ")) + 4);
        }
        return out;
    }
    std::unique_ptr<ServiceLog> log_;
    std::unique_ptr<OperatorLists> lists_;
};

TEST_F(OperatorListsTest, EntriesAreUniqueByKindAndTextInAnyCase) {
    EXPECT_TRUE(lists_->add(Which::Queue, EntryKind::ComputerName, QStringLiteral("PC17")));
    // Same kind, different case: refused.
    EXPECT_FALSE(lists_->add(Which::Queue, EntryKind::ComputerName, QStringLiteral("pc17")));
    // Same text but another kind: accepted.
    EXPECT_TRUE(lists_->add(Which::Queue, EntryKind::UserName, QStringLiteral("PC17")));
    // An empty text is refused whatever its kind.
    EXPECT_FALSE(lists_->add(Which::Queue, EntryKind::IpAddress, QString()));
    // Each list is checked on its own, so the same entry in the blocked list is accepted.
    EXPECT_TRUE(lists_->add(Which::Blocked, EntryKind::ComputerName,
                            QStringLiteral("pc17")));  // another list
    EXPECT_EQ(
        lists_->entries(Which::Queue),
        (QList<OperatorEntry>{{EntryKind::ComputerName, "PC17"}, {EntryKind::UserName, "PC17"}}));
    // Index 1, because the ComputerName entry sits at 0.
    EXPECT_EQ(lists_->indexOf(Which::Queue, EntryKind::UserName, QStringLiteral("pc17")), 1);
    EXPECT_EQ(lists_->indexOf(Which::Queue, EntryKind::IpAddress, QStringLiteral("PC17")),
              std::nullopt);

    EXPECT_TRUE(lists_->remove(Which::Queue, EntryKind::ComputerName, QStringLiteral("Pc17")));
    // The first removal, given in another case, already took the entry.
    EXPECT_FALSE(lists_->remove(Which::Queue, EntryKind::ComputerName, QStringLiteral("PC17")));
    lists_->add(Which::Blocked, EntryKind::IpAddress, QStringLiteral("10.0.0.1"));
    lists_->removeAll(Which::Blocked);
    EXPECT_TRUE(lists_->entries(Which::Blocked).isEmpty());
    // The refused adds and the failed remove wrote nothing. Removals log the stored text ("PC17",
    // not "Pc17"). `removeAll` logs its two entries in list order. The numbers are the kinds 0, 1
    // and 2.
    EXPECT_EQ(logLines(), (QStringList{
                              "Client added to disconnection queue: 0; PC17",
                              "Client added to disconnection queue: 2; PC17",
                              "Client added to blocked list: 0; pc17",
                              "Client removed from disconnection queue: 0; PC17",
                              "Client added to blocked list: 1; 10.0.0.1",
                              "Client removed from blocked list: 0; pc17",
                              "Client removed from blocked list: 1; 10.0.0.1",
                          }));
}

// The queue holds an address and the blocked list a user name, so the table covers empty names and
// a match in either list.
TEST_F(OperatorListsTest, AdmissionNeedsAllThreeNamesAndNoEntryForAny) {
    lists_->add(Which::Queue, EntryKind::IpAddress, QStringLiteral("10.0.0.9"));
    lists_->add(Which::Blocked, EntryKind::UserName, QStringLiteral("EVE"));
    const struct {
        const char* computer;
        const char* ip;
        const char* user;
        bool admitted;
    } cases[] = {
        {"PC1", "10.0.0.1", "ann", true},
        {"", "10.0.0.1", "ann", false},
        {"PC1", "", "ann", false},
        {"PC1", "10.0.0.1", "", false},
        {"PC1", "10.0.0.9", "ann", false},
        {"PC1", "10.0.0.1", "eve", false},
        {"10.0.0.9", "10.0.0.1", "ann", true},  // an address as a computer name is another kind
    };
    // The names are streamed with a failure so it shows which case failed; "eve" is refused by
    // "EVE" because the comparison ignores case.
    for (const auto& c : cases) {
        EXPECT_EQ(lists_->admitted({QString::fromUtf8(c.computer), QString::fromUtf8(c.ip),
                                    QString::fromUtf8(c.user)}),
                  c.admitted)
            << c.computer << " " << c.ip << " " << c.user;
    }
}

TEST_F(OperatorListsTest, TheBlockedListSurvivesARestartInOrderAndKeepsTheColumnWidths) {
    // Widths are stored first, so a `saveBlocked` without widths has to carry them over.
    config::writeMonitorLayout({{}, {40, 120, 90}});
    lists_->add(Which::Blocked, EntryKind::UserName, QStringLiteral("eve"));
    lists_->add(Which::Blocked, EntryKind::ComputerName, QStringLiteral("PC17"));
    lists_->add(Which::Blocked, EntryKind::IpAddress, QStringLiteral("10.0.0.66"));
    lists_->add(Which::Queue, EntryKind::ComputerName, QStringLiteral("PC3"));  // not kept
    lists_->saveBlocked();

    // A second object on the same log stands for a restart; it reads only what `saveBlocked`
    // wrote.
    OperatorLists restarted(*log_, builtinTexts());
    QStringList problems;
    restarted.loadBlocked(&problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    // Equal lists mean the same entries in the same order as added, queue entry excluded.
    EXPECT_EQ(restarted.entries(Which::Blocked), lists_->entries(Which::Blocked));
    EXPECT_TRUE(restarted.entries(Which::Queue).isEmpty());
    EXPECT_EQ(config::readMonitorLayout().columnWidths, (QList<int32_t>{40, 120, 90}));
}

// Two monitor lines and one error line go to their files, and the sink sees all three, tagged here
// by channel.
TEST(ServiceLog, LinesAreDateStampedAndAppendedAndSeenByTheSink) {
    QTemporaryDir dir;
    ServiceLog log(dir.path());
    QStringList seen;
    log.setSink([&](ServiceLog::Channel channel, const QString& line) {
        seen << (channel == ServiceLog::Channel::Errors ? QStringLiteral("E ")
                                                        : QStringLiteral("M ")) +
                    line;
    });
    log.write(QStringLiteral("Server started"));
    log.write(QStringLiteral("Client connected: PC1; 10.0.0.1; ann"));
    log.writeError(QStringLiteral("something nobody handled"));
    const QStringList lines =
        QString::fromUtf8(readWholeFile(log.monitorLogPath())).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("] - Client connected: PC1; 10.0.0.1; ann")));
    EXPECT_EQ(QString::fromUtf8(readWholeFile(log.errorsLogPath())).count(u'\n'), 1);
    EXPECT_EQ(seen.size(), 3);
    // The sink gets the full stamped line, so the error is "E " followed by the bracketed stamp.
    EXPECT_TRUE(seen[2].startsWith(QStringLiteral("E [")));

    // "[" short date " " long time "] - " text, the time without its zone.
    const QDateTime when(QDate(2024, 3, 9), QTime(14, 5, 7));
    const QString line = ServiceLog::formatLine(when, QStringLiteral("Server stopped"));
    const QString prefix =
        QStringLiteral("[%1 ").arg(QLocale::system().toString(when.date(), QLocale::ShortFormat));
    const QString suffix = QStringLiteral("] - Server stopped");
    ASSERT_TRUE(line.startsWith(prefix)) << line.toStdString();
    ASSERT_TRUE(line.endsWith(suffix)) << line.toStdString();
    // The time is cut out between the locale's date prefix and the text. Only ":05:07" is checked,
    // since the hour's form depends on the locale.
    const QString time = line.mid(prefix.size(), line.size() - prefix.size() - suffix.size());
    EXPECT_TRUE(time.contains(QStringLiteral(":05:07"))) << time.toStdString();
    EXPECT_FALSE(time.contains(when.timeZoneAbbreviation())) << time.toStdString();
}

// The folder is never created, so the first monitor write has no file to open and must throw an
// Error whose message starts with the target path.
TEST(ServiceLog, AFileThatCannotBeCreatedFailsTheLine) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("missing"));
    ServiceLog log(folder);
    try {
        log.write(QStringLiteral("Server started"));
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Unable to create error log file:\n") +
                                           folder + QStringLiteral("/monitor.log\n")))
            << e.message().toStdString();
    }
    // `writeError` on the same unusable folder is expected to return normally.
    log.writeError(QStringLiteral("does not throw"));
}

}  // namespace
}  // namespace qx::monitor
