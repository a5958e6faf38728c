#pragma once
// The test description file: an INI file beside a test database (same name, extension
// ".dsc") that the Editor writes so that the Settings program can describe a test
// without opening (and deciphering) it. Section "Description", keys "FullPath",
// "TestSubject", "TestTime" and "Questions".

#include "core/base/codepage.h"

#include <QString>

#include <optional>

namespace qx {

struct TestDescription {
    QString fullPath;  // the test database the file describes
    QString subject;
    QString time;
    QString questions;
};

// The description file of a test database: the path with its extension replaced by
// ".dsc" (or ".dsc" added when it has none).
QString descriptionPathFor(const QString& testDatabasePath);

// Reads a description file. Keys that are missing read as "". Returns nullopt when the
// file does not exist; throws Error(Io) when it exists but cannot be read. Text is
// taken as UTF-8 when it is valid UTF-8 (a BOM is skipped), else in the code page.
std::optional<TestDescription> readTestDescription(const QString& path,
                                                   const CodePage& cp = CodePage::system());

// Parses description text (for tests and for readTestDescription).
TestDescription parseTestDescription(const QByteArray& bytes, const CodePage& cp);

// Writes the file (atomically) in the code page, as older readers expect.
void writeTestDescription(const QString& path, const TestDescription& description,
                          const CodePage& cp = CodePage::system());

}  // namespace qx
