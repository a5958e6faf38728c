/*
 * Decides the Monitor's host by hand-building two modal dialogs: one lists subtest names, the
 * other offers the three connection types. Each is filled by setTexts() (and, for subtests,
 * setSubtests()) before exec(), and its answer is read through chosen() afterwards. Both accept
 * only through OK (or, in the list, a double click), because their reject() is overridden to do
 * nothing.
 */
#include "apps/quilvex-test/select_dialogs.h"

#include "core/settings/config.h"
#include "strings/ids/text_ids.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx::test {

namespace {

// A caption and no close button: the dialog is left with its OK button only.
void withoutCloseButton(QDialog* dialog) {
    // The flags replace the window's defaults entirely, and CustomizeWindowHint with only the
    // title hint leaves no close button.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setModal(true);
}

}  // namespace

// The widgets are parented to the dialog, so Qt deletes them with it; PromptLabel and OKButton
// stay empty until setTexts().
TSelectSubtestDialog::TSelectSubtestDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TSelectSubtestDialog"));
    withoutCloseButton(this);
    PromptLabel = new QLabel(this);
    PromptLabel->setWordWrap(true);
    SubtestList = new QListWidget(this);
    SubtestList->setObjectName(QStringLiteral("SubtestList"));
    OKButton = new QPushButton(this);
    OKButton->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PromptLabel);
    layout->addWidget(SubtestList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    layout->addLayout(buttons);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // A double click accepts with the clicked row, which is already current by then.
    connect(SubtestList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    resize(380, 300);
}

void TSelectSubtestDialog::setTexts(const TextSource& text) {
    // The title is fixed, not looked up through `text`.
    setWindowTitle(QStringLiteral("Quilvex System: Test"));
    PromptLabel->setText(text(ids::test::SelectSubtestPrompt));
    OKButton->setText(text(ids::shared::Ok));
}

void TSelectSubtestDialog::setSubtests(const QStringList& names) {
    SubtestList->clear();
    SubtestList->addItems(names);
    // An empty list gets no current row, and chosen() then still returns 0.
    if (!names.isEmpty())
        SubtestList->setCurrentRow(0);
    SubtestList->setFocus();
}

int TSelectSubtestDialog::chosen() const {
    // currentRow() is -1 with no current row; the clamp turns that into 0.
    return std::max(0, SubtestList->currentRow());
}

TSelectConnectionForm::TSelectConnectionForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TSelectConnectionForm"));
    withoutCloseButton(this);
    PromptLabel = new QLabel(this);
    PromptLabel->setWordWrap(true);
    ConnectionTypeBox = new QComboBox(this);
    OKButton = new QPushButton(this);
    OKButton->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PromptLabel);
    layout->addWidget(ConnectionTypeBox);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    layout->addLayout(buttons);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    resize(380, 130);
}

void TSelectConnectionForm::setTexts(const TextSource& text) {
    setWindowTitle(text(ids::shared::ConnectionType));
    PromptLabel->setText(text(ids::test::ConnectionTypePrompt));
    ConnectionTypeBox->clear();
    // The order sets the indices chosen() reports: 0 None, 1 Dcom, 2 Socket.
    for (auto type : {config::RemoteConnection::None, config::RemoteConnection::Dcom,
                      config::RemoteConnection::Socket})
        ConnectionTypeBox->addItem(text(config::remoteConnectionTextId(type)));
    // Each call rebuilds the list and resets the choice to the first entry (None).
    ConnectionTypeBox->setCurrentIndex(0);
    OKButton->setText(text(ids::shared::Ok));
}

int TSelectConnectionForm::chosen() const {
    // An empty box reports -1, which is clamped to 0 (None).
    return std::max(0, ConnectionTypeBox->currentIndex());
}

}  // namespace qx::test
