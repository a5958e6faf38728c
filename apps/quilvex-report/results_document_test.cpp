/*
 * Exercises `ResultsDocument` against a real file. The fixture writes Ann, Ben and Cid (mark 4,
 * password "pw", code page 1252) into a temporary directory. Each test loads the document, then
 * simulates the Test or the Monitor with `ResultsDatabase::appendToFile` between the load and a
 * `save` or `takeAppended`. The tests check what ends up on disk, how many records the calls
 * report taking, and what is left after failures.
 */
#include "apps/quilvex-report/results_document.h"

#include "core/base/error.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qx::report {
namespace {

// Only the last name, mark and date are set, so records differ by last name and mark alone.
ResultRecord result(const char* last, int mark) {
    ResultRecord r;
    r.lastName = QString::fromUtf8(last);
    r.mark = mark;
    r.testDate = QDate(2026, 3, 8);
    return r;
}

QStringList lastNames(const ResultsDatabase& db) {
    QStringList names;
    for (int r = 0; r < db.results.recordCount(); ++r)
        names << db.record(r, CodePage::get(1252)).lastName;
    return names;
}

class ResultsDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.filePath(QStringLiteral("r.qxr"));
        for (const char* n : {"Ann", "Ben", "Cid"})
            ResultsDatabase::appendToFile(path_, QStringLiteral("pw"), result(n, 4), cp_);
    }
    const CodePage& cp_ = CodePage::get(1252);
    QTemporaryDir dir_;
    QString path_;
};

TEST_F(ResultsDocumentTest, SavingKeepsResultsAppendedMeanwhile) {
    ResultsDocument doc;
    doc.load(path_, QStringLiteral("pw"), cp_);
    // The user deletes Ben; meanwhile the Test appends Dan and the Monitor Eve.
    doc.db.results.records().erase(doc.db.results.records().begin() + 1);
    ResultsDatabase::appendToFile(path_, QStringLiteral("pw"), result("Dan", 5), cp_);
    ResultsDatabase::appendToFile(path_, QStringLiteral("pw"), result("Eve", 3), cp_);
    // Dan and Eve match no known record, so both are taken. Ben is known, so his copy in the file
    // is dropped.
    EXPECT_EQ(doc.save(cp_), 2);
    EXPECT_EQ(lastNames(ResultsDatabase::load(path_, QStringLiteral("pw"), cp_)),
              (QStringList{QStringLiteral("Ann"), QStringLiteral("Cid"), QStringLiteral("Dan"),
                           QStringLiteral("Eve")}));
    // Saved again with nothing new: nothing comes twice, and Ben stays deleted.
    EXPECT_EQ(doc.save(cp_), 0);
    EXPECT_EQ(ResultsDatabase::load(path_, QStringLiteral("pw"), cp_).results.recordCount(), 4);
}

TEST_F(ResultsDocumentTest, DeleteAllKeepsOnlyWhatCameAfter) {
    ResultsDocument doc;
    doc.load(path_, QStringLiteral("pw"), cp_);
    // Clearing the table leaves every known record unclaimed by the table. Only Dan, who is not
    // known, survives the merge.
    doc.db.results.clear();
    ResultsDatabase::appendToFile(path_, QStringLiteral("pw"), result("Dan", 5), cp_);
    doc.save(cp_);
    EXPECT_EQ(lastNames(ResultsDatabase::load(path_, QStringLiteral("pw"), cp_)),
              QStringList{QStringLiteral("Dan")});
}

TEST_F(ResultsDocumentTest, ImportedAndDuplicateRecordsAreKept) {
    ResultsDocument doc;
    doc.load(path_, QStringLiteral("pw"), cp_);
    // Importing the file into itself: a copy of every record.
    doc.appendAll(ResultsDatabase::load(path_, QStringLiteral("pw"), cp_).results);
    ResultsDatabase::appendToFile(path_, QStringLiteral("pw"), result("Ann", 4), cp_);
    EXPECT_EQ(doc.save(cp_), 1);  // the third Ann is the Test's, not a known one
    // The three originals, their three copies and the Test's Ann give 7.
    EXPECT_EQ(ResultsDatabase::load(path_, QStringLiteral("pw"), cp_).results.recordCount(), 7);
}

TEST_F(ResultsDocumentTest, ChangedPasswordReadsTheFileWithTheOldOne) {
    ResultsDocument doc;
    doc.load(path_, QStringLiteral("pw"), cp_);
    doc.password = QStringLiteral("new");
    ResultsDatabase::appendToFile(path_, QStringLiteral("pw"), result("Dan", 5), cp_);
    // The reread uses the old "pw", and the write uses "new".
    EXPECT_EQ(doc.save(cp_), 1);
    EXPECT_EQ(ResultsDatabase::load(path_, QStringLiteral("new"), cp_).results.recordCount(), 4);
    EXPECT_THROW(ResultsDatabase::load(path_, QStringLiteral("pw"), cp_), Error);
    ResultsDatabase::appendToFile(path_, QStringLiteral("new"), result("Eve", 5), cp_);
    // `takeAppended` reads with "new", which `save` made the file's password.
    EXPECT_EQ(doc.takeAppended(cp_), 1);
    // The four saved records plus Eve give 5.
    EXPECT_EQ(doc.db.results.recordCount(), 5);
}

TEST_F(ResultsDocumentTest, SaveAsWritesOnlyTheTable) {
    ResultsDocument doc;
    doc.load(path_, QStringLiteral("pw"), cp_);
    const QString other = dir_.filePath(QStringLiteral("copy.qxr"));
    ResultsDatabase::appendToFile(other, QStringLiteral("pw"), result("Zed", 1), cp_);
    // The target is not the document's file, so Zed is overwritten rather than merged and nothing
    // is counted as taken.
    EXPECT_EQ(doc.save(cp_, other), 0);
    EXPECT_EQ(doc.path, other);
    EXPECT_EQ(ResultsDatabase::load(other, QStringLiteral("pw"), cp_).results.recordCount(), 3);
}

TEST_F(ResultsDocumentTest, DamagedFileOnSaveLeavesTableAndFile) {
    ResultsDocument doc;
    doc.load(path_, QStringLiteral("pw"), cp_);
    QFile f(path_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a database");
    f.close();
    // The reread under `save` throws before anything is written.
    EXPECT_THROW(doc.save(cp_), Error);
    EXPECT_EQ(doc.db.results.recordCount(), 3);
    QFile again(path_);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("not a database"));
}

}  // namespace
}  // namespace qx::report
