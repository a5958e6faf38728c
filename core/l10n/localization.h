#pragma once
// The localization manager: every text a program shows is fetched by its numeric
// string id, from the language modules of the chosen language or else from the
// program's own built-in (English) table.
//
// A language module is the file <program folder>/<base>.<code>, a PO file (po_file.h)
// keyed by string id; each program looks in the shared module "Languages/quilvex" and
// then in its own ("Languages/test", ...). See docs/localization.md.
//
// Used only from the program's main thread.

#include "strings/ids/text_id.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <vector>

namespace qx {

// One text of a program's built-in table; `text` is UTF-8.
struct BuiltinText {
    int id;
    const char* text;
};
// A built-in table, sorted by id without repeats (strings/string_tables.h has the
// programs' tables).
using BuiltinTable = std::span<const BuiltinText>;

// The text of `id` in a built-in table, or an empty string when the table has none.
QString builtinText(BuiltinTable table, TextId id);

// The built-in language: the program's own table.
inline constexpr char16_t kDefaultLanguage[] = u"dft";
// The per-user key that holds the stored language (value CurrLanguage).
inline constexpr char16_t kLanguageRegistryKey[] = u"Software\\Norvale\\Quilvex System";
inline constexpr char16_t kLanguageValueName[] = u"CurrLanguage";
// The longest text taken from a module; a longer one is cut.
inline constexpr qsizetype kMaxModuleTextLength = 1023;

// Fills the printf directives of a text (%s, %d, %3d, %-5s ...; "%%" is a percent
// sign) with `values` in order, as the texts of the string tables are written. A width
// pads with blanks on the left ("-": on the right). A directive without a value, and a
// "%" that starts no directive, stay as they are.
QString formatText(const QString& text, const QStringList& values);

class TLangManager : public QObject {
    Q_OBJECT
    // The published properties, by the names the programs' forms know them by.
    Q_PROPERTY(QString Language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QStringList ResourceModules READ resourceModules WRITE setResourceModules)
    Q_PROPERTY(QString RegistryKey READ registryKey WRITE setRegistryKey)

public:
    // Language "dft", no modules, no registry key, an empty built-in table; modules
    // are looked for in the program's folder (QCoreApplication::applicationDirPath(),
    // or the current folder when there is no application object).
    explicit TLangManager(QObject* parent = nullptr);
    ~TLangManager() override;

    // The program's own table. REQUIRES: `table` outlives the manager (the generated
    // tables are static) and is sorted by id.
    void setBuiltinTable(BuiltinTable table) { builtin_ = table; }

    // The folder that module base names are relative to. Takes effect at the next
    // load: set it before ResourceModules and Language.
    void setProgramFolder(const QString& folder) { programFolder_ = folder; }
    const QString& programFolder() const { return programFolder_; }

    // The language code in force ("dft", "rus", ...).
    const QString& language() const { return language_; }
    // Makes `code` the language: unloads every module and loads the list's modules for
    // it. When `code` is not "dft" and none of them loads, the language stays as it was
    // (its modules are loaded again). Emits languageChanged() when the language in
    // force changed. A code that is not three lower-case letters has no modules.
    void setLanguage(const QString& code);

    // Base names of the modules in lookup order, relative to the program folder (or
    // absolute), without the language extension; "\" and "/" both separate folders.
    QStringList resourceModules() const;
    // Appends each name of `names` not yet in the list and loads it for the language in
    // force; then removes, from the last entry to the first, every entry whose name is
    // not in `names`. Names compare with "\" taken as "/".
    void setResourceModules(const QStringList& names);

    // Key path in the per-user hive that holds the stored language.
    const QString& registryKey() const { return registryKey_; }
    void setRegistryKey(const QString& path) { registryKey_ = path; }

    // The text of a string id: from the first loaded module, in list order, that has a
    // non-empty text for it (cut to kMaxModuleTextLength characters), else from the
    // built-in table, else "". The modules and the table are keyed by the plain number,
    // as the files and the generated tables write it; this is where a TextId meets them.
    QString langText(TextId id) const;

    // The code stored as CurrLanguage under registryKey() in the per-user hive (the key
    // is created when missing); "" when there is none or the key cannot be opened.
    QString storedLanguage() const;
    // Writes the language in force as CurrLanguage under registryKey(), creating the
    // key when needed. Returns false when the key cannot be opened or created (and
    // when no registry key is set); a failing write throws the store's Error.
    bool storeLanguage() const;

    // The code of the system's default language, from LC_ALL, LC_MESSAGES and LANG (the
    // first one set and not empty).
    static QString systemLanguage();
    // The code for one locale name ("pt_BR.UTF-8" -> "ptb", "ru" -> "rus"; "C",
    // "POSIX", "" and any language without a code of its own -> "eng").
    static QString languageForLocale(const QString& locale);

    // What every program does at start: the stored language, or the system's default
    // language when none is stored, becomes the language.
    void setStartLanguage();

    // How many modules of the list are loaded.
    int loadedModuleCount() const { return loadedCount_; }
    // The file of module `name` for language `code`; "" when `code` cannot name one.
    QString moduleFilePath(const QString& name, const QString& code) const;

signals:
    // The language in force changed (the programs then set their texts again).
    void languageChanged();

private:
    struct Module {
        QString name;
        QString key;                               // name with "/" separators
        std::optional<QHash<int, QString>> texts;  // loaded when it has a value
    };

    void load(Module& module);
    void unload(Module& module);
    void loadAll();
    void unloadAll();

    QString language_;
    QString registryKey_;
    QString programFolder_;
    std::vector<Module> modules_;
    int loadedCount_ = 0;
    BuiltinTable builtin_;
};

}  // namespace qx
