// End-to-end tests of "qxtool settings": the built program on store files in a
// temporary folder (never the real /etc/quilvex or ~/.config).

#include "core/config.h"
#include "core/error.h"
#include "core/file_io.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the built qxtool settings command against two store files in a fresh temporary folder,
// named through the two environment variables, so each test starts with neither file present.
class QxtoolSettings : public ::testing::Test {
protected:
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

    // Waits up to 60 seconds and decodes both outputs as UTF-8. LC_ALL is forced to C.UTF-8 so
    // output does not depend on the caller's locale. A crash is reported as status -1, so it
    // cannot pass for an exit code.
    Outcome run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("QUILVEX_MACHINE_STORE"), machine_);
        env.insert(QStringLiteral("QUILVEX_USER_STORE"), user_);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QXTOOL_PATH), QStringList{QStringLiteral("settings")} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        Outcome r;
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Gives an empty array when readWholeFile throws, so a store never written compares as empty.
    QByteArray file(const QString& path) {
        try {
            return qx::readWholeFile(path);
        } catch (const qx::Error&) {
            return {};
        }
    }

    QTemporaryDir dir_;
    QString machine_;
    QString user_;
};

TEST_F(QxtoolSettings, SetGetListAndExport) {
    // The values cover quoting of backslashes and double quotes, a DWORD in hex with the top bit
    // set, a negative DWORD, and a three-level key path.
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
    // Group and value names match regardless of case, and an empty group name reaches the root
    // group that set addressed as ".".
    EXPECT_EQ(run({QStringLiteral("get"), QString(), QStringLiteral("testdb")}).out,
              QStringLiteral("C:\\Tests\\\"a\".qxa\n"));
    // 0x8000000F read as signed 32-bit is 2147483663 − 4294967296 = -2147483633.
    EXPECT_EQ(
        run({QStringLiteral("get"), QStringLiteral("theme"), QStringLiteral("0BackColor")}).out,
        QStringLiteral("-2147483633\n"));
    EXPECT_EQ(
        run({QStringLiteral("get"), QStringLiteral("Theme"), QStringLiteral("1FontSize")}).out,
        QStringLiteral("-7\n"));

    // list re-escapes strings and prints DWORDs as signed decimal plus lowercase hex (-7 is
    // 0xfffffff9). Every intermediate key of the nested path appears as its own empty group.
    const Outcome list = run({QStringLiteral("list")});
    EXPECT_EQ(list.status, 0);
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
    // export writes exactly the machine store file's bytes to standard output; without --user, no
    // set touched the user hive.
    EXPECT_EQ(exported.out.toUtf8(), file(machine_));
    EXPECT_TRUE(file(user_).isEmpty());  // nothing went to the user hive
}

TEST_F(QxtoolSettings, PasswordsAreScrambledAndNeverShown) {
    const QString secret = QStringLiteral("Geheim-42");
    Outcome r = run({QStringLiteral("set"), QStringLiteral("."), QStringLiteral("TestDefault"),
                     QStringLiteral("--password"), secret});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // An empty password is accepted as well, and it reads back as an empty string.
    r = run({QStringLiteral("set"), QStringLiteral("."), QStringLiteral("ResultsDefault"),
             QStringLiteral("--password"), QString()});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();

    // What the programs read back is the password.
    const QByteArray saved = qgetenv("QUILVEX_MACHINE_STORE");
    // readMachineSettings runs in this process, so the variable points at the test store only
    // around that call.
    qputenv("QUILVEX_MACHINE_STORE", machine_.toUtf8());
    const qx::config::MachineSettings read = qx::config::readMachineSettings();
    qputenv("QUILVEX_MACHINE_STORE", saved);  // empty is the same as unset
    EXPECT_EQ(read.databases.testPassword, secret);
    EXPECT_EQ(read.databases.resultsPassword, QString());

    // Neither the plain secret nor its scrambled form may appear in list or export output.
    for (const QStringList& args :
         {QStringList{QStringLiteral("list")}, QStringList{QStringLiteral("export")}}) {
        r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_FALSE(r.out.contains(secret));
        EXPECT_FALSE(r.out.contains(qx::config::scramblePassword(secret)));
    }
    EXPECT_TRUE(run({QStringLiteral("list")})
                    .out.contains(QStringLiteral("TestDefault = (scrambled password, not shown)")));
    EXPECT_TRUE(run({QStringLiteral("export")}).out.contains(QStringLiteral("are left out")));
    // get refuses a password value with status 1 and prints nothing on standard output.
    r = run({QStringLiteral("get"), QStringLiteral("."), QStringLiteral("TestDefault")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.isEmpty());
    // A password given as a plain string would not unscramble: refused.
    r = run({QStringLiteral("set"), QStringLiteral("."), QStringLiteral("TestDefault"),
             QStringLiteral("--string"), secret});
    // Refused with the same status as the argument errors below, and the message must not echo the
    // secret.
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(r.err.contains(secret));
}

TEST_F(QxtoolSettings, FailuresHaveTheirExitStatus) {
    // --user sends the value to the user hive, which must then exist for the --user case below.
    ASSERT_EQ(run({QStringLiteral("set"), QStringLiteral("."), QStringLiteral("A"),
                   QStringLiteral("--dword"), QStringLiteral("1"), QStringLiteral("--user")})
                  .status,
              0);
    EXPECT_FALSE(file(user_).isEmpty());
    // Status 4 marks a missing group or value and 2 marks bad arguments; 4294967296 is 2^32, one
    // past the 32-bit range.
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
    // Byte-for-byte equality shows that even the failed set left the file unchanged.
    EXPECT_EQ(file(machine_), damaged);
}

}  // namespace
