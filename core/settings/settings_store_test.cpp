/*
 * Tests qx::RegistryKey against hive files in a TempStoreTest store. Each test writes through one
 * RegistryKey and then does one of three things: compares the exact file text, reads the values
 * back through a second RegistryKey, or checks what is reported after prepared bytes are put into
 * the file with writeMachineFile. The cases cover the export format and its escaping, names that
 * compare without case, UTF-16 exports, damaged files that must stay untouched, writers in two
 * processes, grouped updates and paths taken from the environment. One test works on the
 * registry::Key tree directly. Two helpers at the top build product key paths and catch the thrown
 * qx::Error.
 */
#include "core/settings/settings_store.h"

#include "core/settings/registry_text.h"

#include "core/base/error.h"
#include "core/base/file_io.h"
#include "tests/support/temp_store.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace qx {
namespace {

// Builds a full key path under the product key from a UTF-8 relative path. The default "" yields
// the product key itself, as productKeyPath(".") does.
QString product(const char* relative = "") {
    return productKeyPath(QString::fromUtf8(relative));
}

// Runs f and returns the qx::Error it throws, so a test can check both kind() and message(). When
// f returns normally, ADD_FAILURE marks the test failed without stopping it, and an Error of kind
// Usage with an empty message is returned so the caller's expression still runs.
template <typename F>
Error errorOf(F&& f) {
    try {
        f();
    } catch (const Error& e) {
        return e;
    }
    ADD_FAILURE() << "no qx::Error thrown";
    return Error(Error::Kind::Usage, QString());
}

// Compares the whole machine file: a header line and a blank line, then per key a bracketed full
// path, its values in write order and a closing blank line. Backslashes and quotes are escaped,
// Cyrillic stays as UTF-8 text, and the unnamed value is written as @. A string holding a newline
// and NUL goes out as hex(1) bytes rather than a quoted string.
TEST_F(TempStoreTest, WritesTheRegistryExportFormat) {
    RegistryKey key(Hive::Machine);
    ASSERT_TRUE(key.openKey(product(), true)) << key.lastError().toStdString();
    key.writeString(QStringLiteral("TestDB"), QStringLiteral("C:\\Tests\\\"Q\" test.qxa"));
    key.writeInteger(QStringLiteral("Count"), -1);
    key.writeString(QStringLiteral("Name"), QStringLiteral("Тест"));
    key.writeString(QStringLiteral("Scrambled"), QStringLiteral("a\nb") + QChar(0));
    key.writeString(QString(), QStringLiteral("default"));
    ASSERT_TRUE(key.openKey(product("Theme"), true));
    // int32_t(0x8000000F) is negative. The file shows its 32 bits as dword:8000000f, just as -1
    // shows as dword:ffffffff, and the uint32_t cast on reading checks that the same bits come
    // back.
    key.writeInteger(QStringLiteral("0BackColor"), int32_t(0x8000000F));
    // Opening with canCreate writes the key at once, so Empty gets its own section even with no
    // values.
    ASSERT_TRUE(key.openKey(product("Empty"), true));

    EXPECT_EQ(machineText().toStdString(),
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System]\n"
              "\"TestDB\"=\"C:\\\\Tests\\\\\\\"Q\\\" test.qxa\"\n"
              "\"Count\"=dword:ffffffff\n"
              "\"Name\"=\"Тест\"\n"
              "\"Scrambled\"=hex(1):61,00,0a,00,62,00,00,00,00,00\n"
              "@=\"default\"\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System\\Theme]\n"
              "\"0BackColor\"=dword:8000000f\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System\\Empty]\n"
              "\n");

    // A second RegistryKey reads the file afresh, so each value must survive the round trip
    // through the text.
    RegistryKey again(Hive::Machine);
    ASSERT_TRUE(again.openKey(product(), false));
    EXPECT_EQ(again.readString(QStringLiteral("TestDB")),
              QStringLiteral("C:\\Tests\\\"Q\" test.qxa"));
    EXPECT_EQ(again.readInteger(QStringLiteral("Count")), -1);
    EXPECT_EQ(again.readString(QStringLiteral("Name")), QStringLiteral("Тест"));
    EXPECT_EQ(again.readString(QStringLiteral("Scrambled")), QStringLiteral("a\nb") + QChar(0));
    EXPECT_EQ(again.readString(QString()), QStringLiteral("default"));
    // Subkeys come back in the order they were created, not sorted: Theme before Empty.
    EXPECT_EQ(again.subKeyNames(), (QStringList{QStringLiteral("Theme"), QStringLiteral("Empty")}));
    ASSERT_TRUE(again.openKey(product("Theme"), false));
    EXPECT_EQ(uint32_t(again.readInteger(QStringLiteral("0BackColor"))), 0x8000000Fu);
    EXPECT_TRUE(again.openKey(product("Empty"), false));
}

TEST_F(TempStoreTest, EveryCharacterSurvivesTheFile) {
    // Scrambled passwords may hold any code-page character, control characters too;
    // long ones wrap over continuation lines.
    QString all;
    // Every UTF-16 code unit from 0 to 0x2FF, 768 in all, NUL and every control character
    // included.
    for (char16_t c = 0; c < 0x300; ++c) all += QChar(c);
    RegistryKey key(Hive::User);
    ASSERT_TRUE(key.openKey(product(), true));
    key.writeString(QStringLiteral("All"), all);
    RegistryKey again(Hive::User);
    ASSERT_TRUE(again.openKey(product(), false));
    EXPECT_EQ(again.readString(QStringLiteral("All")), all);
}

TEST_F(TempStoreTest, NamesCompareWithoutCaseAndKeepTheirFirstCase) {
    RegistryKey key(Hive::Machine);
    ASSERT_TRUE(key.openKey(QStringLiteral("SOFTWARE\\Norvale\\Quilvex System"), true));
    key.writeString(QStringLiteral("TestDB"), QStringLiteral("a.qxa"));
    // The path differs only in case, so the same key opens. Writing "testdb" then replaces TestDB
    // instead of adding a second value.
    ASSERT_TRUE(key.openKey(QStringLiteral("Software\\NORVALE\\quilvex system"), false));
    key.writeString(QStringLiteral("testdb"), QStringLiteral("b.qxa"));
    EXPECT_EQ(key.readString(QStringLiteral("TESTDB")), QStringLiteral("b.qxa"));
    // Only one value is listed, and it keeps the case of its first write.
    EXPECT_EQ(key.valueNames(), QStringList{QStringLiteral("TestDB")});
    EXPECT_TRUE(machineText().contains(
        QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System]\n"
                       "\"TestDB\"=\"b.qxa\"\n")));
    // A leading and a trailing backslash around the path are accepted.
    EXPECT_TRUE(key.openKey(QStringLiteral("\\software\\norvale\\QUILVEX SYSTEM\\"), false));
    // Two backslashes in a row make an empty segment, so the path is invalid and openKey fails
    // even with canCreate.
    EXPECT_FALSE(key.openKey(QStringLiteral("Software\\\\Norvale"), true));
    EXPECT_TRUE(key.lastError().contains(QStringLiteral("not a valid key path")));
}

TEST(RegistryKeyTree, ManyNamesStillCompareWithoutCase) {
    // Past a few entries lookups go through an index; it must agree with the scan on
    // case, on names appended after it was built and on names removed.
    registry::Key root = registry::Key::named(QStringLiteral("HKEY_LOCAL_MACHINE"));
    // Forty Cyrillic subkeys and values, so the case-insensitive comparison is checked beyond
    // ASCII.
    for (int i = 0; i < 40; ++i) {
        root.findOrCreate({QStringLiteral("Ключ%1").arg(i)});
        root.setValue(
            {QStringLiteral("Значение%1").arg(i), registry::Value::Type::Integer, {}, i, {}});
    }
    for (int i = 0; i < 40; ++i) {
        // Upper-case lookups must find each entry and return the spelling it was created with.
        const registry::Key* sub = root.findSubKey(QStringLiteral("КЛЮЧ%1").arg(i));
        ASSERT_NE(sub, nullptr) << i;
        EXPECT_EQ(sub->name, QStringLiteral("Ключ%1").arg(i));
        const registry::Value* v = root.findValue(QStringLiteral("значение%1").arg(i));
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(v->number, i);
    }
    // The removals use a different case from the stored names. Each leaves 39 entries, and the
    // last entry must still be found after the entries behind the removed one have shifted.
    EXPECT_TRUE(root.remove({QStringLiteral("ключ3")}));
    EXPECT_TRUE(root.removeValue(QStringLiteral("ЗНАЧЕНИЕ3")));
    EXPECT_EQ(root.findSubKey(QStringLiteral("Ключ3")), nullptr);
    EXPECT_EQ(root.findValue(QStringLiteral("Значение3")), nullptr);
    ASSERT_NE(root.findSubKey(QStringLiteral("ключ39")), nullptr);  // moved up one place
    EXPECT_EQ(root.findSubKey(QStringLiteral("ключ39"))->name, QStringLiteral("Ключ39"));
    // A name already present in another case is found, so setValue returns false and the count
    // stays at 39.
    EXPECT_FALSE(root.setValue({QStringLiteral("ЗНАЧЕНИЕ39"),
                                registry::Value::Type::Integer,
                                {},
                                39,
                                {}}));  // the same value, found, not added
    EXPECT_EQ(root.values.size(), 39u);
    EXPECT_EQ(root.subKeys.size(), 39u);
}

// A regedit-style export. It uses CRLF line ends and a ';' comment line, mixes value types,
// continues a hex value on the next line, and deletes a value later in the same key.
TEST_F(TempStoreTest, ReadsARegeditExportInUtf16) {
    const QString text = QStringLiteral(
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; exported by regedit\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System]\r\n"
        "@=\"default\"\r\n"
        "\"TestDB\"=\"D:\\\\Tests\\\\Тест.qxa\"\r\n"
        "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
        "\"Binary\"=hex:01,02,\\\r\n"
        "  03\r\n"
        "\"Dword4\"=hex(4):0f,00,00,00\r\n"
        "\"Gone\"=\"x\"\r\n"
        "\"Gone\"=-\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System\\Theme]\r\n"
        "\"1Font\"=\"Arial\"\r\n"
        "\r\n");
    // A UTF-16LE byte-order mark followed by the text encoded as UTF-16LE.
    writeMachineFile("\xFF\xFE" + QStringEncoder(QStringConverter::Utf16LE)(text));

    RegistryKey key(Hive::Machine);
    ASSERT_TRUE(key.openKey(product(), false)) << key.lastError().toStdString();
    EXPECT_EQ(key.readString(QString()), QStringLiteral("default"));
    EXPECT_EQ(key.readString(QStringLiteral("TestDB")), QStringLiteral("D:\\Tests\\Тест.qxa"));
    // A hex(2) value reads as a string.
    EXPECT_EQ(key.readString(QStringLiteral("Expand")), QStringLiteral("%A%"));
    // A plain hex: value is reported as ValueType::Other.
    EXPECT_EQ(key.valueType(QStringLiteral("Binary")), RegistryKey::ValueType::Other);
    // A hex(4) value reads as an integer.
    EXPECT_EQ(key.readInteger(QStringLiteral("Dword4")), 15);
    // The later "Gone"=- line removes the value set on the line above it.
    EXPECT_FALSE(key.valueExists(QStringLiteral("Gone")));
    // A write turns the file into UTF-8 and keeps the value of a foreign type.
    key.writeInteger(QStringLiteral("New"), 1);
    // The continued hex line is joined and written back on a single line.
    EXPECT_TRUE(machineText().contains(QStringLiteral("\"Binary\"=hex:01,02,03\n")));
    EXPECT_TRUE(machineText().contains(QStringLiteral("\"TestDB\"=\"D:\\\\Tests\\\\Тест.qxa\"")));
    // The lower-case subkey name still opens Theme.
    ASSERT_TRUE(key.openKey(product("theme"), false));
    EXPECT_EQ(key.readString(QStringLiteral("1FONT")), QStringLiteral("Arial"));
}

TEST_F(TempStoreTest, ADamagedFileIsReportedWithLineAndNeverReplaced) {
    const QByteArray header = "Windows Registry Editor Version 5.00\n\n";
    const QByteArray key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System]\n";
    const QByteArray utf16Start =
        "\xFF\xFE" + QStringEncoder(QStringConverter::Utf16LE)(
                         QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n[HKEY"));
    const struct {
        const char* what;
        QByteArray bytes;
        int line;
        const char* says;
    } cases[] = {
        {"binary junk", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12), 1, "not UTF-8"},
        {"cut inside a string", header + key + "\"TestDB\"=\"QXDef", 4, "closing quote"},
        {"cut inside a UTF-16 character", utf16Start + 'x', 3, "middle of a character"},
        {"no header line", "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n", 1, "not a registry export"},
        {"value before any key", header + "\"A\"=\"b\"\n", 3, "before any [key]"},
        {"bad dword", header + key + "\"A\"=dword:xyz\n", 4, "hexadecimal digits"},
        {"key of the other hive", header + "[HKEY_CURRENT_USER\\Software]\n", 3,
         "does not belong to HKEY_LOCAL_MACHINE"},
        {"unknown escape", header + key + "\"A\"=\"a\\nb\"\n", 4, "unknown escape"},
        {"continued past the end", header + key + "\"A\"=hex:01,\\\n", 4, "past the end"},
        {"NUL in the text", header + key + QByteArray("\"A\"=\"b\0\"\n", 9), 4, "NUL"},
        {"invalid UTF-8", header + key + "\"A\"=\"\xFF\"\n", 4, "not UTF-8"},
        {"unclosed key", header + "[HKEY_LOCAL_MACHINE\\SOFTWARE\n", 3, "closing ]"},
        {"stray text", header + key + "TestDB=1\n", 4, "unexpected text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeMachineFile(c.bytes);
        const QString where = QStringLiteral("%1: line %2: ").arg(machinePath_).arg(c.line);
        // Reports from openKey and from writes may carry more text around the file's report, so
        // "path: line N: " may come first or after a space.
        const auto expectReported = [&](const QString& message) {
            EXPECT_TRUE(message.startsWith(where) || message.contains(u' ' + where))
                << message.toStdString();
            EXPECT_TRUE(message.contains(QLatin1String(c.says))) << message.toStdString();
        };

        RegistryKey reader(Hive::Machine);
        // The damaged file reads as an empty hive, so the product key is missing.
        EXPECT_FALSE(reader.openKey(product(), false));  // read as an empty hive
        expectReported(reader.lastError());
        // Creating the key needs a write, and a write refuses a damaged file.
        EXPECT_FALSE(reader.openKey(product(), true));  // creating the key is a write
        expectReported(reader.lastError());
        // The empty path opens the hive root. fileProblem() still holds the report even though
        // this open succeeded.
        ASSERT_TRUE(reader.openKey(QString(), false));  // the hive root always exists
        expectReported(reader.fileProblem());
        const Error e =
            errorOf([&] { reader.writeString(QStringLiteral("A"), QStringLiteral("b")); });
        EXPECT_EQ(e.kind(), Error::Kind::Format);
        expectReported(e.message());
        EXPECT_THROW(reader.beginUpdate(), Error);
        EXPECT_FALSE(reader.deleteKey(product()));
        // After every read, write, update and delete attempt, the bytes on disk are exactly what
        // was written.
        EXPECT_EQ(machineFile(), c.bytes);
    }
}

// A zero-byte file, one with only blank lines, or a lone UTF-8 byte-order mark each count as an
// empty hive. No problem is reported, and a key can still be created in it.
TEST_F(TempStoreTest, EmptyFileIsAnEmptyHive) {
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("\n \n"), QByteArray("\xEF\xBB\xBF")}) {
        writeMachineFile(bytes);
        RegistryKey key(Hive::Machine);
        EXPECT_FALSE(key.openKey(product(), false));
        EXPECT_TRUE(key.fileProblem().isEmpty()) << key.fileProblem().toStdString();
        EXPECT_TRUE(key.openKey(product(), true)) << key.lastError().toStdString();
    }
}

// After the fork, the parent and the child write 30 differently named values each to the same
// hive. Every write locks and re-reads the file, so all 60 names must be present at the end.
TEST_F(TempStoreTest, TwoProcessesWritingDifferentValuesKeepBoth) {
    constexpr int kWrites = 30;
    const auto writeMany = [](const char* prefix) {
        RegistryKey key(Hive::Machine);
        if (!key.openKey(productKeyPath(), true))
            return false;
        for (int i = 0; i < kWrites; ++i) {
            key.writeInteger(QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i), i);
        }
        return true;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // In the child, a thrown exception becomes exit status 1. _exit then leaves without running
    // atexit handlers or static destructors.
    if (child == 0) {
        bool ok = false;
        try {
            ok = writeMany("Child");
        } catch (...) {
        }
        ::_exit(ok ? 0 : 1);
    }
    EXPECT_TRUE(writeMany("Parent"));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must have exited normally with status 0, meaning all of its writes went through.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    RegistryKey key(Hive::Machine);
    ASSERT_TRUE(key.openKey(product(), false));
    EXPECT_EQ(key.valueNames().size(), 2 * kWrites);
    for (int i = 0; i < kWrites; ++i) {
        EXPECT_EQ(key.readInteger(QStringLiteral("Child%1").arg(i)), i);
        EXPECT_EQ(key.readInteger(QStringLiteral("Parent%1").arg(i)), i);
    }
}

TEST_F(TempStoreTest, AnUpdateWritesOnceAndKeepsOtherWritersOut) {
    RegistryKey a(Hive::Machine);
    RegistryKey b(Hive::Machine);
    ASSERT_TRUE(a.openKey(product(), true));
    ASSERT_TRUE(b.openKey(product(), true));
    const QByteArray before = machineFile();

    // From here a holds the lock and a copy read now. Both writes and the creation of Theme change
    // only that copy.
    a.beginUpdate();
    a.writeString(QStringLiteral("A"), QStringLiteral("1"));
    ASSERT_TRUE(a.openKey(product("Theme"), true));
    a.writeInteger(QStringLiteral("FullScreenMode"), 1);
    EXPECT_EQ(machineFile(), before);  // nothing reaches the file before endUpdate()
    // Another key of this thread would wait for the lock forever: it is refused.
    EXPECT_EQ(errorOf([&] { b.writeString(QStringLiteral("B"), QStringLiteral("2")); }).kind(),
              Error::Kind::Usage);
    // endUpdate writes the file once and releases the lock. b's write can then lock, re-read the
    // file including a's changes, and add B.
    a.endUpdate();
    b.writeString(QStringLiteral("B"), QStringLiteral("2"));

    RegistryKey check(Hive::Machine);
    ASSERT_TRUE(check.openKey(product(), false));
    EXPECT_EQ(check.readString(QStringLiteral("A")), QStringLiteral("1"));
    EXPECT_EQ(check.readString(QStringLiteral("B")), QStringLiteral("2"));

    // Cancelled, and dropped with the key: nothing is written.
    a.beginUpdate();
    a.writeInteger(QStringLiteral("Dropped"), 1);
    // cancelUpdate drops Dropped without writing it.
    a.cancelUpdate();
    {
        // c goes out of scope with its update still open, and the destructor drops that update.
        RegistryKey c(Hive::Machine);
        ASSERT_TRUE(c.openKey(product(), false));
        c.beginUpdate();
        c.writeInteger(QStringLiteral("Dropped"), 2);
    }
    EXPECT_FALSE(machineText().contains(QStringLiteral("Dropped")));
}

TEST_F(TempStoreTest, AHiveThatCannotBeCreatedCannotOpenKeys) {
    // blocker is a regular file, so machine.reg beneath it can be neither created nor read.
    const QString blocker = dir_.filePath(QStringLiteral("blocker"));
    writeFileAtomically(blocker, "a file where a folder should be");
    const QString path = blocker + QStringLiteral("/machine.reg");
    qputenv("QUILVEX_MACHINE_STORE", path.toUtf8());

    RegistryKey key(Hive::Machine);
    EXPECT_EQ(key.filePath(), path);
    // Creating needs a write. It fails, and lastError() names the hive file.
    EXPECT_FALSE(key.openKey(product(), true));
    EXPECT_TRUE(key.lastError().contains(path)) << key.lastError().toStdString();
    // Without canCreate the key is simply not found.
    EXPECT_FALSE(key.openKey(product(), false));
    // Both opens failed, so no key is open and the write is refused as Usage.
    EXPECT_EQ(errorOf([&] { key.writeString(QStringLiteral("A"), QString()); }).kind(),
              Error::Kind::Usage);  // no key is open
    EXPECT_FALSE(key.deleteKey(product()));
    EXPECT_TRUE(key.lastError().contains(path));
}

TEST_F(TempStoreTest, ValuesAndKeysAsTheRegistryHasThem) {
    RegistryKey key(Hive::User);
    ASSERT_TRUE(key.openKey(product("Editor\\Settings"), true));
    key.writeInteger(QStringLiteral("Toolbar1Left"), 5);
    key.writeString(QStringLiteral("Text"), QStringLiteral("x"));
    ASSERT_TRUE(key.openKey(product("Editor\\MRU"), true));
    key.writeString(QStringLiteral("F0"), QStringLiteral("a.qxa"));

    ASSERT_TRUE(key.openKey(product("Editor\\Settings"), false));
    // A missing value reads as an empty string, but readInteger throws NotFound.
    EXPECT_EQ(key.readString(QStringLiteral("Missing")), QString());
    EXPECT_EQ(errorOf([&] { key.readInteger(QStringLiteral("Missing")); }).kind(),
              Error::Kind::NotFound);
    const Error notInteger = errorOf([&] { key.readInteger(QStringLiteral("Text")); });
    EXPECT_EQ(notInteger.kind(), Error::Kind::Format);
    // The Format message names the value in quotes.
    EXPECT_TRUE(notInteger.message().contains(QStringLiteral("\"Text\"")));
    EXPECT_EQ(errorOf([&] { key.readString(QStringLiteral("Toolbar1Left")); }).kind(),
              Error::Kind::Format);
    // The name matches in any case. The second delete finds nothing and returns false.
    EXPECT_TRUE(key.deleteValue(QStringLiteral("TEXT")));
    EXPECT_FALSE(key.deleteValue(QStringLiteral("Text")));
    // A name containing a newline cannot be stored and is refused as Usage.
    EXPECT_EQ(errorOf([&] { key.writeString(QStringLiteral("a\nb"), QString()); }).kind(),
              Error::Kind::Usage);

    // Deleting a key takes its subkeys along.
    EXPECT_TRUE(key.deleteKey(product("editor")));
    EXPECT_FALSE(key.keyExists(product("Editor\\MRU")));
    EXPECT_TRUE(key.keyExists(product()));
    EXPECT_FALSE(key.deleteKey(product("Editor")));
    EXPECT_TRUE(key.lastError().contains(QStringLiteral("does not exist")));
    // The empty path is the hive root, which deleteKey does not remove.
    EXPECT_FALSE(key.deleteKey(QString()));
    // The open key was deleted: a write creates it again.
    key.writeInteger(QStringLiteral("Toolbar1Left"), 6);
    // Editor and Settings exist again, created by the write into the still-open key.
    EXPECT_TRUE(key.keyExists(product("Editor\\Settings")));
}

TEST_F(TempStoreTest, HiveFilesFollowTheEnvironment) {
    {
        const testing::ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/xdg");
        qunsetenv("QUILVEX_USER_STORE");
        // With QUILVEX_USER_STORE unset, the user hive lies under an absolute XDG_CONFIG_HOME.
        EXPECT_EQ(hiveFilePath(Hive::User), QStringLiteral("/tmp/xdg/quilvex/user.reg"));
        // A relative XDG_CONFIG_HOME is ignored, and the path falls back to .config in the home
        // folder.
        qputenv("XDG_CONFIG_HOME", "relative/ignored");
        EXPECT_EQ(hiveFilePath(Hive::User),
                  QDir::homePath() + QStringLiteral("/.config/quilvex/user.reg"));
        qunsetenv("QUILVEX_MACHINE_STORE");
        // With QUILVEX_MACHINE_STORE unset, the machine hive uses its fixed default path.
        EXPECT_EQ(hiveFilePath(Hive::Machine), QStringLiteral("/etc/quilvex/machine.reg"));
    }
    // "." is the product key itself; a relative path is appended after one backslash.
    EXPECT_EQ(productKeyPath(QStringLiteral(".")),
              QStringLiteral("SOFTWARE\\Norvale\\Quilvex System"));
    EXPECT_EQ(productKeyPath(QStringLiteral("Monitor\\Socket")),
              QStringLiteral("SOFTWARE\\Norvale\\Quilvex System\\Monitor\\Socket"));
}

}  // namespace
}  // namespace qx
