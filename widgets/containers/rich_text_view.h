#pragma once
// The Test's view of a rich-text container: shows the container's RTF read-only and
// stays out of the testee's way. It never takes the keyboard focus (keys belong to
// the test window, where letters select answers), offers no text selection or menu,
// and reports mouse clicks to its owner, which turns them into answer selections.
// Its background is transparent by default so the container sits on the panel; text
// longer than the container scrolls vertically.

#include <QByteArray>
#include <QCursor>
#include <QTextEdit>

namespace qx {

class RichTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit RichTextView(QWidget* parent = nullptr);

    // Shows the container's bytes (RTF, or plain text when they are not RTF) and keeps
    // them. Returns false when they were shown as plain text.
    bool setBlob(const QByteArray& blob);
    const QByteArray& blob() const { return blob_; }

    // The mouse cursor over the text (the Test shows the "no" cursor while input is
    // blocked and a hand over answers). It belongs to the viewport, not the frame.
    void setViewCursor(const QCursor& cursor) { viewport()->setCursor(cursor); }

    // Transparent: the panel shows through; otherwise the palette's base colour.
    void setTransparent(bool on);
    bool isTransparent() const { return transparent_; }

signals:
    void clicked(Qt::MouseButton button);
    void doubleClicked(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QByteArray blob_;
    bool transparent_ = false;
};

}  // namespace qx
