/*
 * Shows the rich editor's Paragraph and Find/Replace dialogs. paragraphValues reads the cursor's
 * block format into points, the dialog shows them through setValues and returns them through
 * values, and applyParagraphValues writes them back. Lengths are converted between document units
 * and points at a factor of 3/4. TFindDialog only collects the search text, the replacement and
 * the flags; its buttons call findNext, replaceOne and replaceAll.
 */
#include "apps/quilvex-editor/rich_editor/rich_dialogs.h"

#include "strings/ids/text_ids.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace qx::editor {

namespace {

int toPoints(double documentPixels) {
    // Rounds to whole points: 16 units give 12, and 10 units (7.5) round to 8.
    return int(std::lround(documentPixels * 0.75));
}
double toDocument(int points) {
    // The inverse of toPoints: 12 points give 16.0 units.
    return points * 4.0 / 3.0;
}

QSpinBox* numberField(const char* name, int minimum, int step = 1) {
    auto* box = new QSpinBox;
    box->setObjectName(QLatin1String(name));
    // Every field shares this upper limit; each caller sets the lower one.
    box->setRange(minimum, 1584);  // 22 inches, as far as RTF lengths go
    box->setSingleStep(step);
    return box;
}

}  // namespace

ParagraphValues paragraphValues(const QTextEdit* editor) {
    const QTextBlockFormat f = editor->textCursor().blockFormat();
    ParagraphValues v;
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    // Center wins, then right or trailing. Everything else, justify included, counts as 0 (left),
    // matching the combo's order.
    v.alignment = (a & Qt::AlignHCenter) ? 2 : (a & (Qt::AlignRight | Qt::AlignTrailing)) ? 1 : 0;
    v.indents = paragraphIndents(editor);
    v.before = toPoints(f.topMargin());
    v.after = toPoints(f.bottomMargin());
    // Only a minimum or fixed line height counts as a spacing in points; proportional or single
    // spacing shows as 0.
    v.lineSpacing = f.lineHeightType() == QTextBlockFormat::MinimumHeight ||
                            f.lineHeightType() == QTextBlockFormat::FixedHeight
                        ? toPoints(f.lineHeight())
                        : 0;
    return v;
}

void applyParagraphValues(QTextEdit* editor, const ParagraphValues& v) {
    QTextCursor cursor = editor->textCursor();
    // The edit block groups the cursor's changes up to endEditBlock into one undo step.
    cursor.beginEditBlock();
    editor->setTextCursor(cursor);
    setParagraphIndents(editor, v.indents);
    QTextBlockFormat f;
    // AlignAbsolute keeps left and right from swapping in right-to-left text. An alignment outside
    // 0..2 is clamped first.
    static constexpr Qt::Alignment kAlign[] = {
        Qt::AlignLeft | Qt::AlignAbsolute, Qt::AlignRight | Qt::AlignAbsolute, Qt::AlignHCenter};
    f.setAlignment(kAlign[std::clamp(v.alignment, 0, 2)]);
    // Negative spacing before or after is written as 0.
    f.setTopMargin(toDocument(std::max(0, v.before)));
    f.setBottomMargin(toDocument(std::max(0, v.after)));
    // A positive spacing becomes a minimum height (12 points give 16 units). A spacing of 0 sets
    // single height again, so an earlier minimum is removed.
    if (v.lineSpacing > 0)
        f.setLineHeight(toDocument(v.lineSpacing), QTextBlockFormat::MinimumHeight);
    else
        f.setLineHeight(100, QTextBlockFormat::SingleHeight);
    // mergeBlockFormat changes only the properties set on f and leaves the block's other
    // properties as they were.
    cursor.mergeBlockFormat(f);
    cursor.endEditBlock();
}

TParagraphFormatDlg::TParagraphFormatDlg(const TextSource& texts, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TParagraphFormatDlg"));
    setWindowTitle(texts(ids::editor::ParagraphCaption));

    auto* general = new QGroupBox(texts(ids::editor::ParagraphGeneral));
    auto* generalForm = new QFormLayout(general);
    alignment_ = new QComboBox;
    alignment_->setObjectName(QStringLiteral("Alignment"));
    alignment_->addItems({texts(ids::editor::ParagraphLeftSides),
                          texts(ids::editor::ParagraphRightSides),
                          texts(ids::editor::ParagraphCenters)});
    generalForm->addRow(texts(ids::editor::ParagraphAlignment), alignment_);

    auto* indentation = new QGroupBox(texts(ids::editor::ParagraphIndentation));
    auto* indentForm = new QFormLayout(indentation);
    // Only the left indent may go negative, down to -1584.
    left_ = numberField("LeftIndent", -1584);
    right_ = numberField("RightIndent", 0);
    first_ = numberField("FirstIndent", 0);
    indentForm->addRow(texts(ids::editor::ParagraphLeft), left_);
    indentForm->addRow(texts(ids::editor::ParagraphRight), right_);
    indentForm->addRow(texts(ids::editor::ParagraphFirstLine), first_);

    spacing_ = new QGroupBox(texts(ids::editor::ParagraphSpacing));
    spacing_->setObjectName(QStringLiteral("SpacingGroup"));
    auto* spacingForm = new QFormLayout(spacing_);
    before_ = numberField("SpaceBefore", 0);
    after_ = numberField("SpaceAfter", 0);
    // The line spacing field steps by 5.
    lineSpacing_ = numberField("LineSpacing", 0, 5);
    spacingForm->addRow(texts(ids::editor::ParagraphBefore), before_);
    spacingForm->addRow(texts(ids::editor::ParagraphAfter), after_);
    spacingForm->addRow(texts(ids::editor::ParagraphLineSpacing), lineSpacing_);

    auto* buttons = new QDialogButtonBox;
    buttons->addButton(texts(ids::shared::Ok), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("OkButton"));
    buttons->addButton(texts(ids::shared::Cancel), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(general);
    auto* row = new QHBoxLayout;
    row->addWidget(indentation);
    row->addWidget(spacing_);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

void TParagraphFormatDlg::setValues(const ParagraphValues& v) {
    // The spin boxes clamp any value outside their ranges.
    alignment_->setCurrentIndex(std::clamp(v.alignment, 0, 2));
    left_->setValue(v.indents.left);
    right_->setValue(v.indents.right);
    first_->setValue(v.indents.first);
    before_->setValue(v.before);
    after_->setValue(v.after);
    lineSpacing_->setValue(v.lineSpacing);
}

ParagraphValues TParagraphFormatDlg::values() const {
    ParagraphValues v;
    v.alignment = alignment_->currentIndex();
    // The braces follow the order of the indents type's fields, taken here as first, left, right.
    v.indents = {first_->value(), left_->value(), right_->value()};
    v.before = before_->value();
    v.after = after_->value();
    v.lineSpacing = lineSpacing_->value();
    return v;
}

void TParagraphFormatDlg::setSpacingEnabled(bool enabled) {
    // The whole spacing group is enabled or disabled together.
    spacing_->setEnabled(enabled);
}

TFindDialog::TFindDialog(const TextSource& texts, bool replace, QWidget* parent) : QDialog(parent) {
    setObjectName(replace ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
    setWindowTitle(texts(replace ? ids::editor::ReplaceCaption : ids::editor::FindCaption));
    auto* form = new QFormLayout;
    what_ = new QLineEdit;
    what_->setObjectName(QStringLiteral("FindWhat"));
    form->addRow(texts(ids::editor::FindWhat), what_);
    // Only the replace form gets the replace-with field and its two buttons. replaceText then
    // gives an empty string when with_ is unset.
    if (replace) {
        with_ = new QLineEdit;
        with_->setObjectName(QStringLiteral("ReplaceWith"));
        form->addRow(texts(ids::editor::ReplaceWith), with_);
    }
    wholeWord_ = new QCheckBox(texts(ids::editor::WholeWord));
    wholeWord_->setObjectName(QStringLiteral("WholeWord"));
    matchCase_ = new QCheckBox(texts(ids::editor::MatchCase));
    matchCase_->setObjectName(QStringLiteral("MatchCase"));
    form->addRow(wholeWord_);
    form->addRow(matchCase_);

    auto* buttons = new QVBoxLayout;
    findButton_ = new QPushButton(texts(ids::editor::FindNextButton));
    findButton_->setObjectName(QStringLiteral("FindNextButton"));
    findButton_->setDefault(true);
    connect(findButton_, &QPushButton::clicked, this, &TFindDialog::findNext);
    buttons->addWidget(findButton_);
    if (replace) {
        auto* one = new QPushButton(texts(ids::editor::ReplaceButton));
        one->setObjectName(QStringLiteral("ReplaceButton"));
        connect(one, &QPushButton::clicked, this, &TFindDialog::replaceOne);
        auto* all = new QPushButton(texts(ids::editor::ReplaceAllButton));
        all->setObjectName(QStringLiteral("ReplaceAllButton"));
        connect(all, &QPushButton::clicked, this, &TFindDialog::replaceAll);
        buttons->addWidget(one);
        buttons->addWidget(all);
    }
    auto* cancel = new QPushButton(texts(ids::shared::Cancel));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addLayout(buttons);
    // Find Next is enabled only while there is text to find. It starts disabled because
    // textChanged has not fired yet.
    connect(what_, &QLineEdit::textChanged, this,
            [this](const QString& t) { findButton_->setEnabled(!t.isEmpty()); });
    findButton_->setEnabled(false);
}

void TFindDialog::setFindText(const QString& text) {
    what_->setText(text);
    // All text is selected, so typing replaces the preset text.
    what_->selectAll();
}

QString TFindDialog::findText() const {
    return what_->text();
}

QString TFindDialog::replaceText() const {
    return with_ ? with_->text() : QString();
}

QTextDocument::FindFlags TFindDialog::flags() const {
    QTextDocument::FindFlags f;
    if (wholeWord_->isChecked())
        f |= QTextDocument::FindWholeWords;
    if (matchCase_->isChecked())
        f |= QTextDocument::FindCaseSensitively;
    return f;
}

void TFindDialog::setFlags(QTextDocument::FindFlags flags) {
    // The two checkboxes mirror the whole-words and case-sensitive bits; flags() reads them back.
    wholeWord_->setChecked(flags & QTextDocument::FindWholeWords);
    matchCase_->setChecked(flags & QTextDocument::FindCaseSensitively);
}

}  // namespace qx::editor
