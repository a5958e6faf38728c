#pragma once
// The three dialogs of the design-time popup: alignment, size and scale. Each only
// collects a choice; the positioning mode applies it to the selection.

#include "widgets/dialogs/text_source.h"
#include "widgets/positioning/layout_arithmetic.h"

#include <QDialog>

#include <array>
#include <functional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qx::editor {

using positioning::LayoutCommand;
using positioning::SizeChoice;

// OK, Cancel and Help under every dialog; Help opens the dialog's topic.
class LayoutDialog : public QDialog {
    Q_OBJECT
public:
    void setHelpOpener(std::function<void(const QString& topic)> openHelp) {
        openHelp_ = std::move(openHelp);
    }

protected:
    LayoutDialog(const char* objectName, const char* helpTopic, QWidget* parent);
    // Puts the button row under what the subclass laid out.
    void addButtons();
    void setButtonTexts(const TextSource& text);

    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

private:
    const char* helpTopic_;
    std::function<void(const QString&)> openHelp_;
};

// The choice of one direction in the alignment dialog.
enum class AlignChoice { NoChange, Start, Centers, End, SpaceEqually, CenterInWindow };

// TControlsAlignMenu: a horizontal and a vertical alignment.
class TControlsAlignMenu : public LayoutDialog {
    Q_OBJECT
public:
    explicit TControlsAlignMenu(QWidget* parent = nullptr);
    void setTexts(const TextSource& text);
    // Both groups on "No change", the horizontal one focused.
    void reset();
    AlignChoice horizontal() const;
    AlignChoice vertical() const;
    void choose(bool horizontalGroup, AlignChoice choice);
    // The command of a choice, or nullopt for "No change".
    static std::optional<LayoutCommand> command(bool horizontalGroup, AlignChoice choice);

    static constexpr char kHelpTopic[] = "/editor/QXE_Dialog_Align.htm";

private:
    QGroupBox* HorizontalGroup;
    QGroupBox* VerticalGroup;
    std::array<QRadioButton*, 6> hButtons_{};
    std::array<QRadioButton*, 6> vButtons_{};
};

// TControlsSizeMenu: a width and a height rule; the number fields are read as typed.
class TControlsSizeMenu : public LayoutDialog {
    Q_OBJECT
public:
    explicit TControlsSizeMenu(QWidget* parent = nullptr);
    void setTexts(const TextSource& text);
    // Both groups on "No change", both number fields empty and disabled.
    void reset();
    SizeChoice horizontal() const;
    SizeChoice vertical() const;
    void choose(bool horizontalGroup, SizeChoice choice);
    QLineEdit* widthEdit() const { return WidthEdit; }
    QLineEdit* heightEdit() const { return HeightEdit; }

    static constexpr char kHelpTopic[] = "/editor/QXE_Dialog_Size.htm";

private:
    QGroupBox* HorizontalGroup;
    QGroupBox* VerticalGroup;
    std::array<QRadioButton*, 4> hButtons_{};
    std::array<QRadioButton*, 4> vButtons_{};
    QLineEdit* WidthEdit;
    QLineEdit* HeightEdit;
};

// TControlsScaleMenu: a scaling factor in percent.
class TControlsScaleMenu : public LayoutDialog {
    Q_OBJECT
public:
    explicit TControlsScaleMenu(QWidget* parent = nullptr);
    void setTexts(const TextSource& text);
    // The factor back to "100".
    void reset();
    QLineEdit* factorEdit() const { return FactorEdit; }

    static constexpr char kHelpTopic[] = "/editor/QXE_Dialog_Scale.htm";

private:
    QLabel* FactorLabel;
    QLineEdit* FactorEdit;
};

}  // namespace qx::editor
