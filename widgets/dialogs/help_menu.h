#pragma once
// THelpMenu: the about box. Its credits panel starts scrolling 5 seconds after the box
// is shown (white on black, over the notice label); a click on the panel stops it, a
// click on the notice label starts it at once, OK stops it and closes the box.

#include "widgets/dialogs/text_source.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace qx {

// The panel whose lines scroll upwards.
class TCreditsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TCreditsPanel(QWidget* parent = nullptr);
    void setLines(const QStringList& lines);
    void start();
    void stop();
    bool isScrolling() const { return timer_.isActive(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    QStringList lines_;
    QTimer timer_;
    int offset_ = 0;
};

class THelpMenu : public QDialog {
    Q_OBJECT
public:
    explicit THelpMenu(QWidget* parent = nullptr);

    // `programName` is "Test", "Editor", "Monitor" or "Report".
    void setTexts(const TextSource& text, const QString& programName);

    TCreditsPanel* creditsPanel() const { return CreditsPanel; }
    QLabel* noticeLabel() const { return NoticeLabel; }
    static constexpr int kScrollDelayMs = 5000;
    void setScrollDelay(int ms) { delay_.setInterval(ms); }  // for tests

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startCredits();
    void stopCredits();

    QLabel* Picture;
    QLabel* ProductNameLabel;
    QLabel* ProductMemberNameLabel;
    QLabel* ProductVersionLabel;
    QLabel* ProductBuildLabel;
    TCreditsPanel* CreditsPanel;
    QLabel* NoticeLabel;
    QPushButton* OKButton;
    QStackedLayout* creditsStack_;
    QTimer delay_;
};

}  // namespace qx
