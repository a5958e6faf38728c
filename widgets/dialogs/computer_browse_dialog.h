#pragma once
// TComputerBrowseDialog: picks the computer where the Monitor runs. This platform has
// no network-neighbourhood browser, so the dialog lists the host names the machine
// knows (its own name, the hosts file, names the caller remembers from earlier
// connections) and lets the user type any other name. Like the system's computer
// browser it returns a bare computer name: "\\PC17" or "\\PC17\share" typed give "PC17".

#include "widgets/dialogs/text_source.h"

#include <QDialog>
#include <QStringList>

#include <optional>

class QLineEdit;
class QListWidget;
class QPushButton;
class QLabel;

namespace qx {

// Host names in hosts-file text: every name after the address on each line, without
// comments, localhost names and duplicates (compared without case), in file order.
QStringList hostNamesFromHostsText(const QString& text);

// The names offered: this machine's name, then `recent`, then the hosts file's names.
QStringList knownHostNames(const QStringList& recent,
                           const QString& hostsFile = QStringLiteral("/etc/hosts"));

// The computer name in what was typed or chosen: blanks around it, a leading "\\" or
// "//" and anything from the next backslash or slash on are dropped. "" when no name is
// left.
QString bareComputerName(const QString& typed);

class TComputerBrowseDialog : public QDialog {
    Q_OBJECT
public:
    explicit TComputerBrowseDialog(QWidget* parent = nullptr);

    // `titleId` is the caption's text id (the Settings program uses "Select Computer").
    void setTexts(const TextSource& text, TextId titleId);
    // A line above the list ("Select Remote Server Computer:"); none when empty.
    void setPrompt(const QString& prompt);
    void setNames(const QStringList& names);

    // The chosen or typed name (bareComputerName), or nullopt for Cancel.
    std::optional<QString> ask(const QString& current = QString());

    QLabel* promptLabel() const { return PromptLabel; }
    QListWidget* nameList() const { return NameList; }
    QLineEdit* nameEdit() const { return NameEdit; }

private:
    QLabel* PromptLabel;
    QListWidget* NameList;
    QLineEdit* NameEdit;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
};

}  // namespace qx
