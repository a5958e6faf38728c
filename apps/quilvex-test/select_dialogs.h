#pragma once
// The two small questions the Test program asks: which subtest to take (display mode
// 2) and, on a machine where it was never chosen, the type of network connection.
// Neither can be closed without an answer: the program needs one to go on.

#include "widgets/dialogs/text_source.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace qx::test {

class TSelectSubtestDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSelectSubtestDialog(QWidget* parent = nullptr);
    void setTexts(const TextSource& text);
    // The subtest names, the first one selected.
    void setSubtests(const QStringList& names);
    // The chosen index (0-based), after exec().
    int chosen() const;
    QListWidget* list() const { return SubtestList; }

public slots:
    void reject() override {}  // Escape and the window manager's close do not answer

private:
    QLabel* PromptLabel;
    QListWidget* SubtestList;
    QPushButton* OKButton;
};

class TSelectConnectionForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelectConnectionForm(QWidget* parent = nullptr);
    void setTexts(const TextSource& text);
    // 0 local use, 1 and 2 the network types, after exec().
    int chosen() const;
    QComboBox* typeBox() const { return ConnectionTypeBox; }

public slots:
    void reject() override {}

private:
    QLabel* PromptLabel;
    QComboBox* ConnectionTypeBox;
    QPushButton* OKButton;
};

}  // namespace qx::test
