#pragma once
// THelpWindow: the suite's own help viewer, a QTextBrowser over the HTML pages shipped
// in the program folder's help/ (never an external browser over a running test). It has
// Back and Forward, and a search field that finds the typed words in the page shown
// (Enter: the next place; Shift+Enter: the one before). One window serves a program: a
// later topic opens in it, and it stays above the window that asked.

#include "widgets/dialogs/text_source.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QTextBrowser;
class QToolButton;

namespace qx {

// The file that shows `topic` ("/report/QXR_Main.htm", relative to the help folder) in
// `language` ("rus"): help/rus/report/QXR_Main.htm when it exists, else the English page
// help/report/QXR_Main.htm; empty when neither exists.
QString helpPagePath(const QString& helpFolder, const QString& language, const QString& topic);

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    // `helpFolder` holds the pages ("<program folder>/help").
    explicit THelpWindow(QString helpFolder, QWidget* parent = nullptr);

    void setTexts(const TextSource& text);
    // Pages in this language first (helpPagePath); by default the interface language the
    // Qt translations were installed for (installQtTranslations).
    void setLanguage(const QString& code) { language_ = code; }
    // Shows `topic` ("/quilvex-test/QXT_Main.htm", relative to the help folder) and brings
    // the window forward. False, with nothing shown, when the page does not exist.
    bool showTopic(const QString& topic);
    // Finds `words` in the page from the cursor on (backwards: before it), wrapping once
    // round; false when they are nowhere in the page.
    bool find(const QString& words, bool backwards = false);

    QTextBrowser* browser() const { return Browser; }
    QLineEdit* searchEdit() const { return SearchEdit; }
    QToolButton* backButton() const { return BackButton; }
    QToolButton* forwardButton() const { return ForwardButton; }

private:
    QString helpFolder_;
    std::optional<QString> language_;
    QToolButton* BackButton;
    QToolButton* ForwardButton;
    QLabel* SearchLabel;
    QLineEdit* SearchEdit;
    QLabel* NotFoundLabel;
    QTextBrowser* Browser;
};

}  // namespace qx
