/*
 * Builds and runs the report layout editor window around a LayoutCanvas. The constructor fills
 * every empty hook with a Qt dialog, puts the canvas in a scroll area, and creates each command
 * once as a named QAction that the menus, the canvas popup and the toolbar share; setTexts later
 * finds the actions by name to set their texts. The canvas's changed and selectionChanged signals
 * refresh the enabled commands, the caption and the status panel. The file commands keep `saved_`
 * (the template as last read or written) and `path_` in step with the user store. `isModified`
 * compares `saved_` with the canvas's template. The item commands ask through the hooks and then
 * change the selection with `changeSelected`.
 */
#include "apps/quilvex-report/layout_editor.h"

#include "apps/quilvex-report/export_dialog.h"
#include "apps/quilvex-report/layout_canvas.h"
#include "core/format/results_database.h"
#include "core/l10n/localization.h"
#include "core/settings/config_user.h"
#include "report/printed_report.h"
#include "strings/ids/text_ids.h"

#include <QAction>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace qx::report {

namespace {

// File suffix used in two places: as the default suffix of the built-in file dialog, and by
// saveTemplateAs when the chosen name has none.
constexpr char kTemplateSuffix[] = "qxrt";

// The special fields and the texts that name them in the lists.
struct SpecialField {
    // The key stored in TemplateItem::field; fieldName matches against it.
    const char* field;
    TextId name;
};
// The order of this array is the order the special fields follow the results fields in the field
// list.
const SpecialField kSpecialFields[] = {
    {kFieldDate, ids::report::FieldDateName},
    {kFieldPageOf, ids::report::FieldPageOfName},
    {kFieldPage, ids::report::FieldPageName},
    {kFieldPages, ids::report::FieldPagesName},
    {kFieldPeopleTested, ids::report::FieldPeopleTestedName},
    {kFieldAveragePoints, ids::report::FieldAveragePointsName},
    {kFieldAverageMark, ids::report::FieldAverageMarkName},
};

// Indexed by int(Band), both here and in setTexts, bandHeight and showPlace, so its order must
// follow the Band values.
const TextId kBandNames[kBandCount] = {ids::report::BandTitle, ids::report::BandPageHeader,
                                       ids::report::BandDetail, ids::report::BandPageFooter,
                                       ids::report::BandSummary};

// The fields a data field can show: the results fields that hold a value to print, then
// the special ones; and their names in the list.
std::pair<QStringList, QStringList> fieldChoices(const TextSource& text) {
    // `fields` and `choices` are parallel lists: the index the user picks in `choices` selects the
    // key at the same index in `fields`.
    QStringList fields;
    QStringList choices;
    // A results field appears under its own name in both lists. Fields whose type has no printable
    // value class are skipped.
    for (const FieldDef& f : ResultsDatabase::resultFields()) {
        if (valueClassOf(f.type) == ValueClass::Unsupported)
            continue;
        fields << f.name;
        choices << f.name;
    }
    // A special field keeps its key in `fields`, but `choices` shows its translated name.
    for (const SpecialField& s : kSpecialFields) {
        fields << QLatin1String(s.field);
        choices << text(s.name);
    }
    return {fields, choices};
}

// Only labels and data fields count as text. Edit Text and font changes apply to them alone, and
// the Font command is enabled only when one is selected.
bool isText(const TemplateItem& i) {
    return i.kind == TemplateItem::Kind::Label || i.kind == TemplateItem::Kind::Field;
}

}  // namespace

TReportLayoutEditor::TReportLayoutEditor(TextSource text, Hooks hooks, QWidget* parent)
    : QMainWindow(parent), text_(std::move(text)), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("TReportLayoutEditor"));
    if (!hooks_.messages)
        hooks_.messages = messageBoxSink(this);
    // Shared by the open and save hooks. It starts in the folder of `path_` as it is when the
    // dialog opens. It returns the first selected file, or "" on Cancel, which is how the Hooks
    // contract marks Cancel.
    const auto fileDialog = [this](const QString& title, const QString& filter, bool save) {
        QFileDialog dialog(this, title, QFileInfo(path_).absolutePath(), qtFileFilter(filter));
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QLatin1String(kTemplateSuffix));
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    if (!hooks_.openFile)
        hooks_.openFile = [fileDialog](const QString& t, const QString& f) {
            return fileDialog(t, f, false);
        };
    if (!hooks_.saveFile)
        hooks_.saveFile = [fileDialog](const QString& t, const QString& f) {
            return fileDialog(t, f, true);
        };
    // Yes is the default button, so Enter answers "save the changes".
    if (!hooks_.askYesNoCancel)
        hooks_.askYesNoCancel = [this](const QString& t) {
            return QMessageBox::question(this, windowTitle(), t,
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                         QMessageBox::Yes);
        };
    // A multi-line dialog, so a label's text can hold line breaks. OK with an empty box returns an
    // empty string, not nullopt.
    if (!hooks_.askText)
        hooks_.askText = [this](const QString& title, const QString& prompt,
                                const QString& initial) -> std::optional<QString> {
            bool ok = false;
            const QString s = QInputDialog::getMultiLineText(this, title, prompt, initial, &ok);
            return ok ? std::optional<QString>(s) : std::nullopt;
        };
    // The list is not editable and starts at index 0. The chosen string is mapped back with
    // indexOf, so if two choices are equal, the first one's index is returned.
    if (!hooks_.choose)
        hooks_.choose = [this](const QString& title, const QString& prompt,
                               const QStringList& choices) -> std::optional<int> {
            bool ok = false;
            const QString s = QInputDialog::getItem(this, title, prompt, choices, 0, false, &ok);
            return ok ? std::optional<int>(int(choices.indexOf(s))) : std::nullopt;
        };
    // One decimal; QInputDialog keeps the value within lo..hi.
    if (!hooks_.askNumber)
        hooks_.askNumber = [this](const QString& title, const QString& prompt, double value,
                                  double lo, double hi) -> std::optional<double> {
            bool ok = false;
            const double v = QInputDialog::getDouble(this, title, prompt, value, lo, hi, 1, &ok);
            return ok ? std::optional<double>(v) : std::nullopt;
        };
    if (!hooks_.chooseFont)
        hooks_.chooseFont = [this](const QFont& initial) -> std::optional<QFont> {
            bool ok = false;
            const QFont f = QFontDialog::getFont(&ok, initial, this);
            return ok ? std::optional<QFont>(f) : std::nullopt;
        };
    // QColorDialog returns an invalid colour on Cancel, which is turned into nullopt here.
    if (!hooks_.chooseColor)
        hooks_.chooseColor = [this](const QColor& initial) -> std::optional<QColor> {
            const QColor c = QColorDialog::getColor(initial, this);
            return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
        };

    // The canvas has no parent until Scroll->setWidget takes it. The field-name callback makes the
    // canvas's placeholders for special fields show their translated names.
    Canvas = new LayoutCanvas;
    Canvas->setFieldNames([this](const QString& f) { return fieldName(f); });
    Scroll = new QScrollArea;
    Scroll->setObjectName(QStringLiteral("LayoutScroll"));
    Scroll->setWidget(Canvas);
    Scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Scroll->setBackgroundRole(QPalette::Dark);
    setCentralWidget(Scroll);

    // SP_CustomBase serves as "no icon" and an empty key as "no shortcut". Each action is a child
    // of the window and is found again by its object name in action() and setTexts, so the names
    // here and in setTexts' table must match.
    const auto make = [this](const char* name, auto run, QKeySequence key = {},
                             QStyle::StandardPixmap icon = QStyle::SP_CustomBase) {
        auto* a = new QAction(this);
        a->setObjectName(QLatin1String(name));
        if (icon != QStyle::SP_CustomBase)
            a->setIcon(style()->standardIcon(icon));
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    using LC = positioning::LayoutCommand;
    // Each action is added to several menus, the popup and the toolbar. Enabling or checking it
    // once in updateActions therefore changes it everywhere.
    QAction* openAct = make(
        "OpenTemplateAct", [this] { openTemplate(); }, QKeySequence::Open,
        QStyle::SP_DialogOpenButton);
    QAction* saveAct = make(
        "SaveTemplateAct", [this] { saveTemplate(); }, QKeySequence::Save,
        QStyle::SP_DialogSaveButton);
    QAction* saveAsAct = make("SaveTemplateAsAct", [this] { saveTemplateAs(); });
    QAction* defaultAct = make("RestoreDefaultAct", [this] { restoreDefault(); });
    QAction* previewAct = make(
        "LayoutPreviewAct", [this] { preview(); }, QKeySequence(),
        QStyle::SP_FileDialogContentsView);
    QAction* closeAct = make("CloseLayoutAct", [this] { close(); });
    QAction* undoAct = make(
        "LayoutUndoAct", [this] { Canvas->undo(); }, QKeySequence::Undo, QStyle::SP_ArrowBack);
    QAction* deleteAct = make(
        "DeleteItemAct", [this] { Canvas->deleteSelected(); }, QKeySequence::Delete,
        QStyle::SP_TrashIcon);
    QAction* labelAct = make("AddLabelAct", [this] { addLabel(); });
    QAction* fieldAct = make("AddFieldAct", [this] { addField(); });
    QAction* textAct = make("EditItemTextAct", [this] { editText(); });
    QAction* fontAct = make("ItemFontAct", [this] { chooseFont(); });
    QAction* colorAct = make("ItemColorAct", [this] { chooseColor(); });
    QAction* visibleAct = make("ItemVisibleAct", [this] { toggleVisible(); });
    // Checkable: updateActions checks it when the first selected item is visible.
    visibleAct->setCheckable(true);
    QAction* heightAct = make("BandHeightAct", [this] { bandHeight(); });
    QAction* leftAct = make("AlignLeftAct", [this] { Canvas->layout(LC::AlignLeftSides); });
    QAction* rightAct = make("AlignRightAct", [this] { Canvas->layout(LC::AlignRightSides); });
    QAction* topAct = make("AlignTopAct", [this] { Canvas->layout(LC::AlignTops); });
    QAction* bottomAct = make("AlignBottomAct", [this] { Canvas->layout(LC::AlignBottoms); });
    QAction* helpAct = make(
        "LayoutHelpAct",
        [this] {
            if (hooks_.openHelp)
                hooks_.openHelp(QLatin1String(kHelpTopic));
        },
        QKeySequence::HelpContents, QStyle::SP_DialogHelpButton);

    // Menus start with empty titles; setTexts gives them their text.
    FileMenu = menuBar()->addMenu(QString());
    FileMenu->setObjectName(QStringLiteral("LayoutFileMenu"));
    FileMenu->addActions({openAct, saveAct, saveAsAct});
    FileMenu->addSeparator();
    FileMenu->addActions({defaultAct, previewAct});
    FileMenu->addSeparator();
    FileMenu->addAction(closeAct);
    EditMenu = menuBar()->addMenu(QString());
    EditMenu->setObjectName(QStringLiteral("LayoutEditMenu"));
    EditMenu->addAction(undoAct);
    EditMenu->addSeparator();
    EditMenu->addActions({labelAct, fieldAct, deleteAct});
    // A separate QMenu so the same submenu can sit in both the Item menu and the popup.
    AlignMenu = new QMenu(this);
    AlignMenu->setObjectName(QStringLiteral("LayoutAlignMenu"));
    AlignMenu->addActions({leftAct, rightAct, topAct, bottomAct});
    ItemMenu = menuBar()->addMenu(QString());
    ItemMenu->setObjectName(QStringLiteral("LayoutItemMenu"));
    ItemMenu->addActions({textAct, fontAct, colorAct, visibleAct});
    ItemMenu->addSeparator();
    ItemMenu->addMenu(AlignMenu);
    ItemMenu->addSeparator();
    ItemMenu->addAction(heightAct);
    HelpMenu = menuBar()->addMenu(QString());
    HelpMenu->setObjectName(QStringLiteral("LayoutHelpMenu"));
    HelpMenu->addAction(helpAct);

    // Handed to the canvas, whose popup() gives it to the design layer for right clicks.
    Popup = new QMenu(this);
    Popup->setObjectName(QStringLiteral("LayoutPopup"));
    Popup->addActions({textAct, fontAct, colorAct, visibleAct});
    Popup->addMenu(AlignMenu);
    Popup->addSeparator();
    Popup->addAction(deleteAct);
    Canvas->setPopup(Popup);

    ToolBar = addToolBar(QString());
    ToolBar->setObjectName(QStringLiteral("LayoutToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar->addActions({openAct, saveAct, previewAct});
    ToolBar->addSeparator();
    ToolBar->addActions({undoAct, deleteAct});
    ToolBar->addSeparator();
    // One empty entry per band, named later by setTexts. It starts on the Detail band, and a new
    // selection moves it to the band of the first selected item.
    BandBox = new QComboBox;
    BandBox->setObjectName(QStringLiteral("BandBox"));
    for (int b = 0; b < kBandCount; ++b) BandBox->addItem(QString());
    BandBox->setCurrentIndex(int(Band::Detail));
    ToolBar->addWidget(BandBox);
    ToolBar->addActions({labelAct, fieldAct});
    ToolBar->addSeparator();
    ToolBar->addActions({fontAct, colorAct, visibleAct});
    // The commands with a picture show only it (their name is the tooltip), so that the
    // bar fits a 1024-pixel screen.
    for (QAction* a : ToolBar->actions()) {
        // Separators and the band box are not QToolButtons, so qobject_cast gives null and they
        // are skipped.
        if (auto* button = qobject_cast<QToolButton*>(ToolBar->widgetForAction(a)))
            button->setToolButtonStyle(a->icon().isNull() ? Qt::ToolButtonTextOnly
                                                          : Qt::ToolButtonIconOnly);
    }

    PlacePanel = new QLabel;
    PlacePanel->setObjectName(QStringLiteral("PlacePanel"));
    // Stretch 1 lets the place text take the whole width of the status bar.
    statusBar()->addWidget(PlacePanel, 1);

    // An edit may change the selection's state, the modified star and the selected item's place,
    // so all three are refreshed before the outside is told.
    connect(Canvas, &LayoutCanvas::changed, this, [this] {
        updateActions();
        updateCaption();
        showPlace();
        emit templateChanged();
    });
    // A selection change leaves the template as it is, so templateChanged is not emitted here.
    connect(Canvas, &LayoutCanvas::selectionChanged, this, [this] {
        const std::vector<int>& sel = Canvas->selection();
        if (!sel.empty())
            BandBox->setCurrentIndex(int(Canvas->ref(sel.front()).band));
        updateActions();
        showPlace();
    });
    // Must come after every action, menu, the band box and the canvas exist, because setTexts
    // dereferences what action() finds by name.
    setTexts();
    resize(900, 700);
}

TReportLayoutEditor::~TReportLayoutEditor() = default;

// findChild searches all descendants and returns null for an unknown name; the callers here use
// the result without a check.
QAction* TReportLayoutEditor::action(const char* objectName) const {
    return findChild<QAction*>(QLatin1String(objectName));
}

void TReportLayoutEditor::setTexts() {
    using namespace ids::report;
    const std::pair<const char*, TextId> actions[] = {
        {"OpenTemplateAct", OpenTemplate},
        {"SaveTemplateAct", SaveTemplate},
        {"SaveTemplateAsAct", SaveTemplateAs},
        {"RestoreDefaultAct", RestoreDefault},
        {"LayoutPreviewAct", LayoutPreview},
        {"CloseLayoutAct", CloseLayoutEditor},
        {"LayoutUndoAct", LayoutUndo},
        {"DeleteItemAct", DeleteItem},
        {"AddLabelAct", AddLabel},
        {"AddFieldAct", AddField},
        {"EditItemTextAct", EditItemText},
        {"ItemFontAct", ItemFont},
        {"ItemColorAct", ItemColor},
        {"ItemVisibleAct", ItemVisible},
        {"BandHeightAct", BandHeight},
        {"AlignLeftAct", AlignLeftSides},
        {"AlignRightAct", AlignRightSides},
        {"AlignTopAct", AlignTops},
        {"AlignBottomAct", AlignBottoms},
        {"LayoutHelpAct", ids::shared::Help},
    };
    for (const auto& [name, id] : actions) {
        QAction* a = action(name);
        a->setText(text(id));
        // The tooltip is the command's text without mnemonic marks and dots; for example
        // "&Open..." becomes "Open".
        a->setToolTip(QString(text(id)).remove(u'&').remove(QLatin1String("...")));
    }
    FileMenu->setTitle(text(LayoutFileMenu));
    EditMenu->setTitle(text(LayoutEditMenu));
    ItemMenu->setTitle(text(LayoutItemMenu));
    AlignMenu->setTitle(text(LayoutAlignMenu));
    HelpMenu->setTitle(text(ids::shared::Help));
    ToolBar->setWindowTitle(text(LayoutEditorCaption));
    std::array<QString, kBandCount> names;
    for (int b = 0; b < kBandCount; ++b) {
        names[size_t(b)] = text(kBandNames[b]);
        BandBox->setItemText(b, names[size_t(b)]);
    }
    Canvas->setBandNames(names);
    // The caption is built on each call, so it always uses the text source as it is at that
    // moment.
    Canvas->setHeightCaption(
        [this](const QString& number) { return formatText(text(BandHeightCaption), {number}); });
    updateCaption();
    updateActions();
    showPlace();
}

// Special fields get their translated names; a results field is shown under its own name.
QString TReportLayoutEditor::fieldName(const QString& field) const {
    for (const SpecialField& s : kSpecialFields)
        if (field == QLatin1String(s.field))
            return text(s.name);
    return field;
}

void TReportLayoutEditor::message(MessageKind kind, const QString& t) const {
    hooks_.messages(kind, windowTitle(), t);
}

// The three template-format errors have texts of their own. Their first argument is replaced by
// the native form of the path as given here. Any other error is wrapped in the "not read" or "not
// saved" text, with the path and the error's message.
QString TReportLayoutEditor::problemWith(const QString& path, const Error& e, bool writing) const {
    if (e.textId() == ids::report::ReportTemplateDamaged ||
        e.textId() == ids::report::ReportTemplateForeign ||
        e.textId() == ids::report::ReportTemplateNewer) {
        QStringList args = e.args();
        if (!args.isEmpty())
            args[0] = QDir::toNativeSeparators(path);
        return formatText(text(e.textId()), args);
    }
    return formatText(
        text(writing ? ids::report::ReportTemplateNotSaved : ids::report::ReportTemplateNotRead),
        {QDir::toNativeSeparators(path), e.message()});
}

// ---- The template in force

void TReportLayoutEditor::loadRemembered() {
    QString path;
    try {
        path = config::readReportTemplatePath();
    } catch (const Error&) {
        // No store to read: the built-in layout.
    }
    // No remembered file: the built-in layout stays in force.
    if (path.isEmpty())
        return;
    try {
        const ReportTemplate t = readTemplateFile(path);
        // Not undoable, since the start-up read is not an edit. `saved_` is set to the same
        // template, so the editor starts unmodified.
        Canvas->setTemplate(t, false);
        saved_ = t;
        path_ = path;
    } catch (const Error& e) {
        // On failure `path_` and the store are left as they are, and the default layout stays in
        // force.
        message(MessageKind::Warning, problemWith(path, e, false));
    }
    updateCaption();
    updateActions();
}

const ReportTemplate& TReportLayoutEditor::currentTemplate() const {
    return Canvas->reportTemplate();
}

bool TReportLayoutEditor::isModified() const {
    // A whole-template comparison: undoing back to the saved state clears the modified star again.
    return Canvas->reportTemplate() != saved_;
}

void TReportLayoutEditor::remember(const QString& path) {
    try {
        config::writeReportTemplatePath(path);
    } catch (const Error& e) {
        message(MessageKind::Warning, e.message());
    }
}

Band TReportLayoutEditor::currentBand() const {
    // The clamp turns an index of -1 (no current entry) into the first band.
    return Band(std::clamp(BandBox->currentIndex(), 0, kBandCount - 1));
}

void TReportLayoutEditor::setCurrentBand(Band band) {
    BandBox->setCurrentIndex(int(band));
}

// ---- Files

bool TReportLayoutEditor::askSaveChanges() {
    if (!isModified())
        return true;
    // Yes goes through saveTemplate, which may open Save As; cancelling or failing there returns
    // false. No puts the saved template back without an undo step.
    switch (hooks_.askYesNoCancel(text(ids::report::SaveTemplateChanges))) {
        case QMessageBox::Yes:
            return saveTemplate();
        case QMessageBox::No:
            Canvas->setTemplate(saved_, false);
            return true;
        default:
            return false;
    }
}

bool TReportLayoutEditor::openTemplate() {
    // The old template is dealt with first; Cancel there leaves everything unchanged.
    if (!askSaveChanges())
        return false;
    const QString path = hooks_.openFile(text(ids::report::OpenTemplate).remove(u'&'),
                                         text(ids::report::TemplateFilter));
    // An empty path means Cancel in the file dialog: nothing changes.
    if (path.isEmpty())
        return false;
    ReportTemplate t;
    try {
        t = readTemplateFile(path);
    } catch (const Error& e) {
        // The template in force stays as it was.
        message(MessageKind::Error, problemWith(path, e, false));
        return false;
    }
    // `saved_` is set before the canvas takes the template, so whatever compares them afterwards
    // finds no changes. The canvas keeps the previous template as an undo step.
    saved_ = t;
    // Stored absolute, so the caption and the store do not depend on the current directory.
    path_ = QFileInfo(path).absoluteFilePath();
    Canvas->setTemplate(t, true);
    remember(path_);
    updateCaption();
    return true;
}

bool TReportLayoutEditor::writeTo(const QString& path) {
    try {
        // Writes the canvas's template, not `saved_`.
        writeTemplateFile(path, currentTemplate());
    } catch (const Error& e) {
        message(MessageKind::Error, problemWith(path, e, true));
        return false;
    }
    // `saved_` follows the file only after a successful write. `path_` is the caller's to set.
    saved_ = currentTemplate();
    updateCaption();
    return true;
}

bool TReportLayoutEditor::saveTemplate() {
    // The built-in layout has no file, so the first save asks for one.
    if (path_.isEmpty())
        return saveTemplateAs();
    return writeTo(path_);
}

bool TReportLayoutEditor::saveTemplateAs() {
    QString path =
        hooks_.saveFile(text(ids::report::SaveTemplateAs).remove(u'&').remove(QLatin1String("...")),
                        text(ids::report::TemplateFilter));
    if (path.isEmpty())
        return false;
    // The suffix is added only when the name has none: "myreport" becomes "myreport.qxrt", while
    // "myreport.txt" stays as it is.
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + QLatin1String(kTemplateSuffix);
    // `path_` and the store change only after the write succeeded.
    if (!writeTo(path))
        return false;
    path_ = QFileInfo(path).absoluteFilePath();
    remember(path_);
    updateCaption();
    return true;
}

void TReportLayoutEditor::restoreDefault() {
    if (!askSaveChanges())
        return;
    // Like openTemplate, `saved_` is set first and the canvas keeps the old template as an undo
    // step.
    saved_ = defaultTemplate();
    path_.clear();
    Canvas->setTemplate(defaultTemplate(), true);
    // An empty path in the store means no file is read at the next start.
    remember(QString());
    updateCaption();
}

void TReportLayoutEditor::preview() {
    // Without a preview hook the command does nothing.
    if (hooks_.preview)
        hooks_.preview(currentTemplate());
}

// ---- Items

void TReportLayoutEditor::addLabel() {
    const std::optional<QString> s = hooks_.askText(
        windowTitle(), text(ids::report::LabelTextPrompt), text(ids::report::NewLabelText));
    // Cancel or an empty text adds nothing.
    if (!s || s->isEmpty())
        return;
    TemplateItem i;
    i.kind = TemplateItem::Kind::Label;
    // At most 2000 characters are kept. The new item sits 2 mm from the left and 0.5 mm from the
    // top of the current band, 40 × 5 mm in size.
    i.text = s->left(2000);
    i.mm = QRectF(2, 0.5, 40, 5);
    Canvas->addItem(currentBand(), i);
}

void TReportLayoutEditor::addField() {
    const auto [fields, choices] = fieldChoices(text_);
    const std::optional<int> n =
        hooks_.choose(windowTitle(), text(ids::report::FieldPrompt), choices);
    // This range check also catches a chooser that returns -1, for example when indexOf found no
    // match.
    if (!n || *n < 0 || *n >= fields.size())
        return;
    TemplateItem i;
    i.kind = TemplateItem::Kind::Field;
    i.field = fields[*n];
    i.mm = QRectF(2, 0.5, 40, 5);
    Canvas->addItem(currentBand(), i);
}

void TReportLayoutEditor::editText() {
    const std::vector<int>& sel = Canvas->selection();
    if (sel.empty())
        return;
    const TemplateItem& first = Canvas->item(sel.front());
    // The first selected item's kind decides what is asked. The answer then goes only to the
    // selected items of that same kind; other items are left unchanged.
    if (first.kind == TemplateItem::Kind::Label) {
        const std::optional<QString> s =
            hooks_.askText(windowTitle(), text(ids::report::LabelTextPrompt), first.text);
        if (!s)
            return;
        Canvas->changeSelected([&](TemplateItem& i) {
            if (i.kind == TemplateItem::Kind::Label)
                i.text = s->left(2000);
        });
    } else if (first.kind == TemplateItem::Kind::Field) {
        // The chooser starts on the first entry, not on the item's current field.
        const auto [fields, choices] = fieldChoices(text_);
        const std::optional<int> n =
            hooks_.choose(windowTitle(), text(ids::report::FieldPrompt), choices);
        if (!n || *n < 0 || *n >= fields.size())
            return;
        Canvas->changeSelected([&](TemplateItem& i) {
            if (i.kind == TemplateItem::Kind::Field)
                i.field = fields[*n];
        });
    }
}

void TReportLayoutEditor::chooseFont() {
    const std::vector<int>& sel = Canvas->selection();
    // The starting font comes from the first text item in the selection, even when the first
    // selected item is not text.
    const auto firstText =
        std::find_if(sel.begin(), sel.end(), [this](int n) { return isText(Canvas->item(n)); });
    if (firstText == sel.end())
        return;
    const TemplateItem& t = Canvas->item(*firstText);
    QFont initial(t.family);
    initial.setPointSizeF(t.points);
    initial.setBold(t.bold);
    initial.setItalic(t.italic);
    const std::optional<QFont> f = hooks_.chooseFont(initial);
    if (!f)
        return;
    Canvas->changeSelected([&](TemplateItem& i) {
        if (!isText(i))
            return;
        i.family = f->family().left(200);
        // pointSizeF() is -1 for a font sized in pixels; then the item keeps its size. Otherwise
        // the size is clamped: 400 pt becomes 300, 0.5 pt becomes 1.
        if (f->pointSizeF() > 0)
            i.points = std::clamp(f->pointSizeF(), 1.0, 300.0);
        i.bold = f->bold();
        i.italic = f->italic();
    });
}

void TReportLayoutEditor::chooseColor() {
    const std::vector<int>& sel = Canvas->selection();
    if (sel.empty())
        return;
    const std::optional<QColor> c = hooks_.chooseColor(Canvas->item(sel.front()).color);
    if (!c || !c->isValid())
        return;
    // QColor::rgb() drops the alpha channel, so a half-transparent choice is stored fully opaque.
    // Every selected item gets the colour, whatever its kind.
    const QColor opaque = c->toRgb();
    Canvas->changeSelected([&](TemplateItem& i) { i.color = QColor(opaque.rgb()); });
}

void TReportLayoutEditor::toggleVisible() {
    const std::vector<int>& sel = Canvas->selection();
    if (sel.empty())
        return;
    // The first item decides: every selected item is set to the opposite of its state. For
    // example, if the first is hidden and the second shown, both become shown.
    const bool show = !Canvas->item(sel.front()).visible;
    Canvas->changeSelected([show](TemplateItem& i) { i.visible = show; });
    // Refreshes the checked state of the Visible command from the first item.
    updateActions();
}

void TReportLayoutEditor::bandHeight() {
    const Band band = currentBand();
    const QString name = text(kBandNames[int(band)]);
    const std::optional<double> h =
        hooks_.askNumber(windowTitle(), formatText(text(ids::report::BandHeightPrompt), {name}),
                         currentTemplate().band(band).heightMm, 0, kPageHeightMm - 2 * kMarginMm);
    if (!h)
        return;
    QString problem;
    if (!Canvas->setBandHeight(band, *h, &problem))
        message(MessageKind::Error, formatText(text(ids::report::BandHeightTooLarge), {problem}));
}

// ---- State

void TReportLayoutEditor::updateActions() {
    const std::vector<int>& sel = Canvas->selection();
    // Edit Text depends on the first selected item, Font on any text item in the selection, and
    // the align commands need at least two items.
    const bool any = !sel.empty();
    const bool anyText =
        std::any_of(sel.begin(), sel.end(), [this](int n) { return isText(Canvas->item(n)); });
    action("DeleteItemAct")->setEnabled(any);
    action("EditItemTextAct")->setEnabled(any && isText(Canvas->item(sel.front())));
    action("ItemFontAct")->setEnabled(anyText);
    action("ItemColorAct")->setEnabled(any);
    action("ItemVisibleAct")->setEnabled(any);
    action("ItemVisibleAct")->setChecked(any && Canvas->item(sel.front()).visible);
    for (const char* name : {"AlignLeftAct", "AlignRightAct", "AlignTopAct", "AlignBottomAct"})
        action(name)->setEnabled(sel.size() >= 2);
    action("LayoutUndoAct")->setEnabled(Canvas->canUndo());
}

void TReportLayoutEditor::updateCaption() {
    const QString name =
        path_.isEmpty() ? text(ids::report::DefaultLayoutName) : QFileInfo(path_).fileName();
    // For example, "<caption> - report.qxrt *": the file name, or the default layout's name, then
    // a star while the template differs from `saved_`.
    setWindowTitle(text(ids::report::LayoutEditorCaption) + QStringLiteral(" - ") + name +
                   (isModified() ? QStringLiteral(" *") : QString()));
}

void TReportLayoutEditor::showPlace() {
    const std::vector<int>& sel = Canvas->selection();
    if (sel.empty()) {
        PlacePanel->clear();
        return;
    }
    // Shows the band and the place of the first selected item, in millimetres to one decimal in
    // the system locale.
    const LayoutCanvas::Ref r = Canvas->ref(sel.front());
    const QRectF& mm = Canvas->item(sel.front()).mm;
    const QLocale locale;
    const auto n = [&locale](double v) { return locale.toString(v, 'f', 1); };
    PlacePanel->setText(formatText(
        text(ids::report::ItemPlaceStatus),
        {text(kBandNames[int(r.band)]), n(mm.left()), n(mm.top()), n(mm.width()), n(mm.height())}));
}

void TReportLayoutEditor::closeEvent(QCloseEvent* event) {
    // Cancelling, or a save that failed, keeps the window open.
    if (!askSaveChanges()) {
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace qx::report
