/*
 * Turns a question record's container fields into a widget: containerContent reads a slot's blob
 * and kind, makeContainerView picks the view class by kind and use, and renderContainer draws the
 * Test's view of a container into an image without showing it.
 */
#include "widgets/containers/container_factory.h"

#include "widgets/containers/container_rich_edit.h"
#include "widgets/containers/ole_view.h"
#include "widgets/containers/rich_text_view.h"

#include "core/format/test_database.h"

#include <QPainter>

#include <memory>

namespace qx {

ContainerContent containerContent(const Table& questions, int row, int slot) {
    return {questions.value(row, qfield::container(slot)).toBytes(),
            questions.value(row, qfield::type(slot)).toBool()};
}

QWidget* makeContainerView(const ContainerContent& content, ContainerUse use, QWidget* parent) {
    if (!content.richText) {
        auto* view = new OleView(parent);
        // Only the Editor lets a double click run the object's verb.
        view->setRunVerbOnDoubleClick(use == ContainerUse::Editor);
        view->setBlob(content.blob);
        return view;
    }
    if (use == ContainerUse::Test) {
        auto* view = new RichTextView(parent);
        view->setBlob(content.blob);
        return view;
    }
    auto* edit = new ContainerRichEdit(parent);
    edit->setBlob(content.blob);
    return edit;
}

QImage renderContainer(const ContainerContent& content, QSize size, const QColor& background) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    // The view is made without a parent, so unique_ptr owns and deletes it; ensurePolished applies
    // the style before rendering, since the widget is never shown.
    const std::unique_ptr<QWidget> view(makeContainerView(content, ContainerUse::Test));
    view->resize(size);
    view->ensurePolished();
    QPainter painter(&image);
    view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

}  // namespace qx
