#pragma once
// Filling a text document from a rich-text container's blob, shared by the Test's
// read-only view and the Editor's editable control.

#include <QByteArray>

class QTextDocument;

namespace qx {

// Replaces the document's content with the container's text: RTF through the RTF
// reader (texts without a code page of their own use the system's); a blob that is
// not RTF is shown as plain text in the system code page. An empty blob leaves the
// document empty. Returns false when the blob was shown as plain text.
bool loadContainerText(QTextDocument* document, const QByteArray& blob);

}  // namespace qx
