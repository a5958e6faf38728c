/*
 * Maps three-letter suite language codes to Qt locale names and installs the matching qtbase
 * translation. A function-local static keeps at most one of these translators installed at a time.
 * The last code passed is remembered even when nothing loads, and interfaceLanguage reads it back
 * for the help pages.
 */
#include "widgets/dialogs/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <map>

namespace qx {

QString qtLocaleOf(const QString& languageCode) {
    // Any code missing from the table gives an empty name, and installQtTranslations then installs
    // nothing.
    static const std::map<QString, QString> kLocales = {
        {QStringLiteral("bgr"), QStringLiteral("bg")},
        {QStringLiteral("csy"), QStringLiteral("cs")},
        {QStringLiteral("deu"), QStringLiteral("de")},
        {QStringLiteral("esp"), QStringLiteral("es")},
        {QStringLiteral("fra"), QStringLiteral("fr")},
        {QStringLiteral("ita"), QStringLiteral("it")},
        {QStringLiteral("nld"), QStringLiteral("nl")},
        {QStringLiteral("ptb"), QStringLiteral("pt_BR")},
        {QStringLiteral("ptg"), QStringLiteral("pt_PT")},
        {QStringLiteral("rus"), QStringLiteral("ru")},
        {QStringLiteral("ukr"), QStringLiteral("uk")},
        {QStringLiteral("dan"), QStringLiteral("da")},
        {QStringLiteral("fin"), QStringLiteral("fi")},
        {QStringLiteral("hun"), QStringLiteral("hu")},
        {QStringLiteral("jpn"), QStringLiteral("ja")},
        {QStringLiteral("krn"), QStringLiteral("ko")},
        {QStringLiteral("nor"), QStringLiteral("nb")},
        {QStringLiteral("rom"), QStringLiteral("ro")},
        {QStringLiteral("sky"), QStringLiteral("sk")},
        {QStringLiteral("sve"), QStringLiteral("sv")},
        {QStringLiteral("cht"), QStringLiteral("zh_TW")},
        {QStringLiteral("ell"), QStringLiteral("el")},
    };
    const auto it = kLocales.find(languageCode);
    return it == kLocales.end() ? QString() : it->second;
}

namespace {

QString& lastLanguage() {
    // The value starts as "dft" and stays so until installQtTranslations first assigns it.
    static QString code = QStringLiteral("dft");
    return code;
}

}  // namespace

QString interfaceLanguage() {
    return lastLanguage();
}

bool installQtTranslations(const QString& languageCode) {
    // The code is recorded before any check, so interfaceLanguage reports it even when the
    // installation below fails.
    lastLanguage() = languageCode;
    static QTranslator* installed = nullptr;
    // The previous translator is removed first, so a failed call leaves Qt's built-in English
    // rather than the old language.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    const QString locale = qtLocaleOf(languageCode);
    // It also returns false when there is no application object yet to install a translator on.
    if (locale.isEmpty() || !QCoreApplication::instance())
        return false;
    auto translator = new QTranslator;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "pt_BR" falls back to "pt" when there is no file of its own.
    if (!translator->load(QStringLiteral("qtbase_") + locale, folder)) {
        // On a failed load nothing stays installed, and the static pointer stays null.
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

}  // namespace qx
