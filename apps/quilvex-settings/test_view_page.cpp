/*
 * Edits a copy of the theme settings for the Test registration window and shows it in a live
 * preview. Selecting a row in the list makes showItem() copy that item's colour and font fields
 * into the controls. pickColor() and editFont() change the copy through replaceable callbacks,
 * then re-show the item, refresh the preview and emit changed(). ThemePreview has no layout
 * manager: apply() sets colours and fonts, and place() positions its children by hand. The list
 * stays empty until setTexts() runs, so no item can be shown before then.
 */
#include "apps/quilvex-settings/test_view_page.h"

#include "apps/quilvex-settings/theme_font_dialog.h"
#include "strings/ids/text_ids.h"
#include "widgets/dialogs/theme_color.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace qx::settings {

namespace {

// The names of the theme's items, in the order of their indexes.
constexpr TextId kItemNames[config::kThemeItemCount] = {
    ids::settings::TestBackground,   ids::settings::TestSubjectLabel, ids::settings::InputFields,
    ids::settings::InputFieldLabels, ids::settings::ResultLabels,
};

// Takes a copy of the widget's palette and changes only one role, so the other roles the widget
// already had are kept.
void setColor(QWidget* w, QPalette::ColorRole role, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(role, color);
    w->setPalette(p);
}

}  // namespace

ThemePreview::ThemePreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ThemePreview"));
    // Without auto-fill, the Window colour that apply() sets would not paint the preview's
    // background.
    setAutoFillBackground(true);
    setMinimumSize(220, 200);
    // The sample texts come in the interface language with setTexts().
    Title = new QLabel(this);
    Title->setObjectName(QStringLiteral("PreviewSubject"));
    Title->setAlignment(Qt::AlignCenter);
    Title->setWordWrap(true);
    LastNameLabel = new QLabel(this);
    LastNameLabel->setObjectName(QStringLiteral("PreviewLastNameLabel"));
    AddressLabel = new QLabel(this);
    AddressLabel->setObjectName(QStringLiteral("PreviewAddressLabel"));
    LastNameBox = new QLineEdit(this);
    LastNameBox->setObjectName(QStringLiteral("PreviewLastNameBox"));
    AddressBox = new QLineEdit(this);
    AddressBox->setObjectName(QStringLiteral("PreviewAddressBox"));
    // The boxes are read-only and take no focus, so the sample text cannot be edited and the
    // preview never takes keyboard focus from the page.
    for (QLineEdit* box : {LastNameBox, AddressBox}) {
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::NoFocus);
        box->setAutoFillBackground(true);
    }
}

void ThemePreview::setTexts(const SettingsContext& ctx) {
    // The sample of the registration window, in the language the window is shown in.
    Title->setText(ctx.text(ids::settings::PreviewSubject));
    LastNameLabel->setText(ctx.text(ids::settings::PreviewLastNameLabel));
    AddressLabel->setText(ctx.text(ids::settings::PreviewAddressLabel));
    LastNameBox->setText(ctx.text(ids::settings::PreviewLastName));
    AddressBox->setText(ctx.text(ids::settings::PreviewAddress));
    // The labels' size hints depend on their text, so the positions must be recomputed after the
    // text changes.
    place();
}

void ThemePreview::apply(const config::ThemeSettings& theme) {
    const auto& items = theme.items;
    // Read before this widget's own Window colour is changed, so every themeColor() call below
    // gets the same base palette.
    const QPalette base = QWidget::palette();
    setColor(this, QPalette::Window,
             config::themeColor(items[config::kTestBackground].backColor, base));

    const auto& title = items[config::kTestSubjectLabel];
    Title->setFont(config::themeFont(title, font()));
    setColor(Title, QPalette::WindowText, config::themeColor(title.fontColor, base));

    const auto& boxes = items[config::kInputFields];
    for (QLineEdit* box : {LastNameBox, AddressBox}) {
        // Input fields take only the font family from the theme. The family is used only when the
        // item has a font and its name is not empty; every other font property comes from the
        // preview's own font.
        QFont f = font();
        if (boxes.hasFont && !boxes.font.isEmpty())
            f.setFamily(boxes.font);
        box->setFont(f);
        setColor(box, QPalette::Base, config::themeColor(boxes.backColor, base));
        setColor(box, QPalette::Text, config::themeColor(boxes.fontColor, base));
    }

    const auto& labels = items[config::kInputFieldLabels];
    for (QLabel* label : {LastNameLabel, AddressLabel}) {
        label->setFont(config::themeFont(labels, font()));
        setColor(label, QPalette::WindowText, config::themeColor(labels.fontColor, base));
    }
    // New fonts change the size hints, so the children are placed again.
    place();
}

void ThemePreview::place() {
    const int w = width(), margin = 10;
    // The title is at least a fifth of the preview's height. For example, with a height of 200 and
    // a size hint of 20, it gets 40.
    Title->setGeometry(margin, margin, w - 2 * margin,
                       std::max(Title->sizeHint().height(), height() / 5));
    // The boxes are indented by twice the margin on both sides. With w = 220 this gives x = 20 and
    // a width of 180.
    const int boxWidth = w - 4 * margin;
    const int boxHeight = LastNameBox->sizeHint().height();
    // geometry().bottom() is y + height - 1. A title at y = 10 with height 40 ends at 49, so the
    // first label starts at 59.
    int y = Title->geometry().bottom() + margin;
    for (auto [label, box] :
         {std::pair{LastNameLabel, LastNameBox}, std::pair{AddressLabel, AddressBox}}) {
        const int labelHeight = label->sizeHint().height();
        // Each label stands directly above its box.
        box->setGeometry(2 * margin, y + labelHeight, boxWidth, boxHeight);
        label->setGeometry(2 * margin, box->y() - labelHeight, boxWidth, labelHeight);
        // The next label and box pair starts one margin below this box.
        y = box->geometry().bottom() + margin;
    }
}

// With no layout manager, the children have to be placed again on every resize.
void ThemePreview::resizeEvent(QResizeEvent*) {
    place();
}

TestViewPage::TestViewPage(const SettingsContext& context, QWidget* parent)
    : QWidget(parent), ctx_(context) {
    setObjectName(QStringLiteral("TestViewPage"));
    ViewGroup = new QGroupBox(this);
    ItemList = new QListWidget(ViewGroup);
    ItemList->setObjectName(QStringLiteral("ThemeItemList"));
    ColorSwatch = new QFrame(ViewGroup);
    ColorSwatch->setObjectName(QStringLiteral("ColorSwatch"));
    ColorSwatch->setFrameShape(QFrame::Box);
    ColorSwatch->setAutoFillBackground(true);
    ColorSwatch->setMinimumSize(40, 22);
    ColorButton = new QToolButton(ViewGroup);
    ColorButton->setObjectName(QStringLiteral("ColorButton"));
    ColorButton->setText(QStringLiteral("..."));
    FontNameBox = new QLineEdit(ViewGroup);
    FontNameBox->setObjectName(QStringLiteral("FontNameBox"));
    FontNameBox->setReadOnly(true);
    FontSizeBox = new QLineEdit(ViewGroup);
    FontSizeBox->setObjectName(QStringLiteral("FontSizeBox"));
    FontSizeBox->setReadOnly(true);
    FontSizeBox->setMaximumWidth(48);
    FontButton = new QToolButton(ViewGroup);
    FontButton->setObjectName(QStringLiteral("FontButton"));
    FontButton->setText(QStringLiteral("..."));
    FullScreenCheck = new QCheckBox(ViewGroup);
    FullScreenCheck->setObjectName(QStringLiteral("FullScreenCheck"));
    Preview = new ThemePreview(ViewGroup);

    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(ColorSwatch, 1);
    colorRow->addWidget(ColorButton);
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(FontNameBox, 1);
    fontRow->addWidget(FontSizeBox);
    fontRow->addWidget(FontButton);
    auto* left = new QVBoxLayout;
    left->addWidget(ItemList, 1);
    left->addLayout(colorRow);
    left->addLayout(fontRow);
    left->addWidget(FullScreenCheck);
    auto* row = new QHBoxLayout(ViewGroup);
    row->addLayout(left, 1);
    row->addWidget(Preview, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ViewGroup);

    // currentRowChanged drives showItem(). A row of -1, meaning no selection, disables every item
    // control.
    connect(ItemList, &QListWidget::currentRowChanged, this, &TestViewPage::showItem);
    connect(ColorButton, &QToolButton::clicked, this, &TestViewPage::pickColor);
    connect(FontButton, &QToolButton::clicked, this, &TestViewPage::editFont);
    // The switch writes straight into theme_. changed() is suppressed while load() is running, so
    // loading a theme is not reported as an edit.
    connect(FullScreenCheck, &QCheckBox::toggled, this, [this](bool on) {
        theme_.fullScreenMode = on;
        if (!loading_)
            emit changed();
    });
    // These filters make a click on the swatch or on either read-only font box act like pressing
    // the matching button (see eventFilter).
    ColorSwatch->installEventFilter(this);
    FontNameBox->installEventFilter(this);
    FontSizeBox->installEventFilter(this);

    // The default picker is a modal colour dialog, and cancelling it yields nullopt. Tests can
    // replace it with setColorPicker().
    colorPicker_ = [this](const QColor& current) -> std::optional<QColor> {
        QColorDialog dialog(current, this);
        dialog.setWindowTitle(ctx_.hint(ids::settings::PickColorHint));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.selectedColor();
    };
    // The default editor returns the whole edited item, or nullopt if the dialog is cancelled.
    fontEditor_ =
        [this](const config::TColorThemeItem& item) -> std::optional<config::TColorThemeItem> {
        ThemeFontDialog dialog(ctx_, item, this);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.result();
    };
    // Starts with every item control disabled and empty, because nothing is selected yet.
    showItem(-1);
}

void TestViewPage::setTexts() {
    ViewGroup->setTitle(ctx_.text(ids::settings::ViewGroup));
    const int current = ItemList->currentRow();
    // Blocking signals stops clear() and refill from calling showItem() with -1, and the
    // previously selected row is then restored. Row indexes match theme_.items because kItemNames
    // follows the item order.
    const QSignalBlocker block(ItemList);
    ItemList->clear();
    for (const TextId name : kItemNames) ItemList->addItem(ctx_.text(name));
    ItemList->setCurrentRow(current);
    ColorButton->setToolTip(ctx_.hint(ids::settings::PickColorHint));
    FontButton->setToolTip(ctx_.hint(ids::settings::BrowseFont));
    FullScreenCheck->setText(ctx_.text(ids::settings::FullScreen));
    FullScreenCheck->setToolTip(ctx_.hint(ids::settings::FullScreenHint));
    Preview->setTexts(ctx_);
}

void TestViewPage::load(const config::ThemeSettings& theme) {
    // loading_ makes the full-screen handler skip changed(). setChecked() emits toggled only if
    // the state actually changes.
    loading_ = true;
    theme_ = theme;
    FullScreenCheck->setChecked(theme.fullScreenMode);
    // Shows the newly loaded values for whichever row is already selected.
    showItem(ItemList->currentRow());
    refreshPreview();
    loading_ = false;
}

void TestViewPage::showItem(int index) {
    // Every control is reset first, so values from the previously shown item never remain for an
    // item that lacks them. The swatch falls back to the Button colour.
    ColorButton->setEnabled(false);
    setColor(ColorSwatch, QPalette::Window, palette().color(QPalette::Button));
    FontNameBox->setEnabled(false);
    FontNameBox->clear();
    FontSizeBox->setEnabled(false);
    FontSizeBox->clear();
    FontButton->setEnabled(false);
    if (index < 0 || index >= config::kThemeItemCount)
        return;
    const config::TColorThemeItem& item = theme_.items[size_t(index)];
    if (item.hasBackColor) {
        ColorButton->setEnabled(true);
        setColor(ColorSwatch, QPalette::Window, config::themeColor(item.backColor, palette()));
    }
    if (item.hasFont) {
        FontNameBox->setEnabled(true);
        FontNameBox->setText(item.font);
    }
    if (item.hasFontSize) {
        FontSizeBox->setEnabled(true);
        FontSizeBox->setText(QString::number(item.fontSize));
    }
    // The font button is enabled only when the item has a font colour or style. A name or size
    // alone does not enable it, so clicking those boxes then does nothing.
    if (item.hasFontColor || item.hasFontStyle)
        FontButton->setEnabled(true);
}

void TestViewPage::refreshPreview() {
    Preview->apply(theme_);
}

void TestViewPage::pickColor() {
    const int index = ItemList->currentRow();
    // Does nothing when no row is selected, when the item has no back colour (the button is
    // disabled), or when no picker is set.
    if (index < 0 || !ColorButton->isEnabled() || !colorPicker_)
        return;
    config::TColorThemeItem& item = theme_.items[size_t(index)];
    const auto chosen = colorPicker_(config::themeColor(item.backColor, palette()));
    // Both a cancelled dialog and an invalid colour leave the item unchanged.
    if (!chosen || !chosen->isValid())
        return;
    item.backColor = config::colorNumberOf(*chosen);
    // Re-showing the item updates the swatch to the newly stored colour.
    showItem(index);
    refreshPreview();
    emit changed();
}

void TestViewPage::editFont() {
    const int index = ItemList->currentRow();
    if (index < 0 || !FontButton->isEnabled() || !fontEditor_)
        return;
    const auto edited = fontEditor_(theme_.items[size_t(index)]);
    if (!edited)
        return;
    // The editor's result replaces the entire item, not only the font fields.
    theme_.items[size_t(index)] = *edited;
    showItem(index);
    refreshPreview();
    emit changed();
}

bool TestViewPage::eventFilter(QObject* watched, QEvent* event) {
    // A handled press returns true, so the read-only box or the frame never sees it. All other
    // events go to the base filter.
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == ColorSwatch && ColorButton->isEnabled()) {
            pickColor();
            return true;
        }
        if ((watched == FontNameBox || watched == FontSizeBox) && FontButton->isEnabled()) {
            editFont();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TestViewPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Refreshes after the base show handling so the preview matches theme_ each time the page
    // appears.
    refreshPreview();
}

}  // namespace qx::settings
