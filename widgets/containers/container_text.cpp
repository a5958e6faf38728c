/*
 * Fills a document from a container blob: clears it, tries the RTF reader with the system code
 * page as default, and on failure clears again and shows the bytes as plain text.
 */
#include "widgets/containers/container_text.h"

#include "richtext/rtf_reader.h"

#include "core/base/codepage.h"

#include <QTextDocument>

namespace qx {

bool loadContainerText(QTextDocument* document, const QByteArray& blob) {
    document->clear();
    if (blob.isEmpty())
        return true;
    const CodePage& page = CodePage::system();
    RtfReadOptions options;
    options.defaultCodePage = page.number();
    if (readRtf(blob, document, options))
        return true;
    document->clear();
    document->setPlainText(page.toUnicode(blob));
    return false;
}

}  // namespace qx
