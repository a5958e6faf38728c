/*
 * Runs a local preview of one test file and returns the program's exit status. A keyword piped on
 * standard input is passed to openWithPassword together with a password prompt, and the
 * TestDatabase is loaded with whatever keyword comes back. A TestSession is then started on one
 * subtest, asking the testee to choose it only in subtest mode 2, and it is driven by a TTestMenu.
 * When the session finishes, the mark and the counts are shown and the event loop is quit. Any
 * failure before the window opens ends the preview with status 1.
 */
#include "apps/quilvex-test/preview_run.h"

#include "apps/quilvex-test/select_dialogs.h"
#include "apps/quilvex-test/test_menu.h"
#include "core/base/error.h"
#include "core/format/password_open.h"
#include "core/format/test_database.h"
#include "core/session/session_engine.h"
#include "strings/ids/text_ids.h"
#include "widgets/dialogs/pass_menu.h"

#include <QApplication>
#include <QMessageBox>

#include <unistd.h>

#include <iostream>
#include <string>

namespace qx::test {

namespace {

const QString kCaption = QStringLiteral("Quilvex System: Test");

// Returns an empty keyword when standard input is a terminal, so nothing blocks waiting for
// typing; otherwise only the first line is read, without its newline.
QString keywordFromInput() {
    if (isatty(STDIN_FILENO))
        return {};
    std::string line;
    std::getline(std::cin, line);
    return QString::fromStdString(line);
}

}  // namespace

int runPreview(TLangManager& lang, const QString& path) {
    const TextSource text = [&lang](TextId id) { return lang.langText(id); };
    TestDatabase db;
    try {
        TPassMenu passMenu;
        passMenu.setTexts(text);
        const std::optional<QString> keyword =
            openWithPassword(path, keywordFromInput(), passwordPrompt(passMenu, kCaption, text));
        // No keyword ends the preview with status 1 and no message of its own.
        if (!keyword)
            return 1;
        db = TestDatabase::load(path, *keyword);
    } catch (const Error& e) {
        // An Error carrying a text id is shown in the current language with its arguments filled
        // in; otherwise its raw message is shown.
        QMessageBox::critical(nullptr, kCaption,
                              e.textId() ? formatText(text(e.textId()), e.args()) : e.message());
        return 1;
    }

    ClockSeededRandom random;
    TestSession session(db, random);
    int chosen = 0;
    // In any other mode subtest 0 is started; the dialog's index follows the order of
    // session.subtests(), the order the names were listed in.
    if (db.header.subtestMode == 2) {
        QStringList names;
        for (const TestSession::Subtest& s : session.subtests()) names << s.name;
        TSelectSubtestDialog dialog;
        dialog.setTexts(text);
        dialog.setSubtests(names);
        dialog.exec();
        chosen = dialog.chosen();
    }
    session.start(chosen);
    if (session.questionCount() == 0) {
        QMessageBox::information(nullptr, kCaption, text(ids::test::NoQuestions));
        return 0;
    }

    TTestMenu window;
    window.setTexts(text);
    window.resize(800, 600);
    // Capturing by reference works because the event loop runs inside this function, while session
    // and window are still in scope.
    QObject::connect(&window, &TTestMenu::sessionFinished, &window, [&] {
        const TestSession::Result r = session.finish();
        window.hide();
        QMessageBox::information(
            nullptr, kCaption,
            text(ids::test::TestIsOver) + QStringLiteral("\n\n") +
                formatText(text(ids::test::Mark), {QString::number(r.mark)}) +
                QStringLiteral("\n") +
                formatText(text(ids::test::ResultLine),
                           {QString::number(r.pointsRounded), QString::number(r.totalPoints),
                            QString::number(r.rightAnswers), QString::number(r.questions)}));
        QApplication::quit();
    });
    QObject::connect(&window, &TTestMenu::sessionBroken, &window, [] { QApplication::quit(); });
    window.run(&session, &db);
    window.show();
    return QApplication::exec();
}

}  // namespace qx::test
