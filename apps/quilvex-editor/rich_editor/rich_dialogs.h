#pragma once
// The dialogs of the rich text editor window: the paragraph dialog (TParagraphFormatDlg)
// and the find and replace dialogs.

#include "apps/quilvex-editor/rich_editor/rich_ruler.h"
#include "widgets/dialogs/text_source.h"

#include <QDialog>
#include <QTextDocument>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qx::editor {

// A paragraph's format as the paragraph dialog shows it: alignment 0 left, 1 right,
// 2 centre; indents, space before and after, and the least line spacing in points
// (0: single spacing).
struct ParagraphValues {
    int alignment = 0;
    Indents indents;
    int before = 0;
    int after = 0;
    int lineSpacing = 0;
};

ParagraphValues paragraphValues(const QTextEdit* editor);
void applyParagraphValues(QTextEdit* editor, const ParagraphValues& values);

class TParagraphFormatDlg : public QDialog {
    Q_OBJECT
public:
    TParagraphFormatDlg(const TextSource& texts, QWidget* parent = nullptr);

    void setValues(const ParagraphValues& values);
    ParagraphValues values() const;
    // The spacing group follows the control's capability.
    void setSpacingEnabled(bool enabled);

private:
    QComboBox* alignment_;
    QSpinBox* left_;
    QSpinBox* right_;
    QSpinBox* first_;
    QGroupBox* spacing_;
    QSpinBox* before_;
    QSpinBox* after_;
    QSpinBox* lineSpacing_;
};

// The find dialog, and with `replace` the replace dialog: modeless; the window does the
// searching when a button is pressed.
class TFindDialog : public QDialog {
    Q_OBJECT
public:
    TFindDialog(const TextSource& texts, bool replace, QWidget* parent = nullptr);

    void setFindText(const QString& text);
    QString findText() const;
    QString replaceText() const;
    QTextDocument::FindFlags flags() const;
    void setFlags(QTextDocument::FindFlags flags);

signals:
    void findNext();
    void replaceOne();
    void replaceAll();

private:
    QLineEdit* what_;
    QLineEdit* with_ = nullptr;
    QCheckBox* wholeWord_;
    QCheckBox* matchCase_;
    QPushButton* findButton_;
};

}  // namespace qx::editor
