#pragma once
// TMonitorForm: the Monitor's window. It shows the sessions of the remote Test programs
// (the connected list, live from the service), the disconnection queue and the blocked
// list with the controls that fill them, the details of one client, and it closes the
// server: with clients still connected it asks first and, if told to wait, queues
// everyone and closes 1500 ms after the last connection's service object is gone.
//
// Threads: the window, its lists and timers belong to the thread that made it. The
// service tells it of changes through ServiceEvents, whose signals arrive here queued;
// the window reads and edits the operator lists through their own lock. The window
// must be created before the service serves and destroyed after it stops serving.
//
// Kept in the user's `Monitor\Settings` when the window closes: the blocked list and
// the widths of the connected list's columns (OperatorLists owns the key).

#include "apps/quilvex-monitor/service/quilvex_service.h"
#include "apps/quilvex-monitor/window/connected_clients_model.h"
#include "apps/quilvex-monitor/window/service_events.h"
#include "widgets/dialogs/text_source.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QSystemTrayIcon;
class QTabWidget;
class QTableView;
class QToolButton;
class QTreeWidget;

namespace qx {
class THelpDesk;
}

namespace qx::monitor {

class ButtonEdit;
class TDetailedInfoDialog;

class TMonitorForm : public QWidget {
    Q_OBJECT
public:
    using Which = OperatorLists::Which;
    // Asks the closing question; returns Yes, No or Cancel.
    using Question = std::function<QMessageBox::StandardButton(const QString& text)>;
    // Lets the operator choose a computer among `known`, starting from `current`;
    // nullopt when cancelled.
    using ComputerChooser =
        std::function<std::optional<QString>(const QStringList& known, const QString& current)>;

    static constexpr int kClientsGridTickMs = 1000;
    static constexpr int kCloseServerDelayMs = 1500;

    // Shows `service`'s sessions and lists; the texts are the Monitor's (its language
    // manager on this thread). Loads the column widths stored with the blocked list.
    TMonitorForm(QuilvexService& service, TextSource texts, QWidget* parent = nullptr);
    ~TMonitorForm() override;

    // Tests put their answers in place of the dialogs.
    void setQuestion(Question question) { question_ = std::move(question); }
    void setComputerChooser(ComputerChooser chooser) { chooser_ = std::move(chooser); }
    void setCloseServerDelay(int ms) { CloseServerTimer.setInterval(ms); }
    // Asks the minutes of extra time (the prompt names the testee); nullopt when
    // cancelled. Tells the operator why extra time was not given.
    using ExtraTimeAsker = std::function<std::optional<int>(const QString& prompt)>;
    using Notice = std::function<void(const QString& text)>;
    void setExtraTimeAsker(ExtraTimeAsker asker) { extraTimeAsker_ = std::move(asker); }
    void setNotice(Notice notice) { notice_ = std::move(notice); }

    ConnectedClientsModel* model() const { return model_; }
    TDetailedInfoDialog* detailsDialog() const { return details_; }
    QTableView* connectedList() const { return ConnectedList; }
    // The results recorded since the window opened, newest last: they stay when their
    // workstation disconnects.
    QTreeWidget* finishedList() const { return FinishedList; }
    QTabWidget* clientTabs() const { return ClientTabs; }
    QSystemTrayIcon* trayIcon() const { return tray_; }
    bool isClosingServer() const { return closing_; }
    // Whether the window has closed for good (its settings are saved).
    bool isFinished() const { return finished_; }

    // The computer names of the selected rows, or of every row, put into a list.
    void addClientsTo(Which list, bool selectedOnly);
    // The entries selected in a list, or all of them, taken out (each logged).
    void removeFrom(Which list, bool selectedOnly);
    // Opens the details of a row of the connected list.
    void showDetails(int row);
    // The operator's pause of the selected testees, or of all; the end of it likewise.
    void pauseClients(bool paused, bool selectedOnly);
    // Asks for minutes of extra time for the testee of the current row and gives them.
    void giveExtraTime();
    // The column widths of the connected list, in pixels.
    QList<int32_t> columnWidths() const;
    // Opens the Monitor's help in the suite's help window (F1 in any of its windows).
    void openHelp();

public slots:
    // Shows the window (restored, raised, active): a second start of the Monitor, the
    // tray's Open.
    void bringToFront();
    // Closes without the question (a stop signal): settings saved, serverClosed().
    void closeWithoutQuestion();

signals:
    // The window has closed for good: the program ends the server.
    void serverClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildLayout();
    void buildTray();
    void setTexts();
    void loadColumnWidths();
    void refreshList(Which list);
    void instancesChanged();
    void finish();
    // A session's row as the service reported it, before the connected list takes it:
    // a test that has just ended joins the finished list; open details follow it.
    void sessionChanging(const SessionRow& session);
    void sessionRemoved(int number);
    void addFinished(const SessionRow& session);
    void updateTabTitles();
    // The columns in the order a teacher reads them: the names first, then the progress.
    void orderColumns();
    int runningTests() const;

    // The three edits of one list.
    void submitComputerName(Which list, ButtonEdit* edit);
    void browseComputerName(Which list, ButtonEdit* edit);
    void submitIpAddress(Which list, ButtonEdit* edit);
    void submitUserName(Which list, ButtonEdit* edit);
    QStringList knownComputerNames() const;
    // Adds an entry; a log line that cannot be written is shown. False then.
    bool addEntry(Which list, EntryKind kind, const QString& text);

    QTreeWidget* listWidget(Which list) const {
        return list == Which::Queue ? DisconnectedList : BlockedList;
    }

    QuilvexService& service_;
    OperatorLists& lists_;
    TextSource texts_;
    ServiceEvents events_;
    ConnectedClientsModel* model_;
    int detailsNumber_ = 0;  // the session the details show; 0: none to follow
    Question question_;
    ComputerChooser chooser_;
    ExtraTimeAsker extraTimeAsker_;
    Notice notice_;
    bool closing_ = false;
    bool finished_ = false;

    QLabel* ConnectedClientsLabel;
    QTableView* ConnectedList;
    QTabWidget* ClientTabs;
    QTreeWidget* FinishedList;
    QTreeWidget* DisconnectedList;
    QTreeWidget* BlockedList;
    QToolButton* AddToDisconnectedButton;
    QToolButton* AddAllToDisconnectedButton;
    QToolButton* RemoveFromDisconnectedButton;
    QToolButton* RemoveAllFromDisconnectedButton;
    QToolButton* AddToBlockedButton;
    QToolButton* AddAllToBlockedButton;
    QToolButton* RemoveFromBlockedButton;
    QToolButton* RemoveAllFromBlockedButton;
    ButtonEdit* DisconnectCompNameCE;
    ButtonEdit* DisconnectIPAddressCE;
    ButtonEdit* DisconnectUserNameCE;
    ButtonEdit* BlockCompNameCE;
    ButtonEdit* BlockIPAddressCE;
    ButtonEdit* BlockUserNameCE;
    QLabel* DisconnectCompNameLabel;
    QLabel* DisconnectIPAddressLabel;
    QLabel* DisconnectUserNameLabel;
    QLabel* BlockCompNameLabel;
    QLabel* BlockIPAddressLabel;
    QLabel* BlockUserNameLabel;
    QAction* PauseAction;
    QAction* ContinueAction;
    QAction* PauseAllAction;
    QAction* ContinueAllAction;
    QAction* ExtraTimeAction;
    QPushButton* ExitServerButton;
    QToolButton* AboutButton;
    QTimer ClientsGridTimer;
    QTimer CloseServerTimer;
    TDetailedInfoDialog* details_;
    QSystemTrayIcon* tray_ = nullptr;
    THelpDesk* helpDesk_ = nullptr;  // F1 in the window and every dialog it shows
    QMenu* trayMenu_ = nullptr;
};

}  // namespace qx::monitor
