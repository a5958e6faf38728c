// quilvex-converter: converts old (3.2) test databases to the current format in place.

#include "apps/quilvex-converter/test_convert_form.h"
#include "core/settings/config.h"
#include "strings/ids/text_ids.h"
#include "strings/string_tables.h"
#include "widgets/dialogs/artwork.h"
#include "widgets/dialogs/help_desk.h"
#include "widgets/dialogs/message_sink.h"
#include "widgets/dialogs/qt_translations.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quilvex-converter"));
    qx::config::applyConfiguredCodePage();
    qx::TLangManager lang;
    qx::strings::setUpLangManager(lang, qx::strings::Program::Converter);
    lang.setStartLanguage();
    qx::installQtTranslations(lang.language());  // the standard buttons in that language
    const qx::TextSource texts = [&lang](qx::TextId id) { return lang.langText(id); };
    qx::converter::TestConvertForm window(texts, {});
    window.setWindowIcon(QIcon(qx::drawLogo(QSize(64, 64))));
    window.setHooks(qx::converter::programHooks(&window));  // boxes and dialogs over it
    // F1 in the window and its boxes: the suite's own help window.
    qx::THelpDesk help(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help")),
        QStringLiteral("/quilvex-converter/QXC_Main.htm"), texts);
    help.setMissingPage([&window, texts](const QString& path) {
        qx::messageBoxSink (&window)(
            qx::MessageKind::Error, QStringLiteral("Quilvex System: Converter"),
            qx::formatText(texts(qx::ids::shared::HelpPageMissing), {path}));
    });
    help.watchF1();
    window.show();
    return app.exec();
}
