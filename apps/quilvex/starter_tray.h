#pragma once
// The Starter's tray icon and its menu: the suite's programs, started detached from the
// Starter's own folder, the "Quilvex Direct" news window and Exit.

#include "widgets/dialogs/text_source.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace qx::starter {

class QuilvexDirectMenu;

// The programs of the menu, in its order, by the file name in the Starter's folder.
struct StarterProgram {
    TextId caption;
    const char* file;
    const char* objectName;
};
const std::vector<StarterProgram>& starterPrograms();

class StarterTray : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Starts `program` with no arguments, detached, in `workingDirectory`.
        std::function<void(const QString& program, const QString& workingDirectory)> launch;
        // Makes the news window (the first time its item is chosen).
        std::function<std::unique_ptr<QuilvexDirectMenu>()> makeNewsWindow;
        // Ends the Starter.
        std::function<void()> quit;
    };

    StarterTray(TextSource texts, QString folder, Hooks hooks, QObject* parent = nullptr);
    ~StarterTray() override;

    QMenu* menu() const { return menu_.get(); }
    QSystemTrayIcon* icon() const { return icon_; }
    QuilvexDirectMenu* newsWindow() const { return news_.get(); }

    // Enables each program item whose file is in the Starter's folder (before the menu
    // opens).
    void refreshItems();
    // The balloon tip of the first start.
    void showFirstStartTip();
    void showNews();

private:
    TextSource texts_;
    QString folder_;
    Hooks hooks_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_;
    std::vector<std::pair<QAction*, QString>> programItems_;  // item, file
    std::unique_ptr<QuilvexDirectMenu> news_;
};

// Whether the Starter shows its first-start tip: the user's FirstStart value did not
// exist (it is written now), or the user's key cannot be opened (nothing is written).
bool firstStartTipDue();

// Starts a program of the suite the way the menu does: detached, in `workingDirectory`.
void launchDetached(const QString& program, const QString& workingDirectory);

}  // namespace qx::starter
