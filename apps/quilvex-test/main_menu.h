#pragma once
// TMainMenu: the Test program's registration window. It reads the configuration,
// opens the test and results databases, lets the testee fill in the fields the
// configuration asks for, starts the session in the test window, records the result
// and shows the mark, and waits for Restart and the next testee. In network use
// (RemoteConnection 1 or 2) it opens no database: the Monitor serves the form, the
// questions and the result, and records it (main_menu_network.cpp).

#include "apps/quilvex-test/monitor_link.h"
#include "apps/quilvex-test/result_recording.h"
#include "core/base/error.h"
#include "core/format/test_database.h"
#include "core/l10n/localization.h"
#include "core/session/session_engine.h"
#include "core/settings/config.h"
#include "remote/identity.h"
#include "widgets/dialogs/message_sink.h"
#include "widgets/dialogs/text_source.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qx {
class TPassMenu;
class THelpMenu;
class THelpDesk;
}  // namespace qx

namespace qx::test {

class TTestMenu;
class MonitorLink;
class RemoteSessionDriver;
struct ServerDialogs;

// What the window asks of the person in front of it; tests replace each piece so that
// no modal dialog blocks them. Empty members take the program's own dialogs.
struct TestProgramHooks {
    MessageSink messages;
    std::function<std::optional<QString>()> askPassword;
    std::function<int(const QStringList& subtests)> chooseSubtest;
    std::function<int()> chooseConnection;
    std::function<void(const QString& topic)> openHelp;
    // A yes/no question of the test window (closing it mid-test): true for yes.
    std::function<bool(const QString& text)> confirm;
    RecordingUi recording;
    RandomSource* random = nullptr;  // not owned; null: seeded from the clock

    // Network use. The computer browser: a name, or nullopt for Cancel.
    std::function<std::optional<QString>(const QString& current)> browseComputer;
    // The server's IP input box: what was typed ("" for nothing or Cancel).
    std::function<QString()> askServerAddress;
    // This machine's names (computer, user, IPv4 address); null: the system's.
    std::function<remote::MachineIdentity()> machineIdentity;
    // The program must end after a failure in network use (the reason has been shown).
    // Null: both windows close and the event loop ends.
    std::function<void()> endProgram;
    std::chrono::milliseconds connectTimeout{10000};
    // How long a reply may take and how a broken connection is retried.
    LinkTimings linkTimings;
};

// The eight registration fields, in the order of the field flags.
enum TesteeField : int {
    kLastName,
    kFirstName,
    kMiddleName,
    kAddress,
    kEduEstablishment,
    kTeacher,
    kUserField1,
    kUserField2,
    kTesteeFieldCount
};

// Leading blanks removed and every run of blanks shortened to one; `cursor` (a
// position in `text`) is moved to the same place in the result.
QString normaliseBlanks(const QString& text, int* cursor = nullptr);

class TMainMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 630;

    // `testPath` is the command line's first parameter (empty: the configured test).
    TMainMenu(TLangManager& lang, QString testPath, TestProgramHooks hooks = {},
              QWidget* parent = nullptr);
    ~TMainMenu() override;

    // Reads the configuration, sets the language and texts, applies the theme and
    // places the window (before it is shown).
    void prepare();
    // Opens the data (the first showing of the window): the connection type, then the
    // test and results databases, or in network use the Monitor's session and form.
    // False when the program must end; the reason has been shown.
    bool openData();
    // Writes the window placement (also done when the window closes).
    void writePlacement();
    // Called once before the first question or message the window shows, so that the
    // start-up logo is gone before anything is asked (null: nothing to do).
    void setBeforeFirstDialog(std::function<void()> leaveStartScreen);

    TTestMenu* testMenu() const { return testMenu_.get(); }
    const TestDatabase& testDatabase() const { return db_; }
    const QString& testPath() const { return testPath_; }
    const QString& resultsPath() const { return resultsPath_; }
    bool fieldShown(int field) const { return shown_[size_t(field)]; }
    QLineEdit* field(int field) const { return edits_[size_t(field)]; }
    QLabel* fieldLabel(int field) const { return labels_[size_t(field)]; }
    QPushButton* startButton() const { return StartButton; }
    QPushButton* restartButton() const { return RestartButton; }
    QFrame* markPanel() const { return MarkPanel; }
    QLabel* markLabel() const { return MarkLabel; }
    QLabel* resultHeadingLabel() const { return ResultHeadingLabel; }
    QLabel* percentLabel() const { return PercentLabel; }
    QLabel* numOfNumLabel() const { return NumOfNumLabel; }
    QLabel* testNameLabel() const { return TestNameLabel; }
    QLabel* netClientInformationLabel() const { return NetClientInformationLabel; }
    // Whether the tests are taken through the Monitor (after openData()).
    bool networkUse() const { return link_ != nullptr; }
    // Work sent to the Monitor that has not been answered yet (a test being finished):
    // the program waits for it before it ends on a stop signal. False while the
    // connection is being mended, since then nothing can be answered.
    bool monitorWorkPending() const;
    // The conversation with the Monitor in network use (null otherwise).
    MonitorLink* monitorLink() const { return link_.get(); }
    // The session of the last Begin Test (null before the first).
    const TestSession* session() const { return session_.get(); }

public slots:
    void beginTest();
    void restart();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString text(TextId id) const;
    void beforeDialog() const;
    QString problemWith(const QString& path, const Error& e) const;
    void message(MessageKind kind, const QString& text) const;
    void setTexts();
    void applyTheme(const config::ThemeSettings& theme);
    void applyFieldFlags(const config::InputFieldSettings& fields);
    void placeWindow(bool fullScreenMode);
    void fieldEdited(int field);
    void updateStartButton();
    // Whether every shown field can be stored in the results file's code page; the
    // first that cannot is named with its characters and gets the focus.
    bool fieldsCanBeStored();
    void layOut();
    bool openTestDatabase();
    bool openResultsDatabase();
    void sessionFinished();
    void showResult(const TestSession::Result& result);
    void placeAfterSession();
    // Empties and enables the fields, shows Begin Test (Restart without the Monitor).
    void resetFields();

    // Network use (main_menu_network.cpp).
    bool openNetwork(config::RemoteConnection type);
    ServerDialogs serverDialogs();
    void beginNetworkTest();
    // The test of a resumed session goes on in the test window.
    void continueNetworkTest();
    void runNetworkTest(std::optional<double> remaining);
    void networkSessionFinished();
    bool restartNetwork();
    void endProgram();
    TesteeDetails testeeDetails() const;
    // The subtest dialog: the chosen index (0-based).
    int chooseSubtest(const QStringList& names);
    std::optional<QString> askPassword();
    void openHelp(const QString& topic);
    void about();
    // Gives `to` the window state and bounds of `from`.
    static void takeOverPlacement(QWidget* to, const QWidget* from);

    TLangManager& lang_;
    TextSource textSource_;
    TestProgramHooks hooks_;
    mutable std::function<void()> beforeFirstDialog_;
    QString commandLineTest_;
    QString programFolder_;
    QString testPath_;
    QString testKeyword_;
    QString resultsPath_;
    QString resultsKeyword_;
    TestDatabase db_;
    std::unique_ptr<RandomSource> ownRandom_;
    std::unique_ptr<TestSession> session_;
    // Network use: the conversation with the Monitor and the session it serves.
    std::unique_ptr<MonitorLink> link_;
    std::unique_ptr<RemoteSessionDriver> remoteSession_;
    QStringList remoteSubtests_;  // the subtests to choose from (empty: no choice)
    bool remoteQuestionTiming_ = false;
    std::unique_ptr<TTestMenu> testMenu_;
    std::unique_ptr<TPassMenu> passMenu_;
    std::unique_ptr<THelpMenu> helpMenu_;
    // F1 in every window of the program, its dialogs too; owns the help window.
    THelpDesk* helpDesk_ = nullptr;
    config::InputFieldSettings fieldSettings_;
    bool fullScreen_ = false;
    QColor windowColor_;
    QColor focusColor_;

    QLabel* TestNameLabel;
    std::array<QLabel*, kTesteeFieldCount> labels_{};
    std::array<QLineEdit*, kTesteeFieldCount> edits_{};
    std::array<bool, kTesteeFieldCount> shown_{};
    QFrame* MarkPanel;
    QLabel* ResultHeadingLabel;
    QLabel* MarkLabel;
    QLabel* PercentLabel;
    QLabel* NumOfNumLabel;
    QPushButton* StartButton;
    QPushButton* RestartButton;
    QPushButton* AboutButton;
    QLabel* NetClientInformationLabel;
    QToolButton* WindowMinimizeButton;
    QToolButton* WindowCloseButton;
};

}  // namespace qx::test
