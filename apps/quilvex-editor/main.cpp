// quilvex-editor: the program a teacher writes tests in. The first command-line
// parameter, when given, names the test database to open instead of the configured one.

#include "apps/quilvex-editor/test_menu.h"
#include "core/settings/config.h"
#include "strings/string_tables.h"
#include "widgets/dialogs/logo_screen_menu.h"
#include "widgets/dialogs/qt_translations.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quilvex-editor"));
    qx::config::applyConfiguredCodePage();
    qx::TLangManager lang;
    qx::strings::setUpLangManager(lang, qx::strings::Program::Editor);
    lang.setStartLanguage();
    qx::installQtTranslations(lang.language());  // the standard buttons in that language
    const qx::TextSource text = [&lang](qx::TextId id) { return lang.langText(id); };

    qx::TLogoScreenMenu splash(text);
    splash.showSplash();
    QApplication::processEvents();

    const QStringList args = QApplication::arguments();
    qx::editor::TTestMenu window(lang, {}, args.size() > 1 ? args.at(1) : QString());
    if (!window.prepare())
        return 1;
    window.setSplash(&splash);
    window.show();
    QApplication::processEvents();
    window.openAtStart();
    splash.finish();
    return app.exec();
}
