/*
 * Builds a modal password dialog directly from Qt widgets: a bold, enlarged title, a hint, a
 * masked entry with its buddy label, and an OK/Cancel box, stacked vertically. setTexts fills
 * every visible text from the textid constants. ask clears the entry, centres the dialog on the
 * primary screen, runs it modally and returns the entry or nullopt. passwordPrompt adapts the
 * dialog to PasswordPrompt's ask and notify members.
 */
#include "widgets/pass_menu.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace qx {

TPassMenu::TPassMenu(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PassMenu"));
    // The dialog stays above other windows, has a fixed size, and shows only a title bar and a
    // close button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    AppTitleLabel = new QLabel(this);
    AppTitleLabel->setObjectName(QStringLiteral("AppTitleLabel"));
    QFont title = AppTitleLabel->font();
    title.setBold(true);
    // The title is 1.2 times the default point size; for example, 9 pt becomes 10.8 pt.
    title.setPointSizeF(title.pointSizeF() * 1.2);
    AppTitleLabel->setFont(title);
    HintLabel = new QLabel(this);
    HintLabel->setObjectName(QStringLiteral("HintLabel"));
    PasswordLabel = new QLabel(this);
    PasswordLabel->setObjectName(QStringLiteral("PasswordLabel"));
    PassEdit = new QLineEdit(this);
    PassEdit->setObjectName(QStringLiteral("PassEdit"));
    PassEdit->setEchoMode(QLineEdit::Password);
    // The buddy lets the label's mnemonic move the focus to the entry.
    PasswordLabel->setBuddy(PassEdit);

    auto* buttons = new QDialogButtonBox(this);
    // The buttons start without text, which setTexts fills in; OK is the default button, so Enter
    // accepts.
    OkBtn = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // exec therefore returns Accepted only through the OK button's role.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AppTitleLabel);
    layout->addWidget(HintLabel);
    layout->addSpacing(8);
    layout->addWidget(PasswordLabel);
    layout->addWidget(PassEdit);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

void TPassMenu::setTexts(const TextSource& text) {
    setWindowTitle(text(textid::kEnterPasswordCaption));
    AppTitleLabel->setText(text(textid::kEnterPasswordCaption));
    HintLabel->setText(text(textid::kPasswordProtected));
    PasswordLabel->setText(text(textid::kEnterPassword));
    OkBtn->setText(text(textid::kOk));
    CancelBtn->setText(text(textid::kCancel));
}

std::optional<QString> TPassMenu::ask() {
    PassEdit->clear();
    adjustSize();
    // Without a primary screen, the dialog keeps the position it already had.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    PassEdit->setFocus();
    if (exec() != QDialog::Accepted) return std::nullopt;
    const QString typed = PassEdit->text();
    PassEdit->clear();  // the password does not stay in the widget
    return typed;
}

PasswordPrompt passwordPrompt(TPassMenu& dialog, const QString& programCaption, const TextSource& text) {
    PasswordPrompt prompt;
    prompt.ask = [&dialog] { return dialog.ask(); };
    // The id arrives as a plain int. The translation wins unless there is no text source or it
    // comes back empty.
    prompt.notify = [&dialog, programCaption, text](int id, const QString& message) {
        const QString localized = text ? text(id) : QString();
        QMessageBox::critical(dialog.parentWidget(), programCaption, localized.isEmpty() ? message : localized);
    };
    return prompt;
}

}  // namespace qx
