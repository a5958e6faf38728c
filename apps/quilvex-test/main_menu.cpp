/*
 * Runs the testee's registration window: the personal-data fields, the start and restart buttons,
 * and the panel that shows the mark afterwards. prepare() reads the machine settings, database
 * paths, theme and window placement. openData() settles the connection type, opens the test and
 * results databases with their passwords and decides which fields are shown. beginTest() builds a
 * TestSession, hands it to the separate TTestMenu window and hides this one. sessionFinished()
 * records the result, shows the mark and takes the screen back. TestProgramHooks can replace every
 * dialog, message sink and the random source; when link_ is set, starting, finishing and
 * restarting take the network path.
 */
#include "apps/quilvex-test/main_menu.h"

#include "apps/quilvex-test/monitor_link.h"
#include "apps/quilvex-test/remote_session_driver.h"
#include "apps/quilvex-test/select_dialogs.h"
#include "apps/quilvex-test/test_menu.h"
#include "core/base/codepage.h"
#include "core/base/error.h"
#include "core/format/password_open.h"
#include "core/format/results_database.h"
#include "core/settings/config_user.h"
#include "core/settings/database_paths.h"
#include "core/settings/settings_store.h"
#include "strings/ids/text_ids.h"
#include "widgets/dialogs/help_desk.h"
#include "widgets/dialogs/help_menu.h"
#include "widgets/dialogs/help_window.h"
#include "widgets/dialogs/pass_menu.h"
#include "widgets/dialogs/theme_color.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include <cmath>
#include <iterator>
#include <memory>
#include <utility>

namespace qx::test {

namespace {

// The title of every message and box this window raises.
const QString kCaption = QStringLiteral("Quilvex System: Test");

// The label and the hint of each standard field, in field order.
struct FieldTexts {
    TextId label;
    TextId hint;
};
// Indexed by field number for the six standard fields; the two user fields take their label and
// hint from the input-field settings instead.
constexpr FieldTexts kStandardFieldTexts[] = {
    {ids::test::LastNameLabel, ids::test::LastNameHint},
    {ids::test::FirstNameLabel, ids::test::FirstNameHint},
    {ids::test::MiddleNameLabel, ids::test::MiddleNameHint},
    {ids::test::AddressLabel, ids::test::AddressHint},
    {ids::test::EducationLabel, ids::test::EducationHint},
    {ids::test::TeacherLabel, ids::test::TeacherHint},
};
// Adding a standard field without adding its texts here stops the build.
static_assert(std::size(kStandardFieldTexts) == size_t(kUserField1));

// Used only to build the object names "<name>Label" and "<name>Edit"; the order must match the
// field indexes.
const char* const kFieldNames[kTesteeFieldCount] = {
    "LastName", "FirstName", "MiddleName", "Address",
    "School",   "Teacher",   "UserField1", "UserField2",
};

// The help pages of the registration window (and its dialogs) and of the test window.
constexpr char kMainHelpTopic[] = "/quilvex-test/QXT_Main.htm";
constexpr char kTestHelpTopic[] = "/quilvex-test/QXT_TestingProcess.htm";

// Pixel sizes used by layOut() for the absolute placement of every child.
constexpr int kMargin = 2;
constexpr int kDesignHeight = 440;  // the window's height in its normal placement
constexpr int kGap = 4;
constexpr int kRowGap = 8;

// Only the ASCII space counts as a blank; tabs and other spacing characters pass through
// normaliseBlanks unchanged.
bool isBlank(QChar c) {
    return c == u' ';
}

void setBackground(QWidget* w, QPalette::ColorRole role, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(role, color);
    w->setPalette(p);
}

// Sets both roles, so the same call colours a QLabel (WindowText) and the text of a QLineEdit
// (Text).
void setForeground(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}

// Prefers the localized text of the error's id, with the error's arguments filled in. It falls
// back to the error's own message when there is no id or the language has no text for it.
QString localized(const Error& e, const TextSource& text) {
    if (e.textId()) {
        const QString t = text(e.textId());
        if (!t.isEmpty())
            return formatText(t, e.args());
    }
    return e.message();
}

// Screen fractions are stored in 1/100000 of the screen's width or height.
int toPixels(int32_t stored, int screenSize) {
    return int(std::lround(double(stored) * screenSize / 100000.0));
}
// The inverse of toPixels: 480 pixels on 1920 gives 25000. A zero screen size yields 0 rather than
// dividing by zero.
int32_t toStored(int pixels, int screenSize) {
    return screenSize > 0 ? int32_t(std::lround(double(pixels) * 100000.0 / screenSize)) : 0;
}

}  // namespace

// Removes leading blanks and any blank that follows another blank, but keeps a single trailing
// blank so a space typed between words survives. The cursor is mapped to the same spot in the
// result: "  a  b" with the cursor at 4 becomes "a b" with the cursor at 2.
QString normaliseBlanks(const QString& text, int* cursor) {
    QString out;
    out.reserve(text.size());
    int newCursor = 0;
    const int oldCursor = cursor ? *cursor : 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A blank is dropped when nothing has been kept yet (leading) or when the last kept
        // character is itself a blank.
        const bool drop = isBlank(c) && (out.isEmpty() || isBlank(out.back()));
        if (!drop)
            out.append(c);
        // Updated only for characters before the old cursor, so newCursor ends as the output
        // length at the cursor's place; a cursor at 0 stays at 0.
        if (i < oldCursor)
            newCursor = int(out.size());
    }
    if (cursor)
        *cursor = std::min(newCursor, int(out.size()));
    return out;
}

// Builds every child hidden or disabled until the settings are known, and fills absent hooks with
// defaults: a message box sink and a clock-seeded random source.
TMainMenu::TMainMenu(TLangManager& lang, QString testPath, TestProgramHooks hooks, QWidget* parent)
    : QWidget(parent),
      lang_(lang),
      textSource_([this](TextId id) { return lang_.langText(id); }),
      hooks_(std::move(hooks)),
      commandLineTest_(std::move(testPath)) {
    setObjectName(QStringLiteral("TMainMenu"));
    setWindowTitle(kCaption);
    programFolder_ = QCoreApplication::applicationDirPath();
    // Captured before the default is filled in, because from the next line on hooks_.messages is
    // always set; only a caller's own sink is passed on to the test window.
    const bool messagesGiven = bool(hooks_.messages);
    if (!hooks_.messages)
        hooks_.messages = messageBoxSink(this);
    if (!hooks_.random) {
        // ownRandom_ owns the default generator and hooks_.random points into it, so the pointer
        // stays valid for the window's lifetime.
        ownRandom_ = std::make_unique<ClockSeededRandom>();
        hooks_.random = ownRandom_.get();
    }

    TestNameLabel = new QLabel(this);
    TestNameLabel->setObjectName(QStringLiteral("TestNameLabel"));
    TestNameLabel->setAlignment(Qt::AlignCenter);
    TestNameLabel->setWordWrap(true);
    for (int f = 0; f < kTesteeFieldCount; ++f) {
        labels_[size_t(f)] = new QLabel(this);
        labels_[size_t(f)]->setObjectName(
            QStringLiteral("%1Label").arg(QLatin1String(kFieldNames[f])));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("%1Edit").arg(QLatin1String(kFieldNames[f])));
        edit->setMaxLength(255);
        // The filter recolours the field's background on focus in and out; see eventFilter.
        edit->installEventFilter(this);
        labels_[size_t(f)]->setBuddy(edit);
        // Hidden until the form is known (the configuration's, or the Monitor's), so that
        // no field stands unplaced on the window while the start is under way.
        labels_[size_t(f)]->hide();
        edit->hide();
        edits_[size_t(f)] = edit;
        // f is captured by value, so each field reports its own index.
        connect(edit, &QLineEdit::textChanged, this, [this, f] { fieldEdited(f); });
    }
    MarkPanel = new QFrame(this);
    MarkPanel->setObjectName(QStringLiteral("MarkPanel"));
    MarkPanel->setFrameShape(QFrame::StyledPanel);
    MarkPanel->setFrameShadow(QFrame::Sunken);
    ResultHeadingLabel = new QLabel(MarkPanel);
    ResultHeadingLabel->setObjectName(QStringLiteral("ResultHeadingLabel"));
    ResultHeadingLabel->setAlignment(Qt::AlignCenter);
    MarkLabel = new QLabel(MarkPanel);
    MarkLabel->setObjectName(QStringLiteral("MarkLabel"));
    MarkLabel->setAlignment(Qt::AlignCenter);
    PercentLabel = new QLabel(MarkPanel);
    PercentLabel->setObjectName(QStringLiteral("PercentLabel"));
    PercentLabel->setAlignment(Qt::AlignCenter);
    NumOfNumLabel = new QLabel(MarkPanel);
    NumOfNumLabel->setObjectName(QStringLiteral("NumOfNumLabel"));
    NumOfNumLabel->setAlignment(Qt::AlignCenter);
    NumOfNumLabel->setWordWrap(true);
    MarkPanel->hide();

    StartButton = new QPushButton(this);
    StartButton->setObjectName(QStringLiteral("StartButton"));
    // Stays disabled until updateStartButton finds every shown field filled.
    StartButton->setEnabled(false);
    StartButton->setDefault(true);
    RestartButton = new QPushButton(this);
    RestartButton->setObjectName(QStringLiteral("RestartButton"));
    RestartButton->hide();
    AboutButton = new QPushButton(this);
    AboutButton->setObjectName(QStringLiteral("AboutButton"));
    NetClientInformationLabel = new QLabel(this);
    NetClientInformationLabel->setObjectName(QStringLiteral("NetClientInformationLabel"));
    NetClientInformationLabel->hide();
    WindowMinimizeButton = new QToolButton(this);
    WindowMinimizeButton->setObjectName(QStringLiteral("WindowMinimizeButton"));
    WindowMinimizeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarMinButton));
    WindowMinimizeButton->setAutoRaise(true);
    // The chrome buttons take no focus, so clicking them does not pull focus, and the focus
    // colour, away from the field being typed in.
    WindowMinimizeButton->setFocusPolicy(Qt::NoFocus);
    // Shown only by placeWindow in full-screen mode, where the frameless window has no title bar
    // of its own.
    WindowMinimizeButton->hide();
    WindowCloseButton = new QToolButton(this);
    WindowCloseButton->setObjectName(QStringLiteral("WindowCloseButton"));
    WindowCloseButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    WindowCloseButton->setAutoRaise(true);
    WindowCloseButton->setFocusPolicy(Qt::NoFocus);
    WindowCloseButton->hide();

    connect(StartButton, &QPushButton::clicked, this, &TMainMenu::beginTest);
    connect(RestartButton, &QPushButton::clicked, this, &TMainMenu::restart);
    connect(AboutButton, &QPushButton::clicked, this, &TMainMenu::about);
    connect(WindowMinimizeButton, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(WindowCloseButton, &QToolButton::clicked, this, &QWidget::close);

    // The test window is a separate top-level window without a parent; this object owns it.
    testMenu_ = std::make_unique<TTestMenu>();
    testMenu_->setHelpOpener([this](const QString& topic) { openHelp(topic); });
    // F1 in any window of the program opens the page of the window it is pressed in: the
    // registration window and its dialogs the main page, the test window its own.
    helpDesk_ = new THelpDesk(QDir(programFolder_).filePath(QStringLiteral("help")),
                              QString::fromLatin1(kMainHelpTopic), textSource_, this);
    // A missing help page is reported through message(), so it uses the same sink and leaves the
    // start screen first.
    helpDesk_->setMissingPage([this](const QString& path) {
        message(MessageKind::Error,
                formatText(text(ids::test::HelpPageMissing), {QDir::toNativeSeparators(path)}));
    });
    if (hooks_.openHelp)
        helpDesk_->setOpener(hooks_.openHelp);
    helpDesk_->watchF1();
    setHelpTopic(this, QString::fromLatin1(kMainHelpTopic));
    setHelpTopic(testMenu_.get(), QString::fromLatin1(kTestHelpTopic));
    // A broken session ends the program rather than returning to registration.
    connect(testMenu_.get(), &TTestMenu::sessionFinished, this, &TMainMenu::sessionFinished);
    connect(testMenu_.get(), &TTestMenu::sessionBroken, this, &TMainMenu::endProgram);
    // Tests answer the test window's notices and questions themselves.
    if (messagesGiven)
        testMenu_->setMessageSink(hooks_.messages);
    if (hooks_.confirm)
        testMenu_->setQuestionSink(hooks_.confirm);

    setAutoFillBackground(true);
    // Working colours until applyTheme replaces them; eventFilter uses both.
    windowColor_ = palette().color(QPalette::Window);
    focusColor_ = palette().color(QPalette::Base);
    resize(kDefaultWidth, kDesignHeight);
}

// The test window is stopped and the link dropped before the members that both use are destroyed.
TMainMenu::~TMainMenu() {
    if (testMenu_)
        testMenu_->stop();
    if (link_)
        link_->disconnect();
}

// Adds the native path only for NotFound errors; every other kind keeps its localized text alone.
QString TMainMenu::problemWith(const QString& path, const Error& e) const {
    // The localized "database not found" text does not say which file it looked for.
    QString m = localized(e, textSource_);
    if (e.kind() == Error::Kind::NotFound)
        m += QStringLiteral("\n\n") + QDir::toNativeSeparators(path);
    return m;
}

QString TMainMenu::text(TextId id) const {
    return textSource_(id);
}

// The callback runs once, just before the first dialog or message, for example to take the start
// screen away.
void TMainMenu::setBeforeFirstDialog(std::function<void()> leaveStartScreen) {
    beforeFirstDialog_ = std::move(leaveStartScreen);
}

void TMainMenu::beforeDialog() const {
    // std::exchange clears the stored callback before it runs, so it fires at most once, even if
    // it raises a dialog that comes back through here.
    if (const std::function<void()> leave = std::exchange(beforeFirstDialog_, nullptr))
        leave();
}

// Every notice passes through beforeDialog, so none appears behind the start screen.
void TMainMenu::message(MessageKind kind, const QString& text) const {
    beforeDialog();
    hooks_.messages(kind, kCaption, text);
}

// Resolves the database paths against the program folder and loads the field settings, language,
// texts, theme and window placement. A test named on the command line replaces the configured test
// database and its password.
void TMainMenu::prepare() {
    const config::MachineSettings settings = config::readMachineSettings();
    const config::DatabaseSettings& dbs = settings.databases;
    resultsPath_ = resolveDatabasePath(dbs.resultsDB, programFolder_);
    resultsKeyword_ = dbs.resultsPassword;
    if (!commandLineTest_.isEmpty()) {
        // A file named on the command line is opened without the configured password.
        testPath_ = commandLineTest_;
        testKeyword_.clear();
    } else {
        testPath_ = resolveDatabasePath(dbs.testDB, programFolder_);
        testKeyword_ = dbs.testPassword;
    }
    fieldSettings_ = settings.fields;
    // With no product key there are two notices, and the later notices that would repeat the
    // problem are suppressed.
    if (settings.productKeyMissing) {
        message(MessageKind::Error,
                formatText(text(ids::shared::SectionNotFound), {productKeyPath()}));
        message(MessageKind::Information, text(ids::shared::NoGeneralSettings));
    }

    // The language is set before setTexts so that the labels appear in it.
    lang_.setStartLanguage();
    setTexts();
    // A missing theme falls back to default ThemeSettings.
    if (settings.themeMissing) {
        if (!settings.productKeyMissing)
            message(MessageKind::Information, text(ids::shared::NoTestViewSettings));
        applyTheme(config::ThemeSettings{});
    } else {
        applyTheme(settings.theme);
    }
    // Full screen only when a theme was read and it asks for full screen.
    placeWindow(!settings.themeMissing && settings.theme.fullScreenMode);
}

// Standard labels come from the language; the two user fields show the configured text verbatim.
// The test window's texts are refreshed in the same pass.
void TMainMenu::setTexts() {
    for (int f = 0; f < kUserField1; ++f) {
        labels_[size_t(f)]->setText(text(kStandardFieldTexts[f].label));
        edits_[size_t(f)]->setToolTip(text(kStandardFieldTexts[f].hint));
    }
    labels_[kUserField1]->setText(fieldSettings_.userDef1Text);
    edits_[kUserField1]->setToolTip(fieldSettings_.userDef1Hint);
    labels_[kUserField2]->setText(fieldSettings_.userDef2Text);
    edits_[kUserField2]->setToolTip(fieldSettings_.userDef2Hint);
    StartButton->setText(text(ids::test::BeginTest));
    StartButton->setToolTip(text(ids::test::BeginTestHint));
    RestartButton->setText(text(ids::test::Restart));
    RestartButton->setToolTip(text(ids::test::RestartHint));
    AboutButton->setText(text(ids::test::About));
    testMenu_->setTexts(textSource_);
}

// Colours are resolved against the application palette rather than this window's own, so earlier
// calls' colours never feed into a new theme.
void TMainMenu::applyTheme(const config::ThemeSettings& theme) {
    using namespace config;
    const QPalette base = QGuiApplication::palette();
    const ThemeItems& items = theme.items;
    const auto color = [&](ColorNumber c) { return themeColor(c, base); };

    windowColor_ = color(items[kTestBackground].backColor);
    setBackground(this, QPalette::Window, windowColor_);
    testMenu_->setBackgroundColor(windowColor_);

    const TColorThemeItem& title = items[kTestSubjectLabel];
    TestNameLabel->setFont(themeFont(title, font()));
    setForeground(TestNameLabel, color(title.fontColor));

    const TColorThemeItem& fields = items[kInputFields];
    focusColor_ = color(fields.backColor);
    // The family changes only when the theme names one, and the size is raised to at least 11
    // points. The background follows the field's current focus, matching eventFilter.
    for (QLineEdit* edit : edits_) {
        QFont f = edit->font();
        if (!fields.font.isEmpty())
            f.setFamily(fields.font);
        f.setPointSize(std::max(f.pointSize(), 11));
        edit->setFont(f);
        setForeground(edit, color(fields.fontColor));
        setBackground(edit, QPalette::Base, edit->hasFocus() ? focusColor_ : windowColor_);
    }
    const TColorThemeItem& labels = items[kInputFieldLabels];
    for (QLabel* label : labels_) {
        label->setFont(themeFont(labels, font()));
        setForeground(label, color(labels.fontColor));
    }
    const TColorThemeItem& results = items[kResultLabels];
    // All result labels are bold and use the theme's family and colour, with fixed sizes: the mark
    // 28 points, the percentage 18 and the rest 14.
    for (QLabel* label : {ResultHeadingLabel, MarkLabel, PercentLabel, NumOfNumLabel}) {
        QFont f = label->font();
        if (!results.font.isEmpty())
            f.setFamily(results.font);
        f.setBold(true);
        f.setPointSize(label == MarkLabel ? 28 : label == PercentLabel ? 18 : 14);
        label->setFont(f);
        setForeground(label, color(results.fontColor));
    }
    // Fonts changed the heights that layOut reads from the size hints.
    layOut();
}

// Whether the user's test-settings key can be opened decides between a first start (centred
// default, written back) and a restore. Full-screen mode ignores any stored placement.
void TMainMenu::placeWindow(bool fullScreenMode) {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect desk = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    RegistryKey key(Hive::User);
    const bool known = key.openKey(productKeyPath(config::key::kTestSettings), false);
    key.closeKey();
    // Reset here so that writePlacement stores the placement unless the full-screen branch sets it
    // again.
    fullScreen_ = false;
    if (!known) {
        // The first start for this user: the normal placement, written for next time.
        resize(kDefaultWidth, height());
        move(desk.center() - rect().center());
        writePlacement();
        return;
    }
    // Frameless and covering the whole screen, with its own minimize and close buttons; the test
    // window is told to show the same chrome.
    if (fullScreenMode) {
        fullScreen_ = true;
        setWindowFlag(Qt::FramelessWindowHint, true);
        setGeometry(desk);
        setWindowState(Qt::WindowFullScreen);
        WindowMinimizeButton->show();
        WindowCloseButton->show();
        testMenu_->setFullScreenChrome(true);
        return;
    }
    const std::optional<config::TestWindowPlacement> p = config::readTestWindowPlacement();
    // A missing placement or a non-positive stored size falls back to the centred default, which
    // is then stored.
    if (!p || p->width <= 0 || p->height <= 0) {
        resize(kDefaultWidth, height());
        move(desk.center() - rect().center());
        writePlacement();
        return;
    }
    // The stored fractions are scaled to this screen: a width of 50000 on a 1280-pixel screen
    // gives 640 pixels.
    setGeometry(toPixels(p->left, desk.width()), toPixels(p->top, desk.height()),
                toPixels(p->width, desk.width()), toPixels(p->height, desk.height()));
    // Maximizing on top of the restored geometry makes un-maximizing return to that geometry.
    if (p->maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TMainMenu::writePlacement() {
    // In full screen nothing is stored, so the screen-sized geometry never becomes the normal
    // placement.
    if (fullScreen_)
        return;
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize desk = screen ? screen->geometry().size() : QSize(1024, 768);
    // The placement is a preference: a store that cannot be written must not stop the
    // program (the store's own problem is reported by the Settings program).
    try {
        RegistryKey key(Hive::User);
        config::openForWriting(key, config::key::kTestSettings);
        // When maximized, the normal geometry is used so that the stored bounds describe the
        // window un-maximized.
        const QRect g = isMaximized() ? normalGeometry() : geometry();
        const QList<NamedValue> bounds = {
            {QStringLiteral("WindowL"), toStored(g.x(), desk.width())},
            {QStringLiteral("WindowT"), toStored(g.y(), desk.height())},
            {QStringLiteral("WindowW"), toStored(g.width(), desk.width())},
            {QStringLiteral("WindowH"), toStored(g.height(), desk.height())},
        };
        QList<NamedValue> values;
        values << NamedValue{QStringLiteral("WindowMaximized"), int32_t(isMaximized() ? 1 : 0)};
        // The maximized flag is always written; while maximized, the bounds are written only when
        // absent, so normal bounds already stored stay intact.
        for (const NamedValue& v : bounds) {
            if (!isMaximized() || !key.valueExists(v.name))
                values << v;
        }
        key.writeValues(values);
    } catch (const Error&) {
    }
}

// Local use opens the test and results databases itself; any other connection type goes to
// openNetwork. The connection type is read from the machine hive and asked for only when it is
// absent or not an integer.
bool TMainMenu::openData() {
    // The connection type: asked once per machine.
    RegistryKey key(Hive::Machine);
    int connection = 0;
    if (key.openKey(productKeyPath(), false) && key.valueExists(config::kRemoteConnection) &&
        key.valueType(config::kRemoteConnection) == RegistryKey::ValueType::Integer) {
        connection =
            int(config::remoteConnectionFromStored(key.readInteger(config::kRemoteConnection)));
    } else {
        beforeDialog();
        if (hooks_.chooseConnection) {
            connection = hooks_.chooseConnection();
        } else {
            TSelectConnectionForm form(this);
            form.setTexts(textSource_);
            form.exec();
            connection = form.chosen();
        }
        // The answer passes through the same conversion as a stored value, so an asked choice and
        // a stored choice are treated alike.
        connection = int(config::remoteConnectionFromStored(connection));
        try {
            config::writeRemoteConnection(config::RemoteConnection(connection));
        } catch (const Error& e) {
            // Failing to store the choice is reported but does not stop the start; the same
            // question comes back next time.
            message(MessageKind::Error, e.message());
        }
    }
    if (connection != 0)
        return openNetwork(config::RemoteConnection(connection));

    // Either database failing ends openData with false; its problem has already been reported.
    if (!openTestDatabase())
        return false;
    if (!openResultsDatabase())
        return false;

    // The fields to show.
    const config::MachineSettings settings = config::readMachineSettings();
    // Fields are read again here. Missing settings give the defaults, and the notice is suppressed
    // when the product key is also missing.
    if (settings.fieldsMissing) {
        if (!settings.productKeyMissing)
            message(MessageKind::Information, text(ids::shared::NoInputFieldsSettings));
        fieldSettings_ = config::InputFieldSettings{};
    } else {
        fieldSettings_ = settings.fields;
    }
    // setTexts runs again because the user-field labels come from fieldSettings_, which has just
    // changed.
    setTexts();
    applyFieldFlags(fieldSettings_);
    return true;
}

bool TMainMenu::openTestDatabase() {
    try {
        // An empty optional means the password was not given; openData then returns false without
        // a further message. A keyword that opened the file replaces the configured one for the
        // load.
        const std::optional<QString> keyword = openWithPassword(
            testPath_, testKeyword_,
            PasswordPrompt{[this] { return askPassword(); },
                           [this](TextId, const QString& m) { message(MessageKind::Error, m); }});
        if (!keyword)
            return false;
        testKeyword_ = *keyword;
        db_ = TestDatabase::load(testPath_, testKeyword_);
    } catch (const Error& e) {
        message(MessageKind::Error, problemWith(testPath_, e));
        return false;
    }
    // The test's subject becomes the window's heading.
    TestNameLabel->setText(db_.header.subject);
    return true;
}

bool TMainMenu::openResultsDatabase() {
    // A results file that does not exist yet is not an error and needs no password.
    if (!QFileInfo::exists(resultsPath_))
        return true;  // the first result creates it
    try {
        const std::optional<QString> keyword = openWithPassword(
            resultsPath_, resultsKeyword_,
            PasswordPrompt{[this] { return askPassword(); },
                           [this](TextId, const QString& m) { message(MessageKind::Error, m); }});
        if (!keyword)
            return false;
        // Kept for recordResult when the session finishes.
        resultsKeyword_ = *keyword;
    } catch (const Error& e) {
        message(MessageKind::Error, problemWith(resultsPath_, e));
        return false;
    }
    return true;
}

// A hook answers when given; otherwise one TPassMenu is created on first use and reused.
std::optional<QString> TMainMenu::askPassword() {
    beforeDialog();
    if (hooks_.askPassword)
        return hooks_.askPassword();
    if (!passMenu_) {
        passMenu_ = std::make_unique<TPassMenu>(this);
        passMenu_->setTexts(textSource_);
    }
    return passMenu_->ask();
}

void TMainMenu::applyFieldFlags(const config::InputFieldSettings& f) {
    // The order follows the field indexes used by edits_ and labels_.
    shown_ = {f.lastName,         f.firstName, f.middleName, f.address,
              f.eduEstablishment, f.teacher,   f.userDef1,   f.userDef2};
    for (int i = 0; i < kTesteeFieldCount; ++i) {
        labels_[size_t(i)]->setVisible(shown_[size_t(i)]);
        edits_[size_t(i)]->setVisible(shown_[size_t(i)]);
    }
    updateStartButton();
    layOut();
    // Clearing the fields also puts focus on the first shown field.
    resetFields();
}

// The signal is blocked while the text is rewritten, so setText does not come back into
// fieldEdited. The cursor is moved to its mapped place, so typing a second space leaves it where
// it was.
void TMainMenu::fieldEdited(int f) {
    QLineEdit* edit = edits_[size_t(f)];
    int cursor = edit->cursorPosition();
    const QString normal = normaliseBlanks(edit->text(), &cursor);
    if (normal != edit->text()) {
        const QSignalBlocker block(edit);
        edit->setText(normal);
        edit->setCursorPosition(cursor);
    }
    updateStartButton();
}

// Ready only when every shown field is non-empty; hidden fields are ignored, so a form with no
// shown fields enables Start at once.
void TMainMenu::updateStartButton() {
    bool ready = true;
    for (int f = 0; f < kTesteeFieldCount; ++f) {
        if (shown_[size_t(f)] && edits_[size_t(f)]->text().isEmpty())
            ready = false;
    }
    StartButton->setEnabled(ready);
}

// Stops at the first shown field holding characters the system code page cannot store. It names
// the field by its label, stripped of the '&' mnemonic and a trailing colon, lists the characters,
// focuses the field and returns false.
bool TMainMenu::fieldsCanBeStored() {
    // The results file keeps single-byte text: a character its code page lacks would be
    // stored as '?', and the name lost without a word.
    const CodePage& page = CodePage::system();
    for (int f = 0; f < kTesteeFieldCount; ++f) {
        if (!shown_[size_t(f)])
            continue;
        const QString missing = page.missingCharacters(edits_[size_t(f)]->text());
        if (missing.isEmpty())
            continue;
        QStringList characters;
        // Each character is listed by code point, so a character outside the Basic Multilingual
        // Plane is shown whole rather than as two halves.
        for (const char32_t c : missing.toUcs4()) characters << QString::fromUcs4(&c, 1);
        QString field = labels_[size_t(f)]->text().remove(QLatin1Char('&')).trimmed();
        if (field.endsWith(QLatin1Char(':')))
            field.chop(1);
        message(MessageKind::Error, formatText(text(ids::shared::UnstorableCharacters),
                                               {field, characters.join(QLatin1Char(' ')),
                                                QString::number(page.number())}));
        edits_[size_t(f)]->setFocus();
        return false;
    }
    return true;
}

// Only recolours; the event is always passed on, so the field still gets its focus handling.
bool TMainMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
            setBackground(edit, QPalette::Base,
                          event->type() == QEvent::FocusIn ? focusColor_ : windowColor_);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMainMenu::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

// Places every child by absolute geometry from the current size: the heading, the shown field
// rows, the buttons at the bottom and the result panel between them.
void TMainMenu::layOut() {
    const int w = width();
    // On a tall window (maximized, full screen) the form moves down a little instead of
    // clinging to the top edge above a sea of empty space.
    int y = kMargin + 6 + std::max(0, (height() - kDesignHeight) / 4);
    // With the chrome buttons shown, the heading is narrowed by 26 pixels on both sides so that it
    // stays centred.
    const int chrome = WindowCloseButton->isVisible() ? 26 : 0;
    if (chrome) {
        WindowCloseButton->setGeometry(w - 26, 2, 24, 22);
        WindowMinimizeButton->setGeometry(w - 52, 2, 24, 22);
    }
    const int titleWidth = w - 2 * kMargin - 2 * chrome;
    const int titleHeight = TestNameLabel->heightForWidth(titleWidth) > 0
                                ? TestNameLabel->heightForWidth(titleWidth)
                                : 40;
    TestNameLabel->setGeometry(kMargin + chrome, y, titleWidth, titleHeight);
    y += titleHeight + kRowGap * 2;

    // Every row uses the first field's and label's size hints; applyTheme gives all fields one
    // font.
    const int editHeight = edits_[0]->sizeHint().height() + 4;
    const int labelHeight = labels_[0]->sizeHint().height();
    // At w = 640, third is 209; the fields start at 2, 215 and 428, and the last one takes the
    // rest (210) so that it ends at the right margin.
    const int third = (w - 12) / 3;
    const int half = (w - 8) / 2;
    const int full = w - 2 * kMargin;
    struct Place {
        int field, left, width;
    };
    // Rows of fields; a row whose fields are all hidden takes no room.
    const std::vector<std::vector<Place>> rows = {
        {{kLastName, kMargin, third},
         {kFirstName, kMargin + third + kGap, third},
         {kMiddleName, kMargin + 2 * (third + kGap), w - kMargin - (kMargin + 2 * (third + kGap))}},
        {{kAddress, kMargin, full}},
        {{kEduEstablishment, kMargin, half},
         {kTeacher, kMargin + half + kGap, w - kMargin - (kMargin + half + kGap)}},
        {{kUserField1, kMargin, full}},
        {{kUserField2, kMargin, full}},
    };
    int fieldsBottom = y;
    for (const auto& row : rows) {
        bool any = false;
        // A row with at least one shown field keeps the places of its hidden fields as gaps.
        for (const Place& p : row) any = any || shown_[size_t(p.field)];
        if (!any)
            continue;
        const int editTop = y + labelHeight;
        for (const Place& p : row) {
            QLineEdit* edit = edits_[size_t(p.field)];
            edit->setGeometry(p.left, editTop, p.width, editHeight);
            // Each label stands right above its field; the first name's 2 pixels in.
            const int labelLeft = p.field == kFirstName ? p.left + 2 : p.left;
            labels_[size_t(p.field)]->setGeometry(labelLeft, editTop - labelHeight, p.width,
                                                  labelHeight);
        }
        // fieldsBottom follows the last shown row and anchors the result panel below.
        fieldsBottom = editTop + editHeight;
        y = fieldsBottom + kRowGap;
    }

    const int buttonHeight = std::max(StartButton->sizeHint().height(), 30);
    // The buttons sit on the bottom edge whatever the height.
    const int buttonTop = height() - kMargin - 6 - buttonHeight;
    const int buttonWidth = std::max(160, w / 4);
    StartButton->setGeometry((w - buttonWidth) / 2, buttonTop, buttonWidth, buttonHeight);
    // Restart takes Start's place; the two are never shown together.
    RestartButton->setGeometry(StartButton->geometry());
    const int aboutWidth = std::max(AboutButton->sizeHint().width(), 90);
    AboutButton->setGeometry(w - kMargin - 4 - aboutWidth, buttonTop, aboutWidth, buttonHeight);
    NetClientInformationLabel->setGeometry(kMargin + 4, buttonTop, (w - buttonWidth) / 2 - 12,
                                           buttonHeight);

    // The result, top to bottom: heading, mark, percentage, points and answers.
    const int panelWidth = std::min(w - 8 * kMargin, 560);
    const int inner = panelWidth - 16;
    const int headingHeight = ResultHeadingLabel->sizeHint().height();
    const int markHeight = MarkLabel->sizeHint().height();
    const int percentHeight = PercentLabel->sizeHint().height();
    const int numHeight =
        std::max(NumOfNumLabel->heightForWidth(inner), NumOfNumLabel->sizeHint().height());
    int panelY = 6;
    for (auto [label, h] :
         {std::pair{ResultHeadingLabel, headingHeight}, std::pair{MarkLabel, markHeight},
          std::pair{PercentLabel, percentHeight}, std::pair{NumOfNumLabel, numHeight}}) {
        label->setGeometry(8, panelY, inner, h);
        panelY += h + 2;
    }
    const int panelHeight = panelY + 6;
    // Centred between the fields and the buttons, but never closer than one row gap below the
    // fields. A tall panel therefore starts under the fields even if it reaches the buttons.
    const int panelTop =
        std::max(fieldsBottom + kRowGap, (buttonTop + fieldsBottom - panelHeight) / 2);
    MarkPanel->setGeometry((w - panelWidth) / 2, panelTop, panelWidth, panelHeight);
}

void TMainMenu::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        openHelp(QString::fromLatin1(kMainHelpTopic));
        return;
    }
    // Enter starts the test only under the same conditions beginTest checks.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        StartButton->isVisible() && StartButton->isEnabled()) {
        beginTest();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A hook receives only the topic; the help desk gets the window that asked, so help opens above
// the test window while that window is up.
void TMainMenu::openHelp(const QString& topic) {
    // The suite's own help window, above the window that asked: never a web browser
    // over a running test.
    QWidget* asking = testMenu_ && testMenu_->isVisible() ? static_cast<QWidget*>(testMenu_.get())
                                                          : static_cast<QWidget*>(this);
    if (hooks_.openHelp)
        hooks_.openHelp(topic);
    else
        helpDesk_->open(topic, asking);
}

// Created on first use; its texts are set on each call, so it follows the current language.
void TMainMenu::about() {
    if (!helpMenu_) {
        helpMenu_ = std::make_unique<THelpMenu>(this);
    }
    helpMenu_->setTexts(textSource_, QStringLiteral("Test"));
    helpMenu_->exec();
}

// Copies the frameless flag and the window state. For a maximized source the geometry is not
// copied, because the target is maximized anyway.
void TMainMenu::takeOverPlacement(QWidget* to, const QWidget* from) {
    const bool frameless = from->windowFlags().testFlag(Qt::FramelessWindowHint);
    to->setWindowFlag(Qt::FramelessWindowHint, frameless);
    if (from->isFullScreen()) {
        to->setGeometry(from->geometry());
        to->showFullScreen();
    } else if (from->isMaximized()) {
        to->showMaximized();
    } else {
        to->setGeometry(from->geometry());
        to->showNormal();
    }
}

// Guards against Enter reaching here when Start is hidden or disabled, and against a second start
// while a test runs.
void TMainMenu::beginTest() {
    if (!StartButton->isVisible() || !StartButton->isEnabled())
        return;
    if (testMenu_->running())
        return;
    if (link_) {
        // The Monitor stores the names, in its own code page: it says when it cannot.
        beginNetworkTest();
        return;
    }
    if (!fieldsCanBeStored())
        return;
    // A fresh session for each test, drawing on the shared random source.
    session_ = std::make_unique<TestSession>(db_, *hooks_.random);
    int chosen = 0;
    // Only subtestMode 2 lets the testee choose a subtest; otherwise subtest 0 is started.
    if (db_.header.subtestMode == 2) {
        QStringList names;
        for (const TestSession::Subtest& s : session_->subtests()) names << s.name;
        chosen = chooseSubtest(names);
    }
    session_->start(chosen);
    // The window stays on registration with the typed fields kept.
    if (session_->questionCount() == 0) {
        // Nothing to ask (a subtest without questions): nothing is recorded.
        message(MessageKind::Information, text(ids::test::NoQuestions));
        session_.reset();
        return;
    }
    // The test window takes this window's place and state before this one hides, so the screen
    // never shows neither window.
    testMenu_->run(session_.get(), &db_);
    takeOverPlacement(testMenu_.get(), this);
    testMenu_->activateWindow();
    hide();
}

int TMainMenu::chooseSubtest(const QStringList& names) {
    if (hooks_.chooseSubtest)
        return hooks_.chooseSubtest(names);
    TSelectSubtestDialog dialog(this);
    dialog.setTexts(textSource_);
    dialog.setSubtests(names);
    dialog.exec();
    return dialog.chosen();
}

// All eight values are read, hidden fields included; shown-flags go only with the five optional
// fields.
TesteeDetails TMainMenu::testeeDetails() const {
    TesteeDetails t;
    const auto value = [this](int f) { return edits_[size_t(f)]->text(); };
    t.lastName = value(kLastName);
    t.firstName = value(kFirstName);
    t.middleName = value(kMiddleName);
    t.address = value(kAddress);
    t.eduEstablishment = value(kEduEstablishment);
    t.teacher = value(kTeacher);
    t.userField1 = value(kUserField1);
    t.userField2 = value(kUserField2);
    t.addressShown = shown_[kAddress];
    t.eduEstablishmentShown = shown_[kEduEstablishment];
    t.teacherShown = shown_[kTeacher];
    t.userField1Shown = shown_[kUserField1];
    t.userField2Shown = shown_[kUserField2];
    return t;
}

void TMainMenu::sessionFinished() {
    if (link_) {
        networkSessionFinished();
        return;
    }
    // Without a local session, for example after a start that had no questions, nothing is
    // recorded.
    if (!session_)
        return;
    const TestSession::Result result = session_->finish();
    const ResultRecord record =
        resultRecordOf(*session_, testeeDetails(), db_.header.subject, QDate::currentDate());

    // A copy of the hooks' callbacks; any that are missing are filled with this window's own
    // dialogs.
    RecordingUi ui = hooks_.recording;
    if (!ui.askAfterFailure) {
        // Retry is the default; every outcome other than Retry or Save elsewhere counts as
        // Discard.
        ui.askAfterFailure = [this](const QString& path, const QString& problem) {
            QMessageBox box(QMessageBox::Critical, kCaption,
                            formatText(text(ids::test::RecordingFailed),
                                       {QDir::toNativeSeparators(path), problem}),
                            QMessageBox::NoButton,
                            testMenu_->isVisible() ? static_cast<QWidget*>(testMenu_.get())
                                                   : static_cast<QWidget*>(this));
            QPushButton* retry = box.addButton(text(ids::test::TryAgain), QMessageBox::AcceptRole);
            QPushButton* other =
                box.addButton(text(ids::test::SaveElsewhere), QMessageBox::ActionRole);
            box.addButton(text(ids::test::Discard), QMessageBox::DestructiveRole);
            box.setDefaultButton(retry);
            box.exec();
            if (box.clickedButton() == retry)
                return RecordingChoice::Retry;
            if (box.clickedButton() == other)
                return RecordingChoice::SaveElsewhere;
            return RecordingChoice::Discard;
        };
    }
    if (!ui.chooseOtherFile) {
        ui.chooseOtherFile = [this] {
            // The dialog asks nothing when an existing file is picked; it opens in the folder of
            // the configured results file.
            return QFileDialog::getSaveFileName(testMenu_.get(), text(ids::test::SaveResultCaption),
                                                QFileInfo(resultsPath_).absolutePath(),
                                                text(ids::test::ResultsFileFilter), nullptr,
                                                QFileDialog::DontConfirmOverwrite);
        };
    }
    if (!ui.confirmDiscard) {
        ui.confirmDiscard = [this] {
            // No is the default, so Enter does not throw the result away.
            return QMessageBox::warning(testMenu_.get(), kCaption, text(ids::test::DiscardConfirm),
                                        QMessageBox::Yes | QMessageBox::No,
                                        QMessageBox::No) == QMessageBox::Yes;
        };
    }
    // Writing a results file of a few years' history takes seconds, on this thread: the
    // window says so rather than standing still.
    std::unique_ptr<QLabel> note;
    // The lambda captures note by reference, so ui must not be used after this function returns;
    // the note is removed and the cursor restored when writing ends.
    if (!ui.noteWriting) {
        ui.noteWriting = [this, &note](bool writing) {
            if (!writing) {
                note.reset();
                QGuiApplication::restoreOverrideCursor();
                return;
            }
            QWidget* window = testMenu_->isVisible() ? static_cast<QWidget*>(testMenu_.get())
                                                     : static_cast<QWidget*>(this);
            note = std::make_unique<QLabel>(text(ids::test::SavingResult), window);
            note->setFrameShape(QFrame::Box);
            note->setAutoFillBackground(true);
            note->setAlignment(Qt::AlignCenter);
            note->setMargin(12);
            note->adjustSize();
            note->move((window->width() - note->width()) / 2,
                       (window->height() - note->height()) / 2);
            note->show();
            note->raise();
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            note->repaint();  // painted now: the event loop does not run until written
        };
    }
    // The result is written before the mark is shown.
    recordResult(resultsPath_, resultsKeyword_, record, ui);
    // The mark appears only after recordResult has returned, whatever the testee chose there.
    showResult(result);
    placeAfterSession();
}

// This window takes the test window's placement before the test window hides.
void TMainMenu::placeAfterSession() {
    takeOverPlacement(this, testMenu_.get());
    testMenu_->hide();
    activateWindow();
}

void TMainMenu::showResult(const TestSession::Result& r) {
    ResultHeadingLabel->setText(text(ids::test::ResultHeading));
    MarkLabel->setText(formatText(text(ids::test::Mark), {QString::number(r.mark)}));
    // Whole percents, never rounded up to a share not earned (99.6 is not 100).
    const int percent = int(std::floor(std::max(0.0, r.percent) + 1e-9));
    PercentLabel->setText(formatText(text(ids::test::ResultPercent), {QString::number(percent)}));
    NumOfNumLabel->setText(
        formatText(text(ids::test::ResultLine),
                   {QString::number(r.pointsRounded), QString::number(r.totalPoints),
                    QString::number(r.rightAnswers), QString::number(r.questions)}));
    // The fields stay disabled until resetFields, so the registration of the finished test cannot
    // be edited.
    for (QLineEdit* edit : edits_) edit->setEnabled(false);
    StartButton->hide();
    RestartButton->show();
    MarkPanel->show();
    layOut();
    RestartButton->setFocus();
}

void TMainMenu::restart() {
    // In network use the Monitor is told first; a refusal ends the program.
    if (link_ && !restartNetwork())
        return;
    resetFields();
}

// Signals are blocked while clearing so that fieldEdited does not run for each field; the Start
// button is updated once afterwards. Focus goes to the first shown field.
void TMainMenu::resetFields() {
    for (QLineEdit* edit : edits_) {
        const QSignalBlocker block(edit);
        edit->clear();
        edit->setEnabled(true);
    }
    MarkPanel->hide();
    RestartButton->hide();
    StartButton->show();
    updateStartButton();
    for (int f = 0; f < kTesteeFieldCount; ++f) {
        if (shown_[size_t(f)]) {
            edits_[size_t(f)]->setFocus();
            break;
        }
    }
}

// The link is dropped, the placement stored and the help windows closed before the window closes;
// the close is always accepted.
void TMainMenu::closeEvent(QCloseEvent* event) {
    if (link_)
        link_->disconnect();
    writePlacement();
    if (helpMenu_)
        helpMenu_->close();
    if (helpDesk_->window())
        helpDesk_->window()->close();
    event->accept();
}

}  // namespace qx::test
