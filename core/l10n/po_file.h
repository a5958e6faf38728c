#pragma once
// A small, strict reader of gettext PO files, the form of the language modules.
//
// A language module is a PO file in UTF-8 whose entries carry the numeric string id
// as their context:
//
//   #. where the text is shown
//   msgctxt "48001"
//   msgid "Version "
//   msgstr "Версия "
//
// The reader knows comments (# ...), the flag comment "#, fuzzy", obsolete entries
// ("#~ ..."), msgctxt / msgid / msgstr with strings continued on the following lines,
// and the escapes \n \t \r \" \\. Anything else is an error naming its line, so that a
// damaged module is refused whole instead of giving partial texts. See
// docs/localization.md.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

namespace qx {

struct PoEntry {
    bool hasContext = false;
    QString context;  // msgctxt, when hasContext
    QString id;       // msgid
    QString text;     // msgstr
    bool fuzzy = false;
    int line = 0;  // line (from 1) of the entry's first keyword
};

// The largest file taken as a language module; the suite's modules are a few hundred KiB.
inline constexpr qsizetype kMaxPoFileSize = 16 * 1024 * 1024;

// Parses PO text in UTF-8 (a leading byte order mark is skipped). Throws
// Error(Format) with the line number when the text is not a PO file.
std::vector<PoEntry> parsePo(const QByteArray& data);

// The texts of a language module: string id -> translated text. Entries marked fuzzy
// and entries with an empty msgstr are left out (the module has no text for them).
// Throws Error(Format) when the data is not a PO file, declares another charset than
// UTF-8, or has an entry (other than the header) whose msgctxt is missing, is not a
// string id (1..65535) or repeats another entry's id.
QHash<int, QString> languageModuleTexts(const QByteArray& data);

// Reads a language module file. Throws Error(NotFound) / Error(Io) when the file cannot
// be read and Error(Format) as above (also for a file over kMaxPoFileSize); the message
// names the file.
QHash<int, QString> readLanguageModule(const QString& path);

}  // namespace qx
