#pragma once
// The Input Fields page: which fields the Test asks of a testee, and the labels and
// hints of the two free fields.

#include "apps/quilvex-settings/settings_context.h"
#include "core/settings/config.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace qx::settings {

class InputFieldsPage : public QWidget {
    Q_OBJECT
public:
    InputFieldsPage(const SettingsContext& context, QWidget* parent = nullptr);

    void setTexts();
    // Shows the values without marking anything changed.
    void load(const config::InputFieldSettings& fields);
    config::InputFieldSettings values() const;

    QCheckBox* checkBox(int index) const { return checks_[size_t(index)]; }
    QLineEdit* userTextEdit(int user) const { return userText_[size_t(user)]; }
    QLineEdit* userHintEdit(int user) const { return userHint_[size_t(user)]; }

signals:
    void changed();

private:
    void updateUserFields();

    const SettingsContext& ctx_;
    QGroupBox* FieldsGroup;
    // Last name, first name, middle name, address, education establishment, teacher,
    // user field 1, user field 2.
    std::array<QCheckBox*, 8> checks_{};
    std::array<QLabel*, 2> userTextLabel_{};
    std::array<QLineEdit*, 2> userText_{};
    std::array<QLabel*, 2> userHintLabel_{};
    std::array<QLineEdit*, 2> userHint_{};
    bool loading_ = false;
};

}  // namespace qx::settings
