/*
 * TTestMenu shows one question at a time from a SessionDriver, either one supplied by the caller
 * or a local one it builds around a TestSession. The question goes in slot 0, first-side answers
 * in slots 1 and up, and second-side answers in slots 11 and up, each shown in either an OLE view
 * or a rich-text view. Clicks, keys and the bottom buttons pass through inputBlocked() to the
 * driver. When the driver is busy, the pending Step is kept in waiting_ and resumed by
 * continueAfter() from the driver's changed callback. generation_ voids queued calls once
 * containers are cleared, and endSession or abandonedBroken drop the driver and emit a signal.
 */
#include "apps/quilvex-test/test_menu.h"

#include "apps/quilvex-test/local_session_driver.h"
#include "apps/quilvex-test/notice_panel.h"
#include "apps/quilvex-test/picture_viewer.h"
#include "apps/quilvex-test/segment_display.h"
#include "apps/quilvex-test/stop_signals.h"
#include "apps/quilvex-test/test_menu_parts.h"

#include "core/l10n/localization.h"
#include "strings/ids/text_ids.h"
#include "strings/string_tables.h"
#include "widgets/containers/ole_view.h"
#include "widgets/containers/rich_text_view.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qx::test {

namespace {

// The title of every message box and question box this window shows.
constexpr char kCaption[] = "Quilvex System: Test";
constexpr char kHelpTopic[] = "/quilvex-test/QXT_TestingProcess.htm";
const QColor kDigitsGreen(0x00, 0x80, 0x00);
const QColor kDigitsMaroon(0x80, 0x00, 0x00);
constexpr int kFrameWidth = 2;  // the selection frame, drawn just outside the container
// setAnswerCursors runs through every answer slot, 1 to this one, whether or not it is shown.
constexpr int kLastAnswerSlot = kSlotCount - 1;

// The program's own English texts, until the language manager's arrive.
QString builtinText(TextId textId) {
    // Used only while no TextSource has been set (text_ is empty).
    return qx::builtinText(strings::testTable(), textId);
}

// The time display's text for a remaining time (a day fraction): "hh:mm", or "00:ss"
// in the last minute.
struct TimeText {
    QString text;
    bool lastMinute = false;
};
// remaining is a fraction of a day, so it is multiplied by 86400 seconds. Example: 0.5 gives 43200
// s, shown as "12:00". 45 s gives "00:45" with lastMinute set. Zero or negative gives "00:00",
// also lastMinute. The value is capped at 359940 s, so the hours never pass "99:59".
TimeText timeText(double remaining) {
    const double rounded = std::nearbyint(remaining * 86400.0);
    const int64_t seconds = rounded > 0 ? int64_t(std::min(rounded, 99.0 * 3600 + 59 * 60)) : 0;
    const auto two = [](int64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (seconds < 60)
        return {QStringLiteral("00:") + two(seconds), true};
    return {two(seconds / 3600) + QLatin1Char(':') + two(seconds % 3600 / 60), false};
}

// The answer slot a letter key stands for (A = 1 .. T = 20), or 0. With a non-Latin
// keyboard layout the letter keys report other characters; the key's position then
// decides, as it does for the Latin letters on a US keyboard (X11 key codes).
int letterSlot(const QKeyEvent& event) {
    // A letter from A to T maps straight to its slot, for example Key_C gives 3. Key_U to Key_Z
    // map to no slot at all, and the position table is not consulted for them.
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_T)
        return key - Qt::Key_A + 1;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 0;
    static constexpr std::array<quint32, 20> kKeyCodes = {38, 56, 54, 40, 26, 41, 42, 43, 31, 44,
                                                          45, 46, 58, 57, 32, 33, 24, 27, 39, 28};
    if (event.text().isEmpty() || !event.text().front().isLetter())
        return 0;
    // The slot is the key code's index in the table plus one. A key code missing from the table
    // gives 0.
    const auto found = std::find(kKeyCodes.begin(), kKeyCodes.end(), event.nativeScanCode());
    return found == kKeyCodes.end() ? 0 : int(found - kKeyCodes.begin()) + 1;
}

}  // namespace

// The container panel: paints its background, then lets the window draw on it (the
// selection frames). The containers are its children and paint over it.
class TCnvsPanel final : public QWidget {
public:
    // Auto-fill paints the palette background before paintEvent, so afterPaint draws on top of it.
    // The child containers then paint over both.
    explicit TCnvsPanel(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }
    std::function<void(QPainter&)> afterPaint;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!afterPaint)
            return;
        QPainter painter(this);
        afterPaint(painter);
    }
};

// Builds every widget once. Later questions only fill, place, show and hide them.
TTestMenu::TTestMenu(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TestMenu"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(480, 360);
    messages_ = messageBoxSink(this);
    // The default question box has No as its default button, so a stray Enter answers No and the
    // test goes on.
    ask_ = [this](const QString& question) {
        return QMessageBox::question(this, QString::fromLatin1(kCaption), question,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };

    TopPanel = makeBar(this, QStringLiteral("TopPanel"));
    TimeLeft = new TSegmentDisplay(TopPanel);
    TimeLeft->setObjectName(QStringLiteral("TimeLeft"));
    // The initial text, shown only until showTime writes the real time.
    TimeLeft->setText(QStringLiteral("59:59"));
    TimeLeft->setColor(kDigitsGreen);
    // Which units the digits are in: "02:05" alone could be either.
    TimeUnitLabel = new QLabel(TopPanel);
    TimeUnitLabel->setObjectName(QStringLiteral("TimeUnitLabel"));
    TimeUnitLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont small = TimeUnitLabel->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    TimeUnitLabel->setFont(small);
    QuestionNoLabel = makeItemLabel(TopPanel, QStringLiteral("QuestionNoLabel"));
    QFont bold = QuestionNoLabel->font();
    bold.setBold(true);
    QuestionNoLabel->setFont(bold);
    AnswerLabel = makeItemLabel(TopPanel, QStringLiteral("AnswerLabel"));
    TestSubjectLabel = makeItemLabel(TopPanel, QStringLiteral("TestSubjectLabel"));

    // Hidden until setFullScreenChrome turns them on. They never take focus, and the event filter
    // sends keys that reach them to handleKey.
    const auto chromeButton = [this](const QString& name, const QIcon& icon) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setIcon(icon);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->hide();
        button->installEventFilter(this);
        return button;
    };
    WindowMinimizeButton = chromeButton(QStringLiteral("WindowMinimizeButton"), minimizeIcon());
    WindowCloseButton = chromeButton(QStringLiteral("WindowCloseButton"), closeIcon());
    connect(WindowCloseButton, &QToolButton::clicked, this, [this] { close(); });
    connect(WindowMinimizeButton, &QToolButton::clicked, this, [this] { showMinimized(); });

    TestPanel = new TCnvsPanel(this);
    TestPanel->setObjectName(QStringLiteral("TestPanel"));
    TestPanel->afterPaint = [this](QPainter& painter) { drawFrames(painter); };
    // Each slot has both an OLE view and a rich-text view at the same place. fillQuestion decides
    // which one is shown, and clicks on either go to containerClicked with the slot number.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        auto* ole = new OleView(TestPanel);
        ole->setObjectName(QStringLiteral("Edit1Field%1").arg(slot));
        ole->setProperty("tag", slot);
        // A verb runs only through activateSlot (right click or a Ctrl key), which checks that a
        // session runs and that the slot has a verb.
        ole->setRunVerbOnDoubleClick(false);
        ole->hide();
        connect(ole, &OleView::clicked, this,
                [this, slot](Qt::MouseButton button) { containerClicked(slot, button); });
        oleFields_[size_t(slot)] = ole;

        auto* rich = new RichTextView(TestPanel);
        rich->setObjectName(QStringLiteral("Edit2Field%1").arg(slot));
        rich->setProperty("tag", slot);
        rich->hide();
        connect(rich, &RichTextView::clicked, this,
                [this, slot](Qt::MouseButton button) { containerClicked(slot, button); });
        richFields_[size_t(slot)] = rich;
    }
    // Answer slots only: the question never gets a number badge.
    for (int slot = 1; slot < kSlotCount; ++slot) {
        auto* badge = new QLabel(TestPanel);
        badge->setObjectName(QStringLiteral("ChoiceBadge%1").arg(slot));
        badge->setAlignment(Qt::AlignCenter);
        // Clicks pass through the badge to the container under it, so a badged answer stays
        // clickable.
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont f = badge->font();
        f.setBold(true);
        badge->setFont(f);
        badge->setStyleSheet(
            QStringLiteral("QLabel { background: %1; color: white; }").arg(frameColor().name()));
        badge->hide();
        badges_[size_t(slot)] = badge;
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        auto* button = new QToolButton(TestPanel);
        button->setObjectName(QStringLiteral("EnlargeButton%1").arg(slot));
        button->setIcon(enlargeIcon());
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        button->hide();
        connect(button, &QToolButton::clicked, this, [this, slot] { openPictureViewer(slot); });
        enlargeButtons_[size_t(slot)] = button;
    }
    // The question slot is never selectable, so its cursor stays an arrow. The answer cursors
    // start as forbidden until the input block of the first question ends.
    oleFields_[0]->setCursor(Qt::ArrowCursor);
    richFields_[0]->setViewCursor(Qt::ArrowCursor);
    setAnswerCursors(Qt::ForbiddenCursor);

    NoticePanel = new TNoticePanel(this);
    ExtraTimeLabel = new QLabel(this);
    ExtraTimeLabel->setObjectName(QStringLiteral("ExtraTimeLabel"));
    ExtraTimeLabel->setAlignment(Qt::AlignCenter);
    ExtraTimeLabel->setStyleSheet(
        QStringLiteral("QLabel { background: #EAF6EA; color: #1E5E2A; border: 1px solid #7DB887;"
                       " border-radius: 6px; padding: 6px 14px; font-weight: bold; }"));
    ExtraTimeLabel->hide();
    // A single-shot timer: each showExtraTime restarts it, and its timeout hides the label.
    ExtraTimeTimer.setSingleShot(true);
    ExtraTimeTimer.setInterval(kExtraTimeShownMs);
    connect(&ExtraTimeTimer, &QTimer::timeout, ExtraTimeLabel, &QLabel::hide);

    BottomPanel = makeBar(this, QStringLiteral("BottomPanel"));
    const auto flatButton = [this](const QString& name, const QIcon& icon) {
        auto* button = new QPushButton(BottomPanel);
        button->setObjectName(name);
        button->setFlat(true);
        button->setIcon(icon);
        button->setIconSize(QSize(22, 22));
        button->setFocusPolicy(Qt::NoFocus);
        QFont font = button->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.15);
        button->setFont(font);
        button->installEventFilter(this);
        return button;
    };
    ButtonNext = flatButton(QStringLiteral("ButtonNext"), answerIcon());
    // Enabled by selectionChanged only while something is selected.
    ButtonNext->setEnabled(false);
    ButtonBypass = flatButton(QStringLiteral("ButtonBypass"), bypassIcon());
    connect(ButtonNext, &QPushButton::clicked, this, [this] { answerQuestion(); });
    connect(ButtonBypass, &QPushButton::clicked, this, [this] { bypassQuestion(); });

    TimeLeftTimer.setObjectName(QStringLiteral("TimeLeftTimer"));
    TimeLeftTimer.setInterval(kTickMs);
    connect(&TimeLeftTimer, &QTimer::timeout, this, [this] { tick(); });
    // The input block after each question appears. While it runs, inputBlocked() is true; its
    // timeout only switches the answer cursors to the pointing hand.
    BeforeButtonNextTimer.setObjectName(QStringLiteral("BeforeButtonNextTimer"));
    BeforeButtonNextTimer.setInterval(kInputBlockMs);
    BeforeButtonNextTimer.setSingleShot(true);
    connect(&BeforeButtonNextTimer, &QTimer::timeout, this,
            [this] { setAnswerCursors(Qt::PointingHandCursor); });

    setBackgroundColor(palette().color(QPalette::Window));
    // Sets the button texts and tooltips from the built-in texts until setTexts supplies
    // translated ones.
    applyTexts();
    resize(1024, 768);
}

TTestMenu::~TTestMenu() = default;

// Falls back to the program's built-in English when no TextSource is set.
QString TTestMenu::text(TextId id) const {
    return text_ ? text_(id) : builtinText(id);
}

void TTestMenu::setTexts(const TextSource& text) {
    text_ = text;
    applyTexts();
}

// Rewrites every visible text in the current language. During a session it also rebuilds the
// question number, the hints, the clock and the choice, since all of them come from the text
// tables.
void TTestMenu::applyTexts() {
    TimeLeft->setToolTip(text(ids::test::TimeLeftHint));
    TimeUnitLabel->setToolTip(text(ids::test::TimeLeftHint));
    for (QToolButton* button : enlargeButtons_)
        button->setToolTip(text(ids::test::EnlargePictureHint));
    QuestionNoLabel->setToolTip(text(ids::test::QuestionNoHint));
    TestSubjectLabel->setToolTip(text(ids::test::SubjectHint));
    ButtonNext->setText(text(ids::test::AnswerButton));
    ButtonNext->setToolTip(text(ids::test::AnswerButtonHint));
    ButtonBypass->setText(text(ids::test::BypassButton));
    ButtonBypass->setToolTip(text(ids::test::BypassButtonHint));
    if (running()) {
        QuestionNoLabel->setText(
            formatText(text(ids::test::QuestionOf), {QString::number(driver_->answeredCount() + 1),
                                                     QString::number(driver_->questionCount())}));
        applyHints();
        showTime();
        if (!frames_.empty()) {
            selectionChanged();
            // selectionChanged has already set the answer label, its tooltip and the top bar's
            // layout.
            return;
        }
        showChoice();
    } else {
        TimeUnitLabel->setText(text(ids::test::ClockHoursMinutes));
    }
    AnswerLabel->setToolTip(text(ids::test::SelectedAnswerHint));
    // Text widths change with the language, so the top bar is laid out again and the title
    // rebuilt.
    topBarChanged();
    showNotice();
}

void TTestMenu::setBackgroundColor(const QColor& color) {
    background_ = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
    setAutoFillBackground(true);
    update();
}

// Frameless mode shows the window's own minimize and close buttons. layoutParts then keeps two
// bar-heights free for them at the right of the top bar.
void TTestMenu::setFullScreenChrome(bool on) {
    fullScreenChrome_ = on;
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, on);
    WindowCloseButton->setVisible(on);
    WindowMinimizeButton->setVisible(on);
    layoutParts();
    if (wasVisible)
        show();  // changing the window's flags hides it
}

void TTestMenu::setHelpOpener(std::function<void(const QString& topic)> open) {
    helpOpener_ = std::move(open);
}

void TTestMenu::setDocumentOpener(DocumentOpener* opener) {
    for (OleView* view : oleFields_) view->setDocumentOpener(opener);
}

void TTestMenu::setMessageSink(MessageSink sink) {
    messages_ = std::move(sink);
}

void TTestMenu::setQuestionSink(std::function<bool(const QString& text)> ask) {
    ask_ = std::move(ask);
}

void TTestMenu::setTimerIntervals(int tickMs, int inputBlockMs) {
    TimeLeftTimer.setInterval(tickMs);
    BeforeButtonNextTimer.setInterval(inputBlockMs);
}

// Input is blocked while an answer, bypass or time-up is being processed, during the block after a
// new question, and while the driver shows a notice (paused or reconnecting).
bool TTestMenu::inputBlocked() const {
    return processing_ || BeforeButtonNextTimer.isActive() ||
           (driver_ && driver_->notice() != SessionDriver::Notice::None);
}

QWidget* TTestMenu::testPanel() const {
    return TestPanel;
}

// Null unless the slot is in range and its button would be visible with the window. isVisibleTo
// works even while the window itself is hidden.
QToolButton* TTestMenu::enlargeButton(int slot) const {
    if (slot < 0 || slot >= kSlotCount || !enlargeButtons_[size_t(slot)]->isVisibleTo(this))
        return nullptr;
    return enlargeButtons_[size_t(slot)];
}

QLabel* TTestMenu::choiceBadge(int slot) const {
    if (slot < 1 || slot >= kSlotCount || !badges_[size_t(slot)]->isVisibleTo(this))
        return nullptr;
    return badges_[size_t(slot)];
}

// Returns null for a slot the current question does not use. Otherwise returns whichever of the
// two views the slot's content chose.
QWidget* TTestMenu::visibleContainer(int slot) const {
    if (slot < 0 || slot >= kSlotCount || !shown_[size_t(slot)])
        return nullptr;
    if (richText_[size_t(slot)])
        return richFields_[size_t(slot)];
    return oleFields_[size_t(slot)];
}

// --- running a session -----------------------------------------------------------

void TTestMenu::run(TestSession* session, const TestDatabase* db) {
    // The local driver is made only when both a session and a database are given.
    std::unique_ptr<SessionDriver> local;
    if (session && db)
        local = std::make_unique<LocalSessionDriver>(*session, *db);
    run(local.get());
    // Ownership is taken only after run(driver) returns, because run(driver) resets ownDriver_.
    // Storing it first would destroy the driver just handed over.
    ownDriver_ = std::move(local);
}

// Resets every piece of per-session state before the new driver takes over. Passing null leaves
// the window idle.
void TTestMenu::run(SessionDriver* driver) {
    stopTimers();
    processing_ = false;
    waiting_ = Step::None;
    driver_ = driver;
    ownDriver_.reset();
    TimeLeft->setColor(kDigitsGreen);
    showNotice();
    if (!driver)
        return;
    // The callback checks that its driver is still the current one, so a replaced or dropped
    // driver cannot reach this window.
    driver->setChanged([this, driver] {
        if (driver == driver_)
            driverChanged();
    });
    if (driver->finished()) {
        // Nothing to ask (no questions): the session is over before it began. Say so
        // once the caller has finished showing the window.
        clearContainers();
        // clearContainers has just raised generation_. If stop or another run clears again before
        // the queued call runs, the generation no longer matches and nothing ends.
        const int generation = generation_;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == generation_ && driver_)
                    endSession();
            },
            Qt::QueuedConnection);
        return;
    }
    showQuestion();
    setFocus(Qt::OtherFocusReason);
}

// driver_ is cleared before showNotice so the notice panel hides. The owned driver is destroyed
// only after the window no longer refers to it.
void TTestMenu::stop() {
    stopTimers();
    ExtraTimeTimer.stop();
    ExtraTimeLabel->hide();
    processing_ = false;
    waiting_ = Step::None;
    driver_ = nullptr;
    showNotice();
    ownDriver_.reset();
    clearContainers();
}

void TTestMenu::stopTimers() {
    TimeLeftTimer.stop();
    BeforeButtonNextTimer.stop();
}

// Called for each new question. It fills the slots, resets the choice and the buttons, then
// restarts both the input block and the clock.
void TTestMenu::showQuestion() {
    fillQuestion();
    showChoice();
    ButtonNext->setEnabled(false);
    ButtonBypass->setEnabled(driver_->canBypass());
    QuestionNoLabel->setText(
        formatText(text(ids::test::QuestionOf), {QString::number(driver_->answeredCount() + 1),
                                                 QString::number(driver_->questionCount())}));
    TestSubjectLabel->setText(driver_->subject());
    AnswerLabel->setToolTip(text(ids::test::SelectedAnswerHint));
    topBarChanged();
    showTime();
    processing_ = false;
    setAnswerCursors(Qt::ForbiddenCursor);
    BeforeButtonNextTimer.start();
    TimeLeftTimer.start();
    TestPanel->update();

    // An OLE question asks for its verb to run once it is on the screen. A verb that
    // opens nothing shows a message box, whose event loop must not run inside this
    // question change: run it from the event loop, if the question is still shown.
    if (shown_[0] && !richText_[0] && runVerb_[0] > 0) {
        // The generation ties the queued verb run to this question. A later clearContainers makes
        // it a no-op.
        const int generation = generation_;
        QMetaObject::invokeMethod(
            this, [this, generation] { runQuestionVerb(generation); }, Qt::QueuedConnection);
    }
}

// Raising generation_ here voids every queued verb run or session end made for the old content.
void TTestMenu::clearContainers() {
    ++generation_;
    closePictureViewer();
    for (int slot = 0; slot < kSlotCount; ++slot) {
        OleView* ole = oleFields_[size_t(slot)];
        RichTextView* rich = richFields_[size_t(slot)];
        ole->hide();
        rich->hide();
        ole->clear();
        rich->setBlob({});
        ole->setToolTip(QString());
        rich->setToolTip(QString());
        shown_[size_t(slot)] = false;
        richText_[size_t(slot)] = false;
        runVerb_[size_t(slot)] = 0;
    }
    frames_.clear();
    placeChoiceBadges();
    placeEnlargeButtons();
    TestPanel->update();
}

// Fills slot 0, then slots 1 to answerCount1, then slots 11 to 10 plus answerCount2. Example: 3
// left and 4 right answers fill 0, 1, 2, 3, 11, 12, 13 and 14. A slot with an empty blob still
// counts as shown, with an empty view.
void TTestMenu::fillQuestion() {
    clearContainers();
    const auto fill = [&](int slot) {
        const SlotContent content = driver_->slotContent(slot);
        richText_[size_t(slot)] = content.richText;
        runVerb_[size_t(slot)] = content.runVerb;
        bounds_[size_t(slot)] = content.bounds;
        if (!content.blob.isEmpty()) {
            if (content.richText) {
                richFields_[size_t(slot)]->setBlob(content.blob);
            } else {
                oleFields_[size_t(slot)]->setBlob(content.blob);
            }
        }
        shown_[size_t(slot)] = true;
    };
    fill(0);
    for (int slot = 1; slot <= driver_->answerCount1(); ++slot) fill(slot);
    for (int slot = 11; slot <= 10 + driver_->answerCount2(); ++slot) fill(slot);

    // Geometry is set before the views are shown, so none of them flashes at its old place.
    placeContainers();
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // Later slots above earlier ones, as the Editor stacks them.
        QWidget* view = visibleContainer(slot);
        if (!view)
            continue;
        view->raise();
        view->show();
    }
    placeEnlargeButtons();  // above the containers
    applyHints();
}

// Tooltips for the question and the first-side answers. An OLE view with a verb also mentions
// activation. Second-side slots keep the empty tooltips that clearContainers set.
void TTestMenu::applyHints() {
    if (!driver_)
        return;
    const QString newline = QStringLiteral("\n");
    QString question = text(ids::test::QuestionCaption);
    richFields_[0]->setToolTip(question);
    if (!richText_[0] && runVerb_[0] > 0)
        question += newline + text(ids::test::ActivateQuestion);
    oleFields_[0]->setToolTip(question);
    for (int slot = 1; slot <= driver_->answerCount1(); ++slot) {
        const QString answer = text(ids::test::AnswerCaption);
        const QString select = newline + text(ids::test::SelectAnswer);
        richFields_[size_t(slot)]->setToolTip(answer + select);
        const bool activates = !richText_[size_t(slot)] && runVerb_[size_t(slot)] > 0;
        oleFields_[size_t(slot)]->setToolTip(
            answer + (activates ? newline + text(ids::test::ActivateAnswer) : QString()) + select);
    }
}

// processing_ is set and the clock stopped before the driver is called, so no tick can run out the
// time while the answer is pending.
void TTestMenu::answerQuestion() {
    if (!running() || inputBlocked() || !ButtonNext->isEnabled())
        return;
    processing_ = true;
    TimeLeftTimer.stop();
    ButtonNext->setEnabled(false);
    driver_->answer();
    continueAfter(Step::Answer);
}

// bypassed_ keeps the driver's verdict for continueAfter, which may run only later, once the
// driver is no longer busy.
void TTestMenu::bypassQuestion() {
    if (!running() || inputBlocked() || !driver_->canBypass())
        return;
    processing_ = true;
    TimeLeftTimer.stop();
    bypassed_ = driver_->bypass();
    continueAfter(Step::Bypass);
}

// While the driver waits on the Monitor, the step is parked in waiting_ and driverChanged calls
// back here once busy clears. A driver that has broken is abandoned before any step acts on it.
void TTestMenu::continueAfter(Step step) {
    if (driver_ && driver_->busy() && !driver_->broken()) {
        waiting_ = step;  // the driver tells when the Monitor has answered
        return;
    }
    waiting_ = Step::None;
    if (abandonedBroken())
        return;
    switch (step) {
        case Step::Bypass:
            // A bypass counts as moved only if the driver both accepted it and then reported the
            // question as moved on.
            if (!bypassed_ || !driver_->bypassMoved()) {
                // Refused: the question stays as it is, and its clock and input go on.
                processing_ = false;
                TimeLeftTimer.start();
                return;
            }
            moveOn();
            return;
        // The time-up message appears only when the whole test ended. When only the question's
        // time ran out, the session simply moves on.
        case Step::TimeUp:
            if (driver_->finished())
                sayTimeIsUp();
            moveOn();
            return;
        case Step::Finish:
            endSession();
            return;
        case Step::Answer:
            moveOn();
            return;
        case Step::None:
            return;
    }
}

// The changed callback of the current driver. It shows a notice or extra time if there is one,
// resumes a parked step once the driver is idle, and otherwise only refreshes the clock.
void TTestMenu::driverChanged() {
    if (!driver_)
        return;
    showNotice();
    // Any extra time the driver reports here that is above zero is announced to the testee.
    if (const double extra = driver_->takeExtraTime(); extra > 0)
        showExtraTime(extra);
    // While a step is parked, nothing else may happen here. The step continues only once the
    // driver is idle.
    if (waiting_ != Step::None) {
        if (!driver_->busy())
            continueAfter(waiting_);
        return;
    }
    // Something of the driver's own (a look at the Monitor): the session may be over.
    if (abandonedBroken())
        return;
    if (!processing_)
        showTime();
}

// extra is a day fraction, so it is multiplied by 1440 to get minutes. Example: 0.0035 gives 5.04,
// shown as 5. Anything that rounds to 0 is shown as 1 minute.
void TTestMenu::showExtraTime(double extra) {
    const long minutes = std::max(1L, std::lround(extra * 1440.0));
    ExtraTimeLabel->setText(formatText(text(ids::test::ExtraTime), {QString::number(minutes)}));
    placeExtraTime();
    ExtraTimeLabel->raise();
    ExtraTimeLabel->show();
    ExtraTimeTimer.start();
}

void TTestMenu::placeExtraTime() {
    // At the top of the question panel, in the middle: near the clock that just grew.
    const QSize size = ExtraTimeLabel->sizeHint();
    const QRect panel = TestPanel->geometry();
    // Centred horizontally 8 px below the panel's top, no wider than the panel.
    ExtraTimeLabel->setGeometry(panel.x() + (panel.width() - size.width()) / 2, panel.y() + 8,
                                std::min(size.width(), panel.width()), size.height());
}

// Reconnecting gets the lost-connection text and any other notice the paused text, each with the
// time-stopped line. The panel covers the question panel.
void TTestMenu::showNotice() {
    const SessionDriver::Notice notice = driver_ ? driver_->notice() : SessionDriver::Notice::None;
    if (notice == SessionDriver::Notice::None) {
        NoticePanel->hide();
        return;
    }
    NoticePanel->setTexts(
        text(notice == SessionDriver::Notice::Reconnecting ? ids::test::ConnectionLost
                                                           : ids::test::TestPaused),
        text(ids::test::TimeStopped));
    NoticePanel->placeIn(TestPanel->geometry());
    NoticePanel->raise();
    NoticePanel->show();
}

// Returns true when the driver reported a break. The question stays on the screen but input stops,
// the driver is dropped and sessionBroken is emitted. Callers must return at once, since driver_
// is null afterwards.
bool TTestMenu::abandonedBroken() {
    if (!driver_ || !driver_->broken())
        return false;
    closePictureViewer();
    stopTimers();
    processing_ = false;
    waiting_ = Step::None;
    ButtonNext->setEnabled(false);
    ButtonBypass->setEnabled(false);
    driver_ = nullptr;
    showNotice();
    emit sessionBroken();
    return true;
}

// Clears the previous question's choice, then ends the session or shows the next question.
void TTestMenu::moveOn() {
    frames_.clear();
    AnswerLabel->clear();
    AnswerLabel->setToolTip(text(ids::test::SelectedAnswerHint));
    if (driver_->finished()) {
        endSession();
    } else {
        showQuestion();
    }
}

void TTestMenu::tick() {
    if (!running() || processing_)
        return;
    // A false return means the time is not up yet, so only the display is refreshed.
    if (!driver_->tick()) {
        showTime();
        return;
    }
    if (abandonedBroken())
        return;
    // The time ran out: the test's (the session finished) or, with question timing,
    // the question's (the engine answered it with what was selected).
    TimeLeftTimer.stop();
    // Shows zero at once rather than waiting for the driver's final remaining time.
    TimeLeft->setText(QStringLiteral("00:00"));
    processing_ = true;
    closePictureViewer();
    continueAfter(Step::TimeUp);
}

void TTestMenu::sayTimeIsUp() {
    // The session has finished already; the notice's event loop cannot change it, and
    // input stays blocked (processing_) until the result takes over.
    if (messages_)
        messages_(MessageKind::Information, QString::fromLatin1(kCaption),
                  text(ids::test::TimeIsUp));
}

// The window keeps the last question visible, with both buttons disabled, under the "test is over"
// label.
void TTestMenu::endSession() {
    closePictureViewer();
    stopTimers();
    processing_ = false;
    QuestionNoLabel->setText(text(ids::test::TestIsOver));
    ButtonNext->setEnabled(false);
    ButtonBypass->setEnabled(false);
    topBarChanged();
    // The caller may end the session's life once told; nothing here refers to it after.
    driver_ = nullptr;
    waiting_ = Step::None;
    showNotice();
    emit sessionFinished();
}

// Switches the digit colour and the units label together in the last minute. The text is written
// only when it changed, which avoids redrawing the segment display on every tick.
void TTestMenu::showTime() {
    // Without a time limit there is no time left to show.
    const TimeText shown = driver_->timeLimited() ? timeText(driver_->remainingTime())
                                                  : TimeText{QStringLiteral("--:--"), false};
    TimeLeft->setColor(shown.lastMinute ? kDigitsMaroon : kDigitsGreen);
    if (TimeLeft->text() != shown.text)
        TimeLeft->setText(shown.text);
    const QString units =
        text(shown.lastMinute ? ids::test::ClockMinutesSeconds : ids::test::ClockHoursMinutes);
    if (TimeUnitLabel->text() != units)
        TimeUnitLabel->setText(units);
    // Without a time limit the units label is hidden beside "--:--".
    TimeUnitLabel->setVisible(driver_->timeLimited());
}

void TTestMenu::setAnswerCursors(Qt::CursorShape shape) {
    for (int slot = 1; slot <= kLastAnswerSlot; ++slot) {
        oleFields_[size_t(slot)]->setCursor(shape);
        richFields_[size_t(slot)]->setViewCursor(shape);
    }
}

// --- selection and activation ------------------------------------------------------

void TTestMenu::containerClicked(int slot, Qt::MouseButton button) {
    if (!running())
        return;
    // Right-clicking the question activates it even during the input block, since it chooses
    // nothing. A left click on the question is ignored.
    if (slot == 0) {
        if (button == Qt::RightButton)
            activateSlot(0);
        return;
    }
    if (inputBlocked())
        return;
    if (button == Qt::LeftButton) {
        selectSlot(slot);
    } else if (button == Qt::RightButton) {
        activateSlot(slot);
    }
}

// The driver may refuse a slot (one outside the question or not allowed by its type). Then nothing
// on the screen changes.
void TTestMenu::selectSlot(int slot) {
    if (!running() || inputBlocked() || !driver_->select(slot))
        return;
    selectionChanged();
}

void TTestMenu::selectionChanged() {
    // frames_ is a copy of the driver's selection, in the driver's order. Badges and frames are
    // drawn from this copy.
    frames_ = driver_->selection();
    AnswerLabel->setText(choiceText());
    AnswerLabel->setToolTip(text(ids::test::SelectedAnswerHint) + QLatin1Char('\n') +
                            AnswerLabel->text());
    ButtonNext->setEnabled(!frames_.empty());
    topBarChanged();
    placeChoiceBadges();
    TestPanel->update();
}

// Without a selection, only a multiple-choice question (type 1) shows its "choose all that apply"
// hint. Other types show an empty label.
void TTestMenu::showChoice() {
    if (!driver_ || !frames_.empty()) {
        if (driver_)
            AnswerLabel->setText(choiceText());
        return;
    }
    AnswerLabel->setText(driver_->questionType() == 1 ? text(ids::test::ChooseAllThatApply)
                                                      : QString());
}

QString TTestMenu::choiceText() const {
    if (frames_.empty() && driver_->questionType() == 1)
        return text(ids::test::ChooseAllThatApply);
    TextId prefix = ids::test::AnswerPrefix;
    // Type 0 and any unknown type keep the plain answer prefix.
    switch (driver_->questionType()) {
        case 1:
            prefix = ids::test::SetPrefix;
            break;
        case 2:
            prefix = ids::test::OrderPrefix;
            break;
        case 3:
            prefix = ids::test::AssociationPrefix;
            break;
        default:
            break;
    }
    return text(prefix) + driver_->displayText();
}

// Every badge is hidden first, then re-shown only for ordering (type 2) and association (type 3).
// Example, association with frames 2, 13, 1, 11: slots 2 and 13 get 1, slots 1 and 11 get 2.
// Ordering with frames 3, 1: slot 3 gets 1, slot 1 gets 2.
void TTestMenu::placeChoiceBadges() {
    for (QLabel* badge : badges_) {
        if (badge)
            badge->hide();
    }
    const int type = driver_ ? driver_->questionType() : 0;
    if (type != 2 && type != 3)
        return;
    const int side = fontMetrics().height() + 4;
    for (size_t i = 0; i < frames_.size(); ++i) {
        const int slot = frames_[i];
        QWidget* view = visibleContainer(slot);
        if (!view || slot < 1)
            continue;
        // Ordering: the answer's place; association: the pair both sides belong to.
        const int number = type == 2 ? int(i) + 1 : int(i) / 2 + 1;
        QLabel* badge = badges_[size_t(slot)];
        badge->setText(QString::number(number));
        const int width = std::max(side, badge->sizeHint().width() + 4);
        // Beside the frame, where it hides nothing; when the answer stands at the
        // panel's edge, on the frame's top right corner, where a line of text rarely
        // reaches (the top left would cover the answer's first letter).
        const int outside = view->x() - kFrameWidth - width;
        badge->setGeometry(outside >= 0 ? outside : view->x() + view->width() - width,
                           view->y() - kFrameWidth, width, side);
        badge->raise();
        badge->show();
    }
}

// The activation behind right clicks, Ctrl+letter and Ctrl+Space. It works only on a shown OLE
// slot that is loaded, undamaged and has a verb.
void TTestMenu::activateSlot(int slot) {
    if (!running() || slot < 0 || slot >= kSlotCount)
        return;
    OleView* view = oleFields_[size_t(slot)];
    // Only an OLE object that is there (loaded) and has a verb to run.
    if (!shown_[size_t(slot)] || richText_[size_t(slot)] || view->isEmpty() || view->isDamaged() ||
        runVerb_[size_t(slot)] < 1)
        return;
    // runVerb_ counts from 1 and the view's verbs from 0. The clamp keeps a huge stored value
    // within int before subtracting. Example: runVerb_ 1 runs verb 0.
    const int verb =
        int(std::min<int64_t>(runVerb_[size_t(slot)], std::numeric_limits<int>::max()) - 1);
    const OleVerbResult result = view->runVerb(verb);
    // The message box runs an event loop: the session may end meanwhile, so nothing
    // after it may touch the session.
    if (!result.opened && messages_)
        messages_(MessageKind::Warning, QString::fromLatin1(kCaption), result.message);
}

// The queued activation of the question's verb. It does nothing if the question has changed or the
// session has ended since it was queued.
void TTestMenu::runQuestionVerb(int generation) {
    if (generation == generation_ && running())
        activateSlot(0);
}

// --- keys --------------------------------------------------------------------------

void TTestMenu::keyPressEvent(QKeyEvent* event) {
    if (handleKey(*event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Returns true for a consumed key. F1 always opens help. "+" works even during the block. Keys
// pressed while input is blocked are swallowed. Alt and Meta combinations are left to Qt. Enter
// answers, Ctrl+Enter bypasses and Ctrl+Space activates the question. Letters select an answer, or
// activate it with Ctrl.
bool TTestMenu::handleKey(const QKeyEvent& event) {
    if (event.key() == Qt::Key_F1) {
        openHelp();
        return true;
    }
    if (!running())
        return false;
    const Qt::KeyboardModifiers mods = event.modifiers();
    // "+" (or the same key unshifted, "="): the question's pictures enlarged. It
    // chooses nothing, so the input block does not hold it back.
    if ((event.key() == Qt::Key_Plus || event.key() == Qt::Key_Equal) &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        if (!event.isAutoRepeat())
            openPictureViewer(-1);
        return true;
    }
    if (inputBlocked())
        return true;  // lost, not queued
    if (mods & (Qt::AltModifier | Qt::MetaModifier))
        return false;
    const bool ctrl = mods & Qt::ControlModifier;
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A held key would answer the next question as soon as it opens.
            if (event.isAutoRepeat())
                return true;
            if (ctrl) {
                if (ButtonBypass->isEnabled())
                    bypassQuestion();
            } else if (ButtonNext->isEnabled()) {
                answerQuestion();
            }
            return true;
        case Qt::Key_Space:
            if (ctrl && !event.isAutoRepeat())
                activateSlot(0);
            // Only Ctrl+Space is consumed. A plain space goes on to the default handling.
            return ctrl;
        default:
            break;
    }
    const int slot = letterSlot(event);
    if (slot == 0)
        return false;
    // An auto-repeated letter is consumed without acting, so holding a key selects once.
    if (!event.isAutoRepeat()) {
        if (ctrl) {
            activateSlot(slot);
        } else {
            selectSlot(slot);
        }
    }
    return true;
}

void TTestMenu::openHelp() {
    if (helpOpener_)
        helpOpener_(QString::fromLatin1(kHelpTopic));
}

// Installed on the chrome and bottom buttons, so a key press that lands on a button still reaches
// handleKey.
bool TTestMenu::eventFilter(QObject* watched, QEvent* event) {
    // Keys belong to the window, whichever of its buttons has them.
    if (event->type() == QEvent::KeyPress && watched != this) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (handleKey(*key))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- events and layout ---------------------------------------------------------------

void TTestMenu::closeEvent(QCloseEvent* event) {
    if (running()) {
        // A slip of the hand (Alt+F4, the title bar's button) must not end a test: ask.
        // The question's event loop may see the session end (its time running out).
        const bool stopping = qApp->property(kStoppingProperty).toBool();
        // With a stop signal pending, or no question sink set, the close is taken as confirmed.
        const bool sure = stopping || !ask_ || ask_(text(ids::test::EndTestQuestion));
        if (!sure) {
            event->ignore();
            return;
        }
        if (!running()) {  // it has ended meanwhile
            event->accept();
            return;
        }
        // Closing ends the session with the answers given so far. Through the Monitor
        // that ends a little later: the window stays (input blocked) until it has, and
        // the registration window takes over then; a program left without a window
        // would end before the result is recorded.
        driver_->finish();
        if (driver_ && driver_->busy() && !driver_->broken()) {
            // The close is refused for now. Once the driver is idle, driverChanged resumes the
            // Finish step, which ends the session.
            waiting_ = Step::Finish;
            event->ignore();
            return;
        }
        continueAfter(Step::Finish);
        event->accept();
        return;
    }
    QWidget::closeEvent(event);
}

void TTestMenu::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts();
}

// Example with a 16 px font line: the top bar is 40 and the bottom bar 48. A 1024 by 768 window
// then gives the question panel 0, 40, 1024 by 680. In full-screen chrome, the top bar is 80 px
// narrower.
void TTestMenu::layoutParts() {
    const QFontMetrics metrics(font());
    const int top = std::max(40, metrics.height() + 24);
    const int bottom = std::max(48, metrics.height() * 2 + 16);
    const int w = width(), h = height();
    int chrome = 0;
    if (fullScreenChrome_) {
        chrome = 2 * top;
        WindowMinimizeButton->setGeometry(w - 2 * top, 0, top, top);
        WindowCloseButton->setGeometry(w - top, 0, top, top);
        WindowMinimizeButton->setIconSize(QSize(top / 2, top / 2));
        WindowCloseButton->setIconSize(QSize(top / 2, top / 2));
    }
    TopPanel->setGeometry(0, 0, std::max(0, w - chrome), top);
    BottomPanel->setGeometry(0, h - bottom, w, bottom);
    TestPanel->setGeometry(0, top, w, std::max(0, h - top - bottom));
    // The notice and extra-time overlays follow the panel only while shown. Each is placed again
    // when it next appears.
    if (NoticePanel->isVisible())
        NoticePanel->placeIn(TestPanel->geometry());
    if (ExtraTimeLabel->isVisible())
        placeExtraTime();
    layoutTopBar();
    layoutBottomBar();
    placeContainers();
    update();
}

void TTestMenu::layoutTopBar() {
    // Positions within the bar's client area (inside its edge).
    const QRect client = TopPanel->contentsRect();
    const int w = client.width();
    const int x0 = client.left(), y = client.top() + 2, h = std::max(0, client.height() - 4);
    // The clock is 2.6 times as wide as it is high. Example: h 36 gives 93.6, rounded to 94.
    const int timeWidth = int(std::lround(h * 2.6));
    TimeLeft->setGeometry(x0 + 2, y, timeWidth, h);
    const QFontMetrics unitMetrics(TimeUnitLabel->font());
    const int unitWidth =
        std::max(unitMetrics.horizontalAdvance(text(ids::test::ClockHoursMinutes)),
                 unitMetrics.horizontalAdvance(text(ids::test::ClockMinutesSeconds))) +
        6;
    TimeUnitLabel->setGeometry(TimeLeft->geometry().right() + 4, y, unitWidth, h);
    const int questionLeft = TimeUnitLabel->geometry().right() + 2;

    // The items' shares of the bar; the question number and the choice are read, the
    // subject is in the window's title as well: when the first two do not fit their
    // share (a narrow window, a longer language), they take room from the subject, which
    // keeps a sixth of the bar. What still does not fit ends in "...".
    const int span = std::max(0, x0 + w - 2 - questionLeft - 2);
    // Example with w 1000: the question number gets 948 / 5 = 189, and the choice 948 / 2.7 =
    // 351.1, rounded to 351. The subject gets whatever of the span is left.
    int questionWidth = std::max(0, (w - 52) / 5);
    int answerWidth = std::max(0, int(std::nearbyint((w - 52) / 2.7)));
    int subjectWidth = std::max(0, span - questionWidth - answerWidth);
    const int keptForSubject = span / 6;
    const auto widen = [&](int& width, const QLabel* label) {
        const int needed = itemTextWidth(label);
        if (needed <= width)
            return;
        // Example: the question text needs 250 against 189, so 61 more. With a span of 900 (150
        // kept) and a subject width of 300, up to 150 can be taken, so all 61 are taken.
        const int taken = std::min(needed - width, std::max(0, subjectWidth - keptForSubject));
        width += taken;
        subjectWidth -= taken;
    };
    widen(questionWidth, QuestionNoLabel);
    widen(answerWidth, AnswerLabel);

    QuestionNoLabel->setGeometry(questionLeft, y, questionWidth, h);
    const int answerLeft = questionLeft + questionWidth + 1;
    AnswerLabel->setGeometry(answerLeft, y, answerWidth, h);
    const int subjectLeft = answerLeft + answerWidth + 1;
    TestSubjectLabel->setGeometry(subjectLeft, y, std::max(0, x0 + w - 2 - subjectLeft), h);
}

void TTestMenu::topBarChanged() {
    layoutTopBar();
    updateCaption();
}

void TTestMenu::layoutBottomBar() {
    const QRect client = BottomPanel->contentsRect();
    const int b = client.width();
    const int x0 = client.left(), y = client.top() + 1, h = std::max(0, client.height() - 2);
    // Answer takes the left half and Bypass the rest, with 1 px gaps.
    const int nextWidth = std::max(0, (b - 2) / 2);
    ButtonNext->setGeometry(x0 + 1, y, nextWidth, h);
    const int bypassLeft = x0 + 1 + nextWidth + 1;
    ButtonBypass->setGeometry(bypassLeft, y, std::max(0, x0 + b - 1 - bypassLeft), h);
}

// Both views of a slot get the same rectangle, scaled from the slot's stored bounds to the panel's
// current size. Badges and enlarge buttons follow the new places.
void TTestMenu::placeContainers() {
    const QSize panel = TestPanel->size();
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const QRect rect = testSlotRect(bounds_[size_t(slot)], panel);
        oleFields_[size_t(slot)]->setGeometry(rect);
        richFields_[size_t(slot)]->setGeometry(rect);
    }
    placeChoiceBadges();
    placeEnlargeButtons();
}

void TTestMenu::placeEnlargeButtons() {
    // Example: a 16 px font line gives 24, the minimum. A container smaller than that shrinks the
    // button to fit it.
    const int side = std::max(24, fontMetrics().height() + 8);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        QToolButton* button = enlargeButtons_[size_t(slot)];
        if (!pictureTooSmall(slot)) {
            button->hide();
            continue;
        }
        // The container's bottom right corner, left of a scroll bar it may show.
        const QRect place = testSlotRect(bounds_[size_t(slot)], TestPanel->size());
        const int scrollBar =
            richText_[size_t(slot)]
                ? richFields_[size_t(slot)]->verticalScrollBar()->sizeHint().width()
                : 0;
        const int size = std::min({side, place.width(), place.height()});
        button->setGeometry(place.right() + 1 - scrollBar - size - 2, place.bottom() + 1 - size - 2,
                            size, size);
        button->setIconSize(QSize(size - 6, size - 6));
        button->raise();
        button->show();
    }
}

// An unused slot never needs enlarging. Rich text counts when it is cut off in its place, and an
// OLE object counts when it is scaled down.
bool TTestMenu::pictureTooSmall(int slot) const {
    if (!shown_[size_t(slot)])
        return false;
    const QSize place = testSlotRect(bounds_[size_t(slot)], TestPanel->size()).size();
    return richText_[size_t(slot)] ? pictureCutOff(*richFields_[size_t(slot)], place)
                                   : pictureScaledDown(*oleFields_[size_t(slot)], place);
}

// Collects every picture that is too small, in slot order. A slot of -1 opens the first one. A
// given slot whose own picture fits leaves current at -1, so nothing opens.
void TTestMenu::openPictureViewer(int slot) {
    if (!driver_)
        return;
    std::vector<TPictureViewer::Picture> pictures;
    int current = slot < 0 ? 0 : -1;  // no slot: the first picture
    for (int s = 0; s < kSlotCount; ++s) {
        if (!pictureTooSmall(s))
            continue;
        if (s == slot)
            current = int(pictures.size());
        TPictureViewer::Picture p;
        // Second-side answers are numbered from 1 again. Example: slot 13 is labelled 3.
        p.caption = s == 0 ? text(ids::test::QuestionCaption)
                           : formatText(text(ids::test::PictureOfAnswer),
                                        {QString::number(s > 10 ? s - 10 : s)});
        p.richText = richText_[size_t(s)];
        p.blob = p.richText ? richFields_[size_t(s)]->blob() : oleFields_[size_t(s)]->blob();
        p.width = testSlotRect(bounds_[size_t(s)], TestPanel->size()).width();
        pictures.push_back(std::move(p));
    }
    if (pictures.empty() || current < 0)
        return;
    // Made on first use as a child of the window and reused after that.
    if (!viewer_)
        viewer_ = new TPictureViewer(this);
    viewer_->setKeysHint(text(ids::test::PictureViewerKeys));
    viewer_->showPictures(std::move(pictures), current);
}

void TTestMenu::closePictureViewer() {
    if (viewer_ && viewer_->isVisible())
        viewer_->reject();
}

// Draws the four 2 px strips around each chosen container, outside its own rectangle, where the
// container's painting cannot cover them. Example: inner 10, 10, 100 by 50 gives outer 8, 8, 104
// by 54.
void TTestMenu::drawFrames(QPainter& painter) const {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::NoBrush);
    for (int slot : frames_) {
        const QWidget* view = visibleContainer(slot);
        if (!view)
            continue;
        const QRect inner = view->geometry();
        const QRect outer = inner.adjusted(-kFrameWidth, -kFrameWidth, kFrameWidth, kFrameWidth);
        painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), kFrameWidth),
                         frameColor());
        painter.fillRect(QRect(outer.left(), inner.bottom() + 1, outer.width(), kFrameWidth),
                         frameColor());
        painter.fillRect(QRect(outer.left(), inner.top(), kFrameWidth, inner.height()),
                         frameColor());
        painter.fillRect(QRect(inner.right() + 1, inner.top(), kFrameWidth, inner.height()),
                         frameColor());
    }
}

void TTestMenu::updateCaption() {
    // The choice joins the title once there is one, and the question number stands in
    // brackets after a subject only: no separator before or after nothing.
    const QString subject = TestSubjectLabel->text().trimmed();
    // Example shapes: subject S, number Q and choice C give "S (Q) - C". Without a subject the
    // title is "Q - C", and without a choice the " - C" part is left out.
    QString title = subject.isEmpty() ? QuestionNoLabel->text()
                                      : subject + QStringLiteral(" (") + QuestionNoLabel->text() +
                                            QLatin1Char(')');
    if (!frames_.empty())
        title += QStringLiteral(" - ") + AnswerLabel->text();
    setWindowTitle(title);
}

}  // namespace qx::test
