#pragma once
// Windows metafiles drawn with QPainter: the 16-bit Windows metafile (WMF, with or
// without its "placeable" header) and the enhanced metafile (EMF: the GDI records, and
// the common EMF+ records of files that carry no GDI twin of them).
//
// A metafile is untrusted input: every record's sizes are checked against the bytes
// before they are read, counts are never trusted, and the work is bounded (records,
// time, bitmap pixels, saved states, clip operations). Records this player does not
// know are skipped. Drawing never changes the bytes.

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

class QPainter;

namespace qx::metafile {

enum class Kind {
    Unknown,
    Wmf,  // 16-bit Windows metafile, with or without the placeable header
    Emf,  // enhanced metafile
};

// What the bytes are, told by their header.
Kind detect(const QByteArray& data);

// The picture's own size in pixels at `dpi`: the placeable header's box of a WMF, the
// frame of an EMF; an invalid size when the bytes state none.
QSizeF naturalSize(const QByteArray& data, double dpi = 96.0);

// Bounds on the work of one drawing. The defaults suit pictures inside questions.
struct Limits {
    int maxRecords = 200000;
    int maxMilliseconds = 2000;
    qint64 maxBitmapPixels = 4096LL * 4096;  // per bitmap record
    qint64 maxTotalBitmapPixels = 64LL * 1024 * 1024;
    int maxSavedStates = 256;
    int maxObjects = 65535;
    int maxClipOperations = 10000;
    int maxTextChars = 100000;  // all text records together
    int maxPolyPoints = 1000000;
};

// One text record as drawn: the string in Unicode and where it starts (target pixels).
struct TextRun {
    QString text;
    QPointF position;
};

struct Report {
    Kind kind = Kind::Unknown;
    bool drawn = false;  // the header was readable and playing ran to an end or a bound
    int records = 0;     // records read
    int skipped = 0;     // records not drawn (unknown, damaged, beyond a limit)
    bool limitReached = false;
    QString problem;  // why drawing stopped early or failed; empty when it did not
    std::vector<TextRun> texts;
};

// Draws `data` into `target` (painter coordinates), scaled to fill it. Returns false,
// with the reason in report->problem, when the bytes are no metafile this player reads
// or it drew nothing (an empty file, damage before the first drawing, an EMF+ file of
// records this player does not draw): the caller shows its placeholder instead. The painter's state
// is restored afterwards.
bool render(const QByteArray& data, QPainter& painter, const QRectF& target,
            Report* report = nullptr, const Limits& limits = Limits());

// The metafile drawn into a new transparent image of `size` pixels; a null image when
// render() fails or the size is empty or above 8192 pixels a side.
QImage renderImage(const QByteArray& data, QSize size, Report* report = nullptr,
                   const Limits& limits = Limits());

}  // namespace qx::metafile
