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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using namespace qx;
using namespace qx::editor;

// Host that lets the page run without a user: every question is answered No, messages and name
// updates are dropped, saves report success, and only the modification flags reach the shared
// state.
class QuietHost : public EditorHost {
public:
    explicit QuietHost(EditorState& state) : st(state) {}
    // Keeps the two flags apart: (true, false) sets questionModified and leaves databaseModified
    // alone, while (true, true) clears questionModified and sets databaseModified.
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
        // No is returned without showing anything, so any prompt raised during a post or a show
        // takes its No branch and the timed loop never waits for input.
        return QMessageBox::No;
    }
    void tell(QMessageBox::Icon, const QString&) override {}
    // Texts come from the Editor's built-in string table, so no language files are needed.
    QString text(TextId id) const override { return builtinText(strings::editorTable(), id); }
    // A reference into Fixture::state; Fixture declares state before host, so the state is
    // constructed before this binds to it and is destroyed after it.
    EditorState& st;
};

// A 160 x 90 picture filled with the hue (seed * 37) % 360 and crossed by 12 lines, encoded as PNG
// and returned as hex, the form RTF picture data takes; seed 3 gives hue 111, and the hex is twice
// the PNG's byte count.
QByteArray pictureHex(int seed) {
    QImage image(160, 90, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 37) % 360, 120, 230));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    for (int i = 0; i < 12; ++i) painter.drawLine(i * 13, 0, 160 - i * 7, 90);
    // The painter is ended before the image is saved, so the saved pixels include every line.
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
    // Four runs with bold, italic, colour and font changes, so the reader has formatting to apply
    // and not just plain text.
    for (int i = 0; i < 4; ++i) {
        rtf += "\\b Answer " + QByteArray::number(n) + "\\b0 , part " + QByteArray::number(i) +
               ": \\i the river flows\\i0  \\cf1 past the mountain\\cf0  and \\f1\\fs24 "
               "the question\\f0\\fs20  asks why.\\par ";
    }
    // Every third container number gets a picture: for the first record n = 0, 3, …, 18, seven of
    // 21; the second record uses n + 21 = 21, 24, …, 39, also seven, each with its own hue.
    if (n % 3 == 0)
        rtf += "{\\pict\\pngblip\\picw160\\pich90\\picwgoal2400\\pichgoal1350 " + pictureHex(n) +
               "}\\par ";
    // Closes the group opened by {\rtf1.
    rtf += "}";
    return rtf;
}

struct Fixture {
    // Two question records of 21 containers each, the second built from numbers 21 to 41 so the
    // two questions differ; blobs holds the first record's 21 containers for the read-alone
    // comparison.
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
        for (int n = 0; n <= 20; ++n) blobs.push_back(containerRtf(n));
        // The page is built only after both records exist, and showQuestion loads a question
        // before any timing starts.
        page = new QuestionPage(state, host);
        page->showQuestion();
    }
    // The page is deleted in the destructor body, which runs before state and host, the objects it
    // was given, are destroyed.
    ~Fixture() { delete page; }
    EditorState state;
    QuietHost host;
    QuestionPage* page = nullptr;
    std::vector<QByteArray> blobs;
};

// Made on first use, destroyed before the application.
std::unique_ptr<Fixture> theFixture;
// Built lazily so that its first use comes after main has constructed QApplication; both
// benchmarks and the batch timing in main share this one instance.
Fixture& fixture() {
    if (!theFixture)
        theFixture = std::make_unique<Fixture>();
    return *theFixture;
}

void BM_NextQuestion(benchmark::State& s) {
    Fixture& f = fixture();
    for (auto _ : s) {
        // Through QuietHost this sets questionModified, so every round posts in the same state.
        f.host.testDBModified(true, false);  // the author changed something
        // A failed post marks the benchmark as errored, but the loop keeps going.
        if (!f.page->postQuestion(false))
            s.SkipWithError("post failed");
        // Alternates between records 1 and 2; any value other than 1 moves to 1.
        f.state.currentRecord = f.state.currentRecord == 1 ? 2 : 1;
        f.page->showQuestion();
    }
}
BENCHMARK(BM_NextQuestion)->Unit(benchmark::kMillisecond);

// The baseline: each of the 21 blobs is read into a fresh document, and characterCount is used so
// the read cannot be optimized away.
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

// Processor and wall time of `rounds` calls of `work`, in milliseconds per call.
template <typename Work>
std::pair<double, double> timePerCall(int rounds, Work work) {
    const std::clock_t cpu0 = std::clock();
    const auto wall0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) work();
    // clock() counts processor time in CLOCKS_PER_SEC ticks: 400 000 ticks at 1 000 000 per second
    // over 20 rounds is 400 ms / 20 = 20 ms per call.
    const double cpu = double(std::clock() - cpu0) * 1000.0 / CLOCKS_PER_SEC / rounds;
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0)
            .count() /
        rounds;
    return {cpu, wall};
}

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets the page be built without a display; a platform set by the
    // caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Initialize removes the library's own flags from argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The ratio, measured the same way for both in alternating batches; the fastest
    // batch of each counts, since other work on a busy machine only ever adds time.
    Fixture& f = fixture();
    auto next = [&f] {
        f.host.testDBModified(true, false);
        // Unlike the benchmark, this ignores the result of the post.
        f.page->postQuestion(false);
        f.state.currentRecord = f.state.currentRecord == 1 ? 2 : 1;
        f.page->showQuestion();
    };
    auto alone = [&f] {
        for (const QByteArray& blob : f.blobs) {
            QTextDocument doc;
            readRtf(blob, &doc);
        }
    };
    // 15 batches of 20 rounds, 300 calls of each lambda, with next and alone taking turns so both
    // see the same machine load.
    constexpr int kBatches = 15;
    constexpr int kRounds = 20;
    // The 1e9 ms start values are replaced by the first batch.
    std::pair<double, double> bestNext{1e9, 1e9};
    std::pair<double, double> bestAlone{1e9, 1e9};
    for (int b = 0; b < kBatches; ++b) {
        const auto n = timePerCall(kRounds, next);
        const auto a = timePerCall(kRounds, alone);
        // CPU and wall minima are kept separately and can come from different batches.
        bestNext = {std::min(bestNext.first, n.first), std::min(bestNext.second, n.second)};
        bestAlone = {std::min(bestAlone.first, a.first), std::min(bestAlone.second, a.second)};
    }
    std::printf(
        "Next Question: %.2f ms CPU (%.2f ms wall); reading the 21 blobs alone: %.2f ms CPU "
        "(%.2f ms wall); fastest of %d batches\n",
        bestNext.first, bestNext.second, bestAlone.first, bestAlone.second, kBatches);
    // For example 30 ms against 20 ms prints 1.50x, exactly the goal.
    std::printf("ratio: %.2fx CPU, %.2fx wall (goal: at most 1.5x)\n",
                bestNext.first / bestAlone.first, bestNext.second / bestAlone.second);
    // The fixture, and with it the page, is destroyed here, while app is still alive.
    theFixture.reset();
    benchmark::Shutdown();
    return 0;
}
