/*
 * A modal dialog for editing the font of one colour-theme item: its family, point size, four style
 * flags and text colour. The constructor builds the controls and enables only the parts the item
 * has flags for. It seeds every control from the item and wires each control's change signal to
 * updateSample, which restyles the preview label. The chosen colour lives in color_ rather than in
 * a control; the colour button opens a QColorDialog and writes the pick back there. result()
 * copies the item it was given and overwrites only the parts whose flags are set, so disabled
 * parts come back exactly as they went in.
 */
#include "apps/quilvex-settings/theme_font_dialog.h"

#include "strings/ids/text_ids.h"
#include "widgets/dialogs/theme_color.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qx::settings {

namespace {

// Shows the colour as a 32×14 filled swatch used as the button's icon. It is called once at
// construction and again after each accepted pick, so the button always shows color_.
void paintButton(QPushButton* button, const QColor& color) {
    QPixmap swatch(32, 14);
    swatch.fill(color);
    button->setIcon(QIcon(swatch));
}

}  // namespace

ThemeFontDialog::ThemeFontDialog(const SettingsContext& ctx, const config::TColorThemeItem& item,
                                 QWidget* parent)
    : QDialog(parent), item_(item) {
    setObjectName(QStringLiteral("ThemeFontDialog"));
    setWindowTitle(ctx.hint(ids::settings::BrowseFont));
    FontBox = new QFontComboBox(this);
    SizeBox = new QSpinBox(this);
    // QSpinBox clamps anything set outside 1 to 200, including the seeded size below.
    SizeBox->setRange(1, 200);
    BoldCheck = new QCheckBox(QStringLiteral("B"), this);
    ItalicCheck = new QCheckBox(QStringLiteral("I"), this);
    UnderlineCheck = new QCheckBox(QStringLiteral("U"), this);
    StrikeOutCheck = new QCheckBox(QStringLiteral("S"), this);
    // Each check box's caption is drawn in the style it toggles. f is reset to a default QFont
    // between boxes so that each box carries only its own attribute.
    QFont f;
    f.setBold(true);
    BoldCheck->setFont(f);
    f = QFont();
    f.setItalic(true);
    ItalicCheck->setFont(f);
    f = QFont();
    f.setUnderline(true);
    UnderlineCheck->setFont(f);
    f = QFont();
    f.setStrikeOut(true);
    StrikeOutCheck->setFont(f);
    ColorButton = new QPushButton(this);
    Sample = new QLabel(QStringLiteral("AaBbYyZz"), this);
    Sample->setMinimumHeight(60);
    Sample->setAlignment(Qt::AlignCenter);
    Sample->setFrameShape(QFrame::StyledPanel);

    // Parts the item lacks are disabled but still seeded below, so the preview shows the item's
    // full look either way.
    FontBox->setEnabled(item.hasFont);
    SizeBox->setEnabled(item.hasFontSize);
    for (QCheckBox* c : {BoldCheck, ItalicCheck, UnderlineCheck, StrikeOutCheck})
        c->setEnabled(item.hasFontStyle);
    ColorButton->setEnabled(item.hasFontColor);
    if (item.hasFont)
        FontBox->setCurrentFont(QFont(item.font));
    // Falls back to 10 points when the item has no size or stores zero or less; for example,
    // hasFontSize with fontSize 0 shows 10.
    SizeBox->setValue(item.hasFontSize && item.fontSize > 0 ? item.fontSize : 10);
    // The style boxes follow the fontStyle bits even when hasFontStyle is false; they are then
    // only shown, never read back.
    BoldCheck->setChecked(item.fontStyle & config::kBold);
    ItalicCheck->setChecked(item.fontStyle & config::kItalic);
    UnderlineCheck->setChecked(item.fontStyle & config::kUnderline);
    StrikeOutCheck->setChecked(item.fontStyle & config::kStrikeOut);
    // A stored colour number is resolved against the dialog's palette. Without a font colour, the
    // palette's window-text colour is the starting point for both the preview and the colour
    // dialog.
    color_ = item.hasFontColor ? config::themeColor(item.fontColor, palette())
                               : palette().color(QPalette::WindowText);
    paintButton(ColorButton, color_);

    auto* styles = new QHBoxLayout;
    for (QCheckBox* c : {BoldCheck, ItalicCheck, UnderlineCheck, StrikeOutCheck})
        styles->addWidget(c);
    styles->addStretch();
    auto* form = new QFormLayout;
    form->addRow(FontBox);
    form->addRow(SizeBox);
    form->addRow(styles);
    form->addRow(ColorButton);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(ctx.text(ids::shared::Ok), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(ctx.text(ids::shared::Cancel), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Sample);
    layout->addWidget(buttons);

    connect(FontBox, &QFontComboBox::currentFontChanged, this, &ThemeFontDialog::updateSample);
    connect(SizeBox, &QSpinBox::valueChanged, this, &ThemeFontDialog::updateSample);
    for (QCheckBox* c : {BoldCheck, ItalicCheck, UnderlineCheck, StrikeOutCheck}) {
        connect(c, &QCheckBox::toggled, this, &ThemeFontDialog::updateSample);
    }
    connect(ColorButton, &QPushButton::clicked, this, [this] {
        // A cancelled colour dialog returns an invalid colour, which leaves color_ and the swatch
        // as they were.
        const QColor chosen = QColorDialog::getColor(color_, this);
        if (!chosen.isValid())
            return;
        color_ = chosen;
        paintButton(ColorButton, color_);
        updateSample();
    });
    // Needed once by hand: the seeding calls above ran before the connections existed, so no
    // signal has restyled the preview yet.
    updateSample();
}

// Rebuilds the preview from scratch on every change: the family from the combo box, then size and
// the four flags. The label's window-text colour is set to color_, so the preview always matches
// the current state of every control.
void ThemeFontDialog::updateSample() {
    QFont f = FontBox->currentFont();
    f.setPointSize(SizeBox->value());
    f.setBold(BoldCheck->isChecked());
    f.setItalic(ItalicCheck->isChecked());
    f.setUnderline(UnderlineCheck->isChecked());
    f.setStrikeOut(StrikeOutCheck->isChecked());
    Sample->setFont(f);
    QPalette p = Sample->palette();
    p.setColor(QPalette::WindowText, color_);
    Sample->setPalette(p);
}

// Only parts with their has-flag set are taken from the controls; every other field of item_,
// flags included, is returned unchanged.
config::TColorThemeItem ThemeFontDialog::result() const {
    config::TColorThemeItem r = item_;
    if (r.hasFont)
        r.font = FontBox->currentFont().family();
    if (r.hasFontSize)
        r.fontSize = SizeBox->value();
    if (r.hasFontColor)
        r.fontColor = config::colorNumberOf(color_);
    if (r.hasFontStyle) {
        // The style is rebuilt from zero, so only the four flags below can appear in the returned
        // fontStyle.
        config::FontStyles s = 0;
        if (BoldCheck->isChecked())
            s |= config::kBold;
        if (ItalicCheck->isChecked())
            s |= config::kItalic;
        if (UnderlineCheck->isChecked())
            s |= config::kUnderline;
        if (StrikeOutCheck->isChecked())
            s |= config::kStrikeOut;
        r.fontStyle = s;
    }
    return r;
}

}  // namespace qx::settings
