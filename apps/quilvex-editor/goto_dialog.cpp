/*
 * Builds the Go To dialog: a prompt label and a spin box limited to 1..65535, then OK, Cancel and
 * a Help button from the shared dialog frame helpers. Texts arrive later through setTexts. Help
 * does nothing until setHelpOpener supplies an opener, and then opens kHelpTopic, the same topic
 * registered with setHelpTopic.
 */
#include "apps/quilvex-editor/goto_dialog.h"

#include "strings/ids/text_ids.h"
#include "widgets/dialogs/dialog_frame.h"
#include "widgets/dialogs/help_desk.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qx::editor {

TGoToDialog::TGoToDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TGoToDialog"));
    setFixedDialogFlags(this, false);
    auto* layout = new QVBoxLayout(this);
    PromptLabel = new QLabel(this);
    NumberEdit = new QSpinBox(this);
    NumberEdit->setObjectName(QStringLiteral("NumberEdit"));
    NumberEdit->setRange(1, 65535);
    PromptLabel->setBuddy(NumberEdit);
    layout->addWidget(PromptLabel);
    layout->addWidget(NumberEdit);
    const OkCancel ok = makeOkCancel(this);
    OkBtn = ok.ok;
    CancelBtn = ok.cancel;
    HelpBtn = ok.box->addButton(QString(), QDialogButtonBox::HelpRole);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    setHelpTopic(this, QLatin1String(kHelpTopic));
    connect(HelpBtn, &QPushButton::clicked, this, [this] {
        // An unset opener makes Help do nothing, instead of calling an empty std::function, which
        // would throw.
        if (openHelp_)
            openHelp_(QLatin1String(kHelpTopic));
    });
    layout->addWidget(ok.box);
}

void TGoToDialog::setTexts(const TextSource& text) {
    setWindowTitle(text(ids::editor::GoToCaption));
    PromptLabel->setText(text(ids::editor::GoToPrompt));
    OkBtn->setText(text(ids::shared::Ok));
    CancelBtn->setText(text(ids::shared::Cancel));
    HelpBtn->setText(text(ids::shared::Help));
}

}  // namespace qx::editor
