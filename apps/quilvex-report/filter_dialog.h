#pragma once
// TFilterDialogMenu: builds a filter expression from fifteen field conditions (one
// parenthesised group per Add), lets the user edit the text, and applies it to the
// results grid. The dialog is made once per run, so the text stays between openings.

#include "widgets/dialogs/message_sink.h"
#include "widgets/dialogs/text_source.h"

#include <QDialog>

#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;
class QGroupBox;

namespace qx::report {

class TFilterDialogMenu : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRows = 15;
    static constexpr int kDateRow = 0;
    static constexpr int kFirstNumberRow = 10;

    // Sets `text` as the grid's filter (filtering off for no filter); false when the
    // text is not a filter (the caller has said why).
    using ApplyFilter = std::function<bool(const QString& text)>;

    TFilterDialogMenu(TextSource text, ApplyFilter apply, QWidget* parent = nullptr);

    void setTexts();
    void setMessageSink(MessageSink sink) { sink_ = std::move(sink); }

    // Shows the dialog modally with its texts set again.
    int run();

    QComboBox* operatorBox(int row) const { return ops_[size_t(row)]; }
    QLineEdit* textField(int row) const { return texts_[size_t(row)]; }     // rows 0..9
    QSpinBox* numberField(int row) const { return numbers_[size_t(row)]; }  // rows 10..14
    QPlainTextEdit* expression() const { return ExprMemo; }

    // The buttons' actions, as the buttons run them.
    void add();
    bool apply();
    void clearAll();

protected:
    void accept() override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resetRows();
    void updateAdd();
    QString separator() const;

    TextSource text_;
    ApplyFilter applyFilter_;
    MessageSink sink_;

    std::array<QLabel*, kRows> labels_{};
    std::array<QComboBox*, kRows> ops_{};
    std::array<QLineEdit*, kRows> texts_{};
    std::array<QSpinBox*, kRows> numbers_{};
    QToolButton* CalendarBtn = nullptr;
    QGroupBox* ExprGroup = nullptr;
    QPlainTextEdit* ExprMemo = nullptr;
    QGroupBox* RelationsGroup = nullptr;
    QRadioButton* AndRadio = nullptr;
    QRadioButton* OrRadio = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* ClearAllBtn = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* ApplyBtn = nullptr;
};

}  // namespace qx::report
