#pragma once
// DesignLayer: the transparent widget that lies over a design surface (the Editor's
// question page, the bands of the Report's layout editor) while it is being laid out.
// It takes the mouse and the keyboard from the widgets under it, draws the selection
// handles and the rubber band, and turns clicks and drags into selection changes and
// layout commands of its DesignTarget. What an item is, how its bounds change and what
// a change costs (twins, columns, undo, the modified mark) is the target's business.

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <utility>
#include <vector>

class QKeyEvent;
class QMenu;

namespace qx::positioning {

// What the layer designs: items 0..itemCount()-1 in the layer's coordinates, later
// items lying over earlier ones, and an ordered selection whose first item is the
// reference of the alignments.
class DesignTarget {
public:
    virtual ~DesignTarget() = default;

    virtual int itemCount() const = 0;
    // An item that is not shown cannot be picked and has no handles.
    virtual bool itemShown(int item) const = 0;
    // The bounds the handles sit on and a drag starts from.
    virtual QRect itemBounds(int item) const = 0;
    // What a click or a rubber band catches; the bounds unless the surface draws the
    // item elsewhere.
    virtual QRect itemArea(int item) const { return itemBounds(item); }

    virtual const std::vector<int>& selection() const = 0;
    virtual bool isSelected(int item) const = 0;
    virtual void setSelection(std::vector<int> items) = 0;
    // Shift+click: an item joins at the end of the selection or leaves it.
    virtual void toggleSelected(int item) = 0;
    // Items caught by a rubber band join at the end, in their order.
    virtual void addToSelection(const std::vector<int>& items) = 0;

    // A drag shows each step at once; its end (with the bounds from before it) is one
    // layout command.
    virtual void showDragStep(int item, const QRect& bounds) = 0;
    virtual void finishDrag(const std::vector<std::pair<int, QRect>>& before) = 0;
    // Keys the layer receives (arrows, Shift+arrows, Ctrl+Z); true when used.
    virtual bool handleKey(QKeyEvent* event) = 0;
    // The popup of the selection; null for none.
    virtual QMenu* popup() const = 0;
};

class DesignLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHandleSize = 8;
    static constexpr int kRubberBandPen = 2;

    // The layer covers `surface`, follows its size and starts hidden.
    DesignLayer(DesignTarget& target, QWidget& surface);

    // Repaints the handles whenever `widget` moves, changes size, shows or hides, and
    // sends its key presses to the target while the layer is shown (a widget under the
    // layer can still hold the focus).
    void watch(QObject* widget);

    // The topmost shown item at `pos`, or -1.
    int itemAt(const QPoint& pos) const;
    // The eight handles of an item's bounds: corners and edge middles, clockwise from
    // the top-left corner.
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
    // The selected item and handle under `pos`: {-1, -1} when none.
    std::pair<int, int> handleAt(const QPoint& pos) const;
    void updateCursor(const QPoint& pos);

    DesignTarget& target_;
    QWidget& surface_;
    Drag drag_ = Drag::None;
    QPoint pressAt_;
    std::vector<std::pair<int, QRect>> before_;  // the dragged items at the press
    int handle_ = -1;
    QRect band_;
    bool bandAdds_ = false;
};

}  // namespace qx::positioning
