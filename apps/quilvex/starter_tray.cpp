/*
 * Builds the Starter's tray icon and its menu from the fixed program list, wiring each item to a
 * hook so starting programs, making the news window and quitting can be replaced in tests. Each
 * program item remembers its file path, and refreshItems runs at construction and on every
 * aboutToShow, enabling only items whose file exists. The news window is made on first use and
 * kept for later shows. firstStartTipDue and launchDetached are free helpers for the caller.
 */
#include "apps/quilvex/starter_tray.h"

#include "apps/quilvex/news_window.h"
#include "core/base/error.h"
#include "core/settings/config_user.h"
#include "strings/ids/text_ids.h"
#include "widgets/dialogs/artwork.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QStyle>
#include <QSystemTrayIcon>

namespace qx::starter {

// The order here is the menu order; the constructor puts a separator before the Settings entry.
const std::vector<StarterProgram>& starterPrograms() {
    static const std::vector<StarterProgram> programs = {
        {ids::starter::MenuEditor, "quilvex-editor", "EditorItem"},
        {ids::starter::MenuMonitor, "quilvex-monitor", "MonitorItem"},
        {ids::starter::MenuTest, "quilvex-test", "TestItem"},
        {ids::starter::MenuReport, "quilvex-report", "ReportItem"},
        {ids::starter::MenuSettings, "quilvex-settings", "SettingsItem"},
    };
    return programs;
}

// An Error thrown by the user's store counts as due, so a store that cannot be used shows the tip
// at every start.
bool firstStartTipDue() {
    try {
        return config::markFirstStart();
    } catch (const Error&) {
        return true;
    }
}

void launchDetached(const QString& program, const QString& workingDirectory) {
    // The result is not checked: a program that does not start shows nothing.
    QProcess::startDetached(program, {}, workingDirectory);
}

StarterTray::StarterTray(TextSource texts, QString folder, Hooks hooks, QObject* parent)
    : QObject(parent),
      texts_(std::move(texts)),
      folder_(std::move(folder)),
      hooks_(std::move(hooks)),
      menu_(std::make_unique<QMenu>()),
      icon_(new QSystemTrayIcon(this)) {
    menu_->setObjectName(QStringLiteral("StarterMenu"));
    const QStyle* style = QApplication::style();
    // The pictures go by position, one per entry of starterPrograms(), so a program added to that
    // list needs a picture added here too.
    const QStyle::StandardPixmap pictures[] = {
        QStyle::SP_FileDialogContentsView, QStyle::SP_ComputerIcon, QStyle::SP_DialogYesButton,
        QStyle::SP_FileDialogDetailedView, QStyle::SP_FileDialogListView};
    int n = 0;
    for (const StarterProgram& p : starterPrograms()) {
        if (p.caption == ids::starter::MenuSettings)
            menu_->addSeparator();
        QAction* item = menu_->addAction(style->standardIcon(pictures[n++]), texts_(p.caption));
        item->setObjectName(QLatin1String(p.objectName));
        // The path is computed once and captured. The working directory is folder_ after
        // cleanPath, so "/opt/q/" becomes "/opt/q".
        const QString file = QDir(folder_).filePath(QLatin1String(p.file));
        connect(item, &QAction::triggered, this,
                [this, file] { hooks_.launch(file, QDir::cleanPath(folder_)); });
        programItems_.emplace_back(item, file);
    }
    menu_->addSeparator();
    QAction* news = menu_->addAction(style->standardIcon(QStyle::SP_DriveNetIcon),
                                     texts_(ids::starter::MenuQuilvexDirect));
    news->setObjectName(QStringLiteral("QuilvexDirectItem"));
    connect(news, &QAction::triggered, this, [this] { showNews(); });
    menu_->addSeparator();
    QAction* exit = menu_->addAction(style->standardIcon(QStyle::SP_DialogCloseButton),
                                     texts_(ids::starter::Exit));
    exit->setObjectName(QStringLiteral("ExitItem"));
    connect(exit, &QAction::triggered, this, [this] { hooks_.quit(); });
    // Files are checked again each time the menu opens, so programs added or removed after the
    // Starter started are reflected.
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] { refreshItems(); });
    // Sets the initial enabled state before the menu is first shown.
    refreshItems();

    icon_->setObjectName(QStringLiteral("StarterTrayIcon"));
    icon_->setIcon(QIcon(drawLogo(QSize(64, 64))));
    icon_->setToolTip(texts_(ids::starter::TrayHint));
    // menu_ is owned by the tray through its unique_ptr; the icon only refers to it.
    icon_->setContextMenu(menu_.get());
    // The menu opens on a left click too.
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // Trigger is a single left click. The context menu already opens on a right click, so this
        // pops up the same menu at the cursor.
        if (r == QSystemTrayIcon::Trigger)
            menu_->popup(QCursor::pos());
    });
}

StarterTray::~StarterTray() = default;

void StarterTray::refreshItems() {
    // isFile() is false for a missing path and for a folder with that name, so either leaves the
    // item disabled.
    for (const auto& [item, file] : programItems_) item->setEnabled(QFileInfo(file).isFile());
}

void StarterTray::showFirstStartTip() {
    icon_->showMessage(texts_(ids::starter::BalloonTitle), texts_(ids::starter::FirstStartTip),
                       QSystemTrayIcon::Information, 10000);
}

// The window is made once and reused. raise and activateWindow bring it to the front when it is
// already open.
void StarterTray::showNews() {
    if (!news_)
        news_ = hooks_.makeNewsWindow();
    news_->show();
    news_->raise();
    news_->activateWindow();
}

}  // namespace qx::starter
