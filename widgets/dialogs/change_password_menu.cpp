/*
 * Builds the change-password dialog from the shared dialog helpers and runs it. ask empties both
 * entries and shows the dialog modally; the overridden accept then compares the entries. On a
 * mismatch it reports through the message sink and keeps the dialog open; on a match it stores the
 * password and closes the dialog, and ask returns the stored value. setTexts supplies the labels
 * and the TextSource that messages are looked up in; without it, a mismatch reports an empty
 * message and no confirmation is shown.
 */
#include "widgets/dialogs/change_password_menu.h"

#include "strings/ids/text_ids.h"
#include "widgets/dialogs/dialog_frame.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx {

TChangePasswordMenu::TChangePasswordMenu(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ChangePasswordMenu"));
    setFixedDialogFlags(this, true);
    setModal(true);

    AppTitleLabel = makeTitleLabel(this, QStringLiteral("AppTitleLabel"));
    HintLabel = new QLabel(this);
    HintLabel->setObjectName(QStringLiteral("HintLabel"));
    const PasswordField first =
        makePasswordField(this, QStringLiteral("PasswordLabel"), QStringLiteral("PasswordEdit"));
    PasswordLabel = first.label;
    PasswordEdit = first.edit;
    const PasswordField second = makePasswordField(this, QStringLiteral("ConfirmPasswordLabel"),
                                                   QStringLiteral("ConfirmPasswordEdit"));
    ConfirmPasswordLabel = second.label;
    ConfirmPasswordEdit = second.edit;
    const OkCancel buttons = makeOkCancel(this);
    OkBtn = buttons.ok;
    CancelBtn = buttons.cancel;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AppTitleLabel);
    layout->addWidget(HintLabel);
    layout->addSpacing(8);
    layout->addWidget(PasswordLabel);
    layout->addWidget(PasswordEdit);
    layout->addWidget(ConfirmPasswordLabel);
    layout->addWidget(ConfirmPasswordEdit);
    layout->addSpacing(8);
    layout->addWidget(buttons.box);
    setMinimumWidth(360);

    // Message boxes are the default sink; setMessageSink can replace it after construction.
    sink_ = messageBoxSink(this);
}

// Keeps the text source, caption and announce flag for accept to use later. Labels are set here
// only, so calling it again relabels the dialog.
void TChangePasswordMenu::setTexts(const TextSource& text, const QString& programCaption,
                                   bool announce) {
    text_ = text;
    caption_ = programCaption;
    announce_ = announce;
    setWindowTitle(text(ids::shared::ChangePasswordCaption));
    AppTitleLabel->setText(programCaption);
    HintLabel->setText(text(ids::shared::EnterNewPassword));
    PasswordLabel->setText(text(ids::shared::NewPassword));
    ConfirmPasswordLabel->setText(text(ids::shared::RetypePassword));
    OkBtn->setText(text(ids::shared::Ok));
    CancelBtn->setText(text(ids::shared::Cancel));
}

void TChangePasswordMenu::message(MessageKind kind, const QString& msg) {
    if (sink_)
        sink_(kind, caption_, msg);
}

void TChangePasswordMenu::accept() {
    PasswordEdit->setEnabled(false);
    ConfirmPasswordEdit->setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QString first = PasswordEdit->text(), second = ConfirmPasswordEdit->text();
    QGuiApplication::restoreOverrideCursor();
    // The entries are compared before they are cleared, because two cleared entries would always
    // be equal.
    const bool same = first == second;
    // Whatever happens, the entries are emptied and usable again.
    PasswordEdit->clear();
    ConfirmPasswordEdit->clear();
    PasswordEdit->setEnabled(true);
    ConfirmPasswordEdit->setEnabled(true);
    // On a mismatch the dialog stays open with empty entries and the focus on the first one, so
    // the user types both again.
    if (!same) {
        message(MessageKind::Error, text_ ? text_(ids::shared::PasswordsDiffer) : QString());
        PasswordEdit->setFocus();
        return;
    }
    // Stored before QDialog::accept, which ends exec inside ask, so that ask finds the result.
    result_ = first;
    QDialog::accept();
    if (announce_ && text_) {
        // Two empty entries count as a match; they give an empty result and the "removed" message
        // instead of "applied".
        message(MessageKind::Information, text_(first.isEmpty() ? ids::shared::PasswordRemoved
                                                                : ids::shared::PasswordApplied));
    }
}

std::optional<QString> TChangePasswordMenu::ask() {
    PasswordEdit->clear();
    ConfirmPasswordEdit->clear();
    result_.clear();
    adjustSize();
    centerOnScreen(this);
    PasswordEdit->setFocus();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // std::exchange returns the password and leaves result_ empty, so the dialog does not keep it
    // after ask returns.
    return std::exchange(result_, QString());
}

}  // namespace qx
