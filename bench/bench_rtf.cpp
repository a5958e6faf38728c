// Reading RTF into a QTextDocument next to Qt's own HTML import of the same content:
// a ~1 MB text-heavy document (runs of mixed formatting, accented and Cyrillic text,
// bullets, a table) and a ~5 MB picture-heavy one (PNG pictures as hex; in HTML as
// data: URLs). Also writing the text-heavy document back as RTF.

#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QTextDocument>

#include <random>
#include <vector>

namespace {

// One span of uniformly formatted text: `color` indexes both kColors and the RTF colour table,
// `font` indexes kFonts and \f0 to \f2, and `halfPoints` is the RTF \fs unit, so the default 24
// becomes 12 pt in HTML.
struct Run {
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int color = 0;  // 0 = automatic, 1..3 below
    int font = 0;   // 0..2 below
    int halfPoints = 24;
};
// An empty `picture` means the paragraph has none; toRtf writes the bytes as hex and toHtml writes
// them as base64.
struct Paragraph {
    std::vector<Run> runs;
    int alignment = 0;  // 0 left, 1 centre, 2 right
    bool bullet = false;
    QByteArray picture;  // PNG bytes, shown after the text
};

// Both tables follow the order of the RTF header: kFonts matches \f0 to \f2, and kColors keeps
// slot 0 empty like the colour table's leading automatic entry.
const char* const kFonts[] = {"Arial", "Times New Roman", "Courier New"};
const char* const kColors[] = {"", "#c00000", "#0000c0", "#008000"};

// The fixed seed makes every run build the same content. The loop checks the count only between
// paragraphs, so it can pass `targetChars` by up to one paragraph; `chars` counts UTF-16 units,
// trailing spaces included.
std::vector<Paragraph> textContent(qsizetype targetChars) {
    std::mt19937 random(1);
    const QString words[] = {QStringLiteral("river"),    QStringLiteral("mountain"),
                             QStringLiteral("déjà vu"),  QStringLiteral("Übung"),
                             QStringLiteral("вопрос"),   QStringLiteral("ответ"),
                             QStringLiteral("question"), QStringLiteral("answer"),
                             QStringLiteral("1848"),     QStringLiteral("naïve")};
    std::vector<Paragraph> paragraphs;
    qsizetype chars = 0;
    while (chars < targetChars) {
        Paragraph p;
        // One paragraph in five is centred or right-aligned (1 plus 0 or 1); the rest stay
        // left-aligned.
        p.alignment = int(random() % 5 == 0 ? 1 + random() % 2 : 0);
        p.bullet = random() % 6 == 0;
        // Each paragraph gets 3 to 10 runs, and each run gets 2 to 13 words.
        const int runs = 3 + int(random() % 8);
        for (int r = 0; r < runs; ++r) {
            Run run;
            const int count = 2 + int(random() % 12);
            for (int w = 0; w < count; ++w) run.text += words[random() % 10] + u' ';
            run.bold = random() % 4 == 0;
            run.italic = random() % 5 == 0;
            run.underline = random() % 9 == 0;
            run.color = random() % 3 == 0 ? 1 + int(random() % 3) : 0;
            run.font = int(random() % 3);
            // Sizes are even half-points from 20 to 30, that is 10 to 15 pt.
            run.halfPoints = 20 + 2 * int(random() % 6);
            chars += run.text.size();
            p.runs.push_back(run);
        }
        paragraphs.push_back(p);
    }
    return paragraphs;
}

// Random opaque pixels leave PNG little to compress, so the file size follows side squared; for
// example, 120 by 120 pixels hold 43 200 bytes of colour.
QByteArray noisePng(std::mt19937& random, int side) {
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) line[x] = random() | 0xFF000000u;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A short text body gets pictures handed out in turn until their hex form reaches the target.
// Twice the PNG size is counted because toRtf writes each byte as two hex digits; seed 2 keeps
// this stream apart from the text's.
std::vector<Paragraph> pictureContent(qsizetype targetHexBytes) {
    std::mt19937 random(2);
    std::vector<Paragraph> paragraphs = textContent(20000);
    qsizetype hex = 0;
    for (std::size_t i = 0; hex < targetHexBytes; i = (i + 1) % paragraphs.size()) {
        paragraphs[i].picture = noisePng(random, 120 + int(random() % 80));
        hex += 2 * paragraphs[i].picture.size();
    }
    return paragraphs;
}

QByteArray rtfText(const QString& text) {
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}')
            out += '\\';
        if (u < 0x80) {
            out += char(u);
        } else if (u <= 0xFF) {
            static const char hex[] = "0123456789abcdef";
            out += "\\'";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += "\\u" + QByteArray::number(int(qint16(u))) + '?';
        }
    }
    return out;
}

QByteArray toRtf(const std::vector<Paragraph>& paragraphs) {
    // The colour table starts with an empty entry, so \cf1 to \cf3 pick the three colours and runs
    // with colour 0 emit no \cf.
    QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
        "{\\f1\\froman\\fcharset0 Times New Roman;}{\\f2\\fmodern\\fcharset0 Courier New;}"
        "{\\f3\\fnil\\fcharset2 Symbol;}}\r\n{\\colortbl ;\\red192\\green0\\blue0;"
        "\\red0\\green0\\blue192;\\red0\\green128\\blue0;}\r\n\\viewkind4\\uc1\r\n";
    for (const Paragraph& p : paragraphs) {
        rtf += "\\pard";
        // \pntext gives the visible bullet in the Symbol font, \pn defines the list level, and
        // \fi-360\li720 hangs the bullet half an inch left of the text.
        if (p.bullet)
            rtf +=
                "{\\pntext\\f3\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf3\\pnindent0{\\pntxtb\\'B7}}\\fi-"
                "360\\li720";
        rtf += p.alignment == 1 ? "\\qc" : p.alignment == 2 ? "\\qr" : "";
        for (const Run& r : p.runs) {
            // Runs are not wrapped in braces, so \plain clears the previous run's bold, italic,
            // underline and colour before this run sets its own.
            rtf += "\\plain\\f" + QByteArray::number(r.font) + "\\fs" +
                   QByteArray::number(r.halfPoints);
            if (r.bold)
                rtf += "\\b";
            if (r.italic)
                rtf += "\\i";
            if (r.underline)
                rtf += "\\ul";
            if (r.color)
                rtf += "\\cf" + QByteArray::number(r.color);
            // The space ends the last control word, so a run's first letter is not read as part of
            // it.
            rtf += ' ' + rtfText(r.text);
        }
        if (!p.picture.isEmpty()) {
            rtf += "{\\pict\\pngblip\\picwgoal1500\\pichgoal1500\r\n";
            const QByteArray hex = p.picture.toHex();
            // Hex is written in lines of 128 characters (64 bytes) with CRLF between them.
            for (qsizetype at = 0; at < hex.size(); at += 128) rtf += hex.mid(at, 128) + "\r\n";
            rtf += '}';
        }
        rtf += "\\par\r\n";
    }
    return rtf + '}';
}

QString toHtml(const std::vector<Paragraph>& paragraphs) {
    QString html = QStringLiteral("<html><body>");
    bool inList = false;
    for (const Paragraph& p : paragraphs) {
        // A <ul> opens when bullet paragraphs start and closes at the first plain paragraph after
        // them, so each bullet becomes an <li> inside one list.
        if (p.bullet != inList) {
            html += p.bullet ? QStringLiteral("<ul>") : QStringLiteral("</ul>");
            inList = p.bullet;
        }
        const QString align = p.alignment == 1   ? QStringLiteral(" align=\"center\"")
                              : p.alignment == 2 ? QStringLiteral(" align=\"right\"")
                                                 : QString();
        html += (p.bullet ? QStringLiteral("<li") : QStringLiteral("<p")) + align + u'>';
        for (const Run& r : p.runs) {
            QString style = QStringLiteral("font-family:'%1'; font-size:%2pt;")
                                .arg(QLatin1String(kFonts[r.font]))
                                .arg(r.halfPoints / 2.0);
            if (r.bold)
                style += QStringLiteral(" font-weight:700;");
            if (r.italic)
                style += QStringLiteral(" font-style:italic;");
            if (r.underline)
                style += QStringLiteral(" text-decoration:underline;");
            if (r.color)
                style += QStringLiteral(" color:%1;").arg(QLatin1String(kColors[r.color]));
            html +=
                QStringLiteral("<span style=\"%1\">%2</span>").arg(style, r.text.toHtmlEscaped());
        }
        if (!p.picture.isEmpty()) {
            // 100 px matches the RTF's 1500 twips: 75 pt, which is 100 px at 96 dpi.
            html += QStringLiteral(
                        "<img width=\"100\" height=\"100\" src=\"data:image/png;base64,%1\">")
                        .arg(QString::fromLatin1(p.picture.toBase64()));
        }
        html += p.bullet ? QStringLiteral("</li>") : QStringLiteral("</p>");
    }
    return html + QStringLiteral("</body></html>");
}

// These statics build each document once, on first use, before any timed loop, and every benchmark
// using that document shares the same content.
const std::vector<Paragraph>& textDocument() {
    static const auto content = textContent(400000);
    return content;
}
const std::vector<Paragraph>& pictureDocument() {
    static const auto content = pictureContent(5000000);
    return content;
}

// The RTF is serialized once outside the loop. Each iteration builds a fresh QTextDocument, so its
// construction is timed too, and DoNotOptimize keeps the result in use.
void readRtf(benchmark::State& state, const std::vector<Paragraph>& content) {
    const QByteArray rtf = toRtf(content);
    for (auto _ : state) {
        QTextDocument doc;
        qx::readRtf(rtf, &doc);
        benchmark::DoNotOptimize(doc.characterCount());
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
    state.counters["input_MB"] = rtf.size() / 1e6;
}

void setHtml(benchmark::State& state, const std::vector<Paragraph>& content) {
    const QString html = toHtml(content);
    for (auto _ : state) {
        QTextDocument doc;
        doc.setHtml(html);
        benchmark::DoNotOptimize(doc.characterCount());
    }
    // No bytes-per-second figure is set here; input_MB holds the UTF-8 size for comparison with
    // the RTF input.
    state.counters["input_MB"] = html.toUtf8().size() / 1e6;
}

void BM_ReadRtfText(benchmark::State& state) {
    readRtf(state, textDocument());
}
void BM_SetHtmlText(benchmark::State& state) {
    setHtml(state, textDocument());
}
void BM_ReadRtfPictures(benchmark::State& state) {
    readRtf(state, pictureDocument());
}
void BM_SetHtmlPictures(benchmark::State& state) {
    setHtml(state, pictureDocument());
}

// The document is read once outside the loop, so only writeRtf is timed, and bytes adds up the
// actual output sizes.
void BM_WriteRtfText(benchmark::State& state) {
    QTextDocument doc;
    qx::readRtf(toRtf(textDocument()), &doc);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray rtf = qx::writeRtf(&doc);
        bytes += rtf.size();
        benchmark::DoNotOptimize(rtf.data());
    }
    state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_ReadRtfText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetHtmlText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRtfPictures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetHtmlPictures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRtfText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Fonts and image plugins as the programs have them, without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // This runs after QGuiApplication has taken Qt's own arguments, and it reads the benchmark
    // flags from the remaining ones.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
