#pragma once
// The player the WMF and EMF readers share: the device context (objects, colours,
// mapping, clipping, the current position and path) and the drawing operations on
// QPainter. The readers decode records into calls of this class; every call is
// already checked for sizes by then, and the player bounds the rest of the work.

#include "metafile/metafile.h"
#include "metafile/symbol_fonts.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <optional>
#include <vector>

class QPainter;

namespace qx::metafile {

// A COLORREF: 0x00BBGGRR (a palette index form keeps its RGB bytes).
inline QColor colorRef(quint32 v) {
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

struct Pen {
    int style = 0;     // PS_* (low 4 bits: solid, dash, dot...; 5 = null)
    double width = 0;  // logical units; 0 = one device pixel
    QColor color = Qt::black;
};

struct Brush {
    int style = 0;  // BS_*: 0 solid, 1 null, 2 hatched, 3/5/6 pattern
    QColor color = Qt::white;
    int hatch = 0;
    QImage pattern;
};

struct Font {
    QString face;
    double height = 0;   // logical; negative = the em height, positive = the cell height
    int escapement = 0;  // tenths of a degree, counter-clockwise
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charset = 0;
};

struct GdiObject {
    enum class Type { Empty, Pen, Brush, Font, Other };
    Type type = Type::Empty;
    Pen pen;
    Brush brush;
    Font font;
};

struct DcState {
    Pen pen;
    Brush brush;
    Font font;
    QColor textColor = Qt::black;
    QColor bkColor = Qt::white;
    bool opaqueBackground = true;  // SetBkMode: 1 transparent, 2 opaque
    int textAlign = 0;             // TA_*
    Qt::FillRule fillRule = Qt::OddEvenFill;
    int mapMode = 1;  // MM_TEXT
    QPointF windowOrg;
    QSizeF windowExt{1, 1};
    QPointF viewportOrg;
    QSizeF viewportExt{1, 1};
    QTransform world;   // EMF only
    QPointF position;   // current position, logical
    QPainterPath clip;  // target coordinates; empty with hasClip = the target rectangle
    bool hasClip = false;
};

// Raster operations of the bitmap records that change how pixels combine.
inline constexpr quint32 kSrcCopy = 0x00CC0020;
inline constexpr quint32 kSrcPaint = 0x00EE0086;
inline constexpr quint32 kSrcAnd = 0x008800C6;
inline constexpr quint32 kSrcInvert = 0x00660046;
inline constexpr quint32 kNotSrcCopy = 0x00330008;
inline constexpr quint32 kPatCopy = 0x00F00021;
inline constexpr quint32 kBlackness = 0x00000042;
inline constexpr quint32 kWhiteness = 0x00FF0062;

// A DIB (info header, colours, bits) as an image; null when its header is unreadable,
// it overruns `dib` or it is larger than `maxPixels`. Top-down and bottom-up both. The
// bits start after the colours unless `bitsOffset` says where.
QImage decodeDib(const QByteArray& dib, qint64 maxPixels, qsizetype bitsOffset = -1);

class Player {
public:
    Player(QPainter& painter, const QRectF& target, Report& report, const Limits& limits);
    virtual ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // False once a bound is reached: the reader stops.
    bool nextRecord();
    void skipRecord() { ++report_.skipped; }
    int drawings() const { return drawings_; }

    DcState& dc() { return dc_; }
    void stateChanged() { transformValid_ = false; }

    // Objects: an index table of created pens, brushes and fonts.
    void createObject(int index, GdiObject object);  // index < 0: the lowest free slot
    void selectObject(quint32 index);                // with the stock bit 0x80000000
    void deleteObject(quint32 index);
    void saveDc();
    void restoreDc(int relative);

    // Clipping, rectangles in logical units.
    void intersectClip(const QRectF& rect);
    void excludeClip(const QRectF& rect);
    // RGN_AND 1, OR 2, XOR 3, DIFF 4, COPY 5; the path in logical units, or in target
    // coordinates when `logical` is false.
    void setClipPath(const QPainterPath& path, int mode, bool logical = true);
    void resetClip();

    // Shapes, in logical units.
    void moveTo(QPointF p);
    void lineTo(QPointF p);
    void polyline(const QPolygonF& points, bool fromCurrent);
    void polygon(const QPolygonF& points);
    void polyPolygon(const std::vector<QPolygonF>& polygons);
    void polyPolyline(const std::vector<QPolygonF>& lines);
    void polyBezier(const QPolygonF& points, bool fromCurrent);
    void rectangle(const QRectF& rect);
    void roundRect(const QRectF& rect, QSizeF corner);
    void ellipse(const QRectF& rect);
    enum class ArcKind { Arc, Pie, Chord };
    void arc(const QRectF& box, QPointF start, QPointF end, ArcKind kind);
    void setPixel(QPointF p, const QColor& color);
    void fillRect(const QRectF& rect, const QColor& color);  // logical rect, no pen

    // Paths (EMF's BeginPath...EndPath brackets).
    void beginPath();
    void endPath() { inPath_ = false; }
    void abortPath();
    void closeFigure();
    void fillPath(bool fill, bool stroke);
    void selectClipPath(int mode);

    // Text at `reference` (logical), in the selected font; `dx` per character advance
    // in logical units when given; `opaqueRect` (logical) is filled with the background
    // colour first when given.
    void text(QPointF reference, const QString& string, const std::vector<double>& dx,
              const std::optional<QRectF>& opaqueRect, const std::optional<QRectF>& clipRect);
    // Bytes of a text record in the selected font's character set, as Unicode.
    QString decodeBytes(const QByteArray& bytes) const;
    // UTF-16 text of a symbol font whose glyphs sit at U+F020...U+F0FF or below U+0100.
    QString mapWide(QString text) const;

    // A bitmap drawn into `dest` (logical; negative sides mirror), taking `source` (pixels
    // of the image, top-down) from it; a null image with a PATCOPY-like rop fills.
    void bitmap(const QRectF& dest, const QImage& image, const QRectF& source, quint32 rop);
    QImage dib(const QByteArray& bytes, qsizetype bitsOffset = -1);  // within the limits left
    // Whether an image of `pixels` fits the bitmap limits left; counts it when it does.
    bool takeBitmapPixels(qint64 pixels);

    // EMF+ drawing: shapes, pictures and text under `toTarget`, with Qt's pens and brushes.
    void drawPlus(const QTransform& toTarget, const QPainterPath& path, const QBrush& brush,
                  const QPen& pen);
    void imagePlus(const QTransform& toTarget, const QRectF& dest, const QImage& image,
                   const QRectF& source);
    void textPlus(const QTransform& toTarget, const QRectF& layout, const QString& text, QFont font,
                  double emPixels, const QColor& color);

protected:
    // Logical units to target coordinates under the current state.
    virtual QTransform pageTransform() const = 0;
    const QRectF& target() const { return target_; }

private:
    const QTransform& transform();
    double deviceScale();  // target pixels per logical unit, geometric mean
    QPen qpen();
    QBrush qbrush();
    void draw(const QPainterPath& logical, bool fill, bool stroke);
    void applyClip();
    bool countClip();

    QPainter& painter_;
    QRectF target_;
    Report& report_;
    Limits limits_;
    QElapsedTimer timer_;
    DcState dc_;
    std::vector<DcState> saved_;
    std::vector<GdiObject> objects_;
    QTransform transform_;
    bool transformValid_ = false;
    bool inPath_ = false;
    QPainterPath path_;
    int clipOperations_ = 0;
    int textChars_ = 0;
    qint64 bitmapPixels_ = 0;
    int drawings_ = 0;
};

}  // namespace qx::metafile

namespace qx::metafile {

// The readers: each checks its header, plays its records into `target` and fills the
// report; false when the bytes are not its kind or nothing could be drawn.
bool playWmf(const QByteArray& data, QPainter& painter, const QRectF& target, Report& report,
             const Limits& limits);
bool playEmf(const QByteArray& data, QPainter& painter, const QRectF& target, Report& report,
             const Limits& limits);
QSizeF wmfNaturalSize(const QByteArray& data, double dpi);
QSizeF emfNaturalSize(const QByteArray& data, double dpi);

}  // namespace qx::metafile
