/*
 * Supplies user-interface texts by language. TLangManager keeps an ordered list of resource
 * modules and loads each one's translated texts from a file named after the module plus a
 * three-letter language code. langText returns the first non-empty translation, else the built-in
 * text. setLanguage reloads every module and returns to the previous language when a non-default
 * one leaves no module loaded. loadedCount_ must follow every load and unload, and the start
 * language comes from the stored value, else from the POSIX locale variables.
 */
#include "core/l10n/localization.h"

#include "core/base/error.h"
#include "core/l10n/po_file.h"
#include "core/settings/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtDebug>

#include <algorithm>
#include <utility>

namespace qx {

namespace {

// Backslashes become slashes so that names written either way compare as the same key and still
// form a path.
QString modulesKey(const QString& name) {
    QString key = name;
    key.replace(u'\\', u'/');
    return key;
}

// Language codes are three lower-case letters; nothing else may reach a file name.
bool isLanguageCode(const QString& code) {
    return code.size() == 3 &&
           std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c >= u'a' && c <= u'z'; });
}

// Cuts the text to kMaxModuleTextLength characters, one fewer when the cut would split a surrogate
// pair.
QString cutModuleText(const QString& text) {
    if (text.size() <= kMaxModuleTextLength)
        return text;
    qsizetype length = kMaxModuleTextLength;
    // Never keep half of a surrogate pair.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

}  // namespace

// Fills printf-like markers from values in order, inserting each value as it stands whatever the
// conversion letter is. For example "%-4s|" with "ab" gives "ab  |", and "%5d" with "42" gives "
// 42". Precision is not read, so "%.2f" keeps its '%' as text.
QString formatText(const QString& text, const QStringList& values) {
    QString out;
    out.reserve(text.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            out.append(text[i]);
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == u'%') {
            out.append(u'%');
            ++i;
            continue;
        }
        // %[-][width]conversion
        qsizetype j = i + 1;
        const bool left = j < text.size() && text[j] == u'-';
        if (left)
            ++j;
        int width = 0;
        // Digits stop being read once the width reaches 1000; if a digit remains, no conversion
        // letter follows and the '%' is written as text.
        while (j < text.size() && text[j].isDigit() && width < 1000) {
            width = width * 10 + text[j].digitValue();
            ++j;
        }
        static const QString kConversions = QStringLiteral("sdiuxXcfeEgG");
        // On an unknown letter, or once the values run out, only the '%' is copied, and scanning
        // goes on at the next character, so the rest is copied as ordinary text.
        if (j >= text.size() || !kConversions.contains(text[j]) || next >= values.size()) {
            out.append(u'%');
            continue;
        }
        const QString& value = values[next++];
        out.append(left ? value.leftJustified(width) : value.rightJustified(width));
        i = j;
    }
    return out;
}

// Without a QCoreApplication the program folder stays empty, and module paths stay relative to the
// working directory.
TLangManager::TLangManager(QObject* parent)
    : QObject(parent),
      language_(QString::fromUtf16(kDefaultLanguage)),
      programFolder_(QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                  : QString()) {}

TLangManager::~TLangManager() {
    unloadAll();
}

QString TLangManager::moduleFilePath(const QString& name, const QString& code) const {
    // A code that is not three lower-case letters yields an empty path, which load treats as a
    // missing module.
    if (!isLanguageCode(code))
        return {};
    // For example, module "Editor" with code "deu" gives "Editor.deu" inside the program folder.
    const QString file = modulesKey(name) + u'.' + code;
    if (QDir::isAbsolutePath(file) || programFolder_.isEmpty())
        return file;
    return QDir(programFolder_).filePath(file);
}

void TLangManager::load(Module& module) {
    // A module that already holds texts is not read again, so loadedCount_ is raised only once per
    // module.
    if (module.texts)
        return;
    const QString path = moduleFilePath(module.name, language_);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    try {
        module.texts = readLanguageModule(path);
        // The count rises only after a successful read, so a damaged module leaves it unchanged.
        ++loadedCount_;
    } catch (const Error& e) {
        // A damaged module counts as missing; say why for whoever is translating.
        qWarning("Language module not used: %s", qUtf8Printable(e.message()));
    }
}

void TLangManager::unload(Module& module) {
    if (!module.texts)
        return;
    module.texts.reset();
    --loadedCount_;
}

void TLangManager::loadAll() {
    for (Module& module : modules_) load(module);
}

void TLangManager::unloadAll() {
    for (Module& module : modules_) unload(module);
}

void TLangManager::setLanguage(const QString& code) {
    // unloadAll runs before loadAll because load skips modules that already hold texts, which
    // would keep the old language's texts.
    const QString old = std::exchange(language_, code);
    unloadAll();
    loadAll();
    // With no modules at all, loadedCount_ stays 0, so every non-default language reverts to the
    // old one.
    if (language_ != QStringView(kDefaultLanguage) && loadedCount_ == 0) {
        language_ = old;
        loadAll();
    }
    // Listeners are told only when the language actually changed, including after a fallback to
    // the old language.
    if (language_ != old)
        emit languageChanged();
}

QStringList TLangManager::resourceModules() const {
    QStringList names;
    names.reserve(qsizetype(modules_.size()));
    for (const Module& module : modules_) names.append(module.name);
    return names;
}

void TLangManager::setResourceModules(const QStringList& names) {
    QStringList keys;
    keys.reserve(names.size());
    for (const QString& name : names) keys.append(modulesKey(name));

    // New names are appended in the given order and loaded at once. A name whose key is already
    // present, including a repeat within names, is skipped.
    for (qsizetype i = 0; i < names.size(); ++i) {
        const bool present = std::any_of(modules_.cbegin(), modules_.cend(),
                                         [&](const Module& m) { return m.key == keys[i]; });
        if (present)
            continue;
        modules_.push_back(Module{names[i], keys[i], std::nullopt});
        load(modules_.back());
    }
    // The backward walk lets erase remove an entry without shifting the entries not yet visited.
    for (auto i = qsizetype(modules_.size()) - 1; i >= 0; --i) {
        if (keys.contains(modules_[size_t(i)].key))
            continue;
        unload(modules_[size_t(i)]);
        modules_.erase(modules_.begin() + i);
    }
}

QString TLangManager::langText(TextId textId) const {
    const int id = textId.value();
    // Modules are searched in list order, so the first one with a non-empty text wins; empty texts
    // fall through to later modules and then to the built-in table.
    if (loadedCount_ > 0) {
        for (const Module& module : modules_) {
            if (!module.texts)
                continue;
            const auto it = module.texts->constFind(id);
            if (it != module.texts->cend() && !it->isEmpty())
                return cutModuleText(*it);
        }
    }
    return builtinText(builtin_, textId);
}

QString builtinText(BuiltinTable table, TextId textId) {
    const int id = textId.value();  // the tables are keyed by the plain number
    const auto it =
        std::lower_bound(table.begin(), table.end(), id,
                         [](const BuiltinText& t, int wanted) { return t.id < wanted; });
    return it != table.end() && it->id == id ? QString::fromUtf8(it->text) : QString();
}

QString TLangManager::storedLanguage() const {
    if (registryKey_.isEmpty())
        return {};
    RegistryKey key(Hive::User);
    if (!key.openKey(registryKey_, true))
        return {};
    try {
        return key.readString(QString::fromUtf16(kLanguageValueName));
    } catch (const Error&) {
        return {};  // a value that is not a string names no language
    }
}

bool TLangManager::storeLanguage() const {
    if (registryKey_.isEmpty())
        return false;
    RegistryKey key(Hive::User);
    if (!key.openKey(registryKey_, true))
        return false;
    key.writeString(QString::fromUtf16(kLanguageValueName), language_);
    return true;
}

void TLangManager::setStartLanguage() {
    // An empty stored value, or a missing key or value, falls back to the system language.
    QString code = storedLanguage();
    if (code.isEmpty())
        code = systemLanguage();
    setLanguage(code);
}

QString TLangManager::systemLanguage() {
    // The variables are tried in POSIX order, and the first non-empty one decides; when none is
    // set, languageForLocale receives "" and returns "eng".
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return languageForLocale(value);
    }
    return languageForLocale({});
}

QString TLangManager::languageForLocale(const QString& locale) {
    // language[_territory][.codeset][@modifier]
    QStringView name(locale);
    // '@' is cut first, then '.', so "de_DE.UTF-8@euro" becomes "de_DE".
    for (const QChar stop : {u'@', u'.'}) {
        const qsizetype at = name.indexOf(stop);
        if (at >= 0)
            name = name.left(at);
    }
    const qsizetype underscore = name.indexOf(u'_');
    // With no underscore the whole name is the language; a name such as "C" lowers to "c", is not
    // in the table, and gives "eng".
    const QString language = name.left(underscore).toString().toLower();
    const QString territory =
        underscore >= 0 ? name.mid(underscore + 1).toString().toUpper() : QString();

    static const QHash<QString, QString> codes = {
        {QStringLiteral("bg"), QStringLiteral("bgr")},
        {QStringLiteral("zh"), QStringLiteral("cht")},
        {QStringLiteral("cs"), QStringLiteral("csy")},
        {QStringLiteral("da"), QStringLiteral("dan")},
        {QStringLiteral("de"), QStringLiteral("deu")},
        {QStringLiteral("el"), QStringLiteral("ell")},
        {QStringLiteral("es"), QStringLiteral("esp")},
        {QStringLiteral("fi"), QStringLiteral("fin")},
        {QStringLiteral("fr"), QStringLiteral("fra")},
        {QStringLiteral("hu"), QStringLiteral("hun")},
        {QStringLiteral("it"), QStringLiteral("ita")},
        {QStringLiteral("ja"), QStringLiteral("jpn")},
        {QStringLiteral("ko"), QStringLiteral("krn")},
        {QStringLiteral("nl"), QStringLiteral("nld")},
        {QStringLiteral("no"), QStringLiteral("nor")},
        {QStringLiteral("nb"), QStringLiteral("nor")},
        {QStringLiteral("nn"), QStringLiteral("nor")},
        {QStringLiteral("ro"), QStringLiteral("rom")},
        {QStringLiteral("ru"), QStringLiteral("rus")},
        {QStringLiteral("sk"), QStringLiteral("sky")},
        {QStringLiteral("sv"), QStringLiteral("sve")},
        {QStringLiteral("uk"), QStringLiteral("ukr")},
    };
    // Portuguese alone depends on the territory: "pt_BR" gives "ptb", and any other territory or
    // none gives "ptg".
    if (language == u"pt")
        return territory == u"BR" ? QStringLiteral("ptb") : QStringLiteral("ptg");
    // Unknown languages get "eng"; "no", "nb" and "nn" all map to "nor".
    return codes.value(language, QStringLiteral("eng"));
}

}  // namespace qx
