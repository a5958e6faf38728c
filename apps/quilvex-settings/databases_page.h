#pragma once
// The Databases page: the default test and results databases with their default
// passwords, the test's description, and the interface language.

#include "apps/quilvex-settings/settings_context.h"
#include "core/format/test_description.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QPushButton;

namespace qx::settings {

// One default database: its path with a browse button and its default password with
// the buttons that apply and clear it.
struct DatabaseControls {
    QGroupBox* group = nullptr;
    QLineEdit* pathEdit = nullptr;
    QToolButton* browseButton = nullptr;
    QLabel* passwordLabel = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QToolButton* applyButton = nullptr;
    QToolButton* clearButton = nullptr;
};

class DatabasesPage : public QWidget {
    Q_OBJECT
public:
    DatabasesPage(const SettingsContext& context, QWidget* parent = nullptr);

    void setTexts();
    // The eleven languages of the list, with their flags; `code` picks the entry shown
    // (English for a code not in the list). Fires no languageChosen().
    void fillLanguages(const QString& code);
    static QString languageCode(int index);
    static int languageIndex(const QString& code);
    // Whether `code` has a language module of the program's list beside the programs
    // ("dft", the built-in English, always has).
    bool languageInstalled(const QString& code) const;
    // The name of entry `index` in the interface language ("RUS - Russian").
    QString languageName(int index) const;
    // The list entries' data under this role: false for a language without module.
    static constexpr int kInstalledRole = Qt::UserRole + 1;

    // Shows the test's description from the description file beside the test
    // database; with `onlyIfPresent`, nothing changes when there is no such file.
    void refreshDescription(bool onlyIfPresent = false);

    const DatabaseControls& test() const { return test_; }
    const DatabaseControls& results() const { return results_; }
    QComboBox* languageList() const { return LanguageList; }
    QLabel* subjectLabel() const { return SubjectLabel; }
    QLabel* timeLabel() const { return TimeLabel; }
    QLabel* questionsLabel() const { return QuestionsLabel; }

signals:
    void languageChosen(int index);
    void systemLanguageRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<TestDescription> describeFromDatabase(const QString& testPath) const;
    void browse(bool testDatabase);
    void applyPassword(bool testDatabase);
    void clearPassword(bool testDatabase);

    const SettingsContext& ctx_;
    DatabaseControls test_;
    DatabaseControls results_;
    QGroupBox* DatabasesGroup;
    QLabel* SubjectLabel;
    QLabel* TimeLabel;
    QLabel* QuestionsLabel;
    QGroupBox* LanguageGroup;
    QComboBox* LanguageList;
    QPushButton* SystemLanguageButton;
    bool filling_ = false;
};

}  // namespace qx::settings
