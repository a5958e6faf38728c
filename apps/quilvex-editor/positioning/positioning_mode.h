#pragma once
// PositioningMode: the question page as a design surface. While it is on, a design
// layer lies over the page: containers are selected by click, Shift+click and rubber
// band, dragged and resized with handles, moved and sized pixel by pixel with the
// keyboard, and arranged by the layout commands of the design-time popup and its
// three dialogs. Every change of a container's bounds goes to both of its twins, keeps
// an association answer on its column, and marks the question modified; the bounds
// reach the record when the question is posted. Ctrl+Z takes back the last layout
// command (a drag, a resize, a run of keyboard moves, a popup command or a dialog).

#include "apps/quilvex-editor/editor_state.h"
#include "widgets/positioning/design_layer.h"
#include "widgets/positioning/layout_arithmetic.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QDialog;
class QKeyEvent;
class QMenu;

namespace qx::editor {

using positioning::applyLayout;
using positioning::applyScale;
using positioning::applySize;
using positioning::BoundsRule;
using positioning::DesignLayer;
using positioning::LayoutCommand;
using positioning::moveBy;
using positioning::readInteger;
using positioning::resizeBy;
using positioning::SizeChoice;

class QuestionPage;

// The containers 0..20 of the page are the design layer's items.
class PositioningMode : public QObject, public positioning::DesignTarget {
    Q_OBJECT
public:
    PositioningMode(QuestionPage& page, EditorState& state, EditorHost& host,
                    QObject* parent = nullptr);
    ~PositioningMode() override;

    // PositioningModeAction (View menu, Editor Modes toolbar): Ctrl+P, checkable.
    QAction* action() const { return action_; }
    bool isOn() const { return on_; }
    // On, and the layer is on the page (not suspended by setAvailable(false)).
    bool isActive() const { return on_ && available_; }
    // Switching on raises the design layer and disables Run Verb; switching off
    // removes the layer, forgets the selection and the undo step, and enables Run
    // Verb. The bounds stay as they are.
    void setOn(bool on);
    // The action's part of EnableEditing. While it is disabled (no test, read only,
    // locked, a test being opened) the mode stays on but its layer is taken off the
    // page, so that a page that cannot be edited is never left covered; enabling it
    // again puts the layer back.
    void setAvailable(bool enable);
    void retranslate();
    // Arrows (one pixel), Shift+arrows (one pixel of size) and Ctrl+Z in positioning
    // mode; true when the key was used.
    bool handleKey(QKeyEvent* event) override;

    // Help of the three dialogs.
    void setHelpOpener(std::function<void(const QString& topic)> openHelp) {
        openHelp_ = std::move(openHelp);
    }
    // Runs a loaded dialog and tells whether it closed with OK. Null: exec().
    void setDialogRunner(std::function<bool(QDialog& dialog)> run) { runDialog_ = std::move(run); }

    // ---- The selection: containers 0..20 in order; index 0 is the reference.
    const std::vector<int>& selection() const override { return selection_; }
    bool isSelected(int container) const override;
    void setSelection(std::vector<int> containers) override;
    // Shift+click: a container joins at the end of the list or leaves it.
    void toggleSelected(int container) override;
    // Containers that joined by a rubber band, at the end of the list in their order.
    void addToSelection(const std::vector<int>& containers) override;

    // ---- The layout commands on the selection. Each does nothing outside positioning
    // mode, without a test open for editing, or with too few selected containers.
    void layout(LayoutCommand command);
    void movePixel(int dx, int dy);
    void resizePixel(int dw, int dh);
    void alignmentDialog();
    void sizeDialog();
    void scaleDialog();
    // Restores the bounds from before the last layout command; false when there is none.
    bool undoLastLayout();

    QMenu* popup() const override { return popup_; }
    DesignLayer* layer() const;

    // ---- For the design layer: a drag shows each step at once (with the column rule
    // and both twins), and its end is one layout command.
    std::vector<QRect> selectedBounds() const;
    void showDragStep(int container, const QRect& bounds) override;
    void finishDrag(const std::vector<std::pair<int, QRect>>& before) override;
    // The shown containers: their bounds carry the handles, their widgets take the
    // clicks.
    int itemCount() const override;
    bool itemShown(int container) const override;
    QRect itemBounds(int container) const override;
    QRect itemArea(int container) const override;
    // The bounds a container can take: an association answer stays on its column.
    QRect constrained(int container, const QRect& wanted) const;

private:
    struct UndoStep {
        std::vector<std::pair<int, QRect>> before;
        std::vector<std::pair<int, QRect>> after;
        bool keyboard = false;
    };

    void buildPopup();
    // The layer is on the page exactly while the mode is on and available.
    void placeLayer();
    bool canLayout() const;
    // Drops containers that are no longer on the page.
    void pruneSelection();
    // Runs `change` on the selection's bounds and applies what it changed as one
    // layout command.
    void runOnSelection(const std::function<bool(std::vector<QRect>&, const BoundsRule&)>& change,
                        bool keyboard = false);
    void commit(const std::vector<std::pair<int, QRect>>& before, bool keyboard);
    void questionShown();
    bool runDialog(QDialog& dialog);
    // The platform's conversion error for a field that is not a whole number.
    std::optional<int> readField(const QString& text);
    QString text(TextId id) const { return host_.text(id); }

    QuestionPage& page_;
    EditorState& state_;
    EditorHost& host_;
    QAction* action_ = nullptr;
    QMenu* popup_ = nullptr;
    // Owned by the page; taken away with the mode when the page outlives it.
    QPointer<DesignLayer> layer_;
    bool on_ = false;
    bool available_ = true;
    std::vector<int> selection_;
    std::optional<UndoStep> undo_;
    std::function<void(const QString&)> openHelp_;
    std::function<bool(QDialog&)> runDialog_;
};

}  // namespace qx::editor
