#pragma once
// ButtonEdit: an edit with a small button at its right end, as the Monitor's six entry
// fields are. Enter in the edit emits submitted(); the button emits buttonClicked().

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace qx::monitor {

class ButtonEdit : public QWidget {
    Q_OBJECT
public:
    // `name` names the widget; its edit and button are `name` + "Edit" and + "Button".
    explicit ButtonEdit(const QString& name, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    QToolButton* button() const { return button_; }
    // The hint of the edit and its button.
    void setHint(const QString& hint);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void submitted();
    void buttonClicked();

private:
    QLineEdit* edit_;
    QToolButton* button_;
};

}  // namespace qx::monitor
