#pragma once
// TMainMenu: the Test program's registration window. It reads the configuration,
// opens the test and results databases, lets the testee fill in the fields the
// configuration asks for, starts the session in the test window, records the result
// and shows the mark, and waits for Restart and the next testee.

#include "core/config.h"
#include "core/error.h"
#include "core/localization.h"
#include "core/session_engine.h"
#include "core/test_database.h"
#include "test/result_recording.h"
#include "widgets/message_sink.h"
#include "widgets/text_source.h"

#include <QColor>
#include <QWidget>

#include <array>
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
}  // namespace qx

namespace qx::test {

class TTestMenu;

// What the window asks of the person in front of it; tests replace each piece so that
// no modal dialog blocks them. Empty members take the program's own dialogs.
struct TestProgramHooks {
    MessageSink messages;
    std::function<std::optional<QString>()> askPassword;
    std::function<int(const QStringList& subtests)> chooseSubtest;
    std::function<int()> chooseConnection;
    std::function<void(const QString& topic)> openHelp;
    RecordingUi recording;
    RandomSource* random = nullptr;  // not owned; null: seeded from the clock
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
    TMainMenu(TLangManager& lang, QString testPath, TestProgramHooks hooks = {}, QWidget* parent = nullptr);
    ~TMainMenu() override;

    // Reads the configuration, sets the language and texts, applies the theme and
    // places the window (before it is shown).
    void prepare();
    // Opens the data (the first showing of the window): the connection type, the test
    // database and the results database. False when the program must end; the reason
    // has been shown.
    bool openData();
    // Writes the window placement (also done when the window closes).
    void writePlacement();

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
    QLabel* numOfNumLabel() const { return NumOfNumLabel; }
    QLabel* testNameLabel() const { return TestNameLabel; }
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
    QString text(int id) const;
    QString problemWith(const QString& path, const Error& e) const;
    void message(MessageKind kind, const QString& text) const;
    void setTexts();
    void applyTheme(const config::ThemeSettings& theme);
    void applyFieldFlags(const config::InputFieldSettings& fields);
    void placeWindow(bool fullScreenMode);
    void fieldEdited(int field);
    void updateStartButton();
    void layOut();
    bool openTestDatabase();
    bool openResultsDatabase();
    void sessionFinished();
    void showResult(const TestSession::Result& result);
    TesteeDetails testeeDetails() const;
    std::optional<QString> askPassword();
    void openHelp(const QString& topic);
    void about();
    // Gives `to` the window state and bounds of `from`.
    static void takeOverPlacement(QWidget* to, const QWidget* from);

    TLangManager& lang_;
    TextSource textSource_;
    TestProgramHooks hooks_;
    QString commandLineTest_;
    QString programFolder_;
    QString testPath_;
    QString testKeyword_;
    QString resultsPath_;
    QString resultsKeyword_;
    TestDatabase db_;
    std::unique_ptr<RandomSource> ownRandom_;
    std::unique_ptr<TestSession> session_;
    std::unique_ptr<TTestMenu> testMenu_;
    std::unique_ptr<TPassMenu> passMenu_;
    std::unique_ptr<THelpMenu> helpMenu_;
    config::InputFieldSettings fieldSettings_;
    bool fullScreen_ = false;
    QColor windowColor_;
    QColor focusColor_;

    QLabel* TestNameLabel;
    std::array<QLabel*, kTesteeFieldCount> labels_{};
    std::array<QLineEdit*, kTesteeFieldCount> edits_{};
    std::array<bool, kTesteeFieldCount> shown_{};
    QFrame* MarkPanel;
    QLabel* MarkLabel;
    QLabel* NumOfNumLabel;
    QPushButton* StartButton;
    QPushButton* RestartButton;
    QPushButton* AboutButton;
    QLabel* NetClientInformationLabel;
    QToolButton* WindowMinimizeButton;
    QToolButton* WindowCloseButton;
};

}  // namespace qx::test
