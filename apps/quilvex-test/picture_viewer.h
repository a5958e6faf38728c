#pragma once
// TPictureViewer: the test window's enlarged view of a picture that its container
// shows smaller than it is (a rich-text picture cut off or scrolled, an OLE picture
// scaled down). It shows the container's whole content again in a window of its own,
// scaled up (at most four times) to most of the screen, and resizable; Left and Right
// go to the question's other such pictures, Esc closes. It changes nothing of the
// answer.
//
// Which pictures are too small is decided by the functions below, from the container's
// content and the place it gets on the panel, so that a window that is not shown yet
// gives the same answer.

#include <QByteArray>
#include <QDialog>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class QLabel;
class QTextDocument;
class QToolButton;
class QVBoxLayout;

namespace qx {
class OleView;
class RichTextView;
}  // namespace qx

namespace qx::test {

// Whether a rich-text container placed in `place` holds a picture and does not show
// all of its content there: a picture wider than the place, or text and pictures
// taller than it (the rest only reachable by scrolling).
bool pictureCutOff(const RichTextView& view, QSize place);
// Whether an OLE container placed in `place` draws its picture at less than nine
// tenths of the picture's own size.
bool pictureScaledDown(const OleView& view, QSize place);

// A rich-text container's content drawn as one picture, scaled to the widget (its
// shape kept, centred): text and pictures grow alike, the lines break as in the
// container.
class TDocumentPicture : public QWidget {
    Q_OBJECT
public:
    // Lays the content of `blob` out at `width` pixels (wider when a picture needs it).
    TDocumentPicture(const QByteArray& blob, int width, QWidget* parent = nullptr);
    ~TDocumentPicture() override;

    const QByteArray& blob() const { return blob_; }
    // The content's size at scale 1.
    QSize contentSize() const { return content_; }
    QSize sizeHint() const override { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QByteArray blob_;
    std::unique_ptr<QTextDocument> doc_;
    QSize content_;
};

class TPictureViewer : public QDialog {
    Q_OBJECT
public:
    struct Picture {
        QString caption;  // "Question", "Answer 2": the window's title
        QByteArray blob;  // the container's bytes
        bool richText = true;
        int width = 0;  // rich text: the container's width, where its lines break
    };

    explicit TPictureViewer(QWidget* parent = nullptr);

    // The line saying which keys lead to the other pictures (shown with more than one).
    void setKeysHint(const QString& hint);
    // Shows `pictures[current]` and opens the window (modal to the test window, so that
    // no answer is chosen behind it). An empty list or an index out of range: nothing.
    void showPictures(std::vector<Picture> pictures, int current);
    // Goes to the previous or next picture; nothing at either end.
    void step(int by);

    int current() const { return current_; }
    int count() const { return int(pictures_.size()); }
    // The view of the shown picture: a TDocumentPicture or an OleView.
    QWidget* view() const { return view_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showCurrent();

    std::vector<Picture> pictures_;
    int current_ = -1;
    QVBoxLayout* layout_ = nullptr;
    QWidget* view_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QLabel* keysHint_ = nullptr;
};

}  // namespace qx::test
