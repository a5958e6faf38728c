#pragma once
// TLogoScreenMenu: the splash window shown first at program start. It refuses to
// close until its 2000 ms timer has fired, so a program that starts quickly still
// shows it for that long; finish() closes it as soon as the timer allows.
//
// It stays on top of every window, so it must never hide a question: any dialog that
// opens while it is up closes it at once (dismiss()) and is made the active window,
// and it closes when the program's last window closes, so that the program ends.

#include "widgets/dialogs/text_source.h"

#include <QTimer>
#include <QWidget>

class QLabel;

namespace qx {

class TLogoScreenMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumShowMs = 2000;

    explicit TLogoScreenMenu(const TextSource& text, QWidget* parent = nullptr);

    // Shows the window centred on the screen and starts the timer.
    void showSplash();
    // Closes now if the timer has fired, else as soon as it fires.
    void finish();
    // Closes now, whether or not the timer has fired: a question or message is coming.
    void dismiss();
    bool mayClose() const { return timerFired_; }
    void setMinimumShowTime(int ms) { CloseTimer.setInterval(ms); }  // for tests

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* Picture;
    QLabel* VerNumLabel;
    QLabel* BuildNumLabel;
    QTimer CloseTimer;
    bool timerFired_ = false;
    bool closeWanted_ = false;
};

}  // namespace qx
