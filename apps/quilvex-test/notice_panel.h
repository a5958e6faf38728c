#pragma once
// TNoticePanel: what the test window shows over the question while the test cannot go
// on for a while (the connection to the Monitor is being mended, the operator paused the
// test): a calm box in the middle of the question panel with a heading and a line under
// it. The question stays behind it, and comes back as it was when the box goes.

#include <QFrame>

class QLabel;

namespace qx::test {

class TNoticePanel : public QFrame {
public:
    explicit TNoticePanel(QWidget* parent);

    void setTexts(const QString& heading, const QString& detail);
    QString heading() const;
    QString detail() const;
    // Centres the box on `area` (the question panel's rectangle in the parent).
    void placeIn(const QRect& area);

private:
    QLabel* heading_;
    QLabel* detail_;
};

}  // namespace qx::test
