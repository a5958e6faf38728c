/*
 * Gathers candidate computer names and lets the user pick one or type another.
 * hostNamesFromHostsText and knownHostNames build the list, dropping duplicates without regard to
 * case and keeping the first spelling. bareComputerName reduces typed or chosen text to the name
 * alone; it decides whether OK is enabled and forms the result. In the dialog, choosing a row
 * copies it into the edit and a double-click accepts; ask seeds the edit and the selection from
 * the current name before running modally.
 */
#include "widgets/dialogs/computer_browse_dialog.h"

#include "strings/ids/text_ids.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>

namespace qx {

QStringList hostNamesFromHostsText(const QString& text) {
    QStringList names;
    QSet<QString> seen;
    const QRegularExpression space(QStringLiteral("\\s+"));
    // Comments are cut at the first '#', and the rest is split on runs of whitespace. parts[0] is
    // the address and is skipped, so "ADDR pc17 pc17.lan # lab" yields pc17 and pc17.lan.
    for (QString line : text.split(QLatin1Char('\n'))) {
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        const QStringList parts = line.split(space, Qt::SkipEmptyParts);
        for (int i = 1; i < parts.size(); ++i) {
            const QString& name = parts[i];
            const QString key = name.toLower();
            // Localhost aliases and names starting with ip6- are dropped. The key is lowercased,
            // so "PC17" after "pc17" counts as a duplicate and only the first spelling is kept.
            if (key == QLatin1String("localhost") || key.startsWith(QLatin1String("localhost.")) ||
                key.startsWith(QLatin1String("ip6-")) || seen.contains(key)) {
                continue;
            }
            seen.insert(key);
            names << name;
        }
    }
    return names;
}

QStringList knownHostNames(const QStringList& recent, const QString& hostsFile) {
    QStringList all;
    all << QHostInfo::localHostName() << recent;
    QFile f(hostsFile);
    if (f.open(QIODevice::ReadOnly))
        all << hostNamesFromHostsText(QString::fromUtf8(f.read(1 << 20)));
    QStringList unique;
    QSet<QString> seen;
    for (const QString& n : all) {
        // Empty names are skipped. The earlier source wins a case-insensitive duplicate, so the
        // local name comes before a matching recent or hosts entry.
        if (n.isEmpty() || seen.contains(n.toLower()))
            continue;
        seen.insert(n.toLower());
        unique << n;
    }
    return unique;
}

QString bareComputerName(const QString& typed) {
    QString name = typed.trimmed();
    // Worked through: " \\PC17\share " is trimmed to "\\PC17\share", loses the leading pair to
    // give "PC17\share", and is cut at the backslash to give "PC17".
    if (name.startsWith(QLatin1String("\\\\")) || name.startsWith(QLatin1String("//")))
        name.remove(0, 2);
    // A single leading slash is not stripped, so "/PC17" ends at index 0 and gives an empty name.
    const qsizetype end = name.indexOf(QRegularExpression(QStringLiteral("[\\\\/]")));
    if (end >= 0)
        name.truncate(end);
    return name.trimmed();
}

TComputerBrowseDialog::TComputerBrowseDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ComputerBrowseDialog"));
    PromptLabel = new QLabel(this);
    PromptLabel->setObjectName(QStringLiteral("PromptLabel"));
    PromptLabel->setWordWrap(true);
    PromptLabel->hide();
    NameList = new QListWidget(this);
    NameList->setObjectName(QStringLiteral("NameList"));
    NameEdit = new QLineEdit(this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    auto* buttons = new QDialogButtonBox(this);
    OkBtn = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    OkBtn->setDefault(true);
    CancelBtn = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Choosing a row copies its text into the edit; the textChanged handler below then updates the
    // OK button.
    connect(NameList, &QListWidget::currentTextChanged, NameEdit, &QLineEdit::setText);
    connect(NameList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(NameEdit, &QLineEdit::textChanged, this,
            [this](const QString& t) { OkBtn->setEnabled(!bareComputerName(t).isEmpty()); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PromptLabel);
    layout->addWidget(NameList);
    layout->addWidget(NameEdit);
    layout->addWidget(buttons);
    resize(320, 360);
}

void TComputerBrowseDialog::setTexts(const TextSource& text, TextId titleId) {
    setWindowTitle(text(titleId));
    OkBtn->setText(text(ids::shared::Ok));
    CancelBtn->setText(text(ids::shared::Cancel));
}

void TComputerBrowseDialog::setPrompt(const QString& prompt) {
    PromptLabel->setText(prompt);
    PromptLabel->setVisible(!prompt.isEmpty());
}

void TComputerBrowseDialog::setNames(const QStringList& names) {
    NameList->clear();
    NameList->addItems(names);
}

std::optional<QString> TComputerBrowseDialog::ask(const QString& current) {
    NameEdit->setText(current);
    // Set directly because setText emits textChanged only when the text changes, so asking again
    // with the same text would leave OK as it was.
    OkBtn->setEnabled(!bareComputerName(current).isEmpty());
    // MatchFixedString compares without case, so "pc17" selects a "PC17" row. Selecting the row
    // also copies its spelling into the edit.
    const auto found = NameList->findItems(current, Qt::MatchFixedString);
    if (!found.isEmpty())
        NameList->setCurrentItem(found.first());
    NameEdit->setFocus();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // The result is reduced again, so typing "\\PC17\share" returns "PC17".
    return bareComputerName(NameEdit->text());
}

}  // namespace qx
