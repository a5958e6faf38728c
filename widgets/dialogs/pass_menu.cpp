/*
 * Builds a modal password dialog from shared helpers (title label, password field, OK/Cancel box)
 * in a vertical layout; its texts come later through setTexts. ask clears the entry, sizes and
 * centres the dialog, and runs it modally. passwordPrompt wraps the dialog in the ask/notify pair
 * used by the open-with-password procedure.
 */
#include "widgets/dialogs/pass_menu.h"

#include "strings/ids/text_ids.h"
#include "widgets/dialogs/dialog_frame.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx {

TPassMenu::TPassMenu(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PassMenu"));
    setFixedDialogFlags(this, true);
    setModal(true);

    AppTitleLabel = makeTitleLabel(this, QStringLiteral("AppTitleLabel"));
    HintLabel = new QLabel(this);
    HintLabel->setObjectName(QStringLiteral("HintLabel"));
    const PasswordField field =
        makePasswordField(this, QStringLiteral("PasswordLabel"), QStringLiteral("PassEdit"));
    PasswordLabel = field.label;
    PassEdit = field.edit;
    const OkCancel buttons = makeOkCancel(this);
    OkBtn = buttons.ok;
    CancelBtn = buttons.cancel;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AppTitleLabel);
    layout->addWidget(HintLabel);
    layout->addSpacing(8);
    layout->addWidget(PasswordLabel);
    layout->addWidget(PassEdit);
    layout->addSpacing(8);
    layout->addWidget(buttons.box);
    setMinimumWidth(360);
}

void TPassMenu::setTexts(const TextSource& text) {
    setWindowTitle(text(ids::shared::EnterPasswordCaption));
    // One caption id serves both the window title and the title label inside.
    AppTitleLabel->setText(text(ids::shared::EnterPasswordCaption));
    HintLabel->setText(text(ids::shared::PasswordProtected));
    PasswordLabel->setText(text(ids::shared::EnterPassword));
    OkBtn->setText(text(ids::shared::Ok));
    CancelBtn->setText(text(ids::shared::Cancel));
}

std::optional<QString> TPassMenu::ask() {
    PassEdit->clear();
    // The size is adjusted before centring, so the centre comes from the size the current texts
    // need.
    adjustSize();
    centerOnScreen(this);
    PassEdit->setFocus();
    // Any result other than Accepted, including closing the window, counts as Cancel.
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    const QString typed = PassEdit->text();
    PassEdit->clear();  // the password does not stay in the widget
    return typed;
}

PasswordPrompt passwordPrompt(TPassMenu& dialog, const QString& programCaption,
                              const TextSource& text) {
    PasswordPrompt prompt;
    // The prompt holds the dialog by reference, so the dialog must outlive the prompt.
    prompt.ask = [&dialog] { return dialog.ask(); };
    prompt.notify = [&dialog, programCaption, text](TextId id, const QString& message) {
        // With no text source, or an empty translation, the caller's own message is shown instead.
        const QString localized = text ? text(id) : QString();
        QMessageBox::critical(dialog.parentWidget(), programCaption,
                              localized.isEmpty() ? message : localized);
    };
    return prompt;
}

}  // namespace qx
