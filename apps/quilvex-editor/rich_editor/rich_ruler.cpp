/*
 * Shows the caret paragraph's first-line, left and right indents as three draggable triangles over
 * a quarter-inch scale, and writes a dropped marker's position back into the paragraph format.
 * Indents are kept in whole points in `indents_` and are converted to document pixels when read
 * from or written to a QTextBlockFormat. updateMarkers reloads `indents_` from the caret
 * paragraph. A drag runs through press (hit test), move (guide line follows) and release (dropped
 * computes new indents, setParagraphIndents applies them, then updateMarkers and indentsChanged).
 * The guide is a child of the editor's viewport that is found again by object name on each call
 * and deleted when the drag ends.
 */
#include "apps/quilvex-editor/rich_editor/rich_ruler.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace qx::editor {

namespace {

// The ruler's fixed height; paintEvent and the press hit test both split it into a top half for
// the first-line marker and a bottom half for the other two.
constexpr int kRulerHeight = 26;
// Half the triangle's base width, and also the horizontal hit tolerance: a press within 5 px of a
// marker's x picks it.
constexpr int kMarkerHalf = 5;

// Document pixels (96 per inch) and points.
double pointsToDocument(int points) {
    // 96 px per inch over 72 points per inch gives 4/3, so 18 pt is 24 document pixels.
    return points * 4.0 / 3.0;
}
int documentToPoints(double pixels) {
    // Rounds to whole points: 24 px gives 18 pt, and 25 px gives 18.75, which rounds to 19.
    return int(std::lround(pixels * 0.75));
}

// The guide line drawn over the text while a marker is dragged.
class GuideLine : public QWidget {
public:
    // Mouse-transparent, so a press on the guide still reaches the text, and with no system
    // background, so only the dotted line is painted.
    explicit GuideLine(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawLine(0, 0, 0, height());
    }
};

}  // namespace

// Derives the ruler's view from Qt's pair of left margin and text indent. For example, leftMargin
// 48 px and textIndent -24 px give a first-line start of 24 px = 18 pt, so first = 18 and left =
// 36 - 18 = 18. A first line that would start left of the margin is clamped to 0, and `left`
// absorbs the difference.
Indents paragraphIndents(const QTextEdit* editor) {
    const QTextBlockFormat f = editor->textCursor().blockFormat();
    Indents r;
    const double first = f.leftMargin() + f.textIndent();
    r.first = std::max(0, documentToPoints(first));
    r.left = documentToPoints(f.leftMargin()) - r.first;
    r.right = std::max(0, documentToPoints(f.rightMargin()));
    return r;
}

// Inverse of paragraphIndents. A negative first indent becomes 0, and `left` is raised so that the
// other lines never start left of the margin (first + left >= 0).
void setParagraphIndents(QTextEdit* editor, const Indents& indents) {
    const int first = std::max(0, indents.first);
    const int left = std::max(-first, indents.left);
    QTextBlockFormat f;
    f.setLeftMargin(pointsToDocument(first + left));
    // Qt measures the first line from the left margin, so the text indent is the first line's
    // start minus the margin. first = 18 and left = 18 give leftMargin 48 px and textIndent 24 -
    // 48 = -24 px.
    f.setTextIndent(pointsToDocument(first) - pointsToDocument(first + left));
    f.setRightMargin(pointsToDocument(std::max(0, indents.right)));
    // mergeBlockFormat changes only the three properties set here and applies them to every block
    // the cursor's selection touches; any other block formatting is kept.
    editor->textCursor().mergeBlockFormat(f);
}

TRuler::TRuler(QTextEdit* editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setObjectName(QStringLiteral("Ruler"));
    setFixedHeight(kRulerHeight);
    setAutoFillBackground(true);
}

QSize TRuler::sizeHint() const {
    return {200, kRulerHeight};
}

// The editor's viewport and the ruler are different widgets, so both are mapped to global
// coordinates to get the viewport's x offset inside the ruler.
int TRuler::origin() const {
    // The text's left edge: where the editor's viewport starts, and the document margin.
    const int viewportX = editor_->viewport()->mapToGlobal(QPoint(0, 0)).x();
    return viewportX - mapToGlobal(QPoint(0, 0)).x() + int(editor_->document()->documentMargin());
}

// Width between the document margins on both sides, never negative for a very narrow viewport.
int TRuler::textWidth() const {
    return std::max(0,
                    editor_->viewport()->width() - 2 * int(editor_->document()->documentMargin()));
}

// Called whenever the caret paragraph may have changed, and after a drop so the markers reflect
// the rounded, clamped values actually stored.
void TRuler::updateMarkers() {
    indents_ = paragraphIndents(editor_);
    update();
}

// The left-indent marker sits at first + left, which is where the wrapped lines begin. The right
// marker is measured inward from the text's right edge.
int TRuler::markerX(Marker marker) const {
    switch (marker) {
        case FirstLine:
            return origin() + pointsToPixels(indents_.first);
        case LeftIndent:
            return origin() + pointsToPixels(indents_.first + indents_.left);
        case RightIndent:
            return origin() + textWidth() - pointsToPixels(indents_.right);
        case None:
            break;
    }
    return 0;
}

Indents TRuler::dropped(Marker marker, int x, const Indents& now) const {
    // The drop point is clamped to the ruler's own width, so a release outside the widget lands at
    // its nearest edge.
    x = std::clamp(x, 0, std::max(0, width() - 1));
    const int position = pixelsToPoints(x - origin());
    Indents r = now;
    // Moving the first-line marker must not move the other lines, so their absolute start is kept
    // and `left` is recomputed from it.
    const int leftAt = now.first + now.left;  // where the other lines start
    switch (marker) {
        case FirstLine:
            r.first = std::max(0, position);
            // Example: now = {18, 18, ...} gives leftAt 36. A drop at 9 pt gives first 9 and left
            // 36 - 9 = 27, so the other lines stay at 36 pt.
            r.left = std::max(-r.first, leftAt - r.first);
            break;
        case LeftIndent:
            // The left marker is absolute on the ruler but stored relative to the first line. A
            // drop left of the margin is clamped so that first + left is 0.
            r.left = std::max(-r.first, position - r.first);
            break;
        case RightIndent:
            // The distance from the text's right edge to the drop point. A drop past that edge
            // gives a negative distance, which is clamped to 0.
            r.right = std::max(0, pixelsToPoints(origin() + textWidth() - x));
            break;
        case None:
            break;
    }
    return r;
}

void TRuler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int o = origin();
    const int w = textWidth();
    // The white strip between the margins, inset 4 px top and bottom, is the area the markers move
    // over.
    p.fillRect(QRect(o, 4, w, height() - 8), palette().base());
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(QRect(o, 4, w, height() - 8).adjusted(0, 0, -1, -1));
    // A tick every quarter inch (24 px), a number every inch.
    p.setPen(palette().color(QPalette::Text));
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    // i counts quarter inches of 24 px. Every fourth one is replaced by its inch number. Odd
    // quarters get a 2 px tick and the half-inch between them a 6 px tick.
    for (int i = 1; i * 24 < w; ++i) {
        const int x = o + i * 24;
        if (i % 4 == 0)
            p.drawText(QRect(x - 10, 4, 20, height() - 8), Qt::AlignCenter, QString::number(i / 4));
        else
            p.drawLine(x, height() / 2 - (i % 2 ? 1 : 3), x, height() / 2 + (i % 2 ? 1 : 3));
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::Shadow));
    // down = true draws a triangle hanging from the top edge (first-line marker); false draws one
    // rising from the bottom edge. The press hit test relies on this split.
    const auto triangle = [&](int x, bool down) {
        QPainterPath path;
        const int y0 = down ? 0 : height();
        const int y1 = down ? kMarkerHalf + 3 : height() - kMarkerHalf - 3;
        path.moveTo(x - kMarkerHalf, y0);
        path.lineTo(x + kMarkerHalf, y0);
        path.lineTo(x, y1);
        path.closeSubpath();
        p.drawPath(path);
    };
    // A dragged marker follows the mouse.
    const auto at = [this](Marker m) { return dragged_ == m ? dragX_ : markerX(m); };
    // Drawn in this order, so where markers coincide the right-indent marker ends up on top.
    triangle(at(FirstLine), true);
    triangle(at(LeftIndent), false);
    triangle(at(RightIndent), false);
}

// Presses are ignored while the editor is disabled, so a read-only or locked document's indents
// cannot be dragged.
void TRuler::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !editor_->isEnabled())
        return;
    const QPoint at = event->position().toPoint();
    dragged_ = None;
    // The first-line marker only takes presses in the top half and the left-indent marker only in
    // the bottom half, so both stay reachable when they share an x. The right marker accepts
    // either half.
    const bool top = at.y() < height() / 2;
    // The first marker in this order that passes the checks wins.
    for (Marker m : {FirstLine, LeftIndent, RightIndent}) {
        if (std::abs(at.x() - markerX(m)) > kMarkerHalf)
            continue;
        if (m == FirstLine && !top)
            continue;
        if (m == LeftIndent && top)
            continue;
        dragged_ = m;
        break;
    }
    if (dragged_ == None)
        return;
    // dragX_ replaces the marker's stored x in paintEvent until the release.
    dragX_ = at.x();
    drawGuide(dragX_);
}

void TRuler::mouseMoveEvent(QMouseEvent* event) {
    if (dragged_ == None)
        return;
    // Moves without a pressed marker do nothing. The same clamp as in dropped keeps the drawn
    // marker and the final drop at the same place.
    dragX_ = std::clamp(int(event->position().x()), 0, std::max(0, width() - 1));
    drawGuide(dragX_);
}

void TRuler::mouseReleaseEvent(QMouseEvent* event) {
    if (dragged_ == None || event->button() != Qt::LeftButton)
        return;
    // A negative x tells drawGuide to delete the guide.
    drawGuide(-1);
    // Uses the release position, not dragX_; dropped applies the same clamp.
    const Indents r = dropped(dragged_, int(event->position().x()), indents_);
    dragged_ = None;
    setParagraphIndents(editor_, r);
    updateMarkers();
    emit indentsChanged();
}

void TRuler::drawGuide(int x) {
    // Looking the guide up by object name means no pointer to it is held, and repeated calls reuse
    // the one child.
    auto* guide = editor_->viewport()->findChild<QWidget*>(QStringLiteral("RulerGuide"));
    // Deleting a null guide is harmless, so ending a drag that never drew one works.
    if (x < 0) {
        delete guide;
        return;
    }
    if (!guide) {
        // Parented to the viewport, so it scrolls and clips with the text and is destroyed with
        // it.
        guide = new GuideLine(editor_->viewport());
        guide->setObjectName(QStringLiteral("RulerGuide"));
    }
    // Ruler x mapped through global coordinates into viewport x, so the line stays under the
    // marker whatever lies between the two widgets.
    const int vx = editor_->viewport()->mapFromGlobal(mapToGlobal(QPoint(x, 0))).x();
    guide->setGeometry(vx, 0, 1, editor_->viewport()->height());
    guide->show();
    guide->raise();
    // Repaints the ruler so the dragged marker is drawn at dragX_ too.
    update();
}

}  // namespace qx::editor
