// End-to-end tests of "qxtool settings": the built program on store files in a
// temporary folder (never the real /etc/quilvex or ~/.config).

#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/settings/config.h"
#include "tests/support/scoped_env.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every test gets a fresh temporary folder, and machine_ and user_ name store files inside it that
// do not exist until the tool writes them.
class QxtoolSettings : public ::testing::Test {
protected:
    // status stays -1 when the process crashes or does not exit normally.
    struct Outcome {
        int status = -1;
        QString out;
        QString err;
    };

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        machine_ = dir_.filePath(QStringLiteral("machine.reg"));
        user_ = dir_.filePath(QStringLiteral("user.reg"));
    }

    // Each call starts the built tool with "settings" prepended to args. LC_ALL fixes UTF-8
    // output, and the two store variables point both hives into the temporary folder.
    Outcome run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("QUILVEX_MACHINE_STORE"), machine_);
        env.insert(QStringLiteral("QUILVEX_USER_STORE"), user_);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QXTOOL_PATH), QStringList{QStringLiteral("settings")} + args);
        // EXPECT rather than ASSERT, so a hang is recorded while the output is still collected and
        // the Outcome is returned.
        EXPECT_TRUE(p.waitForFinished(60000));
        Outcome r;
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // A missing file gives an empty array, so an isEmpty check passes both for no file and for an
    // empty file.
    QByteArray file(const QString& path) {
        try {
            return qx::readWholeFile(path);
        } catch (const qx::Error&) {
            return {};
        }
    }

    // What the programs read from the machine hive the tests write.
    qx::config::MachineSettings readMachine() const {
        // Points this test process at the machine file only while reading, so readMachineSettings
        // decodes the values as the programs would, scrambled passwords included.
        const qx::testing::ScopedEnv store("QUILVEX_MACHINE_STORE", machine_.toUtf8());
        return qx::config::readMachineSettings();
    }

    // Writes `json` into the temporary folder and returns its path.
    QString description(const QByteArray& json) {
        // Always the same file name, so each call replaces the previous description.
        const QString path = dir_.filePath(QStringLiteral("config.json"));
        qx::writeFileAtomically(path, json);
        return path;
    }

    QTemporaryDir dir_;
    QString machine_;
    QString user_;
};

TEST_F(QxtoolSettings, SetGetListAndExport) {
    const QStringList sets[] = {
        {QStringLiteral("set"), QStringLiteral("."), QStringLiteral("TestDB"),
         QStringLiteral("--string"), QStringLiteral("C:\\Tests\\\"a\".qxa")},
        {QStringLiteral("set"), QStringLiteral("Theme"), QStringLiteral("0BackColor"),
         QStringLiteral("--dword"), QStringLiteral("0x8000000F")},
        {QStringLiteral("set"), QStringLiteral("Theme"), QStringLiteral("1FontSize"),
         QStringLiteral("--dword"), QStringLiteral("-7")},
        {QStringLiteral("set"), QStringLiteral("Monitor\\Socket\\Settings"), QStringLiteral("Port"),
         QStringLiteral("--string"), QStringLiteral("8211")},
    };
    for (const QStringList& args : sets) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
    }
    // An empty key path reaches the product key, and "testdb" finds TestDB, because lookups ignore
    // case. The "theme" call below relies on the same rule.
    EXPECT_EQ(run({QStringLiteral("get"), QString(), QStringLiteral("testdb")}).out,
              QStringLiteral("C:\\Tests\\\"a\".qxa\n"));
    EXPECT_EQ(
        run({QStringLiteral("get"), QStringLiteral("theme"), QStringLiteral("0BackColor")}).out,
        QStringLiteral("-2147483633\n"));
    EXPECT_EQ(
        run({QStringLiteral("get"), QStringLiteral("Theme"), QStringLiteral("1FontSize")}).out,
        QStringLiteral("-7\n"));

    const Outcome list = run({QStringLiteral("list")});
    EXPECT_EQ(list.status, 0);
    // In the stored path, each backslash and quote is escaped once in the listing. Monitor and
    // Monitor\Socket appear without values because set created them along the way to Settings.
    EXPECT_EQ(list.out.toStdString(),
              "[.]\n"
              "  TestDB = \"C:\\\\Tests\\\\\\\"a\\\".qxa\"\n"
              "[Theme]\n"
              "  0BackColor = -2147483633 (0x8000000f)\n"
              "  1FontSize = -7 (0xfffffff9)\n"
              "[Monitor]\n"
              "[Monitor\\Socket]\n"
              "[Monitor\\Socket\\Settings]\n"
              "  Port = \"8211\"\n");

    const Outcome exported = run({QStringLiteral("export")});
    EXPECT_EQ(exported.status, 0);
    // Without passwords, parsing and formatting the machine hive gives back the file byte for
    // byte.
    EXPECT_EQ(exported.out.toUtf8(), file(machine_));
    EXPECT_TRUE(file(user_).isEmpty());  // nothing went to the user hive
}

TEST_F(QxtoolSettings, PasswordsAreScrambledAndNeverShown) {
    const QString secret = QStringLiteral("Geheim-42");
    Outcome r = run({QStringLiteral("set"), QStringLiteral("."), QStringLiteral("TestDefault"),
                     QStringLiteral("--password"), secret});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // An empty QString sets an empty password.
    r = run({QStringLiteral("set"), QStringLiteral("."), QStringLiteral("ResultsDefault"),
             QStringLiteral("--password"), QString()});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();

    // What the programs read back is the password.
    const qx::config::MachineSettings read = readMachine();
    // Reading through the settings library recovers both passwords, so scrambling is reversible.
    EXPECT_EQ(read.databases.testPassword, secret);
    EXPECT_EQ(read.databases.resultsPassword, QString());

    for (const QStringList& args :
         {QStringList{QStringLiteral("list")}, QStringList{QStringLiteral("export")}}) {
        r = run(args);
        EXPECT_EQ(r.status, 0);
        // Neither the plain password nor its scrambled form may appear in list or export output.
        EXPECT_FALSE(r.out.contains(secret));
        EXPECT_FALSE(r.out.contains(qx::config::scramblePassword(secret)));
    }
    EXPECT_TRUE(run({QStringLiteral("list")})
                    .out.contains(QStringLiteral("TestDefault = (scrambled password, not shown)")));
    EXPECT_TRUE(run({QStringLiteral("export")}).out.contains(QStringLiteral("are left out")));
    r = run({QStringLiteral("get"), QStringLiteral("."), QStringLiteral("TestDefault")});
    // get of a password fails with status 1 and writes nothing to stdout.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.isEmpty());
    // A password given as a plain string would not unscramble: refused.
    r = run({QStringLiteral("set"), QStringLiteral("."), QStringLiteral("TestDefault"),
             QStringLiteral("--string"), secret});
    // A plain --string on a password is a usage error (status 2), and the message does not echo
    // what was given.
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(r.err.contains(secret));
}

TEST_F(QxtoolSettings, FailuresHaveTheirExitStatus) {
    // Writes to the user hive, so the first case below finds the key but not the value B.
    ASSERT_EQ(run({QStringLiteral("set"), QStringLiteral("."), QStringLiteral("A"),
                   QStringLiteral("--dword"), QStringLiteral("1"), QStringLiteral("--user")})
                  .status,
              0);
    EXPECT_FALSE(file(user_).isEmpty());
    // The expected statuses: 4 when a key or value is missing, 2 for a wrong command line, 1
    // otherwise.
    const struct {
        QStringList args;
        int status;
        const char* says;
    } cases[] = {
        {{QStringLiteral("get"), QStringLiteral("."), QStringLiteral("B"),
          QStringLiteral("--user")},
         4,
         "has no value \"B\""},
        {{QStringLiteral("get"), QStringLiteral("Theme"), QStringLiteral("A")},
         4,
         "does not exist"},
        {{QStringLiteral("set"), QStringLiteral("."), QStringLiteral("A")}, 2, "exactly one of"},
        {{QStringLiteral("set"), QStringLiteral("."), QStringLiteral("A"),
          QStringLiteral("--dword"), QStringLiteral("4294967296")},
         2,
         "32-bit"},
        {{QStringLiteral("set"), QStringLiteral("."), QStringLiteral("A"),
          QStringLiteral("--password"), QStringLiteral("x")},
         2,
         "only for TestDefault"},
        {{QStringLiteral("list"), QStringLiteral("--string"), QStringLiteral("x")}, 2, "set only"},
        {{QStringLiteral("get"), QStringLiteral(".")}, 2, "usage: qxtool settings get"},
        {{QStringLiteral("frobnicate")}, 2, "needs an action"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
    }

    // A damaged store is reported with its path and line and is left alone.
    const QByteArray damaged =
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\x]\n\"A\"=";
    qx::writeFileAtomically(machine_, damaged);
    for (const QStringList& args :
         {QStringList{QStringLiteral("list")}, QStringList{QStringLiteral("export")},
          QStringList{QStringLiteral("set"), QStringLiteral("."), QStringLiteral("A"),
                      QStringLiteral("--string"), QStringLiteral("x")}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(machine_ + QStringLiteral(": line 4:"))) << r.err.toStdString();
    }
    // set failed before writing, so the damaged file keeps its exact bytes.
    EXPECT_EQ(file(machine_), damaged);
}

TEST_F(QxtoolSettings, ImportWritesTheChosenHiveAndKeepsTheRest) {
    ASSERT_EQ(run({QStringLiteral("set"), QStringLiteral("Theme"), QStringLiteral("Kept"),
                   QStringLiteral("--string"), QStringLiteral("old")})
                  .status,
              0);
    ASSERT_EQ(run({QStringLiteral("set"), QStringLiteral("Theme"), QStringLiteral("1Font"),
                   QStringLiteral("--string"), QStringLiteral("old")})
                  .status,
              0);
    const QString secret = QStringLiteral("Geheim-42");
    // Mixes every value form: a plain string, {"string"}, {"dword"} with hex or decimal, a bare
    // integer, true and false, and {"password"}. An empty object makes a key with no values.
    const QString path = description(R"({
      "format": "quilvex-settings", "version": 1,
      "machine": {
        ".": {"TestDB": "..\\demo\\QXDefault.qxa", "TestDefault": {"password": "Geheim-42"},
              "ResultsDefault": {"password": ""}, "RemoteConnection": 0},
        "Theme": {"0BackColor": {"dword": "0x8000000F"}, "1Font": "DejaVu Sans",
                  "1FontSize": {"dword": -7}, "3FontSize": {"dword": "12"},
                  "4FontColor": 4294967295, "FullScreenMode": true, "2Font": {"string": "7"}},
        "Monitor\\Socket\\Settings": {"Port": "8211"},
        "Empty": {}
      },
      "user": {"Test\\Settings": {"WindowW": 60000, "WindowMaximized": false}}
    })");

    Outcome r = run({QStringLiteral("import"), path});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Without --user only the machine part is imported, and the user file is not created.
    EXPECT_TRUE(file(user_).isEmpty());  // the user part waits for --user
    // Kept is untouched and 1Font is overwritten in its old place. The new values follow in name
    // order. 4294967295 becomes -1, true becomes 1, and {"string": "7"} stays a string.
    EXPECT_EQ(run({QStringLiteral("list")}).out.toStdString(),
              "[.]\n"
              "  RemoteConnection = 0 (0x00000000)\n"
              "  ResultsDefault = \"\" (no password)\n"
              "  TestDB = \"..\\\\demo\\\\QXDefault.qxa\"\n"
              "  TestDefault = (scrambled password, not shown)\n"
              "[Theme]\n"
              "  Kept = \"old\"\n"
              "  1Font = \"DejaVu Sans\"\n"
              "  0BackColor = -2147483633 (0x8000000f)\n"
              "  1FontSize = -7 (0xfffffff9)\n"
              "  2Font = \"7\"\n"
              "  3FontSize = 12 (0x0000000c)\n"
              "  4FontColor = -1 (0xffffffff)\n"
              "  FullScreenMode = 1 (0x00000001)\n"
              "[Empty]\n"
              "[Monitor]\n"
              "[Monitor\\Socket]\n"
              "[Monitor\\Socket\\Settings]\n"
              "  Port = \"8211\"\n");
    // The password is stored scrambled, and what the programs read back is the password.
    EXPECT_FALSE(file(machine_).contains(secret.toUtf8()));
    const qx::config::MachineSettings read = readMachine();
    EXPECT_EQ(read.databases.testPassword, secret);
    EXPECT_EQ(read.databases.resultsPassword, QString());

    const QByteArray machineBefore = file(machine_);
    // Importing with --user leaves the machine file identical. false becomes 0, and 60000 is
    // listed as 0x0000ea60.
    r = run({QStringLiteral("import"), path, QStringLiteral("--user")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(file(machine_), machineBefore);
    EXPECT_EQ(run({QStringLiteral("list"), QStringLiteral("--user")}).out.toStdString(),
              "[.]\n"
              "[Test]\n"
              "[Test\\Settings]\n"
              "  WindowMaximized = 0 (0x00000000)\n"
              "  WindowW = 60000 (0x0000ea60)\n");
}

TEST_F(QxtoolSettings, ImportRefusesWithTheJsonPointerAndWritesNothing) {
    ASSERT_EQ(run({QStringLiteral("set"), QStringLiteral("."), QStringLiteral("A"),
                   QStringLiteral("--dword"), QStringLiteral("1")})
                  .status,
              0);
    const QByteArray before = file(machine_);
    // Prefix of a valid header, with the rest of each case appended after it.
    const QByteArray head = R"({"format": "quilvex-settings", )";
    const struct {
        QByteArray json;
        const char* says;
    } cases[] = {
        {R"({"format": "quilvex-settings", "machine": {,}})",
         "line 1, column 45: unterminated object"},
        {R"(["machine"])", ": /: expected an object"},
        {R"({"machine": {}})", "/format: expected \"format\": \"quilvex-settings\""},
        {head + R"("version": 2, "machine": {}})", "/version: this qxtool reads version 1"},
        {head + R"("machin": {}})", "/machin: unknown key"},
        {head + R"("user": {}})", "/: there is no \"machine\" part"},
        {head + R"("machine": []})", "/machine: expected an object of keys"},
        {head + R"("machine": {"Theme": 5}})", "/machine/Theme: expected an object of values"},
        {head + R"("machine": {"Theme\\\\Sub": {}}})", "/machine/Theme\\\\Sub: not a key path"},
        // The good value before the bad one is not written either.
        {head + R"("machine": {".": {"B": 2}, "Theme": {"1FontSize": 3.5}}})",
         "/machine/Theme/1FontSize: 3.5 is not a 32-bit integer"},
        {head + R"("machine": {"Theme": {"X": 4294967296}}})",
         "/machine/Theme/X: 4294967296 is not a 32-bit integer"},
        {head + R"("machine": {"Theme": {"X": -2147483649}}})", "-2147483649 is not"},
        {head + R"("machine": {"Theme": {"X": {"dword": "0x1FFFFFFFF"}}}})",
         "/machine/Theme/X: \"0x1FFFFFFFF\" is not a 32-bit integer"},
        {head + R"("machine": {"Theme": {"X": {"dword": "twelve"}}}})", "\"twelve\" is not"},
        {head + R"("machine": {"Theme": {"X": {"dword": [1]}}}})",
         "/machine/Theme/X: expected an integer"},
        {head + R"("machine": {"Theme": {"X": null}}})",
         "/machine/Theme/X: expected a string, an integer, true, false or an object"},
        {head + R"("machine": {"Theme": {"X": {"string": 5}}}})",
         "/machine/Theme/X: expected a string"},
        {head + R"("machine": {"Theme": {"X": {"string": "a", "dword": 1}}}})",
         "/machine/Theme/X: expected one of"},
        {head + R"("machine": {"Theme": {"X": {"float": 1}}}})",
         "/machine/Theme/X: unknown type \"float\""},
        {head + R"("machine": {".": {"a/b~c": [] }}})", "/machine/./a~1b~0c: expected"},
        {head + R"("machine": {".": {"testdefault": "Geheim-42"}}})",
         "/machine/./testdefault: a default password is given as {\"password\": P}"},
        {head + R"("machine": {".": {"RemoteHost": {"password": "Geheim-42"}}}})",
         "/machine/./RemoteHost: only TestDefault and ResultsDefault"},
        {head + R"("machine": {"Theme": {"TestDefault": {"password": "Geheim-42"}}}})",
         "/machine/Theme/TestDefault: only TestDefault"},
        // The user part is checked too, though only the machine's is imported.
        {head + R"("machine": {}, "user": {".": {"TestDefault": {"password": "x"}}}})",
         "/user/./TestDefault: only TestDefault"},
    };
    // Each refusal must exit with status 1, name the description file first, never echo the
    // password, and leave the machine file byte for byte as before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        const QString path = description(c.json);
        const Outcome r = run({QStringLiteral("import"), path});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("qxtool: \"%1\": ").arg(path)))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("Geheim-42")));
        EXPECT_EQ(file(machine_), before);
    }

    // A missing description, and a hive that cannot be read, change nothing either.
    EXPECT_EQ(run({QStringLiteral("import"), dir_.filePath(QStringLiteral("none.json"))}).status,
              4);
    EXPECT_EQ(run({QStringLiteral("import")}).status, 2);
    const QByteArray damaged = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\x";
    qx::writeFileAtomically(user_, damaged);
    const Outcome r = run({QStringLiteral("import"),
                           description(head + R"("user": {"Test\\Settings": {"WindowW": 1}}})"),
                           QStringLiteral("--user")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(user_ + QStringLiteral(": line 3:"))) << r.err.toStdString();
    EXPECT_EQ(file(user_), damaged);
}

}  // namespace
