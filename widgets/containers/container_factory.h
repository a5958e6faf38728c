#pragma once
// Making the view of one container from what the question record stores: the blob
// F<n> and its kind F<n>Type (true = rich text, false = OLE object).
//
//   use      rich text             OLE object
//   Test     RichTextView          OleView (no verb on double click)
//   Editor   ContainerRichEdit     OleView

#include "core/format/table.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

class QWidget;

namespace qx {

enum class ContainerUse { Test, Editor };

// What record `row` stores for container `slot` (0 = question, 1..20 answers).
// REQUIRES: the table has the 195 question fields in their fixed order.
struct ContainerContent {
    QByteArray blob;  // empty for a null blob
    bool richText = false;
};
ContainerContent containerContent(const Table& questions, int row, int slot);

// A new view showing `content`, owned by `parent`. Bad bytes never fail here: text
// that is not RTF shows as plain text, a damaged OLE blob as the placeholder.
QWidget* makeContainerView(const ContainerContent& content, ContainerUse use,
                           QWidget* parent = nullptr);

// The container as the Test shows it, `size` pixels large, on `background`.
QImage renderContainer(const ContainerContent& content, QSize size, const QColor& background);

}  // namespace qx
