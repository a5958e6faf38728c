// Drawing a Windows metafile of about 100 KB (a 24-bit bitmap, lines of text, a few
// shapes) at 800 x 600 pixels, next to decoding a PNG of the same 800 x 600 picture:
// a question whose picture is stored as a metafile must not show slower than the same
// picture stored as PNG. Prints the ratio after the benchmarks.

#include "metafile/metafile.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <initializer_list>
#include <random>

namespace {

// Output size for both benchmarks: the metafile is rendered at it, and the PNG is made from that
// rendering.
const QSize kSize(800, 600);

// Writes the low 16 bits little-endian; -18 becomes the bytes 0xEE 0xFF, its two's complement
// word.
void put16(QByteArray& b, int v) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
// Low half first, so the four bytes come out little-endian.
void put32(QByteArray& b, quint32 v) {
    put16(b, int(v & 0xFFFF));
    put16(b, int(v >> 16));
}

// Appends one record: a 32-bit size in 16-bit words, the function word, then the parameters,
// padded to an even byte count so the size is whole; the 3 counts the size and function words, so
// two parameter words give 5.
void record(QByteArray& body, int function, std::initializer_list<int> words,
            const QByteArray& tail = {}) {
    QByteArray params;
    for (const int w : words) put16(params, w);
    params += tail;
    if (params.size() % 2)
        params.append('\0');
    put32(body, quint32(3 + params.size() / 2));
    put16(body, function);
    body += params;
}

// A photograph-like bitmap: gradients under noise, so neither PNG nor anything else
// gets it for free.
QByteArray photoDib(int w, int h) {
    // Fixed seed, so every run builds the same bitmap and therefore the same PNG.
    std::mt19937 random(7);
    QByteArray d;
    // A 40-byte header: size, width, height, one plane, 24 bits per pixel, then six zero 32-bit
    // fields.
    put32(d, 40);
    put32(d, quint32(w));
    put32(d, quint32(h));
    put16(d, 1);
    put16(d, 24);
    for (int i = 0; i < 6; ++i) put32(d, 0);
    // Rows are padded to a multiple of 4 bytes: width 180 gives 540 bytes, already a multiple,
    // while 181 would give 543 rounded up to 544.
    const int stride = (w * 3 + 3) / 4 * 4;
    for (int y = 0; y < h; ++y) {
        QByteArray line;
        for (int x = 0; x < w; ++x) {
            // Noise of 0 to 23 is added to each channel and wrapped by & 0xFF: at x = 179, 179 *
            // 255 / 180 is 253, plus 23 is 276, stored as 20.
            const int n = int(random() % 24);
            line.append(char((x * 255 / w + n) & 0xFF));
            line.append(char((y * 255 / h + n) & 0xFF));
            line.append(char(((x + y) * 127 / (w + h) + 64 + n) & 0xFF));
        }
        line.resize(stride, '\0');
        d += line;
    }
    return d;
}

// The 180 x 180 bitmap alone is 40 + 180 * 540 = 97 240 bytes, most of the file.
QByteArray sampleMetafile() {
    QByteArray body;
    record(body, 0x0103, {8});
    record(body, 0x020B, {0, 0});
    record(body, 0x020C, {600, 800});
    // The bitmap over the upper part of the picture.
    record(body, 0x0B41, {0x0020, 0x00CC, 180, 180, 0, 0, 380, 780, 10, 10}, photoDib(180, 180));
    // A font and 12 lines of text below it.
    QByteArray font;
    // Eight zero bytes go ahead of the face name, which is padded to 32 bytes.
    font.append(QByteArray(4, '\0'));
    font.append(QByteArray(4, '\0'));
    QByteArray face("Arial");
    face.resize(32, '\0');
    record(body, 0x02FB, {-18, 0, 0, 0, 400}, font + face);
    record(body, 0x012D, {0});
    record(body, 0x0102, {1});
    for (int line = 0; line < 12; ++line) {
        const QByteArray text =
            QByteArray("Line ") + QByteArray::number(line) + " of the answer: a = f / ln(2)";
        // The text is padded to an even length before two position words are appended; the first
        // steps 16 per line, from 400 to 576.
        QByteArray tail = text;
        if (tail.size() % 2)
            tail.append('\0');
        put16(tail, 400 + line * 16);
        put16(tail, 20);
        record(body, 0x0521, {int(text.size())}, tail);
    }
    // Shapes: a pen, a brush, rectangles and an ellipse.
    QByteArray pen;
    put32(pen, 0x00800000);
    record(body, 0x02FA, {0, 2, 0}, pen);
    record(body, 0x012D, {1});
    QByteArray brush;
    put32(brush, 0x0000C0FF);
    put16(brush, 0);
    record(body, 0x02FC, {0}, brush);
    record(body, 0x012D, {2});
    record(body, 0x041B, {590, 790, 400, 600});
    record(body, 0x0418, {580, 780, 420, 620});
    // A closing record of three words with function 0 and no parameters.
    put32(body, 3);
    put16(body, 0);
    // An 18-byte header of seven 2- and 4-byte fields; its size field counts header plus body in
    // 16-bit words.
    QByteArray out;
    put16(out, 1);
    put16(out, 9);
    put16(out, 0x0300);
    put32(out, quint32((18 + body.size()) / 2));
    put16(out, 3);
    put32(out, 100000);
    put16(out, 0);
    return out + body;
}

// Built once on first use as a static local.
const QByteArray& metafile() {
    static const QByteArray bytes = sampleMetafile();
    return bytes;
}

// The PNG is encoded from the metafile's own rendering, so both benchmarks produce the same 800 x
// 600 picture.
const QByteArray& png() {
    static const QByteArray bytes = [] {
        QImage image = qx::metafile::renderImage(metafile(), kSize);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return out;
    }();
    return bytes;
}

void BM_DrawMetafile(benchmark::State& state) {
    for (auto _ : state) {
        const QImage image = qx::metafile::renderImage(metafile(), kSize);
        benchmark::DoNotOptimize(image.constBits());
    }
    // The counter reports the input size next to each timing.
    state.counters["bytes"] = double(metafile().size());
}

void BM_DecodePng(benchmark::State& state) {
    for (auto _ : state) {
        QImage image;
        image.loadFromData(png(), "PNG");
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["bytes"] = double(png().size());
}

BENCHMARK(BM_DrawMetafile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);

// The auto parameter makes this a function template; nsecsElapsed / 1e6 / rounds is milliseconds
// per call, so 60 000 000 ns over 30 rounds is 2 ms.
double millisecondsPer(int rounds, auto work) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) work();
    return double(timer.nsecsElapsed()) / 1e6 / rounds;
}

}  // namespace

int main(int argc, char** argv) {
    // Constructed before any rendering or PNG work takes place.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Shutdown comes before the extra timing below, which uses its own timer.
    benchmark::Shutdown();
    // 30 rounds each, drawn first and then decoded; the printed ratio is drawn / decoded, so below
    // 1.0 means the metafile shows faster.
    constexpr int kRounds = 30;
    const double drawn = millisecondsPer(kRounds, [] {
        benchmark::DoNotOptimize(qx::metafile::renderImage(metafile(), kSize).constBits());
    });
    const double decoded = millisecondsPer(kRounds, [] {
        QImage image;
        image.loadFromData(png(), "PNG");
        benchmark::DoNotOptimize(image.constBits());
    });
    std::printf(
        "metafile of %lld bytes drawn at %dx%d: %.2f ms; PNG of %lld bytes decoded: "
        "%.2f ms; ratio %.2f (goal: at most 1.0)\n",
        static_cast<long long>(metafile().size()), kSize.width(), kSize.height(), drawn,
        static_cast<long long>(png().size()), decoded, drawn / decoded);
    return 0;
}
