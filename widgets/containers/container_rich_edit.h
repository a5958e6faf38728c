#pragma once
// The Editor's rich-text container: edits a container's text in place with Ctrl+B,
// Ctrl+I and Ctrl+U and can insert pictures. It remembers the bytes it was loaded
// from and gives them back untouched until the text is really edited, so a question
// that is only looked at is stored byte for byte as it came.

#include <QByteArray>
#include <QString>
#include <QTextEdit>

#include <functional>

namespace qx {

class ContainerRichEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit ContainerRichEdit(QWidget* parent = nullptr);

    // Loads the container's bytes (RTF, or plain text when they are not RTF), keeps
    // them as the original, and starts unedited with an empty undo history.
    void setBlob(const QByteArray& blob);

    // The bytes to store: the original bytes while the text is unedited, else the
    // text written as RTF (empty when the edited text is empty).
    QByteArray blob() const;
    const QByteArray& originalBlob() const { return original_; }
    bool isEdited() const;
    // "At least one line": the container has text (or a picture) worth storing.
    bool hasContent() const;

    // Toggle the style of the selection, or of the typing attributes when nothing is
    // selected: on unless the whole selection already has it.
    void toggleBold();
    void toggleItalic();
    void toggleUnderline();

    // Inserts a PNG, JPEG or BMP picture from a file at the cursor, at its own size.
    // Returns an empty string on success, else the reason for the user.
    QString insertPicture(const QString& path);
    // The file dialog's filter for insertPicture.
    static QString pictureFileFilter();

signals:
    // The Editor opens the rich text editor window on a double click.
    void doubleClicked();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Whether every character of the selection (or the typing format) satisfies `has`.
    bool selectionHas(const std::function<bool(const QTextCharFormat&)>& has) const;

    QByteArray original_;
    int pictureSerial_ = 0;
};

}  // namespace qx
