/*
 * Decides whether a container on the question panel hides part of its picture, and shows such
 * pictures enlarged in a dialog. picturesOf scans a rich-text document's image fragments for
 * pictureCutOff, and pictureScaledDown compares an OLE view's drawn rectangle with its own size.
 * TDocumentPicture lays rich text out once and paints it scaled. TPictureViewer keeps a list of
 * Picture entries and an index; showCurrent replaces the view widget for that index and sizes the
 * dialog from the enlarged content. step, the arrow buttons and the Left and Right keys move the
 * index.
 */
#include "apps/quilvex-test/picture_viewer.h"

#include "widgets/containers/container_text.h"
#include "widgets/containers/ole_view.h"
#include "widgets/containers/rich_text_view.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qx::test {

namespace {

// A rich-text document's pictures: whether it has any, and the widest one's width.
struct Pictures {
    // Set by the first image fragment found.
    bool any = false;
    // In whole pixels, rounded up; 0 when no picture has a known width.
    int widest = 0;
};

Pictures picturesOf(const QTextDocument& doc) {
    Pictures found;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QTextImageFormat image = format.toImageFormat();
            found.any = true;
            // The width stated in the image format, when it is positive.
            double width = image.width();
            if (width <= 0) {
                // No display size stated: the picture's own.
                width = doc.resource(QTextDocument::ImageResource, QUrl(image.name()))
                            .value<QImage>()
                            .width();
            }
            // Rounded up, so a picture 100.3 pixels wide counts as 101.
            found.widest = std::max(found.widest, int(std::ceil(width)));
        }
    }
    return found;
}

constexpr double kMostEnlarged = 4.0;

// The part of the screen an enlarged picture may take.
QSize roomOnScreen(const QWidget* near) {
    // The widget's own screen, then the primary screen, then a fixed 1024 by 768 when no screen is
    // found.
    const QScreen* screen = near ? near->screen() : QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    // 85 percent of each side: a 1920 by 1080 available area gives 1632 by 918.
    return available * 0.85;
}

// `content` scaled to fill `room`, its shape kept, at most four times; content larger
// than the room (a long text) is made to fit.
QSize enlarged(QSize content, QSize room) {
    // An empty content size takes the whole room, and no division by zero follows.
    if (content.isEmpty())
        return room;
    // The smallest of the two fit ratios and the cap: 200 by 100 content in 1632 by 918 room gives
    // ratios 8.16, 9.18 and 4, so it becomes 800 by 400; 2000 by 3000 gives 0.306 and becomes 612
    // by 918.
    const double scale = std::min({double(room.width()) / content.width(),
                                   double(room.height()) / content.height(), kMostEnlarged});
    return QSize(int(content.width() * scale), int(content.height() * scale));
}

}  // namespace

bool pictureCutOff(const RichTextView& view, QSize place) {
    const QTextDocument* doc = view.document();
    const Pictures pictures = picturesOf(*doc);
    if (!pictures.any || place.isEmpty())
        return false;
    // The document margin lies on both sides: a 500-pixel picture with a margin of 4 needs 508 and
    // is cut off in a place 500 wide.
    if (pictures.widest + 2 * doc->documentMargin() > place.width())
        return true;
    // Laid out as the view lays it out, at the place's width.
    const std::unique_ptr<QTextDocument> copy(doc->clone());
    copy->setTextWidth(place.width());
    return copy->size().height() > place.height() + 0.5;
}

bool pictureScaledDown(const OleView& view, QSize place) {
    if (!view.showsPicture() || place.isEmpty())
        return false;
    const int frame = view.frameWidth();
    // The picture's own size is the view's size hint without the frame on both sides, and the
    // drawing area is the place shrunk by the same frame.
    const QSize own = view.sizeHint() - QSize(2 * frame, 2 * frame);
    const QRect area = QRect(QPoint(0, 0), place).adjusted(frame, frame, -frame, -frame);
    const QRect drawn = view.pictureRect(area);
    // Integer test for less than nine tenths: 89 drawn of 100 gives 890 < 900, which counts as
    // scaled down; 90 does not.
    return drawn.width() * 10 < own.width() * 9 || drawn.height() * 10 < own.height() * 9;
}

TDocumentPicture::TDocumentPicture(const QByteArray& blob, int width, QWidget* parent)
    : QWidget(parent), blob_(blob), doc_(std::make_unique<QTextDocument>()) {
    loadContainerText(doc_.get(), blob);
    // The text width is raised to the widest picture plus both margins, so no picture is cut at
    // the given width.
    const int widest = picturesOf(*doc_).widest + int(std::ceil(2 * doc_->documentMargin()));
    doc_->setTextWidth(std::max(width, widest));
    // No more than the lines use: a small picture centred in a wide container is
    // enlarged, not the empty room beside it.
    const double used = std::ceil(doc_->idealWidth() + 2 * doc_->documentMargin()) + 1;
    if (used < doc_->textWidth())
        doc_->setTextWidth(used);
    const QSizeF size = doc_->size();
    // The content size is rounded up; sizeHint and the viewer's enlargement both use it.
    content_ = QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

TDocumentPicture::~TDocumentPicture() = default;

void TDocumentPicture::paintEvent(QPaintEvent*) {
    // Empty content paints nothing and avoids dividing by zero.
    if (content_.isEmpty())
        return;
    // One scale for both axes, then centred: a 400 by 400 widget with 200 by 100 content draws at
    // scale 2, 100 pixels down.
    const double scale =
        std::min(double(width()) / content_.width(), double(height()) / content_.height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate((width() - content_.width() * scale) / 2,
                      (height() - content_.height() * scale) / 2);
    painter.scale(scale, scale);
    doc_->drawContents(&painter);
}

TPictureViewer::TPictureViewer(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PictureViewer"));
    setSizeGripEnabled(true);
    layout_ = new QVBoxLayout(this);

    auto* bottom = new QHBoxLayout;
    // Makes one flat arrow button that calls step with its own offset when clicked.
    const auto arrow = [this](const QString& name, Qt::ArrowType type, int by) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setArrowType(type);
        button->setAutoRaise(true);
        // The arrow keys are the viewer's, not a button's focus to move.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, by] { step(by); });
        return button;
    };
    previous_ = arrow(QStringLiteral("PreviousPictureButton"), Qt::LeftArrow, -1);
    next_ = arrow(QStringLiteral("NextPictureButton"), Qt::RightArrow, +1);
    keysHint_ = new QLabel(this);
    keysHint_->setObjectName(QStringLiteral("PictureKeysLabel"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setFocusPolicy(Qt::NoFocus);
    // The Close button and Esc both end in reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    bottom->addWidget(previous_);
    bottom->addWidget(next_);
    bottom->addWidget(keysHint_, 1);
    bottom->addWidget(buttons);
    layout_->addLayout(bottom);
    // The dialog itself takes keyboard focus, so Left and Right reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
}

void TPictureViewer::setKeysHint(const QString& hint) {
    keysHint_->setText(hint);
}

void TPictureViewer::showPictures(std::vector<Picture> pictures, int current) {
    // A bad index, which includes any index into an empty list, leaves the old list, the index and
    // the window untouched.
    if (current < 0 || current >= int(pictures.size()))
        return;
    pictures_ = std::move(pictures);
    current_ = current;
    showCurrent();
    // Window modality blocks input to the parent window and its ancestors while the viewer is
    // open.
    setWindowModality(Qt::WindowModal);
    show();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void TPictureViewer::step(int by) {
    const int to = current_ + by;
    // An offset of 0 also leaves the view as it is.
    if (to < 0 || to >= count() || to == current_)
        return;
    current_ = to;
    showCurrent();
}

void TPictureViewer::showCurrent() {
    // The index is in range because only showPictures and step set it, after checking.
    const Picture& picture = pictures_[size_t(current_)];
    setWindowTitle(picture.caption);
    // The arrows and the key hint appear only with several pictures, and each arrow is disabled at
    // its end.
    const bool several = pictures_.size() > 1;
    previous_->setVisible(several);
    next_->setVisible(several);
    keysHint_->setVisible(several);
    previous_->setEnabled(current_ > 0);
    next_->setEnabled(current_ + 1 < count());

    // The old view leaves the layout now, so index 0 is free for the new one, and it is deleted
    // once control returns to the event loop.
    if (view_) {
        layout_->removeWidget(view_);
        view_->deleteLater();
    }
    const QSize room = roomOnScreen(parentWidget());
    QSize size;
    if (picture.richText) {
        auto* document = new TDocumentPicture(picture.blob, picture.width, this);
        size = enlarged(document->contentSize(), room);
        view_ = document;
    } else {
        auto* ole = new OleView(this);
        // Double-clicking the enlarged OLE picture does not run its verb.
        ole->setRunVerbOnDoubleClick(false);
        ole->setBlob(picture.blob);
        size = enlarged(ole->sizeHint(), room);
        view_ = ole;
    }
    view_->setObjectName(QStringLiteral("PictureView"));
    // The minimum size is at most 160 by 120 and never more than the picture's enlarged size, so
    // the resizable dialog can shrink that far.
    view_->setMinimumSize(std::min(size.width(), 160), std::min(size.height(), 120));
    // The view goes above the bottom row with stretch 1, so resizing the dialog resizes the view.
    layout_->insertWidget(0, view_, 1);
    view_->show();

    const QMargins m = layout_->contentsMargins();
    // Item 1 is the bottom row of buttons, because the view was just inserted at index 0.
    const int bottomHeight = layout_->itemAt(1)->sizeHint().height() + layout_->spacing();
    // The view's size plus the margins and the bottom row, at least 320 wide.
    resize(std::max(size.width() + m.left() + m.right(), 320),
           size.height() + bottomHeight + m.top() + m.bottom());
}

void TPictureViewer::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
            step(-1);
            event->accept();
            return;
        case Qt::Key_Right:
            step(+1);
            event->accept();
            return;
        default:
            // Other keys go to QDialog, where Esc closes the viewer.
            QDialog::keyPressEvent(event);
    }
}

}  // namespace qx::test
