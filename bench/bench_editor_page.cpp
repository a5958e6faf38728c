// Next Question on the Editor's question page: posting a question with 21 rich-text
// containers (every third with a picture) and showing the next one like it, next to
// reading the same 21 RTF blobs into text documents alone. Prints the ratio; the goal
// is at most 1.5.

#include "apps/quilvex-editor/question/question_page.h"

#include "core/l10n/localization.h"
#include "richtext/rtf_reader.h"
#include "strings/string_tables.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace qx;
using namespace qx::editor;

class QuietHost : public EditorHost {
public:
    explicit QuietHost(EditorState& state) : st(state) {}
    void testDBModified(bool questionChange, bool databaseLevel) override {
        st.questionModified = questionChange && !databaseLevel;
        if (databaseLevel)
            st.databaseModified = questionChange;
    }
    bool saveTestDB() override { return true; }
    void updateRecordPosition() override {}
    void showContainerName(const QString&) override {}
    void databaseVanished() override {}
    QMessageBox::StandardButton ask(QMessageBox::Icon, const QString&, QMessageBox::StandardButtons,
                                    QMessageBox::StandardButton) override {
        return QMessageBox::No;
    }
    void tell(QMessageBox::Icon, const QString&) override {}
    QString text(TextId id) const override { return builtinText(strings::editorTable(), id); }
    EditorState& st;
};

QByteArray pictureHex(int seed) {
    QImage image(160, 90, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 37) % 360, 120, 230));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    for (int i = 0; i < 12; ++i)
        painter.drawLine(i * 13, 0, 160 - i * 7, 90);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toHex();
}

// A container's RTF as a rich-edit control writes it: a few formatted runs and, for
// every third container, a PNG picture.
QByteArray containerRtf(int n) {
    QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New "
        "Roman;}}{\\colortbl ;\\red192\\green0\\blue0;\\red0\\green0\\blue192;}\\viewkind4\\uc1"
        "\\pard\\f0\\fs20 ";
    for (int i = 0; i < 4; ++i) {
        rtf += "\\b Answer " + QByteArray::number(n) + "\\b0 , part " + QByteArray::number(i) +
               ": \\i the river flows\\i0  \\cf1 past the mountain\\cf0  and \\f1\\fs24 "
               "the question\\f0\\fs20  asks why.\\par ";
    }
    if (n % 3 == 0)
        rtf += "{\\pict\\pngblip\\picw160\\pich90\\picwgoal2400\\pichgoal1350 " + pictureHex(n) +
               "}\\par ";
    rtf += "}";
    return rtf;
}

struct Fixture {
    Fixture() : host(state) {
        state.databaseOpen = true;
        state.fullAccess = true;
        for (int q = 0; q < 2; ++q) {
            Table& t = state.db.questions;
            const int row = t.appendRecord();
            for (int n = 0; n <= 20; ++n) {
                t.setValue(row, qfield::container(n), Value::bytes(containerRtf(n + 21 * q)));
                t.setValue(row, qfield::type(n), Value::boolean(true));
            }
            t.setValue(row, qfield::kACount, Value::integer(20));
            t.setValue(row, qfield::kPoints, Value::integer(1));
        }
        for (int n = 0; n <= 20; ++n)
            blobs.push_back(containerRtf(n));
        page = new QuestionPage(state, host);
        page->showQuestion();
    }
    ~Fixture() { delete page; }
    EditorState state;
    QuietHost host;
    QuestionPage* page = nullptr;
    std::vector<QByteArray> blobs;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_NextQuestion(benchmark::State& s) {
    Fixture& f = fixture();
    for (auto _ : s) {
        f.host.testDBModified(true, false);  // the author changed something
        if (!f.page->postQuestion(false))
            s.SkipWithError("post failed");
        f.state.currentRecord = f.state.currentRecord == 1 ? 2 : 1;
        f.page->showQuestion();
    }
}
BENCHMARK(BM_NextQuestion)->Unit(benchmark::kMillisecond);

void BM_ReadBlobsAlone(benchmark::State& s) {
    Fixture& f = fixture();
    for (auto _ : s) {
        for (const QByteArray& blob : f.blobs) {
            QTextDocument doc;
            readRtf(blob, &doc);
            benchmark::DoNotOptimize(doc.characterCount());
        }
    }
}
BENCHMARK(BM_ReadBlobsAlone)->Unit(benchmark::kMillisecond);

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            perIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perIteration;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto next = reporter.perIteration.find("BM_NextQuestion");
    const auto alone = reporter.perIteration.find("BM_ReadBlobsAlone");
    if (next != reporter.perIteration.end() && alone != reporter.perIteration.end() &&
        alone->second > 0)
        std::printf("Next Question / reading the blobs alone: %.2fx (goal: at most 1.5x)\n",
                    next->second / alone->second);
    benchmark::Shutdown();
    return 0;
}
