#pragma once
// TGoToDialog: asks for a question number (1..65535), preset to the current one.

#include "widgets/dialogs/text_source.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QSpinBox;

namespace qx::editor {

class TGoToDialog : public QDialog {
    Q_OBJECT
public:
    explicit TGoToDialog(QWidget* parent = nullptr);
    void setTexts(const TextSource& text);
    // Help opens this topic through `openHelp`.
    void setHelpOpener(std::function<void(const QString& topic)> openHelp) {
        openHelp_ = std::move(openHelp);
    }
    QSpinBox* numberEdit() const { return NumberEdit; }

    static constexpr char kHelpTopic[] = "/editor/QXE_Dialog_GoTo.htm";

private:
    QLabel* PromptLabel;
    QSpinBox* NumberEdit;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;
    std::function<void(const QString&)> openHelp_;
};

}  // namespace qx::editor
