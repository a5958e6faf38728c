#pragma once
// The font dialog of the Test View page: font name, size, style and colour in one
// window, as the theme items store them. Only the values the item has can be changed.

#include "apps/quilvex-settings/settings_context.h"
#include "core/settings/config_theme.h"

#include <QDialog>

class QCheckBox;
class QFontComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace qx::settings {

class ThemeFontDialog : public QDialog {
    Q_OBJECT
public:
    ThemeFontDialog(const SettingsContext& context, const config::TColorThemeItem& item,
                    QWidget* parent = nullptr);

    // The item with exactly those values it has taken from the dialog.
    config::TColorThemeItem result() const;

private:
    void updateSample();

    config::TColorThemeItem item_;
    QFontComboBox* FontBox;
    QSpinBox* SizeBox;
    QCheckBox* BoldCheck;
    QCheckBox* ItalicCheck;
    QCheckBox* UnderlineCheck;
    QCheckBox* StrikeOutCheck;
    QPushButton* ColorButton;
    QLabel* Sample;
    QColor color_;
};

}  // namespace qx::settings
