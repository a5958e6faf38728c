/*
 * Tests for the registration window of the test-taking program. They cover blank normalisation in
 * typed fields, a whole keyboard-driven session that ends in a stored result and a shown mark,
 * help per window, code page checks, ending a test early and results that cannot be written. They
 * also cover passwords, failures at start, the connection choice, empty subtests, malformed
 * question records and full-screen start, plus a screenshot tour. The fixture writes a
 * three-question test and its configuration to a temporary store and replaces the program's
 * dialogs and randomness with hooks that record what they are asked. Each test then calls open(),
 * types into the fields, presses keys in the test window and reads the results database back.
 */
#include "apps/quilvex-test/main_menu.h"

#include "apps/quilvex-test/select_dialogs.h"

#include "apps/quilvex-test/test_menu.h"
#include "core/base/codepage.h"
#include "core/format/results_database.h"
#include "core/settings/config_groups.h"
#include "core/settings/config_user.h"
#include "strings/string_tables.h"
#include "tests/support/scripted_random.h"
#include "tests/support/temp_store.h"
#include "tests/support/test_database_builder.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace qx::test {
namespace {

// Each case checks two things: the text after leading blanks are dropped and inner runs of blanks
// are collapsed to one, and the cursor, which moves left by the number of removed characters
// before it. For example, cursor 5 in "  Ann   Lee " has two removed blanks before it, so it lands
// at 3. A single trailing blank after text stays, but an all-blank field becomes empty with the
// cursor at 0.
TEST(RegistrationFields, BlanksAreNormalisedAndTheCursorStaysInPlace) {
    // Each case holds the typed text and the cursor before normalising, and the expected text and
    // cursor after it.
    const struct {
        const char* typed;
        int cursor;
        const char* expected;
        int expectedCursor;
    } cases[] = {
        {"  Ann   Lee ", 12, "Ann Lee ", 8},
        {"  Ann   Lee ", 5, "Ann Lee ", 3},  // after "An"
        {"Ann  Lee", 4, "Ann Lee", 4},       // between the two blanks
        {"   ", 3, "", 0},
        {"Anna", 2, "Anna", 2},
        {"", 0, "", 0},
    };
    for (const auto& c : cases) {
        // normaliseBlanks moves the cursor through this pointer, so each case works on a fresh
        // copy of it. The typed text is streamed into every failure to show which case broke.
        int cursor = c.cursor;
        EXPECT_EQ(normaliseBlanks(QString::fromUtf8(c.typed), &cursor),
                  QString::fromUtf8(c.expected))
            << c.typed;
        EXPECT_EQ(cursor, c.expectedCursor) << c.typed;
    }
}

using qx::testing::QuestionOutline;
using qx::testing::ScriptedRandom;

// Answers in a column at the left (slots 1..10) and at the right (slots 11..20).
TestDatabase makeTest(const std::vector<QuestionOutline>& questions) {
    // The questions are appended first and only then are the header's total points summed, so the
    // header agrees with whatever the outlines hold. Each question's answer slots are laid out in
    // the two columns described above.
    TestDatabase db;
    db.header.subject = QStringLiteral("Geography");
    db.header.testTime = 3600 * kSecond;
    for (const QuestionOutline& q : questions)
        qx::testing::placeSlotsInTwoColumns(db.questions, qx::testing::appendQuestion(db, q));
    db.header.totalPoints = db.sumOfPoints();
    return db;
}

// The three-question test the session tests take.
TestDatabase threeQuestions() {
    // The session test below expects this test to give three questions worth 6 points in all.
    return makeTest(qx::testing::threeQuestionSpecs());
}

// SetUp saves the test file before pointing the default test path at it. It creates the results
// folder so the result can be written, and chooses no remote connection so no server is contacted.
// It hides the middle name, address and teacher fields, leaving last name, first name and school
// as the only required fields. Every hook records what it was given so that tests can compare
// messages, help topics and confirmation texts.
class RegistrationWindowTest : public TempStoreTest {
protected:
    void SetUp() override {
        TempStoreTest::SetUp();
        testPath_ = dir_.filePath(QStringLiteral("Geography.qxa"));
        resultsPath_ = dir_.filePath(QStringLiteral("results/QXResults.qxr"));
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("results")));
        threeQuestions().save(testPath_, QString());
        config::writeDefaultDatabasePath(config::DefaultDatabase::Test, testPath_);
        config::writeDefaultDatabasePath(config::DefaultDatabase::Results, resultsPath_);
        config::writeRemoteConnection(config::RemoteConnection::None);
        config::writeThemeGroup(config::ThemeSettings{});
        config::InputFieldSettings fields;
        fields.middleName = fields.address = fields.teacher = false;
        config::writeFieldsGroup(fields);
        config::writeCurrentLanguage(QStringLiteral("dft"));
        strings::setUpLangManager(lang_, strings::Program::Test);
        // Only the message text is kept; the kind and caption are dropped, so tests compare texts
        // alone.
        hooks_.messages = [this](MessageKind, const QString&, const QString& text) {
            messages_ << text;
        };
        hooks_.random = &rng_;
        hooks_.openHelp = [this](const QString& topic) { help_ << topic; };
        // Every confirmation is answered yes, so closing the test window really ends the test.
        hooks_.confirm = [this](const QString& text) {
            questions_ << text;
            return true;
        };
    }

    // The window is returned even when openData fails, so a test can still inspect it and the
    // messages it produced; opened_ keeps that outcome. The test window's timers are only set when
    // the data opened.
    std::unique_ptr<TMainMenu> open(const QString& commandLine = {}) {
        auto w = std::make_unique<TMainMenu>(lang_, commandLine, hooks_);
        w->prepare();
        w->show();
        opened_ = w->openData();
        if (opened_)
            w->testMenu()->setTimerIntervals(TTestMenu::kTickMs, 10);
        return w;
    }

    // keyClicks sends one key event per character, so the field's own input handling, such as
    // blank normalisation, runs as it does when a person types.
    static void type(TMainMenu& w, int field, const char* text) {
        QTest::keyClicks(w.field(field), QString::fromUtf8(text));
    }
    // The three fields the fixture's configuration shows.
    static void fillIn(TMainMenu& w) {
        // Filling these three fields is what enables the start button under the fixture's
        // configuration.
        type(w, kLastName, "Lee");
        type(w, kFirstName, "Ann");
        type(w, kEduEstablishment, "School 5");
    }

    // Presses keys on the test window once its input block has ended.
    static void press(TTestMenu* t, std::initializer_list<Qt::Key> keys,
                      Qt::KeyboardModifiers mods = {}) {
        // The wait is repeated before every key, because a key such as Return can block input
        // again while the next question is prepared.
        for (Qt::Key k : keys) {
            QTRY_VERIFY_WITH_TIMEOUT(!t->inputBlocked(), 2000);
            QTest::keyClick(t, k, mods);
        }
    }

    // rng_ reaches the program through hooks_.random; messages_, help_ and questions_ collect what
    // the hooks were given, and opened_ holds the last open() outcome.
    TLangManager lang_;
    ScriptedRandom rng_;
    TestProgramHooks hooks_;
    QStringList messages_;
    QStringList help_;
    QStringList questions_;
    QString testPath_;
    QString resultsPath_;
    bool opened_ = false;
};

TEST_F(RegistrationWindowTest, AWholeSessionWithKeysIsRecordedBeforeTheMarkIsShown) {
    auto w = open();
    ASSERT_TRUE(opened_) << messages_.join(u'\n').toStdString();
    EXPECT_EQ(w->testNameLabel()->text(), QStringLiteral("Geography"));
    EXPECT_TRUE(w->fieldShown(kLastName));
    EXPECT_FALSE(w->field(kAddress)->isVisibleTo(w.get()));

    // Only the shown fields are required.
    EXPECT_FALSE(w->startButton()->isEnabled());
    // The field already shows the normalised text after typing, and this text, with its trailing
    // blank, is what gets recorded later.
    type(*w, kLastName, "  Ann   Lee ");
    EXPECT_EQ(w->field(kLastName)->text(), QStringLiteral("Ann Lee "));
    type(*w, kFirstName, "Maria");
    // With two of the three shown fields filled, the test still cannot begin.
    EXPECT_FALSE(w->startButton()->isEnabled());
    type(*w, kEduEstablishment, "School 5");
    EXPECT_TRUE(w->startButton()->isEnabled());

    // Starting hides the registration window while the test window runs.
    QTest::mouseClick(w->startButton(), Qt::LeftButton);
    TTestMenu* t = w->testMenu();
    ASSERT_TRUE(t->running());
    EXPECT_FALSE(w->isVisible());

    press(t, {Qt::Key_B, Qt::Key_Return});                                   // right
    press(t, {Qt::Key_A, Qt::Key_C, Qt::Key_Return});                        // right
    press(t, {Qt::Key_L, Qt::Key_A, Qt::Key_B, Qt::Key_K, Qt::Key_Return});  // right
    // After the last answer the test window hands back to the registration window, which reappears
    // once the result has been written.
    QTRY_VERIFY_WITH_TIMEOUT(w->isVisible(), 3000);
    EXPECT_FALSE(t->running());

    // The results file is opened with an empty password, as the fixture configured none for it.
    const ResultsDatabase results = ResultsDatabase::load(resultsPath_, QString());
    ASSERT_EQ(results.results.recordCount(), 1);
    const ResultRecord r = results.record(0, CodePage::system());
    EXPECT_EQ(r.lastName, QStringLiteral("Ann Lee "));
    EXPECT_EQ(r.firstName, QStringLiteral("Maria"));
    EXPECT_EQ(r.eduEstablishment, std::optional<QString>(QStringLiteral("School 5")));
    EXPECT_FALSE(r.address.has_value());  // not shown: null
    // All answers are right, so 6 of 6 points and 3 of 3 answers give mark 5.
    EXPECT_EQ(r.maxPoints, 6);
    EXPECT_EQ(r.pointsEarned, 6);
    EXPECT_EQ(r.questionsNum, 3);
    EXPECT_EQ(r.rightAnswers, 3);
    EXPECT_EQ(r.mark, 5);
    EXPECT_EQ(r.testSubject, QStringLiteral("Geography"));
    ASSERT_EQ(r.answers.size(), 3u);
    // The stored answer text depends on the question type: a single choice, choices joined with
    // "+", and pairs built from the separator characters shown.
    EXPECT_EQ(r.answers[0].answer, QStringLiteral("2"));
    EXPECT_EQ(r.answers[1].answer, QStringLiteral("1+3"));
    EXPECT_EQ(r.answers[2].answer,
              QString(QStringLiteral("1") + QChar(0x2014) + QStringLiteral("2,2") + QChar(0x2014) +
                      QStringLiteral("1")));
    for (const TQXAnswerData& a : r.answers) EXPECT_EQ(a.correctness, 100);

    // Once the result is shown, the fields are locked and the start button is hidden until Restart
    // is pressed.
    EXPECT_TRUE(w->markPanel()->isVisible());
    EXPECT_EQ(w->resultHeadingLabel()->text(), QStringLiteral("Test result"));
    EXPECT_EQ(w->markLabel()->text(), QStringLiteral("Mark 5"));
    EXPECT_EQ(w->percentLabel()->text(), QStringLiteral("100% of the points"));
    EXPECT_EQ(w->numOfNumLabel()->text(), QStringLiteral("Result: 6 of 6 points (3 of 3 answers)"));
    EXPECT_FALSE(w->field(kLastName)->isEnabled());
    EXPECT_FALSE(w->startButton()->isVisible());

    // Restart: empty, enabled fields; Begin Test waits for them again.
    QTest::mouseClick(w->restartButton(), Qt::LeftButton);
    EXPECT_TRUE(w->field(kLastName)->text().isEmpty());
    EXPECT_TRUE(w->field(kLastName)->isEnabled());
    EXPECT_FALSE(w->markPanel()->isVisible());
    EXPECT_TRUE(w->startButton()->isVisible());
    EXPECT_FALSE(w->startButton()->isEnabled());
    // No hook message arrived during the whole session, on either the normal path or the restart.
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
}

// A name in letters the results file's code page lacks would be stored as "??????":
// the start is refused, naming the field and the characters, and nothing is recorded.
// F1 answers in every window of the program, dialogs too, with the page of the window
// it is pressed in; a running test's window keeps its own page.
TEST_F(RegistrationWindowTest, F1OpensThePageOfTheWindowItIsPressedIn) {
    auto w = open();
    ASSERT_TRUE(opened_) << messages_.join(u'\n').toStdString();
    // F1 in the registration window and in a dialog parented to it gives the same main page.
    const QString main = QStringLiteral("/quilvex-test/QXT_Main.htm");
    QTest::keyClick(w->field(kLastName), Qt::Key_F1);
    EXPECT_EQ(help_, QStringList{main});

    TSelectSubtestDialog dialog(w.get());
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_F1);
    EXPECT_EQ(help_, (QStringList{main, main}));
    dialog.close();

    fillIn(*w);
    QTest::mouseClick(w->startButton(), Qt::LeftButton);
    TTestMenu* t = w->testMenu();
    ASSERT_TRUE(t->running());
    // A running test window has its own help page, which is the third topic recorded.
    QTest::keyClick(t, Qt::Key_F1);  // help is never blocked, not even mid-question
    EXPECT_EQ(help_.size(), 3);
    EXPECT_EQ(help_.value(2), QStringLiteral("/quilvex-test/QXT_TestingProcess.htm"));
    // The test is stopped so that the fixture does not leave a running session behind.
    t->stop();
}

TEST_F(RegistrationWindowTest, ANameTheCodePageCannotHoldIsRefusedNamingItsCharacters) {
    // The system code page is global state, so its number is saved here and set back at the end.
    const int before = CodePage::system().number();
    CodePage::setSystem(1252);
    auto w = open();
    ASSERT_TRUE(opened_);
    // The text is inserted directly instead of being sent as key clicks, so the characters reach
    // the field whatever keyboard layout is in use.
    w->field(kLastName)->insert(QStringLiteral("Иванова"));  // typed with a Russian layout
    type(*w, kFirstName, "Anna");
    type(*w, kEduEstablishment, "School 5");
    QTest::mouseClick(w->startButton(), Qt::LeftButton);
    // The refused start leaves the registration window up, shows exactly one message and creates
    // no results file.
    EXPECT_FALSE(w->testMenu()->running());
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0], QStringLiteral("Last Name: the characters И в а н о cannot be stored "
                                           "with the code page of this system (1252). Type the "
                                           "text without them, or ask the administrator to set "
                                           "the code page for your language in the Settings "
                                           "program."));
    EXPECT_FALSE(QFileInfo::exists(resultsPath_));
    // The text stays for correcting; in letters the page holds the test begins.
    EXPECT_EQ(w->field(kLastName)->text(), QStringLiteral("Иванова"));
    // The same field with characters that code page 1252 holds lets the test begin.
    w->field(kLastName)->setText(QStringLiteral("Müller"));
    QTest::mouseClick(w->startButton(), Qt::LeftButton);
    EXPECT_TRUE(w->testMenu()->running());
    w->testMenu()->stop();
    CodePage::setSystem(before);
}

TEST_F(RegistrationWindowTest, ClosingTheTestWindowFinishesWithTheAnswersGiven) {
    auto w = open();
    ASSERT_TRUE(opened_);
    fillIn(*w);
    // beginTest starts the test directly, without clicking the start button.
    w->beginTest();
    TTestMenu* t = w->testMenu();
    press(t, {Qt::Key_A, Qt::Key_Return});  // wrong
    // The close is sent only after input is unblocked again following the first answer.
    QTRY_VERIFY_WITH_TIMEOUT(!t->inputBlocked(), 2000);
    // Closing asks for confirmation through hooks_.confirm, which answers yes.
    t->close();
    EXPECT_EQ(questions_, QStringList{QStringLiteral(
                              "End the test now? The answers given so far will be recorded.")});
    QTRY_VERIFY_WITH_TIMEOUT(w->isVisible(), 3000);
    const ResultRecord r =
        ResultsDatabase::load(resultsPath_, QString()).record(0, CodePage::system());
    EXPECT_EQ(r.questionsNum, 3);  // all questions asked count
    ASSERT_EQ(r.answers.size(), 1u);
    EXPECT_EQ(r.answers[0].correctness, 0);
    // One answer with correctness 0 gives 0% of the points and mark 1, the lowest.
    EXPECT_EQ(r.mark, 1);
    EXPECT_EQ(w->percentLabel()->text(), QStringLiteral("0% of the points"));
    // The note shown while the result was written is gone with its busy cursor.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Both the test window and the registration window are searched for a leftover saving note.
    for (const QWidget* window : {static_cast<QWidget*>(t), static_cast<QWidget*>(w.get())}) {
        for (const QLabel* label : window->findChildren<QLabel*>())
            EXPECT_NE(label->text(), QStringLiteral("Saving your result...")) << "still shown";
    }
}

TEST_F(RegistrationWindowTest, AResultThatCannotBeWrittenIsKeptUntilSavedElsewhere) {
    // The configured results folder has gone away.
    const QString gone = dir_.filePath(QStringLiteral("gone/QXResults.qxr"));
    // The results path points into a folder that does not exist, so every write to it fails.
    config::writeDefaultDatabasePath(config::DefaultDatabase::Results, gone);
    const QString other = dir_.filePath(QStringLiteral("other.qxr"));
    QStringList steps;
    hooks_.recording.askAfterFailure = [&](const QString& path, const QString& problem) {
        steps << QStringLiteral("failed %1").arg(QFileInfo(path).fileName());
        EXPECT_FALSE(problem.isEmpty());
        // The note that the result is being written is gone while the user is asked.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // First try again (it fails again), then choose another file but cancel, then
        // discard but think better of it, then save elsewhere for good.
        switch (steps.size()) {
            case 1:
                return RecordingChoice::Retry;
            case 2:
            case 4:
                return RecordingChoice::SaveElsewhere;
            case 3:
                return RecordingChoice::Discard;
            default:
                return RecordingChoice::SaveElsewhere;
        }
    };
    int chosen = 0;
    // The first choice returns an empty path, which the program treats as a cancelled choice;
    // every later choice returns the other file.
    hooks_.recording.chooseOtherFile = [&] { return ++chosen == 1 ? QString() : other; };
    hooks_.recording.confirmDiscard = [&] {
        steps << QStringLiteral("discard?");
        return false;
    };
    auto w = open();
    ASSERT_TRUE(opened_);
    fillIn(*w);
    w->beginTest();
    w->testMenu()->close();
    QTRY_VERIFY_WITH_TIMEOUT(w->isVisible(), 3000);
    EXPECT_EQ(
        steps,
        QStringList({QStringLiteral("failed QXResults.qxr"), QStringLiteral("failed QXResults.qxr"),
                     QStringLiteral("failed QXResults.qxr"), QStringLiteral("discard?"),
                     QStringLiteral("failed QXResults.qxr")}));
    // The missing folder is never created; the one record goes only to the file chosen at the end.
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_EQ(ResultsDatabase::load(other, QString()).results.recordCount(), 1);
    EXPECT_TRUE(w->markPanel()->isVisible());
}

TEST_F(RegistrationWindowTest, ACommandLineTestIsOpenedWithoutTheStoredPassword) {
    const QString secret = dir_.filePath(QStringLiteral("Secret.qxa"));
    threeQuestions().save(secret, QStringLiteral("s3cret"));
    // The stored password belongs to the configured test path only.
    config::writeDefaultPassword(config::DefaultDatabase::Test, QStringLiteral("s3cret"));
    int asked = 0;
    hooks_.askPassword = [&]() -> std::optional<QString> {
        ++asked;
        return QStringLiteral("s3cret");
    };
    // A test named on the command line is opened by asking for its password once, even though the
    // stored password would fit.
    auto w = open(secret);
    EXPECT_TRUE(opened_);
    EXPECT_EQ(asked, 1);

    // The configured test opens with the stored password, without asking.
    config::writeDefaultDatabasePath(config::DefaultDatabase::Test, secret);
    asked = 0;
    auto configured = open();
    EXPECT_TRUE(opened_);
    EXPECT_EQ(asked, 0);
}

TEST_F(RegistrationWindowTest, WhatEndsTheProgramAtStart) {
    // Without the test file, opening fails with one message that names the missing file.
    QFile::remove(testPath_);
    auto w = open();
    EXPECT_FALSE(opened_);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].contains(QStringLiteral("Geography.qxa")))
        << messages_[0].toStdString();

    // A results file present but not opened with three wrong passwords.
    threeQuestions().save(testPath_, QString());
    // The results file is protected by a password that the hook never gives, so all three tries
    // fail and the program does not open.
    ResultsDatabase().save(resultsPath_, QStringLiteral("right"));
    hooks_.askPassword = [] { return std::optional<QString>(QStringLiteral("wrong")); };
    messages_.clear();
    auto again = open();
    EXPECT_FALSE(opened_);
    EXPECT_EQ(messages_.size(), 2);  // the wrong entries before the last are reported
}

TEST_F(RegistrationWindowTest, TheConnectionTypeIsAskedOnceAndNetworkUseGoesToTheMonitor) {
    {
        // Removing the stored connection type makes the program ask for it through
        // chooseConnection. The inner scope closes the key before open() runs.
        RegistryKey key(Hive::Machine);
        ASSERT_TRUE(key.openKey(productKeyPath(), false));
        key.deleteValue(config::kRemoteConnection);
    }
    int asked = 0;
    hooks_.chooseConnection = [&] {
        ++asked;
        return 2;
    };
    // No Monitor is known and none is given: the program cannot go on.
    int askedAddress = 0;
    hooks_.askServerAddress = [&] {
        ++askedAddress;
        return QString();
    };
    // Browsing for a computer gives nothing, so no server address is ever obtained.
    hooks_.browseComputer = [](const QString&) { return std::optional<QString>(); };
    auto w = open();
    EXPECT_FALSE(opened_);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(askedAddress, 2);  // at start, and again to correct the server
    ASSERT_GE(messages_.size(), 2) << messages_.join(u'\n').toStdString();
    EXPECT_TRUE(messages_.front().contains(QStringLiteral("IP-address")))
        << messages_.front().toStdString();
    EXPECT_TRUE(messages_.back().startsWith(QStringLiteral("Can't connect to the server.")))
        << messages_.back().toStdString();
    // The chosen type is written back even though the connection then failed, so the second open
    // below does not ask again.
    RegistryKey key(Hive::Machine);
    ASSERT_TRUE(key.openKey(productKeyPath(), false));
    EXPECT_EQ(key.readInteger(config::kRemoteConnection), 2);

    auto second = open();
    EXPECT_EQ(asked, 1);
}

TEST_F(RegistrationWindowTest, ASubtestWithoutQuestionsRecordsNothing) {
    TestDatabase db = threeQuestions();
    // subtestMode 2 with two subtests makes the program offer them by name through chooseSubtest.
    db.header.subtestMode = 2;
    db.header.subtests = {{true, QStringLiteral("Rivers"), 5},
                          {true, QStringLiteral("Mountains"), 5}};
    db.save(testPath_, QString());
    QStringList offered;
    hooks_.chooseSubtest = [&](const QStringList& names) {
        offered = names;
        return 1;  // Mountains: no question belongs to it
    };
    auto w = open();
    ASSERT_TRUE(opened_);
    fillIn(*w);
    w->beginTest();
    EXPECT_EQ(offered, QStringList({QStringLiteral("Rivers"), QStringLiteral("Mountains")}));
    // An empty subtest is refused before the test window runs, and no results file is written.
    EXPECT_FALSE(w->testMenu()->running());
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].contains(QStringLiteral("no questions")));
    EXPECT_FALSE(QFileInfo::exists(resultsPath_));
}

TEST_F(RegistrationWindowTest, RecordsWithOutOfRangeValuesStillRun) {
    // Counts above 20, a type above 3, negative points, bounds missing or absurd.
    TestDatabase db = makeTest({
        {7, 30, 0, -5, 0, {}, {{1, 250}}},
        {3, 15, 40, 2, 0, {1, 11, 99, 0}, {}},
        {1, 0, 0, 1, 9, {3}, {}},
    });
    Table& t = db.questions;
    // Every slot of the first question loses its size values, and the second question gets a
    // negative width and a very large height.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        t.setValue(0, qfield::sizeL(slot), Value());
        t.setValue(0, qfield::sizeW(slot), Value());
        t.setValue(1, qfield::sizeW(slot), Value::integer(-70000));
        t.setValue(1, qfield::sizeH(slot), Value::integer(2000000000));
    }
    // The second question's first slot gets an unterminated RTF text and a boolean where a type
    // value is stored.
    t.setValue(1, qfield::container(0), Value::bytes(QByteArray("{\\rtf1 unterminated {{{")));
    t.setValue(1, qfield::type(0), Value::boolean(true));
    db.save(testPath_, QString());
    auto w = open();
    ASSERT_TRUE(opened_);
    fillIn(*w);
    w->beginTest();
    TTestMenu* tm = w->testMenu();
    ASSERT_TRUE(tm->running());
    press(tm, {Qt::Key_T, Qt::Key_A, Qt::Key_Return});
    press(tm, {Qt::Key_J, Qt::Key_T, Qt::Key_A, Qt::Key_K, Qt::Key_Return});
    // A third answer is given only if the test is still running after two.
    if (tm->running())
        press(tm, {Qt::Key_A, Qt::Key_Return});
    QTRY_VERIFY_WITH_TIMEOUT(w->isVisible(), 3000);
    const ResultRecord r =
        ResultsDatabase::load(resultsPath_, QString()).record(0, CodePage::system());
    // Only ranges are checked: the points are not negative and the mark stays within 1 to 5,
    // whatever the malformed records held.
    EXPECT_GE(r.maxPoints, 0);
    EXPECT_GE(r.pointsEarned, 0);
    EXPECT_GE(r.mark, 1);
    EXPECT_LE(r.mark, 5);
}

TEST_F(RegistrationWindowTest, FullScreenModeStartsOnlyFromTheSecondStart) {
    config::ThemeSettings theme;
    theme.fullScreenMode = true;
    config::writeThemeGroup(theme);
    auto first = open();
    // The first start is not full screen, but it writes the window placement that the next start
    // uses.
    EXPECT_FALSE(first->windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(config::readTestWindowPlacement().has_value());  // written for next time
    // The first window is destroyed before the second is opened, as in a new run of the program.
    first.reset();
    auto second = open();
    EXPECT_TRUE(second->windowState() & Qt::WindowFullScreen);
    // In full-screen mode the window's own close button is shown.
    EXPECT_TRUE(second->findChild<QWidget*>(QStringLiteral("WindowCloseButton"))->isVisible());
}

}  // namespace
}  // namespace qx::test

namespace qx::test {
namespace {

// Not a check: a tour of the program's windows on a real test that saves what they
// look like, for a person to look at. Run it under a real display server, e.g.
//   QX_SCREENSHOTS=/tmp/shots QX_TOUR_TEST=build/debug/demo/QXDefault.qxa
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24"
//   build/debug/bin/test_program_tests --gtest_filter='*Tour*'
// (one command line).
class ScreenshotTour : public RegistrationWindowTest {};

TEST_F(ScreenshotTour, RegistrationQuestionsAndResult) {
    const QString dir = qEnvironmentVariable("QX_SCREENSHOTS");
    const QString test = qEnvironmentVariable("QX_TOUR_TEST");
    // Without both variables the tour is skipped, so normal test runs never write screenshots.
    if (dir.isEmpty() || test.isEmpty())
        GTEST_SKIP() << "set QX_SCREENSHOTS and QX_TOUR_TEST to take the tour";
    QDir().mkpath(dir);
    config::writeDefaultDatabasePath(config::DefaultDatabase::Test, test);
    auto w = open();
    ASSERT_TRUE(opened_) << messages_.join(u'\n').toStdString();
    // The whole screen (a bare display server has no window manager to maximize).
    w->setGeometry(w->screen()->geometry());
    QTest::qWait(300);
    // The window size is part of every file name, so tours at different screen sizes do not
    // overwrite each other.
    const QString size = QStringLiteral("%1x%2").arg(w->width()).arg(w->height());
    const auto shot = [&](QWidget* widget, const QString& name) {
        // The short wait lets pending painting finish before the widget is grabbed.
        QTest::qWait(150);
        widget->grab().save(QStringLiteral("%1/%2-%3.png").arg(dir, size, name));
    };
    type(*w, kLastName, "Smith");
    type(*w, kFirstName, "Anna");
    type(*w, kEduEstablishment, "Riverside School");
    shot(w.get(), QStringLiteral("1-registration"));
    w->beginTest();
    TTestMenu* t = w->testMenu();
    // The loop runs once per question until the session ends. Each question gets a few answer keys
    // chosen by its type, then a screenshot before Return, so the picture shows the answer typed
    // but not yet sent.
    for (int n = 1; t->running(); ++n) {
        const TestSession* s = w->session();
        const int type = s->current().type;
        QList<Qt::Key> keys;
        if (type == 0)
            keys = {Qt::Key_A};
        if (type == 1 || type == 2)
            keys = {Qt::Key_A, Qt::Key_B};
        if (type == 3)
            keys = {Qt::Key_A, Qt::Key_L, Qt::Key_B, Qt::Key_K};
        for (Qt::Key k : keys) press(t, {k});
        shot(t, QStringLiteral("2-question%1-type%2").arg(n).arg(type));
        press(t, {Qt::Key_Return});
        QTest::qWait(50);
    }
    QTRY_VERIFY_WITH_TIMEOUT(w->isVisible(), 3000);
    shot(w.get(), QStringLiteral("3-result"));
}

}  // namespace
}  // namespace qx::test
