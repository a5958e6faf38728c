// The Test program in network use against a Monitor in this process: the Monitor's own
// service and listener on a free loopback port, the registration and test windows driven
// with keys as a testee drives them, every dialog answered by hooks.
//
// Set QX_SCREENSHOTS=<folder> (under a display server, e.g. xvfb-run with
// QT_QPA_PLATFORM=xcb) to keep pictures of a networked workstation: the registration
// window with its identity line, and a question.

#include "apps/quilvex-test/main_menu.h"
#include "apps/quilvex-test/program_start.h"

#include "apps/quilvex-monitor/service/quilvex_service.h"
#include "apps/quilvex-monitor/window/connected_clients_model.h"
#include "apps/quilvex-monitor/window/detailed_info_dialog.h"
#include "apps/quilvex-monitor/window/monitor_form.h"
#include "apps/quilvex-test/notice_panel.h"
#include "apps/quilvex-test/segment_display.h"
#include "apps/quilvex-test/stop_signals.h"
#include "apps/quilvex-test/test_menu.h"
#include "core/base/codepage.h"
#include "core/format/results_database.h"
#include "core/settings/config_groups.h"
#include "core/settings/config_user.h"
#include "strings/ids/text_ids.h"
#include "strings/string_tables.h"
#include "tests/support/closed_port.h"
#include "tests/support/monitor_in_process.h"
#include "tests/support/temp_store.h"
#include "tests/support/test_database_builder.h"
#include "widgets/containers/rich_text_view.h"
#include "widgets/dialogs/help_window.h"
#include "widgets/dialogs/logo_screen_menu.h"
#include "widgets/dialogs/qt_translations.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <map>
#include <thread>

namespace qx::test {
namespace {

using namespace std::chrono_literals;

QString textOf(TextId id) {
    const BuiltinTable table = strings::testTable();
    for (const BuiltinText& t : table) {
        if (t.id == id.value())
            return QString::fromUtf8(t.text);
    }
    return {};
}

QByteArray rtf(const QString& text) {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\f0\\fs32 " +
           text.toLatin1() + "\\par}";
}

struct Question {
    int type, count1, count2, points;
    std::vector<int> set;
    std::vector<std::pair<int, int>> perc;
    double seconds = 0;  // the question's own time
    QString text;
};

// Every slot holds rich text: the question's words, "Answer n" in the left column and
// "Right n" in the right one.
TestDatabase makeTest(const std::vector<Question>& questions) {
    TestDatabase db;
    db.header.subject = QStringLiteral("Geography");
    db.header.testTime = 3600 * kSecond;
    Table& t = db.questions;
    for (const Question& q : questions) {
        const int r = qx::testing::appendQuestion(db, {.type = q.type,
                                                       .count1 = q.count1,
                                                       .count2 = q.count2,
                                                       .points = q.points,
                                                       .set = q.set,
                                                       .percent = q.perc,
                                                       .time = q.seconds * kSecond});
        qx::testing::placeSlotsInTwoColumns(t, r);
        qx::testing::putContainer(t, r, 0, rtf(q.text), true);
        for (int s = 1; s <= 10; ++s)
            qx::testing::putContainer(t, r, s, rtf(QStringLiteral("Answer %1").arg(s)), true);
        for (int s = 11; s <= 20; ++s)
            qx::testing::putContainer(t, r, s, rtf(QStringLiteral("Right %1").arg(s - 10)), true);
    }
    db.header.totalPoints = db.sumOfPoints();
    return db;
}

// A simple answer (B is right), a set ({A, C}) and an association (A-L, B-K).
TestDatabase threeQuestions() {
    return makeTest({
        {0, 3, 0, 1, {}, {{2, 100}}, 0, QStringLiteral("Which river is the longest?")},
        {1, 4, 0, 2, {1, 3}, {}, 0, QStringLiteral("Which of these are capitals?")},
        {3, 2, 2, 3, {1, 12, 2, 11}, {}, 0, QStringLiteral("Match each country with its capital.")},
    });
}

// A TCP proxy on loopback between the Test program and the Monitor that can cut the
// network as a pulled cable does: while cut, every byte either way is read and dropped,
// and the connections of that time stay silent (no reset, no end) until their client
// gives up on them. New connections made while cut are accepted and just as silent.
class CuttableProxy {
public:
    explicit CuttableProxy(uint16_t upstream) : upstream_(upstream) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listen_, 16) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~CuttableProxy() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listen_ >= 0)
            ::close(listen_);
    }
    uint16_t port() const { return port_; }
    void cut() { cut_ = true; }
    void restore() { cut_ = false; }
    // Where new connections go from now on (a Monitor started again on another port).
    void setUpstream(uint16_t port) { upstream_ = port; }
    // Lets `requests` more whole requests through to the Monitor, then cuts.
    void cutAfterRequests(int requests) { allowance_ = requests; }

private:
    struct Pair {
        int client = -1, server = -1;
        bool dropped = false;
        QByteArray partial;  // of the client's next request, while counting requests
    };
    // Forwards the client's bytes; while counting, whole requests only, until the
    // allowance is spent and the cable goes.
    bool forwardRequests(Pair& p, const char* data, ssize_t size) {
        if (allowance_ < 0)
            return ::send(p.server, data, size_t(size), MSG_NOSIGNAL) == size;
        p.partial.append(data, size);
        while (p.partial.size() >= 4) {
            const auto* b = reinterpret_cast<const unsigned char*>(p.partial.constData());
            const qsizetype whole =
                4 + qsizetype(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
            if (p.partial.size() < whole)
                break;
            if (allowance_ == 0) {
                cut_ = true;
                allowance_ = -1;
                p.dropped = true;
                return true;
            }
            --allowance_;
            if (::send(p.server, p.partial.constData(), size_t(whole), MSG_NOSIGNAL) != whole)
                return false;
            p.partial.remove(0, whole);
        }
        return true;
    }
    static void closePair(Pair& p) {
        ::close(p.client);
        if (p.server >= 0)
            ::close(p.server);
    }
    int connectUpstream() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(upstream_);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    void run() {
        std::vector<Pair> pairs;
        char buffer[65536];
        while (!stop_) {
            std::vector<pollfd> fds{{listen_, POLLIN, 0}};
            for (Pair& p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});  // -1 is ignored by poll
            }
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            // As the cable is now: what arrived while it was out is lost.
            const bool cut = cut_;
            for (Pair& p : pairs) p.dropped = p.dropped || cut;
            std::vector<Pair> kept;
            for (size_t i = 0; i < pairs.size(); ++i) {
                Pair& p = pairs[i];
                bool open = true;
                for (int side = 0; side < 2 && open; ++side) {
                    const pollfd& f = fds[1 + 2 * i + size_t(side)];
                    if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    const ssize_t n = ::read(f.fd, buffer, sizeof buffer);
                    if (n <= 0) {
                        open = false;
                    } else if (!p.dropped && side == 0) {
                        open = forwardRequests(p, buffer, n);
                    } else if (!p.dropped) {
                        open = ::send(p.client, buffer, size_t(n), MSG_NOSIGNAL) == n;
                    }
                }
                if (open)
                    kept.push_back(p);
                else
                    closePair(p);
            }
            pairs = std::move(kept);
            if (fds[0].revents & POLLIN) {
                const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    Pair p{client, cut ? -1 : connectUpstream(), cut, {}};
                    if (!cut && p.server < 0)
                        ::close(client);
                    else
                        pairs.push_back(p);
                }
            }
        }
        for (Pair& p : pairs) closePair(p);
    }

    std::atomic<uint16_t> upstream_;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> cut_{false};
    std::atomic<bool> stop_{false};
    std::atomic<int> allowance_{-1};  // -1: not counting
    std::thread thread_;
};

class NetworkUseTest : public TempStoreTest {
protected:
    void SetUp() override {
        TempStoreTest::SetUp();
        resultsPath_ = dir_.filePath(QStringLiteral("monitor/QXResults.qxr"));
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("monitor")));
        localResults_ = dir_.filePath(QStringLiteral("local/QXResults.qxr"));
        config::writeDefaultDatabasePath(config::DefaultDatabase::Results, localResults_);
        config::writeRemoteConnection(config::RemoteConnection::Socket);
        config::writeThemeGroup(config::ThemeSettings{});
        config::writeCurrentLanguage(QStringLiteral("dft"));
        strings::setUpLangManager(lang_, strings::Program::Test);
        fields_.middleName = fields_.address = fields_.teacher = false;
        fields_.userDef1 = true;
        fields_.userDef1Text = QStringLiteral("Group:");
        fields_.userDef1Hint = QStringLiteral("Your group");
    }

    void TearDown() override {
        windows_.clear();
        service_ = nullptr;
        monitor_.reset();
        TempStoreTest::TearDown();
    }

    // The Monitor serving `test` on a free loopback port, stored as this machine's server.
    void startMonitor(TestDatabase test = threeQuestions()) {
        monitor::ServiceData data;
        data.test = std::move(test);
        data.fields = fields_;
        data.testPath = dir_.filePath(QStringLiteral("monitor/QXDefault.qxa"));
        data.resultsPath = resultsPath_;
        data.resultsKeyword = QStringLiteral("secret");
        monitor_ = std::make_unique<qx::testing::MonitorInProcess>(
            std::move(data), dir_.filePath(QStringLiteral("monitor")));
        service_ = &monitor_->service();
        ASSERT_NE(monitor_->port(), 0) << monitor_->openError().toStdString();
        storeServer(QStringLiteral("127.0.0.1"), monitor_->port());
    }

    static void storeServer(const QString& address, uint16_t port) {
        config::writeRemoteHost(QString(), address);
        RegistryKey key(Hive::Machine);
        config::openForWriting(key);
        key.writeInteger(config::kRemotePort, port);
    }

    // A Test program on the workstation `computer` of `user`, which names itself by
    // `address` (the connection's is the loopback's).
    TMainMenu& open(const QString& computer = QStringLiteral("PC-A"),
                    const QString& user = QStringLiteral("ann"),
                    const QString& address = QStringLiteral("127.0.0.1")) {
        TestProgramHooks hooks;
        hooks.messages = [this](MessageKind, const QString&, const QString& text) {
            messages_ << text;
        };
        hooks.openHelp = [](const QString&) {};
        hooks.confirm = [](const QString&) { return true; };
        hooks.machineIdentity = [this, computer, user, address] {
            if (connected_)
                connected_();  // connected, before the Monitor is asked for anything
            return remote::MachineIdentity{computer, user, address};
        };
        hooks.endProgram = [this] { ++ended_; };
        hooks.chooseSubtest = [this](const QStringList& names) {
            offered_ = names;
            return chosenSubtest_;
        };
        hooks.browseComputer = [this](const QString&) {
            ++browsed_;
            return browseAnswer_;
        };
        hooks.askServerAddress = [this] {
            ++askedAddress_;
            return addressAnswer_;
        };
        hooks.connectTimeout = 5s;
        hooks.linkTimings = timings_;
        windows_.push_back(std::make_unique<TMainMenu>(lang_, QString(), hooks));
        TMainMenu& w = *windows_.back();
        w.prepare();
        w.show();
        opened_ = w.openData();
        w.testMenu()->setTimerIntervals(TTestMenu::kTickMs, 10);
        return w;
    }

    static void type(TMainMenu& w, int field, const char* text) {
        QTest::keyClicks(w.field(field), QString::fromUtf8(text));
    }
    static void fillIn(TMainMenu& w) {
        type(w, kLastName, "Lee");
        type(w, kFirstName, "Ann");
        type(w, kEduEstablishment, "School 5");
        type(w, kUserField1, "7B");
    }
    // Presses keys on the test window once its input block has ended.
    static void press(TTestMenu* t, std::initializer_list<Qt::Key> keys,
                      Qt::KeyboardModifiers mods = Qt::NoModifier) {
        for (Qt::Key k : keys) {
            ASSERT_TRUE(QTest::qWaitFor([t] { return !t->inputBlocked(); }, 2000));
            QTest::keyClick(t, k, mods);
        }
    }
    static bool questionShown(TTestMenu* t, const char* number, int withinMs = 3000) {
        return QTest::qWaitFor(
            [&] { return t->questionNoLabel()->text() == QString::fromUtf8(number); }, withinMs);
    }

    // Short enough for a test to see a broken connection soon, long enough for a Monitor
    // on a busy machine (its journal writes wait for the disk) to answer in time.
    void useShortTimings() {
        timings_.replyTimeout = 3000ms;
        timings_.reconnectTimeout = 2000ms;
        timings_.backoff = {100ms, 300ms, 1000ms};
    }

    // What the Monitor has recorded, once its writer has merged it.
    std::vector<ResultRecord> recorded() {
        service_->recorder().flush();
        std::vector<ResultRecord> all;
        if (!QFileInfo::exists(resultsPath_))
            return all;
        const ResultsDatabase db = ResultsDatabase::load(resultsPath_, QStringLiteral("secret"));
        for (int i = 0; i < db.results.recordCount(); ++i)
            all.push_back(db.record(i, CodePage::system()));
        return all;
    }

    TLangManager lang_;
    config::InputFieldSettings fields_;
    QString resultsPath_;
    QString localResults_;
    std::unique_ptr<qx::testing::MonitorInProcess> monitor_;
    monitor::QuilvexService* service_ = nullptr;
    std::vector<std::unique_ptr<TMainMenu>> windows_;
    QStringList messages_;
    QStringList offered_;
    int chosenSubtest_ = 0;
    int ended_ = 0;
    int browsed_ = 0;
    std::optional<QString> browseAnswer_;
    int askedAddress_ = 0;
    QString addressAnswer_;
    bool opened_ = false;
    std::function<void()> connected_;
    LinkTimings timings_;
};

TEST_F(NetworkUseTest, ATestTakenThroughTheMonitorIsRecordedThereAndItsFiguresShown) {
    startMonitor();
    TMainMenu& w = open();
    ASSERT_TRUE(opened_) << messages_.join(u'\n').toStdString();
    EXPECT_TRUE(w.networkUse());
    // The form is the Monitor's, and the identity line says who and where.
    EXPECT_EQ(w.testNameLabel()->text(), QStringLiteral("Geography"));
    EXPECT_TRUE(w.netClientInformationLabel()->isVisible());
    EXPECT_TRUE(w.netClientInformationLabel()->text().startsWith(
        QStringLiteral("PC-A (127.0.0.1) - ann\nServer: 127.0.0.1:")))
        << w.netClientInformationLabel()->text().toStdString();
    EXPECT_FALSE(w.fieldShown(kMiddleName));
    EXPECT_TRUE(w.fieldShown(kUserField1));
    EXPECT_EQ(w.fieldLabel(kUserField1)->text(), QStringLiteral("Group:"));
    EXPECT_EQ(w.field(kUserField1)->toolTip(), QStringLiteral("Your group"));

    fillIn(w);
    ASSERT_TRUE(w.startButton()->isEnabled());
    QTest::mouseClick(w.startButton(), Qt::LeftButton);
    TTestMenu* t = w.testMenu();
    ASSERT_TRUE(t->running()) << messages_.join(u'\n').toStdString();
    EXPECT_EQ(t->questionNoLabel()->text(), QStringLiteral("Question 1 of 3"));
    EXPECT_EQ(t->testSubjectLabel()->text(), QStringLiteral("Geography"));
    EXPECT_EQ(t->richContainer(0)->blob(), rtf(QStringLiteral("Which river is the longest?")));
    EXPECT_EQ(t->timeLeft()->text(), QStringLiteral("01:00"));

    press(t, {Qt::Key_A, Qt::Key_B, Qt::Key_Return});  // the selection rules: B replaces A; right
    ASSERT_TRUE(questionShown(t, "Question 2 of 3"));
    press(t, {Qt::Key_A, Qt::Key_C, Qt::Key_Return});  // right
    ASSERT_TRUE(questionShown(t, "Question 3 of 3"));
    press(t, {Qt::Key_L, Qt::Key_A, Qt::Key_B, Qt::Key_K});
    EXPECT_EQ(t->answerLabel()->text(), QStringLiteral("Association: 1") + QChar(0x2014) +
                                            QStringLiteral("2; 2") + QChar(0x2014) +
                                            QStringLiteral("1"));
    press(t, {Qt::Key_Return});  // right
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }, 3000));
    EXPECT_FALSE(t->running());

    EXPECT_TRUE(w.markPanel()->isVisible());
    EXPECT_EQ(w.markLabel()->text(), QStringLiteral("Mark 5"));
    EXPECT_EQ(w.percentLabel()->text(), QStringLiteral("100% of the points"));
    EXPECT_EQ(w.numOfNumLabel()->text(), QStringLiteral("Result: 6 of 6 points (3 of 3 answers)"));
    const std::vector<ResultRecord> results = recorded();
    ASSERT_EQ(results.size(), 1u);
    const ResultRecord& r = results[0];
    EXPECT_EQ(r.lastName, QStringLiteral("Lee"));
    EXPECT_EQ(r.userField1, std::optional<QString>(QStringLiteral("7B")));
    EXPECT_EQ(r.questionsNum, 3);
    EXPECT_EQ(r.rightAnswers, 3);
    ASSERT_EQ(r.answers.size(), 3u);
    EXPECT_EQ(r.answers[0].answer, QStringLiteral("2"));
    EXPECT_EQ(r.answers[1].answer, QStringLiteral("1+3"));
    for (const TQXAnswerData& a : r.answers) EXPECT_EQ(a.correctness, 100);
    // Nothing is recorded on the workstation.
    EXPECT_FALSE(QFileInfo::exists(localResults_));

    // Restart asks the Monitor; the next testee starts afresh on the same session.
    QTest::mouseClick(w.restartButton(), Qt::LeftButton);
    EXPECT_TRUE(w.startButton()->isVisible());
    EXPECT_TRUE(w.field(kLastName)->text().isEmpty());
    ASSERT_EQ(service_->rows().size(), 1u);
    EXPECT_EQ(service_->rows()[0].state, monitor::SessionState::Started);
    // Closing the window says goodbye.
    w.close();
    EXPECT_TRUE(service_->rows().empty());
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
    EXPECT_EQ(ended_, 0);
}

TEST_F(NetworkUseTest, TheSubtestChoiceIsTheMonitorsAndBypassGoesThroughIt) {
    TestDatabase test = threeQuestions();
    test.header.subtestMode = 2;
    test.header.subtests = {{true, QStringLiteral("Rivers"), 5},
                            {true, QStringLiteral("Capitals"), 5},
                            {true, QStringLiteral("Everything"), 5}};
    for (int row = 0; row < 3; ++row)
        test.questions.setValue(row, qfield::kQSubTest, Value::integer(2));
    startMonitor(std::move(test));
    chosenSubtest_ = 2;
    TMainMenu& w = open();
    ASSERT_TRUE(opened_) << messages_.join(u'\n').toStdString();
    fillIn(w);
    w.beginTest();
    EXPECT_EQ(offered_, QStringList({QStringLiteral("Rivers"), QStringLiteral("Capitals"),
                                     QStringLiteral("Everything")}));
    TTestMenu* t = w.testMenu();
    ASSERT_TRUE(t->running()) << messages_.join(u'\n').toStdString();
    EXPECT_EQ(t->testSubjectLabel()->text(), QStringLiteral("Everything"));
    ASSERT_EQ(service_->rows().size(), 1u);

    // Bypass: the Monitor moves on; the same question comes back after the others.
    EXPECT_TRUE(t->buttonBypass()->isEnabled());
    press(t, {Qt::Key_Return}, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([t] { return !t->inputBlocked(); }, 3000));
    EXPECT_EQ(t->richContainer(0)->blob(), rtf(QStringLiteral("Which of these are capitals?")));
    EXPECT_EQ(t->questionNoLabel()->text(), QStringLiteral("Question 1 of 3"));
    press(t, {Qt::Key_A, Qt::Key_Return});
    ASSERT_TRUE(questionShown(t, "Question 2 of 3"));
    EXPECT_EQ(t->richContainer(0)->blob(),
              rtf(QStringLiteral("Match each country with its capital.")));
    t->close();  // finishes through the Monitor with the answers given so far
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }, 3000));
    EXPECT_EQ(w.numOfNumLabel()->text(), QStringLiteral("Result: 0 of 6 points (0 of 3 answers)"));
    const std::vector<ResultRecord> results = recorded();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].answers.size(), 1u);
    EXPECT_EQ(results[0].answers[0].subtest, QStringLiteral("Everything"));
}

TEST_F(NetworkUseTest, AQuestionWhoseTimeRunsOutWithNothingChosenIsRecordedWrongAndTheTestGoesOn) {
    TestDatabase test = makeTest({
        {0, 3, 0, 1, {}, {{2, 100}}, 2, QStringLiteral("Quick: which river is the longest?")},
        {0, 3, 0, 1, {}, {{1, 100}}, 3600, QStringLiteral("Which sea is the saltiest?")},
    });
    test.header.questionTiming = true;
    startMonitor(std::move(test));
    TMainMenu& w = open();
    ASSERT_TRUE(opened_) << messages_.join(u'\n').toStdString();
    fillIn(w);
    TTestMenu* t = w.testMenu();
    t->setTimerIntervals(20, 10);  // each tick is still one second of the question's time
    w.beginTest();
    ASSERT_TRUE(t->running());
    EXPECT_FALSE(t->buttonBypass()->isEnabled());
    // Two seconds pass with nothing chosen: the Monitor records the question and goes on.
    ASSERT_TRUE(questionShown(t, "Question 2 of 2"));
    EXPECT_TRUE(t->running());
    t->setTimerIntervals(TTestMenu::kTickMs, 10);
    press(t, {Qt::Key_A, Qt::Key_Return});
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }, 3000));
    EXPECT_EQ(w.numOfNumLabel()->text(), QStringLiteral("Result: 1 of 2 points (1 of 2 answers)"));
    const std::vector<ResultRecord> results = recorded();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].answers.size(), 2u);
    EXPECT_EQ(results[0].answers[0].answer, QString());
    EXPECT_EQ(results[0].answers[0].correctness, 0);
    EXPECT_EQ(results[0].answers[1].answer, QStringLiteral("1"));
    EXPECT_EQ(results[0].rightAnswers, 1);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
    EXPECT_EQ(ended_, 0);
}

TEST_F(NetworkUseTest, WhenTheWholeTestsTimeRunsOutTheMonitorFinishesTheTest) {
    TestDatabase test = threeQuestions();
    test.header.testTime = 3 * kSecond;
    startMonitor(std::move(test));
    TMainMenu& w = open();
    ASSERT_TRUE(opened_);
    fillIn(w);
    TTestMenu* t = w.testMenu();
    w.beginTest();
    press(t, {Qt::Key_B, Qt::Key_Return});  // right, with time to spare
    ASSERT_TRUE(questionShown(t, "Question 2 of 3"));
    t->setTimerIntervals(20, 10);  // three seconds pass at once
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }, 3000));
    EXPECT_EQ(w.numOfNumLabel()->text(), QStringLiteral("Result: 1 of 6 points (1 of 3 answers)"));
    EXPECT_EQ(w.percentLabel()->text(), QStringLiteral("16% of the points"));  // 16.7, not 17
    const std::vector<ResultRecord> results = recorded();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].answers.size(), 1u);
    // The testee was told why the test ended.
    EXPECT_EQ(messages_, QStringList{textOf(ids::test::TimeIsUp)});
}

TEST_F(NetworkUseTest, BlockingMidTestEndsTheProgramAtItsNextCallAndTheResultIsRecorded) {
    startMonitor();
    TMainMenu& w = open();
    ASSERT_TRUE(opened_);
    fillIn(w);
    w.beginTest();
    TTestMenu* t = w.testMenu();
    press(t, {Qt::Key_B, Qt::Key_Return});  // right
    ASSERT_TRUE(questionShown(t, "Question 2 of 3"));
    service_->lists().add(monitor::OperatorLists::Which::Blocked, monitor::EntryKind::ComputerName,
                          QStringLiteral("PC-A"));
    press(t, {Qt::Key_A, Qt::Key_Return});
    ASSERT_TRUE(QTest::qWaitFor([this] { return ended_ > 0; }, 3000));
    EXPECT_EQ(ended_, 1);
    EXPECT_EQ(messages_, QStringList{textOf(ids::test::WorkstationNotAdmitted)});
    EXPECT_FALSE(t->running());
    // The Monitor finished the test with what it had and recorded it.
    const std::vector<ResultRecord> results = recorded();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].questionsNum, 3);
    EXPECT_EQ(results[0].rightAnswers, 1);
    EXPECT_EQ(results[0].answers.size(), 1u);
    EXPECT_TRUE(service_->rows().empty());
}

TEST_F(NetworkUseTest, AClassroomOfTwoWorkstationsSeenThroughTheMonitorsWindow) {
    startMonitor();
    monitor::TMonitorForm form(*service_, [](TextId id) {
        for (const BuiltinText& t : strings::monitorTable()) {
            if (t.id == id.value())
                return QString::fromUtf8(t.text);
        }
        return QString();
    });
    const monitor::ConnectedClientsModel& rows = *form.model();
    const auto settle = [] { QCoreApplication::processEvents(); };

    TMainMenu& a = open(QStringLiteral("PC-A"), QStringLiteral("ann"));
    ASSERT_TRUE(opened_);
    TMainMenu& b = open(QStringLiteral("PC-B"), QStringLiteral("bob"));
    ASSERT_TRUE(opened_);
    settle();
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.cell(0, 1), QStringLiteral("PC-A"));
    EXPECT_EQ(rows.cell(1, 1), QStringLiteral("PC-B"));
    EXPECT_EQ(rows.cell(1, 4), QStringLiteral("Started"));

    fillIn(a);
    type(b, kLastName, "Brown");
    type(b, kFirstName, "Bob");
    type(b, kEduEstablishment, "School 9");
    type(b, kUserField1, "8A");
    a.beginTest();
    b.beginTest();
    TTestMenu* ta = a.testMenu();
    TTestMenu* tb = b.testMenu();
    // Ann answers everything right; Bob the first question wrong, then stops halfway.
    press(ta, {Qt::Key_B, Qt::Key_Return});
    press(tb, {Qt::Key_C, Qt::Key_Return});
    ASSERT_TRUE(questionShown(tb, "Question 2 of 3"));
    settle();
    EXPECT_EQ(rows.cell(1, 4), QStringLiteral("Testing"));
    EXPECT_EQ(rows.cell(1, 6), QStringLiteral("Brown"));
    EXPECT_EQ(rows.cell(1, 14), QStringLiteral("1"));  // answered
    EXPECT_EQ(rows.cell(1, 15), QStringLiteral("0"));  // right
    EXPECT_EQ(rows.cell(1, 16), QStringLiteral("3"));  // questions
    press(ta, {Qt::Key_A, Qt::Key_C, Qt::Key_Return});
    ASSERT_TRUE(questionShown(ta, "Question 3 of 3"));
    press(ta, {Qt::Key_A, Qt::Key_L, Qt::Key_B, Qt::Key_K, Qt::Key_Return});
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.isVisible(); }, 3000));
    press(tb, {Qt::Key_A, Qt::Key_Return});  // wrong
    ASSERT_TRUE(questionShown(tb, "Question 3 of 3"));
    settle();
    EXPECT_EQ(rows.cell(0, 4), QStringLiteral("Tested"));
    EXPECT_EQ(rows.cell(0, 17), QStringLiteral("6"));  // points
    EXPECT_EQ(rows.cell(0, 19), QStringLiteral("5"));  // mark
    EXPECT_EQ(rows.cell(1, 4), QStringLiteral("Testing"));

    // The operator blocks Bob's computer: his next call ends his program with
    // WorkstationNotAdmitted and the Monitor records what he had answered.
    service_->lists().add(monitor::OperatorLists::Which::Blocked, monitor::EntryKind::ComputerName,
                          QStringLiteral("pc-b"));
    press(tb, {Qt::Key_A, Qt::Key_L, Qt::Key_Return});
    ASSERT_TRUE(QTest::qWaitFor([this] { return ended_ > 0; }, 3000));
    EXPECT_EQ(ended_, 1);
    EXPECT_EQ(messages_, QStringList{textOf(ids::test::WorkstationNotAdmitted)});
    settle();
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.cell(0, 1), QStringLiteral("PC-A"));

    // The results file, the log and the rows tell the same story.
    std::map<QString, ResultRecord> byName;
    for (const ResultRecord& r : recorded()) byName[r.lastName] = r;
    ASSERT_EQ(byName.size(), 2u);
    EXPECT_EQ(byName[QStringLiteral("Lee")].pointsEarned, 6);
    EXPECT_EQ(byName[QStringLiteral("Lee")].mark, 5);
    EXPECT_EQ(byName[QStringLiteral("Brown")].answers.size(), 2u);
    EXPECT_EQ(byName[QStringLiteral("Brown")].rightAnswers, 0);
    EXPECT_EQ(byName[QStringLiteral("Brown")].userField1,
              std::optional<QString>(QStringLiteral("8A")));
    QFile log(dir_.filePath(QStringLiteral("monitor/monitor.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(lines.contains(QStringLiteral("Client connected: PC-A; 127.0.0.1; ann")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Client connected: PC-B; 127.0.0.1; bob")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Client added to blocked list: 0; pc-b")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Client disconnected: PC-B; 127.0.0.1; bob")));
    EXPECT_FALSE(lines.contains(QStringLiteral("Client disconnected: PC-A")));
}

// What a teacher follows in the Monitor's window: details that change while they are
// open, finished results that stay after their workstation has gone, and a closing
// question that says how many tests are still running and what becomes of them.
TEST_F(NetworkUseTest, TheTeacherFollowsTheClassInTheMonitorsWindow) {
    startMonitor();
    monitor::TMonitorForm form(*service_, [](TextId id) {
        for (const BuiltinText& t : strings::monitorTable()) {
            if (t.id == id.value())
                return QString::fromUtf8(t.text);
        }
        return QString();
    });
    QStringList asked;
    form.setQuestion([&](const QString& text) {
        asked << text;
        return QMessageBox::Cancel;
    });
    const auto settle = [] { QCoreApplication::processEvents(); };
    using Col = monitor::ConnectedClientsModel::Column;

    // The window can grow; the names come first in the list, then the progress.
    EXPECT_NE(form.minimumSize(), form.maximumSize());
    const QHeaderView* header = form.connectedList()->horizontalHeader();
    EXPECT_EQ(header->visualIndex(Col::kLastName), 1);
    EXPECT_EQ(header->visualIndex(Col::kFirstName), 2);
    EXPECT_EQ(header->visualIndex(Col::kAnswered), 4);
    EXPECT_EQ(header->visualIndex(Col::kCorrect), 5);
    EXPECT_EQ(header->visualIndex(Col::kMark), 6);

    TMainMenu& a = open(QStringLiteral("PC-A"), QStringLiteral("ann"));
    TMainMenu& b = open(QStringLiteral("PC-B"), QStringLiteral("bob"));
    ASSERT_TRUE(opened_);
    fillIn(a);
    type(b, kLastName, "Brown");
    type(b, kFirstName, "Bob");
    type(b, kEduEstablishment, "School 9");
    type(b, kUserField1, "8A");
    a.beginTest();
    b.beginTest();
    settle();
    form.showDetails(0);
    QLineEdit* answered = form.detailsDialog()->field(Col::kAnswered);
    EXPECT_EQ(answered->text(), QStringLiteral("0"));
    press(a.testMenu(), {Qt::Key_B, Qt::Key_Return});
    ASSERT_TRUE(questionShown(a.testMenu(), "Question 2 of 3"));
    settle();
    EXPECT_EQ(answered->text(), QStringLiteral("1"));  // while the details are open

    // Closing now says that two tests run and that No leaves them unrecorded.
    EXPECT_FALSE(form.close());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("2 test(s) are still running.")))
        << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains(QStringLiteral("NOT recorded")));

    press(a.testMenu(), {Qt::Key_A, Qt::Key_C, Qt::Key_Return});
    ASSERT_TRUE(questionShown(a.testMenu(), "Question 3 of 3"));
    press(a.testMenu(), {Qt::Key_A, Qt::Key_L, Qt::Key_B, Qt::Key_K, Qt::Key_Return});
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.isVisible(); }, 3000));
    settle();
    QTreeWidget* finished = form.finishedList();
    ASSERT_EQ(finished->topLevelItemCount(), 1);
    const QTreeWidgetItem* item = finished->topLevelItem(0);
    EXPECT_EQ(item->text(0), QStringLiteral("Lee Ann"));
    EXPECT_EQ(item->text(1), QStringLiteral("PC-A"));
    EXPECT_EQ(item->text(2), QStringLiteral("6 / 6"));
    EXPECT_EQ(item->text(3), QStringLiteral("100%"));
    EXPECT_EQ(item->text(4), QStringLiteral("5"));
    EXPECT_EQ(form.clientTabs()->tabText(1), QStringLiteral("Finished Tests (1)"));

    // Ann's workstation goes; her result stays in the list.
    a.close();
    settle();
    ASSERT_EQ(form.model()->rowCount(), 1);
    EXPECT_EQ(finished->topLevelItemCount(), 1);
    EXPECT_EQ(finished->topLevelItem(0)->text(0), QStringLiteral("Lee Ann"));
    EXPECT_EQ(form.clientTabs()->tabText(0), QStringLiteral("Connected Clients (1)"));
    b.testMenu()->stop();
}

// A workstation that names another address than its connection's (behind a NAT, a
// second interface, a false claim): the Monitor's window shows both, as its log does.
TEST_F(NetworkUseTest, AnAddressReportedDifferentlyStandsBesideTheConnectionsInTheMonitor) {
    startMonitor();
    monitor::TMonitorForm form(*service_, [](TextId id) {
        for (const BuiltinText& t : strings::monitorTable()) {
            if (t.id == id.value())
                return QString::fromUtf8(t.text);
        }
        return QString();
    });
    open(QStringLiteral("PC-A"), QStringLiteral("ann"));
    open(QStringLiteral("PC-C"), QStringLiteral("cid"), QStringLiteral("10.0.0.5"));
    ASSERT_TRUE(opened_) << messages_.join(u'\n').toStdString();
    QCoreApplication::processEvents();
    using Col = monitor::ConnectedClientsModel;
    ASSERT_EQ(form.model()->rowCount(), 2);
    EXPECT_EQ(form.model()->cell(0, Col::kIpAddress), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(form.model()->cell(1, Col::kIpAddress),
              QStringLiteral("127.0.0.1 (reported 10.0.0.5)"));
    form.showDetails(1);
    EXPECT_EQ(form.detailsDialog()->field(Col::kIpAddress)->text(),
              QStringLiteral("127.0.0.1 (reported 10.0.0.5)"));
}

// Seconds on the clock in its last minute ("00:47"), or -1 for another text.
int clockSeconds(TTestMenu* t) {
    const QString shown = t->timeLeft()->text();
    if (!shown.startsWith(QStringLiteral("00:")))
        return -1;
    return shown.mid(3).toInt();
}

// The cable is pulled while an answer is on its way and stays out for 30 s (a proxy on
// loopback drops every byte; no privileges or network namespaces needed, so this runs
// everywhere). The workstation says so calmly with the clock stopped, keeps the answer,
// reconnects once the cable is back and sends the answer again; the testee finishes and
// every answer is in the result.
TEST_F(NetworkUseTest, ACableCutForThirtySecondsIsMendedAndTheTesteeFinishes) {
    TestDatabase test = threeQuestions();
    test.header.testTime = 50 * kSecond;  // the last minute: the clock shows its seconds
    startMonitor(std::move(test));
    CuttableProxy proxy(monitor_->port());
    ASSERT_NE(proxy.port(), 0);
    storeServer(QStringLiteral("127.0.0.1"), proxy.port());
    useShortTimings();
    TMainMenu& w = open();
    ASSERT_TRUE(opened_) << messages_.join(u'\n').toStdString();
    fillIn(w);
    w.beginTest();
    TTestMenu* t = w.testMenu();
    ASSERT_TRUE(t->running());
    press(t, {Qt::Key_B, Qt::Key_Return});  // right
    ASSERT_TRUE(questionShown(t, "Question 2 of 3"));
    press(t, {Qt::Key_A, Qt::Key_C});
    QElapsedTimer sinceCut;
    proxy.cut();
    sinceCut.start();
    const int before = clockSeconds(t);
    press(t, {Qt::Key_Return});  // right, into the cut cable

    ASSERT_TRUE(QTest::qWaitFor([t] { return t->noticePanel()->isVisible(); }, 15000));
    EXPECT_EQ(t->noticePanel()->heading(), textOf(ids::test::ConnectionLost));
    EXPECT_EQ(t->noticePanel()->detail(), textOf(ids::test::TimeStopped));
    EXPECT_TRUE(t->inputBlocked());
    const QString frozen = t->timeLeft()->text();
    QTest::qWait(int(std::max<qint64>(0, 30000 - sinceCut.elapsed())));
    EXPECT_EQ(t->timeLeft()->text(), frozen);
    EXPECT_TRUE(t->noticePanel()->isVisible());
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
    proxy.restore();

    ASSERT_TRUE(QTest::qWaitFor([t] { return !t->noticePanel()->isVisible(); }, 20000));
    ASSERT_TRUE(questionShown(t, "Question 3 of 3", 20000));
    // The 30 s without the Monitor did not count.
    EXPECT_GE(clockSeconds(t), before - 3) << t->timeLeft()->text().toStdString();
    press(t, {Qt::Key_L, Qt::Key_A, Qt::Key_B, Qt::Key_K, Qt::Key_Return});  // right
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }, 5000));
    EXPECT_EQ(w.numOfNumLabel()->text(), QStringLiteral("Result: 6 of 6 points (3 of 3 answers)"));
    const std::vector<ResultRecord> results = recorded();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].answers.size(), 3u);
    EXPECT_EQ(results[0].answers[1].answer, QStringLiteral("1+3"));
    EXPECT_EQ(results[0].rightAnswers, 3);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
    EXPECT_EQ(ended_, 0);
}

// The Monitor stops mid-test and starts again, its running sessions restored from its
// journal with new session words: the workstation mends the connection, resumes, sends
// the answer that met the stopped Monitor again, and the testee finishes.
TEST_F(NetworkUseTest, AMonitorStartedAgainMidTestIsResumedAndTheTesteeFinishes) {
    startMonitor();
    CuttableProxy proxy(monitor_->port());
    ASSERT_NE(proxy.port(), 0);
    storeServer(QStringLiteral("127.0.0.1"), proxy.port());
    useShortTimings();
    TMainMenu& w = open();
    ASSERT_TRUE(opened_);
    fillIn(w);
    w.beginTest();
    TTestMenu* t = w.testMenu();
    press(t, {Qt::Key_B, Qt::Key_Return});  // right
    ASSERT_TRUE(questionShown(t, "Question 2 of 3"));

    service_ = nullptr;
    monitor_.reset();
    startMonitor();
    proxy.setUpstream(monitor_->port());
    EXPECT_EQ(service_->restoredAtStart(), 1);
    press(t, {Qt::Key_A, Qt::Key_C, Qt::Key_Return});  // right
    ASSERT_TRUE(questionShown(t, "Question 3 of 3", 20000));
    press(t, {Qt::Key_L, Qt::Key_A, Qt::Key_B, Qt::Key_K, Qt::Key_Return});  // right
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }, 5000));
    EXPECT_EQ(w.numOfNumLabel()->text(), QStringLiteral("Result: 6 of 6 points (3 of 3 answers)"));
    const std::vector<ResultRecord> results = recorded();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].answers.size(), 3u);
    EXPECT_EQ(results[0].rightAnswers, 3);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
}

// The cable goes between the slots of one answer: the Monitor holds the first slot only.
// The resumed session says so; the workstation clears it and sends the whole answer
// again, which is recorded once, as chosen.
TEST_F(NetworkUseTest, AnAnswerCutHalfwayIsClearedAndSentAgainWhole) {
    startMonitor();
    CuttableProxy proxy(monitor_->port());
    ASSERT_NE(proxy.port(), 0);
    storeServer(QStringLiteral("127.0.0.1"), proxy.port());
    useShortTimings();
    TMainMenu& w = open();
    ASSERT_TRUE(opened_);
    fillIn(w);
    w.beginTest();
    TTestMenu* t = w.testMenu();
    press(t, {Qt::Key_B, Qt::Key_Return});  // right
    ASSERT_TRUE(questionShown(t, "Question 2 of 3"));
    press(t, {Qt::Key_A, Qt::Key_C});
    proxy.cutAfterRequests(1);  // slot 1 reaches the Monitor, slot 3 does not
    press(t, {Qt::Key_Return});
    ASSERT_TRUE(QTest::qWaitFor([t] { return t->noticePanel()->isVisible(); }, 15000));
    proxy.restore();
    ASSERT_TRUE(questionShown(t, "Question 3 of 3", 20000));
    t->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }, 5000));
    const std::vector<ResultRecord> results = recorded();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].answers.size(), 2u);
    EXPECT_EQ(results[0].answers[1].answer, QStringLiteral("1+3"));
    EXPECT_EQ(results[0].rightAnswers, 2);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
}

// A connection that breaks while the testee only thinks is found by the driver's
// regular look at the Monitor, and mended on the same session.
TEST_F(NetworkUseTest, AConnectionThatBreaksWhileTheTesteeThinksIsNoticedAndMended) {
    startMonitor();
    CuttableProxy proxy(monitor_->port());
    ASSERT_NE(proxy.port(), 0);
    storeServer(QStringLiteral("127.0.0.1"), proxy.port());
    useShortTimings();
    TMainMenu& w = open();
    ASSERT_TRUE(opened_);
    fillIn(w);
    w.beginTest();
    TTestMenu* t = w.testMenu();
    ASSERT_TRUE(t->running());
    t->setTimerIntervals(100, 10);  // the Monitor is looked at every half second
    proxy.cut();
    ASSERT_TRUE(QTest::qWaitFor([t] { return t->noticePanel()->isVisible(); }, 15000));
    EXPECT_TRUE(t->inputBlocked());
    proxy.restore();
    ASSERT_TRUE(QTest::qWaitFor([t] { return !t->noticePanel()->isVisible(); }, 20000));
    press(t, {Qt::Key_B, Qt::Key_Return});  // right
    ASSERT_TRUE(questionShown(t, "Question 2 of 3"));
    ASSERT_EQ(service_->rows().size(), 1u);  // still the one session
    t->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }, 5000));
    const std::vector<ResultRecord> results = recorded();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].rightAnswers, 1);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
}

// The program dies mid-test as under kill -9 (here its connection is dropped without a
// word and its windows go; the Monitor sees what a killed process leaves) and is started
// again on the same workstation: it goes straight back to the question it was on, the
// answers given are kept, and the time it was away is not charged.
TEST_F(NetworkUseTest, AProgramKilledMidTestResumesAtTheSameQuestionWhenStartedAgain) {
    TestDatabase test = threeQuestions();
    test.header.testTime = 50 * kSecond;  // the last minute: the clock shows its seconds
    startMonitor(std::move(test));
    {
        TMainMenu& first = open();
        ASSERT_TRUE(opened_);
        fillIn(first);
        first.beginTest();
        TTestMenu* t = first.testMenu();
        press(t, {Qt::Key_B, Qt::Key_Return});  // right
        ASSERT_TRUE(questionShown(t, "Question 2 of 3"));
        press(t, {Qt::Key_A});  // chosen, not yet answered: that is lost with the program
        const int before = clockSeconds(t);
        first.monitorLink()->abandon();
        windows_.clear();
        QTest::qWait(3000);  // away for three seconds

        TMainMenu& second = open();
        ASSERT_TRUE(opened_) << messages_.join(u'\n').toStdString();
        TTestMenu* t2 = second.testMenu();
        ASSERT_TRUE(QTest::qWaitFor([t2] { return t2->running(); }, 3000));
        EXPECT_FALSE(second.isVisible());
        EXPECT_EQ(t2->questionNoLabel()->text(), QStringLiteral("Question 2 of 3"));
        EXPECT_EQ(t2->richContainer(0)->blob(),
                  rtf(QStringLiteral("Which of these are capitals?")));
        EXPECT_GE(clockSeconds(t2), before - 2) << t2->timeLeft()->text().toStdString();
        ASSERT_EQ(service_->rows().size(), 1u);             // the same session, not a second one
        press(t2, {Qt::Key_A, Qt::Key_C, Qt::Key_Return});  // right
        ASSERT_TRUE(questionShown(t2, "Question 3 of 3"));
        press(t2, {Qt::Key_L, Qt::Key_A, Qt::Key_B, Qt::Key_K, Qt::Key_Return});  // right
        ASSERT_TRUE(QTest::qWaitFor([&] { return second.isVisible(); }, 5000));
        EXPECT_EQ(second.numOfNumLabel()->text(),
                  QStringLiteral("Result: 6 of 6 points (3 of 3 answers)"));
    }
    const std::vector<ResultRecord> results = recorded();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].answers.size(), 3u);
    EXPECT_EQ(results[0].answers[0].answer, QStringLiteral("2"));
    EXPECT_EQ(results[0].rightAnswers, 3);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
}

// The operator pauses every testee: the workstation says so, takes no input and its
// clock stands still; resumed, it goes on with no time lost. Extra time shows at once.
TEST_F(NetworkUseTest, TheOperatorsPauseStopsTheClockAndExtraTimeShows) {
    TestDatabase test = threeQuestions();
    test.header.testTime = 50 * kSecond;
    startMonitor(std::move(test));
    TMainMenu& w = open();
    ASSERT_TRUE(opened_);
    fillIn(w);
    w.beginTest();
    TTestMenu* t = w.testMenu();
    ASSERT_TRUE(t->running());
    EXPECT_EQ(service_->setPaused({}, true), 1);
    ASSERT_TRUE(QTest::qWaitFor([t] { return t->noticePanel()->isVisible(); }, 15000));
    EXPECT_EQ(t->noticePanel()->heading(), textOf(ids::test::TestPaused));
    EXPECT_TRUE(t->inputBlocked());
    const int paused = clockSeconds(t);
    QTest::qWait(3000);
    EXPECT_EQ(clockSeconds(t), paused);
    EXPECT_EQ(service_->setPaused({}, false), 1);
    ASSERT_TRUE(QTest::qWaitFor([t] { return !t->noticePanel()->isVisible(); }, 15000));
    // The Monitor's clock runs from the resume; the workstation follows it at its next
    // look (every three seconds).
    EXPECT_GE(clockSeconds(t), paused - 4);

    ASSERT_TRUE(service_->giveExtraTime(1, std::chrono::minutes(2)));
    ASSERT_TRUE(QTest::qWaitFor([t] { return t->extraTimeLabel()->isVisible(); }, 15000));
    EXPECT_EQ(t->extraTimeLabel()->text(),
              textOf(ids::test::ExtraTime).replace(QStringLiteral("%s"), QStringLiteral("2")));
    // The clock follows the Monitor's: hours and minutes again, two of them.
    EXPECT_EQ(t->timeLeft()->text(), QStringLiteral("00:02"));
    press(t, {Qt::Key_B, Qt::Key_Return});  // right
    ASSERT_TRUE(questionShown(t, "Question 2 of 3"));
    t->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }, 5000));
    EXPECT_EQ(recorded().size(), 1u);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
}

// Closing the test window while the connection is being mended ends the program without
// a word (nothing can reach the Monitor); the session waits there, and the next start
// carries it on.
TEST_F(NetworkUseTest, ClosingWhileReconnectingLeavesTheSessionForTheNextStart) {
    startMonitor();
    CuttableProxy proxy(monitor_->port());
    ASSERT_NE(proxy.port(), 0);
    storeServer(QStringLiteral("127.0.0.1"), proxy.port());
    useShortTimings();
    TMainMenu& w = open();
    ASSERT_TRUE(opened_);
    fillIn(w);
    w.beginTest();
    TTestMenu* t = w.testMenu();
    press(t, {Qt::Key_B, Qt::Key_Return});  // right
    ASSERT_TRUE(questionShown(t, "Question 2 of 3"));
    proxy.cut();
    press(t, {Qt::Key_A, Qt::Key_C, Qt::Key_Return});  // into the cut cable
    ASSERT_TRUE(QTest::qWaitFor([t] { return t->noticePanel()->isVisible(); }, 15000));
    t->close();
    EXPECT_EQ(ended_, 1);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
    EXPECT_TRUE(recorded().empty());
    proxy.restore();

    TMainMenu& again = open();
    ASSERT_TRUE(opened_) << messages_.join(u'\n').toStdString();
    TTestMenu* t2 = again.testMenu();
    ASSERT_TRUE(QTest::qWaitFor([t2] { return t2->running(); }, 3000));
    EXPECT_EQ(t2->questionNoLabel()->text(), QStringLiteral("Question 2 of 3"));
    t2->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.isVisible(); }, 5000));
    const std::vector<ResultRecord> results = recorded();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].answers.size(), 1u);  // the first answer, kept by the Monitor
}

// A logout (SIGTERM, SIGHUP) mid-test finishes the test through the Monitor, and the
// program waits for the Monitor's answer before it ends, as main() wires it.
TEST_F(NetworkUseTest, AStopSignalMidTestEndsTheProgramOnlyOnceTheMonitorHasTheResult) {
    startMonitor();
    TMainMenu& w = open();
    ASSERT_TRUE(opened_);
    fillIn(w);
    w.beginTest();
    TTestMenu* t = w.testMenu();
    press(t, {Qt::Key_B, Qt::Key_Return});  // right
    ASSERT_TRUE(questionShown(t, "Question 2 of 3"));
    {
        StopSignals stop;
        QObject::connect(&stop, &StopSignals::stopped, qApp,
                         [&w] { quitWhenSettled([&w] { return w.monitorWorkPending(); }); });
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(2); });  // a safety net
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_EQ(QCoreApplication::exec(), 0);
    }
    qApp->setProperty(kStoppingProperty, QVariant());
    EXPECT_FALSE(w.monitorWorkPending());
    const std::vector<ResultRecord> results = recorded();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].answers.size(), 1u);
    EXPECT_EQ(results[0].rightAnswers, 1);
}

// A program started again on the same workstation by the same user carries the session
// on (resuming is how a crashed program gets back in), so it is one session, not two.
TEST_F(NetworkUseTest, ASecondProgramWithTheSameNamesTakesTheSessionOver) {
    startMonitor();
    open(QStringLiteral("PC-A"), QStringLiteral("ann"));
    ASSERT_TRUE(opened_);
    open(QStringLiteral("PC-A"), QStringLiteral("ann"));
    EXPECT_TRUE(opened_) << messages_.join(u'\n').toStdString();
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
    EXPECT_EQ(service_->rows().size(), 1u);
    // Another user at the same computer is a workstation of its own.
    messages_.clear();
    open(QStringLiteral("PC-A"), QStringLiteral("bob"));
    EXPECT_TRUE(opened_) << messages_.join(u'\n').toStdString();
    EXPECT_EQ(service_->rows().size(), 2u);
}

TEST_F(NetworkUseTest, ABlockedWorkstationIsRefusedAtStart) {
    startMonitor();
    service_->lists().add(monitor::OperatorLists::Which::Blocked, monitor::EntryKind::UserName,
                          QStringLiteral("ann"));
    open();
    EXPECT_FALSE(opened_);
    EXPECT_EQ(messages_, QStringList{textOf(ids::test::WorkstationNotAdmitted)});
    EXPECT_TRUE(service_->rows().empty());
}

TEST_F(NetworkUseTest, AServerThatDoesNotAnswerSaysSoAndOffersToCorrectTheAddress) {
    const qx::testing::ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    storeServer(QStringLiteral("127.0.0.1"), closed.port());
    // The browser is cancelled, so the address box follows; its answer is normalised.
    addressAnswer_ = QStringLiteral("010.0.0.007");
    open();
    EXPECT_FALSE(opened_);
    ASSERT_EQ(messages_.size(), 3) << messages_.join(u'\n').toStdString();
    EXPECT_TRUE(messages_[0].contains(QStringLiteral("127.0.0.1"))) << messages_[0].toStdString();
    EXPECT_EQ(messages_[1], textOf(ids::test::CannotConnect));
    EXPECT_EQ(messages_[2], textOf(ids::test::ServerAddressUpdated));
    EXPECT_EQ(browsed_, 1);
    EXPECT_EQ(askedAddress_, 1);
    EXPECT_EQ(config::readMachineSettings().network.remoteHostIP, QStringLiteral("10.0.0.7"));
}

// The window is up while the Monitor is reached; which fields it asks for is known only
// when its form has arrived, and no field stands on the window before.
TEST_F(NetworkUseTest, NoFieldShowsBeforeTheMonitorsFormArrives) {
    startMonitor();
    QStringList shownEarly;
    connected_ = [&] {
        TMainMenu& w = *windows_.back();
        EXPECT_TRUE(w.isVisible());
        for (int f = 0; f < kTesteeFieldCount; ++f) {
            if (w.field(f)->isVisibleTo(&w) || w.fieldLabel(f)->isVisibleTo(&w))
                shownEarly << w.field(f)->objectName();
        }
    };
    TMainMenu& w = open();
    ASSERT_TRUE(opened_) << messages_.join(u'\n').toStdString();
    EXPECT_EQ(shownEarly, QStringList());
    // Then exactly the Monitor's fields.
    for (int f = 0; f < kTesteeFieldCount; ++f) {
        const bool asked =
            f == kLastName || f == kFirstName || f == kEduEstablishment || f == kUserField1;
        EXPECT_EQ(w.field(f)->isVisibleTo(&w), asked) << f;
        EXPECT_EQ(w.fieldLabel(f)->isVisibleTo(&w), asked) << f;
    }
}

// With no Monitor listening the testee reads why in the interface language, with the
// connection's own words after it for whoever mends it; then the system's "Can't
// connect" and the offer to correct the server.
TEST_F(NetworkUseTest, AMonitorThatIsNotThereIsSaidInTheInterfaceLanguage) {
    const qx::testing::ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    storeServer(QStringLiteral("127.0.0.1"), closed.port());
    const struct {
        const char* language;
        const char* reason;
        const char* cannotConnect;
    } cases[] = {
        {"dft",
         "No Monitor answers at this address: it may not have been started yet, or the "
         "server's name or address may be wrong.",
         "Can't connect to the server."},
        {"rus",
         "По этому адресу не отвечает ни один Монитор: возможно, он ещё не запущен или имя "
         "либо адрес сервера указаны неверно.",
         "Не удаётся подключиться к серверу."},
    };
    for (const auto& c : cases) {
        config::writeCurrentLanguage(QString::fromLatin1(c.language));
        messages_.clear();
        open();
        EXPECT_FALSE(opened_);
        ASSERT_GE(messages_.size(), 2) << c.language;
        const QString reason = QString::fromUtf8(c.reason) + QStringLiteral("\n\n");
        EXPECT_TRUE(messages_[0].startsWith(reason)) << messages_[0].toStdString();
        // The technical detail: where it tried.
        EXPECT_TRUE(messages_[0]
                        .mid(reason.size())
                        .contains(QStringLiteral("127.0.0.1:%1").arg(closed.port())))
            << messages_[0].toStdString();
        EXPECT_TRUE(messages_[1].startsWith(QString::fromUtf8(c.cannotConnect)))
            << messages_[1].toStdString();
    }
}

// The Monitor stores the names in its code page: one it cannot hold is refused there,
// said in its error log, and the workstation says why and stays on its form.
TEST_F(NetworkUseTest, TheMonitorRefusesANameItsCodePageCannotHoldAndLogsIt) {
    const int before = CodePage::system().number();
    CodePage::setSystem(1252);
    startMonitor();
    TMainMenu& w = open();
    ASSERT_TRUE(opened_) << messages_.join(u'\n').toStdString();
    QTest::keyClicks(w.field(kLastName), QStringLiteral("Lee"));
    w.field(kFirstName)->insert(QStringLiteral("Жанна"));  // typed with a Russian layout
    type(w, kEduEstablishment, "School 5");
    type(w, kUserField1, "7B");
    w.beginTest();
    EXPECT_FALSE(w.testMenu()->running());
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].contains(
        QStringLiteral("First Name: the characters Ж а н cannot be stored with the code page of "
                       "this system (1252).")))
        << messages_[0].toStdString();
    EXPECT_EQ(ended_, 0);
    ASSERT_EQ(service_->rows().size(), 1u);
    EXPECT_EQ(service_->rows()[0].state, monitor::SessionState::Started);
    QFile errors(dir_.filePath(QStringLiteral("monitor/errors.log")));
    ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(errors.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral("First Name: the characters Ж а н cannot be stored")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("(PC-A; 127.0.0.1; ann)"))) << log.toStdString();
    // Corrected, the start goes through.
    w.field(kFirstName)->setText(QStringLiteral("Zhanna"));
    w.beginTest();
    EXPECT_TRUE(w.testMenu()->running()) << messages_.join(u'\n').toStdString();
    w.testMenu()->stop();
    CodePage::setSystem(before);
}

// The program's own start with its logo up and no Monitor listening: every message and
// question comes after the logo has gone, and the program ends having said why.
TEST_F(NetworkUseTest, WithoutAMonitorTheLogoGivesWayToTheReasonBeforeTheProgramEnds) {
    const qx::testing::ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    storeServer(QStringLiteral("127.0.0.1"), closed.port());
    TLogoScreenMenu splash([this](TextId id) { return lang_.langText(id); });
    splash.showSplash();
    ASSERT_TRUE(splash.isVisible());
    std::vector<bool> logoUpAtMessage;
    std::vector<bool> logoUpAtQuestion;
    TestProgramHooks hooks;
    hooks.messages = [&](MessageKind, const QString&, const QString& text) {
        logoUpAtMessage.push_back(splash.isVisible());
        messages_ << text;
    };
    hooks.browseComputer = [&](const QString&) -> std::optional<QString> {
        logoUpAtQuestion.push_back(splash.isVisible());
        return std::nullopt;
    };
    hooks.askServerAddress = [&] {
        logoUpAtQuestion.push_back(splash.isVisible());
        return QString();
    };
    hooks.connectTimeout = 5s;
    TMainMenu w(lang_, QString(), hooks);
    EXPECT_EQ(startTestProgram(w, splash), std::optional<int>(1));
    ASSERT_GE(messages_.size(), 2) << messages_.join(u'\n').toStdString();
    EXPECT_EQ(messages_[1], textOf(ids::test::CannotConnect));
    EXPECT_EQ(logoUpAtMessage, std::vector<bool>(size_t(messages_.size()), false));
    EXPECT_EQ(logoUpAtQuestion, (std::vector<bool>{false, false}));
    EXPECT_FALSE(splash.isVisible());
}

// Not a check: pictures of a networked workstation for a person to look at.
TEST_F(NetworkUseTest, ScreenshotsOfAWorkstation) {
    const QString dir = qEnvironmentVariable("QX_SCREENSHOTS");
    if (dir.isEmpty())
        GTEST_SKIP() << "set QX_SCREENSHOTS to keep pictures";
    QDir().mkpath(dir);
    startMonitor();
    TMainMenu& w = open(QStringLiteral("lab2-pc07"), QStringLiteral("student07"));
    ASSERT_TRUE(opened_) << messages_.join(u'\n').toStdString();
    w.resize(900, 560);
    fillIn(w);
    QTest::qWait(200);
    w.grab().save(dir + QStringLiteral("/network-registration.png"));
    w.beginTest();
    TTestMenu* t = w.testMenu();
    t->resize(1024, 700);
    press(t, {Qt::Key_B});
    QTest::qWait(200);
    t->grab().save(dir + QStringLiteral("/network-question.png"));
}

// Not a check: a classroom as a person sees it, the whole screen taken with
// `import -window root` at each step. Run under a display server with a window manager:
//   QX_SCREENSHOTS=<folder> QX_SCREENSHOT_LANGUAGE=rus QT_QPA_PLATFORM=xcb DISPLAY=:N
TEST_F(NetworkUseTest, ScreenshotsOfAClassroom) {
    const QString dir = qEnvironmentVariable("QX_SCREENSHOTS");
    if (dir.isEmpty() || QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "set QX_SCREENSHOTS and run on xcb to keep pictures";
    QDir().mkpath(dir);
    const QString language = qEnvironmentVariable("QX_SCREENSHOT_LANGUAGE", QStringLiteral("dft"));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QString suffix = QStringLiteral("-%1-%2x%3.png")
                               .arg(language)
                               .arg(screen->geometry().width())
                               .arg(screen->geometry().height());
    const auto shot = [&](const QString& name) {
        QTest::qWait(600);
        QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-window"), QStringLiteral("root"),
                           dir + QLatin1Char('/') + name + suffix});
    };
    config::writeCurrentLanguage(language);
    lang_.setStartLanguage();
    installQtTranslations(language);  // as the program's start does
    TLangManager monitorLang;
    strings::setUpLangManager(monitorLang, strings::Program::Monitor);
    monitorLang.setLanguage(language);

    startMonitor(makeTest({
        {2, 4, 0, 2, {3, 1, 4, 2}, {}, 0, QStringLiteral("Order the rivers from the longest.")},
        {3,
         3,
         3,
         3,
         {1, 12, 2, 11, 3, 13},
         {},
         0,
         QStringLiteral("Match each country with its capital.")},
        {0, 3, 0, 1, {}, {{2, 100}}, 0, QStringLiteral("Which river is the longest?")},
    }));
    monitor::TMonitorForm form(*service_,
                               [&monitorLang](TextId id) { return monitorLang.langText(id); });
    TMainMenu& w = open(QStringLiteral("lab2-pc07"), QStringLiteral("student07"));
    ASSERT_TRUE(opened_) << messages_.join(u'\n').toStdString();
    fillIn(w);
    w.beginTest();
    TTestMenu* t = w.testMenu();
    t->setGeometry(screen->availableGeometry().adjusted(0, 24, 0, 0));
    t->raise();
    t->activateWindow();
    press(t, {Qt::Key_C, Qt::Key_A, Qt::Key_D});
    shot(QStringLiteral("ordering"));
    press(t, {Qt::Key_B, Qt::Key_Return});
    ASSERT_TRUE(
        questionShown(t, language == QStringLiteral("rus") ? "Вопрос 2 из 3" : "Question 2 of 3"));
    press(t, {Qt::Key_L, Qt::Key_A, Qt::Key_B, Qt::Key_K});
    shot(QStringLiteral("matching"));
    {
        // F1 over the test: the suite's own help window, as the program opens it.
        THelpWindow help(QCoreApplication::applicationDirPath() + QStringLiteral("/help"), t);
        help.setTexts([this](TextId id) { return lang_.langText(id); });
        ASSERT_TRUE(help.showTopic(QStringLiteral("/quilvex-test/QXT_TestingProcess.htm")));
        help.searchEdit()->setText(QStringLiteral("Enter"));
        help.find(QStringLiteral("Enter"));
        shot(QStringLiteral("help"));
    }
    t->activateWindow();
    // The question a close by mistake asks, as the program shows it.
    t->setQuestionSink([&](const QString& question) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Quilvex System: Test"), question,
                        QMessageBox::Yes | QMessageBox::No, t);
        box.setDefaultButton(QMessageBox::No);
        QTimer::singleShot(0, &box, [&] {
            shot(QStringLiteral("end-question"));
            box.done(QMessageBox::Yes);
        });
        return box.exec() == QMessageBox::Yes;
    });
    t->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }, 3000));
    shot(QStringLiteral("result"));
    // A second workstation that names another address than its connection's.
    open(QStringLiteral("lab2-pc08"), QStringLiteral("student08"), QStringLiteral("10.0.0.5"));
    form.show();
    form.raise();
    form.activateWindow();
    QCoreApplication::processEvents();
    form.connectedList()->scrollTo(
        form.model()->index(1, monitor::ConnectedClientsModel::kIpAddress));
    shot(QStringLiteral("monitor-connected"));
    form.clientTabs()->setCurrentIndex(1);
    form.raise();
    form.activateWindow();
    shot(QStringLiteral("monitor-finished"));
}

}  // namespace
}  // namespace qx::test
