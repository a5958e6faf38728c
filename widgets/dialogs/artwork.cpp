/*
 * Paints the suite's pictures into new pixmaps with QPainter, so their look depends only on the
 * size asked for. drawLogo derives the positions and sizes of its mark and lettering from the
 * pixmap height (the text boxes also from its width), so the mark and name keep their proportions
 * at any height. drawLanguageFlag maps an index to a flag built from stripes, rectangles,
 * polygons, lines and discs, then frames it with a faint border; an index outside 0..10 gives a
 * grey field. The anonymous stripes helper splits a rectangle into equal bands.
 */
#include "widgets/dialogs/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace qx {

QPixmap drawLogo(const QSize& size) {
    // No fill is needed here, since the gradient below covers the whole pixmap.
    QPixmap pix(size);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(size));
    QLinearGradient bg(r.topLeft(), r.bottomRight());
    bg.setColorAt(0, QColor(0x12, 0x3C, 0x7A));
    bg.setColorAt(1, QColor(0x06, 0x1A, 0x3A));
    p.fillRect(r, bg);

    // The mark: a quill whose stroke ends in a tick.
    const qreal h = r.height();
    // The mark lies in an s x s square, with s = 0.62 h, inset by o = 0.19 h; at a height of 100
    // that is a 62-pixel square from (19, 19) to (81, 81).
    const qreal s = h * 0.62;
    const QPointF o(h * 0.19, h * 0.19);
    QPainterPath quill;
    quill.moveTo(o + QPointF(s * 0.95, s * 0.02));
    // Two cubic curves leave the top-right tip and come back to it through different control
    // points, so the closed region between them is the quill's filled body.
    quill.cubicTo(o + QPointF(s * 0.55, s * 0.10), o + QPointF(s * 0.30, s * 0.45),
                  o + QPointF(s * 0.22, s * 0.80));
    quill.cubicTo(o + QPointF(s * 0.45, s * 0.55), o + QPointF(s * 0.70, s * 0.35),
                  o + QPointF(s * 0.95, s * 0.02));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF2, 0xF5, 0xFA));
    p.drawPath(quill);
    // The tick is stroked, not filled: 0.07 h wide with round caps and joins, a 7-pixel line at h
    // = 100.
    QPen tick(QColor(0x5C, 0xD1, 0x6B), h * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(tick);
    p.setBrush(Qt::NoBrush);
    QPolygonF tickLine;
    tickLine << o + QPointF(s * 0.02, s * 0.70) << o + QPointF(s * 0.22, s * 0.92)
             << o + QPointF(s * 0.62, s * 0.48);
    p.drawPolyline(tickLine);

    // The name.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(int(h * 0.2));
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0xF2, 0xF5, 0xFA));
    // The name's box starts at 0.95 h, to the right of the mark (which ends at 0.81 h), and is
    // bottom-aligned within the top 0.62 h, so the second line, starting at 0.64 h, sits just
    // under it.
    const QRectF text(h * 0.95, 0, r.width() - h * 1.0, h * 0.62);
    p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Quilvex"));
    f.setBold(false);
    f.setPixelSize(int(h * 0.12));
    p.setFont(f);
    p.setPen(QColor(0xA8, 0xC4, 0xEA));
    p.drawText(QRectF(h * 0.97, h * 0.64, r.width() - h, h * 0.2), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("System"));
    return pix;
}

namespace {

// Fills one equal band per colour, in list order: left to right when vertical, top to bottom
// otherwise. Band i starts at i / n of the size.
void stripes(QPainter& p, const QRectF& r, std::initializer_list<QColor> colors, bool vertical) {
    const int n = int(colors.size());
    int i = 0;
    for (const QColor& c : colors) {
        const QRectF band =
            vertical ? QRectF(r.left() + r.width() * i / n, r.top(), r.width() / n, r.height())
                     : QRectF(r.left(), r.top() + r.height() * i / n, r.width(), r.height() / n);
        // Each band is widened by half a pixel so that it overlaps its antialiased neighbour and
        // no background shows between them.
        p.fillRect(band.adjusted(0, 0, 0.5, 0.5), c);
        ++i;
    }
}

}  // namespace

QPixmap drawLanguageFlag(int index, const QSize& size) {
    QPixmap pix(size);
    // A white ground under the flags whose shapes do not cover the whole pixmap.
    pix.fill(Qt::white);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(size));
    const qreal w = r.width(), h = r.height();
    switch (index) {
        case 0:  // Bulgaria
            stripes(p, r, {Qt::white, QColor(0x00, 0x96, 0x6E), QColor(0xD6, 0x26, 0x12)}, false);
            break;
        case 1: {  // Czech Republic
            stripes(p, r, {Qt::white, QColor(0xD7, 0x14, 0x1A)}, false);
            QPolygonF tri;
            tri << QPointF(0, 0) << QPointF(w / 2, h / 2) << QPointF(0, h);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x11, 0x45, 0x7E));
            p.drawPolygon(tri);
            break;
        }
        case 2:  // Germany
            stripes(p, r, {Qt::black, QColor(0xDD, 0x00, 0x00), QColor(0xFF, 0xCE, 0x00)}, false);
            break;
        case 3: {  // United Kingdom, simplified
            p.fillRect(r, QColor(0x01, 0x21, 0x69));
            // Each diagonal is drawn wide in white, then narrow in red on top; the upright cross
            // below follows the same wide-white, narrow-red order, so each red line sits centred
            // on its white border.
            p.setPen(QPen(Qt::white, h * 0.28));
            p.drawLine(QPointF(0, 0), QPointF(w, h));
            p.drawLine(QPointF(0, h), QPointF(w, 0));
            p.setPen(QPen(QColor(0xC8, 0x10, 0x2E), h * 0.1));
            p.drawLine(QPointF(0, 0), QPointF(w, h));
            p.drawLine(QPointF(0, h), QPointF(w, 0));
            p.fillRect(QRectF(w * 0.4, 0, w * 0.2, h), Qt::white);
            p.fillRect(QRectF(0, h * 0.33, w, h * 0.34), Qt::white);
            p.fillRect(QRectF(w * 0.44, 0, w * 0.12, h), QColor(0xC8, 0x10, 0x2E));
            p.fillRect(QRectF(0, h * 0.4, w, h * 0.2), QColor(0xC8, 0x10, 0x2E));
            break;
        }
        case 4:  // Spain
            p.fillRect(r, QColor(0xAA, 0x15, 0x1B));
            // The yellow band covers the middle half of the height, 0.25 h to 0.75 h, over the red
            // field.
            p.fillRect(QRectF(0, h * 0.25, w, h * 0.5), QColor(0xF1, 0xBF, 0x00));
            break;
        case 5:  // France
            stripes(p, r, {QColor(0x00, 0x23, 0x95), Qt::white, QColor(0xED, 0x29, 0x39)}, true);
            break;
        case 6:  // Italy
            stripes(p, r, {QColor(0x00, 0x92, 0x46), Qt::white, QColor(0xCE, 0x2B, 0x37)}, true);
            break;
        case 7:  // Netherlands
            stripes(p, r, {QColor(0xAE, 0x1C, 0x28), Qt::white, QColor(0x21, 0x46, 0x8B)}, false);
            break;
        case 8: {  // Brazil
            p.fillRect(r, QColor(0x00, 0x9C, 0x3B));
            QPolygonF rhombus;
            // The rhombus is inset by 8% of the width on each side and 10% of the height top and
            // bottom; the disc's radius is 0.24 h.
            rhombus << QPointF(w / 2, h * 0.1) << QPointF(w * 0.92, h / 2)
                    << QPointF(w / 2, h * 0.9) << QPointF(w * 0.08, h / 2);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xFF, 0xDF, 0x00));
            p.drawPolygon(rhombus);
            p.setBrush(QColor(0x00, 0x27, 0x76));
            p.drawEllipse(QPointF(w / 2, h / 2), h * 0.24, h * 0.24);
            break;
        }
        case 9:  // Portugal
            p.fillRect(QRectF(0, 0, w * 0.4, h), QColor(0x04, 0x6A, 0x38));
            p.fillRect(QRectF(w * 0.4, 0, w * 0.6, h), QColor(0xDA, 0x29, 0x1C));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xFF, 0xE9, 0x00));
            // The disc is centred on the colour boundary at 0.4 w.
            p.drawEllipse(QPointF(w * 0.4, h / 2), h * 0.22, h * 0.22);
            break;
        case 10:  // Russia
            stripes(p, r, {Qt::white, QColor(0x00, 0x39, 0xA6), QColor(0xD5, 0x2B, 0x1E)}, false);
            break;
        default:
            // Any other index, negative ones included, gives a plain grey field.
            p.fillRect(r, Qt::lightGray);
            break;
    }
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    p.setBrush(Qt::NoBrush);
    // Inset by half a pixel so that the 1-pixel pen lies on the pixels just inside the edge; an
    // alpha of 90 keeps the frame faint.
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    return pix;
}

}  // namespace qx
