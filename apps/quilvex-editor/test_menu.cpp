// The main window's frame: actions, menus, toolbars and their layout, status bar,
// texts, full screen, lock, help.

#include "apps/quilvex-editor/test_menu.h"

#include "apps/quilvex-editor/test_menu_actions.h"

#include "apps/quilvex-editor/goto_dialog.h"
#include "apps/quilvex-editor/positioning/positioning_mode.h"
#include "apps/quilvex-editor/question/question_page.h"
#include "apps/quilvex-editor/recent_files.h"
#include "apps/quilvex-editor/recovery_copy.h"
#include "apps/quilvex-editor/rich_editor/rich_edit_menu.h"
#include "core/base/error.h"
#include "core/settings/config_user.h"
#include "strings/ids/text_ids.h"
#include "widgets/dialogs/artwork.h"
#include "widgets/dialogs/dialog_frame.h"
#include "widgets/dialogs/help_desk.h"
#include "widgets/dialogs/help_menu.h"
#include "widgets/dialogs/pass_menu.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace qx::editor {

namespace {

// Window title base, and the caption of every message box this window opens through ask and tell.
const QString kCaption = QStringLiteral("Quilvex System: Editor");
// Help topic opened by Help Contents and registered for F1 on the main window.
const QString kMainTopic = QStringLiteral("/editor/QXE_Main.htm");

// The toolbars by their number in the user store.
struct ToolbarInfo {
    // Becomes the QToolBar's object name, so it is how tests and findChild locate each bar.
    const char* objectName;
    TextId caption;
    TextId hint;
};
// Entry n - 1 describes toolbar n. createToolbars and applyTexts index it that way, and
// createToolbars fills toolbars 1, 2, 3, 12, 14 and 15 with the window's own actions by these
// positions.
const ToolbarInfo kToolbars[TTestMenu::kToolbarCount] = {
    {"StandardBar", ids::editor::StandardBar, ids::editor::StandardBarHint},
    {"NavigationBar", ids::editor::NavigationBar, ids::editor::NavigationBarHint},
    {"EditingBar", ids::editor::EditingBar, ids::editor::EditingBarHint},
    {"CreateOLEBar", ids::editor::CreateOleBar, ids::editor::CreateOleBarHint},
    {"ControllingOLEBar", ids::editor::OleVerbsBar, ids::editor::OleVerbsBarHint},
    {"OLEClipboardBar", ids::editor::OleClipboardBar, ids::editor::OleClipboardBarHint},
    {"AnswerCorectnessBar", ids::editor::CorrectnessBar, ids::editor::CorrectnessBarHint},
    {"ContainerPlacementBar", ids::editor::PlacementBar, ids::editor::PlacementBarHint},
    {"QuestionTimingBar", ids::editor::QuestionTimingBar, ids::editor::QuestionTimingBarHint},
    {"CombinationsBar", ids::editor::CombinationsBar, ids::editor::CombinationsBarHint},
    {"SubtestsBar", ids::editor::SubtestsBar, ids::editor::SubtestsBarHint},
    {"SecurityBar", ids::editor::SecurityBar, ids::editor::SecurityBarHint},
    {"InteractivityBar", ids::editor::InteractivityBar, ids::editor::InteractivityBarHint},
    {"EditorModesBar", ids::editor::EditorModesBar, ids::editor::EditorModesBarHint},
    {"HelpBar", ids::editor::HelpBar, ids::editor::HelpBarHint},
};

// Rows of the built-in layout, by toolbar number.
const std::vector<std::vector<int>> kDefaultRows = {
    {1, 2, 3, 12, 14, 15}, {4, 5, 6, 13, 11}, {7, 8, 9}, {10}};
// Beyond every real position: after the toolbars of a row, or below every row.
constexpr int kPastTheRow = 100000;

}  // namespace

// Builds the main window around one QuestionPage that shares `state_` with it. The window adds the
// frame's actions, menus, toolbars and status bar, then starts the periodic recovery copy.
TTestMenu::TTestMenu(TLangManager& lang, EditorHooks hooks, QString commandLineTest,
                     QWidget* parent)
    : QMainWindow(parent),
      lang_(lang),
      hooks_(std::move(hooks)),
      commandLineTest_(std::move(commandLineTest)),
      a_(std::make_unique<Actions>()) {
    setObjectName(QStringLiteral("TTestMenu"));
    // Forwards to lang_ at each call, so the dialogs given this source show texts in whatever
    // language is current when they ask.
    textSource_ = [this](TextId id) { return lang_.langText(id); };
    // An empty hook folder falls back to the executable's folder. This folder locates the help
    // files and decides whether the caption shows a bare file name.
    programFolder_ = hooks_.programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                    : hooks_.programFolder;
    setWindowTitle(kCaption);
    setWindowIcon(QIcon(drawLogo(QSize(64, 64))));
    // Help in the suite's own window; F1 in every window of the Editor opens its page.
    helpDesk_ = new THelpDesk(QDir(programFolder_).filePath(QStringLiteral("help")), kMainTopic,
                              textSource_, this);
    // A help page that does not exist is reported as a critical message that names the path.
    helpDesk_->setMissingPage([this](const QString& path) {
        tell(QMessageBox::Critical, formatText(text(ids::editor::HelpNotFound), {path}));
    });
    helpDesk_->setOpener([this](const QString& topic) { openHelp(topic); });
    helpDesk_->watchF1();
    setHelpTopic(this, kMainTopic);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(14);
    setFont(f);

    // The page and this window both work on `state_`; the page is passed this window for messages
    // and modification reports.
    page_ = new QuestionPage(state_, *this, this);
    page_->setObjectName(QStringLiteral("EditorPanel"));
    setCentralWidget(page_);
    // Whether the current question is complete decides if Next may go past the last record, so
    // each change recomputes navigation.
    connect(page_, &QuestionPage::completenessChanged, this, [this] { updateNavigation(); });

    RichEditHooks richHooks;
    richHooks.programFolder = programFolder_;
    richHooks.openUrl = hooks_.openUrl;
    richEditor_ = new TRichEditMenu(textSource_, std::move(richHooks), this);
    setHelpTopic(richEditor_, QStringLiteral("/editor/QXE_RichEditor.htm"));
    // Every rich-text container on the page is edited in the one TRichEditMenu owned here.
    page_->setRichTextEditor([this](ContainerRichEdit* container, const QString& title) {
        richEditor_->editContainer(container, title);
    });

    // Order matters. Menus add the actions; toolbars need ToolbarsMenu and QuestionNumberEdit;
    // positioning mode needs ViewMenu, StatusBarAction and toolbar 14; applyTexts and
    // enableEditing use positioning_.
    createActions();
    createMenus();
    createToolbars();
    createPositioningMode();
    createStatusBar();
    defaultToolbarLayout();
    // Read before applyTexts, which rebuilds the Reopen menu from recent_.
    recent_ = readRecentFiles();
    applyTexts();
    // Starts with every file command disabled, as no test is open yet.
    enableEditing(true, false);
    updateNavigation();

    // Room for the toolbar rows and the page, on the screen, centred.
    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->availableGeometry()
                             : QRect(0, 0, 1024, 768);
    // Asks for 1000 x 740 but leaves 16 x 40 px for the frame. On a 1024 x 768 screen this gives
    // 1000 x 728.
    resize(QSize(1000, 740).boundedTo(screen.size() - QSize(16, 40)));
    move(screen.center() - rect().center());

    recovery_ = std::make_unique<RecoveryCopy>();
    // The interval comes from the hooks, so each timeout calls writeRecoveryCopy at the rate the
    // host chose.
    recoveryTimer_.setInterval(hooks_.recoveryIntervalMs);
    connect(&recoveryTimer_, &QTimer::timeout, this, &TTestMenu::writeRecoveryCopy);
    recoveryTimer_.start();
}

TTestMenu::~TTestMenu() = default;

// Finds actions by object name, which can differ from the member name (ClearRecentAction is
// "ClearMRUListAction").
QAction* TTestMenu::findAction(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

void TTestMenu::createActions() {
    // SP_CustomBase serves as "no icon" and an empty sequence as "no shortcut". The caption and
    // hint ids are kept in a_->texts, so applyTexts can set and re-set the visible texts after a
    // language change.
    const auto make = [this](QAction*& action, const char* name, TextId caption, TextId hint,
                             QKeySequence shortcut = {},
                             QStyle::StandardPixmap icon = QStyle::SP_CustomBase) {
        action = new QAction(this);
        action->setObjectName(QLatin1String(name));
        if (!shortcut.isEmpty())
            action->setShortcut(shortcut);
        if (icon != QStyle::SP_CustomBase)
            action->setIcon(style()->standardIcon(icon));
        a_->texts.emplace_back(action, caption, hint);
        return action;
    };
    Actions& a = *a_;
    using namespace ids::editor;
    make(a.CreateNewDBAction, "CreateNewDBAction", NewAction, NewHint,
         QKeySequence(Qt::CTRL | Qt::Key_N), QStyle::SP_FileIcon);
    make(a.OpenDBAction, "OpenDBAction", OpenAction, OpenHint, QKeySequence(Qt::CTRL | Qt::Key_O),
         QStyle::SP_DialogOpenButton);
    make(a.ReloadDBAction, "ReloadDBAction", ReloadAction, ReloadHint,
         QKeySequence(Qt::CTRL | Qt::Key_R), QStyle::SP_BrowserReload);
    make(a.SaveDBAction, "SaveDBAction", SaveAction, SaveHint, QKeySequence(Qt::CTRL | Qt::Key_S),
         QStyle::SP_DialogSaveButton);
    make(a.SaveAsDBAction, "SaveAsDBAction", SaveAsAction, SaveAsHint);
    make(a.ImportDBAction, "ImportDBAction", ImportAction, ImportHint);
    make(a.MakeDBDefDBAction, "MakeDBDefDBAction", MakeDefaultAction, MakeDefaultHint);
    make(a.TestPropertiesAction, "TestPropertiesAction", PropertiesAction, PropertiesHint, {},
         QStyle::SP_FileDialogDetailedView);
    make(a.LockDBAction, "LockDBAction", LockAction, LockHint, {}, QStyle::SP_DialogNoButton);
    make(a.SaveAndExitAction, "SaveAndExitAction", SaveAndExitAction, SaveAndExitHint, {},
         QStyle::SP_DialogApplyButton);
    make(a.ExitAction, "ExitAction", ExitAction, ExitHint, {}, QStyle::SP_DialogCloseButton);
    make(a.ChangePasswordAction, "ChangePasswordAction", ChangePasswordAction, ChangePasswordHint,
         {}, QStyle::SP_DialogResetButton);
    make(a.NextQuestionAction, "NextQuestionAction", NextQuestionAction, NextQuestionHint,
         QKeySequence(Qt::CTRL | Qt::Key_Period), QStyle::SP_ArrowRight);
    make(a.PriorQuestionAction, "PriorQuestionAction", PriorQuestionAction, PriorQuestionHint,
         QKeySequence(Qt::CTRL | Qt::Key_Comma), QStyle::SP_ArrowLeft);
    make(a.GoToAction, "GoToAction", GoToAction, GoToHint, QKeySequence(Qt::CTRL | Qt::Key_G),
         QStyle::SP_FileDialogContentsView);
    make(a.GotoRecordNoAction, "GotoRecordNoAction", GoToNumberAction, GoToNumberHint, {},
         QStyle::SP_ArrowForward);
    make(a.StatusBarAction, "StatusBarAction", StatusBarAction, StatusBarHint);
    make(a.FullScreenModeAction, "FullScreenModeAction", FullScreenAction, FullScreenHint,
         QKeySequence(Qt::CTRL | Qt::Key_F), QStyle::SP_TitleBarMaxButton);
    make(a.ShowToolbarsAction, "ShowToolbarsAction", ShowToolbarsAction, ShowToolbarsHint);
    make(a.HelpContentsAction, "HelpContentsAction", HelpContentsAction, HelpContentsHint, {},
         QStyle::SP_DialogHelpButton);
    make(a.NorvaleHomePageAction, "NorvaleHomePageAction", ids::shared::NorvaleHomePage,
         ids::shared::NorvaleHomePageHint);
    make(a.QuilvexHomePageAction, "QuilvexHomePageAction", QuilvexHomePageAction,
         QuilvexHomePageHint);
    make(a.HelpAboutAction, "HelpAboutAction", AboutAction, AboutHint, {},
         QStyle::SP_MessageBoxInformation);
    make(a.PreviewQuestionAction, "PreviewQuestionAction", PreviewQuestionAction,
         PreviewQuestionHint, QKeySequence(Qt::Key_F9), QStyle::SP_MediaPlay);
    make(a.PreviewTestAction, "PreviewTestAction", PreviewTestAction, PreviewTestHint,
         QKeySequence(Qt::CTRL | Qt::Key_F9), QStyle::SP_MediaSeekForward);
    make(a.ClearRecentAction, "ClearMRUListAction", ClearRecentFiles, ClearRecentFiles);
    make(a.RemoveObsoleteAction, "RemoveObsoleteAction", RemoveObsoleteFiles, RemoveObsoleteFiles);
    // Only these three carry a check mark. Status bar and toolbars start shown, and full screen
    // starts off.
    for (QAction* checkable : {a.StatusBarAction, a.ShowToolbarsAction, a.FullScreenModeAction})
        checkable->setCheckable(true);
    a.StatusBarAction->setChecked(true);
    a.ShowToolbarsAction->setChecked(true);
    for (QAction* help : {a.HelpContentsAction, a.ShowToolbarsAction})
        help->setWhatsThis(QStringLiteral("editor/QXE_Toolbars.htm"));

    // New checks only loading and posting, not every guard as Open does, and refuses while the
    // window is locked.
    connect(a.CreateNewDBAction, &QAction::triggered, this, [this] {
        if (state_.loading || state_.posting || locked_)
            return;
        const QString path = chooseFile(FileDialogKind::New);
        if (!path.isEmpty())
            createNew(path);
    });
    // An empty path means the file dialog was cancelled.
    connect(a.OpenDBAction, &QAction::triggered, this, [this] {
        if (state_.anyGuard() || locked_)
            return;
        const QString path = chooseFile(FileDialogKind::Open);
        if (!path.isEmpty())
            openTestDB(path);
    });
    connect(a.ReloadDBAction, &QAction::triggered, this, &TTestMenu::reload);
    connect(a.SaveDBAction, &QAction::triggered, this, &TTestMenu::save);
    connect(a.SaveAsDBAction, &QAction::triggered, this, [this] {
        if (!canRunCommand())
            return;
        const QString path = chooseFile(FileDialogKind::SaveAs);
        if (!path.isEmpty())
            saveAs(path);
    });
    connect(a.ImportDBAction, &QAction::triggered, this, [this] {
        if (!canRunCommand())
            return;
        const QString path = chooseFile(FileDialogKind::Import);
        if (!path.isEmpty())
            importFrom(path);
    });
    connect(a.MakeDBDefDBAction, &QAction::triggered, this, &TTestMenu::makeDefault);
    connect(a.TestPropertiesAction, &QAction::triggered, this, &TTestMenu::properties);
    connect(a.LockDBAction, &QAction::triggered, this, &TTestMenu::lock);
    connect(a.SaveAndExitAction, &QAction::triggered, this, &TTestMenu::saveAndExit);
    connect(a.ExitAction, &QAction::triggered, this, &QWidget::close);
    connect(a.ChangePasswordAction, &QAction::triggered, this, &TTestMenu::changePassword);
    connect(a.NextQuestionAction, &QAction::triggered, this, &TTestMenu::nextQuestion);
    connect(a.PriorQuestionAction, &QAction::triggered, this, &TTestMenu::priorQuestion);
    // The question number comes from a host hook when one is set, otherwise from TGoToDialog
    // preset and selected at the current record. A cancelled dialog leaves n empty, and nothing
    // moves.
    connect(a.GoToAction, &QAction::triggered, this, [this] {
        if (!state_.databaseOpen || state_.anyGuard())
            return;
        std::optional<int> n;
        if (hooks_.askQuestionNumber) {
            n = hooks_.askQuestionNumber(state_.currentRecord);
        } else {
            TGoToDialog dialog(this);
            dialog.setTexts(textSource_);
            dialog.setHelpOpener([this](const QString& topic) { openHelp(topic); });
            dialog.numberEdit()->setValue(state_.currentRecord);
            dialog.numberEdit()->selectAll();
            if (dialog.exec() == QDialog::Accepted)
                n = dialog.numberEdit()->value();
        }
        if (n) {
            // Keeps the toolbar spin box showing the chosen number before the move.
            QuestionNumberEdit->setValue(*n);
            goToQuestion(*n);
        }
    });
    connect(a.GotoRecordNoAction, &QAction::triggered, this,
            [this] { goToQuestion(QuestionNumberEdit->value()); });
    connect(a.StatusBarAction, &QAction::triggered, this, [this] {
        // isHidden rather than isVisible, so the toggle works while the window itself is hidden.
        statusBar()->setVisible(statusBar()->isHidden());
        a_->StatusBarAction->setChecked(!statusBar()->isHidden());
    });
    connect(a.ShowToolbarsAction, &QAction::triggered, this, [this] {
        // The master switch: applyBarVisibility combines it with each toolbar's own toggle, so
        // hiding all bars keeps their individual choices.
        controlBarVisible_ = !controlBarVisible_;
        applyBarVisibility();
    });
    connect(a.FullScreenModeAction, &QAction::triggered, this, &TTestMenu::toggleFullScreen);
    connect(a.HelpContentsAction, &QAction::triggered, this, [this] { openHelp(kMainTopic); });
    // A host hook, when set, opens the address instead of the desktop.
    connect(a.NorvaleHomePageAction, &QAction::triggered, this, [this] {
        if (hooks_.openUrl)
            hooks_.openUrl(a_->norvaleHomePage);
        else
            QDesktopServices::openUrl(a_->norvaleHomePage);
    });
    connect(a.QuilvexHomePageAction, &QAction::triggered, this, [this] {
        if (hooks_.openUrl)
            hooks_.openUrl(a_->quilvexHomePage);
        else
            QDesktopServices::openUrl(a_->quilvexHomePage);
    });
    // Both home-page commands start disabled here.
    a.NorvaleHomePageAction->setEnabled(false);
    a.QuilvexHomePageAction->setEnabled(false);
    connect(a.HelpAboutAction, &QAction::triggered, this, &TTestMenu::about);
    connect(a.PreviewQuestionAction, &QAction::triggered, this, &TTestMenu::previewQuestion);
    connect(a.PreviewTestAction, &QAction::triggered, this, &TTestMenu::previewTest);
    connect(a.ClearRecentAction, &QAction::triggered, this, &TTestMenu::clearRecentFiles);
    connect(a.RemoveObsoleteAction, &QAction::triggered, this,
            &TTestMenu::removeObsoleteRecentFiles);

    // Range 1 to 65535. Without keyboard tracking the value commits only on Return or focus loss,
    // and Return in its line edit runs Go to number.
    QuestionNumberEdit = new QSpinBox(this);
    QuestionNumberEdit->setObjectName(QStringLiteral("QuestionNumberEdit"));
    QuestionNumberEdit->setRange(1, 65535);
    QuestionNumberEdit->setMinimumWidth(70);
    QuestionNumberEdit->setKeyboardTracking(false);
    connect(QuestionNumberEdit->findChild<QLineEdit*>(), &QLineEdit::returnPressed, this,
            [this] { a_->GotoRecordNoAction->trigger(); });
}

void TTestMenu::createMenus() {
    Actions& a = *a_;
    // Titles stay empty until applyTexts, which also retitles them on a language change.
    FileMenu = menuBar()->addMenu(QString());
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    FileMenu->addAction(a.CreateNewDBAction);
    FileMenu->addAction(a.OpenDBAction);
    FileMenu->addAction(a.ReloadDBAction);
    ReopenMenu = FileMenu->addMenu(QString());
    ReopenMenu->setObjectName(QStringLiteral("ReopenMenu"));
    FileMenu->addSeparator();
    FileMenu->addAction(a.SaveDBAction);
    FileMenu->addAction(a.SaveAsDBAction);
    FileMenu->addAction(a.ImportDBAction);
    FileMenu->addAction(a.MakeDBDefDBAction);
    FileMenu->addSeparator();
    FileMenu->addAction(a.TestPropertiesAction);
    FileMenu->addAction(a.PreviewQuestionAction);
    FileMenu->addAction(a.PreviewTestAction);
    FileMenu->addSeparator();
    FileMenu->addAction(a.LockDBAction);
    FileMenu->addSeparator();
    FileMenu->addAction(a.SaveAndExitAction);
    FileMenu->addAction(a.ExitAction);

    EditMenu = menuBar()->addMenu(QString());
    EditMenu->setObjectName(QStringLiteral("EditMenu"));
    // The page may not offer every command; absent ones are skipped, leaving the separators in
    // place.
    for (PageAction pa :
         {PageAction::Cut, PageAction::Copy, PageAction::Paste, PageAction::PasteSpecial}) {
        if (QAction* act = page_->action(pa))
            EditMenu->addAction(act);
    }
    EditMenu->addSeparator();
    for (PageAction pa : {PageAction::DuplicateQuestion, PageAction::PositionAsPrevious,
                          PageAction::DeleteAllQuestions, PageAction::DeleteCurrentQuestion}) {
        if (QAction* act = page_->action(pa))
            EditMenu->addAction(act);
    }
    EditMenu->addSeparator();
    EditMenu->addAction(a.ChangePasswordAction);

    NavigationMenu = menuBar()->addMenu(QString());
    NavigationMenu->setObjectName(QStringLiteral("NavigationMenu"));
    NavigationMenu->addAction(a.NextQuestionAction);
    NavigationMenu->addAction(a.PriorQuestionAction);
    NavigationMenu->addAction(a.GoToAction);

    ViewMenu = menuBar()->addMenu(QString());
    ViewMenu->setObjectName(QStringLiteral("ViewMenu"));
    ViewMenu->addAction(a.FullScreenModeAction);
    ViewMenu->addAction(a.StatusBarAction);
    ToolbarsMenu = ViewMenu->addMenu(QString());
    ToolbarsMenu->setObjectName(QStringLiteral("ToolbarsMenu"));

    // The page's own menus go between View and Help, each only if the page has it.
    if (QMenu* m = page_->questionMenu())
        menuBar()->addMenu(m);
    if (QMenu* m = page_->containerMenu())
        menuBar()->addMenu(m);
    if (QMenu* m = page_->windowMenu())
        menuBar()->addMenu(m);

    HelpMenu = menuBar()->addMenu(QString());
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    HelpMenu->addAction(a.HelpContentsAction);
    HelpMenu->addSeparator();
    HelpMenu->addAction(a.NorvaleHomePageAction);
    HelpMenu->addAction(a.QuilvexHomePageAction);
    HelpMenu->addSeparator();
    HelpMenu->addAction(a.HelpAboutAction);
}

void TTestMenu::createToolbars() {
    Actions& a = *a_;
    // Toolbars are numbered 1 to 15. The page may supply bar n with its buttons; otherwise the
    // window makes an empty one. Either way the window becomes the parent, so it can lay out and
    // hide the bar.
    for (int n = 1; n <= kToolbarCount; ++n) {
        QToolBar* bar = page_->toolbar(n);
        if (!bar)
            bar = new QToolBar(this);
        bar->setParent(this);
        bar->setObjectName(QLatin1String(kToolbars[n - 1].objectName));
        bar->setFloatable(false);
        bar->setIconSize(QSize(16, 16));
        // Asked again because `bar` is no longer null; bars from the page keep their own button
        // style.
        if (!page_->toolbar(n))
            bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        toolbars_[size_t(n - 1)] = bar;
        // One checkable toggle per bar, named ToolbarNAction. Its state is that bar's own
        // visibility choice.
        QAction* toggle = new QAction(this);
        toggle->setObjectName(QStringLiteral("Toolbar%1Action").arg(n));
        toggle->setCheckable(true);
        toggle->setChecked(true);
        toggle->setWhatsThis(QStringLiteral("editor/QXE_Toolbars.htm"));
        connect(toggle, &QAction::triggered, this, [this] { applyBarVisibility(); });
        toolbarToggles_[size_t(n - 1)] = toggle;
        ToolbarsMenu->addAction(toggle);
    }
    ToolbarsMenu->addSeparator();
    ToolbarsMenu->addAction(a.ShowToolbarsAction);

    QToolBar* standard = toolbars_[0];
    standard->addAction(a.CreateNewDBAction);
    standard->addAction(a.OpenDBAction);
    standard->addAction(a.ReloadDBAction);
    standard->addAction(a.SaveDBAction);
    standard->addSeparator();
    standard->addAction(a.SaveAndExitAction);
    standard->addAction(a.ExitAction);
    QToolBar* navigation = toolbars_[1];
    navigation->addAction(a.PriorQuestionAction);
    navigation->addAction(a.NextQuestionAction);
    navigation->addSeparator();
    navigation->addAction(a.GoToAction);
    navigation->addSeparator();
    navigation->addWidget(QuestionNumberEdit);
    navigation->addAction(a.GotoRecordNoAction);
    navigation->addSeparator();
    navigation->addAction(a.PreviewQuestionAction);
    navigation->addAction(a.PreviewTestAction);
    // The page's commands on the Editing toolbar, with pictures where they have none.
    const std::pair<PageAction, QStyle::StandardPixmap> kEditingIcons[] = {
        {PageAction::DuplicateQuestion, QStyle::SP_FileDialogNewFolder},
        {PageAction::DeleteCurrentQuestion, QStyle::SP_TrashIcon},
        {PageAction::DeleteAllQuestions, QStyle::SP_DialogDiscardButton}};
    for (const auto& [pa, icon] : kEditingIcons) {
        QAction* act = page_->action(pa);
        if (act && act->icon().isNull())
            act->setIcon(style()->standardIcon(icon));
    }
    QToolBar* editing = toolbars_[2];
    if (QAction* act = page_->action(PageAction::DuplicateQuestion))
        editing->addAction(act);
    editing->addSeparator();
    for (PageAction pa : {PageAction::DeleteCurrentQuestion, PageAction::DeleteAllQuestions}) {
        if (QAction* act = page_->action(pa))
            editing->addAction(act);
    }
    // Indices 11, 13 and 14 are toolbars 12, 14 and 15: the security, editor modes and help bars.
    QToolBar* security = toolbars_[11];
    security->addAction(a.ChangePasswordAction);
    security->addAction(a.LockDBAction);
    QToolBar* modes = toolbars_[13];
    modes->addAction(a.FullScreenModeAction);
    QToolBar* help = toolbars_[14];
    help->addAction(a.HelpContentsAction);
    help->addAction(a.HelpAboutAction);
}

void TTestMenu::createPositioningMode() {
    // Added to the window as well as to the menu and toolbar, so its shortcut works while the
    // toolbars are hidden.
    positioning_ = new PositioningMode(*page_, state_, *this, this);
    positioning_->setHelpOpener([this](const QString& topic) { openHelp(topic); });
    QAction* act = positioning_->action();
    addAction(act);
    // Inserted before the status bar item, that is, right after Full screen in the View menu.
    ViewMenu->insertAction(a_->StatusBarAction, act);
    toolbars_[13]->addAction(act);
}

void TTestMenu::createStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("EditorStatusBar"));
    // Panel 1 shows the record position, 2 the modified mark, 3 the access mode and 4 the
    // container name. Panels 1 to 3 are centred and 0 to 4 framed.
    static constexpr int kWidths[6] = {400, 60, 80, 100, 130, 50};
    for (int n = 0; n < 6; ++n) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(n));
        panel->setMinimumWidth(kWidths[n]);
        if (n >= 1 && n <= 3)
            panel->setAlignment(Qt::AlignCenter);
        if (n < 5)
            panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panels_[size_t(n)] = panel;
        // Panel 0 gives way to the hint of the control under the mouse.
        if (n == 0)
            bar->addWidget(panel, 1);
        else
            bar->addPermanentWidget(panel);
    }
}

void TTestMenu::applyTexts() {
    // The hint is both the status bar tip and the tooltip.
    for (const auto& [action, caption, hint] : a_->texts) {
        action->setText(text(caption));
        const QString h = text(hint);
        action->setStatusTip(h);
        action->setToolTip(h);
    }
    using namespace ids::editor;
    FileMenu->setTitle(text(FileMenuTitle));
    EditMenu->setTitle(text(EditMenuTitle));
    NavigationMenu->setTitle(text(NavigationMenuTitle));
    ViewMenu->setTitle(text(ViewMenuTitle));
    ToolbarsMenu->setTitle(text(ToolbarsMenuTitle));
    HelpMenu->setTitle(text(HelpMenuTitle));
    ReopenMenu->setTitle(text(ReopenMenuTitle));
    // Guarded because applyTexts may run before positioning_ exists.
    if (positioning_)
        positioning_->retranslate();
    QuestionNumberEdit->setToolTip(text(QuestionNumberHint));
    QuestionNumberEdit->setStatusTip(text(QuestionNumberHint));
    for (int n = 0; n < kToolbarCount; ++n) {
        toolbars_[size_t(n)]->setWindowTitle(text(kToolbars[n].caption));
        toolbarToggles_[size_t(n)]->setText(text(kToolbars[n].caption));
        toolbarToggles_[size_t(n)]->setStatusTip(text(kToolbars[n].hint));
    }
    page_->retranslate();
    richEditor_->retranslate();
    // Recomputes the Reopen, access and modified texts, which are set outside the action table.
    rebuildReopenMenu();
    setAccessPanel();
    showModified();
}

// ---- Toolbars and their layout

void TTestMenu::defaultToolbarLayout() {
    // Gives each bar (column within its row, row number) from kDefaultRows, which lists all 15
    // bars. Toolbar 12, for example, gets (3, 0).
    std::array<QPoint, kToolbarCount> positions{};
    for (size_t row = 0; row < kDefaultRows.size(); ++row) {
        int left = 0;
        for (int n : kDefaultRows[row]) positions[size_t(n - 1)] = QPoint(left++, int(row));
    }
    placeToolbars(positions);
    // Every bar starts shown except the Help bar, number 15.
    for (int n = 1; n <= kToolbarCount; ++n) toolbarToggles_[size_t(n - 1)]->setChecked(n != 15);
    controlBarVisible_ = true;
    statusBar()->show();
    applyBarVisibility();
}

void TTestMenu::placeToolbars(const std::array<QPoint, kToolbarCount>& positions) {
    // Toolbars sharing a top make a row, ordered by their left; rows from the top.
    std::map<int, std::vector<std::pair<int, int>>> rows;
    for (int n = 0; n < kToolbarCount; ++n)
        rows[positions[size_t(n)].y()].emplace_back(positions[size_t(n)].x(), n);
    // Clears every bar and break first, so re-placing builds fresh rows instead of adding to the
    // old ones. removeToolBar also hides the bar, which is why both callers run applyBarVisibility
    // afterwards.
    for (QToolBar* bar : toolbars_) {
        removeToolBarBreak(bar);
        removeToolBar(bar);
    }
    bool first = true;
    for (auto& [top, row] : rows) {
        std::sort(row.begin(), row.end());
        // A break starts a new row before every row but the first.
        if (!first)
            addToolBarBreak(Qt::TopToolBarArea);
        first = false;
        for (const auto& [left, n] : row) addToolBar(Qt::TopToolBarArea, toolbars_[size_t(n)]);
    }
}

void TTestMenu::applyBarVisibility() {
    // A bar is shown only when both the master switch and its own toggle are on.
    for (int n = 0; n < kToolbarCount; ++n)
        toolbars_[size_t(n)]->setVisible(controlBarVisible_ &&
                                         toolbarToggles_[size_t(n)]->isChecked());
    a_->ShowToolbarsAction->setChecked(controlBarVisible_);
}

// Any read error is swallowed and treated like an absent layout, giving the built-in one. Stored
// positions may be pixels; placeToolbars only uses their order.
void TTestMenu::readToolbarLayout() {
    std::optional<config::EditorLayout> layout;
    try {
        layout = config::readEditorLayout();
    } catch (const Error&) {
    }
    if (!layout) {
        defaultToolbarLayout();
        return;
    }
    std::array<QPoint, kToolbarCount> positions{};
    for (int n = 0; n < kToolbarCount; ++n) {
        const auto& t = layout->toolbars[size_t(n)];
        positions[size_t(n)] = QPoint(t.left, t.top);
        toolbarToggles_[size_t(n)]->setChecked(t.visible);
    }
    // Kept so that toolbarPosition can return it for bars that are never shown this session.
    storedPositions_ = positions;
    placeToolbars(positions);
    controlBarVisible_ = layout->toolbarsVisible;
    statusBar()->setVisible(layout->statusBarVisible);
    a_->StatusBarAction->setChecked(layout->statusBarVisible);
    applyBarVisibility();
}

// A geometry at (0, 0) is taken to mean the bar was never laid out. For such a bar in a default
// row with one laid-out bar, it sorts last in that row. With toolbar 15 hidden and toolbar 1 at
// (0, 30), the result is (100014, 30).
QPoint TTestMenu::toolbarPosition(int n) const {
    // A toolbar that has been laid out has its place below the menu bar; one that never
    // was (hidden all along) keeps the place it was given: the stored one, or the end of
    // its row in the built-in layout.
    const QRect g = toolbars_[size_t(n)]->geometry();
    if (g.topLeft() != QPoint(0, 0))
        return g.topLeft();
    if (storedPositions_)
        return (*storedPositions_)[size_t(n)];
    for (size_t row = 0; row < kDefaultRows.size(); ++row) {
        const auto& bars = kDefaultRows[row];
        if (std::find(bars.begin(), bars.end(), n + 1) == bars.end())
            continue;
        for (int other : bars) {
            const QRect o = toolbars_[size_t(other - 1)]->geometry();
            if (o.topLeft() != QPoint(0, 0))
                return QPoint(kPastTheRow + n, o.top());
        }
        // No bar of its row has been laid out, so it goes below every real row, in its built-in
        // row order.
        return QPoint(n, kPastTheRow + int(row));
    }
    return QPoint(n, kPastTheRow);
}

// Stores each bar's toggle and its position as toolbarPosition gives it, plus the master and
// status bar switches.
void TTestMenu::writeToolbarLayout() {
    config::EditorLayout layout;
    for (int n = 0; n < kToolbarCount; ++n) {
        auto& t = layout.toolbars[size_t(n)];
        t.visible = toolbarToggles_[size_t(n)]->isChecked();
        const QPoint p = toolbarPosition(n);
        t.left = p.x();
        t.top = p.y();
    }
    layout.toolbarsVisible = controlBarVisible_;
    layout.statusBarVisible = !statusBar()->isHidden();
    try {
        config::writeEditorLayout(layout);
    } catch (const Error& e) {
        // The layout is a convenience: the next start uses the built-in one.
        qWarning("The toolbar layout cannot be written: %s", qUtf8Printable(e.message()));
    }
}

bool TTestMenu::statusBarShown() const {
    return !statusBar()->isHidden();
}

// Overrides QMainWindow's context menu over the bars. It shows the same toggle actions as the
// Toolbars menu, so both stay in step.
QMenu* TTestMenu::createPopupMenu() {
    auto* menu = new QMenu(this);
    for (QAction* toggle : toolbarToggles_) menu->addAction(toggle);
    menu->addSeparator();
    menu->addAction(a_->ShowToolbarsAction);
    return menu;
}

// ---- Recent files

void TTestMenu::rebuildReopenMenu() {
    // Entries are numbered from 1 with an & mnemonic. Each captures its path by value and checks
    // the guards and lock when clicked, not when built.
    ReopenMenu->clear();
    for (int i = 0; i < recent_.size(); ++i) {
        const QString path = recent_.at(i);
        QAction* act = ReopenMenu->addAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(path)));
        act->setObjectName(QStringLiteral("RecentFile%1").arg(i));
        connect(act, &QAction::triggered, this, [this, path] {
            if (!state_.anyGuard() && !locked_)
                openTestDB(path);
        });
    }
    ReopenMenu->addSeparator();
    ReopenMenu->addAction(a_->ClearRecentAction);
    ReopenMenu->addAction(a_->RemoveObsoleteAction);
    // Clear and Remove obsolete are enabled only while the list has entries.
    a_->ClearRecentAction->setEnabled(!recent_.isEmpty());
    a_->RemoveObsoleteAction->setEnabled(!recent_.isEmpty());
}

void TTestMenu::addRecentFile(const QString& path) {
    // Reads the stored list again rather than starting from recent_, then writes and redisplays
    // it.
    recent_ = withRecentFile(readRecentFiles(), path);
    writeRecentFiles(recent_);
    rebuildReopenMenu();
}

void TTestMenu::clearRecentFiles() {
    recent_.clear();
    writeRecentFiles(recent_);
    rebuildReopenMenu();
}

void TTestMenu::removeObsoleteRecentFiles() {
    recent_ = withoutObsolete(readRecentFiles());
    writeRecentFiles(recent_);
    rebuildReopenMenu();
}

// ---- Status bar, caption, enabling

void TTestMenu::setAccessPanel() {
    // Preparing takes precedence over everything. With no test open the panel is empty; otherwise
    // it shows full access or read-only.
    if (preparing_) {
        panels_[3]->setText(text(ids::editor::Preparing));
    } else if (!state_.databaseOpen) {
        panels_[3]->clear();
    } else {
        panels_[3]->setText(
            text(state_.fullAccess ? ids::editor::FullAccess : ids::editor::ReadOnly));
    }
}

void TTestMenu::showPreparing(bool on) {
    preparing_ = on;
    // Override cursors stack in Qt, so each showPreparing(true) needs a matching
    // showPreparing(false).
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    setAccessPanel();
    // repaint paints at once rather than at the next event-loop pass, so the text appears before
    // work that blocks the loop.
    panels_[3]->repaint();
}

void TTestMenu::updateRecordPosition() {
    if (!state_.databaseOpen) {
        panels_[1]->clear();
        return;
    }
    panels_[1]->setText(
        QStringLiteral("%1: %2").arg(state_.currentRecord).arg(state_.recordCount()));
    {
        // Blocking signals keeps this display update from firing the spin box's change signals.
        // The clamp keeps it inside the box's range.
        QSignalBlocker block(QuestionNumberEdit);
        QuestionNumberEdit->setValue(std::clamp(state_.currentRecord, 1, 65535));
    }
    updateNavigation();
}

void TTestMenu::showContainerName(const QString& name) {
    panels_[4]->setText(name);
}

// The two flags work as a table. Question change alone marks the question. Question change at
// database level moves the mark to the database. Neither clears the question mark only. Database
// level alone clears both marks.
void TTestMenu::testDBModified(bool questionChange, bool databaseLevel) {
    const bool before[2] = {state_.questionModified, state_.databaseModified};
    if (questionChange && !databaseLevel) {
        state_.questionModified = true;
    } else if (questionChange && databaseLevel) {
        state_.questionModified = false;
        state_.databaseModified = true;
    } else if (!questionChange && !databaseLevel) {
        state_.questionModified = false;
    } else {
        state_.questionModified = false;
        state_.databaseModified = false;
    }
    // Each question change leaves the recovery copy behind. When both marks go from set to clear,
    // the copy is deleted.
    if (questionChange)
        ++changeCount_;  // the recovery copy is behind
    else if (!state_.questionModified && !state_.databaseModified && (before[0] || before[1]) &&
             recovery_)
        recovery_->remove();  // saved, reloaded or given up: nothing left to recover
    showModified();
}

// Sets both marks directly, without counting changes or touching the recovery copy.
void TTestMenu::setModifiedFlags(bool questionModified, bool databaseModified) {
    state_.questionModified = questionModified;
    state_.databaseModified = databaseModified;
    showModified();
}

void TTestMenu::showModified() {
    panels_[2]->setText(state_.questionModified || state_.databaseModified
                            ? text(ids::editor::Modified)
                            : QString());
}

// Prefers the test's subject. Otherwise a test in the program folder shows its bare file name
// (folders compared case-insensitively), and any other shows its full native path, as in "Quilvex
// System: Editor - {x.db}".
void TTestMenu::updateCaption() {
    if (!state_.databaseOpen) {
        setWindowTitle(kCaption);
        return;
    }
    const QString subject = state_.db.header.subject;
    if (!subject.isEmpty()) {
        setWindowTitle(kCaption + QStringLiteral(" - ") + subject);
        return;
    }
    const QFileInfo fi(state_.databasePath);
    const bool inProgramFolder =
        QDir(fi.absolutePath())
            .absolutePath()
            .compare(QDir(programFolder_).absolutePath(), Qt::CaseInsensitive) == 0;
    const QString name =
        inProgramFolder ? fi.fileName() : QDir::toNativeSeparators(state_.databasePath);
    setWindowTitle(kCaption + QStringLiteral(" - {") + name + QStringLiteral("}"));
}

QString TTestMenu::displayName() const {
    const QString subject = state_.db.header.subject;
    return subject.isEmpty() ? text(ids::editor::Untitled) : subject;
}

// fullAccess false leaves the file commands and page editing as they are. The access panel is
// refreshed only when enabling, and navigation is always recomputed.
void TTestMenu::enableEditing(bool fullAccess, bool enable) {
    if (fullAccess) {
        Actions& a = *a_;
        for (QAction* act : {a.ReloadDBAction, a.SaveDBAction, a.SaveAndExitAction,
                             a.SaveAsDBAction, a.ImportDBAction, a.MakeDBDefDBAction,
                             a.ChangePasswordAction, a.LockDBAction, a.TestPropertiesAction})
            act->setEnabled(enable);
        page_->setEditingEnabled(enable);
        positioning_->setAvailable(enable);
    }
    if (enable)
        setAccessPanel();
    updateNavigation();
}

// Every command here needs an open, unlocked test.
void TTestMenu::updateNavigation() {
    Actions& a = *a_;
    const bool open = state_.databaseOpen && !locked_;
    const bool editing = open && state_.fullAccess;
    // Reading a read-only test moves through the records that exist; editing may go
    // one past the last, which appends a question.
    const bool complete =
        editing ? page_->isQuestionComplete() : state_.currentRecord < state_.recordCount();
    // A read-only test at record 5 of 5 gets no Next. When editing, Next depends only on the page
    // saying the question is complete.
    a.NextQuestionAction->setEnabled(open && complete);
    // Prior needs a record before the current one, so it is off at record 1.
    a.PriorQuestionAction->setEnabled(open && state_.currentRecord > 1);
    a.GoToAction->setEnabled(open);
    a.GotoRecordNoAction->setEnabled(open);
    QuestionNumberEdit->setEnabled(open);
    a.PreviewQuestionAction->setEnabled(open);
    a.PreviewTestAction->setEnabled(open);
}

// ---- Messages

QMessageBox::StandardButton TTestMenu::ask(QMessageBox::Icon icon, const QString& message,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton) {
    // A host hook answers instead of a dialog. The splash is hidden so it cannot cover the box,
    // and the box has no parent while this window is hidden, for example while locked.
    if (hooks_.ask)
        return hooks_.ask(icon, message, buttons, defaultButton);
    if (splash_)
        splash_->hide();
    QMessageBox box(icon, kCaption, message, buttons, isVisible() ? this : nullptr);
    box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

void TTestMenu::tell(QMessageBox::Icon icon, const QString& message) {
    if (hooks_.tell) {
        hooks_.tell(icon, message);
        return;
    }
    if (splash_)
        splash_->hide();
    QMessageBox box(icon, kCaption, message, QMessageBox::Ok, isVisible() ? this : nullptr);
    box.exec();
}

QString TTestMenu::text(TextId id) const {
    return lang_.langText(id);
}

QString TTestMenu::errorText(const Error& e) const {
    // Errors with a text id get the localised text filled with their arguments; others show their
    // raw message.
    return e.textId() ? formatText(text(e.textId()), e.args()) : e.message();
}

// ---- Full screen, keys, lock, help

void TTestMenu::toggleFullScreen() {
    // Positioning mode is suspended while the window changes its frame.
    const bool positioning = positioning_->isOn();
    positioning_->setOn(false);
    const bool statusShown = !statusBar()->isHidden();
    statusBar()->hide();
    fullScreen_ = !fullScreen_;
    a_->FullScreenModeAction->setChecked(fullScreen_);
    if (fullScreen_)
        showFullScreen();
    else
        showNormal();
    statusBar()->setVisible(statusShown);
    positioning_->setOn(positioning);
}

void TTestMenu::keyPressEvent(QKeyEvent* event) {
    // Escape only leaves full screen. Otherwise positioning mode sees the key first, and only
    // unhandled keys reach QMainWindow.
    if (event->key() == Qt::Key_Escape && fullScreen_) {
        toggleFullScreen();
        return;
    }
    if (positioning_->handleKey(event))
        return;
    QMainWindow::keyPressEvent(event);
}

// Only an open, fully accessible, unguarded test can be locked, and only once. The window is
// hidden and its file commands disabled. An unlock is then requested from the tray icon or from a
// small always-on-top window.
void TTestMenu::lock() {
    if (!state_.databaseOpen || !state_.fullAccess || state_.anyGuard() || locked_)
        return;
    locked_ = true;
    hide();
    enableEditing(true, false);
    const auto unlockAsk = [this] {
        std::optional<QString> entered;
        if (hooks_.askPassword) {
            entered = hooks_.askPassword();
        } else {
            // The password window is created on first use and kept for later locks.
            if (!passMenu_)
                passMenu_ = std::make_unique<TPassMenu>();
            passMenu_->setTexts(textSource_);
            entered = passMenu_->ask();
        }
        if (entered)
            unlock(*entered);
    };
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = std::make_unique<QSystemTrayIcon>(windowIcon());
        tray_->setObjectName(QStringLiteral("EditorTrayIcon"));
        tray_->setToolTip(kCaption);
        // Any activation of the icon, whatever its reason, asks for the password.
        connect(tray_.get(), &QSystemTrayIcon::activated, this,
                [unlockAsk](QSystemTrayIcon::ActivationReason) { unlockAsk(); });
        tray_->show();
    } else {
        // No tray on this desktop: a small window stands in for the icon.
        lockWindow_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        lockWindow_->setObjectName(QStringLiteral("EditorLockWindow"));
        lockWindow_->setWindowTitle(kCaption);
        lockWindow_->setWindowIcon(windowIcon());
        auto* layout = new QVBoxLayout(lockWindow_.get());
        auto* button = new QPushButton(text(ids::editor::Unlock), lockWindow_.get());
        button->setObjectName(QStringLiteral("UnlockButton"));
        button->setIcon(windowIcon());
        layout->addWidget(button);
        connect(button, &QPushButton::clicked, this, unlockAsk);
        lockWindow_->setMinimumWidth(280);
        lockWindow_->adjustSize();
        centerOnScreen(lockWindow_.get());
        // With a password hook the lock window is built but not shown.
        if (!hooks_.askPassword)
            lockWindow_->show();
    }
}

// The entered text must equal the test's password exactly. Editing comes back only as far as the
// test's access allows.
bool TTestMenu::unlock(const QString& entered) {
    if (!locked_ || entered != state_.password)
        return false;
    locked_ = false;
    enableEditing(state_.fullAccess, true);
    tray_.reset();
    if (lockWindow_) {
        lockWindow_->hide();
        // Deleted later rather than at once, because unlock may be running inside the clicked
        // signal of this window's own button.
        lockWindow_.release()->deleteLater();
    }
    show();
    activateWindow();
    updateNavigation();
    return true;
}

void TTestMenu::openHelp(const QString& topic) {
    if (hooks_.openHelp)
        hooks_.openHelp(topic);
    else
        helpDesk_->open(topic);
}

// Created once and reused, with its texts refreshed before each showing.
void TTestMenu::about() {
    if (!helpMenu_)
        helpMenu_ = std::make_unique<THelpMenu>(this);
    helpMenu_->setTexts(textSource_, QStringLiteral("Editor"));
    helpMenu_->exec();
}

// A host hook ends the program if set; otherwise the application's event loop exits with code 0.
void TTestMenu::endProgram() {
    if (hooks_.endProgram)
        hooks_.endProgram();
    else
        QCoreApplication::exit(0);
}

}  // namespace qx::editor
