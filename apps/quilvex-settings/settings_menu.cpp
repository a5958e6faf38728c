/*
 * The Settings window: a dialog of four tab pages that all hold a reference to one
 * SettingsContext, plus OK, Cancel and Help buttons. The calls must run in order. start() sets the
 * language and reads the database paths and passwords from the machine store; prepareShow() then
 * runs once, from the first showEvent, to set every text and load the theme, input-field and
 * network groups, and it clears the change flags. The pages' changed signals set one flag per
 * group. ok() writes only the flagged groups, then the code page, then each database path that
 * differs from what start() read, then the language, and accepts the dialog only after every step
 * succeeds. Choosing a language on the Databases page takes effect at once and relabels every page
 * through setTexts.
 */
#include "apps/quilvex-settings/settings_menu.h"

#include "apps/quilvex-settings/code_page_choice.h"
#include "apps/quilvex-settings/databases_page.h"
#include "apps/quilvex-settings/input_fields_page.h"
#include "apps/quilvex-settings/network_page.h"
#include "apps/quilvex-settings/test_view_page.h"
#include "core/base/error.h"
#include "core/settings/config_groups.h"
#include "strings/ids/text_ids.h"
#include "widgets/dialogs/help_desk.h"
#include "widgets/dialogs/qt_translations.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qx::settings {

TSettingsMenu::TSettingsMenu(TLangManager& lang, QWidget* parent) : QDialog(parent), lang_(lang) {
    setObjectName(QStringLiteral("SettingsMenu"));
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // The pages keep a reference to ctx_, so later changes such as setMessageSink and
    // setProgramFolder reach them without rebuilding anything.
    ctx_.lang = &lang_;
    ctx_.sink = messageBoxSink(this);
    ctx_.programFolder = QCoreApplication::applicationDirPath();

    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("PageControl"));
    databases_ = new DatabasesPage(ctx_, Pages);
    fields_ = new InputFieldsPage(ctx_, Pages);
    network_ = new NetworkPage(ctx_, Pages);
    view_ = new TestViewPage(ctx_, Pages);
    // The code page goes with the names the Input Fields page asks for.
    codePage_ = new CodePageChoice(ctx_, fields_);
    // The choice takes a place in the page's layout only when that layout is a QVBoxLayout.
    if (auto* fieldsLayout = qobject_cast<QVBoxLayout*>(fields_->layout()))
        fieldsLayout->addWidget(codePage_);
    // The tab order fixes the indices used by setTexts and helpTopic: 0 databases, 1 input fields,
    // 2 network, 3 test view.
    Pages->addTab(databases_, QString());
    Pages->addTab(fields_, QString());
    Pages->addTab(network_, QString());
    Pages->addTab(view_, QString());

    OkButton = new QPushButton(this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    HelpButton = new QPushButton(this);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    connect(OkButton, &QPushButton::clicked, this, &TSettingsMenu::ok);
    // Cancel only closes the dialog; nothing reaches the store except through ok().
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, &TSettingsMenu::help);
    // F1 in the window and in every dialog it opens: the page of the tab shown, which is
    // also where those dialogs come from.
    helpDesk_ = new THelpDesk(
        QDir(ctx_.programFolder).filePath(QStringLiteral("help")), QString(),
        [this](TextId id) { return ctx_.text(id); }, this);
    helpDesk_->setMissingPage([this](const QString& path) {
        // The message names the help page path that was not found.
        ctx_.error(formatText(ctx_.text(ids::shared::HelpPageMissing), {path}));
    });
    helpDesk_->setOpener([this](const QString& topic) {
        // An empty topic means the page of the tab shown. helpTopic() starts with "help", and the
        // desk's folder already ends in help, so four characters are cut:
        // "help/quilvex-settings/QXS_NetworkTab.htm" becomes
        // "/quilvex-settings/QXS_NetworkTab.htm".
        helpDesk_->open(topic.isEmpty() ? helpTopic().mid(int(qstrlen("help"))) : topic);
    });
    helpDesk_->watchF1();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(HelpButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages);
    layout->addLayout(buttons);
    resize(620, 520);

    // The flags stay set until ok() writes their group; Cancel and a later reopen leave them as
    // they are.
    connect(fields_, &InputFieldsPage::changed, this, [this] { fieldsChanged_ = true; });
    connect(network_, &NetworkPage::changed, this, [this] { networkChanged_ = true; });
    connect(view_, &TestViewPage::changed, this, [this] { themeChanged_ = true; });
    connect(databases_, &DatabasesPage::languageChosen, this, &TSettingsMenu::chooseLanguage);
    // Qt's own buttons and dialogs follow the language chosen.
    connect(&lang_, &TLangManager::languageChanged, this,
            [this] { installQtTranslations(lang_.language()); });
    connect(databases_, &DatabasesPage::systemLanguageRequested, this,
            &TSettingsMenu::chooseSystemLanguage);
}

TSettingsMenu::~TSettingsMenu() = default;

void TSettingsMenu::setProgramFolder(const QString& folder) {
    ctx_.programFolder = folder;
    // The help folder is kept in step with the program folder, so help pages are looked up beside
    // the databases.
    helpDesk_->setHelpFolder(QDir(folder).filePath(QStringLiteral("help")));
}

void TSettingsMenu::start() {
    // The test view gets default theme values before anything is read; prepareShow() replaces them
    // with the stored group.
    view_->load(config::ThemeSettings{});
    lang_.setStartLanguage();
    installQtTranslations(lang_.language());

    config::DatabaseSettings db;
    // The paths are cleared so that a key that fails to open leaves both path fields empty,
    // whatever DatabaseSettings starts with.
    db.testDB.clear();
    db.resultsDB.clear();
    RegistryKey key(Hive::Machine);
    if (key.openKey(productKeyPath(), true)) {
        config::ValueReader reader(key);
        // When the key opens, readDatabases supplies both paths and passwords. The damaged-store
        // test reaches the else branch, where the key's own error names the store file.
        db = config::readDatabases(reader);
    } else {
        // The store's own reason (which file, which line) follows the system's text.
        QString message = formatText(ctx_.text(ids::shared::SectionNotFound), {productKeyPath()});
        if (!key.lastError().isEmpty())
            message += QStringLiteral("\n\n") + key.lastError();
        ctx_.error(message);
    }
    databases_->test().pathEdit->setText(db.testDB);
    databases_->test().passwordEdit->setText(db.testPassword);
    databases_->results().pathEdit->setText(db.resultsDB);
    databases_->results().passwordEdit->setText(db.resultsPassword);
    // The notice also appears when the path is empty: resolve returns an empty path unchanged, and
    // that is never a file.
    if (!QFileInfo(ctx_.resolve(db.testDB)).isFile())
        ctx_.error(ctx_.text(ids::settings::TestWillBeCreated));
    // These are the baselines storePath compares against, so an untouched path field is never
    // written back.
    testPathRead_ = db.testDB;
    resultsPathRead_ = db.resultsDB;
}

void TSettingsMenu::prepareShow() {
    if (prepared_)
        return;
    prepared_ = true;
    setTexts();
    config::GroupLoadReport report;
    // Missing values are completed with their defaults (the first-run test reads them back from
    // the store). Problems collected in report are shown as warnings once the pages are filled.
    const config::SettingsGroups groups = config::loadAndCompleteGroups(&report);
    view_->load(groups.theme);
    fields_->load(groups.fields);
    network_->load(groups.network);
    // This is the baseline ok() compares the port against before writing RemotePort.
    portRead_ = groups.network.remotePort;
    codePage_->load();
    for (const QString& problem : report.problems) ctx_.show(MessageKind::Warning, problem);
    databases_->refreshDescription();
    databases_->fillLanguages(lang_.language());
    // The flags are cleared last, so anything the loads above signalled does not count as an edit;
    // only later changes make ok() write a group.
    themeChanged_ = fieldsChanged_ = networkChanged_ = false;
}

void TSettingsMenu::showEvent(QShowEvent* event) {
    // This runs before the base handler; prepared_ makes every later show skip the setup.
    prepareShow();
    QDialog::showEvent(event);
}

void TSettingsMenu::setTexts() {
    Pages->setTabText(0, ctx_.text(ids::settings::DatabasesTab));
    Pages->setTabText(1, ctx_.text(ids::settings::InputFieldsTab));
    Pages->setTabText(2, ctx_.text(ids::settings::NetworkTab));
    Pages->setTabText(3, ctx_.text(ids::settings::TestViewTab));
    OkButton->setText(ctx_.text(ids::shared::Ok));
    CancelButton->setText(ctx_.text(ids::shared::Cancel));
    // The Help caption is taken without '&' marks, so the text gives the button no accelerator.
    HelpButton->setText(ctx_.hint(ids::shared::Help));
    HelpButton->setToolTip(ctx_.hint(ids::shared::Help));
    databases_->setTexts();
    fields_->setTexts();
    network_->setTexts();
    view_->setTexts();
    codePage_->setTexts();
}

void TSettingsMenu::chooseLanguage(int index) {
    // setLanguage does not report failure. A module that could not be loaded shows up as
    // language() differing from the code asked for; for example, choosing bgr with no module
    // leaves dft in force.
    const QString code = DatabasesPage::languageCode(index);
    lang_.setLanguage(code);
    if (lang_.language() != code) {
        // No module could be loaded: the language in force stays, and the list shows it
        // rather than a language whose texts are not there.
        const QString name = databases_->languageName(index);
        databases_->fillLanguages(lang_.language());
        ctx_.information(formatText(ctx_.text(ids::settings::ModuleMissing), {name}));
        return;
    }
    setTexts();
    databases_->fillLanguages(code);  // the chosen entry stays
    databases_->refreshDescription();
}

void TSettingsMenu::chooseSystemLanguage() {
    const QString code = TLangManager::systemLanguage();
    // Unlike chooseLanguage, the result is not compared with the code asked for, and the list is
    // filled with that code.
    lang_.setLanguage(code);
    setTexts();
    databases_->fillLanguages(code);
    databases_->refreshDescription();
}

bool TSettingsMenu::storePath(bool testDatabase) {
    const QString path =
        (testDatabase ? databases_->test() : databases_->results()).pathEdit->text().trimmed();
    // An unchanged trimmed path writes nothing and shows nothing; false is returned only when
    // writing fails.
    if (path == (testDatabase ? testPathRead_ : resultsPathRead_))
        return true;
    const auto which =
        testDatabase ? config::DefaultDatabase::Test : config::DefaultDatabase::Results;
    try {
        config::writeDefaultDatabasePath(which, path);
    } catch (const Error& e) {
        ctx_.error(e.textId() ? formatText(ctx_.text(e.textId()), e.args()) : e.message());
        return false;
    }
    // An empty path stands for the default name, so the existence check looks for kDefaultTestDB
    // or kDefaultResultsDB instead.
    const QString stored =
        path.isEmpty() ? (testDatabase ? config::kDefaultTestDB : config::kDefaultResultsDB) : path;
    // A missing file is only an information message, not an error, and it does not stop OK.
    if (!QFileInfo(ctx_.resolve(stored)).isFile()) {
        ctx_.information(ctx_.text(testDatabase ? ids::settings::TestWillBeCreated
                                                : ids::settings::ResultsWillBeCreated));
    }
    return true;
}

void TSettingsMenu::ok() {
    network_->correctAddress();  // the address as it would be after leaving its field
    try {
        if (themeChanged_)
            config::writeThemeGroup(view_->values());
        // Each flag is cleared right after its group is written. If a later write throws, groups
        // already written are not written again on the next OK.
        themeChanged_ = false;
        if (fieldsChanged_)
            config::writeFieldsGroup(fields_->values());
        fieldsChanged_ = false;
        if (networkChanged_) {
            const config::NetworkSettings network = network_->values();
            config::writeNetworkGroup(network);
            // The port is stored only once it is changed: a store without it reads 211.
            if (network.remotePort != portRead_)
                config::writeRemotePort(network.remotePort);
            // The baseline moves, so the next OK writes the port again only if it changes once
            // more.
            portRead_ = network.remotePort;
        }
        networkChanged_ = false;
        // This runs on every OK inside the same try, so if it fails the window also stays open.
        codePage_->store();
    } catch (const Error& e) {
        ctx_.error(e.textId() ? formatText(ctx_.text(e.textId()), e.args()) : e.message());
        return;  // nothing is lost: the window stays open with the values
    }
    // The results path is stored before the test path; if it fails, the test path is not
    // attempted. Groups written above stay written.
    if (!storePath(false) || !storePath(true))
        return;
    try {
        // A false result is reported but does not stop accept(); only an exception keeps the
        // window open.
        if (!lang_.storeLanguage())
            ctx_.error(formatText(ctx_.text(ids::shared::SectionNotFound), {lang_.registryKey()}));
    } catch (const Error& e) {
        ctx_.error(e.message());
        return;
    }
    accept();
}

QString TSettingsMenu::helpTopic() const {
    // The order matches the tabs added in the constructor.
    static const char* const kTopics[] = {"QXS_DatabasesTab.htm", "QXS_InputFieldsTab.htm",
                                          "QXS_NetworkTab.htm", "QXS_TestViewTab.htm"};
    const int page = Pages->currentIndex();
    // Any other index, including -1 when there is no current tab, falls back to QXS_Main.htm.
    const char* topic = page >= 0 && page < 4 ? kTopics[page] : "QXS_Main.htm";
    return QStringLiteral("help/quilvex-settings/") + QLatin1String(topic);
}

void TSettingsMenu::help() {
    // The suite's own help window, with the page of the tab shown.
    helpDesk_->open(helpTopic().mid(int(qstrlen("help"))), this);
}

}  // namespace qx::settings
