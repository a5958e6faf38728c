/*
 * Draws a short text as seven-segment digits and colon dots on a pale glass, in the manner of a
 * clock. setText and setColor store their value and repaint. metrics scales one common cell height
 * so that the whole text fits the contents rect and centres it. cellRect places each character
 * from that height, and paintEvent draws every cell, with unlit segments faintly visible.
 */
#include "apps/quilvex-test/segment_display.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>

namespace qx::test {

namespace {

// A pale glass: the display's colours (green, maroon) read well on it, the way they
// would on a liquid-crystal clock.
const QColor kGlass(0xE9, 0xEC, 0xE2);
// Alpha of unlit segments, so all seven show faintly as on a real display.
constexpr int kUnlitAlpha = 22;
constexpr int kPadding = 3;  // pixels between the frame and the cells

bool isColon(QChar c) {
    return c == QLatin1Char(':');
}

// A segment along the line from `from` to `to` (horizontal or vertical), `t` thick,
// with pointed ends so that neighbouring segments meet at a mitre.
QPolygonF segmentShape(QPointF from, QPointF to, double t) {
    // Horizontal case: a hexagon pointed at both ends; e.g. from (0,10) to (20,10) with t=4 gives
    // (0,10),(2,8),(18,8),(20,10),(18,12),(2,12).
    const double h = t / 2;
    if (from.y() == to.y()) {
        return QPolygonF({from,
                          {from.x() + h, from.y() - h},
                          {to.x() - h, to.y() - h},
                          to,
                          {to.x() - h, to.y() + h},
                          {from.x() + h, from.y() + h}});
    }
    // Otherwise the segment is taken as vertical with `from` above `to`, and the same hexagon is
    // built across x.
    return QPolygonF({from,
                      {from.x() + h, from.y() + h},
                      {to.x() + h, to.y() - h},
                      to,
                      {to.x() - h, to.y() - h},
                      {from.x() - h, from.y() + h}});
}

// The seven segments of a digit cell, in bit order a..g.
std::array<QPolygonF, 7> digitSegments(const QRectF& cell) {
    const double t = cell.height() * TSegmentDisplay::kThickness;
    // The gap keeps mitred ends of neighbouring segments apart and is never under half a pixel:
    // t=10 gives 1.2, t=3 gives 0.5.
    const double gap = std::max(0.5, t * 0.12);
    // Insetting by t/2 keeps the segments' outer edges inside the cell.
    const double left = cell.left() + t / 2, right = cell.right() - t / 2;
    const double top = cell.top() + t / 2, bottom = cell.bottom() - t / 2;
    const double middle = cell.center().y();
    const auto across = [&](double y) {
        return segmentShape({left + gap, y}, {right - gap, y}, t);
    };
    const auto down = [&](double x, double y0, double y1) {
        return segmentShape({x, y0 + gap}, {x, y1 - gap}, t);
    };
    // Index s must match bit s of segmentsOf: top, upper right, lower right, bottom, lower left,
    // upper left, middle.
    return {across(top),    down(right, top, middle),   down(right, middle, bottom),
            across(bottom), down(left, middle, bottom), down(left, top, middle),
            across(middle)};
}

}  // namespace

TSegmentDisplay::TSegmentDisplay(QWidget* parent) : QFrame(parent), color_(0x00, 0x80, 0x00) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setFocusPolicy(Qt::NoFocus);
}

void TSegmentDisplay::setText(const QString& text) {
    // An unchanged text neither repaints nor emits; updateGeometry is needed because sizeHint
    // depends on the text.
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
    emit textChanged(text_);
}

void TSegmentDisplay::setColor(const QColor& color) {
    if (color == color_)
        return;
    color_ = color;
    update();
}

uint8_t TSegmentDisplay::segmentsOf(QChar c) {
    static constexpr std::array<uint8_t, 10> kDigits = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                                        0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    // The digit's offset from '0' indexes the table, and bit s of the result lights segment s.
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return kDigits[size_t(c.unicode() - u'0')];
    if (c == QLatin1Char('-'))
        return 0x40;
    // Any other character, a space included, lights no segment but still takes a digit's width.
    return 0;
}

double TSegmentDisplay::textWidth(double height) const {
    double width = 0;
    for (qsizetype i = 0; i < text_.size(); ++i) {
        // Width in units of `height`: each character's aspect plus one gap between neighbours,
        // none before the first; "12:34" gives 4 digits, 1 colon and 4 gaps.
        width += (isColon(text_[i]) ? kColonAspect : kDigitAspect) * height;
        if (i > 0)
            width += kGapAspect * height;
    }
    return width;
}

TSegmentDisplay::Metrics TSegmentDisplay::metrics() const {
    const QRectF area = QRectF(contentsRect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    Metrics m;
    // A degenerate area or an empty text leaves the Metrics as default-constructed.
    if (area.width() <= 0 || area.height() <= 0 || text_.isEmpty())
        return m;
    const double perHeight = textWidth(1.0);
    // The height is limited by the area's height or by the width the text needs per unit height,
    // so the text always fits; it is then centred both ways.
    m.height = std::min(area.height(), area.width() / perHeight);
    m.left = area.center().x() - perHeight * m.height / 2;
    m.top = area.center().y() - m.height / 2;
    return m;
}

QRectF TSegmentDisplay::cellRect(int index) const {
    if (index < 0 || index >= text_.size())
        return {};
    const Metrics m = metrics();
    double x = m.left;
    for (int i = 0; i < index; ++i)
        x += ((isColon(text_[i]) ? kColonAspect : kDigitAspect) + kGapAspect) * m.height;
    const double width = (isColon(text_[index]) ? kColonAspect : kDigitAspect) * m.height;
    return QRectF(x, m.top, width, m.height);
}

QSize TSegmentDisplay::sizeHint() const {
    const int height = 26;
    const int chrome = 2 * (frameWidth() + kPadding);
    // An empty display still asks for room for a clock-sized text.
    const QString sample = text_.isEmpty() ? QStringLiteral("88:88") : text_;
    double width = 0;
    for (qsizetype i = 0; i < sample.size(); ++i)
        width += (isColon(sample[i]) ? kColonAspect : kDigitAspect) + (i > 0 ? kGapAspect : 0);
    return QSize(int(width * height + 0.5) + chrome, height + chrome);
}

QSize TSegmentDisplay::minimumSizeHint() const {
    // Half the hint is enough because metrics shrinks the digits to whatever area is given.
    return sizeHint() / 2;
}

void TSegmentDisplay::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(contentsRect(), kGlass);
    // The painter is ended before QFrame::paintEvent so that only one painter is active on the
    // widget; the frame is drawn over the glass.
    painter.end();
    QFrame::paintEvent(event);

    const Metrics m = metrics();
    // Cells under 4 pixels high get no digits.
    if (m.height < 4)
        return;
    painter.begin(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor unlit = color_;
    unlit.setAlpha(kUnlitAlpha);
    for (int i = 0; i < text_.size(); ++i) {
        const QRectF cell = cellRect(i);
        if (isColon(text_[i])) {
            // Colon dots are always lit, 1.1 times the segment thickness across, at 32% and 68% of
            // the cell's height.
            const double dot = m.height * kThickness * 1.1;
            painter.setBrush(color_);
            for (double y : {0.32, 0.68}) {
                painter.drawEllipse(QPointF(cell.center().x(), cell.top() + y * cell.height()),
                                    dot / 2, dot / 2);
            }
            continue;
        }
        const uint8_t lit = segmentsOf(text_[i]);
        const auto segments = digitSegments(cell);
        for (int s = 0; s < 7; ++s) {
            painter.setBrush((lit >> s) & 1 ? color_ : unlit);
            painter.drawPolygon(segments[size_t(s)]);
        }
    }
}

}  // namespace qx::test
