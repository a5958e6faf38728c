/*
 * Builds the pieces the small dialogs share: window flags, a bold title label, a password label
 * with its field, an OK/Cancel box wired to the dialog, and centring. Every widget made here is
 * parented to the given widget, so Qt deletes it with that widget. The returned structs only hold
 * pointers to these widgets. The object names set here are the ones findChild lookups use.
 */
#include "widgets/dialogs/dialog_frame.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace qx {

void setFixedDialogFlags(QDialog* dialog, bool stayOnTop) {
    // Assigns the whole flag set, so flags set earlier on the dialog are dropped.
    Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                            Qt::WindowCloseButtonHint;
    if (stayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    // setWindowFlags hides a visible window, so this belongs before the first show.
    dialog->setWindowFlags(flags);
}

QLabel* makeTitleLabel(QWidget* parent, const QString& objectName) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    QFont title = label->font();
    title.setBold(true);
    // Scales the inherited size: a 9 pt font becomes 10.8 pt.
    title.setPointSizeF(title.pointSizeF() * 1.2);
    label->setFont(title);
    return label;
}

PasswordField makePasswordField(QWidget* parent, const QString& labelName,
                                const QString& editName) {
    PasswordField f;
    f.label = new QLabel(parent);
    f.label->setObjectName(labelName);
    f.edit = new QLineEdit(parent);
    f.edit->setObjectName(editName);
    f.edit->setEchoMode(QLineEdit::Password);
    f.label->setBuddy(f.edit);
    return f;
}

OkCancel makeOkCancel(QDialog* dialog) {
    OkCancel b;
    b.box = new QDialogButtonBox(dialog);
    // The button text is left empty here.
    b.ok = b.box->addButton(QString(), QDialogButtonBox::AcceptRole);
    b.ok->setObjectName(QStringLiteral("OkBtn"));
    // The default button is the one Return presses.
    b.ok->setDefault(true);
    b.cancel = b.box->addButton(QString(), QDialogButtonBox::RejectRole);
    b.cancel->setObjectName(QStringLiteral("CancelBtn"));
    // The box's roles drive the dialog, so exec() returns Accepted or Rejected according to the
    // button pressed.
    QObject::connect(b.box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(b.box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return b;
}

void centerOnScreen(QWidget* window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The window's centre is put on the centre of the available area. For example, with an
        // available area of 1920×1040 and a 400×300 window, (959,519) − (199,149) moves it to
        // (760,370). With no primary screen the window stays where it is.
        window->move(screen->availableGeometry().center() - window->rect().center());
    }
}

}  // namespace qx
