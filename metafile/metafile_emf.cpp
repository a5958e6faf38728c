// The enhanced metafile: records of (type, size in bytes, parameters), all 32-bit
// aligned, starting with EMR_HEADER. Coordinates pass the world transform, then the
// page mapping (window, viewport, map mode) into the reference device's pixels; the
// header's frame (0.01 mm) tells which part of that device the picture covers, and that
// part is fitted to the target. EMF+ records ride in comment records; in "dual" files
// the GDI records that follow them draw the same picture, and those are what is drawn;
// in EMF+-only files the common EMF+ records are drawn themselves.

#include "metafile/metafile_player.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qx::metafile {

namespace {

constexpr quint32 kEmfSignature = 0x464D4520;  // " EMF"
constexpr quint32 kEmfPlusId = 0x2B464D45;     // "EMF+"
// Header fields are read up to the millimetre size at offsets 80 and 84, so 88 bytes is the least
// a header may have, both in the data and in its own size field.
constexpr int kHeaderMinimum = 88;

// Bounded little-endian view of one record, with offsets counted from the record's start (type and
// size included). A read that would pass size_ yields zero rather than touching bytes beyond it.
// Parsers can therefore read fixed offsets freely, and use has() or bytes() only where a missing
// value must stop the record.
class Rec {
public:
    Rec(const char* data, qsizetype size) : d_(data), size_(size) {}
    qsizetype size() const { return size_; }
    bool has(qsizetype bytes) const { return bytes <= size_; }
    quint32 u(qsizetype at) const {
        // at + 4 > size_ also refuses a read that starts inside the record but runs past its end.
        // For example, with size 10 a read at offset 8 returns 0.
        if (at < 0 || at + 4 > size_)
            return 0;
        const auto* p = reinterpret_cast<const unsigned char*>(d_ + at);
        return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    }
    qint32 i(qsizetype at) const { return qint32(u(at)); }
    qint16 s16(qsizetype at) const {
        if (at < 0 || at + 2 > size_)
            return 0;
        const auto* p = reinterpret_cast<const unsigned char*>(d_ + at);
        return qint16(quint16(p[0] | p[1] << 8));
    }
    // The bits are copied, not converted, so NaN and infinities come through unchanged; callers
    // test them with finite() or std::isfinite.
    float f(qsizetype at) const {
        const quint32 bits = u(at);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    QPointF point(qsizetype at) const { return QPointF(i(at), i(at + 4)); }
    // Built from two corners and not normalized, so a box whose right lies left of its left keeps
    // a negative width.
    QRectF box(qsizetype at) const {  // left, top, right, bottom
        return QRectF(QPointF(i(at), i(at + 4)), QPointF(i(at + 8), i(at + 12)));
    }
    // `count` bytes at `at`, when the record holds them.
    std::optional<QByteArray> bytes(quint32 at, quint32 count) const {
        // The sum is taken in 64 bits so that a large offset plus a count cannot wrap around and
        // pass the check.
        if (qint64(at) + qint64(count) > size_)
            return std::nullopt;
        return QByteArray(d_ + at, qsizetype(count));
    }
    // Any point beyond the record reads as (0, 0) instead of failing, so callers check has() for
    // the whole array first. That check also bounds count before reserve(). sixteen selects 4-byte
    // points of two 16-bit values over 8-byte points of two 32-bit values.
    QPolygonF points(qsizetype at, qsizetype count, bool sixteen) const {
        QPolygonF poly;
        poly.reserve(count);
        for (qsizetype k = 0; k < count; ++k) {
            if (sixteen)
                poly << QPointF(s16(at + 4 * k), s16(at + 4 * k + 2));
            else
                poly << QPointF(i(at + 8 * k), i(at + 8 * k + 4));
        }
        return poly;
    }

private:
    const char* d_;
    qsizetype size_;
};

struct Header {
    QRectF bounds;  // device pixels, inclusive
    QRectF frame;   // 0.01 mm
    QSizeF device;  // pixels
    QSizeF millimeters;
};

// Accepts the data only when the header record has type 1, carries the signature, and gives a size
// that both covers the fields read here and fits within the data. The boxes are returned as
// stored.
std::optional<Header> readHeader(const QByteArray& data) {
    if (data.size() < kHeaderMinimum)
        return std::nullopt;
    const Rec r(data.constData(), data.size());
    if (r.u(0) != 1 || r.u(40) != kEmfSignature)
        return std::nullopt;
    const quint32 size = r.u(4);
    if (size < kHeaderMinimum || size > quint32(data.size()))
        return std::nullopt;
    Header h;
    h.bounds = r.box(8);
    h.frame = r.box(24);
    h.device = QSizeF(r.i(72), r.i(76));
    h.millimeters = QSizeF(r.i(80), r.i(84));
    return h;
}

bool finite(double v) {
    // Magnitudes of 1e9 and above are refused along with NaN and infinities. This keeps transform
    // elements and scales taken from the file within a fixed bound.
    return std::isfinite(v) && std::abs(v) < 1e9;
}

// Plays EMF records on top of the shared Player. The map mode, extents and origins of the current
// DC state, plus the world transform, feed pageTransform(), and deviceToTarget_ fits the header's
// frame to the target. EMF+ comment records are passed to plusRecord() only when the first EMF+
// header marks the file as EMF+-only.
class EmfPlayer : public Player {
public:
    EmfPlayer(QPainter& painter, const QRectF& target, Report& report, const Limits& limits,
              const Header& header)
        : Player(painter, target, report, limits), limits_(limits) {
        // Reference device pixels per 0.01 mm, from the header's device and its size.
        const double pxX = header.millimeters.width() > 0 && header.device.width() > 0
                               ? header.device.width() / (header.millimeters.width() * 100.0)
                               : 96.0 / 2540.0;
        // For example, a device 1920 pixels wide that is 508 mm wide gives 1920 / 50800 = 0.0378
        // pixels per 0.01 mm, or 3.78 pixels per mm. Missing or non-positive sizes fall back to 96
        // dpi.
        const double pxY = header.millimeters.height() > 0 && header.device.height() > 0
                               ? header.device.height() / (header.millimeters.height() * 100.0)
                               : 96.0 / 2540.0;
        pixelsPerMm_ = QSizeF(pxX * 100.0, pxY * 100.0);
        QRectF frame(header.frame.left() * pxX, header.frame.top() * pxY,
                     header.frame.width() * pxX, header.frame.height() * pxY);
        // A frame with no area falls back to the bounds. The bounds are inclusive, so one pixel is
        // added on each axis: bounds 0..99 give a width of 100.
        if (!(frame.width() > 0 && frame.height() > 0)) {
            frame = header.bounds.normalized();
            frame.setRight(frame.right() + 1);
            frame.setBottom(frame.bottom() + 1);
        }
        // When neither the frame nor the bounds has an area, the device is mapped one to one onto
        // the target's size.
        if (!(frame.width() > 0 && frame.height() > 0))
            frame = QRectF(QPointF(0, 0), target.size());
        // QTransform applies the last call first. A device point therefore loses the frame's
        // corner, is scaled, and is then moved to the target. With frame (10, 20, 200×100) and
        // target (0, 0, 400×300), (10, 20) maps to (0, 0) and (210, 120) maps to (400, 300).
        deviceToTarget_.translate(target.left(), target.top());
        deviceToTarget_.scale(target.width() / frame.width(), target.height() / frame.height());
        deviceToTarget_.translate(-frame.left(), -frame.top());
    }

    bool play(const QByteArray& data);
    bool emfPlusOnly() const { return emfPlusOnly_; }

protected:
    // Composes the world transform, then the page mapping, then deviceToTarget_. Qt multiplies row
    // vectors, so s.world acts first. The page mapping removes the window origin, scales, and adds
    // the viewport origin. Map mode 1 and unknown modes keep a scale of 1, and the metric modes
    // turn y upwards.
    QTransform pageTransform() const override {
        // dc() is not const, hence the cast; only reads follow.
        const DcState& s = const_cast<EmfPlayer*>(this)->dc();
        double sx = 1;
        double sy = 1;
        switch (s.mapMode) {
            case 2:  // 0.1 mm, y up
                // At 3.78 pixels per mm, one 0.1 mm unit is 0.378 pixels across and −0.378 pixels
                // down.
                sx = pixelsPerMm_.width() / 10;
                sy = -pixelsPerMm_.height() / 10;
                break;
            case 3:  // 0.01 mm
                sx = pixelsPerMm_.width() / 100;
                sy = -pixelsPerMm_.height() / 100;
                break;
            case 4:  // 0.01 inch
                sx = pixelsPerMm_.width() * 0.254;
                sy = -pixelsPerMm_.height() * 0.254;
                break;
            case 5:  // 0.001 inch
                sx = pixelsPerMm_.width() * 0.0254;
                sy = -pixelsPerMm_.height() * 0.0254;
                break;
            case 6:  // twips
                sx = pixelsPerMm_.width() * 25.4 / 1440;
                sy = -pixelsPerMm_.height() * 25.4 / 1440;
                break;
            case 7:  // isotropic: the smaller scale both ways
            case 8:
                // A zero window extent leaves the scale at 1 instead of dividing by zero.
                sx = s.windowExt.width() != 0 ? s.viewportExt.width() / s.windowExt.width() : 1;
                sy = s.windowExt.height() != 0 ? s.viewportExt.height() / s.windowExt.height() : 1;
                // For example, a viewport of 200×100 over a window of 100×−100 gives sx 2 and sy
                // −1. Isotropic mode then uses 1 both ways and keeps the signs, giving 1 and −1.
                if (s.mapMode == 7) {
                    const double m = std::min(std::abs(sx), std::abs(sy));
                    sx = sx < 0 ? -m : m;
                    sy = sy < 0 ? -m : m;
                }
                break;
            default:
                break;
        }
        QTransform page;
        page.translate(s.viewportOrg.x(), s.viewportOrg.y());
        page.scale(sx, sy);
        page.translate(-s.windowOrg.x(), -s.windowOrg.y());
        return s.world * page * deviceToTarget_;
    }

private:
    void record(quint32 type, const Rec& r);
    void textRecord(const Rec& r, bool wide);
    void bitmapRecord(quint32 type, const Rec& r);
    QImage recordDib(const Rec& r, qsizetype offBmiAt);
    void polyRecord(quint32 type, const Rec& r);

    // EMF+ (metafile_emf.cpp, below): drawn only where no GDI records draw the same.
    struct PlusObject {
        int type = 0;  // 1 brush, 2 pen, 5 image, 6 font
        QColor color = Qt::black;
        double width = 1;
        QImage image;
        QString family;
        double emSize = 12;
        int unit = 3;
        int style = 0;
    };
    void emfPlus(const Rec& r);
    void plusRecord(quint16 type, quint16 flags, const Rec& data);
    void plusObject(quint16 flags, const Rec& data);
    QTransform plusTransform() const;
    double unitPixels(int unit) const;
    QColor plusColor(bool direct, quint32 value) const;
    QPolygonF plusPoints(const Rec& data, qsizetype at, quint32 count, bool compressed) const;

    Limits limits_;
    QSizeF pixelsPerMm_;
    QTransform deviceToTarget_;
    bool emfPlusOnly_ = false;
    bool sawEmfPlus_ = false;
    // The table has 64 slots; every index into it is either masked with 63 or checked to be below
    // 64.
    PlusObject plusObjects_[64];
    QTransform plusWorld_;
    int plusPageUnit_ = 2;  // pixels
    double plusPageScale_ = 1;
    double plusDpi_ = 96;
    std::vector<QTransform> plusSaved_;
};

// Pixels per page or font unit at the EMF+ header's dpi. At 96 dpi a point is 1.333 pixels and a
// millimetre is 3.78 pixels.
double EmfPlayer::unitPixels(int unit) const {
    switch (unit) {
        case 3:  // point
            return plusDpi_ / 72.0;
        case 4:  // inch
            return plusDpi_;
        case 5:  // document: 1/300 inch
            return plusDpi_ / 300.0;
        case 6:  // millimetre
            return plusDpi_ / 25.4;
        default:  // world, display, pixel
            return 1.0;
    }
}

QTransform EmfPlayer::plusTransform() const {
    // The page unit and scale give one uniform factor between the EMF+ world transform and the
    // device. With millimetres at scale 1 and 96 dpi that factor is 3.78.
    const double page = unitPixels(plusPageUnit_) * plusPageScale_;
    return plusWorld_ * QTransform::fromScale(page, page) * deviceToTarget_;
}

QColor EmfPlayer::plusColor(bool direct, quint32 value) const {
    if (direct)
        return QColor::fromRgba(value);
    // A direct value is taken as ARGB. Otherwise it names an object slot, and only a brush there
    // gives a colour; a larger index, or any other object, gives black.
    return value < 64 && plusObjects_[value].type == 1 ? plusObjects_[value].color : Qt::black;
}

// Reads 16-bit pairs when compressed and float pairs otherwise. Reads beyond the record give zero,
// so callers check the record's length for count points first.
QPolygonF EmfPlayer::plusPoints(const Rec& data, qsizetype at, quint32 count,
                                bool compressed) const {
    QPolygonF points;
    for (quint32 k = 0; k < count; ++k) {
        if (compressed)
            points << QPointF(data.s16(at + 4 * k), data.s16(at + 4 * k + 2));
        else
            points << QPointF(data.f(at + 8 * k), data.f(at + 8 * k + 4));
    }
    return points;
}

void EmfPlayer::emfPlus(const Rec& r) {
    // GDICOMMENT: size of the data, "EMF+", then EMF+ records of 12-byte headers.
    const qint64 end = std::min<qint64>(12 + qint64(r.u(8)), r.size());
    for (qint64 at = 16; at + 12 <= end;) {
        const quint32 head = r.u(qsizetype(at));
        const quint32 size = r.u(qsizetype(at + 4));
        const quint32 dataSize = r.u(qsizetype(at + 8));
        // The size is tested for at least 12 before size − 12 is used, so that subtraction cannot
        // wrap. A damaged EMF+ record ends the rest of this comment and is skipped.
        if (size < 12 || qint64(size) > end - at || dataSize > size - 12) {
            skipRecord();
            return;
        }
        const auto bytes = r.bytes(quint32(at + 12), dataSize);
        // The size checks above already keep the data inside end, so this return is not expected
        // to be taken.
        if (!bytes)
            return;
        const auto type = quint16(head & 0xFFFF);
        const auto flags = quint16(head >> 16);
        // Only the first EMF+ header sets the mode and the dpi; a dpi outside 1 to 9999 is
        // ignored. EMF+ records that come before any header leave emfPlusOnly_ false, so they are
        // not drawn.
        if (type == 0x4001) {  // header: "dual" when GDI records draw the same picture
            if (!sawEmfPlus_) {
                emfPlusOnly_ = (flags & 1) == 0;
                const Rec h(bytes->constData(), bytes->size());
                if (h.has(16) && h.u(8) > 0 && h.u(8) < 10000)
                    plusDpi_ = h.u(8);
            }
            sawEmfPlus_ = true;
        } else if (emfPlusOnly_) {
            plusRecord(type, flags, Rec(bytes->constData(), bytes->size()));
        }
        // A size of at least 12 was checked above, so the loop always moves forward.
        at += size;
    }
}

// The flags carry the object id in the low byte, the object type in bits 8 to 14, and a
// continuation mark in bit 15. An accepted id always replaces its slot, even when the data gave
// nothing usable.
void EmfPlayer::plusObject(quint16 flags, const Rec& d) {
    const int id = flags & 0xFF;
    const int kind = (flags >> 8) & 0x7F;
    if (id >= 64 || (flags & 0x8000))
        return;  // continued objects (larger than one record) are not kept
    PlusObject o;
    o.type = kind;
    switch (kind) {
        case 1:  // brush: version, type (0 solid), colour
            // Only a solid brush (type 0) gives its colour; any other brush type is drawn gray.
            o.color = d.u(4) == 0 ? QColor::fromRgba(d.u(8)) : QColor(Qt::gray);
            break;
        case 2: {  // pen: version, type, flags, unit, width, optional data, brush
            // The brush comes after the optional pen fields, so the walk adds one size for each
            // flag bit set. Bits 0 to 7 have fixed sizes. Bits 8 to 12 hold a count followed by
            // items of 1 byte (bits 11 and 12) or 4 bytes, with the count capped at 1 << 20. For
            // example, flags with bit 0 and with bit 10 counting 2 give at = 20 + 24 + 4 + 8 = 56,
            // a brush type at 60 and a colour at 64.
            const quint32 penFlags = d.u(8);
            // The width in its own unit is turned into pixels; a width that is not finite, is
            // negative, or is above 1e6 becomes 1.
            o.width = d.f(16) * unitPixels(int(d.u(12)));
            if (!std::isfinite(o.width) || o.width < 0 || o.width > 1e6)
                o.width = 1;
            qsizetype at = 20;
            const int fixed[] = {24, 4, 4, 4, 4, 4, 4, 4};  // transform ... dash offset
            for (int bit = 0; bit < 8; ++bit) {
                if (penFlags & (1u << bit))
                    at += fixed[bit];
            }
            for (int bit = 8; bit <= 12; ++bit) {
                if (!(penFlags & (1u << bit)))
                    continue;
                if (bit == 9) {
                    at += 4;  // alignment
                } else {
                    const quint32 n = d.u(at);
                    at += 4 + qsizetype(std::min<quint32>(n, 1u << 20)) *
                                  (bit == 11 || bit == 12 ? 1 : 4);
                }
            }
            o.color = d.u(at + 4) == 0 ? QColor::fromRgba(d.u(at + 8)) : QColor(Qt::black);
            break;
        }
        case 5: {  // image: version, type (1 bitmap), width, height, stride, format, kind, data
            if (d.u(4) != 1)
                break;
            const qint32 w = d.i(8), h = d.i(12), stride = d.i(16);
            const quint32 format = d.u(20);
            // The declared pixels are charged against the bitmap budget first; when
            // takeBitmapPixels() refuses, the slot keeps a null image.
            if (w <= 0 || h <= 0 || !takeBitmapPixels(qint64(w) * h))
                break;
            // A stored PNG, JPEG, GIF or BMP is kept only if its decoded size is no larger than
            // the declared width times height, which is what the budget was charged for.
            if (d.u(24) == 1) {  // compressed: PNG, JPEG, GIF, BMP as stored
                const auto bytes = d.bytes(28, quint32(d.size() - 28));
                if (bytes) {
                    const QImage image = QImage::fromData(*bytes);
                    if (!image.isNull() && qint64(image.width()) * image.height() <= qint64(w) * h)
                        o.image = image;
                }
            } else if ((format == 0x26200A || format == 0x22009 || format == 0x21808) &&
                       stride > 0 && qint64(stride) * h <= d.size() - 28 &&
                       stride >= w * (format == 0x21808 ? 3 : 4)) {
                // The conditions above make stride × h bytes present from offset 28, so the
                // optional always holds a value here.
                const QByteArray pixels = *d.bytes(28, quint32(qint64(stride) * h));
                const QImage view(reinterpret_cast<const uchar*>(pixels.constData()), w, h, stride,
                                  format == 0x26200A  ? QImage::Format_ARGB32
                                  : format == 0x22009 ? QImage::Format_RGB32
                                                      : QImage::Format_BGR888);
                // view only borrows the bytes of pixels, which go away at the end of this block,
                // so the slot keeps a deep copy.
                o.image = view.copy();
            }
            break;
        }
        case 6: {  // font: version, em size, unit, style, reserved, length, family
            // An em size that is not finite, is not positive, or is above 1e5 falls back to 12.
            o.emSize = d.f(4);
            if (!std::isfinite(o.emSize) || o.emSize <= 0 || o.emSize > 1e5)
                o.emSize = 12;
            o.unit = int(d.u(8));
            o.style = d.i(12);
            // At most 64 UTF-16 units of the family name are read, and the loop stops at the end
            // of the record.
            const quint32 length = std::min<quint32>(d.u(20), 64);
            for (quint32 k = 0; k < length && d.has(24 + 2 * qint64(k) + 2); ++k)
                o.family += QChar(char16_t(quint16(d.s16(qsizetype(24 + 2 * k)))));
            break;
        }
        default:
            break;
    }
    plusObjects_[id] = std::move(o);
}

void EmfPlayer::plusRecord(quint16 type, quint16 flags, const Rec& d) {
    // Many records share these flag bits. Bit 15 makes the first field a colour instead of a brush
    // id, and bit 14 selects 16-bit coordinates, 4 bytes a point instead of 8.
    const bool direct = flags & 0x8000;      // a colour instead of a brush object
    const bool compressed = flags & 0x4000;  // 16-bit coordinates
    // Reads count rectangles as x, y, width and height: 16-bit values 8 bytes a rectangle when
    // compressed, otherwise floats 16 bytes a rectangle.
    const auto rects = [&](qsizetype at, quint32 count) {
        QPainterPath path;
        for (quint32 k = 0; k < count; ++k) {
            if (compressed)
                path.addRect(d.s16(at + 8 * k), d.s16(at + 8 * k + 2), d.s16(at + 8 * k + 4),
                             d.s16(at + 8 * k + 6));
            else
                path.addRect(d.f(at + 16 * k), d.f(at + 16 * k + 4), d.f(at + 16 * k + 8),
                             d.f(at + 16 * k + 12));
        }
        return path;
    };
    // The pen id is masked to the 64-slot table. A slot that holds no pen draws a 1-pixel black
    // line. Widths of 1 or less stay cosmetic, so scaling never thickens or hides them.
    const auto penOf = [&](int id) {
        const PlusObject& p = plusObjects_[id & 63];
        QPen pen(p.type == 2 ? p.color : QColor(Qt::black));
        pen.setWidthF(p.type == 2 ? p.width : 1);
        pen.setCosmetic(p.type != 2 || p.width <= 1);
        return pen;
    };
    const qint64 pointSize = compressed ? 4 : 8;
    switch (type) {
        case 0x4008:
            plusObject(flags, d);
            break;
        case 0x400A: {  // FILLRECTS: brush, count, rectangles
            const quint32 count = d.u(4);
            // count is bounded before it is multiplied, so the length check cannot overflow.
            // Compressed, three rectangles need 8 + 3 × 8 = 32 bytes.
            if (count > quint32(limits_.maxPolyPoints) || !d.has(8 + qint64(count) * pointSize * 2))
                return skipRecord();
            drawPlus(plusTransform(), rects(8, count), plusColor(direct, d.u(0)), Qt::NoPen);
            break;
        }
        case 0x400B: {  // DRAWRECTS: count, rectangles
            const quint32 count = d.u(0);
            if (count > quint32(limits_.maxPolyPoints) || !d.has(4 + qint64(count) * pointSize * 2))
                return skipRecord();
            drawPlus(plusTransform(), rects(4, count), Qt::NoBrush, penOf(flags));
            break;
        }
        case 0x400C:    // FILLPOLYGON: brush, count, points
        case 0x400D: {  // DRAWLINES: count, points
            const qsizetype at = type == 0x400C ? 8 : 4;
            const quint32 count = d.u(at - 4);
            // count sits just before the points: at offset 4 for FILLPOLYGON (after the brush) and
            // at 0 for DRAWLINES.
            if (count > quint32(limits_.maxPolyPoints) || !d.has(at + qint64(count) * pointSize))
                return skipRecord();
            QPainterPath path;
            const QPolygonF points = plusPoints(d, at, count, compressed);
            // Flag bit 13 closes the drawn line; a filled polygon is always closed.
            if (type == 0x400C || (flags & 0x2000)) {
                path.addPolygon(points);
                path.closeSubpath();
            } else {
                path.addPolygon(points);
            }
            if (type == 0x400C)
                drawPlus(plusTransform(), path, plusColor(direct, d.u(0)), Qt::NoPen);
            else
                drawPlus(plusTransform(), path, Qt::NoBrush, penOf(flags));
            break;
        }
        case 0x400E:    // FILLELLIPSE: brush, rectangle
        case 0x400F: {  // DRAWELLIPSE: rectangle
            const qsizetype at = type == 0x400E ? 4 : 0;
            if (!d.has(at + pointSize * 2))
                return skipRecord();
            QPainterPath path;
            // The ellipse is inscribed in the bounding rectangle of one rectangle, so a negative
            // width or height still gives a proper ellipse.
            path.addEllipse(rects(at, 1).boundingRect());
            if (type == 0x400E)
                drawPlus(plusTransform(), path, plusColor(direct, d.u(0)), Qt::NoPen);
            else
                drawPlus(plusTransform(), path, Qt::NoBrush, penOf(flags));
            break;
        }
        case 0x401A:    // DRAWIMAGE: attributes, source unit, source rectangle, destination
        case 0x401B: {  // DRAWIMAGEPOINTS: ..., count (3), upper left, upper right, lower left
            // The image object's id is in the low six bits of the flags; a slot that holds no
            // decoded image skips the record.
            const PlusObject& image = plusObjects_[flags & 63];
            if (image.type != 5 || image.image.isNull())
                return skipRecord();
            const QRectF source(d.f(8), d.f(12), d.f(16), d.f(20));
            QRectF dest;
            if (type == 0x401A) {
                dest = rects(24, 1).boundingRect();
            } else {
                if (d.u(24) < 3 || !d.has(28 + 3 * pointSize))
                    return skipRecord();
                const QPolygonF p = plusPoints(d, 28, 3, compressed);
                // The destination is taken from the upper-left point, the x of the upper-right
                // point and the y of the lower-left point, so any rotation or skew among the three
                // points is not drawn.
                dest = QRectF(p[0], QPointF(p[1].x(), p[2].y()));
            }
            imagePlus(plusTransform(), dest, image.image, source);
            break;
        }
        case 0x401C: {  // DRAWSTRING: brush, format, length, layout rectangle, text
            const quint32 length = d.u(8);
            if (length > quint32(limits_.maxTextChars) || !d.has(28 + 2 * qint64(length)))
                return skipRecord();
            QString text;
            for (quint32 k = 0; k < length; ++k)
                text += QChar(char16_t(quint16(d.s16(qsizetype(28 + 2 * k)))));
            // The font object's id is in the flags; without a font object the text uses Arial at
            // 12.
            const PlusObject& f = plusObjects_[flags & 63];
            QFont font(f.type == 6 && !f.family.isEmpty() ? f.family : QStringLiteral("Arial"));
            font.setBold(f.style & 1);
            font.setItalic(f.style & 2);
            font.setUnderline(f.style & 4);
            font.setStrikeOut(f.style & 8);
            // The em size in world units; the page transform scales it with the rest.
            const double em = f.type == 6 ? f.emSize * unitPixels(f.unit) /
                                                (unitPixels(plusPageUnit_) * plusPageScale_)
                                          : 12;
            textPlus(plusTransform(), QRectF(d.f(12), d.f(16), d.f(20), d.f(24)), text, font,
                     std::isfinite(em) ? em : 12, plusColor(direct, d.u(0)));
            break;
        }
        case 0x4025:  // SAVE
            // Only the EMF+ world transform is saved. Saves beyond maxSavedStates are dropped, so
            // a later restore pops an older state, and a restore with nothing saved does nothing.
            if (plusSaved_.size() < std::size_t(limits_.maxSavedStates))
                plusSaved_.push_back(plusWorld_);
            break;
        case 0x4026:  // RESTORE
            if (!plusSaved_.empty()) {
                plusWorld_ = plusSaved_.back();
                plusSaved_.pop_back();
            }
            break;
        case 0x402A:    // SETWORLDTRANSFORM
        case 0x402C: {  // MULTIPLYWORLDTRANSFORM (flag 0x2000: after the current one)
            const double m[6] = {d.f(0), d.f(4), d.f(8), d.f(12), d.f(16), d.f(20)};
            // The six floats were read before the length check; a short record reads zeros, and
            // has(24) then skips it before anything is used.
            if (!d.has(24) || !std::all_of(std::begin(m), std::end(m), finite))
                return skipRecord();
            const QTransform x(m[0], m[1], m[2], m[3], m[4], m[5]);
            if (type == 0x402A)
                plusWorld_ = x;
            else
                plusWorld_ = (flags & 0x2000) ? plusWorld_ * x : x * plusWorld_;
            break;
        }
        case 0x402B:  // RESETWORLDTRANSFORM
            plusWorld_ = QTransform();
            break;
        case 0x402D:    // TRANSLATEWORLDTRANSFORM
        case 0x402E: {  // SCALEWORLDTRANSFORM
            const double a = d.f(0), b = d.f(4);
            if (!finite(a) || !finite(b))
                return skipRecord();
            const QTransform x =
                type == 0x402D ? QTransform::fromTranslate(a, b) : QTransform::fromScale(a, b);
            plusWorld_ = (flags & 0x2000) ? plusWorld_ * x : x * plusWorld_;
            break;
        }
        case 0x4030: {  // SETPAGETRANSFORM: unit in the flags, scale
            const double scale = d.f(0);
            // The unit is the low byte of the flags. A scale that is not finite or not positive
            // leaves both the unit and the scale unchanged.
            if (finite(scale) && scale > 0) {
                plusPageUnit_ = flags & 0xFF;
                plusPageScale_ = scale;
            }
            break;
        }
        default:
            skipRecord();
            break;
    }
}

// A bitmap record gives four fields from offBmiAt: the info header's offset and size, then the
// bits' offset and size. Header and bits are joined, so the pixels start at cbBmi: offBmi 100,
// cbBmi 40, offBits 140 and cbBits 400 give a 440-byte DIB with pixels at 40. A record with no
// info header yields a null image without being skipped.
QImage EmfPlayer::recordDib(const Rec& r, qsizetype offBmiAt) {
    const quint32 offBmi = r.u(offBmiAt);
    const quint32 cbBmi = r.u(offBmiAt + 4);
    const quint32 offBits = r.u(offBmiAt + 8);
    const quint32 cbBits = r.u(offBmiAt + 12);
    if (cbBmi == 0)
        return {};
    const auto bmi = r.bytes(offBmi, cbBmi);
    const auto bits = r.bytes(offBits, cbBits);
    if (!bmi || !bits) {
        skipRecord();
        return {};
    }
    return dib(*bmi + *bits, qsizetype(cbBmi));
}

void EmfPlayer::polyRecord(quint32 type, const Rec& r) {
    // The 16-bit records take 4 bytes a point; base then selects the drawing by the number of the
    // 32-bit record.
    const bool sixteen = type >= 85 && type <= 92;
    const qsizetype pointSize = sixteen ? 4 : 8;
    const quint32 base = sixteen ? type - 82 : type;  // the 32-bit record of the same kind
    if (base == 7 || base == 8) {                     // POLYPOLYLINE, POLYPOLYGON
        const quint32 polys = r.u(24);
        const quint32 total = r.u(28);
        // Both counts are bounded before the length check, so the products cannot overflow. Two
        // 32-bit shapes of 3 and 4 points need 32 + 8 + 56 = 96 bytes, and the second shape starts
        // at 40 + 24 = 64.
        if (polys > quint32(limits_.maxPolyPoints) || total > quint32(limits_.maxPolyPoints) ||
            !r.has(32 + qint64(polys) * 4 + qint64(total) * pointSize)) {
            skipRecord();
            return;
        }
        std::vector<QPolygonF> shapes;
        qint64 used = 0;
        qsizetype at = 32 + qsizetype(polys) * 4;
        for (quint32 k = 0; k < polys; ++k) {
            const quint32 n = r.u(32 + 4 * k);
            // A per-shape count that would pass the declared total skips the whole record, so no
            // point is read beyond what the length check covered.
            if (used + n > total) {
                skipRecord();
                return;
            }
            shapes.push_back(r.points(at, n, sixteen));
            at += qsizetype(n) * pointSize;
            used += n;
        }
        if (base == 8)
            polyPolygon(shapes);
        else
            polyPolyline(shapes);
        return;
    }
    // A single shape has its count at 24, after the bounds, and its points from 28.
    const quint32 n = r.u(24);
    if (n > quint32(limits_.maxPolyPoints) || !r.has(28 + qint64(n) * pointSize)) {
        skipRecord();
        return;
    }
    const QPolygonF points = r.points(28, n, sixteen);
    switch (base) {
        case 2:  // POLYBEZIER
            polyBezier(points, false);
            break;
        case 3:  // POLYGON
            polygon(points);
            break;
        case 4:  // POLYLINE
            polyline(points, false);
            break;
        case 5:  // POLYBEZIERTO
            polyBezier(points, true);
            break;
        case 6:  // POLYLINETO
            polyline(points, true);
            break;
        default:
            skipRecord();
    }
}

void EmfPlayer::textRecord(const Rec& r, bool wide) {
    // Every fixed field read below lies inside the first 76 bytes: the reference point at 36,
    // count 44, string offset 48, options 52, rectangle 56 and advances offset 72.
    if (!r.has(76)) {
        skipRecord();
        return;
    }
    const QPointF reference = r.point(36);
    const quint32 chars = r.u(44);
    const quint32 offString = r.u(48);
    const quint32 options = r.u(52);
    const QRectF rect = r.box(56);
    const quint32 offDx = r.u(72);
    if (chars > quint32(limits_.maxTextChars)) {
        skipRecord();
        return;
    }
    // chars is bounded by maxTextChars, so doubling it stays small, and bytes() refuses a string
    // that is not wholly inside the record.
    const auto bytes = r.bytes(offString, chars * (wide ? 2 : 1));
    if (!bytes) {
        skipRecord();
        return;
    }
    QString string;
    if (wide) {
        string.resize(qsizetype(chars));
        for (quint32 k = 0; k < chars; ++k) {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes->constData() + 2 * k);
            string[qsizetype(k)] = QChar(char16_t(p[0] | p[1] << 8));
        }
        // Wide strings are assembled from 16-bit units and go through mapWide(); 8-bit strings go
        // through decodeBytes().
        string = mapWide(string);
    } else {
        string = decodeBytes(*bytes);
    }
    std::vector<double> dx;
    const quint32 step = (options & 0x2000) ? 8 : 4;  // ETO_PDY: x and y advances
    // With option 0x2000 each entry holds an x and a y advance, and only the x is taken. An
    // advances array that does not fit in the record is dropped whole, and the text is drawn
    // without it.
    if (offDx != 0 && r.bytes(offDx, chars * step)) {
        for (quint32 k = 0; k < chars; ++k) dx.push_back(r.i(qsizetype(offDx + k * step)));
    }
    // A rectangle with a zero width or height is never passed on, even when options 0x0002 or
    // 0x0004 ask for it.
    const bool hasRect = rect.width() != 0 && rect.height() != 0;
    text(reference, string, dx,
         (options & 0x0002) && hasRect ? std::optional<QRectF>(rect) : std::nullopt,
         (options & 0x0004) && hasRect ? std::optional<QRectF>(rect) : std::nullopt);
}

void EmfPlayer::bitmapRecord(quint32 type, const Rec& r) {
    switch (type) {
        // Every blt record keeps the destination x, y, width and height at 24 to 36, the source
        // origin at 44 and 48, and its bitmap fields from 84.
        case 76: {  // BITBLT: bounds, x, y, cx, cy, rop, xSrc, ySrc, xform, bk, usage, bmi...
            if (!r.has(100)) {
                skipRecord();
                return;
            }
            const QRectF dest(r.i(24), r.i(28), r.i(32), r.i(36));
            const quint32 rop = r.u(40);
            const QImage image = recordDib(r, 84);
            // BITBLT draws without stretching, so the source takes the destination's width and
            // height.
            bitmap(dest, image, QRectF(r.i(44), r.i(48), r.i(32), r.i(36)), rop);
            return;
        }
        case 77:     // STRETCHBLT: as BITBLT, then cxSrc, cySrc
        case 114:    // ALPHABLEND: the same layout, the blend function in place of the rop
        case 116: {  // TRANSPARENTBLT: the same, a transparent colour in place of the rop
            if (!r.has(108)) {
                skipRecord();
                return;
            }
            const QRectF dest(r.i(24), r.i(28), r.i(32), r.i(36));
            // ALPHABLEND and TRANSPARENTBLT carry no raster operation, so both are drawn as a
            // plain copy.
            const quint32 rop = type == 77 ? r.u(40) : kSrcCopy;
            QImage image = recordDib(r, 84);
            if (type == 116 && !image.isNull()) {
                const QColor key = colorRef(r.u(40));
                image = image.convertToFormat(QImage::Format_ARGB32);
                for (int y = 0; y < image.height(); ++y) {
                    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                    for (int x = 0; x < image.width(); ++x) {
                        // Pixels whose RGB equals the key become fully transparent; alpha is
                        // ignored in the comparison.
                        if ((line[x] & 0xFFFFFF) == (key.rgb() & 0xFFFFFF))
                            line[x] = 0;
                    }
                }
            }
            // Only STRETCHBLT and the records like it store the source width and height, at 100
            // and 104.
            bitmap(dest, image, QRectF(r.i(44), r.i(48), r.i(100), r.i(104)), rop);
            return;
        }
        case 78: {  // MASKBLT: drawn without its mask
            if (!r.has(128)) {
                skipRecord();
                return;
            }
            const QRectF dest(r.i(24), r.i(28), r.i(32), r.i(36));
            const QImage image = recordDib(r, 84);
            bitmap(dest, image, QRectF(r.i(44), r.i(48), r.i(32), r.i(36)), kSrcCopy);
            return;
        }
        case 80: {  // SETDIBITSTODEVICE: bounds, xDest, yDest, xSrc, ySrc, cx, cy, bmi...
            if (!r.has(76)) {
                skipRecord();
                return;
            }
            const QImage image = recordDib(r, 48);
            // A record without a bitmap draws nothing, and it is not counted as skipped.
            if (image.isNull())
                return;
            // The source y counts from the bottom row, so it is flipped: a 100-row image with ySrc
            // 10 and cy 30 gives a source top of 100 − 10 − 30 = 60.
            const double cy = r.i(44);
            bitmap(QRectF(r.i(24), r.i(28), r.i(40), cy), image,
                   QRectF(r.i(32), image.height() - r.i(36) - cy, r.i(40), cy), kSrcCopy);
            return;
        }
        case 81: {  // STRETCHDIBITS: bounds, xDest, yDest, xSrc, ySrc, cxSrc, cySrc, bmi...,
                    // usage, rop, cxDest, cyDest
            if (!r.has(80)) {
                skipRecord();
                return;
            }
            const QImage image = recordDib(r, 48);
            const quint32 rop = r.u(68);
            const QRectF dest(r.i(24), r.i(28), r.i(72), r.i(76));
            // A record without a bitmap still reaches bitmap(), with an empty source, so that call
            // decides what its raster operation draws.
            if (image.isNull()) {
                bitmap(dest, image, {}, rop);
                return;
            }
            // The source's y counts from the bitmap's bottom row.
            const double cy = r.i(44);
            bitmap(dest, image, QRectF(r.i(32), image.height() - r.i(36) - cy, r.i(40), cy), rop);
            return;
        }
        default:
            skipRecord();
    }
}

void EmfPlayer::record(quint32 type, const Rec& r) {
    // s is the current DC state. Records that change the mapping call stateChanged() after
    // altering it.
    DcState& s = dc();
    switch (type) {
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 85:
        case 86:
        case 87:
        case 88:
        case 89:
        case 90:
        case 91:
            polyRecord(type, r);
            break;
        case 9:  // SETWINDOWEXTEX
            // A zero extent is ignored and the previous extent stays.
            if (r.i(8) != 0 && r.i(12) != 0) {
                s.windowExt = QSizeF(r.i(8), r.i(12));
                stateChanged();
            }
            break;
        case 10:  // SETWINDOWORGEX
            s.windowOrg = r.point(8);
            stateChanged();
            break;
        case 11:  // SETVIEWPORTEXTEX
            if (r.i(8) != 0 && r.i(12) != 0) {
                s.viewportExt = QSizeF(r.i(8), r.i(12));
                stateChanged();
            }
            break;
        case 12:  // SETVIEWPORTORGEX
            s.viewportOrg = r.point(8);
            stateChanged();
            break;
        case 31:    // SCALEVIEWPORTEXTEX
        case 32: {  // SCALEWINDOWEXTEX: xNum, xDenom, yNum, yDenom
            // For example, an extent of 1000×500 scaled by 1/2 and 3/1 becomes 500×1500. Any zero
            // numerator or denominator leaves the extent unchanged.
            const qint32 xn = r.i(8), xd = r.i(12), yn = r.i(16), yd = r.i(20);
            if (xn == 0 || xd == 0 || yn == 0 || yd == 0)
                break;
            QSizeF& ext = type == 31 ? s.viewportExt : s.windowExt;
            ext = QSizeF(ext.width() * xn / xd, ext.height() * yn / yd);
            stateChanged();
            break;
        }
        case 14:  // EOF
            break;
        case 15:  // SETPIXELV
            setPixel(r.point(8), colorRef(r.u(16)));
            break;
        case 17:  // SETMAPMODE
            s.mapMode = int(r.u(8));
            stateChanged();
            break;
        case 18:  // SETBKMODE
            // Mode 2 is the opaque background; any other value draws transparently.
            s.opaqueBackground = r.u(8) == 2;
            break;
        case 19:  // SETPOLYFILLMODE
            // Mode 2 selects winding; any other value selects odd-even.
            s.fillRule = r.u(8) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
            break;
        case 22:  // SETTEXTALIGN
            s.textAlign = int(r.u(8));
            break;
        case 24:  // SETTEXTCOLOR
            s.textColor = colorRef(r.u(8));
            break;
        case 25:  // SETBKCOLOR
            s.bkColor = colorRef(r.u(8));
            break;
        case 27:  // MOVETOEX
            moveTo(r.point(8));
            break;
        case 54:  // LINETO
            lineTo(r.point(8));
            break;
        case 29:  // EXCLUDECLIPRECT
            excludeClip(r.box(8));
            break;
        case 30:  // INTERSECTCLIPRECT
            intersectClip(r.box(8));
            break;
        case 75: {  // EXTSELECTCLIPRGN: size, mode, region data in device pixels
            const quint32 cb = r.u(8);
            const int mode = int(r.u(12));
            // An empty region resets the clip only for mode 5; with any other mode the record does
            // nothing.
            if (cb == 0) {
                if (mode == 5)
                    resetClip();
                break;
            }
            const quint32 count = r.u(16 + 8);
            // The region data has a 32-byte header with the rectangle count at offset 8, so the
            // count is at 24 and the rectangles start at 48. Each rectangle takes 16 bytes, so a
            // 64-byte region holds at most two. The loop's cap of 10000 bounds the work again.
            if (cb < 32 || !r.has(16 + qint64(cb)) || qint64(count) * 16 > qint64(cb) - 32) {
                skipRecord();
                break;
            }
            QPainterPath region;
            for (quint32 k = 0; k < count && k < 10000; ++k)
                region.addRect(r.box(48 + 16 * qsizetype(k)));
            // The rectangles are already in device pixels, so only the device-to-target mapping
            // applies, not the page or world transform.
            setClipPath(deviceToTarget_.map(region), mode, false);
            break;
        }
        case 33:  // SAVEDC
            saveDc();
            break;
        case 34:  // RESTOREDC
            // The index is passed signed, exactly as stored.
            restoreDc(r.i(8));
            break;
        case 35:    // SETWORLDTRANSFORM
        case 36: {  // MODIFYWORLDTRANSFORM
            const double m[6] = {r.f(8), r.f(12), r.f(16), r.f(20), r.f(24), r.f(28)};
            if (!std::all_of(std::begin(m), std::end(m), finite)) {
                skipRecord();
                break;
            }
            const QTransform x(m[0], m[1], m[2], m[3], m[4], m[5]);
            // SETWORLDTRANSFORM is handled as mode 4, a plain replace. Mode 2 multiplies x in
            // first, so it acts before the current world transform; mode 3 acts after it. Any
            // other mode leaves the world transform unchanged, though stateChanged() still runs.
            const quint32 mode = type == 35 ? 4 : r.u(32);
            if (mode == 1)
                s.world = QTransform();
            else if (mode == 2)
                s.world = x * s.world;
            else if (mode == 3)
                s.world = s.world * x;
            else if (mode == 4)
                s.world = x;
            stateChanged();
            break;
        }
        case 37:  // SELECTOBJECT
            selectObject(r.u(8));
            break;
        case 40:  // DELETEOBJECT
            deleteObject(r.u(8));
            break;
        case 38: {  // CREATEPEN: index, style, width (x, y), colour
            GdiObject o;
            o.type = GdiObject::Type::Pen;
            o.pen.style = int(r.u(12));
            o.pen.width = r.i(16);
            o.pen.color = colorRef(r.u(24));
            // The object index is clamped to the int range before it reaches the object table.
            createObject(int(std::min<quint32>(r.u(8), 0x7FFFFFFF)), o);
            break;
        }
        case 95: {  // EXTCREATEPEN: index, bitmap offsets, style, width, brush style, colour
            GdiObject o;
            o.type = GdiObject::Type::Pen;
            o.pen.style = int(r.u(28));
            // A width above the int range is read as 0.
            o.pen.width = r.u(32) > 0x7FFFFFFF ? 0 : r.u(32);
            o.pen.color = colorRef(r.u(40));
            if (r.u(36) == 1)  // a null brush draws no line
                o.pen.style = 5;
            createObject(int(std::min<quint32>(r.u(8), 0x7FFFFFFF)), o);
            break;
        }
        case 39: {  // CREATEBRUSHINDIRECT: index, style, colour, hatch
            GdiObject o;
            o.type = GdiObject::Type::Brush;
            o.brush.style = int(r.u(12));
            o.brush.color = colorRef(r.u(16));
            o.brush.hatch = int(r.u(20));
            createObject(int(std::min<quint32>(r.u(8), 0x7FFFFFFF)), o);
            break;
        }
        case 93:    // CREATEMONOBRUSH
        case 94: {  // CREATEDIBPATTERNBRUSHPT: index, usage, bmi and bits offsets
            GdiObject o;
            o.type = GdiObject::Type::Brush;
            o.brush.style = 5;
            o.brush.color = Qt::gray;
            o.brush.pattern = recordDib(r, 16);
            createObject(int(std::min<quint32>(r.u(8), 0x7FFFFFFF)), o);
            break;
        }
        case 82: {  // EXTCREATEFONTINDIRECTW: index, LOGFONTW
            // The LOGFONTW starts at 12 and is 92 bytes long, so every field read here, up to the
            // end of the 32-unit face at 104, lies inside the record. This is why the flags
            // optional can be used without a check.
            if (!r.has(12 + 92)) {
                skipRecord();
                break;
            }
            GdiObject o;
            o.type = GdiObject::Type::Font;
            o.font.height = r.i(12);
            o.font.escapement = r.i(20);
            o.font.weight = r.i(28);
            const auto flags = r.bytes(32, 4);
            o.font.italic = (*flags)[0] != 0;
            o.font.underline = (*flags)[1] != 0;
            o.font.strikeOut = (*flags)[2] != 0;
            o.font.charset = static_cast<unsigned char>((*flags)[3]);
            QString face;
            for (int k = 0; k < 32; ++k) {
                // The face name ends at its first zero unit or after 32 units.
                const auto c = char16_t(quint16(r.s16(40 + 2 * k)));
                if (c == 0)
                    break;
                face += QChar(c);
            }
            o.font.face = face;
            createObject(int(std::min<quint32>(r.u(8), 0x7FFFFFFF)), o);
            break;
        }
        case 42:  // ELLIPSE
            ellipse(r.box(8));
            break;
        case 43:  // RECTANGLE
            rectangle(r.box(8));
            break;
        case 44:  // ROUNDRECT
            roundRect(r.box(8), QSizeF(r.i(24), r.i(28)));
            break;
        case 45:  // ARC, CHORD, PIE, ARCTO: box, start, end
        case 46:
        case 47:
        case 55:
            // ARCTO (55) is drawn as a plain arc.
            arc(r.box(8), r.point(24), r.point(32),
                type == 46   ? ArcKind::Chord
                : type == 47 ? ArcKind::Pie
                             : ArcKind::Arc);
            break;
        case 59:
            beginPath();
            break;
        case 60:
            endPath();
            break;
        case 61:
            closeFigure();
            break;
        case 62:  // FILLPATH, STROKEANDFILLPATH, STROKEPATH
            fillPath(true, false);
            break;
        case 63:
            fillPath(true, true);
            break;
        case 64:
            fillPath(false, true);
            break;
        case 67:  // SELECTCLIPPATH
            selectClipPath(int(r.u(8)));
            break;
        case 68:  // ABORTPATH
            abortPath();
            break;
        case 83:
        case 84:
            textRecord(r, type == 84);
            break;
        case 76:
        case 77:
        case 78:
        case 80:
        case 81:
        case 114:
        case 116:
            bitmapRecord(type, r);
            break;
        case 70:  // GDICOMMENT: EMF+ records
            // Only comments with the EMF+ identifier at offset 12 are read; any other comment is
            // passed over without being counted as skipped.
            if (r.u(12) == kEmfPlusId)
                emfPlus(r);
            break;
        case 13:  // SETBRUSHORGEX, SETMAPPERFLAGS, SETROP2, SETSTRETCHBLTMODE, colour
        case 16:  // adjustment, palettes, SETMETARGN, arcs' direction, miter limit,
        case 20:  // FLATTENPATH, WIDENPATH, ICM, SETLAYOUT: nothing to draw
        case 21:
        case 23:
        case 28:
        case 48:
        case 49:
        case 50:
        case 51:
        case 52:
        case 57:
        case 58:
        case 65:
        case 66:
        case 98:
        case 115:
            // These records are accepted without drawing and, unlike unknown records, are not
            // skipped.
            break;
        default:
            skipRecord();
            break;
    }
}

// Walks the records from offset 0. The header record (type 1) is passed over because readHeader()
// has already read it. Playing stops when nextRecord() returns false, at EOF, at the first record
// whose size is under 8, not a multiple of 4, or beyond the data, and when fewer than 8 bytes
// remain. The result is true in every case; success is judged by the caller from drawings().
bool EmfPlayer::play(const QByteArray& data) {
    const char* d = data.constData();
    // Only the 8-byte type and size are viewed before the declared size is checked against the
    // remaining data.
    for (qsizetype at = 0; at + 8 <= data.size();) {
        if (!nextRecord())
            return true;
        const Rec head(d + at, 8);
        const quint32 type = head.u(0);
        const quint32 size = head.u(4);
        if (size < 8 || size % 4 != 0 || qint64(size) > data.size() - at) {
            skipRecord();
            return true;  // a record beyond the data ends the picture
        }
        if (type == 14)
            return true;
        if (type != 1)
            record(type, Rec(d + at, qsizetype(size)));
        at += qsizetype(size);
    }
    return true;
}

}  // namespace

// Only the frame is used here, never the bounds. At 2540 hundredths of a millimetre per inch, a
// 21000×29700 frame at 96 dpi gives about 793.7×1122.5 pixels. A frame with no area gives an
// invalid size.
QSizeF emfNaturalSize(const QByteArray& data, double dpi) {
    const auto header = readHeader(data);
    if (!header)
        return {};
    const QRectF frame = header->frame.normalized();
    if (frame.width() > 0 && frame.height() > 0)
        return frame.size() * dpi / 2540.0;
    return {};
}

bool playEmf(const QByteArray& data, QPainter& painter, const QRectF& target, Report& report,
             const Limits& limits) {
    const auto header = readHeader(data);
    if (!header) {
        report.problem = QStringLiteral("not an enhanced metafile");
        return false;
    }
    // The kind is set only once a header has been read, so a rejected file leaves it at Unknown.
    report.kind = Kind::Emf;
    EmfPlayer player(painter, target, report, limits, *header);
    player.play(data);
    // The play result is ignored; drawing counts as failed only when nothing was drawn, and the
    // message then says whether the file was EMF+-only.
    if (player.drawings() == 0) {
        report.problem = player.emfPlusOnly()
                             ? QStringLiteral("an EMF+ picture of records not drawn here")
                             : QStringLiteral("the metafile draws nothing");
        return false;
    }
    report.drawn = true;
    return true;
}

}  // namespace qx::metafile
