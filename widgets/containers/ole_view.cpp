/*
 * Draws and drives the OLE container view. setBlob parses the blob into object_ and, when
 * possible, renders picture_ once; a failed parse leaves object_ empty, and isDamaged, caption and
 * the placeholder all depend on that. paintEvent draws picture_ into pictureRect, redrawing a
 * metafile at a new target size, or else paints the placeholder made of drawObjectSymbol and the
 * caption. runVerb passes the parsed object, or the raw bytes when parsing failed, to runOleVerb
 * with the opener that was set or a shared desktop opener.
 */
#include "widgets/containers/ole_view.h"

#include "ole/ole_picture.h"

#include "core/base/error.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace qx {

namespace {

constexpr int kMaxSymbolHeight = 40;
constexpr int kMinSymbolHeight = 12;
constexpr int kMargin = 4;
const QSize kDefaultSize(120, 80);

// A function-local static, built on first use and shared by every view without an opener of its
// own.
DocumentOpener& desktopOpener() {
    static DesktopDocumentOpener opener;
    return opener;
}

}  // namespace

// Example: a 100 by 40 box gives h = min(40, 125) = 40, w = 32 and fold = 9.6, while a narrow 20
// by 40 box gives h = 25 and w = 20.
void drawObjectSymbol(QPainter& painter, const QRectF& box, bool damaged) {
    // A sheet 4:5 (width:height) centred in the box, its top right corner folded.
    const qreal h = std::min(box.height(), box.width() * 5.0 / 4.0);
    const qreal w = h * 4.0 / 5.0;
    const QRectF sheet(box.center().x() - w / 2, box.center().y() - h / 2, w, h);
    const qreal fold = w * 0.3;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor outline(0x60, 0x60, 0x60);
    painter.setPen(QPen(outline, std::max<qreal>(1.0, h / 32)));
    QPainterPath page;
    page.moveTo(sheet.topLeft());
    page.lineTo(sheet.right() - fold, sheet.top());
    page.lineTo(sheet.right(), sheet.top() + fold);
    page.lineTo(sheet.bottomRight());
    page.lineTo(sheet.bottomLeft());
    page.closeSubpath();
    painter.fillPath(page, QColor(0xFC, 0xFC, 0xFC));
    painter.drawPath(page);
    QPainterPath corner;
    corner.moveTo(sheet.right() - fold, sheet.top());
    corner.lineTo(sheet.right() - fold, sheet.top() + fold);
    corner.lineTo(sheet.right(), sheet.top() + fold);
    painter.fillPath(corner, QColor(0xE0, 0xE0, 0xE0));
    painter.drawPath(corner);

    // Lines of "text" on the sheet.
    painter.setPen(QPen(QColor(0x9A, 0xA8, 0xC0), std::max<qreal>(1.0, h / 24)));
    const qreal left = sheet.left() + w * 0.18;
    for (int i = 0; i < 4; ++i) {
        // With h = 50 and fold = 12, the lines sit 18, 24, 30 and 36 below the top. Any line would
        // be skipped if it fell within 0.08 h (here 4) of the bottom.
        const qreal y = sheet.top() + fold + h * 0.12 * (i + 1);
        const qreal right = sheet.right() - w * (i == 3 ? 0.4 : 0.18);
        if (y < sheet.bottom() - h * 0.08)
            painter.drawLine(QPointF(left, y), QPointF(right, y));
    }
    if (damaged) {
        painter.setPen(QPen(QColor(0xC0, 0x20, 0x20), std::max<qreal>(1.5, h / 14)));
        const QRectF cross = sheet.adjusted(w * 0.25, h * 0.3, -w * 0.25, -h * 0.2);
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
    }
    painter.restore();
}

OleView::OleView(QWidget* parent) : QFrame(parent) {
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
}

// All derived state is reset first, so an empty blob gives an empty view and a new blob never
// keeps the old picture.
void OleView::setBlob(const QByteArray& blob) {
    blob_ = blob;
    object_.reset();
    problem_.clear();
    picture_ = QImage();
    metafile_ = false;
    if (!blob_.isEmpty()) {
        try {
            object_ = OleObject::parse(blob_);
            if (object_->presentation() && canDrawPresentation(*object_->presentation())) {
                // A metafile is drawn again at each size it is shown at; drawing it once
                // now tells whether it can be drawn at all.
                metafile_ = isMetafilePresentation(*object_->presentation());
                picture_ = presentationImage(*object_->presentation());
            }
        } catch (const Error& e) {
            // A damaged blob (or picture) falls back to the placeholder.
            if (!object_)
                problem_ = e.message();
        }
    }
    updateGeometry();
    update();
}

QString OleView::caption() const {
    if (object_)
        return object_->displayName();
    if (isDamaged())
        return tr("Damaged OLE object");
    return {};
}

// Adds the frame on both sides to the presentation's pixel size, or falls back to 120 by 80 when
// that size is missing or empty.
QSize OleView::sizeHint() const {
    if (object_ && object_->presentation()) {
        const QSize size = presentationPixelSize(*object_->presentation());
        if (size.isValid() && !size.isEmpty())
            return size + QSize(frameWidth(), frameWidth()) * 2;
    }
    return kDefaultSize;
}

OleVerbResult OleView::runVerb(int verb) {
    if (isEmpty()) {
        OleVerbResult result;
        result.message = tr("The container holds no object.");
        return result;
    }
    DocumentOpener& opener = opener_ ? *opener_ : desktopOpener();
    if (!object_)
        return runOleVerb(blob_, verb, opener);
    return runOleVerb(*object_, verb, opener);
}

void OleView::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (isEmpty())
        return;
    QPainter painter(this);
    const QRect area = contentsRect();
    if (!picture_.isNull()) {
        const QRect target = pictureRect(area);
        // The redrawn metafile replaces picture_, so later paints at the same size reuse it, and
        // an empty target is never drawn.
        if (metafile_ && picture_.size() != target.size() && !target.isEmpty()) {
            try {
                picture_ = presentationImage(*object_->presentation(), target.size());
            } catch (const Error&) {
                // Drawn once already at its own size: keep that one, scaled.
            }
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture_);
        return;
    }
    paintPlaceholder(painter, area);
}

// Fits the presentation's size, or else the picture's size, into the area with its ratio kept, and
// centres it. Example: a 200 by 100 shape in a 100 by 100 area becomes 100 by 50, leaving 25
// pixels above and below.
QRect OleView::pictureRect(const QRect& area) const {
    if (!keepAspect_ || picture_.isNull() || area.isEmpty())
        return area;
    QSize shape = object_ && object_->presentation()
                      ? presentationPixelSize(*object_->presentation())
                      : QSize();
    if (!shape.isValid() || shape.isEmpty())
        shape = picture_.size();
    const QSize fitted = shape.scaled(area.size(), Qt::KeepAspectRatio);
    QRect rect(QPoint(0, 0), fitted);
    rect.moveCenter(area.center());
    return rect;
}

void OleView::paintPlaceholder(QPainter& painter, const QRect& area) const {
    painter.fillRect(area, palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(area.adjusted(0, 0, -1, -1));

    const QRect inner = area.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // Below a 12 by 6 inner box only the frame is drawn.
    if (inner.width() < kMinSymbolHeight || inner.height() < kMinSymbolHeight / 2)
        return;
    const QFontMetrics metrics(font());
    // Example: a 200 by 100 view leaves a 192 by 92 inner box, so symbol = 40. With a 16-pixel
    // font line, 92 >= 40 + 16 + 4, so the symbol goes above the caption, starting (92 - 60) / 2 =
    // 16 pixels down.
    const int symbol =
        std::clamp(std::min(inner.height(), inner.width()), kMinSymbolHeight, kMaxSymbolHeight);
    const QString text = caption();
    painter.setPen(palette().color(QPalette::Text));
    if (inner.height() >= symbol + metrics.height() + kMargin) {
        // Room for the symbol above the caption.
        const int top = inner.top() + (inner.height() - symbol - kMargin - metrics.height()) / 2;
        drawObjectSymbol(painter, QRectF(inner.left(), top, inner.width(), symbol), isDamaged());
        const QRect line(inner.left(), top + symbol + kMargin, inner.width(), metrics.height());
        painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter,
                         metrics.elidedText(text, Qt::ElideMiddle, line.width()));
        return;
    }
    // A low box: the symbol on the left, the caption beside it.
    const int side = std::min(symbol, inner.height());
    drawObjectSymbol(painter, QRectF(inner.left(), inner.top(), side, inner.height()), isDamaged());
    const QRect line = inner.adjusted(side + kMargin, 0, 0, 0);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text, Qt::ElideMiddle, line.width()));
}

void OleView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    emit clicked(event->button());
}

void OleView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    // Only a left double click on a non-empty view runs verb 0, and only when the owner allows it.
    if (runOnDoubleClick_ && event->button() == Qt::LeftButton && !isEmpty())
        emit verbFinished(runVerb(0));
}

}  // namespace qx
