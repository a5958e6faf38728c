// Durable results: what is acknowledged survives the end of the program at any moment,
// is merged exactly once, and never costs other programs their records.

#include "apps/quilvex-monitor/service/results_recorder.h"

#include "apps/quilvex-monitor/service/results_journal.h"
#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/base/thread_annotations.h"
#include "tests/support/failing_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

// POSIX declares this global without a header; the kill test copies the parent's environment from
// it and adds its own two variables before spawning the child.
extern char** environ;

namespace qx::monitor {
namespace {

using namespace std::chrono_literals;

// Builds a complete result that differs from others only by its last name (and points, if given).
// Tests compare last names read back to see order and count, and compare whole records to see that
// every field survives the journal and the merge.
ResultRecord named(const QString& name, int points = 3) {
    ResultRecord r;
    r.testDate = QDate(2024, 5, 17);
    r.lastName = name;
    r.firstName = QStringLiteral("Ann");
    r.address = QStringLiteral("Main St");
    r.maxPoints = 6;
    r.pointsEarned = points;
    r.questionsNum = 3;
    r.rightAnswers = 1;
    r.mark = 2;
    r.testSubject = QStringLiteral("Geography");
    // Two answer rows, so every record carries a non-empty answer list through the journal and the
    // results file.
    r.answers = {{1, 1, 0.01, QStringLiteral("2"), 100, 0, QStringLiteral("Geography")},
                 {2, 2, 0.02, QStringLiteral("1+3"), 50, 1, QStringLiteral("Geography")}};
    return r;
}

// Each test gets a fresh temporary folder. The journal and merge note paths come from the same
// journal helpers the recorder uses, so a test sees exactly the files the recorder writes.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString path() const { return dir_.filePath(QStringLiteral("QXResults.qxr")); }
    QString journalPath() const { return journal::journalPathFor(path()); }
    QString notePath() const { return journal::mergeNotePathFor(path()); }

    // With gathering and retry at one hour, the writer thread never merges or retries during a
    // test. Only flush(), close() and the replay at start touch the results file, so a test can
    // inspect the journal and the untouched results file between steps.
    ResultsRecorder::Options slow() const {
        ResultsRecorder::Options o;
        o.coalesce = 1h;  // nothing is merged unless asked to
        o.retry = 1h;
        return o;
    }

    // The sink is called from the writer thread while the test may be reading problems(), so it
    // appends under problemsMutex_.
    std::unique_ptr<ResultsRecorder> open(ResultsRecorder::Options o,
                                          const QString& keyword = QString()) {
        return std::make_unique<ResultsRecorder>(path(), keyword, o, [this](const QString& p) {
            const MutexLock lock(problemsMutex_);
            problems_ << p;
        });
    }

    // Returns an empty list while no results file exists (nothing merged yet). Otherwise it lists
    // last names in file order, so a test can see where each merge put its records.
    QStringList names(const QString& keyword = QString()) const {
        QStringList out;
        if (!QFileInfo::exists(path()))
            return out;
        const ResultsDatabase db = ResultsDatabase::load(path(), keyword);
        for (int r = 0; r < db.results.recordCount(); ++r)
            out << db.record(r, CodePage::system()).lastName;
        return out;
    }

    // Writes the results file through ResultsDatabase, as another program would have left it
    // before the recorder starts.
    void writeResults(const std::vector<ResultRecord>& records) const {
        ResultsDatabase db;
        for (const ResultRecord& r : records) db.append(r, CodePage::system());
        db.save(path(), QString());
    }

    // What the recorder reported so far. The writer thread reports while a test reads.
    QStringList problems() const {
        const MutexLock lock(problemsMutex_);
        return problems_;
    }
    void clearProblems() {
        const MutexLock lock(problemsMutex_);
        problems_.clear();
    }

    QTemporaryDir dir_;
    mutable Mutex problemsMutex_;
    QStringList problems_ QX_GUARDED_BY(problemsMutex_);
};

TEST_F(RecorderTest, ARecordedResultIsDurableAtOnceAndMergedOffTheRequestPath) {
    writeResults({named(QStringLiteral("Earlier"))});
    const QByteArray before = readWholeFile(path());
    auto recorder = open(slow());
    // record() returns once the journal entry is fsynced. With slow() the writer does not merge,
    // so the results file must still hold exactly the bytes read before.
    recorder->record(named(QStringLiteral("Lee")));
    // Acknowledged: in the journal, and the results file not rewritten for it.
    EXPECT_EQ(readWholeFile(path()), before);
    // A damagedAt of -1 means the journal ended on a whole entry; journalOnDisk below treats any
    // negative value as a clean end.
    const journal::JournalContents held = journal::readJournal(
        readWholeFile(journalPath()), QString(), CodePage::system(), QStringLiteral("journal"));
    ASSERT_EQ(held.entries.size(), 1u);
    EXPECT_EQ(held.entries[0].record, named(QStringLiteral("Lee")));
    EXPECT_EQ(held.damagedAt, -1);

    recorder->flush();
    EXPECT_EQ(names(), (QStringList{"Earlier", "Lee"}));
    // After the merge the journal is rewritten down to its header and the merge note is removed.
    // This is what keeps a later start from merging Lee again.
    EXPECT_EQ(readWholeFile(journalPath()), journal::fileHeader());
    EXPECT_FALSE(QFileInfo::exists(notePath()));
    // Everything read back as it was recorded.
    const ResultsDatabase db = ResultsDatabase::load(path(), QString());
    EXPECT_EQ(db.record(1, CodePage::system()), named(QStringLiteral("Lee")));
    // Destroying the recorder runs close(). With nothing pending, the results file must not gain a
    // second Lee.
    recorder.reset();
    EXPECT_EQ(names(), (QStringList{"Earlier", "Lee"}));
    EXPECT_TRUE(problems().isEmpty()) << problems().join(u'\n').toStdString();
}

// The expected order shows that each merge reads the file again and appends behind whatever is
// stored then. At the flush the file already holds programs 1 and 2, so Monitor 1 and 2 follow
// them. Program 3 is appended next, and close() puts Monitor 3 behind it.
TEST_F(RecorderTest, RecordsAppendedByAnotherProgramMeanwhileAreKept) {
    ResultsDatabase::appendToFile(path(), QStringLiteral("secret"),
                                  named(QStringLiteral("Test program 1")));
    auto recorder = open(slow(), QStringLiteral("secret"));
    recorder->record(named(QStringLiteral("Monitor 1")));
    ResultsDatabase::appendToFile(path(), QStringLiteral("secret"),
                                  named(QStringLiteral("Test program 2")));
    recorder->record(named(QStringLiteral("Monitor 2")));
    recorder->flush();
    ResultsDatabase::appendToFile(path(), QStringLiteral("secret"),
                                  named(QStringLiteral("Test program 3")));
    recorder->record(named(QStringLiteral("Monitor 3")));
    recorder->close();
    EXPECT_EQ(names(QStringLiteral("secret")),
              (QStringList{"Test program 1", "Test program 2", "Monitor 1", "Monitor 2",
                           "Test program 3", "Monitor 3"}));
}

// Four threads each record 25 results with a 20 ms gather and no flush, so the 100 results reach
// the file only through the writer's own merges. The names are all distinct, so removeDuplicates()
// leaving 100 shows that none was merged twice.
TEST_F(RecorderTest, TheWriterGathersResultsAndMergesThemWithoutBeingAsked) {
    ResultsRecorder::Options o;
    o.coalesce = 20ms;
    auto recorder = open(o);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
                recorder->record(named(QStringLiteral("T%1 R%2").arg(t).arg(i)));
        });
    }
    for (std::thread& t : threads) t.join();
    // Polls for up to 500 × 10 ms, since the writer merges on its own schedule.
    for (int waited = 0; names().size() < 100 && waited < 500; ++waited)
        std::this_thread::sleep_for(10ms);
    QStringList got = names();
    EXPECT_EQ(got.size(), 100);
    got.removeDuplicates();
    EXPECT_EQ(got.size(), 100);
}

// What a crash may leave behind, and what the next start must make of it.
TEST_F(RecorderTest, AJournalLeftByACrashIsMergedExactlyOnce) {
    const ResultRecord a = named(QStringLiteral("A")), b = named(QStringLiteral("B")),
                       c = named(QStringLiteral("C"));
    const ResultRecord other = named(QStringLiteral("Other")),
                       later = named(QStringLiteral("Later"));
    const QByteArray idA = journal::newEntryId(), idB = journal::newEntryId(),
                     idC = journal::newEntryId();
    // A second id for a record equal to A, so the two twins differ only by their entry ids.
    const QByteArray idTwin = journal::newEntryId();
    // Each case is a state a crash can leave: the results file, the journal's entries and an
    // optional merge note. In every case the note's first number equals how many records the file
    // held before the noted merge. For example, in "an older equal record before the merge" the
    // note says 2 and the file was {A, Other}. So the A at the front does not count as merged, and
    // both twins are added.
    struct Case {
        const char* what;
        std::vector<ResultRecord> file;  // the results file found at start
        std::vector<std::pair<QByteArray, ResultRecord>> journalled;  // the journal's entries
        std::optional<journal::MergeNote> note;
        QStringList expected;
    } cases[] = {
        {"killed before any merge",
         {other},
         {{idA, a}, {idB, b}},
         std::nullopt,
         {"Other", "A", "B"}},
        {"killed after the note, before the results file was replaced",
         {other},
         {{idA, a}, {idB, b}},
         journal::MergeNote{1, {idA, idB}},
         {"Other", "A", "B"}},
        {"killed after the replace, before the journal was rewritten",
         {other, a, b},
         {{idA, a}, {idB, b}, {idC, c}},
         journal::MergeNote{1, {idA, idB}},
         {"Other", "A", "B", "C"}},
        {"... and another program appended since",
         {other, a, b, later},
         {{idA, a}, {idB, b}},
         journal::MergeNote{1, {idA, idB}},
         {"Other", "A", "B", "Later"}},
        {"two equal results, both merged before the kill",
         {other, a, a},
         {{idA, a}, {idTwin, a}},
         journal::MergeNote{1, {idA, idTwin}},
         {"Other", "A", "A"}},
        {"two equal results, an older equal record before the merge",
         {a, other},
         {{idA, a}, {idTwin, a}},
         journal::MergeNote{2, {idA, idTwin}},
         {"A", "Other", "A", "A"}},
        {"a note of an earlier merge",
         {other, a},
         {{idB, b}},
         journal::MergeNote{1, {idA}},
         {"Other", "A", "B"}},
    };
    // Every case starts without a results file or note. The journal is replaced whole, so no state
    // carries over between cases.
    for (const Case& k : cases) {
        QFile::remove(path());
        QFile::remove(notePath());
        writeResults(k.file);
        QByteArray bytes = journal::fileHeader();
        for (const auto& [id, record] : k.journalled)
            bytes += journal::encodeEntry(id, record, QString(), CodePage::system());
        writeFileAtomically(journalPath(), bytes);
        if (k.note)
            writeFileAtomically(notePath(), journal::encodeMergeNote(*k.note));

        auto recorder = open(slow());
        // Counts every entry read from the journal, including those the note shows were already
        // merged. In the third case that is 3, although only C is added.
        EXPECT_EQ(recorder->replayedAtStart(), int(k.journalled.size())) << k.what;
        EXPECT_EQ(names(), k.expected) << k.what;
        EXPECT_EQ(readWholeFile(journalPath()), journal::fileHeader()) << k.what;
        EXPECT_FALSE(QFileInfo::exists(notePath())) << k.what;
        recorder.reset();
        // A second start must find nothing left to merge, so the first replay's cleanup is
        // complete.
        auto again = open(slow());
        EXPECT_EQ(names(), k.expected) << k.what << ", after another start";
    }
}

// Each tail follows a valid entry. The start must merge only the valid one, report exactly one
// incomplete entry at the tail's offset, and rewrite the journal to its header.
TEST_F(RecorderTest, AnEntryCutShortEndsTheJournalAndIsDropped) {
    const QByteArray whole = journal::encodeEntry(
        journal::newEntryId(), named(QStringLiteral("Whole")), QString(), CodePage::system());
    const QByteArray cut = journal::encodeEntry(journal::newEntryId(), named(QStringLiteral("Cut")),
                                                QString(), CodePage::system());
    QByteArray flipped = cut;
    // XOR 0x40 changes one bit of the entry's last byte, so the entry keeps its length but fails
    // its check.
    flipped[flipped.size() - 1] = char(flipped[flipped.size() - 1] ^ 0x40);
    const struct {
        const char* what;
        QByteArray tail;
    } cases[] = {
        {"half an entry", cut.left(cut.size() / 2)},
        {"half a length", cut.left(3)},
        {"a wrong checksum", flipped},
        {"an absurd length", QByteArray("\xff\xff\xff\x7f\0\0\0\0", 8) + cut},
    };
    for (const auto& c : cases) {
        QFile::remove(path());
        clearProblems();
        writeFileAtomically(journalPath(), journal::fileHeader() + whole + c.tail);
        auto recorder = open(slow());
        EXPECT_EQ(names(), QStringList{"Whole"}) << c.what;
        const QStringList reported = problems();
        ASSERT_EQ(reported.size(), 1) << c.what;
        // The offset reported must point just past the intact entry, at the first byte of the
        // tail.
        EXPECT_TRUE(reported[0].contains(
            QStringLiteral("incomplete entry at offset %1").arg(8 + whole.size())))
            << reported[0].toStdString();
        EXPECT_EQ(readWholeFile(journalPath()), journal::fileHeader()) << c.what;
    }
}

// A journal the keyword cannot read, or that is not a journal, makes the constructor throw. The
// error names the journal path and the file is left byte for byte, so entries enciphered under the
// old password are not lost.
TEST_F(RecorderTest, AJournalThatCannotBeReadStopsTheStartAndStaysAsItIs) {
    const QByteArray entry =
        journal::encodeEntry(journal::newEntryId(), named(QStringLiteral("Kept")),
                             QStringLiteral("old password"), CodePage::system());
    const struct {
        const char* what;
        QByteArray bytes;
        Error::Kind kind;
    } cases[] = {
        {"enciphered with another password", journal::fileHeader() + entry,
         Error::Kind::BadPassword},
        {"not a journal", QByteArray("#!/bin/sh\necho something else\n"), Error::Kind::Format},
    };
    for (const auto& c : cases) {
        writeFileAtomically(journalPath(), c.bytes);
        try {
            // Reaching the next line means the constructor did not throw.
            open(slow(), QStringLiteral("new password"));
            ADD_FAILURE() << c.what << ": opened";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.what << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(journalPath())) << e.message().toStdString();
        }
        EXPECT_EQ(readWholeFile(journalPath()), c.bytes) << c.what;
    }
}

TEST_F(RecorderTest, APasswordThatCannotEncipherStopsTheStart) {
    try {
        // A 300-character keyword must be refused with BadKeyword before anything is journalled.
        open(slow(), QString(300, u'x'));
        ADD_FAILURE() << "opened with a 300-character password";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::BadKeyword) << e.message().toStdString();
    }
}

// The results file holds garbage, so merges fail. record() still succeeds because only the journal
// write must be durable. flush() throws naming the results file, and the last problem reported
// names the journal, where the result stays.
TEST_F(RecorderTest, AResultsFileThatCannotBeWrittenKeepsResultsInTheJournal) {
    writeFileAtomically(path(), "damaged by somebody else");
    auto recorder = open(slow());
    recorder->record(named(QStringLiteral("Lee")));  // durable regardless
    try {
        recorder->flush();
        ADD_FAILURE() << "merged into a damaged file";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(path())) << e.message().toStdString();
    }
    const QStringList reported = problems();
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_TRUE(reported.back().contains(journalPath())) << reported.back().toStdString();
    EXPECT_EQ(readWholeFile(path()), QByteArray("damaged by somebody else"));
    EXPECT_EQ(journal::readJournal(readWholeFile(journalPath()), QString(), CodePage::system(), {})
                  .entries.size(),
              1u);

    // Once the file is repaired (here: moved away), the next flush merges.
    ASSERT_TRUE(QFile::rename(path(), path() + QStringLiteral(".damaged")));
    recorder->record(named(QStringLiteral("Kim")));
    recorder->flush();
    EXPECT_EQ(names(), (QStringList{"Lee", "Kim"}));
}

// The journal as it stands on disk: its entries' names, and whether it ends cleanly.
struct JournalState {
    QStringList names;
    bool clean = true;
};
// Reads the journal without a recorder, for checks made between a failure and the next merge.
JournalState journalOnDisk(const QString& journalPath) {
    const journal::JournalContents held =
        journal::readJournal(readWholeFile(journalPath), QString(), CodePage::system(), {});
    JournalState out;
    for (const journal::Entry& e : held.entries) out.names << e.record.lastName;
    out.clean = held.damagedAt < 0;
    return out;
}

// A journal append that fails part-way (a full disk, a failing fsync) is answered as not
// recorded; its bytes never stay in the journal where a later entry would follow them
// (the replay stops at a torn entry, so every later result would be lost), and it is
// never merged. When even cutting it off fails, the journal is rewritten before the
// next append.
TEST_F(RecorderTest, AFailedAppendLeavesNoTornEntryAndIsNeverRecorded) {
    // arrange installs the failures on the journal for the duration of one record() call; err is
    // the errno the refused result must report.
    struct Case {
        const char* name;
        void (*arrange)(qx::testing::FailingFiles& f);
        int err;
    };
    static const QString kJournal = QStringLiteral(".journal");
    const Case cases[] = {
        {"disk full at once", [](auto& f) { f.failWrites(kJournal, ENOSPC); }, ENOSPC},
        {"disk full inside the entry", [](auto& f) { f.failWrites(kJournal, ENOSPC, 20); }, ENOSPC},
        {"fsync finds the disk full", [](auto& f) { f.failSyncs(kJournal, ENOSPC); }, ENOSPC},
        {"torn entry, and the cut fails",
         [](auto& f) {
             // The write fails part-way, leaving a torn entry, and cutting it off fails as well.
             // The recorder must then rewrite the journal before its next append.
             f.failWrites(kJournal, EIO, 20);
             f.failTruncates(kJournal, EIO);
         },
         EIO},
        {"torn entry, the cut and the rewrite fail",
         [](auto& f) {
             f.failWrites(kJournal, ENOSPC, 20);
             f.failTruncates(kJournal, ENOSPC);
             // Renames fail too, so the atomic rewrite cannot finish while the failures last. The
             // journal must still end clean once "After" is recorded, with no temporary journal
             // left behind.
             f.failRenames(kJournal, ENOSPC);
         },
         ENOSPC},
    };
    for (const Case& c : cases) {
        // Labels every failure inside this loop iteration with the case name.
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        auto recorder = open(slow());
        recorder->record(named(QStringLiteral("Before")));
        {
            // The failures apply only while this object lives. "After" below is recorded with the
            // file system working again.
            qx::testing::FailingFiles failing;
            c.arrange(failing);
            try {
                recorder->record(named(QStringLiteral("Refused")));
                ADD_FAILURE() << "acknowledged a result that was not stored";
            } catch (const Error& e) {
                EXPECT_EQ(e.kind(), Error::Kind::Io);
                EXPECT_EQ(e.errorNumber(), c.err);
                // isDiskFull() is true exactly for ENOSPC, as each case's err shows.
                EXPECT_EQ(e.isDiskFull(), c.err == ENOSPC);
                EXPECT_TRUE(e.message().contains(journalPath())) << e.message().toStdString();
            }
        }
        recorder->record(named(QStringLiteral("After")));
        // Read before the flush: only Before and After, ending clean, so no bytes of Refused were
        // left between them.
        const JournalState held = journalOnDisk(journalPath());
        EXPECT_TRUE(held.clean);
        EXPECT_EQ(held.names, (QStringList{"Before", "After"}));
        recorder->flush();
        EXPECT_EQ(names(), (QStringList{"Before", "After"}));
        recorder.reset();
        // A start after all this brings nothing back that was refused.
        open(slow()).reset();
        EXPECT_EQ(names(), (QStringList{"Before", "After"}));
        // Hidden files are included because temporary journals beside the results file may start
        // with a dot.
        EXPECT_EQ(QDir(dir_.path())
                      .entryList({QStringLiteral("*.journal.*")}, QDir::Files | QDir::Hidden),
                  QStringList{})
            << "a temporary journal was left behind";
    }
}

// The child of the kill test: records results until it is killed, telling its parent
// about each one acknowledged.
TEST(RecorderChild, DISABLED_RecordsUntilKilled) {
    // Runs only when spawned by the kill test with this variable set. The DISABLED_ prefix keeps
    // it out of normal runs, and the parent passes --gtest_also_run_disabled_tests.
    const QByteArray dir = qgetenv("QX_RECORDER_CHILD_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "run by RecorderTest.KillNineLosesNoAcknowledgedResult";
    const QString folder = QString::fromLocal8Bit(dir);
    ResultsRecorder::Options o;
    // Default maxGather, with a gather of 2 ms, so a merge is almost always under way when the
    // kill comes.
    o.coalesce = 2ms;  // merges all the time, so that the kill can come in the middle of one
    ResultsRecorder recorder(folder + QStringLiteral("/QXResults.qxr"), QStringLiteral("pw"), o);
    QFile acks(folder + QStringLiteral("/acknowledged"));
    ASSERT_TRUE(acks.open(QIODevice::Append));
    for (int i = 0;; ++i) {
        const QString name =
            QStringLiteral("%1-%2").arg(qgetenv("QX_RECORDER_ROUND").constData()).arg(i);
        recorder.record(named(name));
        // A name is written to the acknowledgement file only after record() returned. Flushing
        // hands it to the kernel, where it survives the process being killed.
        acks.write((name + u'\n').toUtf8());
        acks.flush();
    }
}

TEST_F(RecorderTest, KillNineLosesNoAcknowledgedResultAndDuplicatesNone) {
    // readlink does not terminate its output; the zeroed buffer and the size minus one leave a
    // terminator in place.
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    QStringList acknowledged;
    for (int round = 0; round < 3; ++round) {
        const QByteArray dirEnv = "QX_RECORDER_CHILD_DIR=" + QFile::encodeName(dir_.path());
        const QByteArray roundEnv = "QX_RECORDER_ROUND=" + QByteArray::number(round);
        std::vector<char*> env;
        // Both env and argv end in a null pointer, as posix_spawn requires.
        for (char** e = environ; *e; ++e) env.push_back(*e);
        env.push_back(const_cast<char*>(dirEnv.constData()));
        env.push_back(const_cast<char*>(roundEnv.constData()));
        env.push_back(nullptr);
        char filter[] = "--gtest_filter=RecorderChild.DISABLED_RecordsUntilKilled";
        char disabled[] = "--gtest_also_run_disabled_tests";
        char* argv[] = {self, filter, disabled, nullptr};
        pid_t child = 0;
        ASSERT_EQ(::posix_spawn(&child, self, nullptr, nullptr, argv, env.data()), 0);
        // Let it acknowledge a good number of results, then kill it without warning.
        const QString acksPath = dir_.filePath(QStringLiteral("acknowledged"));
        // The acknowledgement file grows across rounds, so each round waits for more than the
        // last. Round 0 waits for 30; round 1 waits for at least 30 + 30 + 17.
        const int wanted = acknowledged.size() + 30 + 17 * round;
        // Waits up to 3000 × 5 ms and kills regardless; the ASSERT_GE below then reports a child
        // that acknowledged too few.
        for (int waited = 0; waited < 3000; ++waited) {
            QFile f(acksPath);
            if (f.open(QIODevice::ReadOnly) && f.readAll().count('\n') >= wanted)
                break;
            std::this_thread::sleep_for(5ms);
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Confirms that the child died from the signal, not by failing an assertion and exiting.
        ASSERT_TRUE(WIFSIGNALED(status));
        QFile f(acksPath);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        acknowledged = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_GE(acknowledged.size(), wanted) << "round " << round;

        // This start replays what the killed child left. The recorder goes out of scope at the end
        // of the round, releasing the owner lock before the next child starts; while it lived, a
        // child would be refused.
        auto recorder = open(slow(), QStringLiteral("pw"));
        const QStringList recorded = names(QStringLiteral("pw"));
        for (const QString& name : acknowledged)
            EXPECT_EQ(recorded.count(name), 1) << name.toStdString();
        QStringList unique = recorded;
        unique.removeDuplicates();
        EXPECT_EQ(unique.size(), recorded.size()) << "round " << round;
        // At most the one result being recorded when each kill came was not acknowledged.
        EXPECT_LE(recorded.size(), acknowledged.size() + round + 1) << "round " << round;
    }
}

}  // namespace
}  // namespace qx::monitor
