#pragma once
// TSettingsMenu: the Settings program's one window, where an administrator sets up
// the default databases and their passwords, the interface language, the Test's input
// fields, how the Test reaches the Monitor and how its registration window looks.

#include "apps/quilvex-settings/settings_context.h"
#include "core/l10n/localization.h"
#include "core/settings/config.h"

#include <QDialog>

class QDialogButtonBox;
class QPushButton;
class QTabWidget;

namespace qx {
class THelpDesk;
}

namespace qx::settings {

class CodePageChoice;
class DatabasesPage;
class InputFieldsPage;
class NetworkPage;
class TestViewPage;

class TSettingsMenu : public QDialog {
    Q_OBJECT
public:
    // `lang` must be set up with the Settings program's table and modules.
    explicit TSettingsMenu(TLangManager& lang, QWidget* parent = nullptr);
    ~TSettingsMenu() override;

    // Replaces the message boxes (tests record the messages instead).
    void setMessageSink(MessageSink sink) { ctx_.sink = std::move(sink); }
    // The folder relative database paths and the help pages are found in.
    void setProgramFolder(const QString& folder);

    // The start before the window is shown: the language, the database values, the
    // notice when the default test database does not exist.
    void start();
    // What showing the window does once: the texts, the groups read and completed in
    // the store, the description, the language list. Called by the first showEvent.
    void prepareShow();

    // The help page of the page shown: "help/quilvex-settings/QXS_DatabasesTab.htm" ...
    QString helpTopic() const;

    DatabasesPage* databasesPage() const { return databases_; }
    InputFieldsPage* inputFieldsPage() const { return fields_; }
    NetworkPage* networkPage() const { return network_; }
    TestViewPage* testViewPage() const { return view_; }
    CodePageChoice* codePageChoice() const { return codePage_; }
    QTabWidget* pages() const { return Pages; }

    bool themeChanged() const { return themeChanged_; }
    bool fieldsChanged() const { return fieldsChanged_; }
    bool networkChanged() const { return networkChanged_; }
    THelpDesk* helpDesk() const { return helpDesk_; }

public slots:
    void ok();
    void help();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setTexts();
    void chooseLanguage(int index);
    void chooseSystemLanguage();
    bool storePath(bool testDatabase);

    SettingsContext ctx_;
    TLangManager& lang_;
    QTabWidget* Pages;
    DatabasesPage* databases_;
    InputFieldsPage* fields_;
    NetworkPage* network_;
    TestViewPage* view_;
    CodePageChoice* codePage_;
    QPushButton* OkButton;
    QPushButton* CancelButton;
    QPushButton* HelpButton;
    QString testPathRead_;
    QString resultsPathRead_;
    int32_t portRead_ = config::kDefaultRemotePort;
    bool themeChanged_ = false;
    bool fieldsChanged_ = false;
    bool networkChanged_ = false;
    bool prepared_ = false;
    THelpDesk* helpDesk_;
};

}  // namespace qx::settings
