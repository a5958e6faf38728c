// quilvex-test: the program a testee takes a test in. The first command-line
// parameter, when given, names the test database to open instead of the configured one.

#include "apps/quilvex-test/main_menu.h"
#include "apps/quilvex-test/program_start.h"
#include "core/settings/config.h"
#include "strings/string_tables.h"
#include "widgets/dialogs/logo_screen_menu.h"
#include "widgets/dialogs/qt_translations.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quilvex-test"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quilvex System: Test"));
    qx::config::applyConfiguredCodePage();
    qx::TLangManager lang;
    qx::strings::setUpLangManager(lang, qx::strings::Program::Test);
    lang.setStartLanguage();
    qx::installQtTranslations(lang.language());
    const qx::TextSource text = [&lang](qx::TextId id) { return lang.langText(id); };

    qx::TLogoScreenMenu splash(text);
    splash.showSplash();
    QApplication::processEvents();

    const QStringList args = QApplication::arguments();
    qx::test::TMainMenu window(lang, args.size() > 1 ? args.at(1) : QString());
    if (const std::optional<int> status = qx::test::startTestProgram(window, splash))
        return *status;
    return app.exec();
}
