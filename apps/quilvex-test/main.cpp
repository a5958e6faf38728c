// quilvex-test: the program a testee takes a test in. The first command-line
// parameter, when given, names the test database to open instead of the configured one;
// `--preview FILE` takes the test in FILE without recording anything (the Editor's preview).

#include "apps/quilvex-test/main_menu.h"
#include "apps/quilvex-test/preview_run.h"
#include "apps/quilvex-test/program_start.h"
#include "apps/quilvex-test/stop_signals.h"
#include "core/settings/config.h"
#include "strings/string_tables.h"
#include "widgets/dialogs/logo_screen_menu.h"
#include "widgets/dialogs/qt_translations.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // SIGTERM and SIGHUP end the program as closing its windows does (the result kept).
    const qx::test::StopSignals stopSignals;
    // Set once the registration window exists: a test it finishes through the Monitor
    // on the way out must be answered before the program ends.
    const qx::test::TMainMenu* mainWindow = nullptr;
    QObject::connect(&stopSignals, &qx::test::StopSignals::stopped, &app, [&mainWindow] {
        qx::test::quitWhenSettled(
            [&mainWindow] { return mainWindow && mainWindow->monitorWorkPending(); });
    });
    QApplication::setApplicationName(QStringLiteral("quilvex-test"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quilvex System: Test"));
    qx::config::applyConfiguredCodePage();
    qx::TLangManager lang;
    qx::strings::setUpLangManager(lang, qx::strings::Program::Test);
    lang.setStartLanguage();
    qx::installQtTranslations(lang.language());
    const qx::TextSource text = [&lang](qx::TextId id) { return lang.langText(id); };
    if (QApplication::arguments().size() == 3 &&
        QApplication::arguments().at(1) == QLatin1String("--preview"))
        return qx::test::runPreview(lang, QApplication::arguments().at(2));

    qx::TLogoScreenMenu splash(text);
    splash.showSplash();
    QApplication::processEvents();

    const QStringList args = QApplication::arguments();
    qx::test::TMainMenu window(lang, args.size() > 1 ? args.at(1) : QString());
    mainWindow = &window;
    if (const std::optional<int> status = qx::test::startTestProgram(window, splash))
        return *status;
    return app.exec();
}
