/*
 * The Monitor's main window. It shows the connected sessions in a table backed by
 * ConnectedClientsModel, a list of finished tests, and the two operator lists (disconnection queue
 * and blocked) with the buttons and edits that fill them. The service's changes arrive through
 * events_ in batches; for a changed or removed session, the form's own slots run before the model
 * applies the change, so they can log finished tests and keep detailsNumber_ in step. Every edit
 * to an operator list goes through lists_ and is followed by refreshList, which rebuilds that
 * list's tree. Closing can happen in two steps: Yes queues every client and waits, through
 * instancesChanged and CloseServerTimer, until no service instance remains; finish then saves the
 * lists and stops everything.
 */
#include "apps/quilvex-monitor/window/monitor_form.h"

#include "apps/quilvex-monitor/window/button_edit.h"
#include "apps/quilvex-monitor/window/detailed_info_dialog.h"
#include "apps/quilvex-monitor/window/entry_input.h"
#include "core/base/error.h"
#include "core/l10n/localization.h"
#include "strings/ids/text_ids.h"
#include "widgets/dialogs/artwork.h"
#include "widgets/dialogs/computer_browse_dialog.h"
#include "widgets/dialogs/help_desk.h"
#include "widgets/dialogs/help_menu.h"
#include "widgets/dialogs/help_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QTime>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qx::monitor {

namespace {

// The Monitor's help page, for the window and its dialogs.
constexpr char kHelpTopic[] = "/quilvex-monitor/QXM_Main.htm";

// Used as the window title, the tray tooltip and the title of every message box the form shows.
const QString kCaption = QStringLiteral("Quilvex System: Monitor");

// The widths the connected list starts with, before the stored ones apply.
constexpr int kDesignWidths[ConnectedClientsModel::kColumnCount] = {
    32, 100, 100, 100, 170, 80, 100, 90, 100, 120, 170, 110, 90, 90, 76, 116, 110, 60, 90, 50,
};

// The entry's EntryKind, stored as an int in column 0 of each operator-list item. Removal and the
// restoring of the selection need it, because the same text could exist under more than one kind.
constexpr int kKindRole = Qt::UserRole;

QIcon monitorIcon() {
    // The logo's mark: the square at its left.
    const QPixmap logo = drawLogo(QSize(256, 64));
    return QIcon(logo.copy(0, 0, 64, 64));
}

}  // namespace

TMonitorForm::TMonitorForm(QuilvexService& service, TextSource texts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      service_(service),
      lists_(service.lists()),
      texts_(std::move(texts)) {
    setObjectName(QStringLiteral("MonitorForm"));
    setWindowTitle(kCaption);
    setWindowIcon(monitorIcon());
    // closeEvent asks its question through question_: Yes, No or Cancel, with Yes as the default.
    question_ = [this](const QString& text) {
        return QMessageBox::question(this, kCaption, text,
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                     QMessageBox::Yes);
    };
    // An empty optional from this chooser makes browseComputerName add nothing.
    chooser_ = [this](const QStringList& known, const QString& current) {
        TComputerBrowseDialog dialog(this);
        dialog.setTexts(texts_, ids::monitor::SelectComputer);
        dialog.setNames(known);
        return dialog.ask(current);
    };

    model_ = new ConnectedClientsModel(texts_, this);
    details_ = new TDetailedInfoDialog(texts_, this);
    // Block and Disconnect in the details dialog go through the same path as the add buttons. They
    // act on the table's selected rows.
    connect(details_, &TDetailedInfoDialog::blockRequested, this,
            [this] { addClientsTo(Which::Blocked, true); });
    connect(details_, &TDetailedInfoDialog::disconnectRequested, this,
            [this] { addClientsTo(Which::Queue, true); });

    // This order matters: the controls must exist before their texts are set and before the stored
    // column widths replace the design widths.
    buildControls();
    buildLayout();
    setTexts();
    loadColumnWidths();
    buildTray();

    // The sessions' changes, carried to this thread in batches in the order they were
    // made; the rows of the sessions gone in a batch leave together at its end.
    connect(&events_, &ServiceEvents::delivering, model_, &ConnectedClientsModel::holdRemovals);
    // Before the model: these see the row as it was.
    connect(&events_, &ServiceEvents::changed, this, &TMonitorForm::sessionChanging);
    connect(&events_, &ServiceEvents::removed, this, &TMonitorForm::sessionRemoved);
    connect(&events_, &ServiceEvents::added, model_, &ConnectedClientsModel::addSession);
    connect(&events_, &ServiceEvents::changed, model_, &ConnectedClientsModel::changeSession);
    connect(&events_, &ServiceEvents::removed, model_, &ConnectedClientsModel::removeSession);
    // Connected before updateTabTitles, so that at the end of a batch the connected count already
    // reflects that batch's removals.
    connect(&events_, &ServiceEvents::delivered, model_, &ConnectedClientsModel::flushRemovals);
    connect(&events_, &ServiceEvents::delivered, this, &TMonitorForm::updateTabTitles);
    connect(&events_, &ServiceEvents::listChanged, this, [this](Which list) { refreshList(list); });
    // Queued, so the slot runs later from this form's event loop, whichever thread emitted the
    // signal, and reads the instance count at that point.
    connect(
        &events_, &ServiceEvents::instancesChanged, this, [this] { instancesChanged(); },
        Qt::QueuedConnection);
    // The observer is set only after every connection above exists. The rows already present are
    // then loaded into the model directly.
    service_.setObserver(&events_);
    model_->setSessions(service_.rows());
    refreshList(Which::Queue);
    refreshList(Which::Blocked);

    // F1 in the window and in every dialog it shows (details, extra time, lists).
    helpDesk_ =
        new THelpDesk(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help")),
                      QString::fromLatin1(kHelpTopic), texts_, this);
    // A missing help page only writes a line to the service's log; nothing is shown to the
    // operator.
    helpDesk_->setMissingPage([this](const QString&) {
        service_.log().writeError(QStringLiteral("The Monitor's help pages are not installed"));
    });
    helpDesk_->watchF1();
    setHelpTopic(this, QString::fromLatin1(kHelpTopic));

    // The grid timer calls the model's tick every kClientsGridTickMs. The close timer is
    // single-shot: once instancesChanged starts it, it calls close after kCloseServerDelayMs, and
    // closeEvent then finishes without asking because closing_ is set.
    ClientsGridTimer.setInterval(kClientsGridTickMs);
    connect(&ClientsGridTimer, &QTimer::timeout, model_, &ConnectedClientsModel::tick);
    ClientsGridTimer.start();
    CloseServerTimer.setInterval(kCloseServerDelayMs);
    CloseServerTimer.setSingleShot(true);
    connect(&CloseServerTimer, &QTimer::timeout, this, &QWidget::close);
}

TMonitorForm::~TMonitorForm() {
    // Detaching first means the service no longer holds a pointer to events_, a member that is
    // destroyed along with the form.
    service_.setObserver(nullptr);
    if (tray_)
        tray_->hide();
}

void TMonitorForm::buildControls() {
    ConnectedClientsLabel = new QLabel(this);
    ConnectedClientsLabel->setObjectName(QStringLiteral("ConnectedClientsLabel"));
    ConnectedList = new QTableView(this);
    ConnectedList->setObjectName(QStringLiteral("ConnectedList"));
    ConnectedList->setModel(model_);
    ConnectedList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ConnectedList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ConnectedList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ConnectedList->setSortingEnabled(false);
    ConnectedList->setWordWrap(false);
    ConnectedList->setAlternatingRowColors(true);
    ConnectedList->verticalHeader()->hide();
    // Row height is the font's line height plus 6 pixels of padding.
    ConnectedList->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    ConnectedList->horizontalHeader()->setSectionsClickable(false);
    ConnectedList->horizontalHeader()->setHighlightSections(false);
    ConnectedList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The widths are indexed by the model's logical column. loadColumnWidths later replaces any of
    // them that has a positive stored value.
    for (int c = 0; c < ConnectedClientsModel::kColumnCount; ++c)
        ConnectedList->setColumnWidth(c, kDesignWidths[c]);
    connect(ConnectedList, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { showDetails(index.row()); });
    // The operator's pause and extra time, on the list's context menu.
    const auto listAction = [this](const char* name, auto slot) {
        auto* a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        ConnectedList->addAction(a);
        return a;
    };
    PauseAction = listAction("PauseAction", [this] { pauseClients(true, true); });
    ContinueAction = listAction("ContinueAction", [this] { pauseClients(false, true); });
    PauseAllAction = listAction("PauseAllAction", [this] { pauseClients(true, false); });
    ContinueAllAction = listAction("ContinueAllAction", [this] { pauseClients(false, false); });
    ExtraTimeAction = listAction("ExtraTimeAction", [this] { giveExtraTime(); });
    ConnectedList->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Called once the model is set, so the header already has a section for every column to move.
    orderColumns();
    // The details follow their row while they are open.
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                // The row is looked up by session number each time, because rows move. Only a
                // change whose range includes that row refreshes the open details.
                const int row = model_->rowOf(detailsNumber_);
                if (details_->isVisible() && row >= 0 && row >= from.row() && row <= to.row()) {
                    details_->setRow(model_->cells(row), false);
                    details_->setIncidents(model_->session(row).incidents);
                }
            });
    // The count in the tab's title follows the rows once per batch of the service's
    // changes: laying out the tab bar anew for each of a class's rows would freeze the
    // window.
    connect(model_, &QAbstractItemModel::modelReset, this, &TMonitorForm::updateTabTitles);

    FinishedList = new QTreeWidget(this);
    FinishedList->setObjectName(QStringLiteral("FinishedList"));
    // Six columns, matching the six texts addFinished writes and the six header labels from
    // setTexts.
    FinishedList->setColumnCount(6);
    FinishedList->setRootIsDecorated(false);
    FinishedList->setUniformRowHeights(true);
    FinishedList->setAlternatingRowColors(true);
    FinishedList->header()->setSectionsClickable(false);
    ClientTabs = new QTabWidget(this);
    ClientTabs->setObjectName(QStringLiteral("ClientTabs"));
    ClientTabs->addTab(ConnectedList, QString());
    ClientTabs->addTab(FinishedList, QString());

    const auto makeList = [this](const char* name) {
        auto* list = new QTreeWidget(this);
        list->setObjectName(QLatin1String(name));
        list->setColumnCount(1);
        list->setRootIsDecorated(false);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setUniformRowHeights(true);
        list->header()->setSectionsClickable(false);
        // With this filter, eventFilter handles the Delete key for both operator lists.
        list->installEventFilter(this);  // the Delete key
        return list;
    };
    DisconnectedList = makeList("DisconnectedList");
    BlockedList = makeList("BlockedList");

    const auto makeButton = [this](const char* name, ListAction action,
                                   const std::function<void()>& act) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setAutoRaise(true);  // flat
        button->setIcon(listActionIcon(action));
        button->setIconSize(QSize(16, 16));
        connect(button, &QToolButton::clicked, this, act);
        return button;
    };
    AddToDisconnectedButton = makeButton("AddToDisconnectedButton", ListAction::AddSelected,
                                         [this] { addClientsTo(Which::Queue, true); });
    AddAllToDisconnectedButton = makeButton("AddAllToDisconnectedButton", ListAction::AddAll,
                                            [this] { addClientsTo(Which::Queue, false); });
    RemoveFromDisconnectedButton =
        makeButton("RemoveFromDisconnectedButton", ListAction::RemoveSelected,
                   [this] { removeFrom(Which::Queue, true); });
    RemoveAllFromDisconnectedButton =
        makeButton("RemoveAllFromDisconnectedButton", ListAction::RemoveAll,
                   [this] { removeFrom(Which::Queue, false); });
    AddToBlockedButton = makeButton("AddToBlockedButton", ListAction::AddSelected,
                                    [this] { addClientsTo(Which::Blocked, true); });
    AddAllToBlockedButton = makeButton("AddAllToBlockedButton", ListAction::AddAll,
                                       [this] { addClientsTo(Which::Blocked, false); });
    RemoveFromBlockedButton = makeButton("RemoveFromBlockedButton", ListAction::RemoveSelected,
                                         [this] { removeFrom(Which::Blocked, true); });
    RemoveAllFromBlockedButton = makeButton("RemoveAllFromBlockedButton", ListAction::RemoveAll,
                                            [this] { removeFrom(Which::Blocked, false); });

    // Computer-name edits add on Enter and open the computer browser from their button. IP-address
    // and user-name edits do the same thing for Enter and for the button.
    const auto makeEdit = [this](const char* name, Which which, EntryKind kind) {
        auto* edit = new ButtonEdit(QLatin1String(name), this);
        switch (kind) {
            case EntryKind::ComputerName:
                connect(edit, &ButtonEdit::submitted, this,
                        [this, which, edit] { submitComputerName(which, edit); });
                connect(edit, &ButtonEdit::buttonClicked, this,
                        [this, which, edit] { browseComputerName(which, edit); });
                break;
            case EntryKind::IpAddress:
                // Four groups of up to three digits; blanks stand for empty positions.
                edit->edit()->setInputMask(QStringLiteral("999.999.999.999; "));
                // 15 characters: four groups of three digits and three dots.
                edit->edit()->setMaxLength(15);
                for (auto signal : {&ButtonEdit::submitted, &ButtonEdit::buttonClicked}) {
                    connect(edit, signal, this,
                            [this, which, edit] { submitIpAddress(which, edit); });
                }
                break;
            case EntryKind::UserName:
                for (auto signal : {&ButtonEdit::submitted, &ButtonEdit::buttonClicked}) {
                    connect(edit, signal, this,
                            [this, which, edit] { submitUserName(which, edit); });
                }
                break;
        }
        return edit;
    };
    DisconnectCompNameCE = makeEdit("DisconnectCompNameCE", Which::Queue, EntryKind::ComputerName);
    DisconnectIPAddressCE = makeEdit("DisconnectIPAddressCE", Which::Queue, EntryKind::IpAddress);
    DisconnectUserNameCE = makeEdit("DisconnectUserNameCE", Which::Queue, EntryKind::UserName);
    BlockCompNameCE = makeEdit("BlockCompNameCE", Which::Blocked, EntryKind::ComputerName);
    BlockIPAddressCE = makeEdit("BlockIPAddressCE", Which::Blocked, EntryKind::IpAddress);
    BlockUserNameCE = makeEdit("BlockUserNameCE", Which::Blocked, EntryKind::UserName);
    // The buddy lets the label's mnemonic move focus into the line edit.
    const auto makeLabel = [this](const char* name, ButtonEdit* buddy) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setBuddy(buddy->edit());
        return label;
    };
    DisconnectCompNameLabel = makeLabel("DisconnectCompNameLabel", DisconnectCompNameCE);
    DisconnectIPAddressLabel = makeLabel("DisconnectIPAddressLabel", DisconnectIPAddressCE);
    DisconnectUserNameLabel = makeLabel("DisconnectUserNameLabel", DisconnectUserNameCE);
    BlockCompNameLabel = makeLabel("BlockCompNameLabel", BlockCompNameCE);
    BlockIPAddressLabel = makeLabel("BlockIPAddressLabel", BlockIPAddressCE);
    BlockUserNameLabel = makeLabel("BlockUserNameLabel", BlockUserNameCE);

    ExitServerButton = new QPushButton(this);
    ExitServerButton->setObjectName(QStringLiteral("ExitServerButton"));
    // Exit goes through close and so through closeEvent, which may ask the operator first.
    connect(ExitServerButton, &QPushButton::clicked, this, &QWidget::close);
    AboutButton = new QToolButton(this);
    AboutButton->setObjectName(QStringLiteral("AboutButton"));
    AboutButton->setIcon(aboutIcon());
    AboutButton->setIconSize(QSize(24, 24));
    // A new About dialog is made on each click and is deleted when it closes. open() returns at
    // once.
    connect(AboutButton, &QToolButton::clicked, this, [this] {
        auto* about = new THelpMenu(this);
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->setTexts(texts_, QStringLiteral("Monitor"));
        about->open();
    });
}

void TMonitorForm::buildLayout() {
    // One side of the window below the connected list: the buttons that fill and empty a
    // list, the list, and the three edits that add to it by name.
    const auto side = [this](std::initializer_list<QToolButton*> buttons, QTreeWidget* list,
                             std::initializer_list<std::pair<QLabel*, ButtonEdit*>> edits) {
        auto* box = new QGroupBox(this);
        box->setFlat(true);
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        for (QToolButton* b : buttons) row->addWidget(b);
        row->addStretch();
        auto* form = new QVBoxLayout;
        form->setSpacing(2);
        for (const auto& [label, edit] : edits) {
            form->addWidget(label);
            form->addWidget(edit);
            form->addSpacing(6);
        }
        form->addStretch();
        auto* left = new QVBoxLayout;
        left->setSpacing(2);
        left->addLayout(row);
        left->addWidget(list);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 4, 0, 0);
        layout->addLayout(left, 5);
        layout->addSpacing(8);
        layout->addLayout(form, 4);
        return box;
    };
    QGroupBox* queue = side({AddToDisconnectedButton, AddAllToDisconnectedButton,
                             RemoveFromDisconnectedButton, RemoveAllFromDisconnectedButton},
                            DisconnectedList,
                            {{DisconnectCompNameLabel, DisconnectCompNameCE},
                             {DisconnectIPAddressLabel, DisconnectIPAddressCE},
                             {DisconnectUserNameLabel, DisconnectUserNameCE}});
    QGroupBox* blocked = side({AddToBlockedButton, AddAllToBlockedButton, RemoveFromBlockedButton,
                               RemoveAllFromBlockedButton},
                              BlockedList,
                              {{BlockCompNameLabel, BlockCompNameCE},
                               {BlockIPAddressLabel, BlockIPAddressCE},
                               {BlockUserNameLabel, BlockUserNameCE}});
    auto* lists = new QHBoxLayout;
    lists->addWidget(queue, 1);
    lists->addSpacing(16);
    lists->addWidget(blocked, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ExitServerButton, 1);
    bottom->addWidget(AboutButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ConnectedClientsLabel);
    layout->addWidget(ClientTabs, 1);
    layout->addLayout(lists);
    layout->addLayout(bottom);
    // The tab titles say what the label said.
    ConnectedClientsLabel->hide();

    // The window may grow (maximized, on a large screen) and the lists with it; it
    // starts at a size that fits a 1024x768 screen.
    ConnectedList->setMinimumSize(480, 160);
    for (QTreeWidget* list : {DisconnectedList, BlockedList}) list->setMinimumHeight(110);
    ExitServerButton->setMinimumHeight(AboutButton->sizeHint().height());
    // The window starts at no less than 990x680; a larger size hint wins.
    resize(std::max(sizeHint().width(), 990), std::max(sizeHint().height(), 680));
}

// The columns are moved to their visual order one position at a time. For position v, the section
// that holds logical column kOrder[v] is found wherever it currently sits and moved to v.
// Positions before v are already final, so later moves do not disturb them.
void TMonitorForm::orderColumns() {
    using M = ConnectedClientsModel;
    static constexpr int kOrder[] = {
        M::kNumber,         M::kLastName,  M::kFirstName, M::kMiddleName, M::kAnswered,
        M::kCorrect,        M::kMark,      M::kStatus,    M::kPoints,     M::kTotalPoints,
        M::kTotalQuestions, M::kComputer,  M::kIpAddress, M::kUserName,   M::kConnection,
        M::kAddress,        M::kEducation, M::kTeacher,   M::kUserField1, M::kUserField2};
    // The assertion fails if a column is added to the model but left out of this order.
    static_assert(std::size(kOrder) == M::kColumnCount);
    QHeaderView* header = ConnectedList->horizontalHeader();
    for (int visual = 0; visual < M::kColumnCount; ++visual)
        header->moveSection(header->visualIndex(kOrder[visual]), visual);
}

// Counts only the rows whose state is Testing; closeEvent puts this number into its question.
int TMonitorForm::runningTests() const {
    int running = 0;
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (model_->session(row).state == SessionState::Testing)
            ++running;
    }
    return running;
}

// This runs before the model applies the change, so the model still holds the old state. A test is
// logged only when a session moves into Tested. A session that is already Tested and changes again
// is not logged twice. A session the model does not know yet (row -1) that arrives as Tested is
// logged.
void TMonitorForm::sessionChanging(const SessionRow& session) {
    const int row = model_->rowOf(session.number);
    const bool wasTested = row >= 0 && model_->session(row).state == SessionState::Tested;
    if (session.state == SessionState::Tested && !wasTested)
        addFinished(session);
}

// detailsNumber_ follows the session's number as removals shift numbers down. For example, details
// showing 5 and a removed 3 give 4. Removing the shown session sets it to 0.
void TMonitorForm::sessionRemoved(int number) {
    if (number == detailsNumber_)
        detailsNumber_ = 0;  // the details keep what they last showed
    else if (number < detailsNumber_)
        --detailsNumber_;
}

void TMonitorForm::addFinished(const SessionRow& s) {
    QStringList names;
    // The three name parts are joined with single spaces, and empty parts are skipped.
    for (int f : {0, 1, 2}) {
        if (!s.testee[size_t(f)].isEmpty())
            names << s.testee[size_t(f)];
    }
    // Whole percents, never rounded up to a share not earned.
    const int percent =
        s.maxPoints > 0 ? int(std::floor(100.0 * s.pointsEarned / s.maxPoints + 1e-9)) : 0;
    auto* item = new QTreeWidgetItem(FinishedList);
    item->setText(0, names.join(QLatin1Char(' ')));
    item->setText(1, s.computerName);
    item->setText(2, ConnectedClientsModel::pointsText(s.pointsEarned) + QStringLiteral(" / ") +
                         QString::number(s.maxPoints));
    item->setText(3, QStringLiteral("%1%").arg(percent));
    item->setText(4, QString::number(s.mark));
    // The time is the local clock when this change was handled, in the locale's short format.
    item->setText(5, QLocale().toString(QTime::currentTime(), QLocale::ShortFormat));
    FinishedList->scrollToItem(item);
    // The tab's title follows at the end of the batch of the service's changes.
}

// Each tab title is a localised template with the row count filled in, for example the connected
// table's model row count.
void TMonitorForm::updateTabTitles() {
    ClientTabs->setTabText(
        0, formatText(texts_(ids::monitor::ConnectedTab), {QString::number(model_->rowCount())}));
    ClientTabs->setTabText(1, formatText(texts_(ids::monitor::FinishedTab),
                                         {QString::number(FinishedList->topLevelItemCount())}));
}

void TMonitorForm::setTexts() {
    ConnectedClientsLabel->setText(texts_(ids::monitor::ConnectedClients));
    PauseAction->setText(texts_(ids::monitor::PauseAction));
    ContinueAction->setText(texts_(ids::monitor::ContinueAction));
    PauseAllAction->setText(texts_(ids::monitor::PauseAllAction));
    ContinueAllAction->setText(texts_(ids::monitor::ContinueAllAction));
    ExtraTimeAction->setText(texts_(ids::monitor::ExtraTimeAction));
    DisconnectedList->setHeaderLabels({texts_(ids::monitor::DisconnectionQueue)});
    BlockedList->setHeaderLabels({texts_(ids::monitor::BlockedClients)});
    FinishedList->setHeaderLabels(
        {texts_(ids::monitor::NameColumn), texts_(ids::monitor::ComputerColumn),
         texts_(ids::monitor::PointsColumn), texts_(ids::monitor::PercentColumn),
         texts_(ids::monitor::MarkColumn), texts_(ids::monitor::FinishedAtColumn)});
    // Set after the header labels, so the name column starts wide enough for full names.
    FinishedList->setColumnWidth(0, 260);
    updateTabTitles();
    const struct {
        QLabel* label;
        ButtonEdit* edit;
        TextId labelText;
        TextId hint;
    } edits[] = {
        {DisconnectCompNameLabel, DisconnectCompNameCE, ids::monitor::DisconnectByComputerLabel,
         ids::monitor::DisconnectByComputerHint},
        {DisconnectIPAddressLabel, DisconnectIPAddressCE, ids::monitor::DisconnectByAddressLabel,
         ids::monitor::DisconnectByAddressHint},
        {DisconnectUserNameLabel, DisconnectUserNameCE, ids::monitor::DisconnectByUserLabel,
         ids::monitor::DisconnectByUserHint},
        {BlockCompNameLabel, BlockCompNameCE, ids::monitor::BlockByComputerLabel,
         ids::monitor::BlockByComputerHint},
        {BlockIPAddressLabel, BlockIPAddressCE, ids::monitor::BlockByAddressLabel,
         ids::monitor::BlockByAddressHint},
        {BlockUserNameLabel, BlockUserNameCE, ids::monitor::BlockByUserLabel,
         ids::monitor::BlockByUserHint},
    };
    for (const auto& e : edits) {
        e.label->setText(texts_(e.labelText));
        e.edit->setHint(texts_(e.hint));
    }
    const std::pair<QToolButton*, TextId> buttons[] = {
        {AddToDisconnectedButton, ids::monitor::AddToQueueHint},
        {AddAllToDisconnectedButton, ids::monitor::AddAllToQueueHint},
        {RemoveFromDisconnectedButton, ids::monitor::RemoveFromQueueHint},
        {RemoveAllFromDisconnectedButton, ids::monitor::RemoveAllFromQueueHint},
        {AddToBlockedButton, ids::monitor::AddToBlockedHint},
        {AddAllToBlockedButton, ids::monitor::AddAllToBlockedHint},
        {RemoveFromBlockedButton, ids::monitor::RemoveFromBlockedHint},
        {RemoveAllFromBlockedButton, ids::monitor::RemoveAllFromBlockedHint},
    };
    for (const auto& [button, hint] : buttons) button->setToolTip(texts_(hint));
    ExitServerButton->setText(texts_(ids::monitor::ExitServer));
    AboutButton->setToolTip(texts_(ids::monitor::AboutMonitor));
}

void TMonitorForm::buildTray() {
    // Without a system tray, tray_ stays null; the destructor and finish both check for that.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    trayMenu_ = new QMenu(this);
    // Hide only hides the window and leaves the server running. Open from this menu, or a
    // double-click on the tray icon, shows it again.
    trayMenu_->addAction(texts_(ids::shared::TrayOpen), this, &TMonitorForm::bringToFront);
    trayMenu_->addAction(texts_(ids::shared::TrayHide), this, &QWidget::hide);
    trayMenu_->addSeparator();
    trayMenu_->addAction(texts_(ids::shared::TrayExit), this, &QWidget::close);
    tray_ = new QSystemTrayIcon(monitorIcon(), this);
    tray_->setToolTip(kCaption);
    tray_->setContextMenu(trayMenu_);
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A double-click restores the window only while it is hidden.
                if (reason == QSystemTrayIcon::DoubleClick && isHidden())
                    bringToFront();
            });
    tray_->show();
}

void TMonitorForm::loadColumnWidths() {
    const QList<int32_t> widths = OperatorLists::loadColumnWidths();
    // The stored list may be shorter or longer than the model's columns. Zero or negative entries
    // keep the design width.
    for (int c = 0; c < ConnectedClientsModel::kColumnCount && c < widths.size(); ++c) {
        if (widths[c] > 0)
            ConnectedList->setColumnWidth(c, widths[c]);
    }
}

QList<int32_t> TMonitorForm::columnWidths() const {
    QList<int32_t> widths;
    for (int c = 0; c < ConnectedClientsModel::kColumnCount; ++c)
        widths << ConnectedList->columnWidth(c);
    return widths;
}

void TMonitorForm::refreshList(Which which) {
    QTreeWidget* list = listWidget(which);
    // The selection follows the entries, which may have moved.
    QSet<QPair<int, QString>> selected;
    for (const QTreeWidgetItem* item : list->selectedItems())
        selected.insert({item->data(0, kKindRole).toInt(), item->text(0).toLower()});
    list->clear();
    // Each picture is drawn once, not once per entry.
    const QIcon icons[] = {entryKindIcon(EntryKind::ComputerName),
                           entryKindIcon(EntryKind::IpAddress), entryKindIcon(EntryKind::UserName)};
    for (const OperatorEntry& e : lists_.entries(which)) {
        auto* item = new QTreeWidgetItem(list, {e.text});
        // The clamp keeps the index inside the three-element icon array.
        item->setIcon(0, icons[std::clamp(int(e.kind), 0, 2)]);
        item->setData(0, kKindRole, int(e.kind));
        if (selected.contains({int(e.kind), e.text.toLower()}))
            item->setSelected(true);
    }
}

void TMonitorForm::addClientsTo(Which which, bool selectedOnly) {
    QList<int> rows;
    // Selected rows are sorted so entries are added in table order, not in the order they were
    // clicked.
    if (selectedOnly) {
        for (const QModelIndex& index : ConnectedList->selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
    } else {
        for (int r = 0; r < model_->rowCount(); ++r) rows << r;
    }
    // Only the computer-name column is added. The first failure stops the loop, so the operator
    // sees one error box rather than one box per row.
    for (int r : rows) {
        if (!addEntry(which, EntryKind::ComputerName,
                      model_->cell(r, ConnectedClientsModel::kComputer)))
            break;
    }
    // The list is refreshed even after a failure, because a failing entry is still in the list.
    refreshList(which);
}

bool TMonitorForm::addEntry(Which which, EntryKind kind, const QString& text) {
    try {
        // An Error from add is turned into a message box and a false result; callers decide
        // whether to go on.
        lists_.add(which, kind, text);
        return true;
    } catch (const Error& e) {
        // The entry is in the list; the log line that records it could not be written.
        QMessageBox::critical(this, kCaption, e.message());
        return false;
    }
}

void TMonitorForm::removeFrom(Which which, bool selectedOnly) {
    try {
        // Each item is removed by its stored kind and text. An Error skips the remaining removals,
        // and the refresh below then shows what lists_ actually holds.
        if (!selectedOnly) {
            lists_.removeAll(which);
        } else {
            for (const QTreeWidgetItem* item : listWidget(which)->selectedItems())
                lists_.remove(which, EntryKind(item->data(0, kKindRole).toInt()), item->text(0));
        }
    } catch (const Error& e) {
        QMessageBox::critical(this, kCaption, e.message());
    }
    refreshList(which);
}

void TMonitorForm::submitComputerName(Which which, ButtonEdit* edit) {
    const QString name = computerNameFromInput(edit->edit()->text());
    // The edit is cleared even when the name comes out empty.
    edit->edit()->clear();
    if (!name.isEmpty())
        addEntry(which, EntryKind::ComputerName, name);
    refreshList(which);
}

void TMonitorForm::browseComputerName(Which which, ButtonEdit* edit) {
    // The edit's text is offered as the starting value, and the chosen text is trimmed the same
    // way as typed text.
    const std::optional<QString> chosen = chooser_(knownComputerNames(), edit->edit()->text());
    if (!chosen)
        return;
    const QString name = computerNameFromInput(*chosen);
    if (!name.isEmpty())
        addEntry(which, EntryKind::ComputerName, name);
    refreshList(which);
}

void TMonitorForm::submitIpAddress(Which which, ButtonEdit* edit) {
    const QString address = ipAddressFromInput(edit->edit()->text());
    // An invalid address leaves the edit's text in place so the operator can correct it; only a
    // valid address clears it.
    if (address.isEmpty())
        return;
    addEntry(which, EntryKind::IpAddress, address);
    edit->edit()->clear();
    refreshList(which);
}

void TMonitorForm::submitUserName(Which which, ButtonEdit* edit) {
    const QString name = edit->edit()->text();
    if (name.isEmpty())
        return;
    addEntry(which, EntryKind::UserName, name);
    edit->edit()->clear();
    refreshList(which);
}

QStringList TMonitorForm::knownComputerNames() const {
    // The clients connected now are the names most likely wanted; then the machine's.
    QStringList connected;
    for (int r = 0; r < model_->rowCount(); ++r)
        connected << model_->cell(r, ConnectedClientsModel::kComputer);
    return knownHostNames(connected);
}

void TMonitorForm::showDetails(int row) {
    // The range check guards against a row that is out of range, such as -1.
    if (row < 0 || row >= model_->rowCount())
        return;
    details_->setRow(model_->cells(row));
    details_->setIncidents(model_->session(row).incidents);
    // The session number is kept rather than the row, because rows move as sessions come and go.
    detailsNumber_ = model_->session(row).number;
    details_->open();
}

void TMonitorForm::pauseClients(bool paused, bool selectedOnly) {
    std::vector<int> numbers;
    // The "All" actions leave numbers empty and pass the empty list to the service. With nothing
    // selected, the selected variants make no call at all.
    if (selectedOnly) {
        for (const QModelIndex& index : ConnectedList->selectionModel()->selectedRows())
            numbers.push_back(model_->session(index.row()).number);
        if (numbers.empty())
            return;
    }
    try {
        service_.setPaused(numbers, paused);
    } catch (const Error& e) {
        QMessageBox::critical(this, kCaption, e.message());
    }
}

void TMonitorForm::giveExtraTime() {
    const QModelIndex current = ConnectedList->currentIndex();
    // Extra time uses the current index, not the selection, so it acts on one row only.
    if (!current.isValid() || current.row() >= model_->rowCount())
        return;
    const SessionRow& row = model_->session(current.row());
    const int number = row.number;
    const QString who = QStringLiteral("%1 (%2)").arg(row.computerName, row.userName);
    const QString prompt = formatText(texts_(ids::monitor::ExtraTimePrompt), {who});
    // If extraTimeAsker_ is set, it supplies the minutes. Otherwise a dialog asks for 1 to 600
    // minutes, starting at 5; cancelling gives nullopt and nothing happens.
    const std::optional<int> minutes =
        extraTimeAsker_ ? extraTimeAsker_(prompt) : [&]() -> std::optional<int> {
        bool ok = false;
        const int m = QInputDialog::getInt(this, kCaption, prompt, 5, 1, 600, 1, &ok);
        return ok ? std::optional<int>(m) : std::nullopt;
    }();
    if (!minutes)
        return;
    bool given = false;
    try {
        given = service_.giveExtraTime(number, std::chrono::minutes(*minutes));
    } catch (const Error& e) {
        QMessageBox::critical(this, kCaption, e.message());
        return;
    }
    // A false result means the service refused the extra time. The refusal text goes to notice_
    // when it is set, otherwise to an information box.
    if (!given) {
        const QString why = texts_(ids::monitor::ExtraTimeRefused);
        if (notice_)
            notice_(why);
        else
            QMessageBox::information(this, kCaption, why);
    }
}

void TMonitorForm::openHelp() {
    helpDesk_->open(QString::fromLatin1(kHelpTopic), this);
}

void TMonitorForm::bringToFront() {
    // The minimized bit is cleared so that show() restores the window rather than leaving it
    // minimized.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TMonitorForm::instancesChanged() {
    // The count is read here rather than taken from the event: counts posted by two
    // threads may arrive in either order, the last event always sees the final count.
    if (closing_ && !finished_ && service_.instanceCount() == 0 && !CloseServerTimer.isActive())
        CloseServerTimer.start();
}

bool TMonitorForm::eventFilter(QObject* watched, QEvent* event) {
    // Delete removes the selected entries only when it is pressed in one of the two operator
    // lists; every other event goes to the base class.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        for (Which which : {Which::Queue, Which::Blocked}) {
            if (watched == listWidget(which)) {
                removeFrom(which, true);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// With closing_ set, closeEvent asks nothing and goes straight to finish.
void TMonitorForm::closeWithoutQuestion() {
    closing_ = true;
    close();
}

void TMonitorForm::closeEvent(QCloseEvent* event) {
    // After finish, every later close request is accepted at once.
    if (finished_) {
        event->accept();
        return;
    }
    // With no rows, or when closing_ is already set, no question is asked and the window finishes
    // now.
    if (!closing_ && model_->rowCount() > 0) {
        // With tests running, the question says how many and what each answer does to
        // them: No interrupts them unrecorded.
        const int running = runningTests();
        const QString question = running > 0 ? formatText(texts_(ids::monitor::ExitRunningQuestion),
                                                          {QString::number(running)})
                                             : texts_(ids::monitor::ExitQuestion);
        const QMessageBox::StandardButton answer = question_(question);
        if (answer == QMessageBox::Yes) {
            // Every client ends at its next call; the window closes once the last
            // connection's service object is gone.
            addClientsTo(Which::Queue, false);
            closing_ = true;
            event->ignore();
            // With no connection left to call, nothing would ever end the wait.
            instancesChanged();
            return;
        }
        // Cancel, or closing the question box, keeps the window open.
        if (answer != QMessageBox::No) {
            event->ignore();
            return;
        }
    }
    finish();
    event->accept();
}

void TMonitorForm::finish() {
    // finished_ is set first, so instancesChanged starts no timer and any later closeEvent accepts
    // at once. Both timers stop, so no tick or delayed close follows. A failure to save is only
    // logged and does not stop the close. serverClosed is emitted last.
    finished_ = true;
    ClientsGridTimer.stop();
    CloseServerTimer.stop();
    details_->close();
    try {
        lists_.saveBlocked(columnWidths());
    } catch (const Error& e) {
        service_.log().writeError(e.message());
    }
    if (tray_)
        tray_->hide();
    emit serverClosed();
}

}  // namespace qx::monitor
