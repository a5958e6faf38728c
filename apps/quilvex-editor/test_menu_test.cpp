// The Editor's main window with its real question page: the modification flags, start,
// New, Open, saving that fails, read only, lock, recent files, the toolbar layout, the
// recovery copy after a kill and the preview.

#include "apps/quilvex-editor/test_menu.h"

#include "apps/quilvex-editor/positioning/positioning_mode.h"
#include "apps/quilvex-editor/question/question_page.h"
#include "apps/quilvex-editor/recent_files.h"
#include "apps/quilvex-editor/recovery_copy.h"
#include "apps/quilvex-editor/rich_editor/rich_edit_menu.h"
#include "apps/quilvex-editor/test_properties_dialog.h"
#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/format/test_description.h"
#include "core/settings/config.h"
#include "core/settings/config_user.h"
#include "strings/string_tables.h"
#include "tests/support/temp_store.h"
#include "tests/support/test_database_builder.h"
#include "widgets/containers/container_geometry.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <deque>
#include <iostream>

namespace qx::editor {
namespace {

using qx::testing::appendQuestion;
using qx::testing::placeSlotsInTwoColumns;
using qx::testing::putContainer;
using qx::testing::QuestionOutline;

// Wraps the given text in a minimal RTF document with a one-entry font table and a closing
// paragraph mark; the text is appended as it is, so it must already be valid RTF content.
QByteArray rtf(const char* text) {
    return QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ") + text +
           QByteArray("\\par}");
}

// A test of `n` complete simple-answer questions, "Question k" each.
TestDatabase questionsTest(int n) {
    TestDatabase db;
    // Every test built here has the subject "Fractions"; later tests compare a file's subject
    // against it to show that the file on disk was not rewritten.
    db.header.subject = QStringLiteral("Fractions");
    for (int k = 1; k <= n; ++k) {
        QuestionOutline q;
        q.count1 = 2;
        q.set = {1};
        // appendQuestion returns the row it added, and the placement and container calls below
        // must all address that same row.
        const int row = appendQuestion(db, q);
        placeSlotsInTwoColumns(db.questions, row);
        // Container 0 holds the question text and containers 1 and 2 the two answers; for k = 3
        // the text is "Question 3".
        putContainer(db.questions, row, 0,
                     rtf(QByteArray("Question ").append(QByteArray::number(k))), true);
        putContainer(db.questions, row, 1, rtf("Yes"), true);
        putContainer(db.questions, row, 2, rtf("No"), true);
    }
    return db;
}

// Builds on TempStoreTest, which supplies dir_, machinePath_ and userPath_. Every dialog, message,
// help request and program start the window would make goes through the hooks below. They record
// into the lists or take scripted replies from the deques, so no test needs a user.
class EditorWindowTest : public TempStoreTest {
protected:
    void SetUp() override {
        TempStoreTest::SetUp();
        // Tests are written to a subfolder of the temporary directory; the recovery test checks
        // that the recovery copy is never placed under it.
        folder = dir_.filePath(QStringLiteral("tests"));
        QDir().mkpath(folder);
        // Messages and panel texts compared by content below, such as "Modified", come from this
        // built-in table.
        lang.setBuiltinTable(strings::editorTable());
    }

    QString pathOf(const QString& name) const { return QDir(folder).filePath(name); }

    // Takes the database by value and saves it into the test folder, enciphered with keyword when
    // one is given; the returned path is what start() and the loads expect.
    QString writeTest(const QString& name, TestDatabase db, const QString& keyword = {}) {
        const QString path = pathOf(name);
        db.save(path, keyword);
        return path;
    }

    EditorHooks hooks() {
        EditorHooks h;
        // Records each question and answers with the next scripted button; once answers is used up
        // it returns No, so an unscripted save question is declined. The order of answers must
        // match the order in which the window asks.
        h.ask = [this](QMessageBox::Icon, const QString& text, QMessageBox::StandardButtons,
                       QMessageBox::StandardButton) {
            asked << text;
            if (answers.empty())
                return QMessageBox::No;
            const auto a = answers.front();
            answers.pop_front();
            return a;
        };
        h.tell = [this](QMessageBox::Icon, const QString& text) { told << text; };
        // Returns the next queued file, or an empty path when nothing is queued.
        h.chooseFile = [this](FileDialogKind, const QString&) {
            if (files.empty())
                return QString();
            const QString f = files.front();
            files.pop_front();
            return f;
        };
        // Pops the next queued password; with none queued it returns nullopt, the same as a
        // dismissed password dialog.
        h.askPassword = [this]() -> std::optional<QString> {
            if (passwords.empty())
                return std::nullopt;
            const QString p = passwords.front();
            passwords.pop_front();
            return p;
        };
        // Unlike the other queues, this value is not used up: every call returns the current
        // newPassword.
        h.askNewPassword = [this]() -> std::optional<QString> { return newPassword; };
        // The dialog is never executed here. The script, when there is one, drives it, and the
        // window sees acceptance only if the script left the result at Accepted.
        h.runProperties = [this](TTestPropertiesDialog& d) {
            if (propertiesScript)
                propertiesScript(d);
            return d.result() == QDialog::Accepted;
        };
        h.openHelp = [this](const QString& topic) { helpTopics << topic; };
        // Only records the program, arguments and standard input, then reports success, so no
        // process is started and the error text is left untouched.
        h.startPreview = [this](const QString& program, const QStringList& args,
                                const QByteArray& input, QString*) {
            previews.push_back({program, args, input});
            return true;
        };
        // Stands in for ending the program, so tests can check that a failed save did not end it.
        h.endProgram = [this] { ended = true; };
        // The preview program path and the default test of FirstStartMakesTheDefaultTest both live
        // under this bin folder.
        h.programFolder = dir_.filePath(QStringLiteral("bin"));
        h.recoveryIntervalMs = 3600 * 1000;  // the tests write the copy themselves
        return h;
    }

    // A window that has started on `path` (named on the command line) or on the
    // configured test.
    TTestMenu& start(const QString& path = {}) {
        // Assigning a new window destroys the previous one, so a reference returned by an earlier
        // call must not be used afterwards.
        window = std::make_unique<TTestMenu>(lang, hooks(), path);
        // prepare runs before openAtStart; openAtStart opens the given path, or the configured
        // test when the path is empty.
        EXPECT_TRUE(window->prepare());
        window->openAtStart();
        return *window;
    }

    // Matches a substring anywhere in the messages recorded since told was last cleared, which is
    // why tests clear told right before the step they check.
    bool toldContains(const QString& part) const {
        return std::any_of(told.begin(), told.end(),
                           [&](const QString& t) { return t.contains(part); });
    }

    struct Preview {
        QString program;
        QStringList args;
        QByteArray input;
    };

    QString folder;
    TLangManager lang;
    std::unique_ptr<TTestMenu> window;
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<QString> files;
    std::deque<QString> passwords;
    std::optional<QString> newPassword;
    std::function<void(TTestPropertiesDialog&)> propertiesScript;
    QStringList asked;
    QStringList told;
    QStringList helpTopics;
    std::vector<Preview> previews;
    bool ended = false;
};

TEST_F(EditorWindowTest, TheModificationFlagsFollowTheirTable) {
    struct Case {
        bool question, database;  // the call
        bool startQ, startD;      // the flags before
        bool endQ, endD;          // the flags after
    };
    // Reading the rows by call: (true, false) sets the question flag and leaves the database flag.
    // (true, true) clears the question flag and sets the database flag. (false, false) clears only
    // the question flag. (false, true) clears both. For example, the second row starts at (false,
    // true) and ends at (true, true).
    const Case cases[] = {
        {true, false, false, false, true, false}, {true, false, false, true, true, true},
        {true, true, true, false, false, true},   {true, true, false, false, false, true},
        {false, false, true, true, false, true},  {false, false, true, false, false, false},
        {false, true, true, true, false, false},  {false, true, false, true, false, false},
    };
    TTestMenu& w = start(writeTest(QStringLiteral("flags.qxa"), questionsTest(1)));
    for (const Case& c : cases) {
        w.state().questionModified = c.startQ;
        w.state().databaseModified = c.startD;
        w.testDBModified(c.question, c.database);
        EXPECT_EQ(w.state().questionModified, c.endQ) << c.question << c.database;
        EXPECT_EQ(w.state().databaseModified, c.endD) << c.question << c.database;
        // Panel 2 reads "Modified" whenever either flag remains set and is empty otherwise.
        EXPECT_EQ(w.statusPanel(2)->text(),
                  c.endQ || c.endD ? QStringLiteral("Modified") : QString());
    }
}

TEST_F(EditorWindowTest, FirstStartMakesTheDefaultTest) {
    // The default test goes into the bin folder, which is created first so that the new test can
    // be saved.
    const QString made = dir_.filePath(QStringLiteral("bin/QXDefault.qxa"));
    QDir().mkpath(QFileInfo(made).absolutePath());
    config::writeDefaultDatabasePath(config::DefaultDatabase::Test, made);
    TTestMenu& w = start();
    // Exactly one message is expected: the notice that a new database was made.
    EXPECT_EQ(told, QStringList{QStringLiteral("Database does not exist. New database created.")});
    EXPECT_TRUE(QFileInfo::exists(made));
    // Both the test file and its description file are written.
    EXPECT_TRUE(QFileInfo::exists(descriptionPathFor(made)));
    EXPECT_TRUE(w.state().databaseOpen);
    EXPECT_TRUE(w.state().fullAccess);
    EXPECT_EQ(w.state().db.header.subtestMode, -1);
    EXPECT_EQ(w.statusPanel(3)->text(), QStringLiteral("Full access"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Quilvex System: Editor - {QXDefault.qxa}"));
    // A missing layout key gives the built-in toolbars: all but Help.
    for (int n = 1; n <= 15; ++n) EXPECT_EQ(w.toolbarToggle(n)->isChecked(), n != 15) << n;

    // Where the folder cannot be written, that is said and the new test stays open.
    config::writeDefaultDatabasePath(config::DefaultDatabase::Test,
                                     dir_.filePath(QStringLiteral("nowhere/QXDefault.qxa")));
    // The second start replaces the first window; the "nowhere" folder is never created, so saving
    // the new default test fails.
    told.clear();
    TTestMenu& unsaved = start();
    EXPECT_TRUE(toldContains(QStringLiteral("Error occurred while saving a database.")));
    EXPECT_TRUE(unsaved.state().databaseOpen);
    // The failure is reported, but endProgram is never called.
    EXPECT_FALSE(ended);
}

TEST_F(EditorWindowTest, NewAddsTheExtensionOnlyWhenItIsMissing) {
    TTestMenu& w = start(writeTest(QStringLiteral("first.qxa"), questionsTest(1)));
    const struct {
        const char* chosen;
        const char* made;
    } cases[] = {
        {"plain", "plain.qxa"}, {"upper.QXA", "upper.QXA"}, {"dotted.txt", "dotted.txt.qxa"}};
    for (const auto& c : cases) {
        // Traced per case: "plain" gets ".qxa"; "upper.QXA" is kept, so the extension check
        // ignores case; "dotted.txt" gets ".qxa" added after ".txt".
        w.createNew(pathOf(QLatin1String(c.chosen)));
        EXPECT_EQ(w.state().databasePath, pathOf(QLatin1String(c.made)));
        EXPECT_TRUE(QFileInfo::exists(pathOf(QLatin1String(c.made)))) << c.made;
        EXPECT_TRUE(QFileInfo::exists(descriptionPathFor(pathOf(QLatin1String(c.made)))));
        EXPECT_FALSE(w.state().databaseModified);
        // Each new test is put at the top of the recent files list.
        EXPECT_EQ(w.recentFiles().first(), pathOf(QLatin1String(c.made)));
        // New-test defaults.
        EXPECT_TRUE(w.state().db.header.shuffleQuestions);
        // A new test also starts with a one-minute test time.
        EXPECT_EQ(testTimeText(w.state().db.header.testTime), QStringLiteral("00:01:00"));
        EXPECT_EQ(w.state().recordCount(), 1);  // the first question, appended to be edited
    }
}

TEST_F(EditorWindowTest, RecentFilesRules) {
    // withRecentFile returns a new list and touches no store; six additions overflow the limit
    // asserted next.
    QStringList list;
    for (int i = 1; i <= 6; ++i)
        list = withRecentFile(list, pathOf(QStringLiteral("t%1.qxa").arg(i)));
    ASSERT_EQ(list.size(), config::kRecentFilesMax);
    EXPECT_EQ(list.first(), pathOf(QStringLiteral("t6.qxa")));
    EXPECT_EQ(list.last(), pathOf(QStringLiteral("t2.qxa")));  // the oldest dropped
    // Adding an entry that is already listed moves it to the front, with no duplicate and no
    // change in size.
    list = withRecentFile(list, pathOf(QStringLiteral("t4.qxa")));
    EXPECT_EQ(list.first(), pathOf(QStringLiteral("t4.qxa")));
    EXPECT_EQ(list.count(pathOf(QStringLiteral("t4.qxa"))), 1);
    EXPECT_EQ(list.size(), config::kRecentFilesMax);

    // Remove Obsolete keeps what exists; Clear empties the stored list.
    const QString kept = writeTest(QStringLiteral("kept.qxa"), questionsTest(1));
    // The stored list is written before start so that the Reopen menu is built from it; gone.qxa
    // is never created on disk.
    writeRecentFiles({pathOf(QStringLiteral("gone.qxa")), kept});
    TTestMenu& w = start(kept);
    EXPECT_EQ(w.reopenMenu()->actions().size(), 2 + 1 + 2);  // files, separator, two commands
    // gone.qxa does not exist and is dropped, and the stored list is rewritten to keep only kept.
    w.removeObsoleteRecentFiles();
    EXPECT_EQ(readRecentFiles(), QStringList{kept});
    w.clearRecentFiles();
    EXPECT_TRUE(readRecentFiles().isEmpty());

    // Cancel in the save question of Open still puts the chosen file first.
    const QString other = writeTest(QStringLiteral("other.qxa"), questionsTest(1));
    // Both flags are set so that Open must ask whether to save first.
    w.testDBModified(true, true);
    answers = {QMessageBox::Cancel};
    // Cancel stops the switch, so kept stays open, but the chosen file has already been put at the
    // front of the recent files.
    w.openTestDB(other);
    EXPECT_EQ(w.state().databasePath, kept);
    EXPECT_EQ(readRecentFiles().first(), other);
}

TEST_F(EditorWindowTest, AFailingSaveKeepsTheOldFileAndEveryEdit) {
    const QString sub = pathOf(QStringLiteral("sub"));
    QDir().mkpath(sub);
    const QString path = QDir(sub).filePath(QStringLiteral("exam.qxa"));
    questionsTest(2).save(path, {});
    TTestMenu& w = start(path);
    ASSERT_TRUE(w.state().databaseOpen);
    w.state().db.header.subject = QStringLiteral("Edited");
    w.testDBModified(true, true);
    // The folder vanishes under the open test.
    const QString moved = pathOf(QStringLiteral("moved"));
    // Renaming the folder removes the directory of the open test's path, so the next save of that
    // path fails.
    ASSERT_TRUE(QDir().rename(sub, moved));
    told.clear();
    w.save();
    EXPECT_TRUE(toldContains(QStringLiteral("Error occurred while saving a database.")));
    // Both the write error and the cancellation notice are reported.
    EXPECT_TRUE(toldContains(QStringLiteral("Saving process has been cancelled by user.")));
    EXPECT_FALSE(ended);
    EXPECT_TRUE(w.state().databaseModified);
    EXPECT_EQ(w.state().db.header.subject, QStringLiteral("Edited"));
    // The file that moved with the folder still has the old subject, so the failed save left it
    // untouched.
    EXPECT_EQ(
        TestDatabase::load(QDir(moved).filePath(QStringLiteral("exam.qxa")), {}).header.subject,
        QStringLiteral("Fractions"));

    // Leaving the test through Open, Save and Exit or Close stops there, the edits kept.
    answers = {QMessageBox::Yes};
    w.openTestDB(writeTest(QStringLiteral("next.qxa"), questionsTest(1)));
    EXPECT_EQ(w.state().databasePath, path);
    // Save and Exit also stops at the failed save, so the program is not ended.
    w.saveAndExit();
    EXPECT_FALSE(ended);
    answers = {QMessageBox::Yes};
    // Yes to the close question triggers the failing save, and the window refuses to close.
    EXPECT_FALSE(w.close());
    EXPECT_EQ(w.state().db.header.subject, QStringLiteral("Edited"));

    // Save As elsewhere works, and a Save As that fails keeps the old name and the flags.
    const QString elsewhere = pathOf(QStringLiteral("elsewhere.qxa"));
    // Save As into an existing folder succeeds, takes the new name and clears the database flag.
    w.saveAs(elsewhere);
    EXPECT_EQ(w.state().databasePath, elsewhere);
    EXPECT_FALSE(w.state().databaseModified);
    EXPECT_EQ(TestDatabase::load(elsewhere, {}).header.subject, QStringLiteral("Edited"));
    w.testDBModified(true, true);
    // The folder "missing-folder" is never created, so this Save As fails and the old name and
    // flag stay.
    w.saveAs(pathOf(QStringLiteral("missing-folder/x.qxa")));
    EXPECT_EQ(w.state().databasePath, elsewhere);
    EXPECT_TRUE(w.state().databaseModified);
}

TEST_F(EditorWindowTest, ADamagedOrForeignFileIsRefusedAndTheEditorStaysUsable) {
    TTestMenu& w = start(writeTest(QStringLiteral("good.qxa"), questionsTest(2)));
    const QByteArray good = readWholeFile(pathOf(QStringLiteral("good.qxa")));
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"foreign.qxa", QByteArray("PK\x03\x04 this is a zip file", 24)},
                 {"truncated.qxa", good.left(good.size() / 2)},
                 {"empty.qxa", QByteArray()}};
    for (const auto& c : cases) {
        // Writes the raw case bytes under a .qxa name, so only their content can reveal that the
        // file is not a test.
        writeFileAtomically(pathOf(QLatin1String(c.name)), c.bytes);
        told.clear();
        w.openTestDB(pathOf(QLatin1String(c.name)));
        EXPECT_FALSE(w.state().databaseOpen) << c.name;
        EXPECT_GE(told.size(), 1) << c.name;
        // The check accepts either a read error or a message about the password.
        EXPECT_TRUE(toldContains(QStringLiteral("Error occurred while reading a database")) ||
                    toldContains(QStringLiteral("password")))
            << c.name << told.join(QLatin1Char('|')).toStdString();
        // The refused file is byte-for-byte unchanged.
        EXPECT_EQ(readWholeFile(pathOf(QLatin1String(c.name))), c.bytes);  // nothing written
        // After a refusal no test is open: Save is disabled and Open stays available.
        EXPECT_FALSE(w.findAction(QStringLiteral("SaveDBAction"))->isEnabled());
        EXPECT_TRUE(w.findAction(QStringLiteral("OpenDBAction"))->isEnabled());
    }
    // The editor is still usable afterwards: the good file opens with its two questions.
    w.openTestDB(pathOf(QStringLiteral("good.qxa")));
    EXPECT_TRUE(w.state().databaseOpen);
    EXPECT_EQ(w.state().recordCount(), 2);
}

TEST_F(EditorWindowTest, ReadOnlyLetsTheTeacherReadEveryQuestionAndChangeNothing) {
    const QString path = writeTest(QStringLiteral("ro.qxa"), questionsTest(3));
    // Only read permissions remain, so the owner cannot write to the file.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup);
    // Yes answers the read-only question and keeps the file read only.
    answers = {QMessageBox::Yes};
    TTestMenu& w = start(path);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().contains(QStringLiteral("read-only")));
    EXPECT_FALSE(w.state().fullAccess);
    EXPECT_EQ(w.statusPanel(3)->text(), QStringLiteral("Read only"));
    // Every action that would change or rewrite the test is disabled.
    for (const char* editing : {"SaveDBAction", "SaveAsDBAction", "ImportDBAction",
                                "TestPropertiesAction", "LockDBAction", "ChangePasswordAction"})
        EXPECT_FALSE(w.findAction(QLatin1String(editing))->isEnabled()) << editing;
    // Navigation reads the questions that exist and never appends one.
    for (int expected : {2, 3, 3}) {
        w.findAction(QStringLiteral("NextQuestionAction"))->trigger();
        EXPECT_EQ(w.state().currentRecord, expected);
    }
    w.goToQuestion(1);
    EXPECT_EQ(w.state().currentRecord, 1);
    // A number past the end stops at the last question, 3.
    w.goToQuestion(99);
    EXPECT_EQ(w.state().currentRecord, 3);
    EXPECT_EQ(w.state().recordCount(), 3);
    // Save does nothing here: no flag changes and the write permission is not restored.
    w.save();
    EXPECT_FALSE(w.state().databaseModified);
    EXPECT_FALSE(QFileInfo(path).permissions() & QFile::WriteOwner);  // still read only

    // "No" removes the attribute and gives full access.
    answers = {QMessageBox::No};
    w.openTestDB(path);
    EXPECT_TRUE(w.state().fullAccess);
    EXPECT_TRUE(QFileInfo(path).permissions() & QFile::WriteOwner);
}

TEST_F(EditorWindowTest, LockHidesTheWindowUntilThePasswordIsGiven) {
    const QString path =
        writeTest(QStringLiteral("locked.qxa"), questionsTest(1), QStringLiteral("Secret"));
    // The password for opening the enciphered test is queued before start.
    passwords = {QStringLiteral("Secret")};
    TTestMenu& w = start(path);
    ASSERT_TRUE(w.state().databaseOpen);
    // The window is shown so that lock can hide it.
    w.show();
    w.state().db.header.subject = QStringLiteral("Unsaved");
    w.testDBModified(true, true);
    w.lock();
    EXPECT_TRUE(w.locked());
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.findAction(QStringLiteral("SaveDBAction"))->isEnabled());
    EXPECT_FALSE(w.findAction(QStringLiteral("NextQuestionAction"))->isEnabled());
    // The empty entry, the lower-case spelling and a trailing space are each refused, so the
    // comparison is exact.
    for (const char* wrong : {"", "secret", "Secret "})
        EXPECT_FALSE(w.unlock(QLatin1String(wrong)));
    EXPECT_TRUE(w.locked());
    EXPECT_TRUE(w.unlock(QStringLiteral("Secret")));
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.findAction(QStringLiteral("SaveDBAction"))->isEnabled());
    // Nothing was saved by locking; the edit is still there.
    EXPECT_EQ(w.state().db.header.subject, QStringLiteral("Unsaved"));
    EXPECT_TRUE(w.state().databaseModified);

    // Without a password an empty entry unlocks.
    newPassword = QString();
    w.changePassword();
    w.lock();
    EXPECT_TRUE(w.unlock(QString()));
}

TEST_F(EditorWindowTest, TheToolbarLayoutIsKeptInTheUserStore) {
    {
        TTestMenu& w = start(writeTest(QStringLiteral("bars.qxa"), questionsTest(1)));
        w.show();
        w.toolbarToggle(15)->trigger();  // Help shown
        w.toolbarToggle(3)->trigger();   // Editing hidden
        w.findAction(QStringLiteral("StatusBarAction"))->trigger();
        // No declines saving, so close succeeds without writing the test.
        answers = {QMessageBox::No};
        EXPECT_TRUE(w.close());
    }
    // The layout lives in the user store under the Editor settings key.
    RegistryKey key(Hive::User);
    ASSERT_TRUE(key.openKey(productKeyPath(QStringLiteral("Editor\\Settings")), false));
    // The number of value names is checked exactly, so storing one setting more or fewer changes
    // this test.
    EXPECT_EQ(key.valueNames().size(), 47);
    // A fresh window reads the layout back: Help is on, Editing is off, the untouched toolbar 1 is
    // on and the status bar is off.
    TTestMenu& again = start(pathOf(QStringLiteral("bars.qxa")));
    EXPECT_TRUE(again.toolbarToggle(15)->isChecked());
    EXPECT_FALSE(again.toolbarToggle(3)->isChecked());
    EXPECT_TRUE(again.toolbarToggle(1)->isChecked());
    EXPECT_FALSE(again.statusBarShown());
    EXPECT_TRUE(again.controlBarVisible());
}

TEST_F(EditorWindowTest, ImportAppendsTheOtherTestsQuestionsAndKeepsThePassword) {
    const QString path =
        writeTest(QStringLiteral("base.qxa"), questionsTest(2), QStringLiteral("Mine"));
    const QString other =
        writeTest(QStringLiteral("other.qxa"), questionsTest(3), QStringLiteral("Theirs"));
    passwords = {QStringLiteral("Mine")};
    TTestMenu& w = start(path);
    ASSERT_EQ(w.state().recordCount(), 2);
    // The second queued password answers the prompt for the imported test's own password.
    passwords = {QStringLiteral("Theirs")};
    w.importFrom(other);
    // The imported questions are appended: 2 + 3 = 5.
    EXPECT_EQ(w.state().recordCount(), 5);
    EXPECT_EQ(w.state().currentRecord, 1);
    // The open test keeps its own password, subject and current question; only the question count
    // grows.
    EXPECT_EQ(w.state().password, QStringLiteral("Mine"));
    EXPECT_EQ(w.state().db.header.subject, QStringLiteral("Fractions"));
    EXPECT_TRUE(w.state().databaseModified);
    // Panel 1 shows the current question and the count, "1: 5".
    EXPECT_EQ(w.statusPanel(1)->text(), QStringLiteral("1: 5"));
    w.save();
    EXPECT_EQ(TestDatabase::load(path, QStringLiteral("Mine")).questions.recordCount(), 5);
    // Saving also updates the question count in the description file.
    EXPECT_EQ(readTestDescription(descriptionPathFor(path))->questions, QStringLiteral("5"));
}

TEST_F(EditorWindowTest, PreviewRunsTheTestProgramOnAPrivateEncipheredCopy) {
    const QString path =
        writeTest(QStringLiteral("pv.qxa"), questionsTest(3), QStringLiteral("Key"));
    passwords = {QStringLiteral("Key")};
    TTestMenu& w = start(path);
    // Question 2 is current, so the single-question preview must hold row 1 of the open test.
    w.goToQuestion(2);
    w.previewQuestion();
    w.previewTest();
    ASSERT_EQ(previews.size(), 2u);
    for (const Preview& p : previews) {
        EXPECT_TRUE(p.program.endsWith(QStringLiteral("/quilvex-test")));
        ASSERT_EQ(p.args.size(), 2);
        EXPECT_EQ(p.args.at(0), QStringLiteral("--preview"));
        // The password never appears on the command line; it reaches the program on standard input
        // as "Key\n".
        EXPECT_FALSE(p.args.join(QLatin1Char(' ')).contains(QStringLiteral("Key")));
        EXPECT_EQ(p.input, QByteArray("Key\n"));
        const QFileInfo dir(QFileInfo(p.args.at(1)).absolutePath());
        // The folder of the copy grants no read access to the group and no read or execute access
        // to others.
        EXPECT_EQ(dir.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
        // Loading without the key throws, which shows the copy is enciphered.
        EXPECT_THROW(TestDatabase::load(p.args.at(1), {}), Error);  // enciphered
    }
    // The first preview comes from previewQuestion and holds one question equal to row 1; the
    // second comes from previewTest and holds all three.
    const TestDatabase one = TestDatabase::load(previews[0].args.at(1), QStringLiteral("Key"));
    ASSERT_EQ(one.questions.recordCount(), 1);
    EXPECT_EQ(one.questions.value(0, qfield::container(0)),
              w.state().db.questions.value(1, qfield::container(0)));
    EXPECT_EQ(
        TestDatabase::load(previews[1].args.at(1), QStringLiteral("Key")).questions.recordCount(),
        3);
}

// The child of the recovery test: edits a test, brings the recovery copy up to date and
// waits to be killed.
TEST_F(EditorWindowTest, RecoveryChild) {
    // The parent passes the test path in this variable; when it is absent, as in a normal run, the
    // test is skipped.
    const QByteArray test = qgetenv("QX_EDITOR_RECOVERY_CHILD");
    if (test.isEmpty())
        GTEST_SKIP() << "run by RecoveryAfterAKill";
    // The parent's stores, not this fixture's own.
    qputenv("QUILVEX_MACHINE_STORE", qgetenv("QX_PARENT_MACHINE_STORE"));
    qputenv("QUILVEX_USER_STORE", qgetenv("QX_PARENT_USER_STORE"));
    TTestMenu& w = start();  // the configured test, with its configured password
    ASSERT_EQ(w.state().databasePath, QString::fromUtf8(test));
    w.state().db.header.subject = QStringLiteral("Typed before the crash");
    w.testDBModified(true, true);
    // With the one-hour interval from hooks(), the copy is written only by this explicit call.
    w.writeRecoveryCopy();
    // endl flushes the output, so the parent sees "ready" only once the copy is on disk.
    std::cout << "ready" << std::endl;
    // The process waits here to be killed; if it is not, it returns after sixty seconds.
    QThread::sleep(60);
}

TEST_F(EditorWindowTest, RecoveryAfterAKill) {
    const QString path =
        writeTest(QStringLiteral("crash.qxa"), questionsTest(2), QStringLiteral("K"));
    // The configured test and password: the child has no password dialog to answer.
    config::writeDefaultDatabasePath(config::DefaultDatabase::Test, path);
    config::writeDefaultPassword(config::DefaultDatabase::Test, QStringLiteral("K"));
    // The child is this same binary, run with only RecoveryChild selected and on the offscreen
    // platform so that it needs no display.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QX_EDITOR_RECOVERY_CHILD"), path);
    env.insert(QStringLiteral("QX_PARENT_MACHINE_STORE"), machinePath_);
    env.insert(QStringLiteral("QX_PARENT_USER_STORE"), userPath_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=EditorWindowTest.RecoveryChild")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray out;
    // Output is collected until "ready" arrives, or until a 30-second wait brings nothing.
    while (!out.contains("ready") && child.waitForReadyRead(30000))
        out += child.readAllStandardOutput();
    ASSERT_TRUE(out.contains("ready")) << out.toStdString();
    child.kill();  // SIGKILL: no clean exit, the copy stays
    child.waitForFinished();

    // The killed child leaves exactly one recovery copy behind.
    ASSERT_EQ(findLeftCopies().size(), 1u) << out.toStdString();
    // The test file itself was never saved by the child and still has its first subject.
    EXPECT_EQ(TestDatabase::load(path, QStringLiteral("K")).header.subject,
              QStringLiteral("Fractions"));
    // Yes answers the single question offering the left copy, which names crash.qxa.
    answers = {QMessageBox::Yes};
    TTestMenu& w = start();  // the configured test, with its configured password
    ASSERT_EQ(asked.size(), 1) << asked.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(asked.first().contains(QStringLiteral("crash.qxa")));
    EXPECT_EQ(w.state().db.header.subject, QStringLiteral("Typed before the crash"));
    EXPECT_EQ(w.state().databasePath, path);
    EXPECT_EQ(w.state().password, QStringLiteral("K"));
    // The recovered edits open as unsaved changes under the original path and password.
    EXPECT_TRUE(w.state().databaseModified);
    EXPECT_TRUE(findLeftCopies().empty());  // adopted: this Editor holds it now
    EXPECT_TRUE(QFileInfo::exists(w.recoveryCopyPath()));
    // A clean exit that gives the edits up removes the copy.
    answers = {QMessageBox::No};
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(QFileInfo::exists(w.recoveryCopyPath()));
    EXPECT_TRUE(findLeftCopies().empty());
}

TEST_F(EditorWindowTest, TheRecoveryCopyIsWrittenOnlyWhenSomethingChanged) {
    const QString path = writeTest(QStringLiteral("rc.qxa"), questionsTest(1), QStringLiteral("K"));
    passwords = {QStringLiteral("K")};
    TTestMenu& w = start(path);
    // Nothing has changed yet, so no copy is written.
    w.writeRecoveryCopy();
    EXPECT_FALSE(QFileInfo::exists(w.recoveryCopyPath()));
    w.state().db.header.subject = QStringLiteral("Changed");
    w.testDBModified(true, true);
    w.writeRecoveryCopy();
    ASSERT_TRUE(QFileInfo::exists(w.recoveryCopyPath()));
    EXPECT_FALSE(w.recoveryCopyPath().startsWith(folder));  // never next to the test
    // Neither the group nor others may read the copy.
    EXPECT_EQ(QFileInfo(w.recoveryCopyPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
              0);
    // Like the preview, the copy can only be read with the test's key.
    EXPECT_THROW(TestDatabase::load(w.recoveryCopyPath(), {}), Error);
    EXPECT_EQ(TestDatabase::load(w.recoveryCopyPath(), QStringLiteral("K")).header.subject,
              QStringLiteral("Changed"));
    // A successful save deletes the copy.
    w.save();  // saved: nothing left to recover
    EXPECT_FALSE(QFileInfo::exists(w.recoveryCopyPath()));
}

}  // namespace
}  // namespace qx::editor

namespace qx::editor {
namespace {

TEST_F(EditorWindowTest, MakeDefaultFullScreenAndHelp) {
    const QString path = writeTest(QStringLiteral("default.qxa"), questionsTest(1));
    TTestMenu& w = start(path);
    // makeDefault writes the open test's path as TestDB under the product key of the machine
    // store.
    w.makeDefault();
    RegistryKey key(Hive::Machine);
    ASSERT_TRUE(key.openKey(productKeyPath(), false));
    EXPECT_EQ(key.readString(QStringLiteral("TestDB")), path);

    w.show();
    // Full screen checks its action; Esc leaves full screen and unchecks it.
    w.toggleFullScreen();
    EXPECT_TRUE(w.findAction(QStringLiteral("FullScreenModeAction"))->isChecked());
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.findAction(QStringLiteral("FullScreenModeAction"))->isChecked());
    QTest::keyClick(&w, Qt::Key_Escape);  // in normal mode Esc does nothing here
    EXPECT_FALSE(w.findAction(QStringLiteral("FullScreenModeAction"))->isChecked());
    // The status bar is shown again after full screen ends.
    EXPECT_TRUE(w.statusBarShown());

    w.findAction(QStringLiteral("HelpContentsAction"))->trigger();
    // Help Contents asks the help hook for the main page.
    EXPECT_EQ(helpTopics, QStringList{QStringLiteral("/editor/QXE_Main.htm")});
    // Without addresses in the settings the web pages are not offered.
    EXPECT_FALSE(w.findAction(QStringLiteral("QuilvexHomePageAction"))->isEnabled());
}

}  // namespace
}  // namespace qx::editor

namespace qx::editor {
namespace {

TEST_F(EditorWindowTest, AToolbarHiddenAllAlongComesBackInItsRow) {
    const QString path = writeTest(QStringLiteral("rows.qxa"), questionsTest(1));
    {
        TTestMenu& w = start(path);
        w.show();
        // Processing events lets the window lay out its toolbars before it is closed.
        QCoreApplication::processEvents();
        // Nothing was modified, so close succeeds without asking.
        EXPECT_TRUE(w.close());  // Help was never shown
    }
    TTestMenu& w = start(path);
    w.show();
    QCoreApplication::processEvents();
    // Help stays hidden when the stored layout is read back.
    EXPECT_FALSE(w.toolbarToggle(15)->isChecked());
    w.toolbarToggle(15)->trigger();
    QCoreApplication::processEvents();
    // Once Help is turned on, it lands in the row of toolbar 1, to the right of toolbar 14.
    const QRect help = w.toolbar(15)->geometry();
    EXPECT_EQ(help.top(), w.toolbar(1)->geometry().top());
    EXPECT_GT(help.left(), w.toolbar(14)->geometry().left());
}

TEST_F(EditorWindowTest, PositioningModeDragsAndResizesAContainerIntoTheSavedTest) {
    const QString path = writeTest(QStringLiteral("layout.qxa"), questionsTest(2));
    TTestMenu& w = start(path);
    w.show();
    QAction* act = w.findAction(QStringLiteral("PositioningModeAction"));
    ASSERT_NE(act, nullptr);
    EXPECT_TRUE(act->isEnabled());
    // The mode action sits both on toolbar 14 and in the View menu.
    EXPECT_TRUE(w.toolbar(14)->actions().contains(act));
    EXPECT_TRUE(w.findChild<QMenu*>(QStringLiteral("ViewMenu"))->actions().contains(act));
    act->trigger();
    ASSERT_TRUE(w.positioning()->isOn());

    // Full screen suspends the mode around its change.
    w.toggleFullScreen();
    EXPECT_TRUE(w.positioning()->isOn());
    w.toggleFullScreen();
    EXPECT_TRUE(w.positioning()->isOn());

    // Drag answer 1 with the mouse, then a pixel with an arrow key of the window.
    QWidget* layer = w.page()->findChild<QWidget*>(QStringLiteral("DesignLayer"));
    ASSERT_NE(layer, nullptr);
    const QRect before = w.page()->containerRect(1);
    const QPoint from = before.center();
    // Pressing at the centre and releasing 25 right and 12 down moves answer 1 by that much; the
    // Down key then adds one pixel, giving 25, 13.
    QTest::mousePress(layer, Qt::LeftButton, {}, from);
    QTest::mouseMove(layer, from + QPoint(10, 5));
    QTest::mouseMove(layer, from + QPoint(25, 12));
    QTest::mouseRelease(layer, Qt::LeftButton, {}, from + QPoint(25, 12));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&w, &down);
    // Then its bottom-right handle 30 pixels to the right and 6 down.
    const QRect dropped = before.translated(25, 13);
    // The corner is topLeft plus size, one pixel beyond QRect's bottomRight. If before were (100,
    // 50, 80x20), dropped is (125, 63, 80x20) and the corner is (205, 83).
    const QPoint corner = dropped.topLeft() + QPoint(dropped.width(), dropped.height());
    QTest::mousePress(layer, Qt::LeftButton, {}, corner);
    QTest::mouseMove(layer, corner + QPoint(30, 6));
    QTest::mouseRelease(layer, Qt::LeftButton, {}, corner + QPoint(30, 6));
    // The resize keeps the top-left and grows the size by 30x6; in the example above the result is
    // (125, 63, 110x26).
    const QRect moved(dropped.topLeft(), dropped.size() + QSize(30, 6));
    EXPECT_EQ(w.page()->containerRect(1), moved);
    EXPECT_TRUE(w.state().questionModified);

    w.save();
    EXPECT_FALSE(w.state().questionModified);
    // The Test puts the answer at the same place of a panel as large as the page
    // (its panel has a 2-pixel frame).
    const TestDatabase saved = TestDatabase::load(path, {});
    const QSize page = w.page()->size();
    // The saved bounds, mapped onto a panel 2 pixels larger each way, must equal the page rect
    // shifted 2 pixels right and not down.
    EXPECT_EQ(testSlotRect(containerBounds(saved.questions, 0, 1), page + QSize(2, 2)),
              moved.translated(2, 0));
    // Showing another question, reading the test again and going back to question 1 must all leave
    // the mode on and restore the moved rect from the file.
    w.nextQuestion();
    EXPECT_TRUE(w.positioning()->isOn()) << "showing a question keeps the mode";
    w.reload();
    EXPECT_TRUE(w.positioning()->isActive()) << "reading the test again keeps the mode";
    w.goToQuestion(1);
    ASSERT_EQ(w.state().currentRecord, 1);
    EXPECT_EQ(w.page()->containerRect(1), moved) << "the stored bounds came back from the file";

    // Closing the window turns the mode off.
    w.close();
    EXPECT_FALSE(w.positioning()->isOn()) << "closing the window ends the mode";
}

// F1 in any window of the Editor asks for that window's page: a dialog's own, else the
// main page; the Go To dialog (no hook replaces it here) included.
TEST_F(EditorWindowTest, F1AsksForThePageOfTheWindowItIsPressedIn) {
    TTestMenu& w = start(writeTest(QStringLiteral("help.qxa"), questionsTest(2)));
    w.show();
    // F1 in the central widget asks for the main page.
    QTest::keyClick(w.centralWidget(), Qt::Key_F1);
    // Since the hook never executes the dialog, the script shows it, presses F1 in its focused
    // widget and rejects it.
    propertiesScript = [](TTestPropertiesDialog& d) {
        d.show();
        QWidget* focus = d.focusWidget() ? d.focusWidget() : &d;
        QTest::keyClick(focus, Qt::Key_F1);
        d.reject();
    };
    w.properties();
    // Triggering Go To does not return until its dialog closes, so the F1 press and the reject are
    // queued as a zero timer that runs once the dialog is the active modal widget.
    QTimer::singleShot(0, &w, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_TRUE(dialog);
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_F1);
        static_cast<QDialog*>(dialog)->reject();
    });
    w.findAction(QStringLiteral("GoToAction"))->trigger();
    // The rich editor is found among the window's children, and F1 pressed in it asks for its own
    // page.
    auto* rich = w.findChild<TRichEditMenu*>();
    ASSERT_TRUE(rich);
    QTest::keyClick(rich, Qt::Key_F1);
    // The topics arrive in the order of the four presses: main window, properties dialog, Go To
    // and rich editor.
    EXPECT_EQ(helpTopics, (QStringList{QStringLiteral("/editor/QXE_Main.htm"),
                                       QStringLiteral("/editor/QXE_TestProperties.htm"),
                                       QStringLiteral("/editor/QXE_Dialog_GoTo.htm"),
                                       QStringLiteral("/editor/QXE_RichEditor.htm")}));
}

}  // namespace
}  // namespace qx::editor
