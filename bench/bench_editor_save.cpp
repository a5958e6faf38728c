// Saving a large test from the Editor (1000 questions, about 50 MB) next to qxtool's save
// of the same table, and the peak memory of the Editor with that test open next to its
// plain table stream. Prints both ratios; the goals are at most 1.1x and 2x.
//
// The stores point into a temporary folder, so that nothing of the user's is touched.

#include "apps/quilvex-editor/test_menu.h"

#include "core/base/codepage.h"
#include "core/format/table_stream.h"
#include "core/format/test_database.h"
#include "strings/string_tables.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

using namespace qx;

constexpr int kQuestions = 1000;
constexpr int kObjectBytes = 48 * 1024;  // a picture's worth per question, hardly compressible

QByteArray rtf(int n) {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Question " +
           QByteArray::number(n) + ": which answer is right?\\par}";
}

TestDatabase bigTest() {
    TestDatabase db;
    db.header.subject = QStringLiteral("Large test");
    QRandomGenerator random(7);
    Table& t = db.questions;
    for (int q = 0; q < kQuestions; ++q) {
        const int row = t.appendRecord();
        t.setValue(row, qfield::kPoints, Value::integer(1));
        t.setValue(row, qfield::kACount, Value::integer(3));
        t.setValue(row, qfield::kQType, Value::integer(0));
        t.setValue(row, qfield::container(0), Value::bytes(rtf(q)));
        t.setValue(row, qfield::type(0), Value::boolean(true));
        QByteArray object(kObjectBytes, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(object.data()), kObjectBytes / 4);
        t.setValue(row, qfield::container(1), Value::bytes(object));
        t.setValue(row, qfield::type(1), Value::boolean(false));
        for (int a = 2; a <= 3; ++a) {
            t.setValue(row, qfield::container(a), Value::bytes(rtf(a)));
            t.setValue(row, qfield::type(a), Value::boolean(true));
        }
        t.setValue(row, qfield::perc(2), Value::integer(100));
    }
    return db;
}

long maxRssKiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

long currentRssKiB() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

editor::EditorHooks quietHooks(const QString& folder) {
    editor::EditorHooks h;
    h.ask = [](QMessageBox::Icon, const QString&, QMessageBox::StandardButtons,
               QMessageBox::StandardButton) { return QMessageBox::No; };
    h.tell = [](QMessageBox::Icon, const QString& text) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    };
    h.programFolder = folder;
    h.recoveryIntervalMs = 3600 * 1000;
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("QUILVEX_MACHINE_STORE",
            QDir(dir.path()).filePath(QStringLiteral("machine.reg")).toUtf8());
    qputenv("QUILVEX_USER_STORE", QDir(dir.path()).filePath(QStringLiteral("user.reg")).toUtf8());
    const QString file = QDir(dir.path()).filePath(QStringLiteral("large.qxa"));

    // The fixture is written by a child, so that none of its memory is counted below.
    int streamBytes = 0;
    int fds[2];
    if (pipe(fds) != 0)
        return 1;
    if (fork() == 0) {
        TestDatabase db = bigTest();
        const int size = int(tableStreamBytes(db.questions, CodePage::system()).size());
        db.save(file, QString());
        if (write(fds[1], &size, sizeof size) != sizeof size)
            _exit(1);
        _exit(0);
    }
    if (read(fds[0], &streamBytes, sizeof streamBytes) != sizeof streamBytes)
        return 1;
    wait(nullptr);
    const double fileMiB = double(QFileInfo(file).size()) / (1024 * 1024);
    const double streamMiB = double(streamBytes) / (1024 * 1024);

    // Peak memory: a fresh Editor opens the test.
    std::fflush(stdout);
    if (fork() == 0) {
        QApplication app(argc, argv);
        TLangManager lang;
        lang.setBuiltinTable(strings::editorTable());
        editor::TTestMenu window(lang, quietHooks(dir.path()), file);
        const long before = currentRssKiB();
        window.prepare();
        window.openAtStart();
        const double peakMiB = double(maxRssKiB() - before) / 1024.0;
        std::printf(
            "Editor with the test open: peak %.1f MiB above start; table stream %.1f MiB "
            "(file %.1f MiB); ratio %.2f (goal: at most 2)\n",
            peakMiB, streamMiB, fileMiB, peakMiB / streamMiB);
        std::fflush(stdout);
        _exit(window.state().recordCount() == kQuestions ? 0 : 1);
    }
    int status = 0;
    wait(&status);

    // Saving: the Editor's save and qxtool's (TestDatabase::save), in alternating
    // batches; the fastest of each counts, since a busy machine only ever adds time.
    QApplication app(argc, argv);
    TLangManager lang;
    lang.setBuiltinTable(strings::editorTable());
    editor::TTestMenu window(lang, quietHooks(dir.path()), file);
    window.prepare();
    window.openAtStart();
    TestDatabase copy = window.state().db;
    const QString toolPath = QDir(dir.path()).filePath(QStringLiteral("tool.qxa"));
    const QString editorPath = QDir(dir.path()).filePath(QStringLiteral("editor.qxa"));
    window.state().databasePath = editorPath;
    qint64 bestTool = INT64_MAX;
    qint64 bestEditor = INT64_MAX;
    for (int b = 0; b < 5; ++b) {
        QElapsedTimer t;
        t.start();
        copy.save(toolPath, QString());
        bestTool = std::min(bestTool, t.elapsed());
        window.testDBModified(true, true);
        t.restart();
        if (!window.saveTestDB())
            return 1;
        bestEditor = std::min(bestEditor, t.elapsed());
    }
    std::printf(
        "Save of %d questions (%.1f MiB): Editor %lld ms, qxtool's save %lld ms; ratio %.2f "
        "(goal: at most 1.1)\n",
        kQuestions, fileMiB, static_cast<long long>(bestEditor), static_cast<long long>(bestTool),
        double(bestEditor) / double(bestTool));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
