#pragma once
// DesignLayer: the transparent widget that lies over the question page while
// positioning mode is on. It takes the mouse and the keyboard from the containers
// under it, draws the selection handles and the rubber band, and turns clicks and
// drags into selection changes and layout commands of its PositioningMode.

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <utility>
#include <vector>

namespace qx::editor {

class PositioningMode;
class QuestionPage;

class DesignLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHandleSize = 8;
    static constexpr int kRubberBandPen = 2;

    DesignLayer(PositioningMode& mode, QuestionPage& page);

    // The topmost container on the page at `pos`, or -1.
    int containerAt(const QPoint& pos) const;
    // The eight handles of a container's bounds: corners and edge middles, clockwise
    // from the top-left corner.
    static std::vector<QRect> handles(const QRect& bounds);
    // The rubber band being drawn (empty when none).
    QRect rubberBand() const { return band_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Drag { None, Move, Resize, Band };
    // The selected container and handle under `pos`: {-1, -1} when none.
    std::pair<int, int> handleAt(const QPoint& pos) const;
    void updateCursor(const QPoint& pos);

    PositioningMode& mode_;
    QuestionPage& page_;
    Drag drag_ = Drag::None;
    QPoint pressAt_;
    std::vector<std::pair<int, QRect>> before_;  // the dragged containers at the press
    int handle_ = -1;
    QRect band_;
    bool bandAdds_ = false;
};

}  // namespace qx::editor
