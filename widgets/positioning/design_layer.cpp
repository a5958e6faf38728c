/*
 * Puts an overlay widget over a design surface that draws selection handles and a rubber band and
 * turns mouse and key input into calls on a DesignTarget. A press picks a mode: on a handle of a
 * selected item it resizes, on an item it selects or moves, and on empty space it starts a band.
 * The bounds saved at the press in before_ are the base for each showDragStep while dragging, and
 * finishDrag receives them on release. Event filters keep the layer as large as the surface,
 * repaint it when watched widgets change geometry, and route their keys to the target.
 */
#include "widgets/positioning/design_layer.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace qx::positioning {

namespace {

// A rubber band smaller than this is a click on the empty page.
constexpr int kBandThreshold = 3;

// The bounds a handle gives when it is dragged by `delta`; a size stays at least one
// pixel, the opposite edge stays where it is.
QRect resized(const QRect& r, int handle, QPoint delta) {
    // Right and bottom are left+width and top+height, one past the last pixel. Example:
    // (10,10,20,20) dragged by handle 4 with delta (-30,5) gives right max(0,11)=11 and bottom 35,
    // so the result is (10,10,1,25).
    int left = r.left();
    int top = r.top();
    int right = r.left() + r.width();
    int bottom = r.top() + r.height();
    // Handles are numbered clockwise from the top-left, as handles() builds them: 0 top-left, 1
    // top, 2 top-right, 3 right, 4 bottom-right, 5 bottom, 6 bottom-left, 7 left.
    const bool moveLeft = handle == 0 || handle == 6 || handle == 7;
    const bool moveRight = handle == 2 || handle == 3 || handle == 4;
    const bool moveTop = handle == 0 || handle == 1 || handle == 2;
    const bool moveBottom = handle == 4 || handle == 5 || handle == 6;
    if (moveLeft)
        left = std::min(left + delta.x(), right - 1);
    if (moveRight)
        right = std::max(right + delta.x(), left + 1);
    if (moveTop)
        top = std::min(top + delta.y(), bottom - 1);
    if (moveBottom)
        bottom = std::max(bottom + delta.y(), top + 1);
    return QRect(left, top, right - left, bottom - top);
}

// Handles 0 and 4 share one diagonal and 2 and 6 the other; 1 and 5 are vertical, and 3 and 7
// reach the horizontal default.
Qt::CursorShape handleCursor(int handle) {
    switch (handle) {
        case 0:
        case 4:
            return Qt::SizeFDiagCursor;
        case 2:
        case 6:
            return Qt::SizeBDiagCursor;
        case 1:
        case 5:
            return Qt::SizeVerCursor;
        default:
            return Qt::SizeHorCursor;
    }
}

}  // namespace

DesignLayer::DesignLayer(DesignTarget& target, QWidget& surface)
    : QWidget(&surface), target_(target), surface_(surface) {
    setObjectName(QStringLiteral("DesignLayer"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // The layer starts hidden and covering the surface; eventFilter keeps it that size when the
    // surface is resized.
    setGeometry(surface.rect());
    hide();
    surface.installEventFilter(this);
}

void DesignLayer::watch(QObject* widget) {
    // Each watched widget repaints the layer when it moves, resizes, shows or hides, so the
    // handles follow it.
    widget->installEventFilter(this);
}

bool DesignLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &surface_) {
        if (event->type() == QEvent::Resize)
            setGeometry(surface_.rect());
        // The surface's own events always pass on unchanged.
        return false;
    }
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            if (isVisible())
                update();
            break;
        case QEvent::KeyPress:
            // A widget under the layer can still hold the focus (the Window menu gives
            // it); its arrow keys then move the selection, not the text cursor.
            return isVisible() && target_.handleKey(static_cast<QKeyEvent*>(event));
        default:
            break;
    }
    return false;
}

int DesignLayer::itemAt(const QPoint& pos) const {
    // Later items lie over earlier ones.
    for (int n = target_.itemCount() - 1; n >= 0; --n) {
        // Hidden items are never hit; the result is the topmost item index, or -1.
        if (target_.itemShown(n) && target_.itemArea(n).contains(pos))
            return n;
    }
    return -1;
}

std::vector<QRect> DesignLayer::handles(const QRect& b) {
    // Each handle is a kHandleSize square centred on a corner or an edge midpoint of the bounds.
    const int half = kHandleSize / 2;
    const int xs[3] = {b.left(), b.left() + b.width() / 2, b.left() + b.width()};
    const int ys[3] = {b.top(), b.top() + b.height() / 2, b.top() + b.height()};
    // Clockwise from the top-left corner.
    const int order[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
    std::vector<QRect> out;
    out.reserve(8);
    for (const auto& [x, y] : order)
        out.emplace_back(xs[x] - half, ys[y] - half, kHandleSize, kHandleSize);
    return out;
}

std::pair<int, int> DesignLayer::handleAt(const QPoint& pos) const {
    // Items earlier in the selection win where handles overlap; hidden items have none.
    for (const int n : target_.selection()) {
        if (!target_.itemShown(n))
            continue;
        const std::vector<QRect> hs = handles(target_.itemBounds(n));
        for (size_t i = 0; i < hs.size(); ++i)
            if (hs[i].contains(pos))
                return {n, int(i)};
    }
    return {-1, -1};
}

void DesignLayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const std::vector<int>& sel = target_.selection();
    for (size_t i = 0; i < sel.size(); ++i) {
        if (!target_.itemShown(sel[i]))
            continue;
        // The reference of the alignments has dark handles, the others grey ones.
        p.setPen(QPen(Qt::black, 1));
        // Only the first selected item, the reference for alignments, gets black handles.
        p.setBrush(i == 0 ? QColor(Qt::black) : QColor(Qt::gray));
        for (const QRect& h : handles(target_.itemBounds(sel[i])))
            p.drawRect(h.adjusted(0, 0, -1, -1));
    }
    if (drag_ == Drag::Band && !band_.isNull()) {
        p.setPen(QPen(Qt::gray, kRubberBandPen, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(band_);
    }
}

void DesignLayer::mousePressEvent(QMouseEvent* event) {
    // Taking the focus on each press lets keyPressEvent receive the arrow keys that follow.
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    pressAt_ = pos;
    before_.clear();
    drag_ = Drag::None;
    // With Shift, handles are skipped, so a Shift-click on a handle toggles its item instead of
    // resizing it.
    if (!shift) {
        const auto [n, h] = handleAt(pos);
        if (n >= 0) {
            drag_ = Drag::Resize;
            handle_ = h;
            // Only the grabbed item's bounds are kept; mouseMoveEvent reads before_[0].
            before_.emplace_back(n, target_.itemBounds(n));
            return;
        }
    }
    const int n = itemAt(pos);
    if (n >= 0) {
        if (shift) {
            target_.toggleSelected(n);
            return;
        }
        // Clicking a selected item keeps the whole selection, so all the selected items move
        // together.
        if (!target_.isSelected(n))
            target_.setSelection({n});
        drag_ = Drag::Move;
        for (const int s : target_.selection()) before_.emplace_back(s, target_.itemBounds(s));
        return;
    }
    drag_ = Drag::Band;
    bandAdds_ = shift;
    // Without Shift the selection is cleared at once, and a too-small band then leaves it empty.
    band_ = QRect(pos, QSize(1, 1));
    if (!shift)
        target_.setSelection({});
}

void DesignLayer::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // The delta is measured from the press, so each step is computed afresh from the saved bounds.
    const QPoint delta = pos - pressAt_;
    switch (drag_) {
        case Drag::None:
            // With no drag under way, only the cursor shape changes and nothing is repainted.
            updateCursor(pos);
            return;
        case Drag::Move:
            for (const auto& [n, r] : before_) target_.showDragStep(n, r.translated(delta));
            break;
        case Drag::Resize:
            target_.showDragStep(before_[0].first, resized(before_[0].second, handle_, delta));
            break;
        case Drag::Band:
            band_ = QRect(pressAt_, pos).normalized();
            break;
    }
    update();
}

void DesignLayer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const Drag ended = drag_;
    drag_ = Drag::None;
    if (ended == Drag::Move || ended == Drag::Resize) {
        // finishDrag receives the bounds saved at the press.
        target_.finishDrag(before_);
    } else if (ended == Drag::Band) {
        // Example: a press at (5,5) released at (6,7) gives a 2×3 band, which counts; (5,5) to
        // (6,6) gives 2×2 and is treated as a click.
        if (band_.width() >= kBandThreshold || band_.height() >= kBandThreshold) {
            std::vector<int> caught;
            for (int n = 0; n < target_.itemCount(); ++n) {
                // Any overlap catches an item; it does not have to lie wholly inside the band.
                if (target_.itemShown(n) && target_.itemArea(n).intersects(band_))
                    caught.push_back(n);
            }
            if (!bandAdds_)
                target_.setSelection({});
            target_.addToSelection(caught);
        }
        band_ = QRect();
    }
    before_.clear();
    update();
}

void DesignLayer::contextMenuEvent(QContextMenuEvent* event) {
    const int n = itemAt(event->pos());
    // A right-click on the empty page, or with no popup menu, does nothing.
    if (n < 0 || !target_.popup())
        return;
    // An unselected item is selected alone, so the menu acts on the item under the mouse.
    if (!target_.isSelected(n))
        target_.setSelection({n});
    target_.popup()->popup(event->globalPos());
}

void DesignLayer::keyPressEvent(QKeyEvent* event) {
    // Keys the target does not take go to QWidget's default handling.
    if (!target_.handleKey(event))
        QWidget::keyPressEvent(event);
}

void DesignLayer::updateCursor(const QPoint& pos) {
    const auto [n, h] = handleAt(pos);
    // The cursor shows a resize arrow over a handle, a four-way arrow over a selected item, and
    // the default elsewhere.
    if (n >= 0)
        setCursor(handleCursor(h));
    else if (target_.isSelected(itemAt(pos)))
        setCursor(Qt::SizeAllCursor);
    else
        unsetCursor();
}

}  // namespace qx::positioning
