#pragma once
// TTestMenu: the window a testee answers in. It shows the session's current question
// (slot 0) and its answers (slots 1..20) in containers placed on the panel where the
// Editor put them, turns clicks and keys into the session's selection, Answer and
// Bypass, runs the one-second tick and the 1500 ms input block, and draws the green
// selection frames. The session is a SessionDriver: the engine in local use, the
// Monitor in network use. The window does not record or show the result: when the
// session has finished (last answer, time over, window closed) it emits
// sessionFinished() and the registration window takes over.

#include "apps/quilvex-test/session_driver.h"
#include "core/format/test_database.h"
#include "core/session/session_engine.h"
#include "widgets/containers/container_geometry.h"
#include "widgets/dialogs/message_sink.h"
#include "widgets/dialogs/text_source.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

namespace qx {
class DocumentOpener;
class OleView;
class RichTextView;
}  // namespace qx

namespace qx::test {

class TSegmentDisplay;
class TCnvsPanel;
class TPictureViewer;
class TNoticePanel;

class TTestMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;
    static constexpr int kInputBlockMs = 1500;

    explicit TTestMenu(QWidget* parent = nullptr);
    ~TTestMenu() override;

    // The window's localized texts (captions, hints, prefixes, question number).
    void setTexts(const TextSource& text);
    // The registration window's background colour, also used to erase frames.
    void setBackgroundColor(const QColor& color);
    // Full-screen mode: no border, and the window's own close and minimize buttons.
    void setFullScreenChrome(bool on);
    // Opens help topics ("/quilvex-test/QXT_TestingProcess.htm"); null: nothing happens.
    void setHelpOpener(std::function<void(const QString& topic)> open);
    // Who opens OLE documents when a verb runs; not owned. Null: the desktop.
    void setDocumentOpener(DocumentOpener* opener);
    // Where the window's messages go (a verb that opened nothing); message boxes
    // captioned "Quilvex System: Test" unless replaced (tests).
    void setMessageSink(MessageSink sink);
    // Asks the testee a yes/no question (closing the window mid-test); a message box
    // unless replaced (tests). True for yes.
    void setQuestionSink(std::function<bool(const QString& text)> ask);

    // Runs a session that has been started (TestSession::start) on `db`: shows its
    // current question, turns the digits green, starts the tick and the input block.
    // Both must outlive the run (until sessionFinished or stop()).
    void run(TestSession* session, const TestDatabase* db);
    // The same for any session; `driver` must outlive the run.
    void run(SessionDriver* driver);
    // Stops without finishing (the program is ending); no signal.
    void stop();
    bool running() const {
        return driver_ != nullptr && !driver_->finished() && !driver_->broken();
    }

    // For tests: shorter timers (tick and input block).
    void setTimerIntervals(int tickMs, int inputBlockMs);
    bool inputBlocked() const;

    // The parts, for the registration window and for tests.
    TSegmentDisplay* timeLeft() const { return TimeLeft; }
    // What the digits show: "h:min", or "min:s" in the last minute.
    QLabel* timeUnitLabel() const { return TimeUnitLabel; }
    QLabel* questionNoLabel() const { return QuestionNoLabel; }
    QLabel* answerLabel() const { return AnswerLabel; }
    QLabel* testSubjectLabel() const { return TestSubjectLabel; }
    QPushButton* buttonNext() const { return ButtonNext; }
    QPushButton* buttonBypass() const { return ButtonBypass; }
    QWidget* testPanel() const;
    // Edit1Field<slot> (OLE) and Edit2Field<slot> (rich text).
    OleView* oleContainer(int slot) const { return oleFields_[size_t(slot)]; }
    RichTextView* richContainer(int slot) const { return richFields_[size_t(slot)]; }
    // The visible container of a slot, or null when the slot is not shown.
    QWidget* visibleContainer(int slot) const;
    // The full-screen mode's own window buttons (hidden otherwise).
    QToolButton* windowCloseButton() const { return WindowCloseButton; }
    QToolButton* windowMinimizeButton() const { return WindowMinimizeButton; }
    // The colour selection frames are drawn in.
    static QColor frameColor() { return QColor(0x00, 0x80, 0x00); }
    // The number on a chosen answer's frame (ordering: its place; association: its
    // pair), null when the slot shows none.
    QLabel* choiceBadge(int slot) const;
    // The button on a picture shown smaller than it is, null when the slot has none.
    QToolButton* enlargeButton(int slot) const;
    // The enlarged picture's window (null until first opened).
    TPictureViewer* pictureViewer() const { return viewer_; }
    // The box shown over the question while the test waits (the connection is being
    // mended, the test is paused); hidden otherwise.
    TNoticePanel* noticePanel() const { return NoticePanel; }
    // Says for a while that the operator gave extra time (hidden otherwise).
    QLabel* extraTimeLabel() const { return ExtraTimeLabel; }
    static constexpr int kExtraTimeShownMs = 8000;

signals:
    // The session has finished (TestSession::finish() has been called).
    void sessionFinished();
    // The session cannot go on (SessionDriver::broken()); the window has stopped.
    void sessionBroken();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTexts();
    void layoutParts();
    void layoutTopBar();
    void layoutBottomBar();
    void placeContainers();

    // A question's life: fill the containers, show it and open the input; Answer,
    // Bypass and the tick move on; the session's end closes everything.
    void showQuestion();
    void fillQuestion();
    void clearContainers();
    void applyHints();
    void answerQuestion();
    void bypassQuestion();
    void tick();
    void moveOn();
    void endSession();
    // The whole test's time has run out: say so before the result takes over.
    void sayTimeIsUp();
    // After a driver call: a broken session stops the window. True when it did.
    bool abandonedBroken();
    // What the window does once the driver has answered a call: at once, or when a busy
    // driver tells it (driverChanged).
    enum class Step { None, Answer, Bypass, TimeUp, Finish };
    void continueAfter(Step step);
    void driverChanged();
    void showNotice();
    void showExtraTime(double extra);
    void placeExtraTime();
    void stopTimers();
    void showTime();
    void setAnswerCursors(Qt::CursorShape shape);

    void containerClicked(int slot, Qt::MouseButton button);
    void selectSlot(int slot);
    void selectionChanged();
    // A right click on slot's OLE container: runs its verb when the rules allow.
    void activateSlot(int slot);
    void runQuestionVerb(int generation);
    bool handleKey(const QKeyEvent& event);
    void openHelp();
    void updateCaption();
    void drawFrames(QPainter& painter) const;
    // Puts the numbers on the chosen answers of an ordering or an association.
    void placeChoiceBadges();
    // Puts the enlarge button on each picture its place shows smaller than it is.
    void placeEnlargeButtons();
    bool pictureTooSmall(int slot) const;
    // Opens the enlarged view at `slot`'s picture; the question's other small pictures
    // are a key away. Nothing when the slot has none.
    void openPictureViewer(int slot);
    void closePictureViewer();
    // After a top-bar text changed: the items' widths, then the window's title.
    void topBarChanged();
    // What the answer display says: the choice, or for a set with nothing chosen yet
    // that several answers may be right.
    void showChoice();
    QString choiceText() const;
    QString text(TextId id) const;

    QFrame* TopPanel = nullptr;
    QFrame* BottomPanel = nullptr;
    QToolButton* WindowCloseButton = nullptr;
    QToolButton* WindowMinimizeButton = nullptr;
    TSegmentDisplay* TimeLeft = nullptr;
    QLabel* TimeUnitLabel = nullptr;
    QLabel* QuestionNoLabel = nullptr;
    QLabel* AnswerLabel = nullptr;
    QLabel* TestSubjectLabel = nullptr;
    QPushButton* ButtonNext = nullptr;
    QPushButton* ButtonBypass = nullptr;
    TCnvsPanel* TestPanel = nullptr;
    TNoticePanel* NoticePanel = nullptr;
    QLabel* ExtraTimeLabel = nullptr;
    QTimer ExtraTimeTimer;
    std::array<OleView*, kSlotCount> oleFields_{};
    std::array<RichTextView*, kSlotCount> richFields_{};
    std::array<QLabel*, kSlotCount> badges_{};
    std::array<QToolButton*, kSlotCount> enlargeButtons_{};
    TPictureViewer* viewer_ = nullptr;  // made at the first use, a child of the window
    QTimer TimeLeftTimer;
    QTimer BeforeButtonNextTimer;
    SessionDriver* driver_ = nullptr;
    std::unique_ptr<SessionDriver> ownDriver_;  // the local driver of run(session, db)

    TextSource text_;
    QColor background_;
    std::function<void(const QString&)> helpOpener_;
    MessageSink messages_;
    std::function<bool(const QString&)> ask_;
    bool fullScreenChrome_ = false;
    bool processing_ = false;    // Answer or Bypass under way: input is blocked
    int generation_ = 0;         // counts the questions shown, for deferred work
    Step waiting_ = Step::None;  // the step waiting for a busy driver
    bool bypassed_ = false;      // what the last bypass() returned

    // Per slot, as the shown question fills it.
    std::array<ContainerBounds, kSlotCount> bounds_{};  // the last bounds read
    std::array<bool, kSlotCount> shown_{};
    std::array<bool, kSlotCount> richText_{};
    std::array<int64_t, kSlotCount> runVerb_{};  // F<a>RunVerb of the answer shown
    std::vector<int> frames_;                    // the selected slots, framed
};

}  // namespace qx::test
