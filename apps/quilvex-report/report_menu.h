#pragma once
// TMemoMenu: the Report's main window. It opens one results database at a time and
// shows its results in the upper grid and the answer log of the result clicked in the
// lower one; from here results are created, opened, saved, imported, edited, sorted,
// filtered, exported and printed.

#include "apps/quilvex-report/results_document.h"
#include "widgets/dialogs/message_sink.h"
#include "widgets/dialogs/text_source.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QHeaderView;
class QLabel;
class QMenu;
class QSplitter;
class QTableView;
class QToolBar;

namespace qx {
class TLangManager;
class TPassMenu;
class THelpDesk;
class THelpMenu;
}  // namespace qx

namespace qx::report {

class AnswersModel;
class ResultsModel;
class TExportMenu;
class TFilterDialogMenu;
class TReportMenu;
class TReportLayoutEditor;
class EditTracker;

// What the window asks the user through modal boxes and file dialogs; tests replace them.
struct ReportHooks {
    MessageSink messages;
    std::function<std::optional<QString>()> askPassword;
    // An existing file to open (`mustExist`), or a new one; "" for Cancel.
    std::function<QString(const QString& title, const QString& filter, bool mustExist)> openFile;
    std::function<QString(const QString& title, const QString& filter)> saveFile;
    // A question with these buttons; the button pressed.
    std::function<QMessageBox::StandardButton(const QString& text, QMessageBox::Icon icon,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton)>
        ask;
    std::function<std::optional<QString>()> changePassword;
    std::function<void(const QString& topic)> openHelp;
    // A web page of the Help menu (the default browser).
    std::function<void(const QUrl& url)> openUrl;
    // A popup menu (the grids' column menu): run it; tests trigger its actions instead.
    std::function<void(QMenu& menu)> runMenu;
};

class TMemoMenu : public QMainWindow {
    Q_OBJECT
public:
    TMemoMenu(TLangManager& lang, ReportHooks hooks = {}, QWidget* parent = nullptr);
    ~TMemoMenu() override;

    // The start: the settings, the language and the texts, the window's placement, and
    // the database (`commandLinePath`, else the configured one with its password).
    // False when the program must end (the settings cannot be had).
    bool start(const QString& commandLinePath);

    // Opens `path`, trying `candidate` (then the empty password, then the prompt).
    // False when it did not open; the database open before stays.
    bool openDatabase(const QString& path, const QString& candidate);

    // The commands.
    void newDatabase();
    void open();
    bool save();
    bool saveAs();
    void makeDefault();
    void importDatabase();
    void exportResults();
    void filterDialog();
    void insertRecord();
    void deleteRecord();
    void editRecord();
    void postEdit();
    void cancelEdit();
    void refreshData();
    void deleteAll();
    void changePassword();
    void moveTo(int shownRow);
    void preview();
    void print();
    // Edit Report: the layout editor of the printed report.
    void editReport();

    // Sets `text` as the filter; false (and a message) when it is not one.
    bool applyFilter(const QString& text);
    // A click on the title of results column `column`.
    void sortByColumn(int column);
    // A click on a result: its answer log in the lower grid.
    void showAnswers(int shownRow);

    bool isOpen() const { return open_; }
    bool isModified() const { return modified_; }
    ResultsDocument& document() { return doc_; }
    ResultsModel* resultsModel() const { return results_; }
    AnswersModel* answersModel() const { return answers_; }
    QTableView* resultsGrid() const { return ReportDBGrid; }
    QTableView* answersGrid() const { return AnswersDBGrid; }
    TFilterDialogMenu* filterDialogMenu();
    TExportMenu* exportMenu();
    TReportMenu* previewWindow();
    // Made at the first use; it holds the template the report is printed by.
    TReportLayoutEditor* layoutEditor();
    THelpDesk* helpDesk() const { return helpDesk_; }
    QAction* action(const char* objectName) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString text(TextId id) const;
    void message(MessageKind kind, const QString& text) const;
    QString problemWith(const QString& path, const Error& e) const;
    void setTexts();
    void makeActions();
    void updateActions();
    void setOpen(bool open);
    void setModified(bool modified);
    void updateCaption();
    // Asks 50007 when modified: false when the user cancels (or the save failed).
    bool askSaveChanges();
    void addRecent(const QString& path);
    void fillRecentMenu();
    void readPlacement();
    void writePlacement();
    void afterTableChanged();
    void columnMenu(QHeaderView* header, const QPoint& at);
    void readHomePages();
    std::optional<QString> askPassword();

    TLangManager& lang_;
    TextSource textSource_;
    ReportHooks hooks_;
    ResultsDocument doc_;
    bool open_ = false;
    bool modified_ = false;
    QString filterText_;
    QString programFolder_;
    bool resultColumnsRestored_ = false;
    bool answerColumnsRestored_ = false;
    QUrl quilvexHomePage_;
    QUrl norvaleHomePage_;

    ResultsModel* results_;
    AnswersModel* answers_;
    EditTracker* editTracker_;
    QSplitter* Splitter;
    QWidget* EmptyArea;
    QTableView* ReportDBGrid;
    QTableView* AnswersDBGrid;
    QLabel* HintPanel;
    QLabel* ModifiedPanel;
    QLabel* ThirdPanel;
    QMenu* FileMenu;
    QMenu* EditMenu;
    QMenu* NavigationMenu;
    QMenu* ViewMenu;
    QMenu* ReportMenu;
    QMenu* HelpMenu;
    QMenu* ReopenMenu;
    QMenu* ToolbarsMenu;
    std::vector<QToolBar*> toolbars_;

    std::unique_ptr<TFilterDialogMenu> filterDialog_;
    std::unique_ptr<TExportMenu> exportDialog_;
    std::unique_ptr<TReportMenu> preview_;
    std::unique_ptr<TReportLayoutEditor> layoutEditor_;
    std::unique_ptr<TPassMenu> passMenu_;
    std::unique_ptr<THelpMenu> about_;
    THelpDesk* helpDesk_;
};

}  // namespace qx::report
