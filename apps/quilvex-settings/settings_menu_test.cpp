/*
 * Drives TSettingsMenu against a store and program folder kept in a temporary directory, checking
 * what the window shows, what it reports and what it writes. The fixture copies only the Russian
 * modules, so every other language counts as not installed. open() repeats what main and the first
 * show do, without showing the window. Messages are recorded as "error" or "info" text, and values
 * are read back from the machine store as text through machineValue. Several tests run cases in
 * sequence, where one case's result is the next one's starting state.
 */
#include "apps/quilvex-settings/settings_menu.h"

#include "apps/quilvex-settings/code_page_choice.h"
#include "apps/quilvex-settings/databases_page.h"
#include "apps/quilvex-settings/input_fields_page.h"
#include "apps/quilvex-settings/network_page.h"
#include "apps/quilvex-settings/test_view_page.h"
#include "core/format/test_database.h"
#include "core/settings/config.h"
#include "core/settings/config_theme.h"
#include "strings/ids/text_ids.h"
#include "strings/string_tables.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_store.h"
#include "widgets/dialogs/help_desk.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

namespace qx::settings {
namespace {

// A Settings program in a folder of its own, with its own store files and the shipped
// language modules.
class SettingsWindowTest : public TempStoreTest {
protected:
    // The language manager and its program folder are set up before the window is built, because
    // the constructor expects a language manager already set up. The window then resolves paths
    // and help pages inside dir_.
    void SetUp() override {
        TempStoreTest::SetUp();
        QDir().mkpath(dir_.filePath(QStringLiteral("Languages")));
        // Only the Russian modules are copied, so Bulgarian shows as not installed in the
        // language-list tests.
        for (const char* module : {"quilvex.rus", "settings.rus"}) {
            QFile::copy(QStringLiteral(QX_SOURCE_DIR "/languages/") + QLatin1String(module),
                        dir_.filePath(QStringLiteral("Languages/")) + QLatin1String(module));
        }
        strings::setUpLangManager(lang_, strings::Program::Settings);
        lang_.setProgramFolder(dir_.path());
        window_ = std::make_unique<TSettingsMenu>(lang_);
        window_->setProgramFolder(dir_.path());
        // Every kind other than Error, warnings included, is recorded with the prefix "info".
        window_->setMessageSink([this](MessageKind kind, const QString&, const QString& text) {
            messages_ << QStringLiteral("%1 %2").arg(
                kind == MessageKind::Error ? QStringLiteral("error") : QStringLiteral("info"),
                text);
        });
    }
    void TearDown() override {
        // The window goes first, while the temporary store it was built against still exists.
        window_.reset();
        TempStoreTest::TearDown();
    }

    // This is the same order as main(): start, then what the first showEvent would run.
    void open() {
        window_->start();
        window_->prepareShow();
    }

    QString machineValue(const QString& key, const QString& name) {
        RegistryKey k(Hive::Machine);
        if (!k.openKey(productKeyPath(key), false) || !k.valueExists(name))
            return QStringLiteral("<missing>");
        // Integers are turned into decimal text, so every expectation compares strings;
        // "<missing>" covers both a missing key and a missing value.
        return k.valueType(name) == RegistryKey::ValueType::Integer
                   ? QString::number(k.readInteger(name))
                   : k.readString(name);
    }

    bool sawMessage(const QString& start) const {
        // Matches by prefix, so a test can check the start of a message without its tail.
        return std::any_of(messages_.begin(), messages_.end(),
                           [&](const QString& m) { return m.startsWith(start); });
    }

    TLangManager lang_;
    std::unique_ptr<TSettingsMenu> window_;
    QStringList messages_;
};

// An empty store: readDatabases supplies the default names, and because no test database exists,
// start() reports it as an error.
TEST_F(SettingsWindowTest, FirstRunCompletesTheStore) {
    open();
    EXPECT_EQ(window_->databasesPage()->test().pathEdit->text(), QStringLiteral("QXDefault.qxa"));
    EXPECT_EQ(window_->databasesPage()->results().pathEdit->text(),
              QStringLiteral("QXResults.qxr"));
    EXPECT_TRUE(sawMessage(QStringLiteral("error Test database with such name doesn't exist.")));
    // The three groups are now complete in the store, with their defaults.
    EXPECT_EQ(machineValue(QStringLiteral("Theme"), QStringLiteral("0BackColor")),
              QString::number(int32_t(0x8000000F)));
    EXPECT_EQ(machineValue(QStringLiteral("Theme"), QStringLiteral("1Font")),
              QStringLiteral("Times New Roman"));
    EXPECT_EQ(machineValue(QStringLiteral("Theme"), QStringLiteral("1FontStyle")),
              QStringLiteral("1"));
    EXPECT_EQ(machineValue(QStringLiteral("Theme"), QStringLiteral("2FontColor")),
              QString::number(int32_t(0x80000008)));
    EXPECT_EQ(machineValue(QStringLiteral("Theme"), QStringLiteral("FullScreenMode")),
              QStringLiteral("0"));
    EXPECT_EQ(machineValue(QStringLiteral("Fields"), QStringLiteral("Teacher")),
              QStringLiteral("1"));
    EXPECT_EQ(machineValue(QStringLiteral("Fields"), QStringLiteral("UserDef2")),
              QStringLiteral("0"));
    EXPECT_EQ(machineValue(QString(), QStringLiteral("RemoteConnection")), QStringLiteral("0"));
    EXPECT_EQ(machineValue(QString(), QStringLiteral("RemoteHost")), QStringLiteral("-"));
    EXPECT_EQ(machineValue(QString(), QStringLiteral("RemoteHostIP")), QString());
    // prepareShow cleared the flags after filling the pages, so opening alone marks nothing
    // changed.
    EXPECT_FALSE(window_->themeChanged() || window_->fieldsChanged() || window_->networkChanged());
    // The description labels say there is none.
    EXPECT_EQ(window_->databasesPage()->subjectLabel()->text(), QStringLiteral("Subject: <none>"));
}

TEST_F(SettingsWindowTest, DamagedStoreIsReportedAndKept) {
    const QByteArray junk(
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\n\x01\x02 junk");
    // The machine file is cut short inside a key name, so the product key cannot be opened.
    writeMachineFile(junk);
    open();
    EXPECT_TRUE(
        sawMessage(QStringLiteral("error Section SOFTWARE\\Norvale\\Quilvex System not found.")));
    // The key's own error is appended to the message, and it names the store file.
    EXPECT_TRUE(std::any_of(messages_.begin(), messages_.end(), [](const QString& m) {
        return m.contains(QStringLiteral("machine.reg"));
    }));
    window_->ok();  // nothing can be written over the damaged file
    // The file is compared byte for byte, so even a rewrite of the same content would fail here.
    EXPECT_EQ(machineFile(), junk);
}

TEST_F(SettingsWindowTest, ApplyPasswordChecksItAgainstTheDatabase) {
    // Stored as a Windows installation stores it: a folder below the program's, with a
    // backslash. The Settings program finds it where the Test does.
    TestDatabase db;
    db.header.subject = QStringLiteral("Maths");
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("Tests")));
    // The file is saved with "right" as its password, which the cases below check against.
    db.save(dir_.filePath(QStringLiteral("Tests/Maths.qxa")), QStringLiteral("right"));
    {
        RegistryKey key(Hive::Machine);
        config::openForWriting(key);
        // A relative path with a backslash; resolve finds it below dir_.
        key.writeString(config::kTestDB, QStringLiteral("Tests\\Maths.qxa"));
    }
    open();
    // The test database is found, so start() reports nothing about creating it.
    EXPECT_FALSE(sawMessage(QStringLiteral("error Test database with such name")));
    QLineEdit* pass = window_->databasesPage()->test().passwordEdit;
    QToolButton* apply = window_->databasesPage()->test().applyButton;

    struct Case {
        const char* typed;
        const char* message;
        const char* stored;  // the default password read back
    } cases[] = {
        {"wrong", "error Entered password is incorrect.", ""},
        {"right", "info Correct password for default test database entered.", "right"},
        {"w3814", "error Entered password is 'weak'.", "right"},  // refused before any check
    };
    for (const Case& c : cases) {
        messages_.clear();
        pass->setText(QLatin1String(c.typed));
        apply->click();
        // Exactly one message per Apply, whatever the outcome.
        ASSERT_EQ(messages_.size(), 1) << c.typed;
        EXPECT_TRUE(messages_[0].startsWith(QLatin1String(c.message)))
            << messages_[0].toStdString();
        RegistryKey key(Hive::Machine);
        ASSERT_TRUE(key.openKey(productKeyPath(), false));
        config::ValueReader reader(key);
        EXPECT_EQ(config::readDatabases(reader).testPassword, QLatin1String(c.stored)) << c.typed;
    }
    // The password is kept scrambled, never in the clear.
    EXPECT_NE(machineValue(QString(), QStringLiteral("TestDefault")), QStringLiteral("right"));

    // Enter in the field applies too; Clear stores the empty password at once.
    messages_.clear();
    pass->setText(QStringLiteral("right"));
    // Enter in the password field runs the same apply as the button.
    QTest::keyClick(pass, Qt::Key_Return);
    EXPECT_TRUE(sawMessage(QStringLiteral("info Correct password")));
    EXPECT_TRUE(window_->isHidden());  // Enter did not press OK
    // Clear writes the empty password at once and empties the field, with no OK needed.
    window_->databasesPage()->test().clearButton->click();
    EXPECT_EQ(machineValue(QString(), QStringLiteral("TestDefault")), QString());
    EXPECT_EQ(pass->text(), QString());

    // A database that does not exist cannot take a default password.
    messages_.clear();
    window_->databasesPage()->results().pathEdit->setText(QStringLiteral("nowhere.qxr"));
    // Apply on a path that does not exist is refused before any password check.
    window_->databasesPage()->results().applyButton->click();
    EXPECT_TRUE(sawMessage(QStringLiteral("error Database does not exist.")));
}

TEST_F(SettingsWindowTest, AddressFieldIsCorrectedAndStored) {
    open();
    NetworkPage* net = window_->networkPage();
    struct Case {
        const char* typed;
        const char* shown;
        const char* stored;
    } cases[] = {
        {"300.1.1.1", "255.1.1.1", "255.1.1.1"},
        {"192.168.001.010", "192.168.1.10", "192.168.1.10"},
        {"0.0.0.0", "...", ""},              // no address: the mask's dots stay
        {"192.168.1.0", "192.168.1.0", ""},  // host 0 stays as typed but is not stored
    };
    for (const Case& c : cases) {
        // The field is corrected first, as on leaving it, and then read back in the rejecting
        // mode.
        net->addressEdit()->setText(QLatin1String(c.typed));
        net->correctAddress();
        EXPECT_EQ(net->addressEdit()->text(), QLatin1String(c.shown)) << c.typed;
        EXPECT_EQ(net->values().remoteHostIP, QLatin1String(c.stored)) << c.typed;
    }
    net->addressEdit()->setText(QStringLiteral("300.1.1.1"));
    net->hostEdit()->setText(QStringLiteral("monitor-pc"));
    // The address and host edits both set the network flag through the page's changed signal.
    EXPECT_TRUE(window_->networkChanged());
    window_->ok();
    EXPECT_EQ(machineValue(QString(), QStringLiteral("RemoteHostIP")), QStringLiteral("255.1.1.1"));
    EXPECT_EQ(machineValue(QString(), QStringLiteral("RemoteHost")), QStringLiteral("monitor-pc"));
    // Leading backslashes and the domain part are dropped.
    EXPECT_EQ(NetworkPage::computerNameOf(QStringLiteral("\\\\DOMAIN\\LAB-7")),
              QStringLiteral("LAB-7"));
}

TEST_F(SettingsWindowTest, OkStoresWhatChangedAndCancelNothing) {
    open();
    // Russian switches every text of the window; Cancel stores no language.
    window_->databasesPage()->languageList()->setCurrentIndex(
        DatabasesPage::languageIndex(QStringLiteral("rus")));
    EXPECT_EQ(lang_.language(), QStringLiteral("rus"));
    EXPECT_EQ(window_->pages()->tabText(0), lang_.langText(ids::settings::DatabasesTab));
    EXPECT_NE(window_->pages()->tabText(0), QStringLiteral("Databases"));
    EXPECT_EQ(window_->databasesPage()->languageList()->currentIndex(),
              DatabasesPage::languageIndex(QStringLiteral("rus")));
    // Index 6 is user field 1 in the checkbox order given in the page's header, stored as
    // UserDef1.
    window_->inputFieldsPage()->checkBox(6)->setChecked(true);
    window_->inputFieldsPage()->userHintEdit(0)->setText(QStringLiteral("Your class"));
    // Cancel writes neither the input-field group nor the language.
    window_->reject();
    EXPECT_EQ(machineValue(QStringLiteral("Fields"), QStringLiteral("UserDef1Hint")), QString());
    RegistryKey user(Hive::User);
    // The language belongs to the user hive, so its absence there proves nothing was stored.
    EXPECT_FALSE(user.openKey(QStringLiteral("Software\\Norvale\\Quilvex System"), false) &&
                 user.valueExists(QStringLiteral("CurrLanguage")));

    // OK stores the changed group, the new path and the language.
    window_->inputFieldsPage()->userHintEdit(0)->setText(QStringLiteral("Your class, e.g. 9b"));
    window_->databasesPage()->results().pathEdit->setText(QStringLiteral("Term1.qxr"));
    messages_.clear();
    window_->ok();
    EXPECT_EQ(machineValue(QStringLiteral("Fields"), QStringLiteral("UserDef1Hint")),
              QStringLiteral("Your class, e.g. 9b"));
    EXPECT_EQ(machineValue(QStringLiteral("Fields"), QStringLiteral("UserDef1")),
              QStringLiteral("1"));
    EXPECT_EQ(machineValue(QString(), QStringLiteral("ResultsDB")), QStringLiteral("Term1.qxr"));
    // Term1.qxr does not exist, so storing it gives the will-be-created notice in Russian.
    EXPECT_TRUE(
        sawMessage(QStringLiteral("info ") + lang_.langText(ids::settings::ResultsWillBeCreated)));
    ASSERT_TRUE(user.openKey(QStringLiteral("Software\\Norvale\\Quilvex System"), false));
    EXPECT_EQ(user.readString(QStringLiteral("CurrLanguage")), QStringLiteral("rus"));
    // Every step succeeded, so ok() accepted the dialog.
    EXPECT_EQ(window_->result(), QDialog::Accepted);
}

// The sample of the registration window speaks the interface language, and a language
// without its module is marked in the list instead of switching to nothing.
TEST_F(SettingsWindowTest, PreviewAndLanguageListFollowTheModules) {
    open();
    // Reads a label or line edit by object name; a missing widget yields a readable marker, so the
    // comparison fails with a clear value.
    const auto preview = [this](const char* name) {
        QWidget* w = window_->findChild<QWidget*>(QLatin1String(name));
        if (auto* label = qobject_cast<QLabel*>(w))
            return label->text();
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            return edit->text();
        return QStringLiteral("<no %1>").arg(QLatin1String(name));
    };
    struct Sample {
        const char* widget;
        TextId id;
        const char* english;
    };
    const Sample samples[] = {
        {"PreviewSubject", ids::settings::PreviewSubject, "Test Subject (example)"},
        {"PreviewLastNameLabel", ids::settings::PreviewLastNameLabel, "Last Name:"},
        {"PreviewAddressLabel", ids::settings::PreviewAddressLabel, "Address:"},
        {"PreviewLastNameBox", ids::settings::PreviewLastName, "Last name"},
        {"PreviewAddressBox", ids::settings::PreviewAddress, "Address"},
    };
    for (const Sample& s : samples) EXPECT_EQ(preview(s.widget), QLatin1String(s.english));

    QComboBox* list = window_->databasesPage()->languageList();
    const int bulgarian = DatabasesPage::languageIndex(QStringLiteral("bgr"));
    const int russian = DatabasesPage::languageIndex(QStringLiteral("rus"));
    const int english = DatabasesPage::languageIndex(QStringLiteral("dft"));
    // A language without a module is labelled in the list and marked false in kInstalledRole.
    EXPECT_EQ(list->itemText(bulgarian), QStringLiteral("BGR - Bulgarian (not installed)"));
    EXPECT_FALSE(list->itemData(bulgarian, DatabasesPage::kInstalledRole).toBool());
    EXPECT_EQ(list->itemText(russian), QStringLiteral("RUS - Russian"));
    EXPECT_TRUE(list->itemData(english, DatabasesPage::kInstalledRole).toBool());

    // Bulgarian has no module here: said so, and the list shows the language in force.
    messages_.clear();
    // Choosing Bulgarian leaves dft in force and moves the list back to the English entry.
    list->setCurrentIndex(bulgarian);
    EXPECT_EQ(lang_.language(), QStringLiteral("dft"));
    EXPECT_EQ(list->currentIndex(), english);
    EXPECT_TRUE(sawMessage(QStringLiteral("info The language module for BGR - Bulgarian is not")));

    list->setCurrentIndex(russian);
    // Everything below depends on the switch having worked, so a failure here stops the test.
    ASSERT_EQ(lang_.language(), QStringLiteral("rus"));
    for (const Sample& s : samples) {
        EXPECT_EQ(preview(s.widget), lang_.langText(s.id)) << s.widget;
        // Also differs from English, so the preview did not simply keep its old texts.
        EXPECT_NE(preview(s.widget), QLatin1String(s.english)) << s.widget;
    }
}

// A test without a description file describes itself when it opens; the password boxes
// are labelled.
TEST_F(SettingsWindowTest, DatabasesPageDescribesAValidTestAndLabelsItsPasswords) {
    TestDatabase db;
    db.header.subject = QStringLiteral("Physics");
    // The time is kept as a fraction of a day: 30 / 1440 is 0.0208..., shown as 00:30:00.
    db.header.testTime = 30.0 / (24 * 60);
    db.questions.appendRecord();
    db.questions.appendRecord();
    // A saved database protected by the password "secret".
    db.save(dir_.filePath(QStringLiteral("Physics.qxa")), QStringLiteral("secret"));
    TestDatabase plain;
    plain.header.subject = QStringLiteral("Open");
    plain.save(dir_.filePath(QStringLiteral("Open.qxa")), QString());
    QFile junk(dir_.filePath(QStringLiteral("Junk.qxa")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a test database");
    junk.close();
    open();
    DatabasesPage* page = window_->databasesPage();
    // The test and results controls carry the same labelled password box.
    for (const DatabaseControls* c : {&page->test(), &page->results()}) {
        ASSERT_TRUE(c->passwordLabel);
        EXPECT_EQ(c->passwordLabel->text(), QStringLiteral("Default password:"));
        EXPECT_EQ(c->passwordLabel->buddy(), c->passwordEdit);
    }
    struct Case {
        const char* path;
        const char* password;
        const char* subject;
        const char* time;
        const char* questions;
    };
    const Case cases[] = {
        {"Physics.qxa", "secret", "Subject: Physics", "Time: 00:30:00", "Questions: 2"},
        {"Physics.qxa", "wrong", "Subject: <none>", "Time: <none>", "Questions: <none>"},
        {"Open.qxa", "", "Subject: Open", "Time: 00:00:00", "Questions: 0"},
        {"Junk.qxa", "", "Subject: <none>", "Time: <none>", "Questions: <none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The password is set before the path, so the description below is read with the matching
        // pair.
        page->test().passwordEdit->setText(QLatin1String(c.password));
        page->test().pathEdit->setText(dir_.filePath(QLatin1String(c.path)));
        page->refreshDescription();
        EXPECT_EQ(page->subjectLabel()->text(), QLatin1String(c.subject));
        EXPECT_EQ(page->timeLabel()->text(), QLatin1String(c.time));
        EXPECT_EQ(page->questionsLabel()->text(), QLatin1String(c.questions));
    }
}

// The Network page names the connection kinds by how the Monitor is found and keeps
// the Monitor's port (RemotePort) once it is changed.
TEST_F(SettingsWindowTest, NetworkPageNamesTheKindsAndStoresThePort) {
    {
        RegistryKey key(Hive::Machine);
        config::openForWriting(key);
        // A port other than the default is stored before the window opens.
        key.writeInteger(config::kRemotePort, 8211);
    }
    open();
    NetworkPage* net = window_->networkPage();
    QComboBox* kinds = net->connectionList();
    ASSERT_EQ(kinds->count(), 3);
    EXPECT_EQ(kinds->itemText(1), QStringLiteral("By computer name"));
    EXPECT_EQ(kinds->itemText(2), QStringLiteral("By address"));
    EXPECT_EQ(net->portEdit()->value(), 8211);
    EXPECT_FALSE(window_->networkChanged());

    // Nothing changed, so ok() skips the network group and the port stays as stored.
    window_->ok();  // nothing changed: the port stays as it was
    EXPECT_EQ(machineValue(QString(), QStringLiteral("RemotePort")), QStringLiteral("8211"));
    // A spin box edit sets the network flag, so the next OK writes the port.
    net->portEdit()->setValue(9000);
    EXPECT_TRUE(window_->networkChanged());
    window_->ok();
    EXPECT_EQ(machineValue(QString(), QStringLiteral("RemotePort")), QStringLiteral("9000"));
}

// F1 in the window opens the page of the tab shown, and so does F1 in a dialog the
// tab opens; the help window stands on that dialog.
TEST_F(SettingsWindowTest, F1OpensThePageOfTheTabShownAlsoFromItsDialogs) {
    QDir(dir_.path()).mkpath(QStringLiteral("help/quilvex-settings"));
    // Only the pages of the two tabs used below are copied.
    for (const char* page : {"QXS_DatabasesTab.htm", "QXS_NetworkTab.htm"}) {
        ASSERT_TRUE(QFile::copy(
            QStringLiteral(QX_SOURCE_DIR "/help/quilvex-settings/") + QLatin1String(page),
            dir_.filePath(QStringLiteral("help/quilvex-settings/")) + QLatin1String(page)));
    }
    open();
    window_->show();
    messages_.clear();  // the start's notice about the default test
    // The file name of the page shown in the visible help window, or empty when there is none.
    const auto shownPage = [this] {
        THelpWindow* help = window_->helpDesk()->window();
        return help && help->isVisible()
                   ? QFileInfo(help->browser()->source().toLocalFile()).fileName()
                   : QString();
    };
    // F1 pressed in a field of the Databases tab.
    QTest::keyClick(window_->databasesPage()->test().pathEdit, Qt::Key_F1);
    EXPECT_EQ(shownPage(), QStringLiteral("QXS_DatabasesTab.htm"));
    window_->helpDesk()->window()->hide();

    window_->pages()->setCurrentWidget(window_->networkPage());
    QWidget* over = nullptr;
    QString fromDialog;
    // The replaced browser opens a real modal dialog. A zero-delay timer fires inside its exec
    // loop, presses F1 in the dialog, records the page and the help window's parent, then closes
    // the dialog. Returning no value leaves the host field unchanged.
    window_->networkPage()->setComputerBrowser([&](const QString&) -> std::optional<QString> {
        QDialog browser(window_->networkPage());
        auto* field = new QLineEdit(&browser);
        QTimer::singleShot(0, &browser, [&] {
            QTest::keyClick(field, Qt::Key_F1);
            fromDialog = shownPage();
            over = window_->helpDesk()->window() ? window_->helpDesk()->window()->parentWidget()
                                                 : nullptr;
            browser.reject();
        });
        browser.exec();
        return std::nullopt;
    });
    window_->networkPage()->findChild<QToolButton*>(QStringLiteral("HostBrowseButton"))->click();
    EXPECT_EQ(fromDialog, QStringLiteral("QXS_NetworkTab.htm"));
    EXPECT_NE(over, nullptr);
    EXPECT_NE(over, window_.get());  // on the dialog, which blocks the window
    // Both pages were found, so no missing-page error was shown.
    EXPECT_TRUE(messages_.isEmpty());
}

// The code page decides which names can be stored at all: on the first run it comes
// from the system's language and is stored with OK; the list says what each page covers.
TEST_F(SettingsWindowTest, CodePageComesFromTheSystemLanguageAndIsStoredWithOk) {
    // The language is taken from the environment, and the tests expect code page 1251 for Russian.
    const qx::testing::ScopedEnv language("LC_ALL", "ru_RU.UTF-8");
    open();
    QComboBox* list = window_->codePageChoice()->list();
    // The list offers ten code pages.
    EXPECT_EQ(list->count(), 10);
    EXPECT_EQ(list->currentData().toInt(), 1251);
    EXPECT_EQ(list->currentText(), lang_.langText(ids::settings::CodePage1251));  // in Russian
    EXPECT_TRUE(list->currentText().contains(QStringLiteral("русский")));
    // The page chosen from the system language is not written until OK.
    EXPECT_EQ(machineValue(QString(), QStringLiteral("CodePage")), QStringLiteral("<missing>"));
    window_->ok();
    EXPECT_EQ(machineValue(QString(), QStringLiteral("CodePage")), QStringLiteral("1251"));

    // A stored page is shown as it is; another choice is stored with OK.
    window_ = std::make_unique<TSettingsMenu>(lang_);
    window_->setProgramFolder(dir_.path());
    window_->setMessageSink([](MessageKind, const QString&, const QString&) {});
    open();
    list = window_->codePageChoice()->list();
    EXPECT_EQ(list->currentData().toInt(), 1251);
    EXPECT_FALSE(window_->codePageChoice()->changed());
    // The list follows the order of CodePageChoice::pages(), so its index finds the entry for
    // 1250.
    list->setCurrentIndex(int(CodePageChoice::pages().indexOf(1250)));
    window_->ok();
    EXPECT_EQ(machineValue(QString(), QStringLiteral("CodePage")), QStringLiteral("1250"));
}

TEST_F(SettingsWindowTest, ThemeItemsEnableTheirControlsAndReachThePreview) {
    open();
    TestViewPage* view = window_->testViewPage();
    view->showItem(config::kResultLabels);  // "Labels": a font and its colour only
    EXPECT_FALSE(view->colorButton()->isEnabled());
    EXPECT_TRUE(view->fontNameBox()->isEnabled());
    // Of the font controls, the Labels item enables only the font name and the font button.
    EXPECT_FALSE(view->fontSizeBox()->isEnabled());
    EXPECT_TRUE(view->fontButton()->isEnabled());

    view->itemList()->setCurrentRow(config::kTestBackground);
    // The picker returns a fixed colour instead of opening a dialog.
    view->setColorPicker([](const QColor&) { return std::optional<QColor>(QColor(10, 20, 30)); });
    view->colorButton()->click();
    EXPECT_TRUE(window_->themeChanged());
    EXPECT_EQ(view->preview()->palette().color(QPalette::Window), QColor(10, 20, 30));

    view->itemList()->setCurrentRow(config::kTestSubjectLabel);
    // The font editor returns a copy of the item with size 30 and italic style, without opening a
    // dialog.
    view->setFontEditor([](const config::TColorThemeItem& item) {
        config::TColorThemeItem r = item;
        r.fontSize = 30;
        r.fontStyle = config::kItalic;
        return std::optional<config::TColorThemeItem>(r);
    });
    view->fontButton()->click();
    EXPECT_EQ(view->fontSizeBox()->text(), QStringLiteral("30"));
    EXPECT_TRUE(view->preview()->subjectTitle()->font().italic());
    window_->ok();
    // 0x001E140A holds 30 (0x1E), 20 (0x14) and 10 (0x0A), so the colour (10, 20, 30) is stored
    // with its first component in the low byte.
    EXPECT_EQ(machineValue(QStringLiteral("Theme"), QStringLiteral("0BackColor")),
              QString::number(0x001E140A));
    EXPECT_EQ(machineValue(QStringLiteral("Theme"), QStringLiteral("1FontSize")),
              QStringLiteral("30"));
    // kItalic is stored as 2, replacing the value 1 that the first-run test reads.
    EXPECT_EQ(machineValue(QStringLiteral("Theme"), QStringLiteral("1FontStyle")),
              QStringLiteral("2"));
}

}  // namespace
}  // namespace qx::settings
