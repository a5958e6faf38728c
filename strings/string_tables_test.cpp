/*
 * Checks the generated string tables and the manager setup against the id layout. It covers the
 * sorted id blocks of each program, the named ids from text_ids.h, compile-time checks that a bare
 * int cannot stand for a TextId, and real Russian modules copied into a temporary program folder.
 */
#include "strings/string_tables.h"

#include "strings/ids/text_ids.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <type_traits>

namespace qx::strings {
namespace {

struct ProgramBlock {
    Program program;
    const char* name;
    int first;
    int last;
};

// The id range of each program's own block, both ends inclusive, and the module name that
// resourceModulesOf must give after "Languages\\".
constexpr ProgramBlock kPrograms[] = {
    {Program::Test, "test", 49501, 49599},           {Program::Editor, "editor", 49001, 49499},
    {Program::Monitor, "monitor", 51001, 51199},     {Program::Report, "report", 50001, 50299},
    {Program::Settings, "settings", 50501, 50599},   {Program::Starter, "starter", 48501, 48520},
    {Program::Converter, "converter", 48801, 48850},
};

// Accepts the whole 48001-48099 block, so any id the table places there counts as shared.
bool isShared(int id) {
    return id >= 48001 && id <= 48099;
}
bool isLanguageName(int id) {
    return id >= 54000 && id <= 54011;
}

TEST(StringTables, EachProgramHasTheSharedTextsItsOwnAndTheLanguageNames) {
    const BuiltinTable shared = sharedTable();
    ASSERT_FALSE(shared.empty());
    for (const BuiltinText& t : shared) EXPECT_TRUE(isShared(t.id)) << t.id;

    for (const ProgramBlock& p : kPrograms) {
        SCOPED_TRACE(p.name);
        const BuiltinTable table = tableOf(p.program);
        // The predicate finds a neighbouring pair whose first id is not below the second. Finding
        // none means the ids rise strictly, which the binary_search below relies on.
        EXPECT_TRUE(std::adjacent_find(table.begin(), table.end(),
                                       [](const auto& a, const auto& b) { return a.id >= b.id; }) ==
                    table.end())
            << "not sorted by id, or an id repeats";
        int own = 0;
        int languages = 0;
        for (const BuiltinText& t : table) {
            const bool mine = t.id >= p.first && t.id <= p.last;
            EXPECT_TRUE(mine || isShared(t.id) || isLanguageName(t.id)) << t.id;
            // An empty text would show as a blank label, so each row must have at least one
            // character.
            EXPECT_NE(t.text[0], '\0') << t.id;
            own += mine;
            languages += isLanguageName(t.id);
        }
        EXPECT_GT(own, 0);
        // The language-name range begins at 54000, but exactly eleven such rows must be present.
        EXPECT_EQ(languages, 11);  // 54001..54011
        // Every row of sharedTable() must also be in every program's table, compared by id alone.
        for (const BuiltinText& s : shared) {
            EXPECT_TRUE(std::binary_search(
                table.begin(), table.end(), s,
                [](const BuiltinText& a, const BuiltinText& b) { return a.id < b.id; }))
                << s.id;
        }
        const QStringList modules = resourceModulesOf(p.program);
        ASSERT_EQ(modules.size(), 2);
        EXPECT_EQ(modules[0], QStringLiteral("Languages\\quilvex"));
        EXPECT_EQ(modules[1], QStringLiteral("Languages\\") + QLatin1String(p.name));
    }
}

// A number is not a text id: neither the lookup nor an id takes one unasked.
static_assert(!std::is_convertible_v<int, TextId>);
// A langText call with a plain int must not compile, while the call with a TextId just below must.
static_assert(!std::is_invocable_v<decltype(&TLangManager::langText), const TLangManager&, int>);
static_assert(std::is_invocable_v<decltype(&TLangManager::langText), const TLangManager&, TextId>);

// The named ids are the ids of their rows, in the namespace of their owner: each finds its
// own English text in the table of a program that has the owner's texts.
TEST(StringTables, NamedIdsFindTheirTexts) {
    const struct {
        Program program;
        TextId id;
        const char* text;
    } cases[] = {
        {Program::Settings, ids::shared::Ok, "OK"},
        {Program::Monitor, ids::shared::TrayExit, "Exit"},
        {Program::Test, ids::test::NotAdmitted, "Administrator has disconnected you"},
        {Program::Settings, ids::settings::None, "<none>"},
        {Program::Monitor, ids::monitor::ExitQuestion, "Cannot exit when there are active"},
        {Program::Settings, ids::languages::BrazilianPortuguese, "PTB - Portuguese (Brazilian)"},
    };
    for (const auto& c : cases) {
        TLangManager manager;
        setUpLangManager(manager, c.program);
        // Only the start of each text is compared, so a long text can be named by its opening
        // words.
        EXPECT_TRUE(manager.langText(c.id).startsWith(QLatin1String(c.text))) << c.id.value();
    }
}

// The shipped Russian modules in a program folder, as the build puts them there.
class ShippedModules : public ::testing::Test {
protected:
    // Copies only the shared and the Settings Russian modules into "Languages" under the temporary
    // folder. This way the Test program finds no module of its own.
    void SetUp() override {
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("Languages")));
        for (const char* name : {"quilvex.rus", "settings.rus"}) {
            ASSERT_TRUE(
                QFile::copy(QStringLiteral(QX_LANGUAGES_SOURCE_DIR "/") + QLatin1String(name),
                            dir_.filePath(QStringLiteral("Languages/") + QLatin1String(name))));
        }
    }
    QTemporaryDir dir_;
};

TEST_F(ShippedModules, SettingsInRussian) {
    TLangManager manager;
    // Points the manager at the temporary folder, so it loads the copied modules.
    manager.setProgramFolder(dir_.path());
    setUpLangManager(manager, Program::Settings);
    EXPECT_EQ(manager.objectName(), QStringLiteral("QXLangManager"));
    // Before any language is chosen, the built-in English text is returned.
    EXPECT_EQ(manager.langText(ids::settings::DatabasesTab), QStringLiteral("Databases"));
    // As a form would set its published property.
    ASSERT_TRUE(manager.setProperty("Language", QStringLiteral("rus")));
    ASSERT_EQ(manager.language(), QStringLiteral("rus"));
    // Both the shared and the Settings module were found and loaded.
    EXPECT_EQ(manager.loadedModuleCount(), 2);
    EXPECT_EQ(manager.langText(ids::shared::Cancel), QStringLiteral("Отмена"));
    EXPECT_EQ(manager.langText(ids::settings::DatabasesTab), QStringLiteral("Базы данных"));
    EXPECT_EQ(manager.langText(ids::languages::Russian), QStringLiteral("RUS - Русский"));
    // formatText puts "K" in the text's placeholder, so the Russian pattern must keep its argument
    // slot.
    EXPECT_EQ(formatText(manager.langText(ids::shared::SectionNotFound), {QStringLiteral("K")}),
              QStringLiteral("Раздел K не найден. Раздел создан."));
}

TEST_F(ShippedModules, AProgramWithoutItsOwnModuleGetsTheSharedTextsInRussian) {
    TLangManager manager;
    manager.setProgramFolder(dir_.path());
    setUpLangManager(manager, Program::Test);
    manager.setLanguage(QStringLiteral("rus"));
    ASSERT_EQ(manager.language(), QStringLiteral("rus"));
    // Only quilvex.rus exists for this program, so one module loads.
    EXPECT_EQ(manager.loadedModuleCount(), 1);
    EXPECT_EQ(manager.langText(ids::shared::Version), QStringLiteral("Версия "));
    // An id missing from the loaded modules falls back to the built-in English text.
    EXPECT_EQ(manager.langText(ids::test::TestIsOver), QStringLiteral("Test is over"));
    // With Settings, this name came back in Russian. Here it stays English, so its Russian form
    // comes from settings.rus and not from the shared module.
    EXPECT_EQ(manager.langText(ids::languages::Russian), QStringLiteral("RUS - Russian"));
}

}  // namespace
}  // namespace qx::strings
