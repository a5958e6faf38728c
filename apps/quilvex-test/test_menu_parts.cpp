/*
 * Builds the test window's small parts. Button icons are drawn at run time on a 64-pixel
 * transparent canvas, and the top-bar items and both bars get their frames here. Items are
 * ItemLabels, which cut over-long text short with an ellipsis but keep their full text.
 * itemTextWidth gives the width an item's whole text needs, so a layout can compare it with the
 * item's width to see whether the text fits.
 */
#include "apps/quilvex-test/test_menu_parts.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

#include <algorithm>
#include <functional>

namespace qx::test {

namespace {

// Only painting differs from QLabel; text(), the tooltip and size hints still see the full string.
class ItemLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        // The left indent is taken off the area so the fit test uses the same width the text is
        // drawn in; a negative indent counts as zero.
        const QRect area = contentsRect().adjusted(std::max(0, indent()), 0, 0, 0);
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        // Text that fits is left to QLabel, so its usual drawing holds whenever no ellipsis is
        // needed.
        if (shown == text()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        drawFrame(&painter);
        // The colour comes from the enabled or disabled group, so a disabled item still looks
        // greyed after eliding.
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        painter.drawText(area, int(alignment()), shown);
    }
};

QIcon drawnIcon(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    // The painter has to end before the pixmap is wrapped in an icon, or the drawing may be
    // unfinished.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

QIcon answerIcon() {
    return drawnIcon([](QPainter& p) {
        p.setPen(QPen(QColor(0x1E, 0x8C, 0x2E), 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({{12, 34}, {26, 48}, {52, 16}}));
    });
}

QIcon bypassIcon() {
    return drawnIcon([](QPainter& p) {
        const QColor blue(0x2A, 0x5C, 0xAA);
        p.setPen(QPen(blue, 7, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles in sixteenths of a degree; the negative span runs the arc clockwise,
        // from 200 degrees through to 0.
        p.drawArc(QRectF(10, 18, 40, 40), 200 * 16, -200 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawPolygon(QPolygonF({{38, 36}, {60, 36}, {50, 54}}));
    });
}

QIcon closeIcon() {
    return drawnIcon([](QPainter& p) {
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(18, 18), QPointF(46, 46));
        p.drawLine(QPointF(46, 18), QPointF(18, 46));
    });
}

QIcon minimizeIcon() {
    return drawnIcon([](QPainter& p) {
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(18, 46), QPointF(46, 46));
    });
}

QIcon enlargeIcon() {
    return drawnIcon([](QPainter& p) {
        const QColor dark(0x30, 0x30, 0x30);
        p.setPen(QPen(dark, 6));
        p.setBrush(QColor(0xDD, 0xEE, 0xFF));
        p.drawEllipse(QPointF(26, 26), 17, 17);
        p.setPen(QPen(dark, 9, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(39, 39), QPointF(56, 56));
        p.setPen(QPen(dark, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(18, 26), QPointF(34, 26));
        p.drawLine(QPointF(26, 18), QPointF(26, 34));
    });
}

int itemTextWidth(const QLabel* item) {
    // Worked example: 100 pixels of text, indent 6, a 1-pixel frame and no margin give 100 + 6 + 2
    // + 4 = 112 pixels.
    const int indent = std::max(0, item->indent());
    return item->fontMetrics().horizontalAdvance(item->text()) + indent +
           2 * (item->frameWidth() + item->margin()) + 4;
}

QLabel* makeItemLabel(QWidget* parent, const QString& name) {
    auto* label = new ItemLabel(parent);
    label->setObjectName(name);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The same 6 pixels that itemTextWidth and paintEvent count as the indent.
    label->setIndent(6);
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.15);
    label->setFont(font);
    return label;
}

QFrame* makeBar(QWidget* parent, const QString& name) {
    auto* bar = new QFrame(parent);
    bar->setObjectName(name);
    bar->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bar->setLineWidth(1);
    return bar;
}

}  // namespace qx::test
