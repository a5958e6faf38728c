// The life of the open test: start, New, Open, Save, Save As, Reload, Import, Make
// Default, Properties, Change Password, Close, Save and Exit; navigation; the recovery
// copy and the preview in the Test program.

#include "apps/quilvex-editor/positioning/positioning_mode.h"
#include "apps/quilvex-editor/question/question_page.h"
#include "apps/quilvex-editor/recovery_copy.h"
#include "apps/quilvex-editor/test_menu.h"
#include "apps/quilvex-editor/test_menu_actions.h"
#include "apps/quilvex-editor/test_properties_dialog.h"
#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/format/password_open.h"
#include "core/format/test_description.h"
#include "core/settings/config.h"
#include "core/settings/database_paths.h"
#include "strings/ids/text_ids.h"
#include "widgets/dialogs/change_password_menu.h"
#include "widgets/dialogs/help_desk.h"
#include "widgets/dialogs/pass_menu.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>

#include <algorithm>

namespace qx::editor {

namespace {

// Carries the open test through its life in the Editor window: reading the settings at start,
// opening with the password procedure, making, saving, importing and closing, moving between
// questions, keeping a recovery copy and handing a copy to the Test program as a preview. Every
// step works on the shared state_ (path, database, password, access and the modified flags) and on
// page_, which shows one question at a time. Before the current record changes or the test is
// written, postQuestion writes the shown page back, and a false result from it stops the step.
// Commands that change the test first pass canRunCommand, so none of them runs on a closed or
// read-only test or while the window is locked.
const QString kCaption = QStringLiteral("Quilvex System: Editor");
const QString kNorvaleHomePage = QStringLiteral("NorvaleHomePage");
const QString kQuilvexHomePage = QStringLiteral("QuilvexHomePage");

// "Test databases (*.qxa)|*.qxa|All files (*.*)|*.*" as a Qt file dialog filter.
QString qtFilter(const QString& pairs) {
    // Keeps every item at an even index and drops the pattern after it: "A (*.a)|*.a|B|*.b" gives
    // "A (*.a);;B". An odd item left over at the end is ignored.
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) filters << parts.at(i);
    return filters.join(QStringLiteral(";;"));
}

// The test properties of a new test.
void resetTestProperties(TestHeader& h) {
    h = TestHeader{};
    // Test time is kept as a fraction of a day: one minute is 60 / 86400.
    h.testTime = 60.0 / (24 * 60 * 60);
    h.shuffleQuestions = true;
    h.subtestMode = 0;
}

// The read-only attribute of this platform: no write permission for the owner, or none
// for this user.
bool hasReadOnlyAttribute(const QString& path) {
    const QFileInfo fi(path);
    return !fi.isWritable() || !(fi.permissions() & QFileDevice::WriteOwner);
}

}  // namespace

bool TTestMenu::prepare() {
    RegistryKey key(Hive::Machine);
    // Without the product key no settings can be read, so prepare reports it and fails.
    if (!key.openKey(productKeyPath(), true)) {
        tell(QMessageBox::Critical,
             formatText(text(ids::shared::SectionNotFound), {productKeyPath()}));
        tell(QMessageBox::Information, text(ids::shared::NoGeneralSettings));
        return false;
    }
    config::ValueReader reader(key);
    const config::DatabaseSettings databases = config::readDatabases(reader);
    // A test named on the command line takes precedence over the configured one, and the
    // configured password is then not tried.
    if (commandLineTest_.isEmpty()) {
        state_.databasePath = resolveDatabasePath(databases.testDB, programFolder_);
        configuredPassword_ = databases.testPassword;
    } else {
        state_.databasePath = QFileInfo(commandLineTest_).absoluteFilePath();
    }
    // The two web pages of the Help menu are settings; without them the entries are off.
    const auto homePage = [&](const QString& name, QAction* action, QUrl& url) {
        // StrictMode rejects malformed text. An empty or missing setting gives an empty URL, so
        // its Help entry stays disabled.
        url = QUrl(reader.readString(name), QUrl::StrictMode);
        action->setEnabled(url.isValid() && !url.isEmpty());
    };
    homePage(kNorvaleHomePage, a_->NorvaleHomePageAction, a_->norvaleHomePage);
    homePage(kQuilvexHomePage, a_->QuilvexHomePageAction, a_->quilvexHomePage);
    return true;
}

void TTestMenu::openAtStart() {
    readToolbarLayout();
    applyTexts();
    const QString path = state_.databasePath;
    if (QFileInfo::exists(path)) {
        // The configured password is tried before the author is asked for one.
        const std::optional<QString> keyword = runPasswordProcedure(path, configuredPassword_);
        if (keyword) {
            state_.password = *keyword;
            // Access is settled before the test is read, so editing is enabled to match it.
            state_.fullAccess = askAccess(path);
            enableEditing(state_.fullAccess, true);
            // A test that cannot be read leaves the Editor open without a test (the
            // reason has been shown), so that another one can be opened or made.
            if (readDatabase(*keyword)) {
                updateCaption();
                // Records are numbered from 1; every opened test starts on its first question.
                state_.currentRecord = 1;
                page_->refillSubtests();
                page_->setQuestionTimingEnabled(state_.db.header.questionTiming);
                page_->showQuestion();
                updateRecordPosition();
            }
        }
    } else {
        // With no file at the path, a new empty test is made and written there at once, so that
        // the path exists from the first start on.
        state_.fullAccess = true;
        state_.password.clear();
        state_.db = TestDatabase();
        // A test made at first start: no subject, no time, no shuffling, and no display
        // mode chosen yet.
        state_.db.header.testTime = 0;
        state_.db.header.shuffleQuestions = false;
        state_.db.header.subtestMode = -1;
        state_.databaseOpen = true;
        enableEditing(true, true);
        page_->refillSubtests();
        page_->setQuestionTimingEnabled(false);
        try {
            // A failed write is reported, but the new test stays open in memory and can still be
            // saved elsewhere.
            state_.db.save(path, state_.password, CodePage::system());
            writeDescriptionFile();
        } catch (const Error& e) {
            tell(QMessageBox::Critical, errorText(e));
            tell(QMessageBox::Critical, text(ids::shared::DatabaseNotSaved));
        }
        testDBModified(false, true);
        updateCaption();
        tell(QMessageBox::Information, text(ids::editor::DatabaseCreated));
        state_.currentRecord = 1;
        page_->showQuestion();
        updateRecordPosition();
    }
    // Left recovery copies are offered whichever way the start went, even with no test open.
    offerLeftCopies();
}

// first is tried before the author is asked. The result is the keyword that opened the file, or
// nullopt when the author gave up or the file could not be read.
std::optional<QString> TTestMenu::runPasswordProcedure(const QString& path, const QString& first) {
    PasswordPrompt prompt;
    prompt.ask = [this]() -> std::optional<QString> {
        // A hook, when set, replaces the dialog entirely.
        if (hooks_.askPassword)
            return hooks_.askPassword();
        // The splash is hidden so that it does not cover the password dialog.
        if (splash_)
            splash_->hide();
        // The dialog is made on first use and reused for every later prompt.
        if (!passMenu_)
            passMenu_ = std::make_unique<TPassMenu>(this);
        passMenu_->setTexts(textSource_);
        return passMenu_->ask();
    };
    prompt.notify = [this](TextId id, const QString& message) {
        const QString localized = text(id);
        // When no text exists for the id, the engine's own message is shown instead.
        tell(QMessageBox::Critical, localized.isEmpty() ? message : localized);
    };
    try {
        return openWithPassword(path, first, prompt);
    } catch (const Error& e) {
        tell(QMessageBox::Critical, errorText(e));
        // Only format and I/O errors add the note that the test is unreadable; other kinds show
        // just their own text.
        if (e.kind() == Error::Kind::Format || e.kind() == Error::Kind::Io)
            tell(QMessageBox::Critical, text(ids::shared::DatabaseUnreadable));
        return std::nullopt;
    }
}

// Returns true for full access and false when the test is to be opened read only.
bool TTestMenu::askAccess(const QString& path) {
    const QString description = descriptionPathFor(path);
    // The description file is made writable first, because saving rewrites it whether or not the
    // test itself is read only.
    if (QFileInfo::exists(description) && !QFileInfo(description).isWritable())
        QFile::setPermissions(description, QFile::permissions(description) | QFile::WriteOwner);
    if (!hasReadOnlyAttribute(path))
        return true;
    const QMessageBox::StandardButton answer =
        ask(QMessageBox::Information, text(ids::editor::ReadOnlyQuestion),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // Yes means the author accepts read only, so the test opens without editing.
    if (answer == QMessageBox::Yes)
        return false;
    // No means the author wants to edit: the owner's write permission is added and the attribute
    // is checked again.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
    // A file the author may not make writable (another owner's) stays read only.
    return !hasReadOnlyAttribute(path);
}

bool TTestMenu::readDatabase(const QString& keyword) {
    showPreparing(true);
    try {
        // The test is loaded into a local first, so a failed load leaves state_.db untouched.
        TestDatabase db = TestDatabase::load(state_.databasePath, keyword);
        state_.db = std::move(db);
    } catch (const Error& e) {
        showPreparing(false);
        tell(QMessageBox::Critical, errorText(e));
        tell(QMessageBox::Critical, text(ids::shared::DatabaseUnreadable));
        state_.databaseOpen = false;
        enableEditing(true, false);
        setAccessPanel();
        return false;
    }
    state_.databaseOpen = true;
    showPreparing(false);
    return true;
}

void TTestMenu::closeDatabase() {
    page_->clearPage();
    state_.db = TestDatabase();
    state_.databaseOpen = false;
    // Record 1 even with no test open, the position every open starts from.
    state_.currentRecord = 1;
    updateCaption();
    for (QLabel* panel : panels_) panel->clear();
    updateNavigation();
}

bool TTestMenu::canRunCommand() const {
    return state_.databaseOpen && state_.fullAccess && !state_.anyGuard() && !locked_;
}

bool TTestMenu::postAndSave() {
    // Cleared before posting and checked after it, so a save that fails during the post also stops
    // the step.
    saveFailed_ = false;
    if (!page_->postQuestion(true))
        return false;
    if (saveFailed_)
        return false;
    // The test itself may have changed (properties, import) with the shown question
    // untouched: it is written all the same.
    if (state_.databaseModified || state_.questionModified)
        return saveTestDB();
    return true;
}

bool TTestMenu::askToSaveChanges() {
    // There is nothing to ask about a closed, read-only or unchanged test; true lets the caller go
    // on.
    if (!state_.databaseOpen || !state_.fullAccess ||
        !(state_.questionModified || state_.databaseModified))
        return true;
    const QMessageBox::StandardButton answer = ask(
        QMessageBox::Question, formatText(text(ids::editor::SaveChangesQuestion), {displayName()}),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Cancel)
        return false;
    // No goes on without saving. Yes goes on only if the post and the save both succeed; Cancel or
    // a failed save stops the caller.
    if (answer == QMessageBox::Yes && !postAndSave()) {
        tell(QMessageBox::Information, text(ids::editor::SavingCancelled));
        return false;
    }
    return true;
}

void TTestMenu::writeDescriptionFile() {
    TestDescription d;
    d.fullPath = QFileInfo(state_.databasePath).absoluteFilePath();
    d.subject = state_.db.header.subject;
    d.time = testTimeText(state_.db.header.testTime);
    // The record count is written as text, such as "4".
    d.questions = QString::number(state_.recordCount());
    writeTestDescription(descriptionPathFor(state_.databasePath), d);
}

bool TTestMenu::saveTestDB() {
    if (!state_.databaseOpen)
        return false;
    showPreparing(true);
    try {
        // The test is written with the current password under the path in state_.
        state_.db.save(state_.databasePath, state_.password, CodePage::system());
    } catch (const Error& e) {
        // The old file is intact (the save replaces it whole or not at all) and every
        // edit is still in the window: say why and let the author save elsewhere.
        showPreparing(false);
        saveFailed_ = true;
        tell(QMessageBox::Critical, errorText(e));
        tell(QMessageBox::Critical, text(ids::shared::DatabaseNotSaved));
        return false;
    }
    showPreparing(false);
    testDBModified(false, true);
    try {
        // The description is written only after the test has been saved; its failure is just a
        // warning, because the test itself is on disk.
        writeDescriptionFile();
    } catch (const Error& e) {
        tell(QMessageBox::Warning, errorText(e));
    }
    return true;
}

QString TTestMenu::chooseFile(FileDialogKind kind) {
    if (hooks_.chooseFile)
        return hooks_.chooseFile(kind, state_.databasePath);
    const QString filter = qtFilter(text(ids::shared::TestDatabaseFilter));
    const QString dir = state_.databasePath;
    switch (kind) {
        case FileDialogKind::Open:
            return QFileDialog::getOpenFileName(this, text(ids::editor::OpenDialogTitle), dir,
                                                filter);
        case FileDialogKind::Import:
            return QFileDialog::getOpenFileName(this, text(ids::editor::OpenDialogTitle), dir,
                                                filter);
        case FileDialogKind::New:
            // New opens in the folder of the current test rather than on its file name.
            return QFileDialog::getSaveFileName(this, text(ids::editor::NewDialogTitle),
                                                QFileInfo(dir).absolutePath(), filter);
        case FileDialogKind::SaveAs:
            return QFileDialog::getSaveFileName(this, text(ids::editor::SaveAsDialogTitle), dir,
                                                filter);
    }
    // Reached only for a value outside the listed kinds.
    return {};
}

void TTestMenu::createNew(const QString& chosenPath) {
    if (state_.loading || state_.posting || locked_)
        return;
    if (!askToSaveChanges())
        return;
    enableEditing(true, false);
    closeDatabase();
    QString path = chosenPath;
    // The extension check ignores case: "exam" becomes "exam.qxa", and "EXAM.QXA" stays as it is.
    if (!path.endsWith(QLatin1String(".qxa"), Qt::CaseInsensitive))
        path += QLatin1String(".qxa");
    state_.databasePath = QFileInfo(path).absoluteFilePath();
    state_.db = TestDatabase();
    // A new test gets a one-minute time, shuffled questions, display mode 0 and no password.
    resetTestProperties(state_.db.header);
    state_.password.clear();
    state_.databaseOpen = true;
    state_.fullAccess = true;
    enableEditing(true, true);
    page_->refillSubtests();
    page_->setQuestionTimingEnabled(false);
    try {
        // Written at once, so the file exists before the first question is typed.
        state_.db.save(state_.databasePath, state_.password, CodePage::system());
        writeDescriptionFile();
    } catch (const Error& e) {
        tell(QMessageBox::Critical, errorText(e));
        tell(QMessageBox::Critical, text(ids::shared::DatabaseNotSaved));
    }
    updateCaption();
    addRecentFile(state_.databasePath);
    state_.currentRecord = 1;
    page_->showQuestion();
    testDBModified(false, true);
    updateRecordPosition();
}

void TTestMenu::openTestDB(const QString& path) {
    if (locked_ || state_.anyGuard())
        return;
    if (state_.databaseOpen && state_.fullAccess &&
        (state_.questionModified || state_.databaseModified)) {
        const QMessageBox::StandardButton answer =
            ask(QMessageBox::Question,
                formatText(text(ids::editor::SaveChangesQuestion), {displayName()}),
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        // Cancel keeps the current test open but still adds the chosen path to the recent files.
        if (answer == QMessageBox::Cancel) {
            addRecentFile(path);
            return;
        }
        if (answer == QMessageBox::Yes && !postAndSave()) {
            tell(QMessageBox::Information, text(ids::editor::SavingCancelled));
            return;
        }
    }
    // Kept before closing, so the last test's password is tried first on the new file.
    const QString previousPassword = state_.password;
    enableEditing(true, false);
    closeDatabase();
    testDBModified(false, true);
    state_.databasePath = QFileInfo(path).absoluteFilePath();
    const std::optional<QString> keyword =
        runPasswordProcedure(state_.databasePath, previousPassword);
    // The path has already changed, so a failed password leaves the Editor with no test open.
    if (!keyword)
        return;
    state_.password = *keyword;
    state_.fullAccess = askAccess(state_.databasePath);
    enableEditing(state_.fullAccess, true);
    if (!readDatabase(*keyword))
        return;
    updateCaption();
    addRecentFile(state_.databasePath);
    state_.currentRecord = 1;
    page_->refillSubtests();
    page_->setQuestionTimingEnabled(state_.db.header.questionTiming);
    page_->showQuestion();
    updateRecordPosition();
}

void TTestMenu::save() {
    if (!canRunCommand())
        return;
    if (!postAndSave())
        tell(QMessageBox::Information, text(ids::editor::SavingCancelled));
}

void TTestMenu::saveAs(const QString& chosenPath) {
    if (!canRunCommand())
        return;
    const QString oldPath = state_.databasePath;
    // The flags are kept so that a failed save can restore them exactly.
    const bool wasModified[2] = {state_.questionModified, state_.databaseModified};
    state_.databasePath = QFileInfo(chosenPath).absoluteFilePath();
    // Marks the test modified, so that postAndSave writes it under the new name even when nothing
    // has changed.
    testDBModified(true, false);
    if (!postAndSave()) {
        // Nothing was written under the new name: the test is exactly as modified as it
        // was before, so that closing still asks to save it.
        state_.databasePath = oldPath;
        setModifiedFlags(wasModified[0], wasModified[1]);
        tell(QMessageBox::Information, text(ids::editor::SavingCancelled));
    }
    updateCaption();
    // The recent list gets whichever path is now in use: the new one on success, the old one after
    // a failure.
    addRecentFile(state_.databasePath);
}

void TTestMenu::reload() {
    if (!canRunCommand())
        return;
    // Shows the current question again without posting it first, so edits not yet posted are
    // replaced by what the test holds.
    page_->showQuestion();
    if (!state_.databaseModified)
        testDBModified(false, false);
    updateRecordPosition();
}

void TTestMenu::importFrom(const QString& path) {
    if (!canRunCommand())
        return;
    // The open test's password is tried first on the other file.
    const std::optional<QString> keyword = runPasswordProcedure(path, state_.password);
    if (!keyword)
        return;
    TestDatabase other;
    try {
        other = TestDatabase::load(path, *keyword);
    } catch (const Error& e) {
        tell(QMessageBox::Critical, errorText(e));
        tell(QMessageBox::Critical, text(ids::shared::DatabaseUnreadable));
        return;
    }
    Table& table = state_.db.questions;
    const Table& from = other.questions;
    // Questions are appended after the existing ones. Fields up to kPreQ keep the values
    // appendRecord gave them; only the later fields are copied.
    for (int r = 0; r < from.recordCount(); ++r) {
        const int row = table.appendRecord();
        for (int f = qfield::kPreQ + 1; f < qfield::kCount; ++f)
            table.setValue(row, f, from.value(r, f));
    }
    updateRecordPosition();
    // The imported questions are not saved here; the test is only marked modified.
    testDBModified(true, true);
}

void TTestMenu::makeDefault() {
    if (!canRunCommand())
        return;
    try {
        // Makes the open test the machine's default test.
        config::writeDefaultDatabasePath(config::DefaultDatabase::Test, state_.databasePath);
    } catch (const Error& e) {
        // The machine's settings are often not the author's to change: say so and keep
        // working, every edit still in the window.
        tell(QMessageBox::Critical, errorText(e));
        tell(QMessageBox::Information, text(ids::shared::NoGeneralSettings));
    }
}

void TTestMenu::properties() {
    if (!canRunCommand())
        return;
    // The links let the dialog refresh the caption, the subtest list and question timing in the
    // window while it is open.
    TTestPropertiesDialog::Links links;
    links.updateCaption = [this] { updateCaption(); };
    links.refillSubtests = [this] { page_->refillSubtests(); };
    links.setQuestionTimingEnabled = [this](bool on) { page_->setQuestionTimingEnabled(on); };
    TTestPropertiesDialog dialog(state_, *this, links, this);
    setHelpTopic(&dialog, QStringLiteral("/editor/QXE_TestProperties.htm"));
    dialog.load();
    // With the hook set, the dialog is filled and accepted by code instead of being shown.
    if (hooks_.runProperties)
        hooks_.runProperties(dialog);
    else
        dialog.exec();
}

void TTestMenu::changePassword() {
    if (!canRunCommand())
        return;
    std::optional<QString> password;
    if (hooks_.askNewPassword) {
        password = hooks_.askNewPassword();
    } else {
        TChangePasswordMenu dialog(this);
        dialog.setTexts(textSource_, kCaption, false);
        password = dialog.ask();
    }
    // nullopt means the author cancelled. A new password is only stored in state_ and takes effect
    // with the next save.
    if (!password)
        return;
    state_.password = *password;
    testDBModified(true, true);
}

void TTestMenu::closeEvent(QCloseEvent* event) {
    // A refusal ignores the event, so the window stays open with the test unchanged.
    if (!askToSaveChanges()) {
        event->ignore();
        return;
    }
    positioning_->setOn(false);
    writeToolbarLayout();
    recoveryTimer_.stop();
    // The recovery copy is removed only once closing is certain.
    recovery_->remove();
    event->accept();
}

void TTestMenu::saveAndExit() {
    if (!canRunCommand())
        return;
    if (!postAndSave()) {
        tell(QMessageBox::Information, text(ids::editor::SavingCancelled));
        return;
    }
    recoveryTimer_.stop();
    recovery_->remove();
    endProgram();
}

void TTestMenu::databaseVanished() {
    // The test is still whole in memory: keep it editable and marked modified, so that
    // Save writes the file again or Save As puts it elsewhere; nothing is lost.
    tell(QMessageBox::Critical, text(ids::shared::DatabaseNotFound));
    // Only an editable open test is marked modified; a read-only one only gets the message.
    if (state_.databaseOpen && state_.fullAccess)
        testDBModified(true, true);
}

// ---- Navigation

void TTestMenu::nextQuestion() {
    if (!state_.databaseOpen || state_.anyGuard() || locked_)
        return;
    if (!state_.fullAccess) {
        // Reading a read-only test: every question can be looked at, none changed.
        if (state_.currentRecord < state_.recordCount()) {
            ++state_.currentRecord;
            page_->showQuestion();
            updateRecordPosition();
        }
        return;
    }
    // A page that cannot be posted keeps the current question on screen.
    if (!page_->postQuestion(false))
        return;
    if (state_.questionModified)
        testDBModified(true, true);
    ++state_.currentRecord;
    page_->showQuestion();
    updateRecordPosition();
}

void TTestMenu::priorQuestion() {
    if (!state_.databaseOpen || state_.anyGuard() || locked_ || state_.currentRecord <= 1)
        return;
    if (!state_.fullAccess) {
        --state_.currentRecord;
        page_->showQuestion();
        updateRecordPosition();
        return;
    }
    // Cleared before posting; the post sets it when it deletes the shown question.
    state_.questionDeleted = false;
    if (!page_->postQuestion(false))
        return;
    // After a deletion the record number is left as it is instead of being lowered again, and it
    // is then kept at 1 or above.
    if (!state_.questionDeleted)
        --state_.currentRecord;
    state_.questionDeleted = false;
    state_.currentRecord = std::max(1, state_.currentRecord);
    page_->showQuestion();
    updateRecordPosition();
}

void TTestMenu::goToQuestion(int number) {
    if (!state_.databaseOpen || state_.anyGuard() || locked_)
        return;
    if (state_.fullAccess && !page_->postQuestion(false))
        return;
    // The number is clamped to the records: 9 with 4 records gives 4, 0 gives 1, and with no
    // records the result is 1.
    state_.currentRecord = std::clamp(number, 1, std::max(1, state_.recordCount()));
    page_->showQuestion();
    updateRecordPosition();
}

// ---- Recovery copy

void TTestMenu::writeRecoveryCopy() {
    if (!state_.databaseOpen || !state_.fullAccess || state_.anyGuard())
        return;
    // When changeCount_ equals recoveryWritten_, the copy already holds this state and is not
    // written again.
    if (!(state_.questionModified || state_.databaseModified) || changeCount_ == recoveryWritten_)
        return;
    try {
        // Works on a copy, so that writing the page into it leaves the test in state_ as it is.
        TestDatabase copy = state_.db;
        page_->writePageInto(copy);
        recovery_->write(copy, state_.password, state_.databasePath);
        // Storing the change count marks this state as saved in the copy.
        recoveryWritten_ = changeCount_;
        recoveryFailing_ = false;
    } catch (const Error& e) {
        // Said once, in the status bar: a box every few seconds would stop the work the
        // copy is there to protect.
        if (!recoveryFailing_)
            statusBar()->showMessage(
                formatText(text(ids::editor::RecoveryNotWritten), {errorText(e)}), 15000);
        // Kept true until a write succeeds, so a run of failures shows the message only once.
        recoveryFailing_ = true;
    }
}

QString TTestMenu::recoveryCopyPath() const {
    return recovery_->copyPath();
}

void TTestMenu::offerLeftCopies() {
    for (const LeftCopy& left : findLeftCopies()) {
        const QString name = left.originalPath.isEmpty()
                                 ? text(ids::editor::Untitled)
                                 : QDir::toNativeSeparators(left.originalPath);
        const QMessageBox::StandardButton answer =
            ask(QMessageBox::Question,
                formatText(text(ids::editor::RecoveryOffer),
                           {name, QLocale().toString(left.written, QLocale::ShortFormat)}),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes) {
            // No discards that copy, and the next one is offered.
            discardLeftCopy(left);
            continue;
        }
        // If the author cancels saving the current test, offering stops and the remaining copies
        // are left as they are.
        if (!askToSaveChanges())
            return;
        const std::optional<QString> keyword = runPasswordProcedure(left.copyPath, state_.password);
        if (!keyword)
            return;  // kept for the next start
        TestDatabase recovered;
        try {
            recovered = TestDatabase::load(left.copyPath, *keyword);
        } catch (const Error& e) {
            tell(QMessageBox::Critical, errorText(e));
            tell(QMessageBox::Critical, text(ids::shared::DatabaseUnreadable));
            return;
        }
        enableEditing(true, false);
        closeDatabase();
        state_.db = std::move(recovered);
        // A copy of a test that was never saved comes back as Recovered.qxa in the program folder.
        state_.databasePath = left.originalPath.isEmpty()
                                  ? QDir(programFolder_).filePath(QStringLiteral("Recovered.qxa"))
                                  : left.originalPath;
        state_.password = *keyword;
        state_.databaseOpen = true;
        state_.fullAccess = true;
        enableEditing(true, true);
        updateCaption();
        state_.currentRecord = 1;
        page_->refillSubtests();
        page_->setQuestionTimingEnabled(state_.db.header.questionTiming);
        page_->showQuestion();
        try {
            // The copy is taken over so that it stays until the recovered test is saved; if that
            // fails, the recovered test is still kept open.
            recovery_->adopt(left);
        } catch (const Error&) {
        }
        // Not saved yet: closing asks, and the copy is kept until it is.
        testDBModified(true, true);
        updateRecordPosition();
        // At most one copy is recovered per call; any copies after it are left as they are.
        return;
    }
}

// ---- Preview in the Test program

TestDatabase TTestMenu::previewCopy(bool wholeTest) const {
    TestDatabase copy = state_.db;
    // A read-only page is not posted, so its contents are not written into the copy.
    if (state_.fullAccess)
        page_->writePageInto(copy);
    if (!wholeTest) {
        // The clamp keeps the row inside the test: record 5 of 4 gives row 3, and with no records
        // the row is 0 and the single table stays empty.
        const int row =
            std::clamp(state_.currentRecord, 1, std::max(1, copy.questions.recordCount())) - 1;
        Table single(copy.questions.fields());
        if (row < copy.questions.recordCount()) {
            single.records().push_back(copy.questions.records().at(size_t(row)));
            // The subtests are cleared below, so the one question is moved to subtest 0.
            single.setValue(0, qfield::kQSubTest, Value::integer(0));
        }
        copy.questions = std::move(single);
        copy.header.subtests.clear();
        copy.header.subtestMode = 0;
        copy.header.shuffleQuestions = false;
    }
    return copy;
}

void TTestMenu::previewTest() {
    if (state_.databaseOpen && !state_.anyGuard() && !locked_)
        previewWith(previewCopy(true));
}

void TTestMenu::previewQuestion() {
    if (state_.databaseOpen && !state_.anyGuard() && !locked_)
        previewWith(previewCopy(false));
}

void TTestMenu::previewWith(TestDatabase copy) {
    const auto fail = [this](const QString& why) {
        tell(QMessageBox::Critical, formatText(text(ids::editor::PreviewNotStarted), {why}));
    };
    // A private folder (mode 0700) that only this user can read, removed after the
    // preview; the copy in it is enciphered like the test itself.
    auto folder = std::make_shared<QTemporaryDir>(
        QDir::temp().filePath(QStringLiteral("quilvex-preview-XXXXXX")));
    if (!folder->isValid()) {
        fail(folder->errorString());
        return;
    }
    // Only the owner may read, write or enter the folder.
    QFile::setPermissions(folder->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString file = QDir(folder->path()).filePath(QStringLiteral("preview.qxa"));
    try {
        // Enciphered with the test's own password and written in one piece.
        writeFileAtomically(file, copy.encode(state_.password, CodePage::system()));
    } catch (const Error& e) {
        fail(errorText(e));
        return;
    }
    const QString program = QDir(programFolder_).filePath(QStringLiteral("quilvex-test"));
    const QStringList arguments{QStringLiteral("--preview"), file};
    // The keyword travels through a pipe, never on the command line where any user of
    // the machine could read it.
    const QByteArray input = state_.password.toUtf8() + '\n';
    QString error;
    // The hook is given the same program, arguments and input; the folder is kept in
    // previewFolders_ so it is not removed while the preview may still be reading it.
    if (hooks_.startPreview) {
        if (!hooks_.startPreview(program, arguments, input, &error))
            fail(error);
        previewFolders_.push_back(folder);
        return;
    }
    auto* process = new QProcess(this);
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Both lambdas capture folder, so the temporary folder lives until the process and its
    // connections are gone, and is removed after that.
    connect(process, &QProcess::finished, this, [process, folder] { process->deleteLater(); });
    connect(process, &QProcess::errorOccurred, this, [process, folder](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            process->deleteLater();
    });
    process->start();
    // The program gets ten seconds to start, or the preview is reported as not started.
    if (!process->waitForStarted(10000)) {
        fail(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(program),
                                          process->errorString()));
        return;
    }
    // The password and a newline go to the program's input; closing the channel ends that input.
    process->write(input);
    process->closeWriteChannel();
}

}  // namespace qx::editor
