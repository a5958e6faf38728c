#pragma once
// The ruler above the rich text: three markers for the first-line, left and right
// indents of the paragraph at the caret. The indents are whole points; the ruler shows
// them at 4/3 pixel per point. Dragging a marker draws a dotted guide line across the
// text and, on release, sets the indent.

#include <QWidget>

#include <cmath>

class QTextEdit;

namespace qx::editor {

// The paragraph's indents as the ruler and the paragraph dialog hold them, in points:
// `first` is the first line's indent from the margin, `left` where the other lines start
// relative to the first line, `right` the indent from the right margin.
struct Indents {
    int first = 0;
    int left = 0;
    int right = 0;
};

inline int pointsToPixels(int points) {
    return int(std::lround(points * 4.0 / 3.0));
}
inline int pixelsToPoints(int pixels) {
    return int(std::lround(pixels * 3.0 / 4.0));
}

// The indents of the paragraph at `editor`'s caret, and setting them on the paragraphs
// of its selection.
Indents paragraphIndents(const QTextEdit* editor);
void setParagraphIndents(QTextEdit* editor, const Indents& indents);

class TRuler : public QWidget {
    Q_OBJECT
public:
    enum Marker { None = -1, FirstLine = 0, LeftIndent = 1, RightIndent = 2 };

    explicit TRuler(QTextEdit* editor, QWidget* parent = nullptr);

    // Moves the markers to the indents of the paragraph at the caret.
    void updateMarkers();
    // Where a marker stands, in the ruler's pixels.
    int markerX(Marker marker) const;
    // The result of dropping `marker` at ruler pixel `x` (clamped to the ruler) on the
    // indents `now` (the drag of the mouse, without the mouse).
    Indents dropped(Marker marker, int x, const Indents& now) const;

    QSize sizeHint() const override;

signals:
    void indentsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Ruler pixel of the document's left margin, and the width of the text.
    int origin() const;
    int textWidth() const;
    void drawGuide(int x);

    QTextEdit* editor_;
    Indents indents_;
    Marker dragged_ = None;
    int dragX_ = 0;
};

}  // namespace qx::editor
