// The metafile player: real files from other programs, small files written here record
// by record, and hostile bytes.

#include "metafile/metafile.h"
#include "metafile/metafile_player.h"
#include "metafile/symbol_fonts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include <cmath>
#include <initializer_list>

namespace qx::metafile {
namespace {

// Reads a file from the QX_TEST_DATA directory. A file that cannot be opened gives an empty array,
// which each caller asserts against before drawing.
QByteArray fixture(const QString& name) {
    QFile file(QStringLiteral(QX_TEST_DATA "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes little-endian, low byte first. Negative values keep their two's-complement bits, so -5 is
// written as FB FF.
void put16(QByteArray& b, int v) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
// Writes the low half and then the high half, so 0x12345678 goes out as the bytes 78 56 34 12.
void put32(QByteArray& b, quint32 v) {
    put16(b, int(v & 0xFFFF));
    put16(b, int(v >> 16));
}

// A 24-bit bottom-up DIB of w x h pixels, every pixel from `colour(x, y)` (y from the top).
template <typename F>
QByteArray dib24(int w, int h, F colour) {
    QByteArray d;
    // Builds a 40-byte info header: its size, the width, then a positive height (so rows run
    // bottom-up), one plane and 24 bits. Six zero fields follow, so no colours come after the
    // header and the bits start at byte 40.
    put32(d, 40);
    put32(d, quint32(w));
    put32(d, quint32(h));
    put16(d, 1);
    put16(d, 24);
    for (int i = 0; i < 6; ++i) put32(d, 0);
    // Each row is padded to a multiple of 4 bytes. w = 2 gives 6 bytes of colour and a stride of
    // 8; w = 4 gives 12 bytes and no padding.
    const int stride = (w * 3 + 3) / 4 * 4;
    // The bottom row is stored first, as a bottom-up DIB needs. That is why `row` can be passed to
    // `colour` as the y counted from the top.
    for (int row = h - 1; row >= 0; --row) {
        QByteArray line;
        for (int x = 0; x < w; ++x) {
            const QRgb c = colour(x, row);
            // Each pixel is stored blue, green, red.
            line.append(char(qBlue(c)));
            line.append(char(qGreen(c)));
            line.append(char(qRed(c)));
        }
        line.resize(stride, '\0');
        d += line;
    }
    return d;
}

// Writes a 16-bit metafile record by record: parameters as words, then raw bytes.
class WmfWriter {
public:
    // The size field counts 16-bit words: 3 for the size and function fields, plus half the
    // parameter bytes. For example, rec(0x0103, {8}) has 2 parameter bytes, so its size is 4 words
    // and it takes 8 bytes in all.
    WmfWriter& rec(int function, std::initializer_list<int> words, const QByteArray& tail = {}) {
        QByteArray params;
        for (const int w : words) put16(params, w);
        params += tail;
        // Records are whole words. An odd tail gets one zero byte here, and the size written below
        // already counts that byte.
        if (params.size() % 2)
            params.append('\0');
        put32(body_, quint32(3 + params.size() / 2));
        put16(body_, function);
        body_ += params;
        return *this;
    }
    // Appends bytes with no size or function field of their own, so a caller can build a record by
    // hand.
    WmfWriter& raw(const QByteArray& bytes) {
        body_ += bytes;
        return *this;
    }
    QByteArray finish(bool placeable = false, QRect box = {}, int inch = 1440) const {
        QByteArray out;
        if (placeable) {
            // The optional header comes before the standard one. It carries the box and the units
            // per inch.
            put32(out, 0x9AC6CDD7);
            put16(out, 0);
            put16(out, box.left());
            put16(out, box.top());
            // QRect's right and bottom are inclusive, and the +1 makes them exclusive. QRect(720,
            // 720, 1440, 1440) has right() 2159, which is written as 2160, giving a box exactly
            // 1440 units wide.
            put16(out, box.right() + 1);
            put16(out, box.bottom() + 1);
            put16(out, inch);
            put32(out, 0);
            put16(out, 0);
        }
        // A 3-word record with function 0 closes the list. It goes on a copy, so finish can be
        // called more than once, and the file size below includes it.
        QByteArray records = body_;
        put32(records, 3);
        put16(records, 0);
        put16(out, 1);
        put16(out, 9);
        put16(out, 0x0300);
        // The file size in words is 18 header bytes plus every record, halved. A writer with no
        // records gives (18 + 6) / 2 = 12.
        put32(out, quint32((18 + records.size()) / 2));
        put16(out, 8);
        put32(out, 16);
        put16(out, 0);
        return out + records;
    }

private:
    QByteArray body_;
};

// Byte order is red lowest, then green, then blue, with the high byte left zero, which is what
// colorRef in the player reads back.
QByteArray colour(QRgb c) {
    QByteArray b;
    put32(b, quint32(qRed(c) | qGreen(c) << 8 | qBlue(c) << 16));
    return b;
}

// Gives the bytes that follow a font record's five words: three flag bytes, the charset, four zero
// bytes, then the face name cut or padded to 32 bytes. sampleWmf passes charset 2 with "Symbol".
QByteArray fontRecordTail(const char* face, int charset) {
    QByteArray tail;
    tail.append(char(0));  // italic
    tail.append(char(0));  // underline
    tail.append(char(0));  // strike-out
    tail.append(char(charset));
    tail.append(QByteArray(4, '\0'));
    QByteArray name(face);
    name.resize(32, '\0');
    return tail + name;
}

// Writes an enhanced metafile: the header with its frame, then records.
class EmfWriter {
public:
    // Every value is one 32-bit word, and the tail follows them. The whole parameter block is
    // padded to 4 bytes, and the size includes the 8-byte type and size fields, so rec(37, {1}) is
    // 12 bytes. count_ feeds the header's record count.
    EmfWriter& rec(quint32 type, std::initializer_list<qint32> values,
                   const QByteArray& tail = {}) {
        QByteArray params;
        for (const qint32 v : values) put32(params, quint32(v));
        params += tail;
        params.resize((params.size() + 3) / 4 * 4, '\0');
        put32(body_, type);
        put32(body_, quint32(8 + params.size()));
        body_ += params;
        ++count_;
        return *this;
    }
    // Frame in 0.01 mm; the reference device is 96 dpi (1000 x 1000 px, 264.58 mm).
    QByteArray finish(QRect frame, QRect bounds) const {
        // A 20-byte closing record is appended to a copy of the body. Both the header's byte count
        // and its record count below include it.
        QByteArray records = body_;
        put32(records, 14);
        put32(records, 20);
        put32(records, 0);
        put32(records, 16);
        put32(records, 20);
        QByteArray h;
        put32(h, 1);
        put32(h, 88);
        for (const int v : {bounds.left(), bounds.top(), bounds.right(), bounds.bottom(),
                            frame.left(), frame.top(), frame.right(), frame.bottom()})
            put32(h, quint32(v));
        put32(h, 0x464D4520);
        put32(h, 0x10000);
        // The total byte count is the 88-byte header plus every record, the closing one included.
        put32(h, quint32(88 + records.size()));
        // The record count is the records written plus two: the header and the closing record.
        put32(h, quint32(count_ + 2));
        put16(h, 8);
        put16(h, 0);
        put32(h, 0);
        put32(h, 0);
        put32(h, 0);
        put32(h, 1000);
        put32(h, 1000);
        // The reference size goes in as whole millimetres, 264, rather than the 264.58 the comment
        // above gives.
        put32(h, 264);
        put32(h, 264);
        return h + records;
    }

private:
    QByteArray body_;
    int count_ = 0;
};

// Uses a local Report when the caller passes none, so renderImage always has one to fill.
QImage draw(const QByteArray& data, QSize size, Report* report = nullptr) {
    Report local;
    const QImage image = renderImage(data, size, report ? report : &local);
    return image;
}

// Each channel, alpha included, must lie within the tolerance. So a transparent pixel never
// matches an opaque colour, even when the RGB values agree.
bool near(QRgb a, QRgb b, int tolerance = 8) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance &&
           std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// Share of pixels whose "ink" (darker than the background or coloured) agrees between
// two images of the same size, after a box blur of 1 pixel.
double inkAgreement(const QImage& a, const QImage& b) {
    // Ink is alpha × (1 − 0.9 × grey / 255). Opaque black gives 1.0, opaque white 0.1, and any
    // fully transparent pixel 0. White and transparent therefore differ by only 0.1 and still
    // count as agreeing.
    const auto ink = [](const QImage& img) {
        const QImage rgb = img.convertToFormat(QImage::Format_ARGB32);
        std::vector<double> v(std::size_t(rgb.width() * rgb.height()));
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x) {
                const QRgb p = rgb.pixel(x, y);
                v[std::size_t(y * rgb.width() + x)] =
                    qAlpha(p) / 255.0 * (1.0 - qGray(p) / 255.0 * 0.9);
            }
        // The blur averages the 3×3 neighbourhood, using only neighbours inside the image. A
        // corner pixel averages 4 values, an edge pixel 6 and an inner pixel 9. n is never zero,
        // because the pixel itself always counts.
        std::vector<double> blurred(v.size());
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x) {
                double sum = 0;
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int xx = x + dx, yy = y + dy;
                        if (xx < 0 || yy < 0 || xx >= rgb.width() || yy >= rgb.height())
                            continue;
                        sum += v[std::size_t(yy * rgb.width() + xx)];
                        ++n;
                    }
                blurred[std::size_t(y * rgb.width() + x)] = sum / n;
            }
        return blurred;
    };
    const auto ia = ink(a);
    const auto ib = ink(b);
    int agree = 0;
    // Two pixels agree when their blurred ink differs by less than 0.25. Opaque black against
    // white differs by 0.9, so it counts as a disagreement.
    for (std::size_t i = 0; i < ia.size(); ++i) agree += std::abs(ia[i] - ib[i]) < 0.25;
    // An empty image gives 0 rather than dividing by zero.
    return ia.empty() ? 0 : double(agree) / double(ia.size());
}

// ---------------------------------------------------------------- files of other programs

struct CorpusCase {
    const char* file;
    QSize window;  // the window the file sets: the bitmap fills it
    QSize bitmap;  // the DIB's own pixels
};

// Shown by its file name in test listings (not as the bytes of the struct).
void PrintTo(const CorpusCase& c, std::ostream* out) {
    *out << c.file;
}

// Each instance of the suite runs with one CorpusCase as its parameter.
class MetafileCorpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(MetafileCorpus, DrawsTheBitmapOverTheWholeWindow) {
    const CorpusCase& c = GetParam();
    const QByteArray data = fixture(QLatin1String(c.file));
    ASSERT_FALSE(data.isEmpty()) << c.file;
    EXPECT_EQ(detect(data), Kind::Wmf);
    Report report;
    // Draws at twice the window, so every bitmap is scaled up, and then requires more than 90% of
    // pixels to be fully opaque. For a 134×62 window the target is 268×124 (33232 pixels), so more
    // than 29908 must be opaque.
    const QImage image = draw(data, c.window * 2, &report);
    ASSERT_FALSE(image.isNull()) << report.problem.toStdString();
    EXPECT_TRUE(report.drawn);
    EXPECT_EQ(report.skipped, 0);
    EXPECT_FALSE(report.limitReached);
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) == 255;
    EXPECT_GT(opaque, image.width() * image.height() * 90 / 100) << c.file;
}

// The picture drawn at the bitmap's own size shows the bitmap's own pixels.
TEST_P(MetafileCorpus, KnownPixelsOfTheBitmapRecord) {
    const CorpusCase& c = GetParam();
    const QByteArray data = fixture(QLatin1String(c.file));
    // The DIB of the one DIBSTRETCHBLT record follows its function number and 10 words.
    const qsizetype at = data.indexOf(QByteArrayView("\x41\x0B", 2)) + 2 + 20;
    // The cap of 1 << 24 (16,777,216 pixels) is far above the 100×75 of the largest bitmap in the
    // list.
    const QImage bitmap = decodeDib(data.mid(at), 1 << 24);
    ASSERT_EQ(bitmap.size(), c.bitmap);
    // A bitmap scaled into its window no longer matches pixel for pixel. For example, one case
    // puts a 100×68 bitmap into a 41×28 window.
    if (c.window != c.bitmap)
        GTEST_SKIP() << "the bitmap is scaled into its window";
    const QImage image = draw(data, c.window);
    // Probes the centre and two points three pixels in from opposite corners, with a tolerance of
    // 2 per channel.
    for (const QPoint p : {QPoint(c.bitmap.width() / 2, c.bitmap.height() / 2), QPoint(3, 3),
                           QPoint(c.bitmap.width() - 4, c.bitmap.height() - 4)})
        EXPECT_TRUE(near(image.pixel(p), bitmap.pixel(p), 2))
            << c.file << " at " << p.x() << "," << p.y() << ": " << std::hex << image.pixel(p)
            << " vs " << bitmap.pixel(p);
}

// Against LibreOffice's drawing of the same file, when LibreOffice is installed.
TEST_P(MetafileCorpus, AgreesWithLibreOffice) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: no reference PNG to compare with";
    const CorpusCase& c = GetParam();
    QTemporaryDir dir;
    const QString in = dir.filePath(QLatin1String(c.file));
    // Copying the file into the temporary directory puts LibreOffice's PNG there too, so it is
    // removed along with the directory.
    QFile::copy(QStringLiteral(QX_TEST_DATA "/") + QLatin1String(c.file), in);
    QProcess p;
    p.start(soffice, {QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                      QStringLiteral("png"), QStringLiteral("--outdir"), dir.path(), in});
    // Waits at most 120 s. The output is named after the input's base name, so x.wmf becomes
    // x.png.
    ASSERT_TRUE(p.waitForFinished(120000));
    QImage reference(dir.filePath(QFileInfo(in).completeBaseName() + QStringLiteral(".png")));
    ASSERT_FALSE(reference.isNull());
    // Draws at the reference's size so that both images line up pixel for pixel for inkAgreement.
    const QImage ours = draw(fixture(QLatin1String(c.file)), reference.size());
    // Our image may leave areas transparent. Painting it over white turns those areas into white
    // ink (0.1), as they would read in an opaque PNG.
    QImage flat(reference.size(), QImage::Format_ARGB32);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, ours);
    EXPECT_GT(inkAgreement(flat, reference), 0.9);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MetafileCorpus,
    ::testing::Values(CorpusCase{"rtfjs_simplepict_msftedit_wmf_0.wmf", {134, 62}, {134, 62}},
                      CorpusCase{"rtfjs_simplepict_msftedit_wmf_1.wmf", {134, 62}, {134, 62}},
                      CorpusCase{"rtfjs_simplepict_msftedit_wmf_2.wmf", {134, 62}, {134, 62}},
                      CorpusCase{"tika_testRTFRegularImages_word_0.wmf", {41, 28}, {100, 68}},
                      CorpusCase{"tika_testRTFRegularImages_word_1.wmf", {134, 100}, {100, 75}}),
    // Named by their file, so that the test names stay the same from build to build.
    [](const ::testing::TestParamInfo<CorpusCase>& param) {
        // gtest names allow only letters, digits and underscores. So
        // "rtfjs_simplepict_msftedit_wmf_0.wmf" becomes "rtfjs_simplepict_msftedit_wmf_0_wmf".
        std::string name = param.param.file;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        return name;
    });

// ---------------------------------------------------------------- files written here

// A formula-like WMF: window 0,0 200x100 logical units, a red rectangle, a blue
// ellipse, a text in Arial and Greek letters in the Symbol font, and a 2x2 bitmap.
QByteArray sampleWmf() {
    // Only the top left pixel is green (y counts from the top); the other three are yellow.
    const QByteArray bitmap = dib24(
        2, 2, [](int x, int y) { return x == 0 && y == 0 ? qRgb(0, 200, 0) : qRgb(255, 255, 0); });
    WmfWriter w;
    // Parameters are written last first. The ellipse {100, 200, 50, 150} is 150,50–200,100, so
    // {100, 200} below is an extent of 200 × 100.
    w.rec(0x0103, {8})
        .rec(0x020B, {0, 0})
        .rec(0x020C, {100, 200})
        .rec(0x02FC, {0}, colour(qRgb(255, 0, 0)) + QByteArray(2, '\0'))  // brush 0: red
        .rec(0x02FA, {5, 0, 0}, colour(0))                                // pen 1: null
        .rec(0x012D, {0})
        .rec(0x012D, {1})
        .rec(0x041B, {50, 50, 0, 0})                                      // rectangle 0,0-50,50
        .rec(0x02FC, {0}, colour(qRgb(0, 0, 255)) + QByteArray(2, '\0'))  // brush 2: blue
        .rec(0x012D, {2})
        .rec(0x0418, {100, 200, 50, 150})  // ellipse 150,50-200,100
        .rec(0x02FB, {quint16(-20), 0, 0, 0, 400}, fontRecordTail("Arial", 0))  // font 3
        .rec(0x012D, {3})
        .rec(0x0102, {1})
        .rec(0x0209, {}, colour(qRgb(0, 0, 0)))
        .rec(0x0521, {5},
             QByteArray("a = f") + '\0' + QByteArray("\x46\x00\x3C\x00", 4))     // at 60,70
        .rec(0x02FB, {quint16(-20), 0, 0, 0, 400}, fontRecordTail("Symbol", 2))  // font 4
        .rec(0x012D, {4})
        .rec(0x0A32, {90, 60, 3, 0},
             QByteArray("abp") + '\0' + QByteArray("\x08\x00\x08\x00\x08\x00", 6))
        .rec(0x0B41, {0x0020, 0x00CC, 2, 2, 0, 0, 50, 50, 0, 150}, bitmap);  // 150,0-200,50
    return w.finish();
}

TEST(MetafileWmf, ShapesTextAndBitmapLandWhereTheWindowSays) {
    Report report;
    // The 400×200 target over the 200×100 window makes each logical unit 2 pixels. The rectangle
    // 0..50 fills 0..100, and the ellipse centre 175,75 lands at 350,150. The bitmap covers
    // 300..400 × 0..100, with its green pixel over 300..350 × 0..50.
    const QImage image = draw(sampleWmf(), {400, 200}, &report);
    ASSERT_FALSE(image.isNull()) << report.problem.toStdString();
    EXPECT_EQ(report.skipped, 0);
    struct Probe {
        QPoint at;
        QRgb colour;
    };
    for (const Probe& p : {Probe{{50, 50}, qRgb(255, 0, 0)},        // inside the red rectangle
                           Probe{{350, 150}, qRgb(0, 0, 255)},      // the ellipse's centre
                           Probe{{320, 20}, qRgb(0, 200, 0)},       // the bitmap's top left pixel
                           Probe{{380, 80}, qRgb(255, 255, 0)},     // its bottom right
                           Probe{{250, 20}, qRgba(0, 0, 0, 0)}}) {  // nothing drawn there
        EXPECT_TRUE(near(image.pixel(p.at), p.colour))
            << p.at.x() << "," << p.at.y() << ": " << std::hex << image.pixel(p.at);
    }
    // Each of the two text records adds one entry, in record order.
    ASSERT_EQ(report.texts.size(), 2u);
    EXPECT_EQ(report.texts[0].text, QStringLiteral("a = f"));
    // The reference point at logical 60,70, doubled, is 120,140 in target pixels.
    EXPECT_NEAR(report.texts[0].position.x(), 120, 0.5);
    EXPECT_NEAR(report.texts[0].position.y(), 140, 0.5);
    // Symbol's glyph positions read as the Greek letters they show.
    EXPECT_EQ(report.texts[1].text, QString::fromUtf8("\u03B1\u03B2\u03C0"));
    // Both texts are drawn: ink below each text's top left corner (the Symbol one with a
    // font that has Greek letters).
    const auto ink = [&](QRect box) {
        // Counts pixels more than half opaque. The background stays transparent, so any drawn
        // glyph counts.
        int dark = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) dark += qAlpha(image.pixel(x, y)) > 128;
        return dark;
    };
    // The first box starts at the "a = f" reference, 120,140. Each box needs more than 20 drawn
    // pixels.
    EXPECT_GT(ink(QRect(120, 140, 80, 40)), 20);
    EXPECT_GT(ink(QRect(180, 120, 50, 40)), 20);
}

TEST(MetafileWmf, PlaceableHeaderGivesTheNaturalSizeAndFrame) {
    WmfWriter w;
    w.rec(0x02FC, {0}, colour(qRgb(0, 128, 0)) + QByteArray(2, '\0'))
        .rec(0x012D, {0})
        .rec(0x041B, {1440, 1440, 720, 720});  // the lower right quarter of a 1-inch box
    // The box runs from 720 to 2160 at 1440 units per inch, which is one inch. At 96 dpi that is
    // the 96×96 naturalSize checks.
    const QByteArray data = w.finish(true, QRect(720, 720, 1440, 1440), 1440);
    EXPECT_EQ(naturalSize(data), QSizeF(96, 96));
    // At 100 pixels for the box's 1440 units, the rectangle's 720..1440 starts at the box's own
    // corner. It covers pixels 0..50, so 25,25 is its middle.
    const QImage image = draw(data, {100, 100});
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(near(image.pixel(25, 25), qRgb(0, 128, 0)));
}

// An EMF of 200 x 100 pixels: a red rectangle, a 4 x 4 bitmap under a world transform
// that doubles it and moves it right by 100, and "x²" as UTF-16 text.
QByteArray sampleEmf() {
    // The top left 2×2 quadrant is magenta (y counts from the top); the rest is cyan.
    const QByteArray bitmap = dib24(
        4, 4, [](int x, int y) { return x < 2 && y < 2 ? qRgb(255, 0, 255) : qRgb(0, 255, 255); });
    QByteArray text;  // "x²" in UTF-16, at the record's offset 76
    put16(text, 'x');
    put16(text, 0x00B2);
    EmfWriter e;
    // Brush style 0 is solid. 0x0000FF is red in COLORREF byte order, as in colour() above.
    e.rec(39, {1, 0, qint32(0x0000FF), 0})  // brush 1: red
        .rec(37, {1})
        .rec(37, {qint32(0x80000008)})  // NULL_PEN
        .rec(43, {0, 0, 49, 49})        // rectangle, device pixels
        .rec(35, {},
             [] {  // world: scale 2 and move by 100,0
                 QByteArray x;
                 for (const float f : {2.0f, 0.0f, 0.0f, 2.0f, 100.0f, 0.0f}) {
                     quint32 bits;
                     // Each float is written as its raw 32-bit pattern, little-endian like every
                     // other value.
                     std::memcpy(&bits, &f, 4);
                     put32(x, bits);
                 }
                 return x;
             }())
        // STRETCHDIBITS of the 4x4 bitmap at 0,0 25x25 (world: 100,0 50x50)
        .rec(81,
             {0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 80, 40, 120, qint32(bitmap.size() - 40), 0,
              qint32(0x00CC0020), 25, 25},
             bitmap)
        .rec(36, {}, QByteArray(24, '\0') + QByteArray("\x01\x00\x00\x00", 4))  // identity
        .rec(84, {0, 0, 0, 0, 1, 0, 0, 10, 60, 2, 76, 0, 0, 0, 0, 0, 0}, text);
    // 5292 hundredths of a millimetre is 52.92 mm. At 1000 px per 264.58 mm that is about 200 px,
    // which naturalSize is checked against to within 1.
    return e.finish(QRect(0, 0, 5292, 2646), QRect(0, 0, 199, 99));
}

TEST(MetafileEmf, RecordsThroughTheFrameAndWorldTransform) {
    const QByteArray data = sampleEmf();
    EXPECT_EQ(detect(data), Kind::Emf);
    EXPECT_NEAR(naturalSize(data).width(), 200, 1);
    Report report;
    // The 25 logical units of the bitmap become 50 pixels starting at 100, so each source pixel is
    // about 12.5 pixels wide. Magenta covers 100..125 and contains 110,10; 140,40 falls in cyan.
    const QImage image = draw(data, {200, 100}, &report);
    ASSERT_FALSE(image.isNull()) << report.problem.toStdString();
    EXPECT_EQ(report.skipped, 0);
    EXPECT_TRUE(near(image.pixel(25, 25), qRgb(255, 0, 0)));
    EXPECT_TRUE(near(image.pixel(110, 10), qRgb(255, 0, 255)));
    EXPECT_TRUE(near(image.pixel(140, 40), qRgb(0, 255, 255)));
    ASSERT_EQ(report.texts.size(), 1u);
    EXPECT_EQ(report.texts[0].text, QString::fromUtf8("x\u00B2"));
}

TEST(MetafileEmf, EmfPlusWithoutGdiRecordsIsNotDrawn) {
    // An EMF+ header comment whose flags say "not dual", then nothing GDI can draw.
    QByteArray plus;
    // The comment's data opens with this word, and the EMF+ records follow it.
    put32(plus, 0x2B464D45);
    put16(plus, 0x4001);
    put16(plus, 0);  // flags: EMF+ only
    // The record size 28 is a 12-byte head plus the 16 data bytes given next and written by the
    // loop below.
    put32(plus, 28);
    put32(plus, 16);
    for (int i = 0; i < 4; ++i) put32(plus, 0);
    EmfWriter e;
    // The comment record carries its data size as its first value, then the data itself.
    e.rec(70, {qint32(plus.size())}, plus);
    Report report;
    EXPECT_TRUE(
        draw(e.finish(QRect(0, 0, 2646, 2646), QRect(0, 0, 99, 99)), {50, 50}, &report).isNull());
    EXPECT_FALSE(report.problem.isEmpty());
}

// An EMF+ file without GDI drawing records: a red rectangle and a text, drawn from the
// EMF+ records themselves.
TEST(MetafileEmf, EmfPlusOnlyRecordsAreDrawn) {
    // Each EMF+ record has a 12-byte head: type, flags, total size including the head, then the
    // data size. The 16-byte header data gives 28.
    const auto plusRecord = [](int type, int flags, const QByteArray& data) {
        QByteArray r;
        put16(r, type);
        put16(r, flags);
        put32(r, quint32(12 + data.size()));
        put32(r, quint32(data.size()));
        return r + data;
    };
    const auto floats = [](std::initializer_list<float> values) {
        QByteArray b;
        for (const float f : values) {
            quint32 bits;
            std::memcpy(&bits, &f, 4);
            put32(b, bits);
        }
        return b;
    };
    QByteArray header;
    put32(header, 0xDBC01002);
    put32(header, 0);
    put32(header, 96);
    put32(header, 96);
    QByteArray brush;  // object 0: a solid red brush
    put32(brush, 0xDBC01002);
    put32(brush, 0);
    // The colour is ARGB: alpha FF and red FF, so opaque red.
    put32(brush, 0xFFFF0000);
    QByteArray fill;  // FILLRECTS with brush 0: one rectangle 10,10 100x50
    // Brush 0 and one rectangle follow, whose floats are x, y, width and height.
    put32(fill, 0);
    put32(fill, 1);
    fill += floats({10, 10, 100, 50});
    QByteArray font;  // object 1: Arial, 12 pixels
    put32(font, 0xDBC01002);
    font += floats({12});
    put32(font, 2);
    put32(font, 0);
    put32(font, 0);
    // The name length is 5 UTF-16 units, and the loop writes "Arial" one 16-bit unit per
    // character.
    put32(font, 5);
    for (const char c : QByteArray("Arial")) put16(font, c);
    QByteArray text;  // DRAWSTRING in font 1, black, "Hi" in 120,10 60x20
    // Opaque black in the same ARGB order as the brush.
    put32(text, 0xFF000000);
    put32(text, 0);
    put32(text, 2);
    text += floats({120, 10, 60, 20});
    put16(text, 'H');
    put16(text, 'i');
    QByteArray plus;
    put32(plus, 0x2B464D45);
    // The header comes first, and each object is defined before the record that uses it. The
    // flags' low byte holds the object number: 0 for the brush, 1 for the font.
    plus += plusRecord(0x4001, 0, header) + plusRecord(0x4008, 0x0100, brush) +
            plusRecord(0x400A, 0, fill) + plusRecord(0x4008, 0x0601, font) +
            plusRecord(0x401C, 0x8001, text);
    EmfWriter e;
    e.rec(70, {qint32(plus.size())}, plus);
    Report report;
    const QImage image =
        draw(e.finish(QRect(0, 0, 5292, 2646), QRect(0, 0, 199, 99)), {200, 100}, &report);
    ASSERT_FALSE(image.isNull()) << report.problem.toStdString();
    // The filled rectangle covers 10..110 × 10..60 and so contains 50,30. Pixel 5,5 lies outside
    // it and stays transparent.
    EXPECT_TRUE(near(image.pixel(50, 30), qRgb(255, 0, 0)));
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
    ASSERT_EQ(report.texts.size(), 1u);
    EXPECT_EQ(report.texts[0].text, QStringLiteral("Hi"));
}

// ---------------------------------------------------------------- hostile bytes

TEST(MetafileHostile, BoundedAndNeverTrusted) {
    const QByteArray wmfHeaderOnly = WmfWriter().finish();
    // The first 18 bytes are the header alone, with no records and no closing record.
    const QByteArray lone = wmfHeaderOnly.left(18);
    struct Case {
        const char* name;
        QByteArray data;
        bool isMetafile;  // whether the header is read at all
    };
    QByteArray hugeRecord = lone;
    // One record claims 0x7FFFFFFF words, about 4.3 GB, and no bytes follow it.
    put32(hugeRecord, 0x7FFFFFFF);
    put16(hugeRecord, 0x041B);
    QByteArray manySaves;
    {
        WmfWriter w;
        // 5000 save records with no parameters.
        for (int i = 0; i < 5000; ++i) w.rec(0x001E, {});
        manySaves = w.finish();
    }
    QByteArray manyClips;
    {
        WmfWriter w;
        w.rec(0x020C, {100, 100});
        // i % 50 cycles the rectangles through 50 sizes, giving 20000 clip records in all.
        for (int i = 0; i < 20000; ++i) w.rec(0x0416, {100 - i % 50, 100 - i % 50, i % 50, i % 50});
        manyClips = w.finish();
    }
    const QByteArray hugeBitmap = WmfWriter()
                                      .rec(0x0B41, {0x20, 0xCC, 1, 1, 0, 0, 10, 10, 0, 0},
                                           [] {
                                               QByteArray d;
                                               put32(d, 40);
                                               // The header claims 100000 × 100000 = 10^10 pixels.
                                               // The 24 zero bytes only complete the 40-byte
                                               // header, so no bits follow.
                                               put32(d, 100000);
                                               put32(d, 100000);
                                               put16(d, 1);
                                               put16(d, 24);
                                               d += QByteArray(24, '\0');
                                               return d;
                                           }())
                                      .finish();
    const QByteArray polygonCountBeyondData = WmfWriter()
                                                  .rec(0x0324, {30000, 0, 0, 10, 10})
                                                  .rec(0x0538, {2, 60000, 60000, 0, 0})
                                                  .finish();
    const QByteArray textBeyondData =
        WmfWriter().rec(0x0521, {32000}, "ab").rec(0x0A32, {0, 0, 32000, 6}).finish();
    // Restores by -5 and by 7 with nothing saved.
    const QByteArray restoreWithoutSave = WmfWriter().rec(0x0127, {-5}).rec(0x0127, {7}).finish();
    // Indexes 900 and 65535 name objects that were never created.
    const QByteArray selectMissing = WmfWriter().rec(0x012D, {900}).rec(0x01F0, {65535}).finish();
    QByteArray emfTruncated =
        EmfWriter().rec(43, {0, 0, 10, 10}).finish(QRect(0, 0, 100, 100), QRect(0, 0, 9, 9));
    // Removing 30 bytes drops the 20-byte closing record and 10 of the rectangle's 24 bytes. The
    // header's byte count then runs past the end of the data.
    emfTruncated.chop(30);
    QByteArray emfOverrun =
        EmfWriter()
            .rec(87, {0, 0, 0, 0, 0x3FFFFFFF})
            .rec(81, {0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 80, 40, 0x7FFFFFF0, 100, 0, 0xCC0020, 25, 25})
            .rec(84, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0x7FFFFFFF, 76, 0, 0, 0, 0, 0, 0x7FFFFFF0})
            .rec(82, {0})
            .rec(35, {}, QByteArray(24, '\xFF'))
            .finish(QRect(0, 0, 100, 100), QRect(0, 0, 9, 9));
    const QByteArray emfHugeFrame =
        EmfWriter()
            .rec(43, {-2000000000, -2000000000, 2000000000, 2000000000})
            .finish(QRect(-2000000000, -2000000000, 2000000000, 2000000000), QRect(0, 0, 0, 0));

    const Case cases[] = {
        {"header only", wmfHeaderOnly, true},
        {"record larger than the file", hugeRecord, true},
        {"5000 saved states", manySaves, true},
        {"20000 clip rectangles", manyClips, true},
        {"bitmap of 10^10 pixels", hugeBitmap, true},
        {"point counts beyond the data", polygonCountBeyondData, true},
        {"text beyond the data", textBeyondData, true},
        {"restore without save", restoreWithoutSave, true},
        {"objects that do not exist", selectMissing, true},
        {"EMF cut short", emfTruncated, true},
        {"EMF offsets and counts beyond the record", emfOverrun, true},
        {"EMF with a frame of 40 km", emfHugeFrame, true},
        {"no metafile", QByteArray("GIF89a"), false},
        {"empty", QByteArray(), false},
    };
    for (const Case& c : cases) {
        QElapsedTimer timer;
        timer.start();
        Report report;
        const QImage image = draw(c.data, {64, 64}, &report);
        // Only the GIF bytes and the empty array must come out as Kind::Unknown.
        EXPECT_EQ(report.kind != Kind::Unknown, c.isMetafile) << c.name;
        // A null image must come with a problem text. A non-null image may be a partial drawing.
        if (image.isNull()) {
            EXPECT_FALSE(report.problem.isEmpty()) << c.name;
        }
        // Every case must finish within 5 s.
        EXPECT_LT(timer.elapsed(), 5000) << c.name;
    }
}

TEST(MetafileHostile, RecordAndTimeLimitsStopPlaying) {
    WmfWriter w;
    w.rec(0x020C, {100, 100});
    // 3000 identical rectangles, three times the record limit set below.
    for (int i = 0; i < 3000; ++i) w.rec(0x041B, {90, 90, 10, 10});
    Limits limits;
    limits.maxRecords = 1000;
    Report report;
    // Playing stops after exactly 1000 records and marks the limit as reached. The image drawn up
    // to that point is still returned.
    const QImage image = renderImage(w.finish(), {50, 50}, &report, limits);
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(report.limitReached);
    EXPECT_EQ(report.records, 1000);
}

TEST(SymbolFonts, GlyphPositionsAsUnicode) {
    // With false as the second argument even "Symbol" gives None. "Wingdings 2" is taken as the
    // Wingdings mapping.
    EXPECT_EQ(symbolFontOf(QStringLiteral("Symbol"), true), SymbolFont::Symbol);
    EXPECT_EQ(symbolFontOf(QStringLiteral("Wingdings 2"), true), SymbolFont::Wingdings);
    EXPECT_EQ(symbolFontOf(QStringLiteral("Symbol"), false), SymbolFont::None);
    EXPECT_EQ(symbolChar(SymbolFont::Symbol, 'S'), u'\u03A3');
    EXPECT_EQ(symbolChar(SymbolFont::Symbol, 0xE5), u'\u2211');
    EXPECT_EQ(symbolChar(SymbolFont::Wingdings, 0x6C), u'\u25CF');
    // Charset 204 maps to code page 1251.
    EXPECT_EQ(codePageOfCharset(204), 1251);
}

}  // namespace
}  // namespace qx::metafile
