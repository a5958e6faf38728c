/*
 * Drives the dialogs through their accessors with GoogleTest and QTest. A modal dialog is driven
 * by queuing a zero-delay step before ask() or exec(), so the step runs inside the dialog's own
 * event loop. The text source answers "text N", so a check can see which id a window took. The
 * help tests write throwaway HTML pages into temporary folders. Tests that switch the Qt
 * translation put the default back before they end.
 */
#include "strings/ids/text_ids.h"
#include "widgets/dialogs/change_password_menu.h"
#include "widgets/dialogs/help_desk.h"
#include "widgets/dialogs/help_menu.h"
#include "widgets/dialogs/help_window.h"
#include "widgets/dialogs/logo_screen_menu.h"
#include "widgets/dialogs/pass_menu.h"
#include "widgets/dialogs/qt_translations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace qx {
namespace {

// Says which id was asked for, so that a test sees each window take the right text.
QString englishText(TextId id) {
    // An id whose value is 7 yields "text 7".
    return QStringLiteral("text %1").arg(id.value());
}

// Runs `step` once the dialog's own event loop is running.
void whenShown(std::function<void()> step) {
    // A zero-delay single shot fires on the next event loop pass, which is the loop ask() or
    // exec() starts. It must therefore be queued before that call.
    QTimer::singleShot(0, std::move(step));
}

// The first pass leaves "secret" typed, so the second pass proves that a new show clears the
// field.
TEST(TPassMenu, EveryShowStartsEmptyAndReturnsTheTypedText) {
    TPassMenu dialog;
    dialog.setTexts(englishText);
    EXPECT_EQ(dialog.windowTitle(), englishText(ids::shared::EnterPasswordCaption));
    whenShown([&] {
        QTest::keyClicks(dialog.passEdit(), QStringLiteral("secret"));
        dialog.reject();
    });
    // Rejecting gives no value, whatever was typed.
    EXPECT_EQ(dialog.ask(), std::nullopt);
    // A sentinel: the later check fails unless the step really ran and read an empty field.
    QString seenAtStart = QStringLiteral("not seen");
    whenShown([&] {
        seenAtStart = dialog.passEdit()->text();
        QTest::keyClicks(dialog.passEdit(), QStringLiteral("pw"));
        // Return presses the default OK button, which accepts the dialog.
        QTest::keyClick(dialog.passEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(dialog.ask(), QStringLiteral("pw"));
    EXPECT_EQ(seenAtStart, QString());
    EXPECT_EQ(dialog.passEdit()->echoMode(), QLineEdit::Password);
}

// One row: the two entries typed, what ask() should return, and whether an Error message reached
// the sink.
struct ChangeCase {
    const char* name;
    QString first, second;
    std::optional<QString> result;
    bool errorShown;
};

TEST(TChangePasswordMenu, EqualEntriesAcceptDifferentOnesKeepTheDialogOpen) {
    // Two empty entries are accepted and give an empty string, not nullopt.
    const ChangeCase cases[] = {
        {"two empty entries remove the password", QString(), QString(), QString(), false},
        {"two equal entries", QStringLiteral("new"), QStringLiteral("new"), QStringLiteral("new"),
         false},
    };
    for (const ChangeCase& c : cases) {
        TChangePasswordMenu dialog;
        dialog.setTexts(englishText, QStringLiteral("Quilvex System: Report"), false);
        bool error = false;
        // The sink takes the place of a message box, and error stays true once any Error has
        // arrived.
        dialog.setMessageSink([&](MessageKind kind, const QString&, const QString&) {
            error |= kind == MessageKind::Error;
        });
        whenShown([&] {
            QTest::keyClicks(dialog.passwordEdit(), c.first);
            QTest::keyClicks(dialog.confirmPasswordEdit(), c.second);
            // Found by the object name that makeOkCancel gives the button.
            dialog.findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
        });
        EXPECT_EQ(dialog.ask(), c.result) << c.name;
        EXPECT_EQ(error, c.errorShown) << c.name;
    }

    // Different entries: the error, both entries emptied, the dialog still open.
    TChangePasswordMenu dialog;
    dialog.setTexts(englishText, QStringLiteral("Quilvex System: Report"), true);
    QStringList messages;
    dialog.setMessageSink([&](MessageKind kind, const QString& caption, const QString& text) {
        // Each message is recorded as "isError|caption|text", for example "1|caption|text N".
        messages << QStringLiteral("%1|%2|%3").arg(kind == MessageKind::Error).arg(caption, text);
    });
    bool stillOpen = false;
    QString firstAfter = QStringLiteral("x"), secondAfter = QStringLiteral("x");
    whenShown([&] {
        QTest::keyClicks(dialog.passwordEdit(), QStringLiteral("one"));
        QTest::keyClicks(dialog.confirmPasswordEdit(), QStringLiteral("two"));
        dialog.findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
        // Read in the same step, right after the click on the mismatched entries, while the dialog
        // should still be up.
        stillOpen = dialog.isVisible();
        firstAfter = dialog.passwordEdit()->text();
        secondAfter = dialog.confirmPasswordEdit()->text();
        // The second click, with both fields cleared, takes the two-empty-entries path and ends
        // ask() with an empty string.
        dialog.findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();  // now both empty
    });
    EXPECT_EQ(dialog.ask(), QString());
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(firstAfter, QString());
    EXPECT_EQ(secondAfter, QString());
    // Exactly two messages: the mismatch error, then the non-error removal notice.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], QStringLiteral("1|Quilvex System: Report|") +
                               englishText(ids::shared::PasswordsDiffer));
    EXPECT_EQ(messages[1], QStringLiteral("0|Quilvex System: Report|") +
                               englishText(ids::shared::PasswordRemoved));  // removed
}

TEST(THelpMenu, CreditsScrollAfterTheDelayAndStopOnClick) {
    THelpMenu about;
    // Replaces the 5000 ms delay so the wait below is short.
    about.setScrollDelay(20);
    about.setTexts(
        [](TextId id) {
            return id == ids::shared::Credits ? QStringLiteral("Line one\nLine two")
                                              : QStringLiteral("t");
        },
        QStringLiteral("Report"));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("ProductMemberNameLabel"))->text(),
              QStringLiteral("Report"));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("ProductVersionLabel"))->text(),
              QStringLiteral("t3.8"));
    about.show();
    // Just after show() only the delay is pending, and the panel is still.
    EXPECT_FALSE(about.creditsPanel()->isScrolling());
    // qWaitFor spins the event loop so the delay timer can fire, giving up after 2000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return about.creditsPanel()->isScrolling(); }, 2000));
    // A click on the panel stops the scroll and brings the notice back to the top of the stack.
    QTest::mouseClick(about.creditsPanel(), Qt::LeftButton);
    EXPECT_FALSE(about.creditsPanel()->isScrolling());
    EXPECT_TRUE(about.noticeLabel()->isVisible());
    // A click on the notice, caught by the dialog's event filter, starts the scroll at once with
    // no delay.
    QTest::mouseClick(about.noticeLabel(), Qt::LeftButton);
    EXPECT_TRUE(about.creditsPanel()->isScrolling());
    // OK stops the scroll before the dialog is accepted and hidden.
    about.findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
    EXPECT_FALSE(about.creditsPanel()->isScrolling());
    EXPECT_FALSE(about.isVisible());
}

TEST(TLogoScreenMenu, StaysUntilItsTimerHasFired) {
    TLogoScreenMenu splash(englishText);
    splash.setMinimumShowTime(50);
    splash.showSplash();
    // close() is refused while the minimum show time has not passed.
    EXPECT_FALSE(splash.close());  // refused: too early
    EXPECT_TRUE(splash.isVisible());
    splash.finish();  // the program's main window is up: close when allowed
    // Still up right after finish(), because the 50 ms have not yet passed.
    EXPECT_TRUE(splash.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !splash.isVisible(); }, 2000));
}

// The logo stays on top of everything: a question opened under it would be answered
// blind. Any dialog that opens while it is up takes its place and the focus.
TEST(TLogoScreenMenu, GivesWayToTheFirstDialogWhichBecomesTheActiveWindow) {
    TLogoScreenMenu splash(englishText);
    // A minimum show time long enough that only the dialog, not the timer, can hide the splash.
    splash.setMinimumShowTime(60000);
    splash.showSplash();
    QWidget main;
    main.show();
    ASSERT_TRUE(splash.isVisible());
    QMessageBox box(QMessageBox::Question, QStringLiteral("Quilvex System: Test"),
                    QStringLiteral("Network Connection Type"), QMessageBox::Ok, &main);
    box.show();
    // Checked right after show(), without running the event loop in between.
    EXPECT_FALSE(splash.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &box; }, 2000));
}

// Closing the program's window while the logo is still up must end the program, not
// leave it running with only an invisible logo to wait for.
TEST(TLogoScreenMenu, DoesNotKeepTheProgramAliveWhenItsWindowCloses) {
    TLogoScreenMenu splash(englishText);
    splash.setMinimumShowTime(60000);
    splash.showSplash();
    QWidget main;
    main.show();
    // Closes the main window once exec() runs the loop.
    QTimer::singleShot(0, &main, &QWidget::close);
    // A guard: if the loop is still running after 5 s, exec() returns 99 and the check below
    // fails.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });  // still alive: failed
    // 0 means the loop ended when the main window closed, without the still-visible splash holding
    // it open.
    EXPECT_EQ(QApplication::exec(), 0);
    splash.dismiss();
    EXPECT_FALSE(splash.isVisible());
}

// The suite's own help: pages of the help folder, Back and Forward through what was
// read, and a search in the page that goes round once.
TEST(THelpWindow, ShowsTheBundledPagesWithHistoryAndSearch) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("quilvex-test"));
    const auto write = [&](const char* name, const char* html) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(html);
    };
    write("quilvex-test/Main.htm",
          "<html><head><title>Starting a test</title></head><body><p>Type your name."
          " <a href=\"Process.htm\">Answering</a></p><p>Your name again.</p></body></html>");
    write("quilvex-test/Process.htm",
          "<html><head><title>Answering</title></head><body><p>Press Enter.</p></body></html>");
    THelpWindow help(dir.path());
    help.setTexts(englishText);
    // A page that does not exist gives false and leaves the window hidden.
    EXPECT_FALSE(help.showTopic(QStringLiteral("/quilvex-test/Missing.htm")));
    EXPECT_FALSE(help.isVisible());
    ASSERT_TRUE(help.showTopic(QStringLiteral("/quilvex-test/Main.htm")));
    EXPECT_TRUE(help.isVisible());
    // The window title is taken from the page's <title>.
    EXPECT_EQ(help.windowTitle(), QStringLiteral("Starting a test"));
    // With a single page in its history the window has nothing to go back to.
    EXPECT_FALSE(help.backButton()->isEnabled());
    // The relative name resolves against the current page, just as following the link would.
    help.browser()->setSource(QUrl(QStringLiteral("Process.htm")));  // the link followed
    EXPECT_EQ(help.windowTitle(), QStringLiteral("Answering"));
    ASSERT_TRUE(help.backButton()->isEnabled());
    help.backButton()->click();
    EXPECT_EQ(help.windowTitle(), QStringLiteral("Starting a test"));
    ASSERT_TRUE(help.forwardButton()->isEnabled());
    help.forwardButton()->click();
    EXPECT_EQ(help.windowTitle(), QStringLiteral("Answering"));
    // Back on Main, whose text contains "name" twice: "Type your name." and "Your name again.".
    help.backButton()->click();

    EXPECT_TRUE(help.find(QStringLiteral("name")));
    const int first = help.browser()->textCursor().position();
    EXPECT_TRUE(help.find(QStringLiteral("name")));
    EXPECT_GT(help.browser()->textCursor().position(), first);
    // The third search passes the second hit and wraps to the first, so the cursor returns to the
    // first position.
    EXPECT_TRUE(help.find(QStringLiteral("name")));  // round again to the first
    EXPECT_EQ(help.browser()->textCursor().position(), first);
    EXPECT_FALSE(help.find(QStringLiteral("zebra")));
}

// F1 anywhere in a window opens the window's page in the one help window, in the
// interface language when the page is translated, over a modal dialog that asked.
TEST(THelpDesk, F1OpensTheTopicOfTheWindowInItsLanguage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("prog"));
    // Only Dialog.htm has a copy under rus, so a Russian search for Main must fall back to the
    // English page.
    QDir(dir.path()).mkpath(QStringLiteral("rus/prog"));
    const auto write = [&](const char* name, const char* title) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("<html><head><title>") + title + "</title></head><body>x</body></html>");
    };
    write("prog/Main.htm", "Main");
    write("prog/Dialog.htm", "Dialog");
    write("rus/prog/Dialog.htm", "Dialog rus");

    THelpDesk desk(dir.path(), QStringLiteral("/prog/Main.htm"), englishText);
    QStringList missing;
    // Records every path reported as missing, and none is expected until the last check.
    desk.setMissingPage([&](const QString& path) { missing << path; });
    // F1 is watched application-wide from here on.
    desk.watchF1();
    QWidget main;
    main.setObjectName(QStringLiteral("Main"));
    auto* edit = new QLineEdit(&main);
    main.show();

    struct Case {
        const char* name;
        const char* language;
        const char* topic;  // the dialog's page; null: the dialog has none
        const char* title;  // of the page shown
    };
    // The first case is the default language with the dialog's own page. The second is Russian,
    // where the translated copy wins. The third is a dialog without a topic, which falls back to
    // the main topic, and that page has no Russian copy.
    const Case cases[] = {
        {"a dialog's own page", "dft", "/prog/Dialog.htm", "Dialog"},
        {"the translated page first", "rus", "/prog/Dialog.htm", "Dialog rus"},
        {"English where there is no translation", "rus", nullptr, "Main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installQtTranslations(QLatin1String(c.language));
        QDialog dialog(&main);
        // Without a topic the dialog, and any parent it has, lead helpTopicOf to the desk's main
        // topic.
        if (c.topic)
            setHelpTopic(&dialog, QLatin1String(c.topic));
        auto* field = new QLineEdit(&dialog);
        bool seen = false;
        whenShown([&] {
            // F1 on a field inside the dialog: the topic is found by walking up the parents to the
            // dialog.
            QTest::keyClick(field, Qt::Key_F1);
            THelpWindow* help = desk.window();
            seen = help && help->isVisible();
            if (help) {
                EXPECT_EQ(help->windowTitle(), QLatin1String(c.title));
                // A modal dialog blocks every other window: help stands on the dialog.
                EXPECT_EQ(help->parentWidget(), &dialog);
            }
            dialog.reject();
        });
        // exec() runs the modal loop in which the queued step presses F1 and then rejects.
        dialog.exec();
        EXPECT_TRUE(seen);
    }
    // Puts the default language back for the checks that follow.
    installQtTranslations(QStringLiteral("dft"));

    // The main window: its keyboard focus anywhere inside, the main page.
    QTest::keyClick(edit, Qt::Key_F1);
    ASSERT_TRUE(desk.window());
    EXPECT_EQ(desk.window()->windowTitle(), QStringLiteral("Main"));
    {
        // From a popup menu, which goes away at once: the help window stands on its window.
        QMenu menu(&main);
        // The menu is a popup window, so open() climbs to the widget it belongs to, the main
        // window.
        QTest::keyClick(&menu, Qt::Key_F1);
        ASSERT_TRUE(desk.window());
        EXPECT_EQ(desk.window()->parentWidget(), &main);
    }
    // The help window outlives the menu, because it stands on the main window and not on the menu.
    EXPECT_TRUE(desk.window());
    EXPECT_TRUE(missing.isEmpty());
    // An explicit asking window, and a page that does not exist: false, and the path goes to the
    // missing-page callback.
    EXPECT_FALSE(desk.open(QStringLiteral("/prog/Gone.htm"), &main));
    ASSERT_EQ(missing.size(), 1);
    // The reported path is the folder joined with the topic in native separators, so only its end
    // is compared.
    EXPECT_TRUE(missing[0].endsWith(QStringLiteral("Gone.htm")));
}

// Qt's standard buttons speak the interface language: its own qtbase translation.
TEST(QtTranslations, StandardButtonsFollowTheLanguage) {
    // Converts the programs' language codes to Qt locale names. The default code maps to an empty
    // string.
    EXPECT_EQ(qtLocaleOf(QStringLiteral("rus")), QStringLiteral("ru"));
    EXPECT_EQ(qtLocaleOf(QStringLiteral("ptb")), QStringLiteral("pt_BR"));
    EXPECT_EQ(qtLocaleOf(QStringLiteral("dft")), QString());
    // Gives false when no qtbase translation is found for the language, and the test is then
    // skipped.
    if (!installQtTranslations(QStringLiteral("rus")))
        GTEST_SKIP() << "Qt's translations are not installed (qt6-translations-l10n)";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    // The default language has nothing to load and gives false, yet the next check shows that the
    // Russian translation was removed.
    EXPECT_FALSE(installQtTranslations(QStringLiteral("dft")));  // back to Qt's English
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

}  // namespace
}  // namespace qx

#include "widgets/dialogs/computer_browse_dialog.h"

#include <QListWidget>

namespace qx {
namespace {

TEST(TComputerBrowseDialog, HostsFileNamesAndChoosing) {
    const QString hosts = QStringLiteral(
        "127.0.0.1 localhost\n::1 localhost ip6-localhost ip6-loopback\n"
        "192.168.0.10  monitor-pc  Monitor-PC.school.lan # the server\n"
        "# 10.0.0.1 commented\n10.1.1.5\tlab2 MONITOR-PC\n");
    EXPECT_EQ(hostNamesFromHostsText(hosts),
              (QStringList{QStringLiteral("monitor-pc"), QStringLiteral("Monitor-PC.school.lan"),
                           QStringLiteral("lab2")}));

    TComputerBrowseDialog dialog;
    dialog.setTexts(englishText, ids::settings::SelectComputer);
    EXPECT_EQ(dialog.windowTitle(), englishText(ids::settings::SelectComputer));
    dialog.setNames({QStringLiteral("alpha"), QStringLiteral("beta")});
    QTimer::singleShot(0, [&] {
        // Row 1 of the list set with setNames() is "beta".
        dialog.nameList()->setCurrentRow(1);
        dialog.accept();
    });
    EXPECT_EQ(dialog.ask(), QStringLiteral("beta"));
    QTimer::singleShot(0, [&] {
        // The typed name comes back with its surrounding spaces trimmed.
        dialog.nameEdit()->setText(QStringLiteral("  typed-host "));
        dialog.accept();
    });
    EXPECT_EQ(dialog.ask(), QStringLiteral("typed-host"));
    QTimer::singleShot(0, [&] { dialog.reject(); });
    // Cancelling gives no value, even when an initial name is passed.
    EXPECT_EQ(dialog.ask(QStringLiteral("alpha")), std::nullopt);
}

}  // namespace
}  // namespace qx
