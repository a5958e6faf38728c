#pragma once
// F1 in every window of a program, and the one help window it opens.
//
// A window names its help page with setHelpTopic(); F1 anywhere inside it (in a dialog
// too) opens that page, and a window without a page of its own opens the one of the
// window it stands over, or the program's main page. Pages are looked for first in the
// interface language's folder (help/rus/report/QXR_Main.htm), then in English
// (help/report/QXR_Main.htm).

#include "widgets/dialogs/help_window.h"
#include "widgets/dialogs/text_source.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace qx {

// The page F1 opens in `window` and everything in it: "/report/QXR_Filter.htm".
void setHelpTopic(QWidget* window, const QString& topic);
// The page of `widget`: its own, else that of the nearest parent that has one; empty when
// none has.
QString helpTopicOf(const QWidget* widget);

// Owns the program's help window and watches for F1 in all its windows.
class THelpDesk : public QObject {
    Q_OBJECT
public:
    // `helpFolder` holds the pages; `mainTopic` is shown for a window without a topic (an
    // empty one hands the opener "", for a program that chooses the page itself).
    THelpDesk(QString helpFolder, QString mainTopic, TextSource text, QObject* parent = nullptr);
    ~THelpDesk() override;

    // Where F1 goes (tests record the topics); by default to open().
    void setOpener(std::function<void(const QString& topic)> open) { opener_ = std::move(open); }
    // Told the path of a page that is missing (a message box in the programs).
    void setMissingPage(std::function<void(const QString& path)> tell) {
        missing_ = std::move(tell);
    }
    // Where the pages are from now on (a window showing pages of the old folder closes).
    void setHelpFolder(const QString& folder);
    // F1 in any window of the program from now on.
    void watchF1();
    // What F1 does with the keyboard focus in `widget`: the topic handed to the opener.
    QString topicFor(const QWidget* widget) const;

    // Shows `topic` in the help window, over `asking` (by default the window F1 was pressed
    // in, else the modal dialog up, else the active window): a modal dialog blocks every
    // other window but its own, so the help window stands on it. False, after telling the
    // missing page, when there is none.
    bool open(const QString& topic, QWidget* asking = nullptr);
    // The window, once a page has been shown; null before.
    THelpWindow* window() const { return window_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString helpFolder_;
    QString mainTopic_;
    TextSource text_;
    std::function<void(const QString&)> opener_;
    std::function<void(const QString&)> missing_;
    QPointer<THelpWindow> window_;
    QPointer<QWidget> f1Widget_;  // while F1's topic is being opened
};

}  // namespace qx
