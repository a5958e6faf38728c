/*
 * Checks TLangManager against real module files written into a temporary folder, and also checks
 * the free functions formatText and the locale-to-code mapping. Each test builds PO files with
 * writeModule, registers the shared and own module names, switches the language and reads texts
 * back. It counts languageChanged emissions in changes_. Storing and reading the language goes
 * through the per-user settings store, which the fixture points at files inside the same temporary
 * folder by environment variables.
 */
#include "core/l10n/localization.h"

#include "core/settings/settings_store.h"
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <utility>
#include <vector>

namespace qx {
namespace {

using testing::ScopedEnv;

// Sorted by id without repeats, as setBuiltinTable requires. These four texts are what a lookup
// falls back to when no loaded module has a non-empty text for the id.
constexpr BuiltinText kBuiltin[] = {
    {48001, "Version "},
    {48038, "OK"},
    {50513, "Databases"},
    {50514, "Input Fields"},
};

// Spelled with backslashes so that module names are resolved with "\" as a folder separator;
// resourceModules() hands them back spelled as given.
const QString kShared = QStringLiteral("Languages\\quilvex");
const QString kOwn = QStringLiteral("Languages\\settings");

using Entries = std::vector<std::pair<int, QString>>;

class LangManagerTest : public ::testing::Test {
protected:
    // dir_ is declared before the two ScopedEnv members, so it exists when their values are built
    // from its paths. Members are destroyed in reverse order, so the manager goes first, then the
    // variables are restored, then the folder is removed.
    LangManagerTest()
        : userStore_("QUILVEX_USER_STORE",
                     QFile::encodeName(dir_.filePath(QStringLiteral("user.reg")))),
          machineStore_("QUILVEX_MACHINE_STORE",
                        QFile::encodeName(dir_.filePath(QStringLiteral("machine.reg")))) {
        // The program folder only takes effect at the next load, so it is set before any module
        // list or language.
        manager_.setProgramFolder(dir_.path());
        manager_.setBuiltinTable(kBuiltin);
        // Without a key path, storeLanguage returns false and storedLanguage returns "", as the
        // test at the end of StoresTheLanguageInForceForTheUser shows.
        manager_.setRegistryKey(QString::fromUtf16(kLanguageRegistryKey));
        // Counts every emission, so tests can check that only a real change of the language in
        // force is signalled.
        QObject::connect(&manager_, &TLangManager::languageChanged, [this] { ++changes_; });
    }

    void writeRaw(const QString& file, const QByteArray& data) {
        QDir(dir_.path()).mkpath(QStringLiteral("Languages"));
        QFile f(dir_.filePath(QStringLiteral("Languages/") + file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // Builds a minimal module: a header entry without msgctxt that declares UTF-8, then one entry
    // per id, with the number as msgctxt and the text as msgstr. The msgid is a placeholder
    // because only the context keys a text. Texts are pasted in unescaped, so they must hold no
    // quote, backslash or line break.
    void writeModule(const QString& file, const Entries& entries) {
        QByteArray po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n";
        for (const auto& [id, text] : entries) {
            po += "\nmsgctxt \"" + QByteArray::number(id) + "\"\nmsgid \"x\"\nmsgstr \"" +
                  text.toUtf8() + "\"\n";
        }
        writeRaw(file, po);
    }
    // The shared module comes first and the program's own second, which is the lookup order
    // langText follows.
    void useModules() { manager_.setResourceModules({kShared, kOwn}); }

    QTemporaryDir dir_;
    ScopedEnv userStore_;
    ScopedEnv machineStore_;
    TLangManager manager_;
    int changes_ = 0;
};

TEST_F(LangManagerTest, WithoutModulesEverythingIsEnglish) {
    useModules();  // no Languages folder at all
    // No module file exists for "rus", so the code is refused. The language stays "dft", nothing
    // is emitted, and every text comes from the built-in table, with "" for an id it lacks.
    manager_.setLanguage(QStringLiteral("rus"));
    EXPECT_EQ(manager_.language(), QStringLiteral("dft"));
    EXPECT_EQ(changes_, 0);
    EXPECT_EQ(manager_.loadedModuleCount(), 0);
    EXPECT_EQ(manager_.langText(48001), QStringLiteral("Version "));
    EXPECT_EQ(manager_.langText(50513), QStringLiteral("Databases"));
    EXPECT_EQ(manager_.langText(12345), QString());

    // Choosing Russian and pressing OK stores the language in force.
    ASSERT_TRUE(manager_.storeLanguage());
    // storeLanguage writes the language in force, so after the refused choice "dft" is what gets
    // stored.
    EXPECT_EQ(manager_.storedLanguage(), QStringLiteral("dft"));
}

TEST_F(LangManagerTest, OnlyTheSharedModuleTranslatesTheSharedTexts) {
    writeModule(QStringLiteral("quilvex.rus"),
                {{48001, QStringLiteral("Версия ")}, {50514, QStringLiteral("Поля ввода")}});
    useModules();
    // One loaded module of the list is enough for the language to be accepted; ids it lacks fall
    // back to the built-in English.
    manager_.setLanguage(QStringLiteral("rus"));
    EXPECT_EQ(manager_.language(), QStringLiteral("rus"));
    EXPECT_EQ(manager_.loadedModuleCount(), 1);
    EXPECT_EQ(manager_.langText(48001), QStringLiteral("Версия "));
    EXPECT_EQ(manager_.langText(48038), QStringLiteral("OK"));
    EXPECT_EQ(manager_.langText(50513), QStringLiteral("Databases"));
    EXPECT_EQ(manager_.langText(50514), QStringLiteral("Поля ввода"));  // the shared module has it
}

TEST_F(LangManagerTest, LooksInModulesInOrderThenInTheBuiltinTable) {
    // Empty msgstr entries are left out of a module's texts. That is what lets 48038 fall through
    // to the own module and 50514 fall through to the built-in table.
    writeModule(QStringLiteral("quilvex.rus"), {{48001, QStringLiteral("shared 48001")},
                                                {48038, QString()},
                                                {50513, QStringLiteral("shared 50513")}});
    writeModule(QStringLiteral("settings.rus"), {{48001, QStringLiteral("own 48001")},
                                                 {48038, QStringLiteral("own 48038")},
                                                 {50514, QString()},
                                                 {777, QStringLiteral("own only")}});
    useModules();
    manager_.setLanguage(QStringLiteral("rus"));
    ASSERT_EQ(manager_.loadedModuleCount(), 2);
    const std::pair<int, QString> cases[] = {
        {48001, QStringLiteral("shared 48001")},  // the shared module comes first
        {48038, QStringLiteral("own 48038")},     // empty in the first, taken from the next
        {50514, QStringLiteral("Input Fields")},  // empty in the own, none in shared: built-in
        {50513, QStringLiteral("shared 50513")},
        {777, QStringLiteral("own only")},
        {778, QString()},
    };
    for (const auto& [id, text] : cases) EXPECT_EQ(manager_.langText(id), text) << id;
}

TEST_F(LangManagerTest, ModuleTextsAreCutTo1023Characters) {
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // a surrogate pair
    writeModule(
        QStringLiteral("quilvex.rus"),
        {{1, QString(2000, u'x')}, {2, QString(1023, u'y')}, {3, QString(1022, u'z') + smile}});
    useModules();
    manager_.setLanguage(QStringLiteral("rus"));
    EXPECT_EQ(manager_.langText(1), QString(1023, u'x'));
    EXPECT_EQ(manager_.langText(2), QString(1023, u'y'));
    EXPECT_EQ(manager_.langText(3), QString(1022, u'z'));  // half a character is not kept
}

TEST_F(LangManagerTest, ADamagedModuleCountsAsMissing) {
    // The msgstr string is never closed, so parsing throws and quilvex.rus is not loaded. The
    // language is still accepted because settings.rus loads.
    writeRaw(QStringLiteral("quilvex.rus"), "msgctxt \"48001\"\nmsgid \"Version \"\nmsgstr \"Вер");
    writeModule(QStringLiteral("settings.rus"), {{50513, QStringLiteral("Базы данных")}});
    useModules();
    manager_.setLanguage(QStringLiteral("rus"));
    EXPECT_EQ(manager_.language(), QStringLiteral("rus"));
    EXPECT_EQ(manager_.loadedModuleCount(), 1);
    EXPECT_EQ(manager_.langText(48001), QStringLiteral("Version "));
    EXPECT_EQ(manager_.langText(50513), QStringLiteral("Базы данных"));

    // With every module of a language damaged the language is refused.
    writeRaw(QStringLiteral("quilvex.deu"), "\x01\x02 garbage");
    writeRaw(QStringLiteral("settings.deu"), "msgid \"only\"\n");
    // Neither file parses; the second ends with a msgid that has no msgstr. So "deu" is refused
    // and the "rus" modules are loaded again, which is why 50513 still comes from settings.rus.
    manager_.setLanguage(QStringLiteral("deu"));
    EXPECT_EQ(manager_.language(), QStringLiteral("rus"));
    EXPECT_EQ(manager_.langText(50513), QStringLiteral("Базы данных"));
}

TEST_F(LangManagerTest, LanguageChangedOnlyOnARealChange) {
    writeModule(QStringLiteral("quilvex.rus"), {{48001, QStringLiteral("Версия ")}});
    writeModule(QStringLiteral("quilvex.dft"), {{48038, QStringLiteral("Хорошо")}});
    useModules();
    // "rus" set twice emits once. "xyz" has no files, and "", "../x" and "RUS" are not three
    // lower-case letters, so each leaves "rus" in force without a signal. The first "dft" emits
    // nothing because it is already in force.
    const std::pair<const char*, const char*> steps[] = {
        // code set, code in force after it
        {"dft", "dft"}, {"rus", "rus"},  {"rus", "rus"}, {"xyz", "rus"},
        {"", "rus"},    {"../x", "rus"}, {"RUS", "rus"}, {"dft", "dft"},
    };
    const int expectedChanges[] = {0, 1, 1, 1, 1, 1, 1, 2};
    for (size_t i = 0; i < std::size(steps); ++i) {
        manager_.setLanguage(QString::fromLatin1(steps[i].first));
        EXPECT_EQ(manager_.language(), QString::fromLatin1(steps[i].second)) << i;
        EXPECT_EQ(changes_, expectedChanges[i]) << i;
    }
    // Modules named for "dft" are used when they exist.
    EXPECT_EQ(manager_.langText(48038), QStringLiteral("Хорошо"));
    // quilvex.dft has no 48001, so this lookup falls back to the built-in table.
    EXPECT_EQ(manager_.langText(48001), QStringLiteral("Version "));
}

TEST_F(LangManagerTest, OnlyLanguageCodesNameModuleFiles) {
    // A relative name is joined to the program folder with backslashes turned into slashes, and
    // the code becomes the file extension.
    EXPECT_EQ(manager_.moduleFilePath(kShared, QStringLiteral("rus")),
              dir_.filePath(QStringLiteral("Languages/quilvex.rus")));
    // An absolute name is used as it is, without the program folder.
    EXPECT_EQ(
        manager_.moduleFilePath(QStringLiteral("/opt/q/Languages/test"), QStringLiteral("ptb")),
        QStringLiteral("/opt/q/Languages/test.ptb"));
    // Codes of the wrong length, in upper case or holding path characters name no file at all.
    for (const char* bad : {"", "ru", "russ", "RUS", "../", "r/s", "ru\\"}) {
        EXPECT_EQ(manager_.moduleFilePath(kShared, QString::fromLatin1(bad)), QString()) << bad;
    }
}

TEST_F(LangManagerTest, ResourceModulesAppendNewNamesAndDropMissingOnes) {
    writeModule(QStringLiteral("a.rus"), {{1, QStringLiteral("a")}});
    writeModule(QStringLiteral("c.rus"), {{1, QStringLiteral("c")}, {2, QStringLiteral("c2")}});
    // b has no file, so only a loads, and its text answers id 1.
    manager_.setResourceModules({QStringLiteral("Languages\\a"), QStringLiteral("Languages\\b")});
    manager_.setLanguage(QStringLiteral("rus"));
    EXPECT_EQ(manager_.loadedModuleCount(), 1);
    EXPECT_EQ(manager_.langText(1), QStringLiteral("a"));

    // B stays, C is appended (and loaded for the language in force), the repeated B and
    // the other spelling of B are not added again, A goes.
    manager_.setResourceModules({QStringLiteral("Languages/b"), QStringLiteral("Languages\\c"),
                                 QStringLiteral("Languages\\b")});
    EXPECT_EQ(manager_.resourceModules(),
              QStringList({QStringLiteral("Languages\\b"), QStringLiteral("Languages\\c")}));
    // c is the only module loaded, because b still has no file.
    EXPECT_EQ(manager_.loadedModuleCount(), 1);
    EXPECT_EQ(manager_.langText(1), QStringLiteral("c"));
    EXPECT_EQ(manager_.langText(2), QStringLiteral("c2"));
    EXPECT_EQ(changes_, 1);  // changing the modules never changes the language

    // An empty list drops every module but keeps the language. Lookups then fall through to the
    // built-in table, which has no id 1.
    manager_.setResourceModules({});
    EXPECT_TRUE(manager_.resourceModules().isEmpty());
    EXPECT_EQ(manager_.loadedModuleCount(), 0);
    EXPECT_EQ(manager_.langText(1), QString());
    EXPECT_EQ(manager_.language(), QStringLiteral("rus"));
}

TEST_F(LangManagerTest, StartLanguageComesFromTheStoreElseFromTheSystem) {
    writeModule(QStringLiteral("quilvex.rus"), {{48001, QStringLiteral("Версия ")}});
    useModules();
    // systemLanguage reads LC_ALL first, so the system language here is "rus".
    const ScopedEnv lcAll("LC_ALL", "ru_RU.UTF-8");
    struct Case {
        const char* stored;  // nullptr: no value
        const char* language;
    } const cases[] = {
        {nullptr, "rus"},  // nothing stored: the system's language
        {"", "rus"},
        {"xyz", "dft"},  // no such modules: English
        {"rus", "rus"},
    };
    // Each case deletes user.reg so that nothing stored survives from the case before, and resets
    // to "dft". A refused stored code such as "xyz" therefore leaves "dft", and a stored "" counts
    // as nothing stored, so the system language is used.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        QFile::remove(dir_.filePath(QStringLiteral("user.reg")));
        manager_.setLanguage(QStringLiteral("dft"));
        if (c.stored) {
            RegistryKey key(Hive::User);
            ASSERT_TRUE(key.openKey(manager_.registryKey(), true));
            key.writeString(QStringLiteral("CurrLanguage"), QString::fromLatin1(c.stored));
        }
        manager_.setStartLanguage();
        EXPECT_EQ(manager_.language(), QString::fromLatin1(c.language));
    }
}

TEST_F(LangManagerTest, StoresTheLanguageInForceForTheUser) {
    writeModule(QStringLiteral("quilvex.rus"), {{48001, QStringLiteral("Версия ")}});
    useModules();
    // Nothing is stored yet, so the read yields an empty string.
    EXPECT_EQ(manager_.storedLanguage(), QString());
    manager_.setLanguage(QStringLiteral("rus"));
    ASSERT_TRUE(manager_.storeLanguage());
    EXPECT_EQ(manager_.storedLanguage(), QStringLiteral("rus"));

    RegistryKey key(Hive::User);
    // The path differs in case from kLanguageRegistryKey, and the test expects it to open the same
    // key.
    ASSERT_TRUE(key.openKey(QStringLiteral("SOFTWARE\\NORVALE\\Quilvex System"), false));
    EXPECT_EQ(key.readString(QStringLiteral("CurrLanguage")), QStringLiteral("rus"));

    // Without a key path nothing is read or written.
    manager_.setRegistryKey({});
    EXPECT_FALSE(manager_.storeLanguage());
    EXPECT_EQ(manager_.storedLanguage(), QString());
}

TEST_F(LangManagerTest, AStoreThatCannotBeWrittenIsReported) {
    // An ordinary file named "file" is created so that a store path beneath it cannot be created.
    // storeLanguage must then report false, and storedLanguage must yield "".
    QFile blocker(dir_.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ScopedEnv store("QUILVEX_USER_STORE",
                          QFile::encodeName(dir_.filePath(QStringLiteral("file/user.reg"))));
    EXPECT_FALSE(manager_.storeLanguage());
    EXPECT_EQ(manager_.storedLanguage(), QString());
}

TEST(FormatText, FillsDirectivesInOrder) {
    struct Case {
        const char* text;
        QStringList values;
        const char* expected;
    } const cases[] = {
        {"Section %s not found.", {QStringLiteral("K")}, "Section K not found."},
        {"Size Mismatch (%d of %d).",
         {QStringLiteral("3"), QStringLiteral("10")},
         "Size Mismatch (3 of 10)."},
        {"Line: %3d  Col: %3d",
         {QStringLiteral("7"), QStringLiteral("1234")},
         "Line:   7  Col: 1234"},
        {"[%-4s]", {QStringLiteral("ab")}, "[ab  ]"},
        {"100%% of %s", {QStringLiteral("x")}, "100% of x"},
        {"Correctness factor (in %)", {}, "Correctness factor (in %)"},
        {"%s and %s", {QStringLiteral("one")}, "one and %s"},        // too few values
        {"%s", {QStringLiteral("%d"), QStringLiteral("no")}, "%d"},  // values are not rescanned
        {"ends with %", {QStringLiteral("x")}, "ends with %"},
    };
    // Width 3 pads "7" to two blanks and 7 but never cuts "1234", and "%-4s" pads on the right.
    // "%%" becomes one sign, while a "%" followed by ")" or ending the text stays as written. A
    // value's own "%d" is not filled again, and a spare value is ignored.
    for (const Case& c : cases) {
        EXPECT_EQ(formatText(QString::fromUtf8(c.text), c.values), QString::fromUtf8(c.expected))
            << c.text;
    }
}

TEST(SystemLanguage, FromTheLocaleName) {
    const std::pair<const char*, const char*> cases[] = {
        {"pt_BR", "ptb"},       {"pt_BR.UTF-8", "ptb"}, {"pt_PT", "ptg"},
        {"pt", "ptg"},          {"en_US", "eng"},       {"en_US.UTF-8", "eng"},
        {"ru_RU.UTF-8", "rus"}, {"ru", "rus"},          {"de", "deu"},
        {"de_AT@euro", "deu"},  {"uk_UA", "ukr"},       {"nb_NO", "nor"},
        {"zh_TW.Big5", "cht"},  {"sr_RS@latin", "eng"}, {"C", "eng"},
        {"C.UTF-8", "eng"},     {"POSIX", "eng"},       {"", "eng"},
        {"RU_ru", "rus"},       {"_BR", "eng"},
    };
    // The country decides the code only where a language has regional codes, as with pt_BR against
    // pt_PT and zh_TW. The part after "." or "@" is dropped and case is ignored. "C", "POSIX", "",
    // a name with no language part and sr_RS@latin all give "eng".
    for (const auto& [locale, code] : cases) {
        EXPECT_EQ(TLangManager::languageForLocale(QString::fromLatin1(locale)),
                  QString::fromLatin1(code))
            << locale;
    }
}

TEST(SystemLanguage, LcAllThenLcMessagesThenLang) {
    const ScopedEnv lang("LANG", "de_DE.UTF-8");
    {
        // An empty LC_ALL counts as unset, so LC_MESSAGES decides.
        const ScopedEnv all("LC_ALL", "");
        const ScopedEnv messages("LC_MESSAGES", "pt_BR.UTF-8");
        EXPECT_EQ(TLangManager::systemLanguage(), QStringLiteral("ptb"));
    }
    {
        // LC_ALL "C" is set and not empty, so it wins over LC_MESSAGES and maps to "eng".
        const ScopedEnv all("LC_ALL", "C");
        const ScopedEnv messages("LC_MESSAGES", "pt_BR.UTF-8");
        EXPECT_EQ(TLangManager::systemLanguage(), QStringLiteral("eng"));
    }
    {
        // Both are empty, so LANG, set once for all three blocks, decides.
        const ScopedEnv all("LC_ALL", "");
        const ScopedEnv messages("LC_MESSAGES", "");
        EXPECT_EQ(TLangManager::systemLanguage(), QStringLiteral("deu"));
    }
}

}  // namespace
}  // namespace qx
