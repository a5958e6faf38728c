/*
 * Main window of the report program: it opens a results database into doc_, shows its records in
 * the upper grid through ResultsModel, and shows the answer log of a clicked record in the lower
 * grid through AnswersModel. Actions are built once in makeActions, found again by object name,
 * labelled in setTexts and enabled from open_, modified_, the current row and the open cell editor
 * in updateActions. The filter, export, preview, layout editor, password and about windows are
 * made on first use and kept. After construction, start must run: it reads the machine settings,
 * the window placement and the home pages, then opens the database. Every dialog that asks the
 * user goes through hooks_, whose empty entries get the Qt dialogs below.
 */
#include "apps/quilvex-report/report_menu.h"

#include "apps/quilvex-report/column_layout.h"
#include "apps/quilvex-report/export_dialog.h"
#include "apps/quilvex-report/filter_dialog.h"
#include "apps/quilvex-report/layout_editor.h"
#include "apps/quilvex-report/preview_window.h"
#include "apps/quilvex-report/results_model.h"
#include "core/base/error.h"
#include "core/format/password_open.h"
#include "core/l10n/localization.h"
#include "core/settings/config.h"
#include "core/settings/config_user.h"
#include "core/settings/config_values.h"
#include "core/settings/database_paths.h"
#include "core/settings/settings_store.h"
#include "strings/ids/text_ids.h"
#include "widgets/dialogs/change_password_menu.h"
#include "widgets/dialogs/help_desk.h"
#include "widgets/dialogs/help_menu.h"
#include "widgets/dialogs/pass_menu.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QUrl>

namespace qx::report {

namespace {

// The caption of every message box and the start of the window title; updateCaption adds the
// document's path to it.
const QString kCaption = QStringLiteral("Quilvex System: Report");
const QString kMainTopic = QStringLiteral("/report/QXR_Main.htm");
// Height in pixels given to the answers grid when no saved placement exists (see readPlacement).
constexpr int kAnswersGridHeight = 221;

}  // namespace

// Knows the editor open in the results grid, so that Post Edit and Cancel Edit can
// store or drop it.
class EditTracker : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Records the editor it makes and calls changed, so updateActions can enable Post and Cancel
    // Edit while a cell is being edited. The method is const in Qt's interface, which is why
    // editor_ is mutable.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* e = QStyledItemDelegate::createEditor(parent, option, index);
        editor_ = e;
        if (changed)
            changed();
        return e;
    }
    // editor_ is cleared only when the editor destroyed is the one tracked, so destroying an older
    // editor after a newer one opened keeps the newer one.
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        if (editor == editor_)
            editor_ = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
        if (changed)
            changed();
    }
    QWidget* editor() const { return editor_; }
    std::function<void()> changed;

private:
    // A QPointer turns null when its widget is deleted, so editor() cannot hand back a deleted
    // editor even if destroyEditor is skipped.
    mutable QPointer<QWidget> editor_;
};

// Fills each hook left empty with a default, builds the grids, splitter and status bar, then the
// actions. makeActions must run before setTexts and setOpen, because both look actions up by name.
// The window starts closed; start opens the database.
TMemoMenu::TMemoMenu(TLangManager& lang, ReportHooks hooks, QWidget* parent)
    : QMainWindow(parent),
      lang_(lang),
      textSource_([this](TextId id) { return lang_.langText(id); }),
      hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("TMemoMenu"));
    // Used for the help folder and, in start, to resolve a relative database path.
    programFolder_ = QCoreApplication::applicationDirPath();
    if (!hooks_.messages) {
        // The message kind picks the box: critical for errors, warning for warnings, information
        // for anything else.
        hooks_.messages = [this](MessageKind kind, const QString& caption, const QString& t) {
            if (kind == MessageKind::Error)
                QMessageBox::critical(this, caption, t);
            else if (kind == MessageKind::Warning)
                QMessageBox::warning(this, caption, t);
            else
                QMessageBox::information(this, caption, t);
        };
    }
    if (!hooks_.openFile) {
        hooks_.openFile = [this](const QString& title, const QString& filter, bool mustExist) {
            // Starts in the folder of the current document. mustExist picks an open or a save
            // dialog, so New (which passes false) can take a name that does not exist yet.
            QFileDialog dialog(this, title, QFileInfo(doc_.path).absolutePath(),
                               qtFileFilter(filter));
            dialog.setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
            dialog.setAcceptMode(mustExist ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
            dialog.setDefaultSuffix(QStringLiteral("qxr"));
            // value(0) gives an empty string when nothing was chosen; every caller treats an empty
            // path as Cancel.
            return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
        };
    }
    if (!hooks_.saveFile) {
        hooks_.saveFile = [this](const QString& title, const QString& filter) {
            // Starts at the document's path itself, so the dialog proposes the current file name.
            QFileDialog dialog(this, title, doc_.path, qtFileFilter(filter));
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setDefaultSuffix(QStringLiteral("qxr"));
            return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
        };
    }
    if (!hooks_.ask) {
        hooks_.ask = [this](const QString& t, QMessageBox::Icon icon,
                            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def) {
            QMessageBox box(icon, kCaption, t, buttons, this);
            box.setDefaultButton(def);
            // The button pressed comes back from exec as an int and is cast to the standard button
            // it stands for.
            return QMessageBox::StandardButton(box.exec());
        };
    }
    if (!hooks_.openUrl)
        hooks_.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    if (!hooks_.changePassword) {
        // Its result goes to changePassword, where an empty optional leaves the password as it
        // was.
        hooks_.changePassword = [this]() -> std::optional<QString> {
            TChangePasswordMenu dialog(this);
            dialog.setTexts(textSource_, kCaption, true);
            return dialog.ask();
        };
    }
    // Help in the suite's own window, F1 in every window of the program.
    helpDesk_ = new THelpDesk(QDir(programFolder_).filePath(QStringLiteral("help")), kMainTopic,
                              textSource_, this);
    // A help page that cannot be found is reported as an error with its path.
    helpDesk_->setMissingPage([this](const QString& path) {
        message(MessageKind::Error, formatText(text(ids::shared::HelpPageMissing), {path}));
    });
    // A supplied openHelp becomes the help desk's opener; otherwise openHelp is routed to the help
    // desk, so the Help action and the layout editor reach help the same way.
    if (hooks_.openHelp)
        helpDesk_->setOpener(hooks_.openHelp);
    else
        hooks_.openHelp = [this](const QString& topic) { helpDesk_->open(topic); };
    helpDesk_->watchF1();
    setHelpTopic(this, kMainTopic);

    results_ = new ResultsModel(textSource_, this);
    answers_ = new AnswersModel(textSource_, this);

    // The results grid: rows are selected whole, several at once, and a double click, the edit key
    // or typing starts editing a cell.
    ReportDBGrid = new QTableView(this);
    ReportDBGrid->setObjectName(QStringLiteral("ReportDBGrid"));
    ReportDBGrid->setModel(results_);
    ReportDBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ReportDBGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ReportDBGrid->setEditTriggers(QAbstractItemView::DoubleClicked |
                                  QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed);
    ReportDBGrid->horizontalHeader()->setSectionsClickable(true);
    ReportDBGrid->horizontalHeader()->setSortIndicatorShown(true);
    // Section -1 shows no sort indicator at start; sortByColumn moves it as the sort changes.
    ReportDBGrid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    ReportDBGrid->setWordWrap(false);
    // Rows are the font's height plus 6 pixels, e.g. a 16-pixel font gives 22-pixel rows.
    ReportDBGrid->verticalHeader()->setDefaultSectionSize(ReportDBGrid->fontMetrics().height() + 6);
    // The delegate is parented to the grid; its changed callback keeps the Post and Cancel Edit
    // actions in step with the editor.
    editTracker_ = new EditTracker(ReportDBGrid);
    editTracker_->changed = [this] { updateActions(); };
    ReportDBGrid->setItemDelegate(editTracker_);

    AnswersDBGrid = new QTableView(this);
    AnswersDBGrid->setObjectName(QStringLiteral("AnswersDBGrid"));
    AnswersDBGrid->setModel(answers_);
    // The answers grid only shows the log; nothing in it can be edited or sorted.
    AnswersDBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AnswersDBGrid->horizontalHeader()->setSectionsClickable(false);
    AnswersDBGrid->verticalHeader()->hide();
    AnswersDBGrid->setWordWrap(false);
    AnswersDBGrid->verticalHeader()->setDefaultSectionSize(AnswersDBGrid->fontMetrics().height() +
                                                           6);
    // Fitted to the log shown, unless the user's own widths were restored.
    connect(answers_, &QAbstractItemModel::modelReset, this, [this] {
        // Fitting is skipped once readPlacement restored saved widths, so a new log does not undo
        // them.
        if (!answerColumnsRestored_)
            AnswersDBGrid->resizeColumnsToContents();
    });
    // The columns of both grids can be moved, sized and hidden; readPlacement and
    // writePlacement keep that for the user.
    for (QTableView* grid : {ReportDBGrid, AnswersDBGrid}) {
        QHeaderView* header = grid->horizontalHeader();
        header->setSectionsMovable(true);
        // A right click on either header opens columnMenu for that header.
        header->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(header, &QHeaderView::customContextMenuRequested, this,
                [this, header](const QPoint& at) { columnMenu(header, at); });
    }

    // Fills the results grid's place while no database is open; setOpen shows one or the other.
    EmptyArea = new QWidget(this);
    EmptyArea->setObjectName(QStringLiteral("EmptyArea"));
    EmptyArea->setAutoFillBackground(true);
    EmptyArea->setBackgroundRole(QPalette::Dark);

    // Three panes: results grid, EmptyArea, answers grid. Only one of the first two is visible at
    // a time.
    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setHandleWidth(10);
    // Panes cannot be collapsed to nothing; with minimum heights of 1 a grid can be dragged down
    // to a single pixel and still be there to drag back.
    Splitter->setChildrenCollapsible(false);
    Splitter->addWidget(ReportDBGrid);
    Splitter->addWidget(EmptyArea);
    Splitter->addWidget(AnswersDBGrid);
    ReportDBGrid->setMinimumHeight(1);
    AnswersDBGrid->setMinimumHeight(1);
    setCentralWidget(Splitter);

    HintPanel = new QLabel(this);
    HintPanel->setObjectName(QStringLiteral("HintPanel"));
    // Fixed widths keep the panels in place whatever text they show.
    HintPanel->setFixedWidth(400);
    ModifiedPanel = new QLabel(this);
    ModifiedPanel->setObjectName(QStringLiteral("ModifiedPanel"));
    ModifiedPanel->setFixedWidth(60);
    ThirdPanel = new QLabel(this);
    ThirdPanel->setObjectName(QStringLiteral("ThirdPanel"));
    ThirdPanel->setFixedWidth(50);
    statusBar()->addWidget(HintPanel);
    statusBar()->addWidget(ModifiedPanel);
    statusBar()->addWidget(ThirdPanel);

    makeActions();

    // A header click cycles the sort of that column (see sortByColumn).
    connect(ReportDBGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TMemoMenu::sortByColumn);
    // Only a click loads the answer log; moving the current row by keyboard or by the navigation
    // actions just updates the actions.
    connect(ReportDBGrid, &QTableView::clicked, this,
            [this](const QModelIndex& index) { showAnswers(index.row()); });
    // Any accepted edit marks the document modified; a refused edit is reported as an error.
    connect(results_, &ResultsModel::edited, this, [this] { setModified(true); });
    connect(results_, &ResultsModel::editRefused, this,
            [this](const QString& m) { message(MessageKind::Error, m); });
    connect(results_, &QAbstractItemModel::modelReset, this, [this] { updateActions(); });
    // A preview on the screen shows the rows it was made from: it is made again when they
    // change, so that it never reads records that are gone.
    const auto refreshPreview = [this] {
        // Only a visible preview is refreshed; a hidden one gets its rows again when preview or
        // print next runs.
        if (preview_ && preview_->isVisible()) {
            // shownRows gives the records in the grid's filter and order, so the preview prints
            // what the grid shows.
            preview_->setReport(&doc_.db.results, results_->shownRows(), &CodePage::system());
            preview_->showReport();
        }
    };
    // Resets, removals, insertions and cell changes all redo the preview, so it never holds row
    // numbers that no longer match the table.
    connect(results_, &QAbstractItemModel::modelReset, this, refreshPreview);
    connect(results_, &QAbstractItemModel::rowsRemoved, this, refreshPreview);
    connect(results_, &QAbstractItemModel::rowsInserted, this, refreshPreview);
    connect(results_, &QAbstractItemModel::dataChanged, this, refreshPreview);
    connect(ReportDBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { updateActions(); });

    // setOpen(false) disables the data actions and shows EmptyArea until start opens a database.
    setTexts();
    setOpen(false);
    // Shown once start() has read the addresses.
    action("QuilvexHomePageAct")->setVisible(false);
    action("NorvaleHomePageAct")->setVisible(false);
}

TMemoMenu::~TMemoMenu() = default;

QString TMemoMenu::text(TextId id) const {
    return textSource_(id);
}

// Every message carries kCaption and goes through the messages hook.
void TMemoMenu::message(MessageKind kind, const QString& t) const {
    hooks_.messages(kind, kCaption, t);
}

// Starts from the error's own message. If the error has a text id whose translation is not empty,
// that text, formatted with the error's arguments, replaces it. A NotFound error also gets the
// path after a blank line, in the platform's separators.
QString TMemoMenu::problemWith(const QString& path, const Error& e) const {
    QString m = e.message();
    if (e.textId()) {
        const QString t = text(e.textId());
        if (!t.isEmpty())
            m = formatText(t, e.args());
    }
    if (e.kind() == Error::Kind::NotFound)
        m += QStringLiteral("\n\n") + QDir::toNativeSeparators(path);
    return m;
}

// Finds an action by the object name makeActions gave it; findChild returns null for a name it
// cannot find.
QAction* TMemoMenu::action(const char* objectName) const {
    return findChild<QAction*>(QLatin1String(objectName));
}

void TMemoMenu::makeActions() {
    // Makes an action with a standard icon, object name and shortcut that calls a member taking no
    // arguments. Texts stay empty until setTexts.
    const auto make = [this](const char* name, QStyle::StandardPixmap icon,
                             void (TMemoMenu::*slot)(), const QKeySequence& key = {}) {
        auto* a = new QAction(style()->standardIcon(icon), QString(), this);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
        return a;
    };
    QAction* newAct =
        make("NewAct", QStyle::SP_FileIcon, &TMemoMenu::newDatabase, QKeySequence::New);
    QAction* openAct =
        make("OpenAct", QStyle::SP_DialogOpenButton, &TMemoMenu::open, QKeySequence::Open);
    // Save and Save As return bool, so they do not fit make's void member pointer and are wired
    // through lambdas instead.
    auto* saveAct =
        new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QString(), this);
    saveAct->setObjectName(QStringLiteral("SaveAct"));
    saveAct->setShortcut(QKeySequence::Save);
    connect(saveAct, &QAction::triggered, this, [this] { save(); });
    auto* saveAsAct = new QAction(QString(), this);
    saveAsAct->setObjectName(QStringLiteral("SaveAsAct"));
    connect(saveAsAct, &QAction::triggered, this, [this] { saveAs(); });
    QAction* makeDefaultAct =
        make("MakeDefaultAct", QStyle::SP_DialogApplyButton, &TMemoMenu::makeDefault);
    QAction* importAct = make("ImportAct", QStyle::SP_ArrowDown, &TMemoMenu::importDatabase);
    QAction* exportAct = make("ExportAct", QStyle::SP_ArrowUp, &TMemoMenu::exportResults);
    auto* exitAct =
        new QAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QString(), this);
    exitAct->setObjectName(QStringLiteral("ExitAct"));
    connect(exitAct, &QAction::triggered, this, &QWidget::close);
    QAction* filterAct =
        make("FilterAct", QStyle::SP_FileDialogContentsView, &TMemoMenu::filterDialog);
    QAction* insertAct =
        make("InsertAct", QStyle::SP_FileDialogNewFolder, &TMemoMenu::insertRecord);
    QAction* deleteAct = make("DeleteAct", QStyle::SP_TrashIcon, &TMemoMenu::deleteRecord);
    QAction* editAct = make("EditAct", QStyle::SP_FileDialogDetailedView, &TMemoMenu::editRecord);
    QAction* postAct = make("PostAct", QStyle::SP_DialogApplyButton, &TMemoMenu::postEdit);
    QAction* cancelAct =
        make("CancelEditAct", QStyle::SP_DialogCancelButton, &TMemoMenu::cancelEdit);
    QAction* refreshAct = make("RefreshAct", QStyle::SP_BrowserReload, &TMemoMenu::refreshData);
    QAction* deleteAllAct =
        make("DeleteAllAct", QStyle::SP_DialogDiscardButton, &TMemoMenu::deleteAll);
    QAction* passwordAct =
        make("ChangePasswordAct", QStyle::SP_DialogResetButton, &TMemoMenu::changePassword);
    auto* firstAct =
        new QAction(style()->standardIcon(QStyle::SP_MediaSkipBackward), QString(), this);
    firstAct->setObjectName(QStringLiteral("FirstAct"));
    connect(firstAct, &QAction::triggered, this, [this] { moveTo(0); });
    auto* priorAct =
        new QAction(style()->standardIcon(QStyle::SP_MediaSeekBackward), QString(), this);
    priorAct->setObjectName(QStringLiteral("PriorAct"));
    // With no current row the index is -1, so Prior asks for -2 and moveTo ignores it.
    connect(priorAct, &QAction::triggered, this,
            [this] { moveTo(ReportDBGrid->currentIndex().row() - 1); });
    auto* nextAct =
        new QAction(style()->standardIcon(QStyle::SP_MediaSeekForward), QString(), this);
    nextAct->setObjectName(QStringLiteral("NextAct"));
    // With no current row, Next would ask for row 0; updateActions disables Next in that case.
    connect(nextAct, &QAction::triggered, this,
            [this] { moveTo(ReportDBGrid->currentIndex().row() + 1); });
    auto* lastAct =
        new QAction(style()->standardIcon(QStyle::SP_MediaSkipForward), QString(), this);
    lastAct->setObjectName(QStringLiteral("LastAct"));
    // On an empty table this asks for row -1, which moveTo ignores.
    connect(lastAct, &QAction::triggered, this, [this] { moveTo(results_->rowCount() - 1); });
    QAction* editReportAct =
        make("EditReportAct", QStyle::SP_FileDialogInfoView, &TMemoMenu::editReport);
    QAction* previewAct =
        make("PreviewAct", QStyle::SP_FileDialogContentsView, &TMemoMenu::preview);
    QAction* printAct = make("PrintAct", QStyle::SP_DesktopIcon, &TMemoMenu::print);
    auto* helpAct =
        new QAction(style()->standardIcon(QStyle::SP_DialogHelpButton), QString(), this);
    helpAct->setObjectName(QStringLiteral("HelpAct"));
    helpAct->setShortcut(QKeySequence::HelpContents);
    connect(helpAct, &QAction::triggered, this, [this] { hooks_.openHelp(kMainTopic); });
    // The product's and the maker's web pages: addresses an administrator sets; an entry
    // without a usable address is not shown (readHomePages).
    auto* quilvexPageAct = new QAction(QString(), this);
    // Its URL comes from readHomePages; the action is hidden while that URL is empty.
    quilvexPageAct->setObjectName(QStringLiteral("QuilvexHomePageAct"));
    connect(quilvexPageAct, &QAction::triggered, this,
            [this] { hooks_.openUrl(quilvexHomePage_); });
    auto* norvalePageAct = new QAction(QString(), this);
    norvalePageAct->setObjectName(QStringLiteral("NorvaleHomePageAct"));
    connect(norvalePageAct, &QAction::triggered, this,
            [this] { hooks_.openUrl(norvaleHomePage_); });
    // About the report engine: ours, drawn with Qt, so the box says which Qt.
    auto* reportBuilderAct = new QAction(QString(), this);
    reportBuilderAct->setObjectName(QStringLiteral("ReportBuilderAct"));
    // Two texts joined by a blank line: the product version, then the Qt version the program runs
    // with, from qVersion.
    connect(reportBuilderAct, &QAction::triggered, this, [this] {
        message(MessageKind::Information, formatText(text(ids::report::ReportEngineVersion),
                                                     {QLatin1String(kProductVersion)}) +
                                              QStringLiteral("\n\n") +
                                              formatText(text(ids::report::ReportEngineAbout),
                                                         {QString::fromLatin1(qVersion())}));
    });
    auto* aboutAct = new QAction(QString(), this);
    aboutAct->setObjectName(QStringLiteral("AboutAct"));
    connect(aboutAct, &QAction::triggered, this, [this] {
        // Made on first use and kept; texts are set on each showing so a language change since the
        // last one applies.
        if (!about_)
            about_ = std::make_unique<THelpMenu>(this);
        about_->setTexts(textSource_, QStringLiteral("Report"));
        about_->exec();
    });
    // Not in any menu: added to the window so its shortcut works anywhere in it, selecting every
    // row of the results grid.
    auto* selectAllAct = new QAction(this);
    selectAllAct->setShortcut(QKeySequence::SelectAll);
    connect(selectAllAct, &QAction::triggered, ReportDBGrid, &QTableView::selectAll);
    addAction(selectAllAct);

    // Menu titles are left empty here and set in setTexts.
    FileMenu = menuBar()->addMenu(QString());
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    FileMenu->addActions({newAct, openAct});
    // Its entries are built by fillRecentMenu from the stored recent-files list.
    ReopenMenu = FileMenu->addMenu(QString());
    ReopenMenu->setObjectName(QStringLiteral("ReopenMenu"));
    FileMenu->addActions({saveAct, saveAsAct});
    FileMenu->addSeparator();
    FileMenu->addActions({makeDefaultAct, importAct, exportAct});
    FileMenu->addSeparator();
    FileMenu->addAction(exitAct);
    EditMenu = menuBar()->addMenu(QString());
    EditMenu->setObjectName(QStringLiteral("EditMenu"));
    EditMenu->addActions({filterAct});
    EditMenu->addSeparator();
    EditMenu->addActions({insertAct, deleteAct, editAct, postAct, cancelAct, refreshAct});
    EditMenu->addSeparator();
    EditMenu->addActions({deleteAllAct, passwordAct});
    NavigationMenu = menuBar()->addMenu(QString());
    NavigationMenu->setObjectName(QStringLiteral("NavigationMenu"));
    NavigationMenu->addActions({firstAct, priorAct, nextAct, lastAct});
    ViewMenu = menuBar()->addMenu(QString());
    ViewMenu->setObjectName(QStringLiteral("ViewMenu"));
    // Filled with each toolbar's show/hide action by the toolbar helper below.
    ToolbarsMenu = ViewMenu->addMenu(QString());
    ReportMenu = menuBar()->addMenu(QString());
    ReportMenu->setObjectName(QStringLiteral("ReportMenu"));
    ReportMenu->addActions({editReportAct, previewAct, printAct});
    HelpMenu = menuBar()->addMenu(QString());
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    HelpMenu->addAction(helpAct);
    HelpMenu->addSeparator();
    HelpMenu->addActions({quilvexPageAct, norvalePageAct});
    HelpMenu->addSeparator();
    HelpMenu->addActions({reportBuilderAct, aboutAct});

    // Builds a toolbar from a list in which a null entry means a separator. Toolbars are appended
    // to toolbars_ in the order made, and setTexts titles them by index 0 to 5, so adding or
    // reordering toolbars here means changing those indices too.
    const auto toolbar = [this](const char* name, const QList<QAction*>& actions) {
        QToolBar* t = addToolBar(QString());
        t->setObjectName(QLatin1String(name));
        for (QAction* a : actions) {
            if (a)
                t->addAction(a);
            else
                t->addSeparator();
        }
        toolbars_.push_back(t);
        ToolbarsMenu->addAction(t->toggleViewAction());
        return t;
    };
    toolbar("StandardToolBar", {newAct, openAct, saveAct, nullptr, exitAct});
    toolbar("NavigationToolBar", {firstAct, priorAct, nextAct, lastAct});
    toolbar("EditingToolBar", {insertAct, deleteAct, editAct, postAct, cancelAct, refreshAct,
                               nullptr, deleteAllAct, nullptr, filterAct, editReportAct});
    toolbar("PrintToolBar", {previewAct, printAct});
    toolbar("SecurityToolBar", {passwordAct});
    toolbar("HelpToolBar", {helpAct});

    // Hovering any action shows its status tip in HintPanel. Only actions that exist at this point
    // are connected; the reopen entries fillRecentMenu adds later are not.
    for (QAction* a : findChildren<QAction*>()) {
        connect(a, &QAction::hovered, this, [this, a] { HintPanel->setText(a->statusTip()); });
    }
}

void TMemoMenu::setTexts() {
    using namespace ids::report;
    // Sets an action's text from its caption id. The tooltip and status tip use the hint text, or
    // with no hint the caption without its accelerator marks, e.g. "&Next" gives "Next".
    const auto set = [this](const char* name, TextId caption, std::optional<TextId> hint) {
        QAction* a = action(name);
        a->setText(text(caption));
        const QString tip = hint ? text(*hint) : a->text().remove(u'&');
        a->setToolTip(tip);
        a->setStatusTip(tip);
    };
    set("NewAct", New, NewHint);
    set("OpenAct", Open, OpenHint);
    set("SaveAct", Save, SaveHint);
    set("SaveAsAct", SaveAs, SaveAsHint);
    set("MakeDefaultAct", MakeDefault, MakeDefaultHint);
    set("ImportAct", Import, ImportHint);
    set("ExportAct", Export, ExportHint);
    set("ExitAct", Exit, ExitHint);
    set("FilterAct", FilterDialog, FilterDialogHint);
    set("InsertAct", InsertRecord, std::nullopt);
    set("DeleteAct", DeleteRecord, std::nullopt);
    set("EditAct", EditRecord, std::nullopt);
    set("PostAct", PostEdit, std::nullopt);
    set("CancelEditAct", CancelEdit, std::nullopt);
    set("RefreshAct", RefreshData, std::nullopt);
    set("DeleteAllAct", DeleteAll, DeleteAllHint);
    set("ChangePasswordAct", ChangePassword, ChangePasswordHint);
    set("FirstAct", FirstRecord, std::nullopt);
    set("PriorAct", PriorRecord, std::nullopt);
    set("NextAct", NextRecord, std::nullopt);
    set("LastAct", LastRecord, std::nullopt);
    set("EditReportAct", EditReport, EditReportHint);
    set("PreviewAct", ReportPreview, ReportPreviewHint);
    set("PrintAct", Print, PrintHint);
    set("HelpAct", ReportHelp, ReportHelpHint);
    set("AboutAct", About, AboutHint);
    set("QuilvexHomePageAct", QuilvexHomePage, QuilvexHomePageHint);
    set("NorvaleHomePageAct", ids::shared::NorvaleHomePage, ids::shared::NorvaleHomePageHint);
    set("ReportBuilderAct", ReportBuilder, ReportBuilderHint);
    // Menu titles are redone here so a language change reaches them.
    FileMenu->setTitle(text(ids::report::FileMenu));
    EditMenu->setTitle(text(ids::report::EditMenu));
    NavigationMenu->setTitle(text(ids::report::NavigationMenu));
    ViewMenu->setTitle(text(ids::report::ViewMenu));
    ReportMenu->setTitle(text(ids::report::ReportMenu));
    HelpMenu->setTitle(text(ids::shared::Help));
    ReopenMenu->setTitle(text(Reopen));
    ToolbarsMenu->setTitle(text(Toolbars));
    // Removes accelerator marks and trailing dots, so "&Print..." gives "Print" as a toolbar
    // title.
    const auto plain = [](QString s) {
        s.remove(u'&');
        while (s.endsWith(u'.')) s.chop(1);
        return s;
    };
    // Indices follow the order of the toolbar calls in makeActions.
    toolbars_[0]->setWindowTitle(text(StandardToolbar));
    toolbars_[1]->setWindowTitle(plain(text(ids::report::NavigationMenu)));
    toolbars_[2]->setWindowTitle(plain(text(ids::report::EditMenu)));
    toolbars_[3]->setWindowTitle(plain(text(Print)));
    toolbars_[4]->setWindowTitle(text(SecurityToolbar));
    toolbars_[5]->setWindowTitle(plain(text(ids::shared::Help)));
    // The Modified panel is rewritten in the new language if the document is modified.
    ModifiedPanel->setText(modified_ ? text(Modified) : QString());
    // The reopen menu is rebuilt because its fixed entries carry translated text.
    fillRecentMenu();
    // Windows already made get the new texts; ones not made yet are not touched here.
    if (filterDialog_)
        filterDialog_->setTexts();
    if (exportDialog_)
        exportDialog_->setTexts();
    if (preview_)
        preview_->setTexts();
    if (layoutEditor_)
        layoutEditor_->setTexts();
}

// Returns false, opening nothing, only when the product's settings key is missing. Otherwise it
// returns true even if the database fails to open, since openDatabase's result is not checked. The
// language is set before setTexts so the first texts are already in it.
bool TMemoMenu::start(const QString& commandLinePath) {
    const config::MachineSettings settings = config::readMachineSettings();
    if (settings.productKeyMissing) {
        message(MessageKind::Error,
                formatText(text(ids::shared::SectionNotFound), {productKeyPath()}));
        message(MessageKind::Information, text(ids::shared::NoGeneralSettings));
        return false;
    }
    lang_.setStartLanguage();
    setTexts();
    readPlacement();
    readHomePages();
    // A path on the command line wins and is opened with no candidate password; otherwise the
    // configured results database is resolved against the program folder and its stored password
    // is tried first.
    QString path = commandLinePath;
    QString password;
    if (path.isEmpty()) {
        path = resolveDatabasePath(settings.databases.resultsDB, programFolder_);
        password = settings.databases.resultsPassword;
    }
    // Set before opening, so after a failed open the Open dialog still starts in that path's
    // folder.
    doc_.path = path;
    openDatabase(path, password);
    return true;
}

void TMemoMenu::readHomePages() {
    // Only a complete web address is opened: anything else would hand the desktop a
    // file or a command to run.
    const auto webPage = [](const QString& text) {
        // StrictMode rejects loosely written addresses instead of repairing them. The URL must
        // parse, name a host and use http or https; a plain file path, for one, has neither and
        // gives an empty QUrl.
        const QUrl url(text.trimmed(), QUrl::StrictMode);
        const bool web =
            url.isValid() && !url.host().isEmpty() &&
            (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
        return web ? url : QUrl();
    };
    // Read from the machine-wide store; if the key cannot be opened both strings stay empty and
    // both entries are hidden.
    RegistryKey key(Hive::Machine);
    QString quilvex, norvale;
    if (key.openKey(productKeyPath(), false)) {
        config::ValueReader reader(key);
        quilvex = reader.readString(QStringLiteral("QuilvexHomePage"));
        norvale = reader.readString(QStringLiteral("NorvaleHomePage"));
    }
    quilvexHomePage_ = webPage(quilvex);
    norvaleHomePage_ = webPage(norvale);
    action("QuilvexHomePageAct")->setVisible(!quilvexHomePage_.isEmpty());
    action("NorvaleHomePageAct")->setVisible(!norvaleHomePage_.isEmpty());
}

// The askPassword hook, if set, replaces the dialog. Otherwise one TPassMenu is made and kept, its
// texts refreshed on each use.
std::optional<QString> TMemoMenu::askPassword() {
    if (hooks_.askPassword)
        return hooks_.askPassword();
    if (!passMenu_) {
        passMenu_ = std::make_unique<TPassMenu>(this);
    }
    passMenu_->setTexts(textSource_);
    return passMenu_->ask();
}

// Loads into a local document first, so a failure leaves doc_ and the grid as they were; only a
// full load is moved into doc_. The candidate password is tried before asking, which is why
// callers pass the current password.
bool TMemoMenu::openDatabase(const QString& path, const QString& candidate) {
    ResultsDocument next;
    try {
        const std::optional<QString> keyword = openWithPassword(
            path, candidate,
            PasswordPrompt{[this] { return askPassword(); },
                           [this](TextId, const QString& m) { message(MessageKind::Error, m); }});
        // An empty optional from openWithPassword ends the open here with false and no message of
        // its own.
        if (!keyword)
            return false;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        next.load(path, *keyword, CodePage::system());
        QApplication::restoreOverrideCursor();
    } catch (const Error& e) {
        // The error can be thrown before the wait cursor is set, so it is restored only if one is
        // in force.
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        message(MessageKind::Error, problemWith(path, e));
        return false;
    }
    doc_ = std::move(next);
    // The model is pointed at the table only after the move, because it keeps a pointer into doc_.
    results_->setTable(&doc_.db.results, &CodePage::system());
    // The previous filter is applied to the new table. If it no longer parses against its fields,
    // applyFilter reports it and the filter is cleared so the grid still shows rows.
    if (!filterText_.isEmpty() && !applyFilter(filterText_))
        applyFilter(QString());
    // The log shown belonged to a record of the old database.
    answers_->setAnswers({});
    addRecent(path);
    setOpen(true);
    setModified(false);
    // Columns are fitted to the new data only when no saved column layout was restored.
    if (!resultColumnsRestored_)
        ReportDBGrid->resizeColumnsToContents();
    return true;
}

// Lists the columns in their on-screen order, each checked while shown; toggling one hides or
// shows it. A shown column's entry is disabled while it is the only one shown, e.g. with three
// columns and two hidden, the one shown cannot be unchecked but both hidden ones can.
void TMemoMenu::columnMenu(QHeaderView* header, const QPoint& at) {
    // Every column with a check mark: unchecking hides it. The last column shown stays.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ColumnMenu"));
    QAbstractItemModel* model = header->model();
    int shown = 0;
    for (int c = 0; c < header->count(); ++c) shown += header->isSectionHidden(c) ? 0 : 1;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        QAction* a = menu.addAction(model->headerData(logical, Qt::Horizontal).toString());
        a->setCheckable(true);
        a->setChecked(!header->isSectionHidden(logical));
        a->setEnabled(header->isSectionHidden(logical) || shown > 1);
        connect(a, &QAction::toggled, header,
                [header, logical](bool on) { header->setSectionHidden(logical, !on); });
    }
    // The runMenu hook, if set, runs the menu instead of exec at the click position.
    if (hooks_.runMenu)
        hooks_.runMenu(menu);
    else
        menu.exec(header->mapToGlobal(at));
}

// Closing detaches the table from the model, so the grid stops reading doc_. The actions and
// caption are then brought in line with the new state.
void TMemoMenu::setOpen(bool open) {
    open_ = open;
    ReportDBGrid->setVisible(open);
    EmptyArea->setVisible(!open);
    if (!open)
        results_->setTable(nullptr, nullptr);
    updateActions();
    updateCaption();
}

void TMemoMenu::setModified(bool modified) {
    modified_ = modified;
    ModifiedPanel->setText(modified ? text(ids::report::Modified) : QString());
    updateActions();
}

// "caption - {path}" once a database is open or a path is known, with the path in the platform's
// separators; otherwise just the caption.
void TMemoMenu::updateCaption() {
    setWindowTitle(open_ || !doc_.path.isEmpty() ? kCaption + QStringLiteral(" - {") +
                                                       QDir::toNativeSeparators(doc_.path) + u'}'
                                                 : kCaption);
}

// Data actions need an open database. Delete and Edit need a current row, and Edit also no open
// editor; Post and Cancel Edit need one. First and Prior need a row above the current one, Next a
// current row with one below it. Last only needs row + 1 < rows, so with no current row (-1) and
// one or more rows it stays enabled. Edit Report is always enabled, as the layout editor works
// without a database.
void TMemoMenu::updateActions() {
    const bool editing = editTracker_->editor() != nullptr;
    const int row = ReportDBGrid->currentIndex().row();
    const int rows = results_->rowCount();
    for (const char* name :
         {"SaveAct", "SaveAsAct", "ImportAct", "ExportAct", "DeleteAllAct", "ChangePasswordAct",
          "PreviewAct", "PrintAct", "FilterAct", "InsertAct", "RefreshAct"}) {
        action(name)->setEnabled(open_);
    }
    action("DeleteAct")->setEnabled(open_ && row >= 0);
    action("EditAct")->setEnabled(open_ && row >= 0 && !editing);
    action("PostAct")->setEnabled(open_ && editing);
    action("CancelEditAct")->setEnabled(open_ && editing);
    action("FirstAct")->setEnabled(open_ && row > 0);
    action("PriorAct")->setEnabled(open_ && row > 0);
    action("NextAct")->setEnabled(open_ && row >= 0 && row + 1 < rows);
    action("LastAct")->setEnabled(open_ && row + 1 < rows);
    action("EditReportAct")->setEnabled(true);
}

// True means the caller may go on. Cancel stops it; Yes gives save's own result, so a failed or
// cancelled save also stops it; No goes on and drops the changes.
bool TMemoMenu::askSaveChanges() {
    if (!modified_)
        return true;
    const QString name = QFileInfo(doc_.path).fileName();
    const auto answer =
        hooks_.ask(formatText(text(ids::report::SaveChanges), {name}), QMessageBox::Question,
                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::Yes)
        return save();
    return true;
}

// Asks about unsaved changes before anything else. The dialog is in save mode, so a name not yet
// on disk can be chosen; save writes the file later.
void TMemoMenu::newDatabase() {
    if (!askSaveChanges())
        return;
    const QString path = hooks_.openFile(text(ids::report::CreateCaption),
                                         text(ids::shared::ResultsDatabaseFilter), false);
    if (path.isEmpty())
        return;
    doc_.createNew(path);
    results_->setTable(&doc_.db.results, &CodePage::system());
    answers_->setAnswers({});
    addRecent(path);
    setOpen(true);
    setModified(false);
}

// The current password is offered first, so a file with the same password opens without asking.
void TMemoMenu::open() {
    if (!askSaveChanges())
        return;
    const QString path = hooks_.openFile(text(ids::report::OpenCaption),
                                         text(ids::shared::ResultsDatabaseFilter), true);
    if (!path.isEmpty())
        openDatabase(path, doc_.password);
}

// Without an open document this returns false, which askSaveChanges passes on as "stop".
bool TMemoMenu::save() {
    if (!open_)
        return false;
    // A database made with New has no file until it is written: Save asks where, as
    // Save As does.
    if (!QFileInfo::exists(doc_.path))
        return saveAs();
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // A positive count from save makes the model refresh, so the grid shows the table as it
        // now stands.
        const int added = doc_.save(CodePage::system());
        QApplication::restoreOverrideCursor();
        if (added > 0)
            results_->refresh();
    } catch (const Error& e) {
        QApplication::restoreOverrideCursor();
        message(MessageKind::Error, problemWith(doc_.path, e));
        return false;
    }
    setModified(false);
    return true;
}

// Same as save but to a path chosen in the dialog. On success the path goes on the recent list and
// into the caption; an empty choice returns false.
bool TMemoMenu::saveAs() {
    if (!open_)
        return false;
    const QString path =
        hooks_.saveFile(text(ids::report::SaveAsCaption), text(ids::shared::ResultsDatabaseFilter));
    if (path.isEmpty())
        return false;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const int added = doc_.save(CodePage::system(), path);
        QApplication::restoreOverrideCursor();
        if (added > 0)
            results_->refresh();
    } catch (const Error& e) {
        QApplication::restoreOverrideCursor();
        message(MessageKind::Error, problemWith(path, e));
        return false;
    }
    addRecent(path);
    setModified(false);
    updateCaption();
    return true;
}

// Stores the current document's path as the default results database. On failure two messages are
// shown and the window is closed.
void TMemoMenu::makeDefault() {
    try {
        config::writeDefaultDatabasePath(config::DefaultDatabase::Results, doc_.path);
    } catch (const Error& e) {
        message(MessageKind::Error, problemWith(doc_.path, e));
        message(MessageKind::Information, text(ids::shared::NoGeneralSettings));
        // The program ends here, but through the question about unsaved changes.
        close();
    }
}

// Loads another database with its own password and appends all its records to the open one. An
// import with no records changes nothing and does not mark the document modified.
void TMemoMenu::importDatabase() {
    const QString path = hooks_.openFile(text(ids::report::ImportCaption),
                                         text(ids::shared::ResultsDatabaseFilter), true);
    if (path.isEmpty())
        return;
    try {
        // The import's password starts empty every time: a protected file always asks.
        const std::optional<QString> keyword = openWithPassword(
            path, QString(),
            PasswordPrompt{[this] { return askPassword(); },
                           [this](TextId, const QString& m) { message(MessageKind::Error, m); }});
        if (!keyword)
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const ResultsDatabase imported = ResultsDatabase::load(path, *keyword, CodePage::system());
        QApplication::restoreOverrideCursor();
        // An empty import returns before anything is appended or marked modified.
        if (imported.results.recordCount() == 0)
            return;
        doc_.appendAll(imported.results);
    } catch (const Error& e) {
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        message(MessageKind::Error, problemWith(path, e));
        return;
    }
    results_->refresh();
    setModified(true);
}

// Made on first use and kept. Its hooks give it the selected rows as grid row numbers and let it
// move the current row.
TExportMenu* TMemoMenu::exportMenu() {
    if (!exportDialog_) {
        TExportMenu::Hooks hooks;
        hooks.selectedRows = [this] {
            std::vector<int> rows;
            for (const QModelIndex& i : ReportDBGrid->selectionModel()->selectedRows())
                rows.push_back(i.row());
            return rows;
        };
        hooks.setCurrentRow = [this](int row) { moveTo(row); };
        exportDialog_ = std::make_unique<TExportMenu>(textSource_, *results_, hooks, this);
        setHelpTopic(exportDialog_.get(), QStringLiteral("/report/QXR_Export.htm"));
        exportDialog_->setMessageSink(hooks_.messages);
    }
    return exportDialog_.get();
}

void TMemoMenu::exportResults() {
    if (open_)
        exportMenu()->run();
}

// Made on first use and kept; the dialog's filter text goes through applyFilter, which reports the
// result as a bool.
TFilterDialogMenu* TMemoMenu::filterDialogMenu() {
    if (!filterDialog_) {
        filterDialog_ = std::make_unique<TFilterDialogMenu>(
            textSource_, [this](const QString& t) { return applyFilter(t); }, this);
        setHelpTopic(filterDialog_.get(), QStringLiteral("/report/QXR_Filter.htm"));
        filterDialog_->setMessageSink(hooks_.messages);
    }
    return filterDialog_.get();
}

void TMemoMenu::filterDialog() {
    if (open_)
        filterDialogMenu()->run();
}

// Text that filter::meansNoFilter accepts clears the filter. Otherwise it is parsed against the
// open table's fields, or the standard result fields when no table is set. On a parse error the
// position and problem are reported and both filterText_ and the model's filter stay as they were.
// Only a filter that parses is remembered for the next openDatabase.
bool TMemoMenu::applyFilter(const QString& t) {
    if (filter::meansNoFilter(t)) {
        filterText_.clear();
        results_->setFilter(std::nullopt);
        return true;
    }
    filter::Problem problem;
    const Table* table = results_->table();
    auto f = filter::Filter::parse(t, table ? table->fields() : ResultsDatabase::resultFields(),
                                   &problem);
    if (!f) {
        message(MessageKind::Error,
                formatText(text(ids::report::FilterError),
                           {QString::number(problem.position), problem.message}));
        return false;
    }
    filterText_ = t;
    results_->setFilter(std::move(f));
    return true;
}

// Columns without a field (index below 0) do not sort. nextSort gives the next step of the cycle
// from the current sort, and the header indicator mirrors it: section -1 hides it when the order
// is None.
void TMemoMenu::sortByColumn(int column) {
    const int field = results_->fieldOfColumn(column);
    if (field < 0)
        return;
    const filter::Sort next = filter::nextSort(results_->sort(), field);
    results_->setSort(next);
    QHeaderView* header = ReportDBGrid->horizontalHeader();
    if (next.order == filter::SortOrder::None) {
        header->setSortIndicator(-1, Qt::AscendingOrder);
    } else {
        header->setSortIndicator(column, next.order == filter::SortOrder::Ascending
                                             ? Qt::AscendingOrder
                                             : Qt::DescendingOrder);
    }
}

// Grid row numbers go through recordOf to the record, since filtering and sorting change which
// record a row shows. A table without a TestData field leaves the log as it is; a null value
// clears it.
void TMemoMenu::showAnswers(int shownRow) {
    if (shownRow < 0 || shownRow >= results_->rowCount())
        return;
    const Table& t = doc_.db.results;
    const int logField = t.fieldIndex(QStringLiteral("TestData"));
    if (logField < 0)
        return;
    const Value& blob = t.value(results_->recordOf(shownRow), logField);
    if (blob.isNull()) {
        answers_->setAnswers({});
        return;
    }
    const QByteArray bytes = blob.toBytes();
    if (bytes.isEmpty())
        return;  // a blob of no length leaves the log shown as it is
    // A log that cannot be decoded clears the grid and shows the error's message.
    try {
        answers_->setAnswers(decodeAnswerLog(bytes, CodePage::system()));
    } catch (const Error& e) {
        answers_->setAnswers({});
        message(MessageKind::Error, e.message());
    }
}

// Every change to the table from this window marks the document modified.
void TMemoMenu::afterTableChanged() {
    setModified(true);
    updateActions();
}

// The new record becomes the current row and its first column opens for editing. The document is
// marked modified at once, even if the edit is then cancelled.
void TMemoMenu::insertRecord() {
    if (!open_)
        return;
    const int row = results_->insertRecord();
    const QModelIndex index = results_->index(row, 0);
    ReportDBGrid->setCurrentIndex(index);
    ReportDBGrid->scrollTo(index);
    ReportDBGrid->edit(index);
    afterTableChanged();
}

void TMemoMenu::deleteRecord() {
    const int row = ReportDBGrid->currentIndex().row();
    if (!open_ || row < 0)
        return;
    // Nothing is removed unless the user answers OK.
    if (hooks_.ask(text(ids::report::DeleteRecordQuestion), QMessageBox::Question,
                   QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) != QMessageBox::Ok)
        return;
    results_->removeRecord(row);
    // The log shown may have belonged to the removed record.
    answers_->setAnswers({});
    afterTableChanged();
}

void TMemoMenu::editRecord() {
    if (open_ && ReportDBGrid->currentIndex().isValid())
        ReportDBGrid->edit(ReportDBGrid->currentIndex());
}

// commitData writes the editor's value to the model before closeEditor closes it; in the reverse
// order the value would be lost.
void TMemoMenu::postEdit() {
    if (QWidget* editor = editTracker_->editor()) {
        emit editTracker_->commitData(editor);
        emit editTracker_->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Closes the editor with RevertModelCache and without commitData, so its value is not written.
void TMemoMenu::cancelEdit() {
    if (QWidget* editor = editTracker_->editor())
        emit editTracker_->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

// A read error is reported, but the grid is still refreshed so it matches what doc_ holds.
void TMemoMenu::refreshData() {
    if (!open_)
        return;
    // Results the Test or the Monitor appended since the file was read come in too.
    try {
        doc_.takeAppended(CodePage::system());
    } catch (const Error& e) {
        message(MessageKind::Error, problemWith(doc_.path, e));
    }
    results_->refresh();
}

void TMemoMenu::deleteAll() {
    if (!open_)
        return;
    // Two confirmations, a question and then a warning, each defaulting to No; both must be
    // answered Yes.
    if (hooks_.ask(text(ids::report::DeleteAllQuestion), QMessageBox::Question,
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    if (hooks_.ask(text(ids::report::DeleteAllWarning), QMessageBox::Warning,
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    doc_.db.results.clear();
    results_->refresh();
    answers_->setAnswers({});
    afterTableChanged();
}

// The new password is only kept in doc_ and the document marked modified, so the save question
// will offer to write it.
void TMemoMenu::changePassword() {
    if (!open_)
        return;
    const std::optional<QString> password = hooks_.changePassword();
    if (!password)
        return;
    doc_.password = *password;
    setModified(true);
}

// Rows outside the grid are ignored. The current column is kept; with none (-1) the first column
// is used.
void TMemoMenu::moveTo(int shownRow) {
    if (shownRow < 0 || shownRow >= results_->rowCount())
        return;
    const int column = std::max(0, ReportDBGrid->currentIndex().column());
    ReportDBGrid->setCurrentIndex(results_->index(shownRow, column));
    ReportDBGrid->scrollTo(results_->index(shownRow, column));
    updateActions();
}

TReportMenu* TMemoMenu::previewWindow() {
    if (!preview_) {
        // Made without a parent: the preview is a window of its own, kept once made.
        preview_ = std::make_unique<TReportMenu>(textSource_);
        setHelpTopic(preview_.get(), QStringLiteral("/report/QXR_Printing.htm"));
        preview_->setMessageSink(hooks_.messages);
    }
    return preview_.get();
}

void TMemoMenu::preview() {
    if (!open_)
        return;
    // Uses the grid's filter and order and the layout editor's current template; the first preview
    // also makes the layout editor, which loads its remembered layout.
    previewWindow()->setReport(&doc_.db.results, results_->shownRows(), &CodePage::system());
    preview_->setTemplate(layoutEditor()->currentTemplate());
    preview_->showReport();
}

void TMemoMenu::print() {
    if (!open_)
        return;
    // Same setup as preview, but print runs the print dialog without showing the preview window.
    previewWindow()->setReport(&doc_.db.results, results_->shownRows(), &CodePage::system());
    preview_->setTemplate(layoutEditor()->currentTemplate());
    preview_->print();
}

TReportLayoutEditor* TMemoMenu::layoutEditor() {
    if (!layoutEditor_) {
        TReportLayoutEditor::Hooks hooks;
        hooks.messages = hooks_.messages;
        // The editor's three-way question uses the ask hook with Yes as default.
        hooks.askYesNoCancel = [this](const QString& t) {
            return hooks_.ask(t, QMessageBox::Question,
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                              QMessageBox::Yes);
        };
        // The editor's preview shows the results of the grid (none without a database).
        hooks.preview = [this](const ReportTemplate& layout) {
            // Without a database the preview is given no table and no rows, so the layout is shown
            // with no results.
            if (open_)
                previewWindow()->setReport(&doc_.db.results, results_->shownRows(),
                                           &CodePage::system());
            else
                previewWindow()->setReport(nullptr, {}, nullptr);
            preview_->setTemplate(layout);
            preview_->showReport();
        };
        hooks.openHelp = hooks_.openHelp;
        layoutEditor_ = std::make_unique<TReportLayoutEditor>(textSource_, std::move(hooks));
        // The remembered layout is loaded once, when the editor is made.
        layoutEditor_->loadRemembered();
    }
    return layoutEditor_.get();
}

void TMemoMenu::editReport() {
    // Makes the editor if needed and brings it to the front.
    TReportLayoutEditor* editor = layoutEditor();
    editor->show();
    editor->raise();
    editor->activateWindow();
}

// Stores the absolute path at the head of the list after removing any earlier copy, so each file
// appears once, latest first: [b, a] opening a gives [a, b]. A store that fails is ignored, and
// the menu is rebuilt either way.
void TMemoMenu::addRecent(const QString& path) {
    try {
        QStringList files = config::readRecentFiles(config::RecentFilesOwner::Report);
        const QString absolute = QFileInfo(path).absoluteFilePath();
        files.removeAll(absolute);
        files.prepend(absolute);
        config::writeRecentFiles(config::RecentFilesOwner::Report, files);
    } catch (const Error&) {
        // The list is a convenience; a store that cannot be written keeps the old one.
    }
    fillRecentMenu();
}

// Rebuilds the whole menu from the stored list. Each entry asks about unsaved changes, then opens
// that file trying the current password first. The submenu is hidden while the list is empty.
void TMemoMenu::fillRecentMenu() {
    ReopenMenu->clear();
    const QStringList files = config::readRecentFiles(config::RecentFilesOwner::Report);
    for (const QString& f : files) {
        QAction* a = ReopenMenu->addAction(QDir::toNativeSeparators(f));
        connect(a, &QAction::triggered, this, [this, f] {
            if (askSaveChanges())
                openDatabase(f, doc_.password);
        });
    }
    ReopenMenu->addSeparator();
    QAction* clear = ReopenMenu->addAction(text(ids::report::ClearMru));
    clear->setObjectName(QStringLiteral("ClearMruAct"));
    // Empties the stored list; a write error is reported and the menu is rebuilt from what the
    // store then holds.
    connect(clear, &QAction::triggered, this, [this] {
        try {
            config::writeRecentFiles(config::RecentFilesOwner::Report, {});
        } catch (const Error& e) {
            message(MessageKind::Error, e.message());
        }
        fillRecentMenu();
    });
    QAction* obsolete = ReopenMenu->addAction(text(ids::report::RemoveObsolete));
    obsolete->setObjectName(QStringLiteral("RemoveObsoleteAct"));
    // Keeps only entries whose files still exist, in their order.
    connect(obsolete, &QAction::triggered, this, [this] {
        QStringList kept;
        for (const QString& f : config::readRecentFiles(config::RecentFilesOwner::Report)) {
            if (QFileInfo::exists(f))
                kept << f;
        }
        try {
            config::writeRecentFiles(config::RecentFilesOwner::Report, kept);
        } catch (const Error& e) {
            message(MessageKind::Error, e.message());
        }
        fillRecentMenu();
    });
    ReopenMenu->menuAction()->setVisible(!files.isEmpty());
}

// A saved placement is used only with a positive width and height. Splitter sizes are restored
// only when both grid heights are positive, with 0 for the middle pane. Each column layout reports
// whether it was applied, which decides whether columns are later fitted to their contents.
void TMemoMenu::readPlacement() {
    const auto p = config::readReportWindowPlacement();
    if (p && p->width > 0 && p->height > 0) {
        setGeometry(p->left, p->top, p->width, p->height);
        if (p->maximized)
            setWindowState(windowState() | Qt::WindowMaximized);
        if (p->reportGridHeight > 0 && p->answersGridHeight > 0)
            Splitter->setSizes({p->reportGridHeight, 0, p->answersGridHeight});
        resultColumnsRestored_ = applyColumnLayout(*ReportDBGrid->horizontalHeader(),
                                                   resultColumnNames(), p->reportGridColumns);
        answerColumnsRestored_ = applyColumnLayout(*AnswersDBGrid->horizontalHeader(),
                                                   answerColumnNames(), p->answersGridColumns);
        return;
    }
    // With no usable placement the window is maximized and the answers grid gets its default
    // height, the results grid the rest less 150 pixels: a 1040-pixel screen gives 669, no screen
    // assumes 768 and gives 397. std::max keeps the size at least 1.
    setWindowState(windowState() | Qt::WindowMaximized);
    const int h = screen() ? screen()->availableGeometry().height() : 768;
    Splitter->setSizes({std::max(1, h - kAnswersGridHeight - 150), 0, kAnswersGridHeight});
}

void TMemoMenu::writePlacement() {
    config::ReportWindowPlacement p;
    // normalGeometry keeps the size the window returns to when un-maximized, instead of the
    // maximized one.
    const QRect g = isMaximized() ? normalGeometry() : geometry();
    p.left = g.left();
    p.top = g.top();
    p.width = g.width();
    p.height = g.height();
    p.maximized = isMaximized();
    const QList<int> sizes = Splitter->sizes();
    // While no database is open EmptyArea holds the upper pane's height, so the larger of the
    // first two sizes is stored as the results grid's height.
    p.reportGridHeight = std::max(sizes.value(0), sizes.value(1));
    p.answersGridHeight = sizes.value(2);
    p.reportGridColumns = columnLayoutText(*ReportDBGrid->horizontalHeader(), resultColumnNames());
    p.answersGridColumns =
        columnLayoutText(*AnswersDBGrid->horizontalHeader(), answerColumnNames());
    try {
        config::writeReportWindowPlacement(p);
    } catch (const Error&) {
        // The window's place is not worth a message at the end of the program.
    }
}

// Unsaved results come first, then unsaved layout changes; Cancel on either keeps the window open.
// Only then is the placement written. The preview and layout editor are windows without a parent,
// so they are closed explicitly here.
void TMemoMenu::closeEvent(QCloseEvent* event) {
    if (!askSaveChanges()) {
        event->ignore();
        return;
    }
    // A changed layout is saved or dropped before the program ends.
    if (layoutEditor_ && !layoutEditor_->askSaveChanges()) {
        event->ignore();
        return;
    }
    writePlacement();
    if (preview_)
        preview_->close();
    if (layoutEditor_)
        layoutEditor_->close();
    event->accept();
}

}  // namespace qx::report
