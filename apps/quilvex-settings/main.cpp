// quilvex-settings: the Settings program.

#include "apps/quilvex-settings/settings_menu.h"
#include "core/settings/config.h"
#include "strings/string_tables.h"

#include <QApplication>

// Starts the program; see the lines below for the required order of calls.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quilvex-settings"));
    qx::config::applyConfiguredCodePage();
    qx::TLangManager lang;
    qx::strings::setUpLangManager(lang, qx::strings::Program::Settings);
    qx::settings::TSettingsMenu window(lang);
    // start() reads the language and the database values before show(). The first showEvent then
    // runs prepareShow to fill the pages and set their texts.
    window.start();
    window.show();
    return app.exec();
}
