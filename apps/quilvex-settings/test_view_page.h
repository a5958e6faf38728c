#pragma once
// The Test View page: the five theme items of the Test's registration window, the
// full-screen switch, and a preview of the registration window in that look.

#include "apps/quilvex-settings/settings_context.h"
#include "core/settings/config_theme.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

namespace qx::settings {

// A small copy of the registration window: the subject title, two labels and two
// boxes, drawn in a theme.
class ThemePreview : public QWidget {
    Q_OBJECT
public:
    explicit ThemePreview(QWidget* parent = nullptr);
    void setTexts(const SettingsContext& ctx);
    void apply(const config::ThemeSettings& theme);

    QLabel* subjectTitle() const { return Title; }
    QLabel* lastNameLabel() const { return LastNameLabel; }
    QLineEdit* lastNameBox() const { return LastNameBox; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place();
    QLabel* Title;
    QLabel* LastNameLabel;
    QLabel* AddressLabel;
    QLineEdit* LastNameBox;
    QLineEdit* AddressBox;
};

class TestViewPage : public QWidget {
    Q_OBJECT
public:
    TestViewPage(const SettingsContext& context, QWidget* parent = nullptr);

    void setTexts();
    void load(const config::ThemeSettings& theme);
    const config::ThemeSettings& values() const { return theme_; }

    // Shows item `index` in the controls, as a click on the list does.
    void showItem(int index);
    void refreshPreview();

    // Replaceable for tests: pick a colour, or edit an item's font values.
    using ColorPicker = std::function<std::optional<QColor>(const QColor& current)>;
    using FontEditor =
        std::function<std::optional<config::TColorThemeItem>(const config::TColorThemeItem&)>;
    void setColorPicker(ColorPicker picker) { colorPicker_ = std::move(picker); }
    void setFontEditor(FontEditor editor) { fontEditor_ = std::move(editor); }

    QListWidget* itemList() const { return ItemList; }
    QToolButton* colorButton() const { return ColorButton; }
    QToolButton* fontButton() const { return FontButton; }
    QLineEdit* fontNameBox() const { return FontNameBox; }
    QLineEdit* fontSizeBox() const { return FontSizeBox; }
    QCheckBox* fullScreenCheck() const { return FullScreenCheck; }
    ThemePreview* preview() const { return Preview; }

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent*) override;

private:
    void pickColor();
    void editFont();

    const SettingsContext& ctx_;
    config::ThemeSettings theme_;
    QGroupBox* ViewGroup;
    QListWidget* ItemList;
    QFrame* ColorSwatch;
    QToolButton* ColorButton;
    QLineEdit* FontNameBox;
    QLineEdit* FontSizeBox;
    QToolButton* FontButton;
    QCheckBox* FullScreenCheck;
    ThemePreview* Preview;
    ColorPicker colorPicker_;
    FontEditor fontEditor_;
    bool loading_ = false;
};

}  // namespace qx::settings
