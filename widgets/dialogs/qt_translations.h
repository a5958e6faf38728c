#pragma once
// Qt's own texts (the standard buttons Yes, No, Cancel, the file dialog, the context
// menus of edits) in the interface language: the qtbase translation Qt ships
// (qt6-translations-l10n) for the language code of the suite ("rus", "deu", ...).

#include <QString>

namespace qx {

// The Qt locale name of a suite language code ("rus" gives "ru", "ptb" "pt_BR"); empty
// for the built-in English and for codes Qt has no translation name for.
QString qtLocaleOf(const QString& languageCode);

// Replaces the Qt translation installed by an earlier call with the one for
// `languageCode`. False when there is none for it (English then, as before).
bool installQtTranslations(const QString& languageCode);

// The language code last given to installQtTranslations: the program's interface
// language, which also picks the help pages ("dft" before any call).
QString interfaceLanguage();

}  // namespace qx
