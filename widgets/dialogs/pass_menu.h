#pragma once
// TPassMenu: the password dialog every program shows when a database asks for a
// password. It only asks; the three-try procedure around it is qx::openWithPassword.

#include "core/format/password_open.h"
#include "widgets/dialogs/text_source.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qx {

class TPassMenu : public QDialog {
    Q_OBJECT
public:
    explicit TPassMenu(QWidget* parent = nullptr);

    // Takes the dialog's texts (the caption, the hint, the label and the buttons).
    void setTexts(const TextSource& text);

    // Shows the dialog with an empty entry that has the focus; the typed text, or
    // nullopt for Cancel.
    std::optional<QString> ask();

    QLineEdit* passEdit() const { return PassEdit; }

private:
    QLabel* AppTitleLabel;
    QLabel* HintLabel;
    QLabel* PasswordLabel;
    QLineEdit* PassEdit;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
};

// The prompt of the open-with-password procedure over this dialog: the dialog asks,
// wrong entries are reported in an error box captioned with the program's title, in
// the language of `text`.
PasswordPrompt passwordPrompt(TPassMenu& dialog, const QString& programCaption,
                              const TextSource& text);

}  // namespace qx
