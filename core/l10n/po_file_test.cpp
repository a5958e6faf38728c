/*
 * Tests the PO reader through its three entry points. A table of accepted inputs is compared whole
 * against the expected id-to-text hash. A table of refused inputs must each throw Error of kind
 * Format whose message contains a given fragment, usually with the line number. One test checks
 * that parsePo keeps each entry's line and fuzzy flag. The file test covers a missing file, a
 * damaged file and one over kMaxPoFileSize.
 */
#include "core/l10n/po_file.h"

#include "core/base/error.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace qx {
namespace {

using Texts = QHash<int, QString>;

// One accepted input. The whole hash is compared, so a text wrongly dropped or wrongly kept fails
// the case just as a wrong text does.
struct GoodCase {
    const char* name;
    QByteArray po;
    Texts expected;
};

TEST(PoFile, ReadsLanguageModules) {
    // "continued strings" joins "4" and "8002" into the id 48002 and three pieces into one text.
    // In the fuzzy case, ids 1 (fuzzy) and 2 (empty msgstr) are dropped, so only 3 remains. A
    // header without msgctxt is accepted, as is a charset of utf-8.
    const GoodCase cases[] = {
        {"one entry",
         "msgctxt \"48001\"\nmsgid \"Version \"\nmsgstr \"Версия \"\n",
         {{48001, QStringLiteral("Версия ")}}},
        {"continued strings",
         "msgctxt \"4\"\n\"8002\"\nmsgid \"\"\n\"Built on \"\nmsgstr \"\"\n\"Сборка \"\n\"от \"\n",
         {{48002, QStringLiteral("Сборка от ")}}},
        {"escapes",
         R"(msgctxt "1"
msgid "x"
msgstr "a\tb\n\"c\" \\ d\r")",
         {{1, QStringLiteral("a\tb\n\"c\" \\ d\r")}}},
        {"header, comments, obsolete entries",
         "# translator comment\nmsgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; "
         "charset=utf-8\\n\"\n\n#. where\n#: file.cpp:1\nmsgctxt \"7\"\nmsgid \"a\"\n"
         "msgstr \"b\"\n#~ msgctxt \"8\"\n#~ msgid \"old\"\n#~ msgstr \"старый\"\n",
         {{7, QStringLiteral("b")}}},
        {"fuzzy and empty texts are left out",
         "#, c-format, fuzzy\nmsgctxt \"1\"\nmsgid \"a\"\nmsgstr \"guess\"\n"
         "msgctxt \"2\"\nmsgid \"b\"\nmsgstr \"\"\n#, c-format\nmsgctxt \"3\"\nmsgid \"c %d\"\n"
         "msgstr \"в %d\"\n",
         {{3, QStringLiteral("в %d")}}},
        {"byte order mark, CR LF, blanks around keywords",
         "\xEF\xBB\xBF  msgctxt   \"5\"\r\nmsgid \"a\"  \r\n\tmsgstr \"б\"\r\n",
         {{5, QStringLiteral("б")}}},
        {"nothing but a header", "msgid \"\"\nmsgstr \"Language: ru\\n\"\n", {}},
        {"empty file", "", {}},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Catching Error turns a wrongful refusal into a failure of this case, with its message,
        // instead of an exception that would end the test and skip the cases after it.
        try {
            EXPECT_EQ(languageModuleTexts(c.po), c.expected);
        } catch (const Error& e) {
            ADD_FAILURE() << e.message().toStdString();
        }
    }
}

// One refused input. The message is matched as a substring, so the fragment need only hold the
// line and the reason.
struct BadCase {
    const char* name;
    QByteArray po;
    const char* message;  // a part of the expected message, with the line
};

TEST(PoFile, RefusesWhatIsNotALanguageModule) {
    const BadCase cases[] = {
        {"string not closed", "msgctxt \"1\"\nmsgid \"a\nmsgstr \"b\"\n",
         "line 2: the string is not closed"},
        {"unknown escape", "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"\\q\"\n",
         "line 3: unknown escape \\q"},
        {"text after the string", "msgctxt \"1\"\nmsgid \"a\" x\nmsgstr \"b\"\n",
         "line 2: unexpected text after the closing quote"},
        {"msgstr first", "msgstr \"b\"\n", "line 1: msgstr without msgid"},
        {"two msgids", "msgid \"a\"\nmsgid \"b\"\nmsgstr \"c\"\n", "line 2: msgid without msgstr"},
        {"msgctxt inside", "msgctxt \"1\"\nmsgctxt \"2\"\n", "line 2: msgctxt inside an entry"},
        {"no msgstr at the end", "msgctxt \"1\"\nmsgid \"a\"\n",
         "line 2: the last entry has no msgstr"},
        {"comment inside", "msgctxt \"1\"\n# note\nmsgid \"a\"\nmsgstr \"b\"\n",
         "line 2: comment inside an entry"},
        {"stray string", "\"a\"\n", "line 1: a string outside an entry"},
        {"stray text", "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"b\"\nhello\n",
         "line 4: unexpected text"},
        {"unknown keyword", "msgfoo \"a\"\n", "line 1: unknown keyword \"msgfoo\""},
        {"no quote", "msgid a\nmsgstr \"\"\n", "line 1: a quoted string is expected"},
        {"plural forms", "msgid \"a\"\nmsgid_plural \"as\"\nmsgstr[0] \"b\"\n",
         "line 2: plural forms are not used"},
        {"invalid UTF-8", "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"\xC3\x28\"\n",
         "line 3: not valid UTF-8"},
        {"entry without an id", "msgid \"a\"\nmsgstr \"b\"\n",
         "line 1: the entry has no string id"},
        {"context not a number", "msgctxt \"4800x\"\nmsgid \"a\"\nmsgstr \"b\"\n",
         "line 1: msgctxt \"4800x\" is not a string id"},
        {"context zero", "msgctxt \"0\"\nmsgid \"a\"\nmsgstr \"b\"\n", "is not a string id"},
        {"context too large", "msgctxt \"65536\"\nmsgid \"a\"\nmsgstr \"b\"\n",
         "is not a string id"},
        {"context signed", "msgctxt \"+5\"\nmsgid \"a\"\nmsgstr \"b\"\n", "is not a string id"},
        {"id twice",
         "msgctxt \"9\"\nmsgid \"a\"\nmsgstr \"b\"\n\n#, fuzzy\nmsgctxt \"9\"\nmsgid \"c\"\nmsgstr "
         "\"d\"\n",
         "line 6: string id 9 is already given on line 1"},
        {"other charset", "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=KOI8-R\\n\"\n",
         "line 1: the module must be UTF-8, its header says charset=KOI8-R"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            languageModuleTexts(c.po);
            // Reached only when languageModuleTexts returned normally.
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            // Every refusal in the table is of kind Format, whatever the reason.
            EXPECT_EQ(e.kind(), Error::Kind::Format);
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message)))
                << e.message().toStdString();
        }
    }
}

TEST(PoFile, EntriesKeepTheirLinesAndFlags) {
    const auto entries =
        parsePo("msgid \"\"\nmsgstr \"h\"\n\n#, fuzzy\nmsgctxt \"2\"\nmsgid \"a\"\nmsgstr \"b\"\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_FALSE(entries[0].hasContext);
    EXPECT_EQ(entries[0].line, 1);
    EXPECT_TRUE(entries[1].hasContext);
    EXPECT_TRUE(entries[1].fuzzy);
    EXPECT_EQ(entries[1].line, 5);
    EXPECT_EQ(entries[1].context, QStringLiteral("2"));
    EXPECT_EQ(entries[1].id, QStringLiteral("a"));
    EXPECT_EQ(entries[1].text, QStringLiteral("b"));
}

TEST(PoFile, FileErrorsNameTheFile) {
    QTemporaryDir dir;
    // The file name is never created in the fresh temporary directory, so opening it fails with
    // NotFound rather than Format.
    const QString missing = dir.filePath(QStringLiteral("quilvex.rus"));
    try {
        readLanguageModule(missing);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::NotFound);
    }

    const QString damaged = dir.filePath(QStringLiteral("test.rus"));
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("msgctxt \"1\"\nmsgid \"a\n");
    file.close();
    try {
        readLanguageModule(damaged);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::Format);
        EXPECT_TRUE(e.message().contains(damaged));
        EXPECT_TRUE(e.message().contains(QStringLiteral("line 2")));
    }

    // A file far larger than any module is refused before it is read.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Opening WriteOnly again truncates the file, and resize then makes it exactly one byte over
    // kMaxPoFileSize.
    ASSERT_TRUE(file.resize(kMaxPoFileSize + 1));
    file.close();
    try {
        readLanguageModule(damaged);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::Format);
        // The size refusal is also of kind Format.
        EXPECT_TRUE(e.message().contains(QStringLiteral("too large")));
    }
}

}  // namespace
}  // namespace qx
