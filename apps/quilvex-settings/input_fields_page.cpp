/*
 * Edits the input field settings: eight check boxes for the personal fields, the last two of which
 * each control a free field with a label text and a hint. load() fills the boxes and edits from
 * the settings, values() reads them back in the same order, and loading_ keeps load() from
 * emitting changed(). updateUserFields() enables a free field's label and edits only while its
 * check box is on, and it runs on every toggle, at the end of load() and in the constructor.
 */
#include "apps/quilvex-settings/input_fields_page.h"

#include "strings/ids/text_ids.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qx::settings {

namespace {

// The caption and the hint of each check box.
constexpr struct {
    TextId text;
    TextId hint;
} kChecks[8] = {
    {ids::settings::ShowLastName, ids::settings::ShowLastNameHint},
    {ids::settings::ShowFirstName, ids::settings::ShowFirstNameHint},
    {ids::settings::ShowMiddleName, ids::settings::ShowMiddleNameHint},
    {ids::settings::ShowAddress, ids::settings::ShowAddressHint},
    {ids::settings::ShowEducation, ids::settings::ShowEducationHint},
    {ids::settings::ShowTeacher, ids::settings::ShowTeacherHint},
    {ids::settings::ShowUserField1, ids::settings::ShowUserField1Hint},
    {ids::settings::ShowUserField2, ids::settings::ShowUserField2Hint},
};
// Hints of the free fields' label text and field hint edits.
constexpr TextId kUserTextHint[2] = {ids::settings::UserField1TextHint,
                                     ids::settings::UserField2TextHint};
constexpr TextId kUserHintHint[2] = {ids::settings::UserField1HintHint,
                                     ids::settings::UserField2HintHint};
// Object names of checks_ in index order; indexes 6 and 7 are the free fields' boxes, which
// updateUserFields() reads.
constexpr const char* kCheckNames[8] = {"LastNameCheck", "FirstNameCheck",        "MiddleNameCheck",
                                        "AddressCheck",  "EduEstablishmentCheck", "TeacherCheck",
                                        "UserDef1Check", "UserDef2Check"};

}  // namespace

InputFieldsPage::InputFieldsPage(const SettingsContext& context, QWidget* parent)
    : QWidget(parent), ctx_(context) {
    setObjectName(QStringLiteral("InputFieldsPage"));
    FieldsGroup = new QGroupBox(this);
    auto* grid = new QGridLayout(FieldsGroup);
    for (int i = 0; i < 8; ++i) {
        checks_[size_t(i)] = new QCheckBox(FieldsGroup);
        checks_[size_t(i)]->setObjectName(QLatin1String(kCheckNames[i]));
        // Each toggle updates the free fields' enabled state first, so during load() the enabling
        // still happens while the signal is suppressed.
        connect(checks_[size_t(i)], &QCheckBox::toggled, this, [this] {
            updateUserFields();
            if (!loading_)
                emit changed();
        });
    }
    // The first six boxes fill a three-row block column by column: index 4 goes to row 1, column 1
    // (4 % 3, 4 / 3).
    for (int i = 0; i < 6; ++i) grid->addWidget(checks_[size_t(i)], i % 3, i / 3);
    // Each free field gets a flat box in row 3, free field 1 in column 0 and free field 2 in
    // column 1, holding its check box (index 6 + u) above its two edits.
    for (int u = 0; u < 2; ++u) {
        auto* box = new QGroupBox(FieldsGroup);
        box->setFlat(true);
        auto* g = new QGridLayout(box);
        userTextLabel_[size_t(u)] = new QLabel(box);
        userText_[size_t(u)] = new QLineEdit(box);
        userText_[size_t(u)]->setObjectName(QStringLiteral("UserDef%1TextEdit").arg(u + 1));
        userHintLabel_[size_t(u)] = new QLabel(box);
        userHint_[size_t(u)] = new QLineEdit(box);
        userHint_[size_t(u)]->setObjectName(QStringLiteral("UserDef%1HintEdit").arg(u + 1));
        userTextLabel_[size_t(u)]->setBuddy(userText_[size_t(u)]);
        userHintLabel_[size_t(u)]->setBuddy(userHint_[size_t(u)]);
        g->addWidget(checks_[size_t(6 + u)], 0, 0, 1, 2);
        g->addWidget(userTextLabel_[size_t(u)], 1, 0);
        g->addWidget(userText_[size_t(u)], 1, 1);
        g->addWidget(userHintLabel_[size_t(u)], 2, 0);
        g->addWidget(userHint_[size_t(u)], 2, 1);
        grid->addWidget(box, 3, u);
        for (QLineEdit* edit : {userText_[size_t(u)], userHint_[size_t(u)]}) {
            connect(edit, &QLineEdit::textChanged, this, [this] {
                if (!loading_)
                    emit changed();
            });
        }
    }
    // Row 4 stays empty and takes the spare height, keeping the rows above it at the top.
    grid->setRowStretch(4, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FieldsGroup);
    // New check boxes start unchecked, so both free fields start disabled.
    updateUserFields();
}

void InputFieldsPage::setTexts() {
    FieldsGroup->setTitle(ctx_.text(ids::settings::FieldsGroup));
    for (int i = 0; i < 8; ++i) {
        checks_[size_t(i)]->setText(ctx_.text(kChecks[i].text));
        checks_[size_t(i)]->setToolTip(ctx_.hint(kChecks[i].hint));
    }
    for (int u = 0; u < 2; ++u) {
        // Both free fields share the same label captions; only their tooltips differ.
        userTextLabel_[size_t(u)]->setText(ctx_.text(ids::settings::LabelText));
        userHintLabel_[size_t(u)]->setText(ctx_.text(ids::settings::FieldHint));
        userText_[size_t(u)]->setToolTip(ctx_.hint(kUserTextHint[u]));
        userHint_[size_t(u)]->setToolTip(ctx_.hint(kUserHintHint[u]));
    }
}

void InputFieldsPage::load(const config::InputFieldSettings& f) {
    loading_ = true;
    // This order must match kCheckNames and values(), with indexes 6 and 7 as the free fields.
    const bool flags[8] = {f.lastName,         f.firstName, f.middleName, f.address,
                           f.eduEstablishment, f.teacher,   f.userDef1,   f.userDef2};
    for (int i = 0; i < 8; ++i) checks_[size_t(i)]->setChecked(flags[i]);
    userText_[0]->setText(f.userDef1Text);
    userHint_[0]->setText(f.userDef1Hint);
    userText_[1]->setText(f.userDef2Text);
    userHint_[1]->setText(f.userDef2Hint);
    // Needed when no box changed state: setChecked with an unchanged value emits no toggled, which
    // would leave the enabled state as it was.
    updateUserFields();
    loading_ = false;
}

// The edits are read even while disabled, so a free field's text and hint survive turning it off.
config::InputFieldSettings InputFieldsPage::values() const {
    config::InputFieldSettings f;
    f.lastName = checks_[0]->isChecked();
    f.firstName = checks_[1]->isChecked();
    f.middleName = checks_[2]->isChecked();
    f.address = checks_[3]->isChecked();
    f.eduEstablishment = checks_[4]->isChecked();
    f.teacher = checks_[5]->isChecked();
    f.userDef1 = checks_[6]->isChecked();
    f.userDef2 = checks_[7]->isChecked();
    f.userDef1Text = userText_[0]->text();
    f.userDef1Hint = userHint_[0]->text();
    f.userDef2Text = userText_[1]->text();
    f.userDef2Hint = userHint_[1]->text();
    return f;
}

void InputFieldsPage::updateUserFields() {
    for (int u = 0; u < 2; ++u) {
        const bool on = checks_[size_t(6 + u)]->isChecked();
        userText_[size_t(u)]->setEnabled(on);
        userHint_[size_t(u)]->setEnabled(on);
        userTextLabel_[size_t(u)]->setEnabled(on);
        userHintLabel_[size_t(u)]->setEnabled(on);
    }
}

}  // namespace qx::settings
