#pragma once
// TSegmentDisplay: the Test's time display, a row of seven-segment digits drawn as
// polygons (no font), as on a digital clock. It shows the digits 0-9, a colon, a minus
// and blanks; any other character is a blank cell. Lit segments take the display's
// colour, unlit ones a faint shade of it, on a dark glass behind a sunken frame. The
// cells keep their proportions and are centred in whatever size the widget gets.

#include <QColor>
#include <QFrame>
#include <QRectF>
#include <QString>

#include <cstdint>

namespace qx::test {

class TSegmentDisplay : public QFrame {
    Q_OBJECT
public:
    explicit TSegmentDisplay(QWidget* parent = nullptr);

    // "59:59", "00:07"; repaints only when the text changes.
    void setText(const QString& text);
    const QString& text() const { return text_; }

    void setColor(const QColor& color);
    const QColor& color() const { return color_; }

    // The segments lit for a character: bit 0 = a (top), 1 = b (upper right), 2 = c
    // (lower right), 3 = d (bottom), 4 = e (lower left), 5 = f (upper left), 6 = g
    // (middle). A colon, a blank and unknown characters light none.
    static uint8_t segmentsOf(QChar c);

    // Where cell `index` of the text is drawn, in widget coordinates; empty when out of
    // range. Digit cells are `kDigitAspect` times as wide as they are high.
    QRectF cellRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr double kDigitAspect = 0.56;  // digit width / height
    static constexpr double kColonAspect = 0.28;  // colon width / height
    static constexpr double kGapAspect = 0.14;    // space between cells / height
    static constexpr double kThickness = 0.13;    // segment thickness / height

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The cells' height and the left edge of the first cell for the current size.
    struct Metrics {
        double height = 0;
        double left = 0;
        double top = 0;
    };
    Metrics metrics() const;
    double textWidth(double height) const;

    QString text_;
    QColor color_;
};

}  // namespace qx::test
