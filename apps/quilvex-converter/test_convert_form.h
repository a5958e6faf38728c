#pragma once
// The Converter's one window: the path and password of an old (3.2) test database and
// the Convert button, which converts it in place (core/legacy/old_test.h).

#include "core/legacy/old_test.h"
#include "widgets/dialogs/message_sink.h"
#include "widgets/dialogs/text_source.h"

#include <QDialog>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qx::converter {

// Messages of a failed conversion: the text of the error's id in the window's language
// with the detail after it, or the error's own message when it has no id.
QString conversionMessage(const Error& error, const TextSource& texts);

class TestConvertForm : public QDialog {
    Q_OBJECT
public:
    struct Hooks {
        // Shows a message (a message box; tests record it).
        MessageSink message;
        // Asks for an old file: the chosen path, or empty (a file dialog; tests answer).
        std::function<QString(const QString& caption, const QString& filter)> chooseFile;
        // The screen the placements are converted against.
        std::function<legacy::ScreenSize()> screen;
    };

    TestConvertForm(TextSource texts, Hooks hooks, QWidget* parent = nullptr);
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    // Converts the file named in the path edit with the typed password. Returns true
    // on success (no message is shown then).
    bool convert();

private:
    void setTexts();
    void browse();

    TextSource texts_;
    Hooks hooks_;
    QGroupBox* group_;
    QLabel* testLabel_;
    QLineEdit* pathEdit_;
    QPushButton* browseButton_;
    QLabel* passwordLabel_;
    QLineEdit* passwordEdit_;
    QPushButton* convertButton_;
    QPushButton* closeButton_;
};

// The hooks of the running program: message boxes, the file dialog, the primary screen.
TestConvertForm::Hooks programHooks(QWidget* parent);

}  // namespace qx::converter
