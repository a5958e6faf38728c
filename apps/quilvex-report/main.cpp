// quilvex-report: the Report program, the browser of the results databases.

#include "apps/quilvex-report/report_menu.h"
#include "core/settings/config.h"
#include "strings/string_tables.h"
#include "widgets/dialogs/logo_screen_menu.h"
#include "widgets/dialogs/qt_translations.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quilvex-report"));
    qx::config::applyConfiguredCodePage();
    qx::TLangManager lang;
    qx::strings::setUpLangManager(lang, qx::strings::Program::Report);
    lang.setStartLanguage();
    qx::installQtTranslations(lang.language());  // the standard buttons in that language
    qx::TLogoScreenMenu logo([&lang](qx::TextId id) { return lang.langText(id); });
    logo.showSplash();
    QApplication::processEvents();

    qx::report::TMemoMenu window(lang);
    const QStringList args = QApplication::arguments();
    QString path = args.size() > 1 ? args[1] : QString();
    // The window is shown first, then the database is opened, so that the password
    // prompt has a window to stand over.
    window.show();
    logo.finish();
    bool started = true;
    QTimer::singleShot(0, &window, [&] {
        started = window.start(path);
        if (!started)
            QApplication::exit(1);
    });
    return app.exec();
}
