#pragma once
// The view of an OLE container: the object's cached picture scaled into the view, its
// shape kept (centred, the rest of the view left empty), or a neutral placeholder (a drawn page and
// the object's class name) when the picture cannot be drawn, the blob is damaged, or the object has
// none. Running a verb opens the object's document with the desktop's default application
// (ole_verb.h).
//
// The view never takes the keyboard focus; clicks are reported to the owner, which
// decides what they mean (select an answer, run a verb).

#include "ole/ole_object.h"
#include "ole/ole_verb.h"

#include <QFrame>
#include <QImage>

#include <optional>

namespace qx {

class OleView : public QFrame {
    Q_OBJECT
public:
    explicit OleView(QWidget* parent = nullptr);

    // Shows the object stored in `blob` (the container's bytes, kept unchanged). An
    // empty blob leaves the view empty; a blob that cannot be read shows the
    // placeholder for a damaged object.
    void setBlob(const QByteArray& blob);
    void clear() { setBlob({}); }
    const QByteArray& blob() const { return blob_; }

    bool isEmpty() const { return blob_.isEmpty(); }
    bool isDamaged() const { return !blob_.isEmpty() && !object_; }
    // Why the blob could not be read; empty unless isDamaged().
    const QString& problem() const { return problem_; }
    const std::optional<OleObject>& object() const { return object_; }
    // True when the object's picture is drawn, false when the placeholder stands in.
    bool showsPicture() const { return !picture_.isNull(); }
    // The text of the placeholder: the object's class name, or a damage note.
    QString caption() const;

    // The object's own size: its picture's extent at 96 dpi when known.
    QSize sizeHint() const override;

    // Whether the picture keeps its shape (the default) or is stretched over the view.
    void setKeepAspectRatio(bool on) {
        keepAspect_ = on;
        update();
    }
    // Where the picture is drawn inside `area`: all of it when stretching, else the
    // largest rectangle of the picture's shape, centred.
    QRect pictureRect(const QRect& area) const;

    // Who opens documents; not owned, must outlive the view. Null: the desktop.
    void setDocumentOpener(DocumentOpener* opener) { opener_ = opener; }
    // Whether a double click runs the primary verb (the Editor); the Test runs verbs
    // on its own terms and switches this off.
    void setRunVerbOnDoubleClick(bool on) { runOnDoubleClick_ = on; }

    // Runs verb `verb` (0-based) of the object: opens its document, or says why not.
    OleVerbResult runVerb(int verb);

signals:
    void clicked(Qt::MouseButton button);
    // After a double click ran the primary verb; the owner shows result.message when
    // nothing was opened.
    void verbFinished(const qx::OleVerbResult& result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void paintPlaceholder(QPainter& painter, const QRect& area) const;

    QByteArray blob_;
    std::optional<OleObject> object_;
    QString problem_;
    QImage picture_;  // a bitmap as decoded, a metafile as last drawn
    bool metafile_ = false;
    bool keepAspect_ = true;
    DocumentOpener* opener_ = nullptr;
    bool runOnDoubleClick_ = true;
};

// Draws the placeholder's page symbol into `box` (our own drawing, no artwork): a
// sheet with a folded corner and lines of text; `damaged` adds a red cross.
void drawObjectSymbol(QPainter& painter, const QRectF& box, bool damaged);

}  // namespace qx
