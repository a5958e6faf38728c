#pragma once
// TTestMenu: the Editor's main window. One test database is open at a time and one of
// its questions is shown on the question page; the window owns the test's state and
// its life: start, New, Open, Reopen, Reload, Save, Save As, Import, Make Default,
// Properties, Lock, Change Password, Exit, Save and Exit, navigation between questions,
// the status bar, the fifteen toolbars and their layout in the user store, full-screen
// mode, help and about, the recovery copy and the preview in the Test program.

#include "apps/quilvex-editor/editor_state.h"
#include "core/l10n/localization.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QSpinBox;
class QSystemTrayIcon;
class QTemporaryDir;
class QToolBar;

namespace qx {
class THelpDesk;
class THelpMenu;
class TPassMenu;
}  // namespace qx

namespace qx::editor {

class PositioningMode;
class QuestionPage;
class TRichEditMenu;
class RecoveryCopy;
class TTestPropertiesDialog;
struct LeftCopy;

enum class FileDialogKind { Open, New, SaveAs, Import };

// What the window asks of the person in front of it and of the desktop; tests replace
// each piece so that no modal dialog blocks them. Empty members take the program's own.
struct EditorHooks {
    std::function<QMessageBox::StandardButton(QMessageBox::Icon, const QString& text,
                                              QMessageBox::StandardButtons,
                                              QMessageBox::StandardButton defaultButton)>
        ask;
    std::function<void(QMessageBox::Icon, const QString& text)> tell;
    // A file name from the open or save dialog; "" for Cancel.
    std::function<QString(FileDialogKind kind, const QString& current)> chooseFile;
    // The password dialog: the typed text, or nullopt for Cancel.
    std::function<std::optional<QString>()> askPassword;
    // The change-password dialog: the new password, or nullopt for Cancel.
    std::function<std::optional<QString>()> askNewPassword;
    // Runs the loaded properties dialog; true when it closed with OK.
    std::function<bool(TTestPropertiesDialog& dialog)> runProperties;
    // The go-to dialog: the number, or nullopt for Cancel.
    std::function<std::optional<int>(int current)> askQuestionNumber;
    // Help topics ("/editor/QXE_Main.htm") and web pages.
    std::function<void(const QString& topic)> openHelp;
    std::function<void(const QUrl& url)> openUrl;
    // Starts the Test program for a preview; false when it could not be started (the
    // reason in *error). Null: a process the window owns.
    std::function<bool(const QString& program, const QStringList& arguments,
                       const QByteArray& input, QString* error)>
        startPreview;
    // The program must end (a failure at start or Save and Exit). Null: quit the
    // application.
    std::function<void()> endProgram;
    // Where the programs are (the Test for the preview, help/); empty: this program's.
    QString programFolder;
    // How often the recovery copy is brought up to date.
    int recoveryIntervalMs = 20000;
};

class TTestMenu : public QMainWindow, public EditorHost {
    Q_OBJECT
public:
    static constexpr int kToolbarCount = 15;

    // `commandLineTest`: a test named on the command line, opened instead of the
    // configured one (and then without the configured password).
    TTestMenu(TLangManager& lang, EditorHooks hooks = {}, QString commandLineTest = {},
              QWidget* parent = nullptr);
    ~TTestMenu() override;

    // Reads the machine's product key (the default test and its password). False when
    // the program must end; the reason has been shown.
    bool prepare();
    // What the first show does: the texts, the toolbar layout, the default test (or the
    // one from the command line), and the offer of a recovery copy left by an Editor
    // that did not end normally.
    void openAtStart();
    // The logo screen of the start: it gives way to the first message or question, which
    // it would otherwise cover.
    void setSplash(QWidget* splash) { splash_ = splash; }

    // ---- EditorHost
    void testDBModified(bool questionChange, bool databaseLevel) override;
    bool saveTestDB() override;
    void updateRecordPosition() override;
    void showContainerName(const QString& name) override;
    void databaseVanished() override;
    QMessageBox::StandardButton ask(QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton) override;
    void tell(QMessageBox::Icon icon, const QString& text) override;
    QString text(TextId id) const override;

    // ---- The commands (the actions call these; tests call them directly)
    void createNew(const QString& chosenPath);
    void openTestDB(const QString& path);
    void save();
    void saveAs(const QString& chosenPath);
    void reload();
    void importFrom(const QString& path);
    void makeDefault();
    void properties();
    void changePassword();
    void lock();
    // A click on the tray icon answered with `entered`; true when it unlocked.
    bool unlock(const QString& entered);
    bool locked() const { return locked_; }
    void saveAndExit();
    void nextQuestion();
    void priorQuestion();
    void goToQuestion(int number);
    void toggleFullScreen();
    void previewTest();
    void previewQuestion();
    void clearRecentFiles();
    void removeObsoleteRecentFiles();
    // Brings the recovery copy up to date when the test changed since it was written.
    void writeRecoveryCopy();

    // `EnableEditing`: with full access, every editing command and control on or off
    // together; with `enable`, the access text in the status bar.
    void enableEditing(bool fullAccess, bool enable);
    void updateCaption();

    // ---- For tests
    EditorState& state() { return state_; }
    QuestionPage* page() const { return page_; }
    PositioningMode* positioning() const { return positioning_; }
    TRichEditMenu* richEditor() const { return richEditor_; }
    QToolBar* toolbar(int number) const { return toolbars_[size_t(number - 1)]; }
    QAction* toolbarToggle(int number) const { return toolbarToggles_[size_t(number - 1)]; }
    QLabel* statusPanel(int n) const { return panels_[size_t(n)]; }
    QMenu* reopenMenu() const { return ReopenMenu; }
    QStringList recentFiles() const { return recent_; }
    QAction* findAction(const QString& objectName) const;
    QSpinBox* questionNumberField() const { return QuestionNumberEdit; }
    QString recoveryCopyPath() const;
    bool controlBarVisible() const { return controlBarVisible_; }
    bool statusBarShown() const;
    // The layout as it would be written at close.
    void writeToolbarLayout();
    void readToolbarLayout();
    // The preview's copy of the test as it is now (with the shown question).
    TestDatabase previewCopy(bool wholeTest) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QMenu* createPopupMenu() override;

private:
    struct Actions;

    void createActions();
    void createMenus();
    void createToolbars();
    void createStatusBar();
    void applyTexts();
    void defaultToolbarLayout();
    void placeToolbars(const std::array<QPoint, kToolbarCount>& positions);
    void applyBarVisibility();
    // Where toolbar n (0-based) is, for the layout in the user store.
    QPoint toolbarPosition(int n) const;
    void rebuildReopenMenu();
    void addRecentFile(const QString& path);
    void updateNavigation();
    void setAccessPanel();
    void showPreparing(bool on);
    QString displayName() const;
    QString errorText(const Error& e) const;
    QString chooseFile(FileDialogKind kind);
    std::optional<QString> runPasswordProcedure(const QString& path, const QString& first);
    // The read-only check of a file about to be opened: true for full access.
    bool askAccess(const QString& path);
    // Closes the open test: the page emptied, no database, flags cleared.
    void closeDatabase();
    // Reads the file at state.databasePath into the state. False when it could not be
    // read (the reason and 48021 have been shown).
    bool readDatabase(const QString& keyword);
    // The save question before leaving the open test: false when the author cancelled.
    bool askToSaveChanges();
    // Posts the shown question and writes the test: false when the author cancelled or
    // the file could not be written (the reason has been shown).
    bool postAndSave();
    void writeDescriptionFile();
    // Puts the two flags back as they were (and the "Modified" panel with them).
    void setModifiedFlags(bool questionModified, bool databaseModified);
    void showModified();
    bool canRunCommand() const;
    void offerLeftCopies();
    void endProgram();
    void openHelp(const QString& topic);
    void about();
    void showWindowAfterUnlock();
    void previewWith(TestDatabase copy);
    // Positioning mode: its action on the View menu and the Editor Modes toolbar.
    void createPositioningMode();

    TLangManager& lang_;
    TextSource textSource_;
    EditorHooks hooks_;
    QString commandLineTest_;
    QString programFolder_;
    EditorState state_;
    QuestionPage* page_ = nullptr;
    PositioningMode* positioning_ = nullptr;
    TRichEditMenu* richEditor_ = nullptr;  // the rich text editor window
    std::unique_ptr<Actions> a_;
    std::array<QToolBar*, kToolbarCount> toolbars_{};
    std::array<QAction*, kToolbarCount> toolbarToggles_{};
    std::array<QLabel*, 6> panels_{};
    QMenu* FileMenu = nullptr;
    QMenu* EditMenu = nullptr;
    QMenu* NavigationMenu = nullptr;
    QMenu* ViewMenu = nullptr;
    QMenu* ToolbarsMenu = nullptr;
    QMenu* HelpMenu = nullptr;
    QMenu* ReopenMenu = nullptr;
    QSpinBox* QuestionNumberEdit = nullptr;
    QStringList recent_;
    bool controlBarVisible_ = true;
    // The toolbar positions read from the user store (none: the built-in layout).
    std::optional<std::array<QPoint, kToolbarCount>> storedPositions_;
    bool locked_ = false;
    bool preparing_ = false;
    bool fullScreen_ = false;
    QString configuredPassword_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QWidget> lockWindow_;  // where there is no tray: a small window to unlock
    QPointer<QWidget> splash_;
    std::unique_ptr<TPassMenu> passMenu_;
    std::unique_ptr<THelpMenu> helpMenu_;
    THelpDesk* helpDesk_ = nullptr;
    std::unique_ptr<RecoveryCopy> recovery_;
    QTimer recoveryTimer_;
    quint64 changeCount_ = 0;       // counts the calls of testDBModified that changed something
    quint64 recoveryWritten_ = 0;   // changeCount_ when the copy was last written
    bool saveFailed_ = false;       // the last saveTestDB() failed
    bool recoveryFailing_ = false;  // the recovery copy could not be written
    std::vector<std::shared_ptr<QTemporaryDir>> previewFolders_;
};

}  // namespace qx::editor
