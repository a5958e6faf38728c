#pragma once
// TChangePasswordMenu: asks for a database's new password twice. An empty password
// (both entries empty) removes the password. The caller applies the result to its
// open database and marks it modified so the next save enciphers with it.

#include "widgets/dialogs/message_sink.h"
#include "widgets/dialogs/text_source.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qx {

class TChangePasswordMenu : public QDialog {
    Q_OBJECT
public:
    explicit TChangePasswordMenu(QWidget* parent = nullptr);

    // `programCaption` is the calling program's caption ("Quilvex System: Report"); it
    // heads the dialog and captions its messages. `announce` makes the dialog confirm
    // the change afterwards (PasswordApplied, or PasswordRemoved), as the Report does.
    void setTexts(const TextSource& text, const QString& programCaption, bool announce);

    // Shows the dialog; the new password (possibly empty), or nullopt for Cancel.
    std::optional<QString> ask();

    // How messages are shown; message boxes by default (tests replace it).
    void setMessageSink(MessageSink sink) { sink_ = std::move(sink); }

    QLineEdit* passwordEdit() const { return PasswordEdit; }
    QLineEdit* confirmPasswordEdit() const { return ConfirmPasswordEdit; }

protected:
    void accept() override;

private:
    void message(MessageKind kind, const QString& text);

    TextSource text_;
    QString caption_;
    bool announce_ = false;
    QString result_;
    MessageSink sink_;

    QLabel* AppTitleLabel;
    QLabel* HintLabel;
    QLabel* PasswordLabel;
    QLineEdit* PasswordEdit;
    QLabel* ConfirmPasswordLabel;
    QLineEdit* ConfirmPasswordEdit;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
};

}  // namespace qx
