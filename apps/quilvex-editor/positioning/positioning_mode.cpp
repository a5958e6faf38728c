/*
 * Turns the question page into a design surface: a checkable action shows or hides a DesignLayer
 * over the page, and the layer reports clicks, drags and keys back through the DesignTarget
 * overrides. Every bounds change passes through runOnSelection or the drag calls: runOnSelection
 * snapshots the selected containers' bounds, lets a change function compute new rectangles through
 * a BoundsRule that applies each one at once, and commit turns the real differences into one undo
 * step, merging consecutive keyboard steps. The state shared by all of them is the ordered
 * selection_, the single undo_ step, and on_ with available_, which placeLayer turns into the
 * layer's visibility. The three dialogs are built on the stack per use, run through runDialog, and
 * applied inside one runOnSelection.
 */
#include "apps/quilvex-editor/positioning/positioning_mode.h"

#include "apps/quilvex-editor/positioning/layout_dialogs.h"
#include "apps/quilvex-editor/question/question_logic.h"
#include "apps/quilvex-editor/question/question_page.h"

#include "core/l10n/localization.h"
#include "strings/ids/text_ids.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace qx::editor {

namespace {

// Index of the question's own container; constrained() never applies the column clamp to it.
constexpr int kQuestionContainer = 0;

// The toolbar picture: a dotted frame with a handle on each corner.
QIcon positioningIcon() {
    // A 16x16 transparent picture: the dotted square covers pixels 3..12, and the 4x4 handles at 1
    // and 11 cover 1..4 and 11..14, so each handle sits over a corner of the frame.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::darkGray, 1, Qt::DotLine));
    p.drawRect(3, 3, 9, 9);
    for (const QPoint corner : {QPoint(1, 1), QPoint(11, 1), QPoint(1, 11), QPoint(11, 11)})
        p.fillRect(QRect(corner, QSize(4, 4)), Qt::black);
    return QIcon(pixmap);
}

}  // namespace

PositioningMode::PositioningMode(QuestionPage& page, EditorState& state, EditorHost& host,
                                 QObject* parent)
    : QObject(parent), page_(page), state_(state), host_(host) {
    // Parented to the mode, so the action is destroyed with it.
    action_ = new QAction(this);
    action_->setObjectName(QStringLiteral("PositioningModeAction"));
    action_->setCheckable(true);
    action_->setIcon(positioningIcon());
    action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    action_->setShortcutContext(Qt::WindowShortcut);
    action_->setWhatsThis(QStringLiteral("editor/QXE_Dialog_Align.htm"));
    // Toggles from on_ rather than from the action's checked state, so setOn stays the one place
    // that keeps on_ and the check mark in step.
    connect(action_, &QAction::triggered, this, [this] { setOn(!on_); });

    // The layer must exist before buildPopup, which parents the popup to it; the destructor
    // deletes it explicitly because it refers back to this mode.
    layer_ = new DesignLayer(*this, page_);
    // The handles follow the containers whatever moves them (placement fields,
    // ShowQuestion, a new answer placeholder).
    for (QObject* child : page_.children()) {
        // Runs once, over the direct children the page has now; only those carrying the
        // qxContainer property are watched.
        if (child->property("qxContainer").isValid())
            layer_->watch(child);
    }
    buildPopup();
    connect(&page_, &QuestionPage::questionShown, this, &PositioningMode::questionShown);
    // Comes after buildPopup because it finds the popup's items by object name to give them their
    // texts.
    retranslate();
}

// layer_ is a QPointer, so if the page has already destroyed the layer, data() is null and the
// delete does nothing.
PositioningMode::~PositioningMode() {
    // The layer refers to this mode; it must not stay on a page that lives on.
    delete layer_.data();
}

DesignLayer* PositioningMode::layer() const {
    return layer_.data();
}

void PositioningMode::buildPopup() {
    // Parented to the layer, so the menu goes away with it.
    popup_ = new QMenu(layer_);
    popup_->setObjectName(QStringLiteral("DesignTimePopup"));
    // Each item starts with empty text; retranslate fills it in by object name, so the names here
    // and in retranslate's table must match.
    auto item = [this](const char* name, auto&& run) {
        QAction* a = popup_->addAction(QString());
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    // These go through movePixel with keyboard set, so a popup pixel step joins a run of arrow
    // keys into one undo step.
    item("OnePixelUpMI", [this] { movePixel(0, -1); });
    item("OnePixelDownMI", [this] { movePixel(0, 1); });
    item("OnePixelLeftMI", [this] { movePixel(-1, 0); });
    item("OnePixelRightMI", [this] { movePixel(1, 0); });
    popup_->addSeparator();
    item("HLeftSideAlignMI", [this] { layout(LayoutCommand::AlignLeftSides); });
    item("HCenterAlignMI", [this] { layout(LayoutCommand::AlignHCenters); });
    item("HRightSideAlignMI", [this] { layout(LayoutCommand::AlignRightSides); });
    popup_->addSeparator();
    item("VTopSideAlignMI", [this] { layout(LayoutCommand::AlignTops); });
    item("VCenterAlignMI", [this] { layout(LayoutCommand::AlignVCenters); });
    item("VBottomAlignMI", [this] { layout(LayoutCommand::AlignBottoms); });
    popup_->addSeparator();
    item("ControlsAlignMI", [this] { alignmentDialog(); });
    item("ControlsSizeMI", [this] { sizeDialog(); });
    item("ControlsScaleMI", [this] { scaleDialog(); });
}

void PositioningMode::retranslate() {
    using namespace ids::editor;
    action_->setText(text(PositioningModeAction));
    action_->setStatusTip(text(PositioningModeHint));
    action_->setToolTip(text(PositioningModeHint));
    // Pairs each popup item's object name with its text id; a name with no matching action is
    // skipped by the null check below.
    const std::pair<const char*, TextId> items[] = {
        {"OnePixelUpMI", OnePixelUp},       {"OnePixelDownMI", OnePixelDown},
        {"OnePixelLeftMI", OnePixelLeft},   {"OnePixelRightMI", OnePixelRight},
        {"HLeftSideAlignMI", LeftSides},    {"HCenterAlignMI", HCenters},
        {"HRightSideAlignMI", RightSides},  {"VTopSideAlignMI", Tops},
        {"VCenterAlignMI", VCenters},       {"VBottomAlignMI", Bottoms},
        {"ControlsAlignMI", AlignmentItem}, {"ControlsSizeMI", SizeItem},
        {"ControlsScaleMI", ScaleItem},
    };
    for (const auto& [name, id] : items) {
        if (auto* a = popup_->findChild<QAction*>(QLatin1String(name)))
            a->setText(text(id));
    }
}

void PositioningMode::setOn(bool on) {
    // Same state: only the check mark is re-synced, and the selection and undo step are kept.
    if (on == on_) {
        action_->setChecked(on_);
        return;
    }
    on_ = on;
    action_->setChecked(on);
    // Either switch forgets the selection and the undo step, so the mode always starts with
    // nothing selected and nothing to undo.
    selection_.clear();
    undo_.reset();
    page_.setPositioning(on);
    placeLayer();
}

// The enabled state is set before the early return, so the action follows every call even when
// available_ does not change.
void PositioningMode::setAvailable(bool enable) {
    action_->setEnabled(enable);
    if (enable == available_)
        return;
    available_ = enable;
    placeLayer();
}

void PositioningMode::placeLayer() {
    // The layer is sized to the whole page, raised above the containers and given focus so that
    // arrows and Ctrl+Z reach handleKey; when inactive, an open popup is closed with it.
    if (isActive()) {
        layer_->setGeometry(page_.rect());
        layer_->raise();
        layer_->show();
        layer_->setFocus(Qt::OtherFocusReason);
    } else {
        popup_->hide();
        layer_->hide();
    }
}

bool PositioningMode::handleKey(QKeyEvent* event) {
    if (!isActive())
        return false;
    // Undo is checked before the selection, so Ctrl+Z works with nothing selected, while the
    // arrows need at least one container.
    if (event->matches(QKeySequence::Undo)) {
        undoLastLayout();
        return true;
    }
    if (selection_.empty())
        return false;
    // Only Shift, Ctrl and Alt are looked at; an arrow with Ctrl or Alt returns false so the key
    // stays available to others.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (mods != Qt::NoModifier && mods != Qt::ShiftModifier)
        return false;
    int dx = 0;
    int dy = 0;
    switch (event->key()) {
        case Qt::Key_Left:
            dx = -1;
            break;
        case Qt::Key_Right:
            dx = 1;
            break;
        case Qt::Key_Up:
            dy = -1;
            break;
        case Qt::Key_Down:
            dy = 1;
            break;
        default:
            return false;
    }
    // Shift+Right gives resizePixel(1, 0), one pixel more width; Shift+Up gives one pixel less
    // height.
    if (mods == Qt::ShiftModifier)
        resizePixel(dx, dy);
    else
        movePixel(dx, dy);
    return true;
}

// ---- The selection

bool PositioningMode::isSelected(int container) const {
    return std::find(selection_.begin(), selection_.end(), container) != selection_.end();
}

// Goes through addToSelection, so hidden and repeated numbers drop out: {1, 9} with container 9
// not shown becomes {1}.
void PositioningMode::setSelection(std::vector<int> containers) {
    selection_.clear();
    addToSelection(containers);
    layer_->update();
}

void PositioningMode::toggleSelected(int container) {
    const auto it = std::find(selection_.begin(), selection_.end(), container);
    // Erasing keeps the others in order, so removing the first makes the next one first: {2, 0, 3}
    // toggled on 2 gives {0, 3}.
    if (it != selection_.end())
        selection_.erase(it);
    else
        addToSelection({container});
    layer_->update();
}

// Appends in the given order, skipping containers that are not shown and those already in the
// list.
void PositioningMode::addToSelection(const std::vector<int>& containers) {
    // Only a container on the page can be selected.
    for (const int n : containers) {
        if (page_.shownContainer(n) && !isSelected(n))
            selection_.push_back(n);
    }
    layer_->update();
}

void PositioningMode::pruneSelection() {
    // Keeps the remaining containers in their order.
    std::erase_if(selection_, [this](int n) { return page_.shownContainer(n) == nullptr; });
}

int PositioningMode::itemCount() const {
    return kContainers;
}

bool PositioningMode::itemShown(int container) const {
    return page_.shownContainer(container) != nullptr;
}

QRect PositioningMode::itemBounds(int container) const {
    return page_.containerRect(container);
}

QRect PositioningMode::itemArea(int container) const {
    // An empty QRect when the container has no shown widget.
    const QWidget* w = page_.shownContainer(container);
    return w ? w->geometry() : QRect();
}

// Parallel to selection_: element i holds the bounds of selection_[i], which the BoundsRule in
// runOnSelection relies on.
std::vector<QRect> PositioningMode::selectedBounds() const {
    std::vector<QRect> out;
    out.reserve(selection_.size());
    for (const int n : selection_) out.push_back(page_.containerRect(n));
    return out;
}

// ---- Applying bounds

QRect PositioningMode::constrained(int container, const QRect& wanted) const {
    // For question type 3 every container but the question is clamped by columnClamp against the
    // reference width; with a width of 1024, a left of 100 asked for container 12 becomes 512.
    if (page_.questionType() == 3 && container != kQuestionContainer)
        return columnClamp(wanted, container, page_.referenceSize().width());
    return wanted;
}

bool PositioningMode::canLayout() const {
    // Needs the mode on, available, and the state allowing edits; otherwise every command and drag
    // step is ignored.
    return isActive() && state_.canEdit();
}

void PositioningMode::runOnSelection(
    const std::function<bool(std::vector<QRect>&, const BoundsRule&)>& change, bool keyboard) {
    if (!canLayout())
        return;
    // Pruned first, so the snapshot and the rectangles cover only containers still on the page.
    pruneSelection();
    if (selection_.empty())
        return;
    std::vector<QRect> rects = selectedBounds();
    std::vector<std::pair<int, QRect>> before;
    // The bounds before the command, paired with container numbers, for commit to compare against.
    for (size_t i = 0; i < selection_.size(); ++i) before.emplace_back(selection_[i], rects[i]);
    // Each control is placed (both twins, column rule) as soon as it is computed, so
    // that the next one sees it where it really is.
    const BoundsRule rule = [this](size_t i, const QRect& wanted) {
        const QRect r = constrained(selection_[i], wanted);
        page_.setContainerRect(selection_[i], r);
        return r;
    };
    // commit runs only when change reports a change, and then records only containers whose bounds
    // really differ.
    if (change(rects, rule))
        commit(before, keyboard);
}

void PositioningMode::showDragStep(int container, const QRect& bounds) {
    if (!canLayout())
        return;
    // A drag step is applied at once and recorded nowhere; finishDrag later commits against the
    // layer's snapshot from before the drag.
    page_.setContainerRect(container, constrained(container, bounds));
}

void PositioningMode::finishDrag(const std::vector<std::pair<int, QRect>>& before) {
    if (!canLayout())
        return;
    commit(before, false);
}

void PositioningMode::commit(const std::vector<std::pair<int, QRect>>& before, bool keyboard) {
    UndoStep step;
    step.keyboard = keyboard;
    for (const auto& [n, r] : before) {
        const QRect now = page_.containerRect(n);
        if (now != r) {
            step.before.emplace_back(n, r);
            step.after.emplace_back(n, now);
        }
    }
    // Nothing really moved: the question is not marked modified and the previous undo step is
    // kept.
    if (step.before.empty())
        return;
    // A run of key presses on the same containers is one step: Ctrl+Z takes back the
    // whole run, as long as nothing else moved them in between.
    bool continues = keyboard && undo_ && undo_->keyboard;
    if (continues) {
        std::vector<std::pair<int, QRect>> lastAfter = undo_->after;
        for (const auto& [n, r] : before) {
            const auto it = std::find_if(lastAfter.begin(), lastAfter.end(),
                                         [n = n](const auto& e) { return e.first == n; });
            if (it == lastAfter.end() || it->second != r) {
                continues = false;
                break;
            }
        }
    }
    if (continues) {
        // Every container in step.after also appears in before, and each of those was found in the
        // last step's after list, so this find always hits; the first press's before list is kept.
        for (const auto& [n, r] : step.after) {
            auto it = std::find_if(undo_->after.begin(), undo_->after.end(),
                                   [n = n](const auto& e) { return e.first == n; });
            it->second = r;
        }
    } else {
        // Otherwise the new step replaces the old one; only one step is ever held.
        undo_ = std::move(step);
    }
    // Marks the question, not the database, as modified.
    host_.testDBModified(true, false);
    page_.refreshContainerControls();
    layer_->update();
}

bool PositioningMode::undoLastLayout() {
    if (!canLayout() || !undo_)
        return false;
    // Moved out and reset first, so a second undo returns false; the restored bounds are set
    // directly, not through constrained, and are not recorded as a new step.
    const UndoStep step = std::move(*undo_);
    undo_.reset();
    for (const auto& [n, r] : step.before) page_.setContainerRect(n, r);
    host_.testDBModified(true, false);
    page_.refreshContainerControls();
    layer_->update();
    return true;
}

void PositioningMode::questionShown() {
    // Another question (or the same one read again): the last step belongs to the old one.
    undo_.reset();
    pruneSelection();
    if (isActive()) {
        layer_->raise();
        layer_->setFocus(Qt::OtherFocusReason);
        layer_->update();
    }
}

// ---- Commands

void PositioningMode::layout(LayoutCommand command) {
    // The reference size is read once, before any container moves.
    const QSize screen = page_.referenceSize();
    runOnSelection([&](std::vector<QRect>& rects, const BoundsRule& rule) {
        return applyLayout(command, rects, screen, rule);
    });
}

void PositioningMode::movePixel(int dx, int dy) {
    runOnSelection([&](std::vector<QRect>& rects,
                       const BoundsRule& rule) { return moveBy(rects, dx, dy, rule); },
                   true);
}

void PositioningMode::resizePixel(int dw, int dh) {
    runOnSelection([&](std::vector<QRect>& rects,
                       const BoundsRule& rule) { return resizeBy(rects, dw, dh, rule); },
                   true);
}

bool PositioningMode::runDialog(QDialog& dialog) {
    // An installed runner replaces the modal exec, for example to answer the dialog without
    // showing it.
    if (runDialog_)
        return runDialog_(dialog);
    return dialog.exec() == QDialog::Accepted;
}

std::optional<int> PositioningMode::readField(const QString& fieldText) {
    // On failure the field's own text goes into the message: "12a" gives "'12a' is not a valid
    // integer value".
    const std::optional<int> v = readInteger(fieldText);
    if (!v)
        host_.tell(QMessageBox::Critical, formatText(text(ids::editor::NotAnInteger), {fieldText}));
    return v;
}

void PositioningMode::alignmentDialog() {
    if (!isActive())
        return;
    // The dialog is parented to the layer's window and reset before it runs, so it always opens on
    // No change.
    TControlsAlignMenu dialog(layer_->window());
    dialog.setTexts([this](TextId id) { return text(id); });
    dialog.setHelpOpener(openHelp_);
    dialog.reset();
    // Activity is checked again after the dialog, because the mode can be switched off or made
    // unavailable while it runs.
    if (!runDialog(dialog) || !isActive())
        return;
    // One step for the whole dialog: the horizontal part, then the vertical one.
    const QSize screen = page_.referenceSize();
    // Both directions go into one change, so the whole dialog is one undo step; the horizontal
    // command is applied first and the vertical one sees its result.
    runOnSelection([&](std::vector<QRect>& rects, const BoundsRule& rule) {
        bool changed = false;
        if (const auto c = TControlsAlignMenu::command(true, dialog.horizontal()))
            changed |= applyLayout(*c, rects, screen, rule);
        if (const auto c = TControlsAlignMenu::command(false, dialog.vertical()))
            changed |= applyLayout(*c, rects, screen, rule);
        return changed;
    });
}

void PositioningMode::sizeDialog() {
    if (!isActive())
        return;
    TControlsSizeMenu dialog(layer_->window());
    dialog.setTexts([this](TextId id) { return text(id); });
    dialog.setHelpOpener(openHelp_);
    dialog.reset();
    if (!runDialog(dialog) || !isActive())
        return;
    runOnSelection([&](std::vector<QRect>& rects, const BoundsRule& rule) {
        bool changed = false;
        int width = 0;
        // The width field is read only for Exact; any other choice passes 0.
        if (dialog.horizontal() == SizeChoice::Exact) {
            const std::optional<int> v = readField(dialog.widthEdit()->text());
            if (!v)
                return false;  // a failing width stops the command here
            width = *v;
        }
        changed |= applySize(dialog.horizontal(), true, width, rects, rule);
        int height = 0;
        if (dialog.vertical() == SizeChoice::Exact) {
            const std::optional<int> v = readField(dialog.heightEdit()->text());
            // A bad height keeps the width already applied and reports it, so that part is
            // committed; a bad width returns before any rule is called.
            if (!v)
                return changed;
            height = *v;
        }
        changed |= applySize(dialog.vertical(), false, height, rects, rule);
        return changed;
    });
}

void PositioningMode::scaleDialog() {
    if (!isActive())
        return;
    TControlsScaleMenu dialog(layer_->window());
    dialog.setTexts([this](TextId id) { return text(id); });
    dialog.setHelpOpener(openHelp_);
    dialog.reset();
    // The factor is read inside the change, so a bad factor shows the message and commits nothing.
    if (!runDialog(dialog) || !isActive() || selection_.empty())
        return;
    runOnSelection([&](std::vector<QRect>& rects, const BoundsRule& rule) {
        const std::optional<int> factor = readField(dialog.factorEdit()->text());
        // The test expects 341x33 at 150 to become 512x50.
        return factor && applyScale(*factor, rects, rule);
    });
}

}  // namespace qx::editor
