// qxtool convert and old-payload, run as scripts run them.

#include "core/base/file_io.h"
#include "core/format/test_database.h"
#include "core/legacy/testing/old_file_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

// Runs the built tool as a separate process with a fixed locale and one environment variable
// pointed at a path that does not exist. The status is -1 when the process did not exit normally,
// and its exit code otherwise. Both streams are decoded as UTF-8.
Outcome qxtool(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));  // code page 1252
    env.insert(QStringLiteral("QUILVEX_MACHINE_STORE"), QStringLiteral("/nonexistent/machine.reg"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QXTOOL_PATH), args);
    // A hang past sixty seconds fails the test, but whatever was captured is still returned.
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each test gets a fresh temporary directory, which is removed along with the fixture.
class LegacyCommands : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QTemporaryDir dir;
};

// The statuses checked are 0 for success and 1 for a file that is already converted, which stays
// byte for byte the same. A malformed --screen gives 2. A wrong password gives 3 and leaves no
// backup behind.
TEST_F(LegacyCommands, ConvertInPlaceThenRefuseTheConvertedFile) {
    const QByteArray old =
        qx::testing::oldFile(qx::testing::threeOldQuestions(), QStringLiteral("pw"), 1);
    writeFile(path("t.qxa"), old);
    Outcome r =
        qxtool({QStringLiteral("convert"), path("t.qxa"), QStringLiteral("--password"),
                QStringLiteral("pw"), QStringLiteral("--screen"), QStringLiteral("2048x768")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("3 question(s)"))) << r.out.toStdString();
    EXPECT_EQ(qx::readWholeFile(path("t.qxa.bak")), old);
    const qx::TestDatabase db = qx::TestDatabase::load(path("t.qxa"), QStringLiteral("pw"));
    EXPECT_EQ(db.questions.recordCount(), 3);
    // 512 is a quarter of 2048 and 384 is half of 768, so the stored values scale a whole screen
    // side to 100000.
    EXPECT_EQ(db.questions.value(0, qx::qfield::sizeL(0)).toInt(), 25000);  // 512 of 2048
    EXPECT_EQ(db.questions.value(0, qx::qfield::sizeT(0)).toInt(), 50000);  // 384 of 768

    const QByteArray converted = qx::readWholeFile(path("t.qxa"));
    // The joined --password=pw form is accepted as well as the separate one.
    r = qxtool({QStringLiteral("convert"), path("t.qxa"), QStringLiteral("--password=pw")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Not LZH Compressed !"))) << r.err.toStdString();
    EXPECT_EQ(qx::readWholeFile(path("t.qxa")), converted);

    r = qxtool({QStringLiteral("convert"), path("t.qxa"), QStringLiteral("--screen"),
                QStringLiteral("wide")});
    EXPECT_EQ(r.status, 2);
    writeFile(path("w.qxa"), old);
    r = qxtool({QStringLiteral("convert"), path("w.qxa"), QStringLiteral("--password=nope")});
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(QFileInfo::exists(path("w.qxa.bak")));
}

// The damaged file holds the same compressed stream cut in half. The tool must still write a
// non-empty prefix of the original data and exit with 1. Leaving out --out is a usage error,
// status 2.
TEST_F(LegacyCommands, OldPayloadWritesTheDecodedBytesEvenOfADamagedFile) {
    const QByteArray data = qx::testing::oldData(
        "Old", 0.25, 6, qx::testing::oldQuestionTable(qx::testing::threeOldQuestions()));
    const QByteArray lhc = qx::testing::lhcContainer(data);
    writeFile(path("good.qxa"), qx::testing::cipherContainer(lhc, {}, 0));
    Outcome r = qxtool({QStringLiteral("old-payload"), path("good.qxa"), QStringLiteral("--out"),
                        path("good.raw")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(qx::readWholeFile(path("good.raw")), data);

    writeFile(path("cut.qxa"), qx::testing::cipherContainer(lhc.left(lhc.size() / 2), {}, 2));
    r = qxtool(
        {QStringLiteral("old-payload"), path("cut.qxa"), QStringLiteral("--out"), path("cut.raw")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("ends early at offset"))) << r.err.toStdString();
    const QByteArray partial = qx::readWholeFile(path("cut.raw"));
    EXPECT_FALSE(partial.isEmpty());
    EXPECT_TRUE(data.startsWith(partial));

    r = qxtool({QStringLiteral("old-payload"), path("good.qxa")});
    EXPECT_EQ(r.status, 2);
}

}  // namespace
