#pragma once
// The programs' built-in (English) string tables, made at build time from the one
// source list strings/strings.tsv, and the setup every program gives its localization
// manager.
//
// A program's table holds the shared ids (48001-48071), its own block and the language
// names (54000-54011), sorted by id.

#include "core/l10n/localization.h"

#include <QStringList>

namespace qx::strings {

BuiltinTable testTable();
BuiltinTable editorTable();
BuiltinTable monitorTable();
BuiltinTable reportTable();
BuiltinTable settingsTable();
BuiltinTable starterTable();
BuiltinTable converterTable();
// The shared ids alone, for tools without a block of their own.
BuiltinTable sharedTable();

enum class Program { Test, Editor, Monitor, Report, Settings, Starter, Converter };

BuiltinTable tableOf(Program program);
// The program's modules in lookup order: the shared module first, then its own
// ("Languages\\quilvex", "Languages\\test").
QStringList resourceModulesOf(Program program);

// Names `manager` "QXLangManager" and gives it the program's table, modules and
// per-user key. The language is still "dft"; the program then calls
// manager.setStartLanguage().
void setUpLangManager(TLangManager& manager, Program program);

}  // namespace qx::strings
