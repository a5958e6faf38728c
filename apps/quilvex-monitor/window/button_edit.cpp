/*
 * Builds a line edit with a tool button beside it, turning Return or Enter in the edit into
 * submitted() and the button's click into buttonClicked().
 */
#include "apps/quilvex-monitor/window/button_edit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace qx::monitor {

ButtonEdit::ButtonEdit(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(name + QStringLiteral("Edit"));
    button_ = new QToolButton(this);
    button_->setObjectName(name + QStringLiteral("Button"));
    button_->setText(QStringLiteral("..."));
    // The button never takes focus, so clicking it leaves the cursor in the edit.
    button_->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(edit_, 1);
    layout->addWidget(button_);
    // Matched to the edit's height so the pair lines up in a row.
    button_->setFixedHeight(edit_->sizeHint().height());
    // Not returnPressed: with an input mask it stays silent for text the mask finds
    // incomplete ("10.1.2.3" in four groups of three), which the address rules handle.
    edit_->installEventFilter(this);
    connect(button_, &QToolButton::clicked, this, &ButtonEdit::buttonClicked);
}

bool ButtonEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit submitted();
            // Returning true consumes the key, so the edit itself never sees it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ButtonEdit::setHint(const QString& hint) {
    edit_->setToolTip(hint);
    button_->setToolTip(hint);
}

}  // namespace qx::monitor
