// The 16-bit Windows metafile: an optional 22-byte placeable header (a box in logical
// units and the units per inch), the 18-byte header, then records of (size in 16-bit
// words, function number, parameters). Parameters are 16-bit words, most of them in the
// reverse of the order the GDI call takes them (y before x, bottom before top).

#include "metafile/metafile_player.h"

#include "core/base/codepage.h"

#include <QPainter>

#include <algorithm>

namespace qx::metafile {

namespace {

// Reads a 16-bit Windows metafile and replays its records onto a QPainter through the shared
// Player base. readHeader finds where the records begin and reads the optional placeable box.
// playWmf frames the picture with that box, or else with the first window origin and extent
// records, before WmfPlayer::play walks the records. Each record becomes a bounds-checked Params
// view and is dispatched by function number in record, which either updates the DcState from dc()
// or calls the base class's drawing and object methods; bitmap transfers go through bitBlt.
// pageTransform maps the current window onto the target, so every change to the window is followed
// by stateChanged.
constexpr quint32 kPlaceableKey = 0x9AC6CDD7;
// Of these 22 bytes, only the box at bytes 6 to 13 and the units per inch at byte 14 are read.
constexpr int kPlaceableSize = 22;
// Eighteen bytes are nine words, and readHeader requires the header's own size field to say nine.
constexpr int kHeaderSize = 18;

// Little-endian read through unsigned char so the high byte cannot sign-extend; bytes 0x34 0x12
// give 0x1234. The caller must ensure two bytes are readable.
quint16 w16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint16(u[0] | u[1] << 8);
}
// Same as w16 for four bytes, lowest byte first; the caller must ensure four bytes are readable.
quint32 w32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

struct Header {
    // Byte offset of the first record: 18 without a placeable header, 40 with one.
    qsizetype recordsStart = 0;
    bool placeable = false;
    QRectF box;    // placeable box, logical units
    int inch = 0;  // logical units per inch of the placeable header
};

// The placeable header is recognised only when the data holds at least 22 bytes and starts with
// the key; its box corners are signed 16-bit values.
std::optional<Header> readHeader(const QByteArray& data) {
    Header h;
    const char* d = data.constData();
    qsizetype at = 0;
    if (data.size() >= kPlaceableSize && w32(d) == kPlaceableKey) {
        h.placeable = true;
        const auto left = qint16(w16(d + 6));
        const auto top = qint16(w16(d + 8));
        const auto right = qint16(w16(d + 10));
        const auto bottom = qint16(w16(d + 12));
        h.box = QRectF(QPointF(left, top), QPointF(right, bottom));
        h.inch = w16(d + 14);
        at = kPlaceableSize;
    }
    // The standard header must fit after whatever placeable part was found, otherwise the data is
    // rejected.
    if (data.size() < at + kHeaderSize)
        return std::nullopt;
    const quint16 type = w16(d + at);
    const quint16 headerWords = w16(d + at + 2);
    const quint16 version = w16(d + at + 4);
    // Anything other than type 1 or 2, a nine-word header and one of the two accepted versions is
    // refused.
    if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0300 && version != 0x0100))
        return std::nullopt;
    h.recordsStart = at + kHeaderSize;
    return h;
}

// The parameters of one record, read with bounds: a word beyond the record is 0 and
// marks the record damaged.
class Params {
public:
    // bytes counts only the parameters, after the 6-byte record prefix; the view does not copy, so
    // the record data must outlive it.
    Params(const char* data, qsizetype bytes) : data_(data), bytes_(bytes) {}
    // An odd trailing byte is not counted as a word.
    qsizetype words() const { return bytes_ / 2; }
    // With bytes_ at 7, has(3) is true (6 <= 7) and has(4) is false.
    bool has(qsizetype words) const { return words * 2 <= bytes_; }
    // Word i needs i + 1 words to exist; past the end the result is 0 rather than a read beyond
    // the record.
    qint16 s(qsizetype i) const { return has(i + 1) ? qint16(w16(data_ + 2 * i)) : qint16(0); }
    quint16 u(qsizetype i) const { return has(i + 1) ? w16(data_ + 2 * i) : quint16(0); }
    // The low word is at i and the high word at i + 1, so both must exist.
    quint32 u32at(qsizetype i) const { return has(i + 2) ? w32(data_ + 2 * i) : 0; }
    // An out-of-range request gives an empty array, never a shortened one.
    QByteArray bytes(qsizetype fromWord, qsizetype count) const {
        const qsizetype at = fromWord * 2;
        if (at < 0 || count < 0 || at + count > bytes_)
            return {};
        return QByteArray(data_ + at, count);
    }
    // Unlike bytes, this keeps an odd trailing byte.
    QByteArray rest(qsizetype fromWord) const {
        const qsizetype at = fromWord * 2;
        return at <= bytes_ ? QByteArray(data_ + at, bytes_ - at) : QByteArray();
    }
    // The corners are not normalised, so a rectangle given right to left keeps a negative width.
    QRectF rect(qsizetype i) const {  // bottom, right, top, left
        return QRectF(QPointF(s(i + 3), s(i + 2)), QPointF(s(i + 1), s(i)));
    }
    QPointF point(qsizetype i) const { return QPointF(s(i + 1), s(i)); }  // y, x
    // Unlike point, pairs are x first; point k is read from words i + 2k and i + 2k + 1.
    QPolygonF points(qsizetype i, qsizetype count) const {                // x, y pairs
        QPolygonF poly;
        poly.reserve(count);
        for (qsizetype k = 0; k < count; ++k) poly << QPointF(s(i + 2 * k), s(i + 2 * k + 1));
        return poly;
    }

private:
    const char* data_;
    qsizetype bytes_;
};

class WmfPlayer : public Player {
public:
    WmfPlayer(QPainter& painter, const QRectF& target, Report& report, const Limits& limits,
              const Header& header)
        : Player(painter, target, report, limits), header_(header) {}

    // Must run before play so the first drawing already uses the frame.
    void setFrame(QPointF origin, QSizeF extent) {
        dc().windowOrg = origin;
        dc().windowExt = extent;
        stateChanged();
    }

    bool play(const QByteArray& data, const Limits& limits);

protected:
    // Example: target 200x100 at (10, 20), window origin (100, 50) and extent 1000x500 give a
    // scale of 0.2, so (100, 50) maps to (10, 20) and (1100, 550) maps to (210, 120).
    QTransform pageTransform() const override {
        const DcState& s = const_cast<WmfPlayer*>(this)->dc();
        // A zero extent is replaced by 1 so the scale never divides by zero.
        const double w = s.windowExt.width() != 0 ? s.windowExt.width() : 1;
        const double h = s.windowExt.height() != 0 ? s.windowExt.height() : 1;
        const double sx = target().width() / w;
        const double sy = target().height() / h;
        QTransform t;
        t.translate(target().left(), target().top());
        t.scale(sx, sy);
        t.translate(-s.windowOrg.x(), -s.windowOrg.y());
        return t;
    }

private:
    void record(quint16 function, const Params& p, const Limits& limits);
    void bitBlt(const Params& p, quint16 function);

    Header header_;
};

// Handles six transfer functions and skips anything else. Source and destination rectangles are
// built as x, y, width, height from words read in reverse order.
void WmfPlayer::bitBlt(const Params& p, quint16 function) {
    // Records without a bitmap carry one more word and paint with the brush.
    switch (function) {
        case 0x0940:  // DIBBITBLT: rop, ySrc, xSrc, height, width, yDest, xDest, DIB
        case 0x0922: {
            // Nine parameter words means the rop, one extra word and six coordinates with no DIB,
            // so d is 3; with a bitmap the DIB follows eight words and d is 2.
            const bool noBitmap = p.words() == 9;
            const quint32 rop = p.u32at(0);
            const qsizetype d = noBitmap ? 3 : 2;
            // This record does not stretch, so the source takes the destination's width and
            // height.
            const QRectF dest(p.s(d + 5), p.s(d + 4), p.s(d + 3), p.s(d + 2));
            const QRectF src(p.s(d + 1), p.s(d), p.s(d + 3), p.s(d + 2));
            if (noBitmap || function == 0x0922) {
                bitmap(dest, QImage(), {}, rop);
                return;
            }
            // The DIB starts right after xDest. When it cannot be decoded into an image, nothing
            // is drawn.
            const QImage image = dib(p.rest(d + 6));
            if (!image.isNull())
                bitmap(dest, image, src, rop);
            return;
        }
        case 0x0B41:  // DIBSTRETCHBLT: rop, srcH, srcW, ySrc, xSrc, destH, destW, yDest, xDest
        case 0x0B23: {
            // Eleven words means no bitmap; the extra word moves the destination from word 6 to
            // word 7, while the source stays at words 2 to 5 in both layouts.
            const bool noBitmap = p.words() == 11;
            const quint32 rop = p.u32at(0);
            const QRectF src(p.s(5), p.s(4), p.s(3), p.s(2));
            const qsizetype d = noBitmap ? 7 : 6;
            const QRectF dest(p.s(d + 3), p.s(d + 2), p.s(d + 1), p.s(d));
            if (noBitmap || function == 0x0B23) {
                bitmap(dest, QImage(), {}, rop);
                return;
            }
            // The DIB follows xDest, at word 10 with a bitmap.
            const QImage image = dib(p.rest(d + 4));
            if (!image.isNull())
                bitmap(dest, image, src, rop);
            return;
        }
        case 0x0F43: {  // STRETCHDIB: rop, usage, srcH, srcW, ySrc, xSrc, destH, destW, yDest,
                        // xDest
            const quint32 rop = p.u32at(0);
            // The rop is in words 0 and 1 and usage in word 2 (not read); the destination is in
            // words 7 to 10 and the DIB starts at word 11.
            const QRectF dest(p.s(10), p.s(9), p.s(8), p.s(7));
            const QImage image = dib(p.rest(11));
            if (image.isNull())
                return;
            // The source's y counts from the bitmap's bottom row.
            const double srcH = p.s(3);
            // Example: an image 100 rows high with ySrc 10 and srcH 30 gives a top row of 100 - 10
            // - 30 = 60.
            const QRectF src(p.s(6), image.height() - p.s(5) - srcH, p.s(4), srcH);
            bitmap(dest, image, src, rop);
            return;
        }
        case 0x0D33: {  // SETDIBTODEV: usage, scans, startScan, ySrc, xSrc, h, w, yDest, xDest
            // Usage, scans and startScan are not read; the source takes the destination's size and
            // is always copied with kSrcCopy.
            const QRectF dest(p.s(8), p.s(7), p.s(6), p.s(5));
            const QImage image = dib(p.rest(9));
            if (!image.isNull())
                bitmap(dest, image, QRectF(p.s(4), p.s(3), p.s(6), p.s(5)), kSrcCopy);
            return;
        }
        default:
            skipRecord();
    }
}

// Dispatches one record by function number. State records write the DcState directly, and records
// that change the window call stateChanged so the page transform is rebuilt.
void WmfPlayer::record(quint16 function, const Params& p, const Limits& limits) {
    DcState& s = dc();
    switch (function) {
        case 0x0201:  // SETBKCOLOR
            s.bkColor = colorRef(p.u32at(0));
            break;
        case 0x0102:  // SETBKMODE
            // Mode 2 means opaque; any other value means transparent.
            s.opaqueBackground = p.u(0) == 2;
            break;
        case 0x0103:  // SETMAPMODE
            s.mapMode = p.u(0);
            break;
        case 0x0106:  // SETPOLYFILLMODE
            s.fillRule = p.u(0) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
            break;
        case 0x0209:  // SETTEXTCOLOR
            s.textColor = colorRef(p.u32at(0));
            break;
        case 0x012E:  // SETTEXTALIGN
            s.textAlign = p.u(0);
            break;
        case 0x020B:  // SETWINDOWORG
            // SETWINDOWORG stores y before x, which is the order point reads.
            s.windowOrg = p.point(0);
            stateChanged();
            break;
        case 0x020C:  // SETWINDOWEXT
            // A zero width or height is ignored, so the window keeps its previous extent.
            if (p.s(0) != 0 && p.s(1) != 0) {
                s.windowExt = QSizeF(p.s(1), p.s(0));
                stateChanged();
            }
            break;
        case 0x020F:  // OFFSETWINDOWORG
            s.windowOrg += p.point(0);
            stateChanged();
            break;
        case 0x0410: {  // SCALEWINDOWEXT: yDenom, yNum, xDenom, xNum
            // Example: an extent of 1000x500 with xNum 3, xDenom 2, yNum 1, yDenom 1 becomes
            // 1500x500; any zero factor leaves the extent unchanged.
            if (p.s(0) != 0 && p.s(2) != 0 && p.s(1) != 0 && p.s(3) != 0) {
                s.windowExt = QSizeF(s.windowExt.width() * p.s(3) / p.s(2),
                                     s.windowExt.height() * p.s(1) / p.s(0));
                stateChanged();
            }
            break;
        }
        case 0x020D:  // SETVIEWPORTORG, SETVIEWPORTEXT, OFFSET/SCALE VIEWPORT: the player
        case 0x020E:  // maps the window onto the target, as a program playing the file
        case 0x0211:  // into a rectangle does
        case 0x0412:
            break;
        case 0x0213:  // LINETO
            lineTo(p.point(0));
            break;
        case 0x0214:  // MOVETO
            moveTo(p.point(0));
            break;
        case 0x0415:  // EXCLUDECLIPRECT
            excludeClip(p.rect(0));
            break;
        case 0x0416:  // INTERSECTCLIPRECT
            intersectClip(p.rect(0));
            break;
        case 0x012C:  // SELECTCLIPREGION: regions are not kept; back to no clipping
            resetClip();
            break;
        case 0x0418:  // ELLIPSE
            ellipse(p.rect(0));
            break;
        case 0x041B:  // RECTANGLE
            rectangle(p.rect(0));
            break;
        case 0x061C:  // ROUNDRECT: height, width, bottom, right, top, left
            // The corner size is width (word 1) by height (word 0), and the box starts at word 2.
            roundRect(p.rect(2), QSizeF(p.s(1), p.s(0)));
            break;
        case 0x0817:  // ARC, PIE, CHORD: yEnd, xEnd, yStart, xStart, bottom, right, top, left
        case 0x081A:
        case 0x0830:
            // Box at words 4 to 7, start point at words 2 and 3, end point at words 0 and 1.
            arc(p.rect(4), p.point(2), p.point(0),
                function == 0x0817   ? ArcKind::Arc
                : function == 0x081A ? ArcKind::Pie
                                     : ArcKind::Chord);
            break;
        case 0x041F:  // SETPIXEL: colour, y, x
            // The colour takes words 0 and 1, so the point starts at word 2.
            setPixel(p.point(2), colorRef(p.u32at(0)));
            break;
        case 0x0324:    // POLYGON
        case 0x0325: {  // POLYLINE
            const qsizetype n = p.s(0);
            // A negative count, a point list cut short or a count above the limit skips the whole
            // record. For example, n = 3 needs 1 + 6 = 7 words.
            if (n < 0 || !p.has(1 + 2 * n) || n > limits.maxPolyPoints) {
                skipRecord();
                break;
            }
            if (function == 0x0324)
                polygon(p.points(1, n));
            else
                polyline(p.points(1, n), false);
            break;
        }
        case 0x0538: {  // POLYPOLYGON: count, point counts, points
            // Example: n = 2 with counts 3 and 4 gives a total of 7 and needs 1 + 2 + 14 = 17
            // words; the polygons start at words 3 and 9.
            const qsizetype n = p.u(0);
            if (!p.has(1 + n)) {
                skipRecord();
                break;
            }
            qsizetype total = 0;
            // The counts are unsigned 16-bit values, so the sum cannot go negative.
            for (qsizetype i = 0; i < n; ++i) total += p.u(1 + i);
            if (!p.has(1 + n + 2 * total) || total > limits.maxPolyPoints) {
                skipRecord();
                break;
            }
            std::vector<QPolygonF> polygons;
            qsizetype at = 1 + n;
            for (qsizetype i = 0; i < n; ++i) {
                polygons.push_back(p.points(at, p.u(1 + i)));
                at += 2 * p.u(1 + i);
            }
            polyPolygon(polygons);
            break;
        }
        case 0x0521: {  // TEXTOUT: count, string (padded), y, x
            // Example: n = 5 pads the string to three words, so y is at word 4, x at word 5, and
            // seven words are needed.
            const qsizetype n = p.s(0);
            const qsizetype words = (n + 1) / 2;
            if (n < 0 || !p.has(1 + words + 2)) {
                skipRecord();
                break;
            }
            const QString string = decodeBytes(p.bytes(1, n));
            text(QPointF(p.s(1 + words + 1), p.s(1 + words)), string, {}, {}, {});
            break;
        }
        case 0x0A32: {  // EXTTEXTOUT: y, x, count, options, [rect], string, [dx]
            // Here y and x come first, and the optional clip rectangle follows the options word.
            const qsizetype n = p.s(2);
            const quint16 options = p.u(3);
            qsizetype at = 4;
            std::optional<QRectF> rect;
            if (options & 0x0006) {
                if (!p.has(8)) {
                    skipRecord();
                    break;
                }
                // This rectangle is read as left, top, right, bottom, unlike Params::rect.
                rect = QRectF(QPointF(p.s(4), p.s(5)), QPointF(p.s(6), p.s(7)));
                at = 8;
            }
            const qsizetype words = (n + 1) / 2;
            if (n < 0 || !p.has(at + words)) {
                skipRecord();
                break;
            }
            const QString string = decodeBytes(p.bytes(at, n));
            std::vector<double> dx;
            // Spacing is used only when all n entries are present; a partial array gives none. For
            // example, n = 5 with no rectangle puts dx at words 7 to 11.
            if (p.has(at + words + n)) {
                for (qsizetype i = 0; i < n; ++i) dx.push_back(p.s(at + words + i));
            }
            // The one rectangle fills the fourth argument when bit 0x0002 is set and the fifth
            // when bit 0x0004 is set.
            text(p.point(0), string, dx, (options & 0x0002) ? rect : std::nullopt,
                 (options & 0x0004) ? rect : std::nullopt);
            break;
        }
        case 0x001E:  // SAVEDC
            saveDc();
            break;
        case 0x0127:  // RESTOREDC
            restoreDc(p.s(0));
            break;
        case 0x012D:  // SELECTOBJECT
            selectObject(p.u(0));
            break;
        case 0x01F0:  // DELETEOBJECT
            deleteObject(p.u(0));
            break;
        case 0x02FA: {  // CREATEPENINDIRECT: style, width (x, y), colour
            GdiObject o;
            o.type = GdiObject::Type::Pen;
            o.pen.style = p.u(0);
            // Only the x width in word 1 is used; word 2 is skipped and the colour takes words 3
            // and 4.
            o.pen.width = p.s(1);
            o.pen.color = colorRef(p.u32at(3));
            createObject(-1, o);
            break;
        }
        case 0x02FC: {  // CREATEBRUSHINDIRECT: style, colour, hatch
            GdiObject o;
            o.type = GdiObject::Type::Brush;
            o.brush.style = p.u(0);
            o.brush.color = colorRef(p.u32at(1));
            // The hatch follows the two colour words.
            o.brush.hatch = p.u(3);
            createObject(-1, o);
            break;
        }
        case 0x0142: {  // DIBCREATEPATTERNBRUSH: style, usage, DIB
            GdiObject o;
            o.type = GdiObject::Type::Brush;
            // The brush gets style 5 and grey in every case; when the first word is 3 no DIB is
            // decoded, so grey alone remains.
            o.brush.style = 5;
            o.brush.color = Qt::gray;
            if (p.u(0) != 3)
                o.brush.pattern = dib(p.rest(2));
            createObject(-1, o);
            break;
        }
        case 0x02FB: {  // CREATEFONTINDIRECT
            GdiObject o;
            o.type = GdiObject::Type::Font;
            // Height is word 0, escapement word 2 and weight word 4; words 1 and 3 are not read.
            // Flag bytes begin at word 5.
            o.font.height = p.s(0);
            o.font.escapement = p.s(2);
            o.font.weight = p.s(4);
            const QByteArray flags = p.bytes(5, 8);
            // The italic, underline, strike-out and charset bytes apply only when all eight bytes
            // from word 5 are present.
            if (flags.size() == 8) {
                o.font.italic = flags[0] != 0;
                o.font.underline = flags[1] != 0;
                o.font.strikeOut = flags[2] != 0;
                o.font.charset = static_cast<unsigned char>(flags[3]);
            }
            // The face name starts at word 9, is at most 32 bytes, stops at the first NUL and is
            // decoded as code page 1252 whatever the charset byte says.
            QByteArray face = p.rest(9).left(32);
            const qsizetype nul = face.indexOf('\0');
            if (nul >= 0)
                face.truncate(nul);
            o.font.face = CodePage::get(1252).toUnicode(face);
            createObject(-1, o);
            break;
        }
        case 0x01F9:    // CREATEPATTERNBRUSH (a device bitmap): a grey brush holds its slot
        case 0x00F7:    // CREATEPALETTE
        case 0x06FF: {  // CREATEREGION
            GdiObject o;
            // Palettes and regions also create an object, of type Other, in the same way as the
            // pattern brush's placeholder.
            o.type = function == 0x01F9 ? GdiObject::Type::Brush : GdiObject::Type::Other;
            o.brush.color = Qt::gray;
            createObject(-1, o);
            break;
        }
        case 0x061D: {  // PATBLT: rop, height, width, y, x
            // No image is passed. The rop is in words 0 and 1, followed by height, width, y and x.
            bitmap(QRectF(p.s(5), p.s(4), p.s(3), p.s(2)), QImage(), {}, p.u32at(0));
            break;
        }
        case 0x0940:
        case 0x0922:
        case 0x0B41:
        case 0x0B23:
        case 0x0F43:
        case 0x0D33:
            bitBlt(p, function);
            break;
        case 0x0104:  // SETROP2, SETRELABS, SETSTRETCHBLTMODE, SETTEXTCHAREXTRA,
        case 0x0105:  // SETTEXTJUSTIFICATION, SETMAPPERFLAGS, ESCAPE, palettes, SETLAYOUT:
        case 0x0107:  // nothing to draw
        case 0x0108:
        case 0x020A:
        case 0x0231:
        case 0x0626:
        case 0x0234:
        case 0x0035:
        case 0x0436:
        case 0x0037:
        case 0x0139:
        case 0x0149:
            break;
        default:
            // Unknown functions are reported through skipRecord rather than ignored silently.
            skipRecord();
            break;
    }
}

// Walks the records from recordsStart. Each record is a 32-bit word count and a function number,
// followed by its parameters.
bool WmfPlayer::play(const QByteArray& data, const Limits& limits) {
    const char* d = data.constData();
    for (qsizetype at = header_.recordsStart; at + 6 <= data.size();) {
        // When nextRecord refuses, playback stops but still returns true.
        if (!nextRecord())
            return true;
        const quint32 words = w32(d + at);
        const quint16 function = w16(d + at + 4);
        if (function == 0)
            return true;  // META_EOF
        // A count under 3 is smaller than the record's own 6-byte prefix. The qint64 keeps words *
        // 2 from overflowing for large 32-bit counts.
        if (words < 3 || qint64(words) * 2 > data.size() - at) {
            skipRecord();
            return true;  // a record beyond the data ends the picture
        }
        // Example: words = 5 is a 10-byte record whose parameters take 4 bytes, or two words.
        record(function, Params(d + at + 6, qsizetype(words) * 2 - 6), limits);
        at += qsizetype(words) * 2;
    }
    // Every path returns true; playWmf judges success by drawings() instead.
    return true;
}

}  // namespace

// Example: a box 1440 units wide with 1440 units per inch at 96 dpi gives a width of 96.
QSizeF wmfNaturalSize(const QByteArray& data, double dpi) {
    const auto header = readHeader(data);
    // Without a placeable header, or with a units-per-inch value that is not positive, the size is
    // empty.
    if (!header || !header->placeable || header->inch <= 0)
        return {};
    return {std::abs(header->box.width()) * dpi / header->inch,
            std::abs(header->box.height()) * dpi / header->inch};
}

bool playWmf(const QByteArray& data, QPainter& painter, const QRectF& target, Report& report,
             const Limits& limits) {
    const auto header = readHeader(data);
    if (!header) {
        report.problem = QStringLiteral("not a Windows metafile");
        return false;
    }
    report.kind = Kind::Wmf;
    // The frame: the placeable box, else the window the file sets first.
    QPointF origin;
    // Defaults: origin (0, 0) and the target's own size, which gives a scale of 1 offset to the
    // target's corner.
    QSizeF extent = target.size();
    bool haveOrigin = false;
    bool haveExtent = false;
    // A placeable box with zero width or height is not used for the frame.
    if (header->placeable && header->box.width() != 0 && header->box.height() != 0) {
        origin = header->box.topLeft();
        extent = header->box.size();
        haveOrigin = haveExtent = true;
    }
    const char* d = data.constData();
    int scanned = 0;
    // The pre-scan draws nothing. It stops once both values are found, at the record limit, at
    // function 0 or at a record that does not fit.
    for (qsizetype at = header->recordsStart;
         at + 6 <= data.size() && !(haveOrigin && haveExtent) && scanned < limits.maxRecords;
         ++scanned) {
        const quint32 words = w32(d + at);
        const quint16 function = w16(d + at + 4);
        if (function == 0 || words < 3 || qint64(words) * 2 > data.size() - at)
            break;
        // Only the first origin and the first extent count, and words >= 5 guarantees both
        // parameter words exist.
        if (function == 0x020B && words >= 5 && !haveOrigin) {
            // The parameters start at byte 6, with y first and x at byte 8.
            origin = QPointF(qint16(w16(d + at + 8)), qint16(w16(d + at + 6)));
            haveOrigin = true;
        } else if (function == 0x020C && words >= 5 && !haveExtent) {
            const auto y = qint16(w16(d + at + 6));
            const auto x = qint16(w16(d + at + 8));
            // A zero extent is skipped here too, so a later extent record can still be used.
            if (x != 0 && y != 0) {
                extent = QSizeF(x, y);
                haveExtent = true;
            }
        }
        at += qsizetype(words) * 2;
    }
    // Playback starts again at the first record, so window records also take effect while drawing.
    WmfPlayer player(painter, target, report, limits, *header);
    player.setFrame(origin, extent);
    player.play(data, limits);
    // A file that draws nothing counts as a failure even though its header was valid.
    if (player.drawings() == 0) {
        report.problem = QStringLiteral("the metafile draws nothing");
        return false;
    }
    report.drawn = true;
    return true;
}

}  // namespace qx::metafile
