#pragma once
// LayoutCanvas: the bands of a report template drawn to scale, one under the other with
// its name above it, and the template being edited. The shared design layer lies over
// it: items are picked by click, Shift+click and rubber band, dragged and sized by their
// handles, moved and sized half a millimetre at a time with the arrow keys (Shift for
// the size). Every change is one undo step; the template holds millimetres, so a drag's
// pixels are turned back into tenths of a millimetre.

#include "report/report_template.h"
#include "widgets/positioning/design_layer.h"
#include "widgets/positioning/layout_arithmetic.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace qx::report {

class LayoutCanvas : public QWidget, public positioning::DesignTarget {
    Q_OBJECT
public:
    // The step of an arrow key, in millimetres.
    static constexpr double kKeyStepMm = 0.5;

    explicit LayoutCanvas(QWidget* parent = nullptr);

    // The template: set anew (a file opened, the default restored) it forgets the
    // selection; `undoable` keeps the old one as an undo step.
    const ReportTemplate& reportTemplate() const { return template_; }
    void setTemplate(const ReportTemplate& t, bool undoable);
    // What the band captions and the placeholders of the special fields say.
    void setBandNames(std::array<QString, kBandCount> names);
    // The band's height beside its name, from the number ("%s mm").
    void setHeightCaption(std::function<QString(const QString& number)> caption);
    void setFieldNames(std::function<QString(const QString& field)> name);

    // Items are numbered over all bands in band order.
    struct Ref {
        Band band;
        int index;
    };
    Ref ref(int item) const;
    int itemOf(Band band, int index) const;
    const TemplateItem& item(int n) const;
    // The band whose area holds `y` (the canvas's pixels), or nullopt.
    std::optional<Band> bandAt(int y) const;
    // The band's area on the canvas.
    QRect bandRect(Band band) const;
    double pixelsPerMm() const { return scale_; }

    // ---- Changes: each is one undo step and tells changed().
    // Runs `change` on the items of the selection (first the reference).
    void changeSelected(const std::function<void(TemplateItem&)>& change);
    void layout(positioning::LayoutCommand command);
    void moveSelected(double dxMm, double dyMm);
    void resizeSelected(double dwMm, double dhMm);
    // Adds `item` to `band` and selects it.
    void addItem(Band band, const TemplateItem& item);
    void deleteSelected();
    // False (and a reason) when the bands would not fit on a page.
    bool setBandHeight(Band band, double heightMm, QString* problem);
    bool canUndo() const { return !undo_.empty(); }
    void undo();

    // ---- DesignTarget
    int itemCount() const override;
    bool itemShown(int item) const override;
    QRect itemBounds(int item) const override;
    QRect itemArea(int item) const override;
    const std::vector<int>& selection() const override { return selection_; }
    bool isSelected(int item) const override;
    void setSelection(std::vector<int> items) override;
    void toggleSelected(int item) override;
    void addToSelection(const std::vector<int>& items) override;
    void showDragStep(int item, const QRect& bounds) override;
    void finishDrag(const std::vector<std::pair<int, QRect>>& before) override;
    bool handleKey(QKeyEvent* event) override;
    QMenu* popup() const override { return popup_; }
    void setPopup(QMenu* menu) { popup_ = menu; }

    positioning::DesignLayer* layer() const { return layer_; }
    QSize sizeHint() const override;

signals:
    void changed();
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Where a band's area starts on the canvas (its top edge) and its height there.
    int bandTop(Band band) const;
    int bandPixels(Band band) const;
    int pageLeft() const;
    // The item's place on the canvas from its millimetres, and back (to 0.1 mm, kept
    // on the page and in its band).
    QRect toPixels(Band band, const QRectF& mm) const;
    QRectF toMm(Band band, const TemplateItem& item, const QRect& px) const;
    void pushUndo(const ReportTemplate& before, bool keyboard);
    void afterChange();
    void relayout();

    ReportTemplate template_ = defaultTemplate();
    std::vector<int> selection_;
    std::vector<ReportTemplate> undo_;
    bool lastWasKeyboard_ = false;
    std::optional<ReportTemplate> dragStart_;
    std::array<QString, kBandCount> bandNames_;
    std::function<QString(const QString&)> fieldName_;
    std::function<QString(const QString&)> heightCaption_;
    double scale_ = 96 / 25.4;
    positioning::DesignLayer* layer_ = nullptr;
    QMenu* popup_ = nullptr;
};

}  // namespace qx::report
