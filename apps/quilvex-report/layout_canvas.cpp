/*
 * Draws a report template as a vertical stack of bands, each a grey caption strip with the band's
 * name and height above a white page-wide area with dotted margin lines, and lets the user select,
 * move, resize, align, add and delete the items in them. Items are addressed by one flat index
 * running through the bands in order; the selection holds these indices, and ref() and itemOf()
 * convert between them and band-plus-index pairs. Every editing path copies the template, changes
 * it, and pushes the copy onto the undo stack only if something changed, then relays out and emits
 * changed(). Drags from the design layer change the template live through showDragStep() and
 * become one undo step in finishDrag().
 */
#include "apps/quilvex-report/layout_canvas.h"

#include "report/printed_report.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qx::report {

namespace {

constexpr int kPad = 12;        // around the page's width
constexpr int kCaptionPx = 20;  // the band's name above its area
constexpr int kGapPx = 8;       // under each band
constexpr int kMinBandPx = 6;   // a band of no height can still be seen
constexpr int kLineGripPx = 3;  // a line is caught this far above and below it
// The smallest width or height a resize or drag leaves on an item.
constexpr double kMinSizeMm = 0.5;
// The right edge an item may reach: the page's right margin line and the margin beyond
// it (the default report's lines run a little past the margin).
constexpr double kRightLimitMm = kPageWidthMm - kMarginMm;

// Rounds to tenths of a millimetre, e.g. 12.34 becomes 12.3 and 12.36 becomes 12.4.
double tenth(double mm) {
    return std::round(mm * 10) / 10;
}

// The layout commands work on whole numbers: micrometres keep every millimetre value a
// template holds (three decimals) exactly, so an aligned item gets the reference's own.
constexpr double kUnitsPerMm = 1000;

// Each value is rounded on its own, e.g. a left of 12.345 mm becomes 12345; the size is not
// derived from rounded edges.
QRect micrometres(const QRectF& mm) {
    return QRect(
        int(std::lround(mm.left() * kUnitsPerMm)), int(std::lround(mm.top() * kUnitsPerMm)),
        int(std::lround(mm.width() * kUnitsPerMm)), int(std::lround(mm.height() * kUnitsPerMm)));
}

}  // namespace

LayoutCanvas::LayoutCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LayoutCanvas"));
    // The grey window shows around and between the bands; each band paints its own white area.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xC8, 0xC8, 0xC8));
    setPalette(pal);
    // The design layer exists and is shown before the first relayout(), which updates it.
    layer_ = new positioning::DesignLayer(*this, *this);
    layer_->show();
    relayout();
}

QSize LayoutCanvas::sizeHint() const {
    // Width covers the page at scale_ plus kPad on both sides; height runs to the end of the
    // Summary band plus one gap, so it changes whenever a band height does.
    return QSize(2 * kPad + int(std::ceil(kPageWidthMm * scale_)),
                 bandTop(Band::Summary) + bandPixels(Band::Summary) + kGapPx);
}

void LayoutCanvas::relayout() {
    setMinimumSize(sizeHint());
    // The canvas grows to its hint but never shrinks below its current size.
    resize(sizeHint().expandedTo(size()));
    updateGeometry();
    update();
    layer_->update();
}

void LayoutCanvas::setBandNames(std::array<QString, kBandCount> names) {
    bandNames_ = std::move(names);
    update();
}

void LayoutCanvas::setHeightCaption(std::function<QString(const QString&)> caption) {
    heightCaption_ = std::move(caption);
    update();
}

void LayoutCanvas::setFieldNames(std::function<QString(const QString&)> name) {
    fieldName_ = std::move(name);
    update();
}

// ---- Geometry

int LayoutCanvas::pageLeft() const {
    return kPad;
}

int LayoutCanvas::bandPixels(Band band) const {
    // A band's height in pixels, at least kMinBandPx, so a 0 mm band still gets 6 px.
    return std::max(kMinBandPx, int(std::lround(template_.band(band).heightMm * scale_)));
}

int LayoutCanvas::bandTop(Band band) const {
    // Adds caption, area and gap for every earlier band, then this band's caption. E.g. with band
    // 0 at 40 px, band 0's area starts at 8 + 20 = 28 and band 1's at 8 + 20 + 40 + 8 + 20 = 96.
    int y = kGapPx;
    for (int b = 0; b < int(band); ++b) y += kCaptionPx + bandPixels(Band(b)) + kGapPx;
    return y + kCaptionPx;
}

QRect LayoutCanvas::bandRect(Band band) const {
    return QRect(pageLeft(), bandTop(band), int(std::lround(kPageWidthMm * scale_)),
                 bandPixels(band));
}

std::optional<Band> LayoutCanvas::bandAt(int y) const {
    for (int b = 0; b < kBandCount; ++b) {
        const QRect r = bandRect(Band(b));
        // The hit range takes in the caption above and the gap below, so a y in a caption or gap
        // still names a band; only the top gap gives none.
        if (y >= r.top() - kCaptionPx && y < r.bottom() + kGapPx)
            return Band(b);
    }
    return std::nullopt;
}

QRect LayoutCanvas::toPixels(Band band, const QRectF& mm) const {
    // Item millimetres count from the left margin line, hence kMarginMm is added before scaling.
    const double x = pageLeft() + (kMarginMm + mm.left()) * scale_;
    const double y = bandTop(band) + mm.top() * scale_;
    // Edges are rounded and the size is their difference, so items that touch in millimetres also
    // touch in pixels.
    const int left = int(std::lround(x));
    const int top = int(std::lround(y));
    return QRect(left, top, int(std::lround(x + mm.width() * scale_)) - left,
                 int(std::lround(y + mm.height() * scale_)) - top);
}

// Turns a rectangle from the design layer back into millimetres for one item. Left, top, width and
// height that equal the item's current pixel value keep their exact millimetres, so moving an item
// of 12.345 mm width leaves that width alone; only changed values are rounded to tenths.
QRectF LayoutCanvas::toMm(Band band, const TemplateItem& item, const QRect& px) const {
    // What the pixels did not change keeps its exact millimetres.
    const QRect now = toPixels(band, item.mm);
    double width = px.width() == now.width() ? item.mm.width()
                                             : std::max(kMinSizeMm, tenth(px.width() / scale_));
    double height = px.height() == now.height() ? item.mm.height()
                                                : std::max(kMinSizeMm, tenth(px.height() / scale_));
    // Lines have no height whatever the pixels say.
    if (item.kind == TemplateItem::Kind::Line)
        height = 0;
    // Width is capped first and the left clamped against it, so the right edge never passes
    // kRightLimitMm; then the top stays inside the band and the height within the page below that
    // top.
    width = std::min(width, kRightLimitMm);
    double left = px.left() == now.left() ? item.mm.left()
                                          : tenth((px.left() - pageLeft()) / scale_ - kMarginMm);
    double top = px.top() == now.top() ? item.mm.top() : tenth((px.top() - bandTop(band)) / scale_);
    left = std::clamp(left, 0.0, kRightLimitMm - width);
    top = std::clamp(top, 0.0, template_.band(band).heightMm);
    height = std::min(height, kPageHeightMm - top);
    return QRectF(left, top, width, height);
}

// ---- Items

LayoutCanvas::Ref LayoutCanvas::ref(int item) const {
    // Subtracts each band's item count in turn, e.g. with 3 items in band 0 and 2 in band 1, item
    // 4 is band 1 index 1. An index past the last item gives index -1.
    for (int b = 0; b < kBandCount; ++b) {
        const int count = int(template_.bands[size_t(b)].items.size());
        if (item < count)
            return {Band(b), item};
        item -= count;
    }
    return {Band::Summary, -1};
}

// The inverse of ref(): counts the items of every earlier band and adds the index.
int LayoutCanvas::itemOf(Band band, int index) const {
    int n = 0;
    for (int b = 0; b < int(band); ++b) n += int(template_.bands[size_t(b)].items.size());
    return n + index;
}

const TemplateItem& LayoutCanvas::item(int n) const {
    const Ref r = ref(n);
    return template_.band(r.band).items.at(size_t(r.index));
}

int LayoutCanvas::itemCount() const {
    int n = 0;
    for (const BandLayout& b : template_.bands) n += int(b.items.size());
    return n;
}

bool LayoutCanvas::itemShown(int n) const {
    // Hidden items stay on the canvas, faded, so that they can be shown again.
    return n >= 0 && n < itemCount();
}

QRect LayoutCanvas::itemBounds(int n) const {
    const Ref r = ref(n);
    return toPixels(r.band, item(n).mm);
}

QRect LayoutCanvas::itemArea(int n) const {
    const QRect b = itemBounds(n);
    // A line can be 0 px high, so its hit area reaches kLineGripPx above and below, 6 px in all.
    if (item(n).kind == TemplateItem::Kind::Line)
        return b.adjusted(0, -kLineGripPx, 0, kLineGripPx);
    return b;
}

// ---- The selection

bool LayoutCanvas::isSelected(int n) const {
    return std::find(selection_.begin(), selection_.end(), n) != selection_.end();
}

void LayoutCanvas::setSelection(std::vector<int> items) {
    selection_.clear();
    // Resetting the keyboard flag makes the next arrow key start a new undo step.
    lastWasKeyboard_ = false;
    addToSelection(items);
}

void LayoutCanvas::toggleSelected(int n) {
    const auto it = std::find(selection_.begin(), selection_.end(), n);
    lastWasKeyboard_ = false;
    // Deselecting updates and signals here; selecting gets the same from addToSelection().
    if (it != selection_.end()) {
        selection_.erase(it);
        layer_->update();
        emit selectionChanged();
    } else {
        addToSelection({n});
    }
}

void LayoutCanvas::addToSelection(const std::vector<int>& items) {
    for (const int n : items) {
        // Indices outside the template and duplicates are skipped; the update and signal happen
        // even when nothing was added.
        if (itemShown(n) && !isSelected(n))
            selection_.push_back(n);
    }
    layer_->update();
    emit selectionChanged();
}

// ---- Changes

void LayoutCanvas::pushUndo(const ReportTemplate& before, bool keyboard) {
    // A run of arrow keys on the same selection is one step, as in the Editor.
    if (!(keyboard && lastWasKeyboard_ && !undo_.empty()))
        undo_.push_back(before);
    // The kind is recorded so the next keyboard change knows whether it continues a run; any other
    // change ends the run.
    lastWasKeyboard_ = keyboard;
}

void LayoutCanvas::afterChange() {
    relayout();
    emit changed();
}

void LayoutCanvas::setTemplate(const ReportTemplate& t, bool undoable) {
    // Only a real change is undoable; the selection is dropped because old indices need not fit
    // the new template.
    if (undoable && t != template_)
        pushUndo(template_, false);
    template_ = t;
    selection_.clear();
    lastWasKeyboard_ = false;
    afterChange();
    emit selectionChanged();
}

void LayoutCanvas::changeSelected(const std::function<void(TemplateItem&)>& change) {
    if (selection_.empty())
        return;
    const ReportTemplate before = template_;
    for (const int n : selection_) {
        const Ref r = ref(n);
        change(template_.band(r.band).items[size_t(r.index)]);
    }
    // A change that leaves every item as it was adds no undo step and sends no signal.
    if (template_ == before)
        return;
    pushUndo(before, false);
    afterChange();
}

void LayoutCanvas::layout(positioning::LayoutCommand command) {
    // Aligning needs at least two items; only centring in the window works on a single one.
    if (selection_.size() < 2 && command != positioning::LayoutCommand::CenterHInWindow)
        return;
    std::vector<QRect> rects;
    for (const int n : selection_) rects.push_back(micrometres(item(n).mm));
    const std::vector<QRect> was = rects;
    // The area is the first selected item's band: the printable width between the margins and that
    // band's height, both in micrometres.
    const Band band = ref(selection_.front()).band;
    const QSize area(int(std::lround((kPageWidthMm - 2 * kMarginMm) * kUnitsPerMm)),
                     int(std::lround(template_.band(band).heightMm * kUnitsPerMm)));
    if (!positioning::applyLayout(command, rects, area))
        return;
    const ReportTemplate before = template_;
    for (size_t i = 0; i < selection_.size(); ++i) {
        // Only positions are taken from the result; each moved item keeps its own width and
        // height, and its left and top are clamped as in a drag.
        if (rects[i] == was[i])
            continue;
        const Ref r = ref(selection_[i]);
        TemplateItem& it = template_.band(r.band).items[size_t(r.index)];
        const QRectF mm(rects[i].left() / kUnitsPerMm, rects[i].top() / kUnitsPerMm,
                        rects[i].width() / kUnitsPerMm, rects[i].height() / kUnitsPerMm);
        it.mm = QRectF(std::clamp(mm.left(), 0.0, kRightLimitMm - it.mm.width()),
                       std::clamp(mm.top(), 0.0, template_.band(r.band).heightMm), it.mm.width(),
                       it.mm.height());
    }
    if (template_ == before)
        return;
    pushUndo(before, false);
    afterChange();
}

void LayoutCanvas::moveSelected(double dxMm, double dyMm) {
    if (selection_.empty())
        return;
    const ReportTemplate before = template_;
    for (const int n : selection_) {
        const Ref r = ref(n);
        TemplateItem& it = template_.band(r.band).items[size_t(r.index)];
        // Each coordinate is rounded to tenths after moving, then clamped to the margin line,
        // kRightLimitMm and the band's height, so a move against an edge changes nothing and adds
        // no undo step.
        it.mm.moveTo(std::clamp(tenth(it.mm.left() + dxMm), 0.0, kRightLimitMm - it.mm.width()),
                     std::clamp(tenth(it.mm.top() + dyMm), 0.0, template_.band(r.band).heightMm));
    }
    if (template_ == before)
        return;
    // Marked as keyboard, so repeated arrow moves merge into one undo step.
    pushUndo(before, true);
    afterChange();
}

void LayoutCanvas::resizeSelected(double dwMm, double dhMm) {
    if (selection_.empty())
        return;
    const ReportTemplate before = template_;
    for (const int n : selection_) {
        const Ref r = ref(n);
        TemplateItem& it = template_.band(r.band).items[size_t(r.index)];
        // The width may grow until the right edge reaches kRightLimitMm; lines keep their height
        // of 0.
        it.mm.setWidth(
            std::clamp(tenth(it.mm.width() + dwMm), kMinSizeMm, kRightLimitMm - it.mm.left()));
        if (it.kind != TemplateItem::Kind::Line)
            it.mm.setHeight(
                std::clamp(tenth(it.mm.height() + dhMm), kMinSizeMm, kPageHeightMm - it.mm.top()));
    }
    if (template_ == before)
        return;
    pushUndo(before, true);
    afterChange();
}

void LayoutCanvas::addItem(Band band, const TemplateItem& item) {
    const ReportTemplate before = template_;
    template_.band(band).items.push_back(item);
    // Appending always changes the template, so the step is pushed unconditionally; the new item's
    // flat index then becomes the only selection.
    pushUndo(before, false);
    afterChange();
    setSelection({itemOf(band, int(template_.band(band).items.size()) - 1)});
}

void LayoutCanvas::deleteSelected() {
    if (selection_.empty())
        return;
    const ReportTemplate before = template_;
    std::vector<Ref> refs;
    for (const int n : selection_) refs.push_back(ref(n));
    // From the last, so that the indices before stay right.
    std::sort(refs.begin(), refs.end(), [](const Ref& a, const Ref& b) {
        return a.band != b.band ? a.band > b.band : a.index > b.index;
    });
    for (const Ref& r : refs) {
        auto& items = template_.band(r.band).items;
        items.erase(items.begin() + r.index);
    }
    selection_.clear();
    pushUndo(before, false);
    afterChange();
    emit selectionChanged();
}

bool LayoutCanvas::setBandHeight(Band band, double heightMm, QString* problem) {
    ReportTemplate t = template_;
    t.band(band).heightMm = tenth(heightMm);
    // The new height is tried on a copy and checked with bandHeightsProblem(); on a problem the
    // template stays untouched and the reason goes to problem when one is given.
    const QString why = bandHeightsProblem(t);
    if (!why.isEmpty()) {
        if (problem)
            *problem = why;
        return false;
    }
    // A height that rounds to the current one succeeds without an undo step.
    if (t == template_)
        return true;
    pushUndo(template_, false);
    template_ = t;
    afterChange();
    return true;
}

void LayoutCanvas::undo() {
    if (undo_.empty())
        return;
    template_ = undo_.back();
    undo_.pop_back();
    // The reset keeps the next arrow key from merging into the step just undone.
    lastWasKeyboard_ = false;
    // Items may have gone or come back: keep only what still exists.
    std::erase_if(selection_, [this](int n) { return n >= itemCount(); });
    afterChange();
    emit selectionChanged();
}

// ---- The design layer's drags and keys

void LayoutCanvas::showDragStep(int n, const QRect& bounds) {
    // Steps for indices outside the template are ignored.
    if (n < 0 || n >= itemCount())
        return;
    // The template before the first step is held until finishDrag(), so the whole drag undoes as
    // one step.
    if (!dragStart_)
        dragStart_ = template_;
    const Ref r = ref(n);
    TemplateItem& it = template_.band(r.band).items[size_t(r.index)];
    it.mm = toMm(r.band, it, bounds);
    // Only a repaint: item millimetres change but band heights cannot, so there is no relayout or
    // changed() until the drag ends.
    update();
    layer_->update();
}

void LayoutCanvas::finishDrag(const std::vector<std::pair<int, QRect>>&) {
    if (!dragStart_)
        return;
    const ReportTemplate before = std::move(*dragStart_);
    dragStart_.reset();
    // A drag that ends where it began leaves no undo step.
    if (before == template_)
        return;
    pushUndo(before, false);
    afterChange();
}

bool LayoutCanvas::handleKey(QKeyEvent* event) {
    // Undo works with or without a selection.
    if (event->matches(QKeySequence::Undo)) {
        undo();
        return true;
    }
    if (selection_.empty())
        return false;
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Control or Alt combinations are reported unhandled; Shift alone turns the arrows into
    // resizing.
    if (mods != Qt::NoModifier && mods != Qt::ShiftModifier)
        return false;
    double dx = 0, dy = 0;
    switch (event->key()) {
        case Qt::Key_Left:
            dx = -kKeyStepMm;
            break;
        case Qt::Key_Right:
            dx = kKeyStepMm;
            break;
        case Qt::Key_Up:
            dy = -kKeyStepMm;
            break;
        case Qt::Key_Down:
            dy = kKeyStepMm;
            break;
        // Any other key returns false, reporting it unhandled.
        default:
            return false;
    }
    if (mods == Qt::ShiftModifier)
        resizeSelected(dx, dy);
    else
        moveSelected(dx, dy);
    return true;
}

// ---- Drawing

void LayoutCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int pageWidth = int(std::lround(kPageWidthMm * scale_));
    const int marginPx = int(std::lround(kMarginMm * scale_));
    for (int b = 0; b < kBandCount; ++b) {
        const Band band = Band(b);
        const QRect area = bandRect(band);
        const QRect caption(area.left(), area.top() - kCaptionPx, pageWidth, kCaptionPx);
        p.fillRect(caption, QColor(0xE4, 0xE4, 0xE4));
        p.setPen(QColor(0x30, 0x30, 0x30));
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.drawText(caption.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   bandNames_[size_t(b)]);
        p.setFont(font());
        // The height is drawn with one decimal in the current locale, passed through
        // heightCaption_ when one is set.
        const QString height = QLocale().toString(template_.band(band).heightMm, 'f', 1);
        p.drawText(caption.adjusted(6, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter,
                   heightCaption_ ? heightCaption_(height) : height);
        p.fillRect(area, Qt::white);
        p.setPen(QPen(QColor(0xA0, 0xA0, 0xA0), 1, Qt::DotLine));
        // Dotted lines mark the left and right margins inside the band's white area.
        p.drawLine(area.left() + marginPx, area.top(), area.left() + marginPx, area.bottom());
        p.drawLine(area.right() - marginPx, area.top(), area.right() - marginPx, area.bottom());

        p.save();
        // Items are drawn in band coordinates, and itemOf() gets a kMarginMm offset so that they
        // start at the margin line as in toPixels().
        p.translate(pageLeft(), bandTop(band));
        for (const TemplateItem& t : template_.band(band).items) {
            // Labels show their text and fields their bracketed name, passed through fieldName_
            // when set; other kinds get no text.
            const QString text =
                t.kind == TemplateItem::Kind::Label ? t.text
                : t.kind == TemplateItem::Kind::Field
                    ? QStringLiteral("[%1]").arg(fieldName_ ? fieldName_(t.field) : t.field)
                    : QString();
            const Item i = report::itemOf(t, QPointF(kMarginMm, 0), text);
            // Hidden items are there, faded, so that they can be found and shown again.
            p.setOpacity(t.visible ? 1.0 : 0.3);
            drawItems(p, {i}, scale_);
            // Text items also get an outline so their extent shows on the page, dotted when
            // visible and dashed when hidden.
            if (i.kind == Item::Kind::Text) {
                const QRectF r(i.mm.left() * scale_, i.mm.top() * scale_, i.mm.width() * scale_,
                               i.mm.height() * scale_);
                p.setPen(QPen(QColor(0x90, 0x90, 0x90), 0, t.visible ? Qt::DotLine : Qt::DashLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
            }
        }
        p.restore();
        p.setOpacity(1.0);
    }
}

}  // namespace qx::report
