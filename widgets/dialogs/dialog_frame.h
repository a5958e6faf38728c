#pragma once
// What the small dialogs share: their window flags, a bold title label, the OK and
// Cancel buttons, and being centred on the screen when shown.

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qx {

// A fixed-size dialog that stays on top, with a title bar and a close button.
void setFixedDialogFlags(QDialog* dialog, bool stayOnTop);

// A label in a larger bold font, for the dialog's first line.
QLabel* makeTitleLabel(QWidget* parent, const QString& objectName);

// A label and, under it, a field that shows "*" for each character; the label is the
// field's buddy.
struct PasswordField {
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
};
PasswordField makePasswordField(QWidget* parent, const QString& labelName, const QString& editName);

struct OkCancel {
    QDialogButtonBox* box = nullptr;
    QPushButton* ok = nullptr;  // the default button
    QPushButton* cancel = nullptr;
};
// OK (accept) and Cancel (reject) buttons named OkBtn and CancelBtn.
OkCancel makeOkCancel(QDialog* dialog);

void centerOnScreen(QWidget* window);

}  // namespace qx
