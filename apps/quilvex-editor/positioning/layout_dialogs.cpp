/*
 * Builds three layout dialogs on a shared LayoutDialog base: alignment and size dialogs with a
 * horizontal and a vertical radio group each, and a scale dialog with a percent field. The base
 * stores and registers the help topic, and addButtons appends OK, Cancel and Help to the layout
 * the subclass has already installed. Each subclass constructor therefore creates its layout, then
 * calls addButtons, then reset. The button order in each group matches the AlignChoice or
 * SizeChoice values, which horizontal, vertical and choose convert to and from by index, and
 * setTexts labels the buttons in that same order.
 */
#include "apps/quilvex-editor/positioning/layout_dialogs.h"

#include "strings/ids/text_ids.h"
#include "widgets/dialogs/dialog_frame.h"
#include "widgets/dialogs/help_desk.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qx::editor {

namespace {

// Creates N buttons named prefix plus index, e.g. "HorizontalRB0" to "HorizontalRB5", and stores
// them in the caller's array. As children of one group box they are mutually exclusive by Qt's
// default.
template <size_t N>
QGroupBox* radioGroup(QWidget* parent, const char* name, std::array<QRadioButton*, N>& buttons,
                      const char* prefix) {
    auto* group = new QGroupBox(parent);
    group->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(group);
    for (size_t i = 0; i < N; ++i) {
        buttons[i] = new QRadioButton(group);
        buttons[i]->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i));
        layout->addWidget(buttons[i]);
    }
    return group;
}

template <size_t N>
int checkedIndex(const std::array<QRadioButton*, N>& buttons) {
    for (size_t i = 0; i < N; ++i)
        if (buttons[i]->isChecked())
            return int(i);
    // With no button checked the result falls back to 0, the first choice.
    return 0;
}

}  // namespace

// Only the pointer is kept, so the topic string must outlive the dialog.
LayoutDialog::LayoutDialog(const char* objectName, const char* helpTopic, QWidget* parent)
    : QDialog(parent), helpTopic_(helpTopic) {
    setObjectName(QLatin1String(objectName));
    setFixedDialogFlags(this, false);
    setHelpTopic(this, QLatin1String(helpTopic));
}

void LayoutDialog::addButtons() {
    const OkCancel ok = makeOkCancel(this);
    OkBtn = ok.ok;
    CancelBtn = ok.cancel;
    HelpBtn = ok.box->addButton(QString(), QDialogButtonBox::HelpRole);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    connect(HelpBtn, &QPushButton::clicked, this, [this] {
        if (openHelp_)
            openHelp_(QLatin1String(helpTopic_));
    });
    // Reads layout(), so the subclass must have installed its layout before calling this.
    layout()->addWidget(ok.box);
}

void LayoutDialog::setButtonTexts(const TextSource& text) {
    OkBtn->setText(text(ids::shared::Ok));
    CancelBtn->setText(text(ids::shared::Cancel));
    HelpBtn->setText(text(ids::shared::Help));
}

// ---------------------------------------------------------------------------------------

TControlsAlignMenu::TControlsAlignMenu(QWidget* parent)
    : LayoutDialog("TControlsAlignMenu", kHelpTopic, parent) {
    // Installing this layout on the dialog first is what lets addButtons find it.
    auto* layout = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    HorizontalGroup = radioGroup(this, "HorizontalGroup", hButtons_, "HorizontalRB");
    VerticalGroup = radioGroup(this, "VerticalGroup", vButtons_, "VerticalRB");
    groups->addWidget(HorizontalGroup);
    groups->addWidget(VerticalGroup);
    layout->addLayout(groups);
    addButtons();
    reset();
}

void TControlsAlignMenu::setTexts(const TextSource& text) {
    using namespace ids::editor;
    setWindowTitle(text(AlignmentCaption));
    HorizontalGroup->setTitle(text(ids::editor::HorizontalGroup));
    VerticalGroup->setTitle(text(ids::editor::VerticalGroup));
    // The order must follow the button indices and AlignChoice: index 1 is left sides or tops, 2
    // centers, 3 right sides or bottoms. Both groups share the no-change, space-equally and
    // center-in-window texts.
    const TextId h[6] = {NoChange, LeftSides, HCenters, RightSides, SpaceEqually, CenterInWindow};
    const TextId v[6] = {NoChange, Tops, VCenters, Bottoms, SpaceEqually, CenterInWindow};
    for (size_t i = 0; i < 6; ++i) {
        hButtons_[i]->setText(text(h[i]));
        vButtons_[i]->setText(text(v[i]));
    }
    setButtonTexts(text);
}

void TControlsAlignMenu::reset() {
    // Both groups start at the first choice, and focus goes to the first horizontal button.
    hButtons_[0]->setChecked(true);
    vButtons_[0]->setChecked(true);
    hButtons_[0]->setFocus(Qt::OtherFocusReason);
}

AlignChoice TControlsAlignMenu::horizontal() const {
    return AlignChoice(checkedIndex(hButtons_));
}

AlignChoice TControlsAlignMenu::vertical() const {
    return AlignChoice(checkedIndex(vButtons_));
}

void TControlsAlignMenu::choose(bool horizontalGroup, AlignChoice choice) {
    (horizontalGroup ? hButtons_ : vButtons_)[size_t(choice)]->setChecked(true);
}

std::optional<LayoutCommand> TControlsAlignMenu::command(bool horizontalGroup, AlignChoice choice) {
    // Maps one axis's choice to its command, and the group flag picks the axis, e.g. (false,
    // Centers) gives AlignVCenters. NoChange gives no command for that axis.
    switch (choice) {
        case AlignChoice::NoChange:
            return std::nullopt;
        case AlignChoice::Start:
            return horizontalGroup ? LayoutCommand::AlignLeftSides : LayoutCommand::AlignTops;
        case AlignChoice::Centers:
            return horizontalGroup ? LayoutCommand::AlignHCenters : LayoutCommand::AlignVCenters;
        case AlignChoice::End:
            return horizontalGroup ? LayoutCommand::AlignRightSides : LayoutCommand::AlignBottoms;
        case AlignChoice::SpaceEqually:
            return horizontalGroup ? LayoutCommand::SpaceHEqually : LayoutCommand::SpaceVEqually;
        case AlignChoice::CenterInWindow:
            return horizontalGroup ? LayoutCommand::CenterHInWindow
                                   : LayoutCommand::CenterVInWindow;
    }
    // Reached only for a value outside the enumerators.
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------

TControlsSizeMenu::TControlsSizeMenu(QWidget* parent)
    : LayoutDialog("TControlsSizeMenu", kHelpTopic, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    HorizontalGroup = radioGroup(this, "HorizontalGroup", hButtons_, "HorizontalRB");
    VerticalGroup = radioGroup(this, "VerticalGroup", vButtons_, "VerticalRB");
    // Each number field is appended to its group's layout after the radio buttons, so it sits
    // below the fourth one.
    WidthEdit = new QLineEdit(HorizontalGroup);
    WidthEdit->setObjectName(QStringLiteral("WidthEdit"));
    HorizontalGroup->layout()->addWidget(WidthEdit);
    HeightEdit = new QLineEdit(VerticalGroup);
    HeightEdit->setObjectName(QStringLiteral("HeightEdit"));
    VerticalGroup->layout()->addWidget(HeightEdit);
    // A number field is in use only while its radio button is chosen.
    connect(hButtons_[3], &QRadioButton::toggled, WidthEdit, &QLineEdit::setEnabled);
    // Index 3 is the button labelled with the width or height text.
    connect(vButtons_[3], &QRadioButton::toggled, HeightEdit, &QLineEdit::setEnabled);
    groups->addWidget(HorizontalGroup);
    groups->addWidget(VerticalGroup);
    layout->addLayout(groups);
    addButtons();
    reset();
}

void TControlsSizeMenu::setTexts(const TextSource& text) {
    using namespace ids::editor;
    setWindowTitle(text(SizeCaption));
    HorizontalGroup->setTitle(text(ids::editor::HorizontalGroup));
    VerticalGroup->setTitle(text(ids::editor::VerticalGroup));
    const TextId h[4] = {NoChange, ShrinkToSmallest, GrowToLargest, WidthLabel};
    // Index 3 carries the width or height label, matching the buttons that enable the number
    // fields.
    const TextId v[4] = {NoChange, ShrinkToSmallest, GrowToLargest, HeightLabel};
    for (size_t i = 0; i < 4; ++i) {
        hButtons_[i]->setText(text(h[i]));
        vButtons_[i]->setText(text(v[i]));
    }
    setButtonTexts(text);
}

void TControlsSizeMenu::reset() {
    hButtons_[0]->setChecked(true);
    vButtons_[0]->setChecked(true);
    WidthEdit->clear();
    HeightEdit->clear();
    // The fields are disabled explicitly, because checking the first button only emits a toggle
    // for button 3 when that button was checked before.
    WidthEdit->setEnabled(false);
    HeightEdit->setEnabled(false);
    hButtons_[0]->setFocus(Qt::OtherFocusReason);
}

SizeChoice TControlsSizeMenu::horizontal() const {
    return SizeChoice(checkedIndex(hButtons_));
}

SizeChoice TControlsSizeMenu::vertical() const {
    return SizeChoice(checkedIndex(vButtons_));
}

void TControlsSizeMenu::choose(bool horizontalGroup, SizeChoice choice) {
    (horizontalGroup ? hButtons_ : vButtons_)[size_t(choice)]->setChecked(true);
}

// ---------------------------------------------------------------------------------------

TControlsScaleMenu::TControlsScaleMenu(QWidget* parent)
    : LayoutDialog("TControlsScaleMenu", kHelpTopic, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    FactorLabel = new QLabel(this);
    FactorEdit = new QLineEdit(this);
    FactorEdit->setObjectName(QStringLiteral("FactorEdit"));
    // Limits the factor to five typed characters.
    FactorEdit->setMaxLength(5);
    FactorLabel->setBuddy(FactorEdit);
    row->addWidget(FactorLabel);
    row->addWidget(FactorEdit);
    // The percent sign has no text id and is the same in every language.
    row->addWidget(new QLabel(QStringLiteral("%"), this));
    layout->addLayout(row);
    addButtons();
    reset();
}

void TControlsScaleMenu::setTexts(const TextSource& text) {
    setWindowTitle(text(ids::editor::ScaleCaption));
    FactorLabel->setText(text(ids::editor::ScalingFactor));
    setButtonTexts(text);
}

void TControlsScaleMenu::reset() {
    FactorEdit->setText(QStringLiteral("100"));
    // The default of 100 is selected, so typing replaces it.
    FactorEdit->selectAll();
    FactorEdit->setFocus(Qt::OtherFocusReason);
}

}  // namespace qx::editor
