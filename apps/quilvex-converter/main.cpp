// quilvex-converter: converts old (3.2) test databases to the current format in place.

#include "apps/quilvex-converter/test_convert_form.h"
#include "core/settings/config.h"
#include "strings/string_tables.h"
#include "widgets/dialogs/artwork.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quilvex-converter"));
    qx::config::applyConfiguredCodePage();
    qx::TLangManager lang;
    qx::strings::setUpLangManager(lang, qx::strings::Program::Converter);
    lang.setStartLanguage();
    const qx::TextSource texts = [&lang](qx::TextId id) { return lang.langText(id); };
    qx::converter::TestConvertForm window(texts, {});
    window.setWindowIcon(QIcon(qx::drawLogo(QSize(64, 64))));
    window.setHooks(qx::converter::programHooks(&window));  // boxes and dialogs over it
    window.show();
    return app.exec();
}
