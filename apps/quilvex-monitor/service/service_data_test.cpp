// Loading what the service serves: paths from the command line or the configuration,
// stored passwords only, and a clear error for everything that stops the start.

#include "apps/quilvex-monitor/service/service_data.h"

#include "apps/quilvex-monitor/service/service_test_support.h"
#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/format/results_database.h"
#include "core/settings/config_groups.h"
#include "tests/support/temp_store.h"

#include <QDir>

#include <gtest/gtest.h>

namespace qx::monitor {
namespace {

// Each test runs in a temporary store: "bin" serves as the program folder, and "db" holds a saved
// test and results file, both referenced by configured paths relative to "bin".
class ServiceDataTest : public TempStoreTest {
protected:
    void SetUp() override {
        TempStoreTest::SetUp();
        // prepare is also called again by the damage loop below, so that each case starts from
        // intact files and settings.
        prepare();
    }

    // Intact databases and configuration.
    void prepare() {
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("bin")));
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("db")));
        programFolder_ = dir_.filePath(QStringLiteral("bin"));
        testPath_ = dir_.filePath(QStringLiteral("db/Geography.qxa"));
        resultsPath_ = dir_.filePath(QStringLiteral("db/QXResults.qxr"));
        testing::threeQuestions().save(testPath_, QStringLiteral("test pw"));
        ResultsDatabase().save(resultsPath_, QStringLiteral("results pw"));
        // Backslash-relative paths are resolved against programFolder_; the tests expect them to
        // come out as QDir::cleanPath of the real files.
        config::writeDefaultDatabasePath(config::DefaultDatabase::Test,
                                         QStringLiteral("..\\db\\Geography.qxa"));
        config::writeDefaultDatabasePath(config::DefaultDatabase::Results,
                                         QStringLiteral("..\\db\\QXResults.qxr"));
        config::writeDefaultPassword(config::DefaultDatabase::Test, QStringLiteral("test pw"));
        config::writeDefaultPassword(config::DefaultDatabase::Results,
                                     QStringLiteral("results pw"));
        // Writing both the Theme and the Fields groups is what keeps the notice list empty in the
        // first test.
        config::writeThemeGroup(config::ThemeSettings{});
        config::InputFieldSettings fields;
        // Non-default field choices let the tests tell stored settings apart from the defaults
        // used when Fields is missing.
        fields.teacher = false;
        fields.userDef2 = true;
        fields.userDef2Text = QStringLiteral("Seat");
        config::writeFieldsGroup(fields);
    }

    // Returns the thrown Error. If the load succeeds, it records a failure and returns a
    // placeholder Usage error, so the caller's kind checks fail as well.
    Error loadError(const QStringList& arguments) {
        try {
            loadServiceData(arguments, programFolder_);
        } catch (const Error& e) {
            return e;
        }
        ADD_FAILURE() << "loaded";
        return Error(Error::Kind::Usage, QString());
    }

    QString programFolder_, testPath_, resultsPath_;
};

TEST_F(ServiceDataTest, TheConfiguredDatabasesOpenWithTheirStoredPasswords) {
    QStringList notices;
    // Passing no arguments makes loadServiceData use the configured paths and the stored passwords
    // written in prepare.
    const ServiceData data = loadServiceData({}, programFolder_, &notices);
    EXPECT_TRUE(notices.isEmpty()) << notices.join(u'\n').toStdString();
    EXPECT_EQ(data.testPath, QDir::cleanPath(testPath_));
    EXPECT_EQ(data.resultsPath, QDir::cleanPath(resultsPath_));
    EXPECT_EQ(data.resultsKeyword, QStringLiteral("results pw"));
    EXPECT_EQ(data.test.header.subject, QStringLiteral("Geography"));
    EXPECT_EQ(data.test.questions.recordCount(), 3);
    // The loaded question table keeps every question field, qfield::kCount of them, not only some.
    EXPECT_EQ(data.test.questions.fieldCount(), qfield::kCount);
    EXPECT_FALSE(data.fields.teacher);
    EXPECT_TRUE(data.fields.userDef2);
    EXPECT_EQ(data.fields.userDef2Text, QStringLiteral("Seat"));
}

TEST_F(ServiceDataTest, FilesNamedOnTheCommandLineOpenWithTheEmptyPassword) {
    const QString other = dir_.filePath(QStringLiteral("other.qxa"));
    const QString otherResults = dir_.filePath(QStringLiteral("new/results.qxr"));
    // The test is saved with an empty password, which is the only one a command-line file is
    // opened with.
    testing::threeQuestions().save(other, QString());
    // otherResults lies in a folder that does not exist; loading still succeeds because a results
    // file that is absent is only recorded, not opened.
    ServiceData data = loadServiceData({other, otherResults}, programFolder_);
    EXPECT_EQ(data.testPath, other);
    EXPECT_EQ(data.resultsPath, otherResults);
    EXPECT_EQ(data.resultsKeyword, QString())
        << "no stored password for a results file named on the command line";

    // A first argument that names no file leaves the configured test.
    data = loadServiceData({dir_.filePath(QStringLiteral("missing.qxa"))}, programFolder_);
    EXPECT_EQ(data.testPath, QDir::cleanPath(testPath_));

    // A test named on the command line is not opened with the configured password.
    const Error e = loadError({testPath_});
    EXPECT_EQ(e.kind(), Error::Kind::BadPassword);
}

TEST_F(ServiceDataTest, WhatStopsTheStartSaysWhichFileAndWhy) {
    // Each case names what it breaks, the expected kind, how the message begins and a text it must
    // contain.
    struct Case {
        const char* what;
        std::function<void()> damage;
        Error::Kind kind;
        const char* starts;
        QString mentions;
    } cases[] = {
        {"a wrong stored test password",
         [] {
             config::writeDefaultPassword(config::DefaultDatabase::Test, QStringLiteral("wrong"));
         },
         Error::Kind::BadPassword, "Test database \"",
         QStringLiteral("does not ask for passwords")},
        {"a missing test", [this] { QFile::remove(testPath_); }, Error::Kind::NotFound,
         "Test database \"", QDir::cleanPath(testPath_)},
        {"a damaged results file",
         [this] { writeFileAtomically(resultsPath_, "not a database at all"); },
         Error::Kind::Format, "Results database \"", QDir::cleanPath(resultsPath_)},
        {"a wrong stored results password",
         [] {
             config::writeDefaultPassword(config::DefaultDatabase::Results,
                                          QStringLiteral("wrong"));
         },
         Error::Kind::BadPassword, "Results database \"", QDir::cleanPath(resultsPath_)},
    };
    // prepare restores everything before each damage, so the cases do not depend on one another.
    for (const Case& c : cases) {
        prepare();
        c.damage();
        const Error e = loadError({});
        EXPECT_EQ(e.kind(), c.kind) << c.what << ": " << e.message().toStdString();
        EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.starts)))
            << c.what << ": " << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(c.mentions))
            << c.what << ": " << e.message().toStdString();
    }
}

TEST_F(ServiceDataTest, MissingFieldSettingsAreANoticeAndTheStandardFieldsCount) {
    // Removing only the Fields key keeps the product key, so loading goes on and reports a single
    // notice.
    RegistryKey key(Hive::Machine);
    key.beginUpdate();
    key.deleteKey(productKeyPath(config::key::kFields));
    key.endUpdate();
    QStringList notices;
    const ServiceData data = loadServiceData({}, programFolder_, &notices);
    EXPECT_EQ(notices, QStringList{text::noInputFieldsSettings()});
    // These are the InputFieldSettings defaults, the reverse of what prepare wrote.
    EXPECT_TRUE(data.fields.teacher);
    EXPECT_FALSE(data.fields.userDef2);
}

TEST_F(ServiceDataTest, WithoutAProductKeyNothingIsServed) {
    // A machine hive that cannot exist: its path is a folder.
    QFile::remove(machinePath_);
    ASSERT_TRUE(QDir().mkpath(machinePath_));
    const Error e = loadError({});
    EXPECT_EQ(e.textId(), text::kSectionNotFound);
    EXPECT_TRUE(e.message().contains(text::noGeneralSettings())) << e.message().toStdString();
}

}  // namespace
}  // namespace qx::monitor
