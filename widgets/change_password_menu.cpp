/*
 * Modal dialog that asks for a new password twice and returns it only when both entries match. The
 * constructor builds the widgets with empty texts, so setTexts must supply the wording and caption
 * before ask. ask centres the dialog on the primary screen and runs it. accept compares the
 * entries: on a mismatch it reports through the message sink and keeps the dialog open, otherwise
 * it stores the password in result_ for ask to hand out. An empty password is accepted.
 */
#include "widgets/change_password_menu.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace qx {

TChangePasswordMenu::TChangePasswordMenu(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ChangePasswordMenu"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    AppTitleLabel = new QLabel(this);
    AppTitleLabel->setObjectName(QStringLiteral("AppTitleLabel"));
    QFont title = AppTitleLabel->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.2);
    AppTitleLabel->setFont(title);
    HintLabel = new QLabel(this);
    HintLabel->setObjectName(QStringLiteral("HintLabel"));
    PasswordLabel = new QLabel(this);
    PasswordLabel->setObjectName(QStringLiteral("PasswordLabel"));
    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    PasswordEdit->setEchoMode(QLineEdit::Password);
    PasswordLabel->setBuddy(PasswordEdit);
    ConfirmPasswordLabel = new QLabel(this);
    ConfirmPasswordLabel->setObjectName(QStringLiteral("ConfirmPasswordLabel"));
    ConfirmPasswordEdit = new QLineEdit(this);
    ConfirmPasswordEdit->setObjectName(QStringLiteral("ConfirmPasswordEdit"));
    ConfirmPasswordEdit->setEchoMode(QLineEdit::Password);
    ConfirmPasswordLabel->setBuddy(ConfirmPasswordEdit);

    auto* buttons = new QDialogButtonBox(this);
    // Button captions stay empty until setTexts.
    OkBtn = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // The accepted signal goes to this class's accept override so the match check runs; rejected
    // ends the dialog directly.
    connect(buttons, &QDialogButtonBox::accepted, this, &TChangePasswordMenu::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AppTitleLabel);
    layout->addWidget(HintLabel);
    layout->addSpacing(8);
    layout->addWidget(PasswordLabel);
    layout->addWidget(PasswordEdit);
    layout->addWidget(ConfirmPasswordLabel);
    layout->addWidget(ConfirmPasswordEdit);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    setMinimumWidth(360);

    // sink_ receives errors and notices through message, which does nothing while it is empty.
    sink_ = messageBoxSink(this);
}

// Keeps the text source and caption so accept can look up messages later; announce decides whether
// a successful change is confirmed.
void TChangePasswordMenu::setTexts(const TextSource& text, const QString& programCaption, bool announce) {
    text_ = text;
    caption_ = programCaption;
    announce_ = announce;
    setWindowTitle(text(textid::kChangePasswordCaption));
    AppTitleLabel->setText(programCaption);
    HintLabel->setText(text(textid::kEnterNewPassword));
    PasswordLabel->setText(text(textid::kNewPassword));
    ConfirmPasswordLabel->setText(text(textid::kRetypePassword));
    OkBtn->setText(text(textid::kOk));
    CancelBtn->setText(text(textid::kCancel));
}

void TChangePasswordMenu::message(MessageKind kind, const QString& msg) {
    if (sink_) sink_(kind, caption_, msg);
}

void TChangePasswordMenu::accept() {
    PasswordEdit->setEnabled(false);
    ConfirmPasswordEdit->setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QString first = PasswordEdit->text(), second = ConfirmPasswordEdit->text();
    QGuiApplication::restoreOverrideCursor();
    const bool same = first == second;
    // Whatever happens, the entries are emptied and usable again.
    PasswordEdit->clear();
    ConfirmPasswordEdit->clear();
    PasswordEdit->setEnabled(true);
    ConfirmPasswordEdit->setEnabled(true);
    // On a mismatch the dialog stays open with both fields emptied, so both entries must be typed
    // again; without a text source the error text is empty.
    if (!same) {
        message(MessageKind::Error, text_ ? text_(textid::kPasswordsDiffer) : QString());
        PasswordEdit->setFocus();
        return;
    }
    result_ = first;
    QDialog::accept();
    // The confirmation comes only after the dialog has been accepted, and only when setTexts asked
    // for it and gave a text source; an empty password is reported as removed.
    if (announce_ && text_) {
        message(MessageKind::Information,
                text_(first.isEmpty() ? textid::kPasswordRemoved : textid::kPasswordApplied));
    }
}

// Each run starts from empty fields and an empty result_, so an earlier run leaves nothing behind.
// Returns nullopt on cancel or close, otherwise the agreed password, which may be empty.
std::optional<QString> TChangePasswordMenu::ask() {
    PasswordEdit->clear();
    ConfirmPasswordEdit->clear();
    result_.clear();
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Puts the dialog's centre on the centre of the screen's usable area, using the size
        // adjustSize has just fixed.
        move(screen->availableGeometry().center() - rect().center());
    }
    PasswordEdit->setFocus();
    if (exec() != QDialog::Accepted) return std::nullopt;
    // std::exchange hands out the password and empties result_ in one step.
    return std::exchange(result_, QString());
}

}  // namespace qx
