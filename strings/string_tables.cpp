/*
 * Builds each program's localization setup from its enum value. tableOf picks the generated
 * built-in table, resourceModulesOf lists the language modules to search, and setUpLangManager
 * gives both, plus the name and the registry key, to a TLangManager.
 */
#include "strings/string_tables.h"

namespace qx::strings {

// Each enumerator has its own case. The return after the switch is reached only for a value
// outside the enum, and gives an empty table.
BuiltinTable tableOf(Program program) {
    switch (program) {
        case Program::Test:
            return testTable();
        case Program::Editor:
            return editorTable();
        case Program::Monitor:
            return monitorTable();
        case Program::Report:
            return reportTable();
        case Program::Settings:
            return settingsTable();
        case Program::Starter:
            return starterTable();
        case Program::Converter:
            return converterTable();
    }
    return {};
}

// For a value outside the enum, own() is empty, but the list still has two entries.
QStringList resourceModulesOf(Program program) {
    const auto own = [program]() -> QString {
        switch (program) {
            case Program::Test:
                return QStringLiteral("Languages\\test");
            case Program::Editor:
                return QStringLiteral("Languages\\editor");
            case Program::Monitor:
                return QStringLiteral("Languages\\monitor");
            case Program::Report:
                return QStringLiteral("Languages\\report");
            case Program::Settings:
                return QStringLiteral("Languages\\settings");
            case Program::Starter:
                return QStringLiteral("Languages\\starter");
            case Program::Converter:
                return QStringLiteral("Languages\\converter");
        }
        return {};
    };
    return {QStringLiteral("Languages\\quilvex"), own()};
}

void setUpLangManager(TLangManager& manager, Program program) {
    // Tests check this exact object name after setup.
    manager.setObjectName(QStringLiteral("QXLangManager"));
    manager.setBuiltinTable(tableOf(program));
    manager.setRegistryKey(QString::fromUtf16(kLanguageRegistryKey));
    manager.setResourceModules(resourceModulesOf(program));
}

}  // namespace qx::strings
