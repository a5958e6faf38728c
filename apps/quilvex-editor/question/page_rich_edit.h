#pragma once
// The rich-text twin of a container on the question page: the container's editor with
// the clipboard a teacher expects. Copying puts the selection on the clipboard also as
// RTF (pictures included); pasting and dropping take RTF first, then HTML or text, then
// a picture or picture files; content that cannot be read is refused (pasteRefused).

#include "widgets/containers/container_rich_edit.h"

namespace qx::editor {

class PageRichEdit : public ContainerRichEdit {
    Q_OBJECT
public:
    using ContainerRichEdit::ContainerRichEdit;

signals:
    // Nothing on the clipboard or in the drop could be read; `reason` is empty when
    // nothing readable was offered at all, else why it could not be used.
    void pasteRefused(const QString& reason);

protected:
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Moves the pictures of `from` into this document under fresh names and inserts
    // its content at the cursor.
    void insertDocument(QTextDocument& from);

    int pasteSerial_ = 0;
};

// The MIME types of RTF on the clipboard of the desktop and of other programs.
inline constexpr char kRtfMimeType[] = "text/rtf";
inline constexpr char kRtfMimeTypeAlt[] = "application/rtf";

}  // namespace qx::editor
