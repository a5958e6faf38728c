// The Monitor's window on a real service: rows that follow the sessions, the operator's
// edits and buttons, the details dialog, closing with clients connected, and what is
// kept between runs.

#include "apps/quilvex-monitor/window/monitor_form.h"

#include "apps/quilvex-monitor/service/service_test_support.h"
#include "apps/quilvex-monitor/window/detailed_info_dialog.h"
#include "strings/string_tables.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "apps/quilvex-monitor/window/window_test_support.h"
#include "strings/ids/text_ids.h"

#include <gtest/gtest.h>

#include <thread>

namespace qx::monitor {
namespace {

using Model = ConnectedClientsModel;
using Which = OperatorLists::Which;
using remote::DispatchId;

// Each test gets the service of ServiceTest and the Monitor's language texts; the window itself is
// made only on the first call to form().
class MonitorFormTest : public testing::ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        strings::setUpLangManager(lang_, strings::Program::Monitor);
    }
    void TearDown() override {
        // The window is destroyed before the base teardown runs, so no test leaves it alive past
        // its service.
        form_.reset();
        ServiceTest::TearDown();
    }

    TMonitorForm& form() {
        // Made on first use, so a test may reset form_ and get a new window that loads the stored
        // blocked list and column widths again, as the restart test does.
        if (!form_) {
            form_ = std::make_unique<TMonitorForm>(
                service(), [this](TextId id) { return lang_.langText(id); });
            // The closing question never shows a dialog: its text is recorded in asked_ and the
            // answer is whatever answer_ holds when the question is asked, so a test can set
            // answer_ after the window exists.
            form_->setQuestion([this](const QString& text) {
                asked_ << text;
                return answer_;
            });
        }
        return *form_;
    }
    // Delivers what the service has posted to the window.
    static void settle() { QCoreApplication::processEvents(); }
    // Polls `done` while delivering events in slices of up to 20 ms; true as soon as it holds,
    // false once more than limitMs has passed without it. A condition already true returns at
    // once, before any event is processed.
    static bool waitFor(const std::function<bool()>& done, int limitMs = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > limitMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    Model& model() { return *form().model(); }
    // One cell per row of the model, top to bottom, for column c.
    QStringList column(int c) {
        QStringList out;
        for (int r = 0; r < model().rowCount(); ++r) out << model().cell(r, c);
        return out;
    }
    template <typename T>
    T* child(const char* name) {
        // Looks the widget up by object name; a miss is reported with the name and null is
        // returned.
        T* w = form().findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The entries a list widget shows, as "kind:text".
    QStringList shown(const char* list) {
        // The kind is the number stored under Qt::UserRole: these tests expect 0 for a computer
        // name, 1 for an IP address and 2 for a user name.
        QStringList out;
        auto* tree = child<QTreeWidget>(list);
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = tree->topLevelItem(i);
            out << QStringLiteral("%1:%2")
                       .arg(item->data(0, Qt::UserRole).toInt())
                       .arg(item->text(0));
        }
        return out;
    }
    void type(const char* edit, const QString& text) {
        auto* line = child<QLineEdit>(edit);
        // Selecting all first makes the typed text replace what the edit held, and Return submits
        // it as the operator would.
        line->setFocus();
        line->selectAll();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
    }
    void selectRows(std::initializer_list<int> rows) {
        QTableView* view = form().connectedList();
        // Clears first, so only the listed rows end up selected; selecting column 0 with the Rows
        // flag selects each whole row.
        view->clearSelection();
        for (int r : rows)
            view->selectionModel()->select(model().index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    TLangManager lang_;
    std::unique_ptr<TMonitorForm> form_;
    // Cancel by default, so a test that does not set an answer keeps the window open.
    QMessageBox::StandardButton answer_ = QMessageBox::Cancel;
    QStringList asked_;
};

// One workstation is followed through authorization, starting a test, answering, finishing and
// disconnecting, with the row checked after each settle().
TEST_F(MonitorFormTest, RowsFollowASessionFromAuthorizationToDisconnection) {
    form();
    auto pc = station("PC17", "ann");
    ASSERT_EQ(pc->authorize(), 0);
    // The change waits for the window's thread; the service did not wait for the window.
    EXPECT_EQ(model().rowCount(), 0);
    settle();
    ASSERT_EQ(model().rowCount(), 1);
    EXPECT_EQ(model().cells(0)[Model::kStatus], QStringLiteral("Started"));
    EXPECT_EQ(model().cells(0)[Model::kComputer], QStringLiteral("PC17"));
    EXPECT_EQ(model().cells(0)[Model::kIpAddress], QStringLiteral("10.0.0.7"));

    ASSERT_TRUE(testing::authorized(pc->start({"Lee", "Ann"})));
    settle();
    EXPECT_EQ(model().cells(0)[Model::kStatus], QStringLiteral("Testing"));
    EXPECT_EQ(model().cells(0)[Model::kLastName], QStringLiteral("Lee"));
    EXPECT_EQ(model().cells(0)[Model::kFirstName], QStringLiteral("Ann"));
    EXPECT_EQ(model().cells(0)[Model::kTotalQuestions], QStringLiteral("3"));
    EXPECT_EQ(model().cells(0)[Model::kAnswered], QStringLiteral("0"));

    pc->answer({2});  // the right answer of the first question, 1 point of 6
    settle();
    EXPECT_EQ(model().cells(0)[Model::kAnswered], QStringLiteral("1"));
    EXPECT_EQ(model().cells(0)[Model::kCorrect], QStringLiteral("1"));
    EXPECT_EQ(model().cells(0)[Model::kPoints], QStringLiteral("1"));
    EXPECT_EQ(model().cells(0)[Model::kTotalPoints], QStringLiteral("6"));
    // No mark is shown while the test is still running; one appears once the testee finishes.
    EXPECT_EQ(model().cells(0)[Model::kMark], QString());

    pc->finish();
    settle();
    EXPECT_EQ(model().cells(0)[Model::kStatus], QStringLiteral("Tested"));
    EXPECT_FALSE(model().cells(0)[Model::kMark].isEmpty());

    // The disconnection call removes the session, and the row goes with it.
    pc->call(DispatchId::Disconnection, {});
    settle();
    EXPECT_EQ(model().rowCount(), 0);
}

// Six stations authorize, start and answer on their own threads at the same time, so their order
// in the list is not fixed.
TEST_F(MonitorFormTest, ChangesFromServiceThreadsArriveInOrder) {
    form();
    std::vector<std::unique_ptr<testing::Station>> stations;
    for (int i = 1; i <= 6; ++i)
        stations.push_back(station(QStringLiteral("pc%1").arg(i).toLatin1().constData()));
    std::vector<std::thread> threads;
    for (auto& s : stations) {
        threads.emplace_back([&s] {
            s->authorize();
            s->start({"Lee", "Ann"});
            s->answer({2});
        });
    }
    for (std::thread& t : threads) t.join();
    // Two leave; the rest move up.
    stations[1]->call(DispatchId::Disconnection, {});
    stations[4]->call(DispatchId::Disconnection, {});
    settle();
    ASSERT_EQ(model().rowCount(), 4);
    EXPECT_EQ(column(Model::kNumber), (QStringList{"1", "2", "3", "4"}));
    QStringList expected;
    // The expected computer order is read from the service rather than written out, because the
    // threads decide which station came first.
    for (const SessionRow& r : service().rows()) expected << r.computerName;
    EXPECT_EQ(column(Model::kComputer), expected);
    // Every remaining row keeps the one answer its station gave, so no change was lost or given to
    // another row.
    EXPECT_EQ(column(Model::kAnswered), (QStringList{"1", "1", "1", "1"}));
}

// Removing the middle of three rows makes the numbers contiguous again: 1, 2, 3 becomes 1, 2.
TEST_F(MonitorFormTest, ADisconnectionRenumbersTheRowsAfterIt) {
    form();
    auto a = station("pc1", "a"), b = station("pc2", "b"), c = station("pc3", "c");
    for (auto* s : {a.get(), b.get(), c.get()}) ASSERT_EQ(s->authorize(), 0);
    settle();
    ASSERT_EQ(column(Model::kNumber), (QStringList{"1", "2", "3"}));
    b->call(DispatchId::Disconnection, {});
    settle();
    EXPECT_EQ(column(Model::kNumber), (QStringList{"1", "2"}));
    EXPECT_EQ(column(Model::kComputer), (QStringList{"pc1", "pc3"}));
    // The third client, now number 2, is still the row its changes reach.
    ASSERT_TRUE(testing::authorized(c->start({"Lee", "Ann"})));
    settle();
    EXPECT_EQ(column(Model::kStatus), (QStringList{"Started", "Testing"}));
}

// Each step types into one edit of the disconnection queue and checks both the queue and what the
// edit is left holding.
TEST_F(MonitorFormTest, EditsAddEntriesByTheirRules) {
    form();
    struct Step {
        const char* edit;
        QString typed;
        QStringList queue;  // the disconnection queue after the step
        QString left;       // what the edit holds after the step
    } steps[] = {
        {"DisconnectCompNameCEEdit", QStringLiteral("\\\\PC17\\"), {"0:PC17"}, ""},
        // The same computer in another case adds nothing ...
        {"DisconnectCompNameCEEdit", QStringLiteral("pc17"), {"0:PC17"}, ""},
        // ... the same text as a user name is another entry.
        {"DisconnectUserNameCEEdit", QStringLiteral("PC17"), {"0:PC17", "2:PC17"}, ""},
        // An emptied address edit holds its mask's dots.
        {"DisconnectIPAddressCEEdit",
         QStringLiteral("192.168.001.010"),
         {"0:PC17", "2:PC17", "1:192.168.1.10"},
         "..."},
        // Only the mask's blanks: nothing.
        {"DisconnectIPAddressCEEdit", QString(), {"0:PC17", "2:PC17", "1:192.168.1.10"}, "..."},
        // No address: nothing is queued and the text stays to be corrected.
        {"DisconnectIPAddressCEEdit",
         QStringLiteral("0.0.0.0"),
         {"0:PC17", "2:PC17", "1:192.168.1.10"},
         "0.0.0.0"},
        {"DisconnectIPAddressCEEdit",
         QStringLiteral("10.1.2.3"),
         {"0:PC17", "2:PC17", "1:192.168.1.10", "1:10.1.2.3"},
         "..."},
        {"DisconnectCompNameCEEdit",
         QStringLiteral("\\\\"),
         {"0:PC17", "2:PC17", "1:192.168.1.10", "1:10.1.2.3"},
         ""},
    };
    for (const Step& s : steps) {
        type(s.edit, s.typed);
        EXPECT_EQ(shown("DisconnectedList"), s.queue) << s.edit << " " << s.typed.toStdString();
        EXPECT_EQ(child<QLineEdit>(s.edit)->text(), s.left) << s.edit;
    }
    EXPECT_TRUE(shown("BlockedList").isEmpty());
    // The log line gives the entry's kind number, then its text.
    EXPECT_TRUE(
        logText().contains(QStringLiteral("Client added to disconnection queue: 1; 192.168.1.10")));

    // The computer browser's choice goes through the same rule.
    form().setComputerChooser([](const QStringList& known, const QString&) {
        EXPECT_FALSE(known.isEmpty());  // at least this machine
        // The chooser returns \\LAB\PC20; only PC20, the part after the last backslash, is stored.
        return std::optional<QString>(QStringLiteral("\\\\LAB\\PC20"));
    });
    // The button of the blocked list's computer edit opens the chooser set just above, so the
    // choice lands in the blocked list and not the queue.
    child<QToolButton>("BlockCompNameCEButton")->click();
    EXPECT_EQ(shown("BlockedList"), (QStringList{"0:PC20"}));
}

TEST_F(MonitorFormTest, ButtonsAndTheDeleteKeyFillAndEmptyTheLists) {
    form();
    auto a = station("pc1", "a"), b = station("pc2", "b"), c = station("pc3", "c");
    for (auto* s : {a.get(), b.get(), c.get()}) ASSERT_EQ(s->authorize(), 0);
    settle();

    // Rows 0 and 2 are pc1 and pc3, so only those two are blocked.
    selectRows({0, 2});
    child<QToolButton>("AddToBlockedButton")->click();
    EXPECT_EQ(shown("BlockedList"), (QStringList{"0:pc1", "0:pc3"}));
    child<QToolButton>("AddAllToDisconnectedButton")->click();
    EXPECT_EQ(shown("DisconnectedList"), (QStringList{"0:pc1", "0:pc2", "0:pc3"}));

    auto* queue = child<QTreeWidget>("DisconnectedList");
    // The Delete key on the queue takes out the selected entry, here pc2, the second of the three.
    queue->topLevelItem(1)->setSelected(true);
    queue->setFocus();
    QTest::keyClick(queue, Qt::Key_Delete);
    EXPECT_EQ(shown("DisconnectedList"), (QStringList{"0:pc1", "0:pc3"}));
    child<QToolButton>("RemoveAllFromDisconnectedButton")->click();
    EXPECT_TRUE(shown("DisconnectedList").isEmpty());

    child<QTreeWidget>("BlockedList")->topLevelItem(0)->setSelected(true);
    // Removes pc1, the selected first entry, and leaves pc3 blocked.
    child<QToolButton>("RemoveFromBlockedButton")->click();
    EXPECT_EQ(shown("BlockedList"), (QStringList{"0:pc3"}));

    // The blocked client ends at its next call; its row goes.
    c->call(DispatchId::InfQuestionCounter, {testing::integer(0), testing::integer(0)});
    settle();
    EXPECT_EQ(column(Model::kComputer), (QStringList{"pc1", "pc2"}));
    EXPECT_TRUE(logText().contains(QStringLiteral("Client disconnected: pc3; ")));
    EXPECT_TRUE(
        logText().contains(QStringLiteral("Client removed from disconnection queue: 0; pc2")));
}

// The queue entry is typed in lower case and the station reports as PC5, so the match ignores
// case.
TEST_F(MonitorFormTest, AQueueEntryUsedUpByTheServiceLeavesTheList) {
    form();
    type("DisconnectCompNameCEEdit", QStringLiteral("pc5"));
    ASSERT_EQ(shown("DisconnectedList"), (QStringList{"0:pc5"}));
    // A refused authorization uses the entry up on a service thread.
    std::thread([this] { EXPECT_EQ(station("PC5")->authorize(), 3); }).join();
    settle();
    EXPECT_TRUE(shown("DisconnectedList").isEmpty());
}

TEST_F(MonitorFormTest, ClosingWithClientsAsksFirst) {
    struct Case {
        QMessageBox::StandardButton answer;
        const char* computer;
        bool finished;
    } cases[] = {
        {QMessageBox::Cancel, "pc1", false},
        {QMessageBox::No, "pc2", true},
    };
    // Without clients the window closes at once.
    form().close();
    EXPECT_TRUE(asked_.isEmpty());
    EXPECT_TRUE(form().isFinished());
    for (const Case& k : cases) {
        // A new window for each case, so the previous case's finished state does not carry over.
        form_.reset();
        form();
        answer_ = k.answer;
        ASSERT_EQ(station(k.computer)->authorize(), 0);
        settle();
        asked_.clear();
        QSignalSpy closed(&form(), &TMonitorForm::serverClosed);
        form().close();
        EXPECT_EQ(asked_, QStringList{lang_.langText(ids::monitor::ExitQuestion)});
        EXPECT_EQ(form().isFinished(), k.finished) << k.computer;
        EXPECT_EQ(closed.count(), k.finished ? 1 : 0) << k.computer;
        // Neither Cancel nor No queues the clients; only Yes does.
        EXPECT_TRUE(shown("DisconnectedList").isEmpty()) << k.computer;
    }
}

TEST_F(MonitorFormTest, YesQueuesEveryoneAndClosesOnceTheLastConnectionIsGone) {
    // 50 ms instead of the 1500 ms default, so the test does not wait for the full delay.
    form().setCloseServerDelay(50);
    answer_ = QMessageBox::Yes;
    auto a = station("pc1", "a"), b = station("pc2", "b");
    ASSERT_EQ(a->authorize(), 0);
    ASSERT_EQ(b->authorize(), 0);
    settle();
    QSignalSpy closed(&form(), &TMonitorForm::serverClosed);
    form().close();
    EXPECT_EQ(asked_.size(), 1);
    EXPECT_FALSE(form().isFinished());
    EXPECT_TRUE(form().isClosingServer());
    // Yes queued each connected computer, in row order.
    EXPECT_EQ(shown("DisconnectedList"), (QStringList{"0:pc1", "0:pc2"}));

    // Each client ends at its next call; the window waits for the connections to go.
    a->call(DispatchId::InfQuestionCounter, {testing::integer(0), testing::integer(0)});
    a.reset();
    settle();
    // pc2's connection is still there, so the window must not finish within 300 ms.
    EXPECT_FALSE(waitFor([&] { return form().isFinished(); }, 300));
    b.reset();  // gone without a call: its entry stays queued
    // Dropping the last station object ends the last connection; after the 50 ms delay the window
    // finishes, within the default 5000 ms limit.
    ASSERT_TRUE(waitFor([&] { return form().isFinished(); }));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(asked_.size(), 1);  // not asked again
    // pc1's entry was used up by its call; pc2 never called again, so its entry is still queued.
    EXPECT_EQ(shown("DisconnectedList"), (QStringList{"0:pc2"}));
}

TEST_F(MonitorFormTest, TheBlockedListAndColumnWidthsSurviveARestart) {
    // form() is called inside type(), so the first window is made here.
    type("BlockCompNameCEEdit", QStringLiteral("PC17"));
    type("BlockIPAddressCEEdit", QStringLiteral("10.1.2.3"));
    type("BlockUserNameCEEdit", QStringLiteral("mallory"));
    const QStringList blocked = {"0:PC17", "1:10.1.2.3", "2:mallory"};
    ASSERT_EQ(shown("BlockedList"), blocked);
    QList<int32_t> widths;
    for (int c = 0; c < Model::kColumnCount; ++c) {
        // Column c gets 40 + 3c pixels, e.g. 40, 43, 46, so each stored width can be told apart
        // from the others.
        form().connectedList()->setColumnWidth(c, 40 + 3 * c);
        widths << 40 + 3 * c;
    }
    // No clients are connected, so this closes at once and saves the blocked list and the widths.
    form().close();
    ASSERT_TRUE(form().isFinished());

    form_.reset();
    // The service is reset as well, so the entries seen below come from the stored settings and
    // not from memory.
    service_.reset();
    EXPECT_EQ(shown("BlockedList"), blocked);
    EXPECT_EQ(form().columnWidths(), widths);
    // The service refuses the blocked computer at once.
    EXPECT_EQ(station("pc17")->authorize(), 3);
}

TEST_F(MonitorFormTest, TheDetailsDialogShowsARowAndActsOnTheSelection) {
    form();
    auto a = station("pc1", "a"), b = station("pc2", "b");
    ASSERT_EQ(a->authorize(), 0);
    ASSERT_EQ(b->authorize(), 0);
    ASSERT_TRUE(testing::authorized(b->start({"Lee", "Ann"})));
    settle();

    TDetailedInfoDialog* details = form().detailsDialog();
    // The second page is current before the details open, so the check below shows that opening
    // returns to the first page.
    details->pages()->setCurrentIndex(1);
    // The block and disconnect buttons act on this selection, pc2, not on a row of their own.
    selectRows({1});
    form().showDetails(1);
    EXPECT_TRUE(details->isVisible());
    EXPECT_EQ(details->windowTitle(), QStringLiteral("Client Detailed Information"));
    EXPECT_EQ(details->pages()->currentIndex(), 0);
    EXPECT_EQ(details->pageTitle(), QStringLiteral("Current Testee Information:"));
    const std::pair<const char*, const char*> fields[] = {
        {"ComputerNameEdit", "pc2"},
        {"UserNameEdit", "b"},
        {"ClientIdEdit", "2"},
        {"StatusEdit", "Testing"},
        {"IpAddressEdit", "10.0.0.7"},
        {"LastNameEdit", "Lee"},
        {"FirstNameEdit", "Ann"},
        {"TotalEdit", "3"},
        {"AnsweredEdit", "0"},
        {"MaximumEdit", "6"},
        {"MarkEdit", ""},
    };
    // Every field must be read-only; MaximumEdit is the test's 6 points and MarkEdit stays empty
    // while the test runs.
    for (const auto& [name, text] : fields) {
        auto* edit = details->findChild<QLineEdit*>(QLatin1String(name));
        ASSERT_NE(edit, nullptr) << name;
        EXPECT_EQ(edit->text(), QString::fromUtf8(text)) << name;
        EXPECT_TRUE(edit->isReadOnly()) << name;
    }
    EXPECT_EQ(details->pages()->tabText(0), QStringLiteral("Testee Details"));

    details->findChild<QPushButton*>(QStringLiteral("BlockButton"))->click();
    details->findChild<QPushButton*>(QStringLiteral("DisconnectButton"))->click();
    EXPECT_EQ(shown("BlockedList"), (QStringList{"0:pc2"}));
    EXPECT_EQ(shown("DisconnectedList"), (QStringList{"0:pc2"}));
    details->findChild<QPushButton*>(QStringLiteral("CloseButton"))->click();
    EXPECT_FALSE(details->isVisible());

    // A client between two tests shows its last testee.
    form().showDetails(0);
    EXPECT_EQ(details->pageTitle(), QStringLiteral("Last Testee Information:"));
    EXPECT_EQ(details->findChild<QLineEdit*>(QStringLiteral("StatusEdit"))->text(),
              QStringLiteral("Started"));
}

TEST_F(MonitorFormTest, PauseAndExtraTimeFromTheListShowInTheRowsAndTheDetails) {
    form();
    auto a = station("PC1", "ann");
    // The second station has its own address, 10.0.0.8.
    auto b = station("PC2", "bob", "10.0.0.8");
    ASSERT_EQ(a->authorize(), 0);
    ASSERT_EQ(b->authorize(), 0);
    a->start();
    b->start();
    settle();
    // Each action must be on the connected list's own actions and have a text before it is
    // triggered; settle() then brings the change back into the rows.
    const auto trigger = [this](const char* name) {
        QAction* action = form().findChild<QAction*>(QLatin1String(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_TRUE(form().connectedList()->actions().contains(action)) << "on the list's menu";
        EXPECT_FALSE(action->text().isEmpty()) << name;
        action->trigger();
        settle();
    };
    const QString paused = QStringLiteral("Testing \u2013 Paused");

    selectRows({1});
    // With only row 1 selected, only the second testee is paused.
    trigger("PauseAction");
    EXPECT_EQ(column(Model::kStatus), (QStringList{QStringLiteral("Testing"), paused}));
    trigger("PauseAllAction");
    EXPECT_EQ(column(Model::kStatus), (QStringList{paused, paused}));
    // Continue all brings both rows back to Testing, including the one paused twice.
    trigger("ContinueAllAction");
    EXPECT_EQ(column(Model::kStatus),
              (QStringList{QStringLiteral("Testing"), QStringLiteral("Testing")}));

    QStringList prompts;
    std::optional<int> minutes = 7;
    form().setExtraTimeAsker([&](const QString& prompt) {
        prompts << prompt;
        return minutes;
    });
    QStringList notices;
    form().setNotice([&](const QString& text) { notices << text; });
    // Extra time goes to the current row, set here, not to the selected rows.
    form().connectedList()->setCurrentIndex(model().index(0, 0));
    trigger("ExtraTimeAction");
    ASSERT_EQ(prompts.size(), 1);
    // The prompt names the testee as computer, then the user name in brackets.
    EXPECT_TRUE(prompts[0].contains(QStringLiteral("PC1 (ann)")));
    EXPECT_TRUE(notices.isEmpty());
    const remote::Reply st =
        a->call(DispatchId::SessionStatus,
                {testing::integer(0), testing::flag(false), testing::real(0), testing::real(0)});
    // Argument 7 of the status reply holds the extra time: 7 minutes is 7 * 60 * kSecond.
    EXPECT_DOUBLE_EQ(std::get<double>(st.arguments[7]), 7 * 60 * kSecond);

    b->finish();  // extra time has no test to go to
    settle();
    form().connectedList()->setCurrentIndex(model().index(1, 0));
    // b has finished its test, so no extra time is given and the operator gets one notice.
    trigger("ExtraTimeAction");
    EXPECT_EQ(notices.size(), 1);

    // The details list what happened to the testee, with the time.
    form().showDetails(0);
    const QString incidents = form().detailsDialog()->incidents()->toPlainText();
    // Exactly two line breaks; both the operator's pause and the extra time, with its minutes, are
    // in the text.
    EXPECT_EQ(incidents.count(QLatin1Char('\n')), 2) << incidents.toStdString();
    EXPECT_TRUE(incidents.contains(QStringLiteral("Paused by the operator: PC1")));
    EXPECT_TRUE(
        incidents.contains(QStringLiteral("Extra time given by the operator (7 min): PC1")));
    form().detailsDialog()->close();
}

TEST_F(MonitorFormTest, AResumedSessionSaysSoInItsRow) {
    form();
    auto a = station("PC1", "ann");
    ASSERT_EQ(a->authorize(), 0);
    a->start();
    // The station reconnects and resumes its test; result 0 is success, and the row's status then
    // says Resumed.
    a->reconnect(3);
    ASSERT_EQ(std::get<int32_t>(a->resume().result), 0);
    settle();
    EXPECT_EQ(model().cells(0)[Model::kStatus], QStringLiteral("Testing \u2013 Resumed"));
}

}  // namespace
}  // namespace qx::monitor
