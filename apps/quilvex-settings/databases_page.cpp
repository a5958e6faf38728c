/*
 * Builds the page that sets the default test and results databases, their default passwords and
 * the interface language. The same control set is made twice by makeDatabaseControls and wired in
 * one loop, and each handler is told by an isTest flag which set it serves. Editing the test path
 * refreshes the description labels, read from a description file beside the test or, when there is
 * none, from the opened test database. A password is checked against the database file's head
 * before it is written to the settings. The language list marks entries without an installed
 * module, and filling_ keeps refills from emitting languageChosen.
 */
#include "apps/quilvex-settings/databases_page.h"

#include "core/base/error.h"
#include "core/format/stream_codec.h"
#include "core/format/test_database.h"
#include "core/format/test_description.h"
#include "core/settings/config.h"
#include "strings/ids/text_ids.h"
#include "widgets/dialogs/artwork.h"

#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qx::settings {

namespace {

// The languages offered, in the list's order: the modules' code and the language's name.
constexpr struct {
    const char* code;
    TextId name;
} kLanguages[] = {
    {"bgr", ids::languages::Bulgarian},
    {"csy", ids::languages::Czech},
    {"deu", ids::languages::German},
    {"dft", ids::languages::English},
    {"esp", ids::languages::Spanish},
    {"fra", ids::languages::French},
    {"ita", ids::languages::Italian},
    {"nld", ids::languages::Dutch},
    {"ptb", ids::languages::BrazilianPortuguese},
    {"ptg", ids::languages::Portuguese},
    {"rus", ids::languages::Russian},
};
constexpr int kLanguageCount = int(std::size(kLanguages));

// "Name (*.qxa)|*.qxa|All files (*.*)|*.*" as a file dialog's filter list.
QString dialogFilter(const QString& pairs) {
    // Only the even-indexed parts, the descriptions, are kept: "Name (*.qxa)|*.qxa|All files
    // (*.*)|*.*" becomes "Name (*.qxa);;All files (*.*)", and Qt takes the patterns from the
    // parentheses. A trailing unpaired part is dropped by the i + 1 bound.
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) filters << parts[i];
    return filters.join(QStringLiteral(";;"));
}

// Creates one database's widgets, all under a new group box beneath parent, with object names
// prefixed by name, such as "TestPathEdit" and "ResultsPathEdit". The caller lays them out and
// connects them.
DatabaseControls makeDatabaseControls(QWidget* parent, const QString& name) {
    DatabaseControls c;
    c.group = new QGroupBox(parent);
    c.pathEdit = new QLineEdit(c.group);
    c.pathEdit->setObjectName(name + QStringLiteral("PathEdit"));
    c.browseButton = new QToolButton(c.group);
    c.browseButton->setObjectName(name + QStringLiteral("BrowseButton"));
    c.browseButton->setIcon(parent->style()->standardIcon(QStyle::SP_DirOpenIcon));
    c.passwordLabel = new QLabel(c.group);
    c.passwordLabel->setObjectName(name + QStringLiteral("PasswordLabel"));
    c.passwordEdit = new QLineEdit(c.group);
    c.passwordEdit->setObjectName(name + QStringLiteral("PasswordEdit"));
    // The buddy lets the label's mnemonic move focus to the password field.
    c.passwordLabel->setBuddy(c.passwordEdit);
    c.passwordEdit->setEchoMode(QLineEdit::Password);
    c.applyButton = new QToolButton(c.group);
    c.applyButton->setObjectName(name + QStringLiteral("ApplyPasswordButton"));
    c.applyButton->setIcon(parent->style()->standardIcon(QStyle::SP_DialogApplyButton));
    c.clearButton = new QToolButton(c.group);
    c.clearButton->setObjectName(name + QStringLiteral("ClearPasswordButton"));
    c.clearButton->setIcon(parent->style()->standardIcon(QStyle::SP_DialogResetButton));
    return c;
}

}  // namespace

DatabasesPage::DatabasesPage(const SettingsContext& context, QWidget* parent)
    : QWidget(parent), ctx_(context) {
    setObjectName(QStringLiteral("DatabasesPage"));
    DatabasesGroup = new QGroupBox(this);
    // Both groups start as children of DatabasesGroup; the vertical layout at the end of the
    // constructor places them.
    test_ = makeDatabaseControls(DatabasesGroup, QStringLiteral("Test"));
    results_ = makeDatabaseControls(DatabasesGroup, QStringLiteral("Results"));

    // Only the test group has description labels; the results group has none.
    SubjectLabel = new QLabel(test_.group);
    SubjectLabel->setObjectName(QStringLiteral("SubjectLabel"));
    TimeLabel = new QLabel(test_.group);
    TimeLabel->setObjectName(QStringLiteral("TimeLabel"));
    QuestionsLabel = new QLabel(test_.group);
    QuestionsLabel->setObjectName(QStringLiteral("QuestionsLabel"));
    // Plain text keeps a subject read from a database from being shown as rich text.
    SubjectLabel->setTextFormat(Qt::PlainText);

    for (DatabaseControls* c : {&test_, &results_}) {
        const bool isTest = c == &test_;
        auto* grid = new QGridLayout(c->group);
        grid->addWidget(c->pathEdit, 0, 0, 1, 3);
        grid->addWidget(c->browseButton, 0, 3);
        // Row 0 holds the path. The test group adds two description rows, so its password row is
        // row 3, while the results group's is row 1.
        int row = 1;
        if (isTest) {
            grid->addWidget(SubjectLabel, row++, 0, 1, 4);
            auto* line = new QHBoxLayout;
            line->addWidget(TimeLabel);
            line->addWidget(QuestionsLabel);
            line->addStretch();
            grid->addLayout(line, row++, 0, 1, 4);
        }
        auto* passwordRow = new QHBoxLayout;
        passwordRow->addWidget(c->passwordLabel);
        passwordRow->addWidget(c->passwordEdit, 1);
        // The password row takes only column 0, leaving columns 1 and 2 under the path's span for
        // the apply and clear buttons.
        grid->addLayout(passwordRow, row, 0, 1, 1);
        grid->addWidget(c->applyButton, row, 1);
        grid->addWidget(c->clearButton, row, 2);
        grid->setColumnStretch(0, 1);
        // With these filters, eventFilter() turns a double click on the path into browse() and
        // Enter in the password field into applyPassword().
        c->pathEdit->installEventFilter(this);
        c->passwordEdit->installEventFilter(this);
        // isTest is captured by value, so each handler keeps serving the group it was made for.
        connect(c->browseButton, &QToolButton::clicked, this, [this, isTest] { browse(isTest); });
        connect(c->applyButton, &QToolButton::clicked, this,
                [this, isTest] { applyPassword(isTest); });
        connect(c->clearButton, &QToolButton::clicked, this,
                [this, isTest] { clearPassword(isTest); });
    }
    // Passing true leaves the labels unchanged while the typed text names neither a description
    // file nor a test file, so a partly typed path does not blank them.
    connect(test_.pathEdit, &QLineEdit::textChanged, this, [this] { refreshDescription(true); });

    LanguageGroup = new QGroupBox(DatabasesGroup);
    LanguageList = new QComboBox(LanguageGroup);
    LanguageList->setObjectName(QStringLiteral("LanguageList"));
    LanguageList->setMaxVisibleItems(8);
    LanguageList->setIconSize(QSize(26, 14));
    SystemLanguageButton = new QPushButton(LanguageGroup);
    SystemLanguageButton->setObjectName(QStringLiteral("SystemLanguageButton"));
    auto* languageRow = new QHBoxLayout(LanguageGroup);
    languageRow->addWidget(LanguageList, 1);
    languageRow->addWidget(SystemLanguageButton);
    // index is -1 while the list is cleared; filling_ covers the clear and addItem calls in
    // fillLanguages().
    connect(LanguageList, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!filling_ && index >= 0)
            emit languageChosen(index);
    });
    connect(SystemLanguageButton, &QPushButton::clicked, this,
            &DatabasesPage::systemLanguageRequested);

    auto* groups = new QVBoxLayout(DatabasesGroup);
    groups->addWidget(test_.group);
    groups->addWidget(results_.group);
    groups->addWidget(LanguageGroup);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DatabasesGroup);
}

void DatabasesPage::setTexts() {
    DatabasesGroup->setTitle(ctx_.text(ids::settings::DatabasesGroup));
    test_.group->setTitle(ctx_.text(ids::settings::TestGroup));
    results_.group->setTitle(ctx_.text(ids::settings::ResultsGroup));
    test_.pathEdit->setToolTip(ctx_.hint(ids::settings::TestPathHint));
    test_.browseButton->setToolTip(ctx_.hint(ids::settings::TestBrowseHint));
    results_.pathEdit->setToolTip(ctx_.hint(ids::settings::ResultsPathHint));
    results_.browseButton->setToolTip(ctx_.hint(ids::settings::ResultsBrowseHint));
    for (const DatabaseControls* c : {&test_, &results_}) {
        c->passwordLabel->setText(ctx_.text(ids::settings::PasswordLabel));
        c->passwordEdit->setToolTip(ctx_.hint(ids::settings::PasswordHint));
        c->applyButton->setToolTip(ctx_.hint(ids::settings::ApplyHint));
        c->clearButton->setToolTip(ctx_.hint(ids::settings::ClearHint));
    }
    SubjectLabel->setToolTip(ctx_.hint(ids::settings::SubjectHint));
    TimeLabel->setToolTip(ctx_.hint(ids::settings::TimeHint));
    QuestionsLabel->setToolTip(ctx_.hint(ids::settings::QuestionsHint));
    LanguageGroup->setTitle(ctx_.text(ids::settings::LanguageGroup));
    LanguageList->setToolTip(ctx_.hint(ids::settings::LanguageHint));
    SystemLanguageButton->setText(ctx_.text(ids::settings::SystemLanguage));
}

// An index out of range, such as -1 from an empty list, yields the built-in English code.
QString DatabasesPage::languageCode(int index) {
    return index >= 0 && index < kLanguageCount ? QLatin1String(kLanguages[index].code)
                                                : QStringLiteral("dft");
}

int DatabasesPage::languageIndex(const QString& code) {
    for (int i = 0; i < kLanguageCount; ++i) {
        if (code == QLatin1String(kLanguages[i].code))
            return i;
    }
    // The recursion ends only because "dft" is in kLanguages; an unknown code maps to its index,
    // 3.
    return languageIndex(QStringLiteral("dft"));
}

QString DatabasesPage::languageName(int index) const {
    return index >= 0 && index < kLanguageCount ? ctx_.text(kLanguages[index].name) : QString();
}

bool DatabasesPage::languageInstalled(const QString& code) const {
    // Without a language object nothing can be checked, so every language counts as installed.
    if (code == QLatin1String("dft") || !ctx_.lang)
        return true;
    // One existing module file for the code is enough.
    for (const QString& module : ctx_.lang->resourceModules()) {
        const QString file = ctx_.lang->moduleFilePath(module, code);
        if (!file.isEmpty() && QFileInfo(file).isFile())
            return true;
    }
    return false;
}

void DatabasesPage::fillLanguages(const QString& code) {
    filling_ = true;
    LanguageList->clear();
    // A language without a module would leave every text as it is: the list says so
    // before it is chosen.
    for (int i = 0; i < kLanguageCount; ++i) {
        const QString name = ctx_.text(kLanguages[i].name);
        const bool installed = languageInstalled(languageCode(i));
        LanguageList->addItem(
            QIcon(drawLanguageFlag(i)),
            installed ? name : formatText(ctx_.text(ids::settings::NotInstalled), {name}));
        // The installed flag is stored under kInstalledRole, so callers can tell an uninstalled
        // entry apart without reading its text.
        LanguageList->setItemData(i, installed, kInstalledRole);
    }
    // The selection is set while filling_ is still true, so it emits no languageChosen.
    LanguageList->setCurrentIndex(languageIndex(code));
    filling_ = false;
}

std::optional<TestDescription> DatabasesPage::describeFromDatabase(const QString& testPath) const {
    // A test the Editor has not saved here (copied in, converted, made by qxtool) has
    // no description file; it describes itself when it opens with the default password
    // in the field, or with none.
    for (const QString& password : {test_.passwordEdit->text(), QString()}) {
        try {
            const TestDatabase db = TestDatabase::load(testPath, password);
            TestDescription d;
            d.fullPath = testPath;
            d.subject = db.header.subject;
            constexpr int kSecondsPerDay = 24 * 60 * 60;
            // testTime is a day fraction: 0.0625 × 86400 = 5400 s, shown as "01:30:00". Clamping
            // to 0..86399 keeps QTime::addSecs from wrapping past midnight.
            const int seconds = std::clamp(int(std::lround(db.header.testTime * kSecondsPerDay)), 0,
                                           kSecondsPerDay - 1);
            d.time = QTime(0, 0).addSecs(seconds).toString(QStringLiteral("HH:mm:ss"));
            d.questions = QString::number(db.questions.recordCount());
            return d;
        } catch (const Error& e) {
            const bool otherPassword = e.kind() == Error::Kind::BadPassword ||
                                       e.kind() == Error::Kind::WeakKey ||
                                       e.kind() == Error::Kind::BadKeyword;
            if (!otherPassword)
                return std::nullopt;  // not a test database: nothing to describe
        }
    }
    return std::nullopt;
}

void DatabasesPage::refreshDescription(bool onlyIfPresent) {
    // The description file's path is derived from the resolved test path, not from the typed text.
    const QString testPath = ctx_.resolve(test_.pathEdit->text());
    const QString path = descriptionPathFor(testPath);
    // An empty field counts as absent whatever resolve returns for it.
    const bool present = !test_.pathEdit->text().isEmpty() && QFileInfo(path).isFile();
    const bool testPresent = !test_.pathEdit->text().isEmpty() && QFileInfo(testPath).isFile();
    if (onlyIfPresent && !present && !testPresent)
        return;
    std::optional<TestDescription> d;
    // The description file comes before the database. When the file is present but unreadable, the
    // error is shown and the labels read None, without falling back to the database.
    if (present) {
        try {
            d = readTestDescription(path);
        } catch (const Error&) {
            ctx_.error(ctx_.text(ids::settings::DescriptionUnreadable));
        }
    } else if (testPresent) {
        d = describeFromDatabase(testPath);
    }
    const QString none = ctx_.text(ids::settings::None);
    SubjectLabel->setText(ctx_.text(ids::settings::SubjectPrefix) + (d ? d->subject : none));
    TimeLabel->setText(ctx_.text(ids::settings::TimePrefix) + (d ? d->time : none));
    QuestionsLabel->setText(ctx_.text(ids::settings::QuestionsPrefix) + (d ? d->questions : none));
}

void DatabasesPage::browse(bool testDatabase) {
    const DatabaseControls& c = testDatabase ? test_ : results_;
    // The dialog opens at the current resolved path.
    const QString current = ctx_.resolve(c.pathEdit->text());
    const QString chosen = QFileDialog::getOpenFileName(
        this,
        ctx_.text(testDatabase ? ids::settings::BrowseTestTitle
                               : ids::settings::BrowseResultsTitle),
        current,
        dialogFilter(ctx_.text(testDatabase ? ids::shared::TestDatabaseFilter
                                            : ids::shared::ResultsDatabaseFilter)));
    // An empty result means the dialog was cancelled: nothing changes.
    if (chosen.isEmpty())
        return;
    // setText emits textChanged only when the text differs, so the explicit refresh covers
    // choosing the same file again.
    c.pathEdit->setText(QDir::toNativeSeparators(chosen));
    if (testDatabase)
        refreshDescription();
}

void DatabasesPage::applyPassword(bool testDatabase) {
    const DatabaseControls& c = testDatabase ? test_ : results_;
    const QString path = ctx_.resolve(c.pathEdit->text());
    // The password is checked against the file itself, so a missing database stops here before any
    // keyword is set.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        ctx_.error(ctx_.text(ids::settings::NoSuchDatabase));
        return;
    }
    const QString password = c.passwordEdit->text();
    TBFH cipher;
    try {
        // The cipher may refuse the keyword before the file is opened.
        cipher.setKeyword(password);
    } catch (const Error& e) {
        ctx_.error(e.message());  // a weak or overlong password
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ctx_.error(file.errorString());
        return;
    }
    // checkKey gets however many bytes were read, which is fewer for a file shorter than the
    // header and the checked prefix.
    const QByteArray head = file.read(container::kLegacyHeaderSize + container::kCheckedPrefix);
    if (!cipher.checkKey(head.constData(), head.size())) {
        ctx_.error(ctx_.text(ids::shared::PasswordIncorrect));
        return;
    }
    try {
        // The password is stored only after it matched this file's head. Store errors carry either
        // a text id with arguments or a plain message, and both are shown.
        config::writeDefaultPassword(
            testDatabase ? config::DefaultDatabase::Test : config::DefaultDatabase::Results,
            password);
    } catch (const Error& e) {
        ctx_.error(e.textId() ? formatText(ctx_.text(e.textId()), e.args()) : e.message());
        return;
    }
    // Success is reported only after the store; every failure above returns before this point.
    ctx_.information(ctx_.text(testDatabase ? ids::settings::TestPasswordApplied
                                            : ids::settings::ResultsPasswordApplied));
}

// Clears the stored password without checking the file, and empties the field only after the store
// succeeded.
void DatabasesPage::clearPassword(bool testDatabase) {
    const DatabaseControls& c = testDatabase ? test_ : results_;
    try {
        config::writeDefaultPassword(
            testDatabase ? config::DefaultDatabase::Test : config::DefaultDatabase::Results,
            QString());
    } catch (const Error& e) {
        ctx_.error(e.textId() ? formatText(ctx_.text(e.textId()), e.args()) : e.message());
        return;
    }
    c.passwordEdit->clear();
}

bool DatabasesPage::eventFilter(QObject* watched, QEvent* event) {
    // Both control sets are checked. Any other object or event type goes on to the base filter.
    for (const DatabaseControls* c : {&test_, &results_}) {
        const bool isTest = c == &test_;
        if (watched == c->pathEdit && event->type() == QEvent::MouseButtonDblClick) {
            browse(isTest);
            return true;
        }
        if (watched == c->passwordEdit && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Both the main Return key and the keypad Enter key apply the password.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                applyPassword(isTest);
                return true;  // Enter applies the password; it does not press OK
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qx::settings
