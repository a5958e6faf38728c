/*
 * Plays decoded metafile drawing operations onto a QPainter inside a target rectangle. It keeps
 * one device-context state (pen, brush, font, position, clip and alignment) that record handlers
 * change and that every drawing call reads. Drawing calls take logical coordinates and map them
 * through the cached page transform. While a path bracket is open they append to path_ instead of
 * painting, and fillPath or selectClipPath later consume that path. Clip regions are stored
 * already mapped to target coordinates and reapplied under an identity transform, so each draw
 * sets its transform again. Limits on records, time, objects, saved states, clip operations, text
 * and bitmap pixels are counted here and reported through report_.
 */
#include "metafile/metafile_player.h"

#include "core/base/codepage.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace qx::metafile {

namespace {

// A selection index with this bit set names a built-in stock object rather than a slot in
// objects_; the remaining bits choose which one.
constexpr quint32 kStockObject = 0x80000000u;
constexpr int kPsNull = 5;
constexpr int kBsNull = 1;
constexpr int kBsHatched = 2;
constexpr int kTaUpdateCp = 1;
constexpr int kTaRight = 2;
constexpr int kTaCenter = 6;
constexpr int kTaBottom = 8;
constexpr int kTaBaseline = 24;
constexpr double kCellToEm = 0.87;  // a positive LOGFONT height is the cell: em is less
// Upper bound, in target pixels, on the em size, so a huge logical height cannot ask for an
// enormous font.
constexpr double kMaxDeviceFont = 4000;

// Only the low four bits choose the dash pattern; the higher bits hold the cap and join flags that
// qpen reads. Unknown values fall back to a solid line.
Qt::PenStyle penStyle(int style) {
    switch (style & 0x0F) {
        case 1:
            return Qt::DashLine;
        case 2:
            return Qt::DotLine;
        case 3:
            return Qt::DashDotLine;
        case 4:
            return Qt::DashDotDotLine;
        case kPsNull:
            return Qt::NoPen;
        default:
            return Qt::SolidLine;
    }
}

// Any hatch value outside 0 to 4 becomes the diagonal cross pattern.
Qt::BrushStyle hatchStyle(int hatch) {
    switch (hatch) {
        case 0:
            return Qt::HorPattern;
        case 1:
            return Qt::VerPattern;
        case 2:
            return Qt::FDiagPattern;
        case 3:
            return Qt::BDiagPattern;
        case 4:
            return Qt::CrossPattern;
        default:
            return Qt::DiagCrossPattern;
    }
}

// Builds a stock object on demand. An index missing from the switch, such as 9 or 15, leaves the
// object Empty, and selectObject then skips the record. Fonts 10, 11 and 16 are Courier New and
// the other fonts are Arial, all with height -13.
GdiObject stockObject(int which) {
    GdiObject o;
    const auto brush = [&](int style, QColor color) {
        o.type = GdiObject::Type::Brush;
        o.brush.style = style;
        o.brush.color = color;
    };
    const auto pen = [&](int style, QColor color) {
        o.type = GdiObject::Type::Pen;
        o.pen.style = style;
        o.pen.color = color;
    };
    switch (which) {
        case 0:
            brush(0, Qt::white);
            break;
        case 1:
            brush(0, QColor(192, 192, 192));
            break;
        case 2:
            brush(0, QColor(128, 128, 128));
            break;
        case 3:
            brush(0, QColor(64, 64, 64));
            break;
        case 4:
            brush(0, Qt::black);
            break;
        case 5:
            brush(kBsNull, Qt::white);
            break;
        case 6:
            pen(0, Qt::white);
            break;
        case 7:
            pen(0, Qt::black);
            break;
        case 8:
            pen(kPsNull, Qt::black);
            break;
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 16:
        case 17:
            o.type = GdiObject::Type::Font;
            o.font.face = (which == 10 || which == 11 || which == 16)
                              ? QStringLiteral("Courier New")
                              : QStringLiteral("Arial");
            o.font.height = -13;
            break;
        default:
            break;
    }
    return o;
}

}  // namespace

// Saves the painter state first, so the destructor's restore undoes the render hints, clip and
// transforms changed during playback. The initial clip keeps all drawing inside target_, and the
// starting font matches the Arial stock fonts.
Player::Player(QPainter& painter, const QRectF& target, Report& report, const Limits& limits)
    : painter_(painter), target_(target), report_(report), limits_(limits) {
    timer_.start();
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setRenderHint(QPainter::TextAntialiasing);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform);
    painter_.setClipRect(target_, Qt::IntersectClip);
    dc_.font.face = QStringLiteral("Arial");
    dc_.font.height = -13;
}

Player::~Player() {
    painter_.restore();
}

// Called before each record; a false result stops playback. The clock is read only when the count
// is a multiple of 64, so a time overrun can be noticed up to 63 records late, while the record
// cap is exact.
bool Player::nextRecord() {
    if (report_.records >= limits_.maxRecords) {
        report_.limitReached = true;
        report_.problem = QStringLiteral("more than %1 records").arg(limits_.maxRecords);
        return false;
    }
    if ((report_.records & 63) == 0 && timer_.elapsed() > limits_.maxMilliseconds) {
        report_.limitReached = true;
        report_.problem =
            QStringLiteral("drawing took longer than %1 ms").arg(limits_.maxMilliseconds);
        return false;
    }
    ++report_.records;
    return true;
}

// The page transform is computed once and cached. Anything that changes the mapping has to clear
// transformValid_, or the old transform is used again.
const QTransform& Player::transform() {
    if (!transformValid_) {
        transform_ = pageTransform();
        transformValid_ = true;
    }
    return transform_;
}

// Geometric mean of the axis scales, taken from the determinant so that rotation does not change
// it: scaling x by 2 and y by 8 gives 4.
double Player::deviceScale() {
    const QTransform& t = transform();
    return std::sqrt(std::abs(t.determinant()));
}

// A negative index takes the first Empty slot; if there is none, find_if returns end and the
// object is appended at index size(). An index at or past maxObjects skips the record. A larger
// explicit index grows the table and leaves Empty slots in between.
void Player::createObject(int index, GdiObject object) {
    if (index < 0) {
        const auto free = std::find_if(objects_.begin(), objects_.end(), [](const GdiObject& o) {
            return o.type == GdiObject::Type::Empty;
        });
        index = int(free - objects_.begin());
    }
    if (index >= limits_.maxObjects) {
        skipRecord();
        return;
    }
    if (std::size_t(index) >= objects_.size())
        objects_.resize(std::size_t(index) + 1);
    objects_[std::size_t(index)] = std::move(object);
}

// A stock object is built into a local copy, which is why object points either at stock or into
// objects_. An unknown index or a deleted slot skips the record and leaves the current pen, brush
// and font unchanged.
void Player::selectObject(quint32 index) {
    const GdiObject* object = nullptr;
    GdiObject stock;
    if (index & kStockObject) {
        stock = stockObject(int(index & ~kStockObject));
        object = &stock;
    } else if (index < objects_.size()) {
        object = &objects_[index];
    }
    if (!object || object->type == GdiObject::Type::Empty) {
        skipRecord();
        return;
    }
    switch (object->type) {
        case GdiObject::Type::Pen:
            dc_.pen = object->pen;
            break;
        case GdiObject::Type::Brush:
            dc_.brush = object->brush;
            break;
        case GdiObject::Type::Font:
            dc_.font = object->font;
            break;
        default:
            break;
    }
}

// The slot becomes Empty, so a later createObject with a negative index can reuse it; an
// out-of-range index is ignored.
void Player::deleteObject(quint32 index) {
    if (index < objects_.size())
        objects_[index] = GdiObject();
}

// Each save pushes a full copy of the state, clip path included. Past maxSavedStates the record is
// skipped, so a later restore may find fewer levels.
void Player::saveDc() {
    if (int(saved_.size()) >= limits_.maxSavedStates) {
        skipRecord();
        return;
    }
    DcState copy = dc_;
    copy.clip = QPainterPath(dc_.clip);
    saved_.push_back(std::move(copy));
}

void Player::restoreDc(int relative) {
    // Negative: that many states back; positive: the absolute level (1 = the first saved).
    qsizetype level = relative < 0 ? qsizetype(saved_.size()) + relative : relative - 1;
    if (level < 0 || level >= qsizetype(saved_.size())) {
        skipRecord();
        return;
    }
    dc_ = saved_[std::size_t(level)];
    saved_.resize(std::size_t(level));
    stateChanged();
    // The restored clip lives only in dc_ until applyClip pushes it to the painter.
    applyClip();
}

// Every clip change is counted here. Past maxClipOperations the record is skipped and the limit is
// reported, and callers return without touching the clip.
bool Player::countClip() {
    if (++clipOperations_ > limits_.maxClipOperations) {
        report_.limitReached = true;
        skipRecord();
        return false;
    }
    return true;
}

// Clip paths are kept in target coordinates, so the painter transform is reset to identity before
// they are applied. The target rectangle is set first, so the clip never reaches beyond it.
void Player::applyClip() {
    painter_.setTransform(QTransform());
    painter_.setClipRect(target_);
    if (dc_.hasClip)
        painter_.setClipPath(dc_.clip, Qt::IntersectClip);
}

void Player::intersectClip(const QRectF& rect) {
    if (!countClip())
        return;
    QPainterPath p;
    // The rectangle is mapped as a polygon, so it stays exact under rotation; with no clip yet, it
    // becomes the clip directly.
    p.addPolygon(transform().map(QPolygonF(rect.normalized())));
    p.closeSubpath();
    dc_.clip = dc_.hasClip ? dc_.clip.intersected(p) : p;
    dc_.hasClip = true;
    applyClip();
}

void Player::excludeClip(const QRectF& rect) {
    if (!countClip())
        return;
    QPainterPath p;
    p.addPolygon(transform().map(QPolygonF(rect.normalized())));
    p.closeSubpath();
    // Without a current clip, the exclusion starts from the whole target rectangle instead of an
    // empty path.
    QPainterPath base;
    if (dc_.hasClip) {
        base = dc_.clip;
    } else {
        base.addRect(target_);
    }
    dc_.clip = base.subtracted(p);
    dc_.hasClip = true;
    applyClip();
}

// Combines the path with the current clip, or with the target rectangle when none is set. Mode 1
// intersects, 2 unites, 3 keeps the parts inside only one of the two, 4 subtracts the path, and
// any other mode replaces the clip. With logical set, the path is first mapped to target
// coordinates.
void Player::setClipPath(const QPainterPath& path, int mode, bool logical) {
    if (!countClip())
        return;
    const QPainterPath p = logical ? transform().map(path) : path;
    QPainterPath base;
    if (dc_.hasClip) {
        base = dc_.clip;
    } else {
        base.addRect(target_);
    }
    switch (mode) {
        case 1:
            dc_.clip = base.intersected(p);
            break;
        case 2:
            dc_.clip = base.united(p);
            break;
        case 3:
            dc_.clip = base.united(p).subtracted(base.intersected(p));
            break;
        case 4:
            dc_.clip = base.subtracted(p);
            break;
        default:
            dc_.clip = p;
            break;
    }
    dc_.hasClip = true;
    applyClip();
}

// Returns to clipping by the target rectangle alone.
void Player::resetClip() {
    dc_.clip = QPainterPath();
    dc_.hasClip = false;
    applyClip();
}

// Builds a QPen from the selected pen for the current mapping. A zero width, or one that maps to
// under one target pixel, becomes a cosmetic 1-pixel pen: width 0.3 under a device scale of 2
// gives 0.6, so it is drawn one pixel wide.
QPen Player::qpen() {
    const Pen& pen = dc_.pen;
    const Qt::PenStyle style = penStyle(pen.style);
    if (style == Qt::NoPen)
        return Qt::NoPen;
    QPen q(pen.color);
    q.setStyle(style);
    const double device = pen.width * deviceScale();
    if (pen.width <= 0 || device < 1.0) {
        q.setCosmetic(true);
        q.setWidthF(1.0);
    } else {
        q.setWidthF(pen.width);
    }
    // Bits 8 to 11 choose the end cap and bits 12 to 15 choose the join; zero or unknown values
    // give round caps and round joins.
    switch (pen.style & 0x0F00) {
        case 0x0100:
            q.setCapStyle(Qt::SquareCap);
            break;
        case 0x0200:
            q.setCapStyle(Qt::FlatCap);
            break;
        default:
            q.setCapStyle(Qt::RoundCap);
            break;
    }
    switch (pen.style & 0xF000) {
        case 0x1000:
            q.setJoinStyle(Qt::BevelJoin);
            break;
        case 0x2000:
            q.setJoinStyle(Qt::MiterJoin);
            break;
        default:
            q.setJoinStyle(Qt::RoundJoin);
            break;
    }
    return q;
}

// Style 0 is a solid brush. Any style other than 0, null or hatched uses the stored pattern image,
// or a solid colour when there is no pattern.
QBrush Player::qbrush() {
    const Brush& b = dc_.brush;
    switch (b.style) {
        case 0:
            return QBrush(b.color);
        case kBsNull:
            return Qt::NoBrush;
        case kBsHatched:
            return QBrush(b.color, hatchStyle(b.hatch));
        default:
            if (!b.pattern.isNull())
                return QBrush(b.pattern);
            return QBrush(b.color);
    }
}

// Inside a path bracket the geometry is only collected: it is neither drawn nor counted. Otherwise
// it is drawn in logical coordinates through the current transform, using the state's fill rule.
void Player::draw(const QPainterPath& logical, bool fill, bool stroke) {
    if (inPath_) {
        path_.addPath(logical);
        return;
    }
    ++drawings_;
    painter_.setTransform(transform());
    QPainterPath p = logical;
    p.setFillRule(dc_.fillRule);
    // A hatched brush paints only its lines, so in opaque background mode the gaps are filled with
    // the background colour first.
    if (fill && dc_.brush.style == kBsHatched && dc_.opaqueBackground)
        painter_.fillPath(p, dc_.bkColor);
    painter_.setBrush(fill ? qbrush() : QBrush(Qt::NoBrush));
    painter_.setPen(stroke ? qpen() : QPen(Qt::NoPen));
    painter_.drawPath(p);
}

// In a path bracket, a move also starts a new subpath.
void Player::moveTo(QPointF p) {
    dc_.position = p;
    if (inPath_)
        path_.moveTo(p);
}

void Player::lineTo(QPointF p) {
    // A line added to an empty path first moves to the current position, so the figure starts
    // where the pen is.
    if (inPath_) {
        if (path_.elementCount() == 0)
            path_.moveTo(dc_.position);
        path_.lineTo(p);
    } else {
        QPainterPath line(dc_.position);
        line.lineTo(p);
        draw(line, false, true);
    }
    dc_.position = p;
}

// With fromCurrent, the figure starts at the current position, runs through every point, and the
// position then moves to the last point. Without it, the figure starts at the first point and the
// position is left alone. Inside a path, fromCurrent continues the open figure when there is one.
void Player::polyline(const QPolygonF& points, bool fromCurrent) {
    if (points.isEmpty())
        return;
    if (inPath_) {
        if (!fromCurrent || path_.elementCount() == 0)
            path_.moveTo(fromCurrent ? dc_.position : points.first());
        for (qsizetype i = fromCurrent ? 0 : 1; i < points.size(); ++i) path_.lineTo(points[i]);
    } else {
        QPainterPath p(fromCurrent ? dc_.position : points.first());
        for (qsizetype i = fromCurrent ? 0 : 1; i < points.size(); ++i) p.lineTo(points[i]);
        draw(p, false, true);
    }
    if (fromCurrent)
        dc_.position = points.last();
}

// Fewer than two points draw nothing. The figure is closed, so the outline returns to its first
// point.
void Player::polygon(const QPolygonF& points) {
    if (points.size() < 2)
        return;
    QPainterPath p;
    p.addPolygon(points);
    p.closeSubpath();
    draw(p, true, true);
}

// All polygons go into one path, so their overlaps are settled by the fill rule in a single fill;
// polygons with under two points are dropped.
void Player::polyPolygon(const std::vector<QPolygonF>& polygons) {
    QPainterPath p;
    for (const QPolygonF& poly : polygons) {
        if (poly.size() < 2)
            continue;
        p.addPolygon(poly);
        p.closeSubpath();
    }
    draw(p, true, true);
}

// Each line becomes an open subpath of one path, which is stroked but not filled.
void Player::polyPolyline(const std::vector<QPolygonF>& lines) {
    QPainterPath p;
    for (const QPolygonF& line : lines) {
        if (!line.isEmpty())
            p.addPolygon(line);
    }
    draw(p, false, true);
}

// The first point is the start, and each following group of three points makes one cubic curve.
// Fewer than four points draw nothing, and points after the last full group are ignored: six
// points give one curve and drop two. In a path, a fromCurrent curve joins the open figure.
void Player::polyBezier(const QPolygonF& points, bool fromCurrent) {
    QPolygonF all = points;
    if (fromCurrent)
        all.prepend(dc_.position);
    if (all.size() < 4)
        return;
    QPainterPath p(all.first());
    for (qsizetype i = 1; i + 2 < all.size(); i += 3) p.cubicTo(all[i], all[i + 1], all[i + 2]);
    if (inPath_) {
        if (fromCurrent && path_.elementCount() > 0)
            path_.connectPath(p);
        else
            path_.addPath(p);
    } else {
        draw(p, false, true);
    }
    if (fromCurrent)
        dc_.position = all.last();
}

void Player::rectangle(const QRectF& rect) {
    QPainterPath p;
    p.addRect(rect.normalized());
    draw(p, true, true);
}

// The corner size is a full width and height, so each radius is half of it.
void Player::roundRect(const QRectF& rect, QSizeF corner) {
    QPainterPath p;
    p.addRoundedRect(rect.normalized(), std::abs(corner.width()) / 2,
                     std::abs(corner.height()) / 2);
    draw(p, true, true);
}

void Player::ellipse(const QRectF& rect) {
    QPainterPath p;
    p.addEllipse(rect.normalized());
    draw(p, true, true);
}

// The start and end points only give directions from the box centre. Offsets are divided by the
// box size, so directions are measured on the ellipse scaled to a circle. y is negated because
// arcTo counts degrees counter-clockwise while the y axis points down.
void Player::arc(const QRectF& boxIn, QPointF start, QPointF end, ArcKind kind) {
    const QRectF box = boxIn.normalized();
    if (box.width() <= 0 || box.height() <= 0)
        return;
    const QPointF c = box.center();
    const auto angle = [&](QPointF p) {
        return qRadiansToDegrees(
            std::atan2(-(p.y() - c.y()) / box.height(), (p.x() - c.x()) / box.width()));
    };
    const double a0 = angle(start);
    // The sweep is forced into (0, 360] and always runs counter-clockwise. Start 90 and end 0 give
    // -90, which becomes 270; equal directions give a full 360.
    double sweep = angle(end) - a0;
    while (sweep <= 0) sweep += 360;
    QPainterPath p;
    // A pie starts at the centre, so arcTo adds a radius to the arc's start and closing adds the
    // other radius. A chord closes with a straight line between the two ends.
    if (kind == ArcKind::Pie) {
        p.moveTo(c);
        p.arcTo(box, a0, sweep);
        p.closeSubpath();
    } else {
        p.arcMoveTo(box, a0);
        p.arcTo(box, a0, sweep);
        if (kind == ArcKind::Chord)
            p.closeSubpath();
    }
    // Only a plain arc is left unfilled.
    draw(p, kind != ArcKind::Arc, true);
}

// A pixel is a one-unit logical square, so it grows with the mapping's scale.
void Player::setPixel(QPointF p, const QColor& color) {
    fillRect(QRectF(p, QSizeF(1, 1)), color);
}

// Fills with the given colour directly and ignores the selected brush, the pen and any open path
// bracket.
void Player::fillRect(const QRectF& rect, const QColor& color) {
    ++drawings_;
    painter_.setTransform(transform());
    painter_.fillRect(rect.normalized(), color);
}

// Opening a bracket discards any path that has not been consumed yet.
void Player::beginPath() {
    inPath_ = true;
    path_ = QPainterPath();
}

void Player::abortPath() {
    inPath_ = false;
    path_ = QPainterPath();
}

void Player::closeFigure() {
    if (inPath_)
        path_.closeSubpath();
}

void Player::fillPath(bool fill, bool stroke) {
    // inPath_ is cleared before draw, so the collected path is painted instead of being appended
    // to itself.
    inPath_ = false;
    const QPainterPath p = path_;
    path_ = QPainterPath();
    draw(p, fill, stroke);
}

// Ends the bracket like fillPath, but turns the path into a clip with the state's fill rule
// instead of drawing it.
void Player::selectClipPath(int mode) {
    inPath_ = false;
    QPainterPath p = path_;
    path_ = QPainterPath();
    p.setFillRule(dc_.fillRule);
    setClipPath(p, mode);
}

// A symbol font's table takes precedence for each byte. A byte whose table entry is zero falls
// back to the font's code page, and an unsupported code page falls back to 1252. Each byte gives
// exactly one character.
QString Player::decodeBytes(const QByteArray& bytes) const {
    const SymbolFont symbol = symbolFontOf(dc_.font.face, dc_.font.charset == 2);
    const int page = codePageOfCharset(dc_.font.charset);
    const CodePage& cp = CodePage::isSupported(page) ? CodePage::get(page) : CodePage::get(1252);
    const char16_t* table = symbolTable(symbol);
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const char16_t mapped = table ? table[byte] : 0;
        out += QChar(mapped ? mapped : cp.unicodeOf(byte));
    }
    return out;
}

QString Player::mapWide(QString text) const {
    const char16_t* table = symbolTable(symbolFontOf(dc_.font.face, dc_.font.charset == 2));
    if (!table)
        return text;
    for (QChar& ch : text) {
        const char16_t u = ch.unicode();
        // Characters in F020 to F0FF are shifted down by F000 so they index the table like single
        // bytes. Other characters below 0x100 index it directly, and characters with no entry are
        // kept.
        const char16_t position = (u >= 0xF020 && u <= 0xF0FF) ? char16_t(u - 0xF000) : u;
        if (position < 0x100 && table[position])
            ch = QChar(table[position]);
    }
    return text;
}

// Draws one text record. Characters count against maxTextChars across the whole playback, and past
// that limit each text record is skipped.
void Player::text(QPointF reference, const QString& string, const std::vector<double>& dx,
                  const std::optional<QRectF>& opaqueRect, const std::optional<QRectF>& clipRect) {
    textChars_ += int(string.size());
    if (textChars_ > limits_.maxTextChars) {
        report_.limitReached = true;
        skipRecord();
        return;
    }
    ++drawings_;
    const QTransform& t = transform();
    // Fonts need a GUI application; without one (a converter, a fuzzer) the text is
    // still recorded, not drawn.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        report_.texts.push_back({string, t.map(reference)});
        return;
    }
    if (opaqueRect) {
        painter_.setTransform(t);
        painter_.fillRect(opaqueRect->normalized(), dc_.bkColor);
    }
    // With the update-current-position flag, the given reference is ignored and the text starts at
    // the pen position.
    if (dc_.textAlign & kTaUpdateCp)
        reference = dc_.position;
    // Text is laid out in target pixels: fonts scale with the mapping's vertical scale,
    // whatever the horizontal one does.
    const double sy = std::hypot(t.m21(), t.m22());
    const double sx = std::hypot(t.m11(), t.m12());
    // A negative height is the em itself; a positive height is the cell and is reduced by
    // kCellToEm. Height -13 at a vertical scale of 2 gives a 26-pixel em, and height 20 at scale 1
    // gives 17.4.
    double em = std::abs(dc_.font.height) * (dc_.font.height > 0 ? kCellToEm : 1.0) * sy;
    // Height 0 gets a fixed 16-pixel em.
    if (dc_.font.height == 0)
        em = 16;
    em = std::clamp(em, 0.5, kMaxDeviceFont);
    QFont font(dc_.font.face.isEmpty() ? QStringLiteral("Arial") : dc_.font.face);
    const QStringList unicodeFamilies =
        unicodeFamiliesFor(symbolFontOf(dc_.font.face, dc_.font.charset == 2));
    if (!unicodeFamilies.isEmpty())
        font.setFamilies(unicodeFamilies);
    const double dpi = painter_.device() ? painter_.device()->logicalDpiY() : 96.0;
    // Converts pixels to points at the device's logical DPI: 26 pixels at 96 DPI is 19.5 points.
    font.setPointSizeF(em * 72.0 / (dpi > 0 ? dpi : 96.0));
    // Weight 0 means 400; any other weight is clamped to the range 100 to 900.
    font.setWeight(
        QFont::Weight(std::clamp(dc_.font.weight > 0 ? dc_.font.weight : 400, 100, 900)));
    font.setItalic(dc_.font.italic);
    font.setUnderline(dc_.font.underline);
    font.setStrikeOut(dc_.font.strikeOut);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF metrics(font, painter_.device());

    std::vector<double> advances;
    double width = 0;
    // Explicit advances are logical distances scaled by the horizontal factor. A character without
    // one gets zero, and the total width is their sum.
    if (!dx.empty()) {
        for (qsizetype i = 0; i < string.size(); ++i) {
            const double a = std::size_t(i) < dx.size() ? dx[std::size_t(i)] * sx : 0;
            advances.push_back(a);
            width += a;
        }
    } else {
        width = metrics.horizontalAdvance(string);
    }
    double x = 0;
    // Masking with kTaCenter gives 6 for centre, 2 for right, and anything else means left.
    switch (dc_.textAlign & kTaCenter) {
        case kTaCenter:
            x = -width / 2;
            break;
        case kTaRight:
            x = -width;
            break;
        default:
            break;
    }
    // The baseline value includes the bottom bit, so it is tested as a whole first. Top alignment
    // moves the baseline down by the ascent.
    double y = metrics.ascent();
    if ((dc_.textAlign & kTaBaseline) == kTaBaseline)
        y = 0;
    else if (dc_.textAlign & kTaBottom)
        y = -metrics.descent();

    const QPointF origin = t.map(reference);
    // Escapement turns counter-clockwise as the picture is seen; a mapping that turns
    // the y axis up leaves that sense alone, one that keeps it down (screen) flips it.
    const double angle = -dc_.font.escapement / 10.0;

    // Glyphs are drawn in target pixels from the mapped origin, so the page transform is replaced
    // by a translation and a rotation.
    painter_.setTransform(QTransform());
    // The clip rectangle is set inside a save, so it lasts only for this string.
    if (clipRect) {
        painter_.save();
        QPainterPath clip;
        clip.addPolygon(t.map(QPolygonF(clipRect->normalized())));
        painter_.setClipPath(clip, Qt::IntersectClip);
    }
    painter_.translate(origin);
    if (angle != 0)
        painter_.rotate(angle);
    painter_.setFont(font);
    // The background behind the text line is filled only when no opaque rectangle was given.
    if (dc_.opaqueBackground && !opaqueRect) {
        painter_.fillRect(QRectF(x, y - metrics.ascent(), width, metrics.height()), dc_.bkColor);
    }
    painter_.setPen(dc_.textColor);
    if (advances.empty()) {
        painter_.drawText(QPointF(x, y), string);
    } else {
        for (qsizetype i = 0; i < string.size(); ++i) {
            // A surrogate pair is drawn whole with its first half's advance.
            if (string[i].isHighSurrogate() && i + 1 < string.size()) {
                painter_.drawText(QPointF(x, y), string.mid(i, 2));
                x += advances[std::size_t(i)] + advances[std::size_t(i + 1)];
                ++i;
                continue;
            }
            painter_.drawText(QPointF(x, y), QString(string[i]));
            x += advances[std::size_t(i)];
        }
    }
    if (clipRect)
        painter_.restore();
    painter_.resetTransform();
    report_.texts.push_back({string, origin});
    // The pen position advances by the width converted back to logical units, leftwards when the
    // mapping flips x; the alignment offset does not affect it.
    if (dc_.textAlign & kTaUpdateCp) {
        const double logicalWidth = sx > 0 ? width / sx : 0;
        dc_.position = reference + QPointF(t.m11() < 0 ? -logicalWidth : logicalWidth, 0);
    }
}

// The decode is capped by both the per-bitmap limit and what is left of the total budget. A failed
// or refused decode skips the record, and only decoded pixels are charged.
QImage Player::dib(const QByteArray& bytes, qsizetype bitsOffset) {
    const qint64 left = limits_.maxTotalBitmapPixels - bitmapPixels_;
    QImage image = decodeDib(bytes, std::min(limits_.maxBitmapPixels, left), bitsOffset);
    if (image.isNull()) {
        skipRecord();
        return image;
    }
    bitmapPixels_ += qint64(image.width()) * image.height();
    return image;
}

// Reserves pixels against both limits before the caller allocates them; nothing is charged when
// the result is false.
bool Player::takeBitmapPixels(qint64 pixels) {
    if (pixels > limits_.maxBitmapPixels || pixels > limits_.maxTotalBitmapPixels - bitmapPixels_)
        return false;
    bitmapPixels_ += pixels;
    return true;
}

// Draws a path that is already built, with its own transform, brush and pen, and ignores dc_.
void Player::drawPlus(const QTransform& toTarget, const QPainterPath& path, const QBrush& brush,
                      const QPen& pen) {
    ++drawings_;
    painter_.setTransform(toTarget);
    painter_.setBrush(brush);
    painter_.setPen(pen);
    painter_.drawPath(path);
}

void Player::imagePlus(const QTransform& toTarget, const QRectF& dest, const QImage& image,
                       const QRectF& source) {
    ++drawings_;
    painter_.setTransform(toTarget);
    painter_.drawImage(dest, image, source.isValid() ? source : QRectF(image.rect()));
}

// Unlike text, this records the string before the GUI check. The size is emPixels times the
// vertical scale, clamped as in text.
void Player::textPlus(const QTransform& toTarget, const QRectF& layout, const QString& text,
                      QFont font, double emPixels, const QColor& color) {
    textChars_ += int(text.size());
    if (textChars_ > limits_.maxTextChars) {
        report_.limitReached = true;
        skipRecord();
        return;
    }
    ++drawings_;
    report_.texts.push_back({text, toTarget.map(layout.topLeft())});
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // Laid out in target pixels at the size the mapping gives the em.
    const double scale = std::hypot(toTarget.m21(), toTarget.m22());
    const double dpi = painter_.device() ? painter_.device()->logicalDpiY() : 96.0;
    font.setPointSizeF(std::clamp(emPixels * scale, 0.5, kMaxDeviceFont) * 72.0 /
                       (dpi > 0 ? dpi : 96.0));
    painter_.setTransform(QTransform());
    painter_.setFont(font);
    painter_.setPen(color);
    const QRectF box = toTarget.mapRect(layout);
    // A layout box with area wraps the text inside it. Otherwise the text's top is placed at the
    // layout corner by moving down by the ascent to the baseline.
    if (box.width() > 0 && box.height() > 0)
        painter_.drawText(box, Qt::TextWordWrap, text);
    else
        painter_.drawText(toTarget.map(layout.topLeft()) + QPointF(0, QFontMetricsF(font).ascent()),
                          text);
}

void Player::bitmap(const QRectF& dest, const QImage& image, const QRectF& source, quint32 rop) {
    ++drawings_;
    painter_.setTransform(transform());
    const QRectF box = dest.normalized();
    // Blackness and whiteness fill the destination without reading the image. With no image, only
    // the pattern copy draws, and it uses the current brush.
    if (rop == kBlackness || rop == kWhiteness) {
        painter_.fillRect(box, rop == kBlackness ? Qt::black : Qt::white);
        return;
    }
    if (image.isNull()) {
        if (rop == kPatCopy) {
            painter_.fillRect(box, qbrush());
        }
        return;
    }
    QImage picture = image;
    // A negative destination width or height asks for a flipped copy, which the normalized box
    // together with a mirrored image reproduces.
    if (dest.width() < 0 || dest.height() < 0)
        picture = picture.mirrored(dest.width() < 0, dest.height() < 0);
    QRectF src = source.isValid() ? source : QRectF(picture.rect());
    // The source is cut to the image bounds; if nothing remains, the whole image is used.
    src = src.intersected(QRectF(picture.rect()));
    if (src.isEmpty())
        src = QRectF(picture.rect());
    // The save keeps the composition mode from reaching later drawing.
    painter_.save();
    // Some raster operations map to composition modes. An inverted copy instead inverts the pixels
    // of the local copy, and any other operation draws a plain copy.
    switch (rop) {
        case kSrcAnd:
            painter_.setCompositionMode(QPainter::CompositionMode_Multiply);
            break;
        case kSrcPaint:
            painter_.setCompositionMode(QPainter::CompositionMode_Lighten);
            break;
        case kSrcInvert:
            painter_.setCompositionMode(QPainter::CompositionMode_Difference);
            break;
        case kNotSrcCopy:
            picture.invertPixels();
            break;
        default:
            break;
    }
    painter_.drawImage(box, picture, src);
    painter_.restore();
}

}  // namespace qx::metafile
