/*
 * Tests the Starter tray with hooks that record launches, quits and news windows made instead of
 * starting processes, using a temporary folder as the Starter's folder. It also checks the
 * first-start tip against a per-test user store and the autostart entry written under a temporary
 * XDG_CONFIG_HOME.
 */
#include "apps/quilvex/starter_tray.h"

#include "apps/quilvex/autostart.h"
#include "apps/quilvex/news_window.h"
#include "core/base/file_io.h"
#include "strings/string_tables.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_store.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qx::starter {
namespace {

class Tray : public ::testing::Test {
protected:
    Tray() {
        strings::setUpLangManager(lang, strings::Program::Starter);
        StarterTray::Hooks hooks;
        // Records "program@directory", so one string checks both arguments.
        hooks.launch = [this](const QString& program, const QString& dir) {
            launched << program + u'@' + dir;
        };
        hooks.quit = [this] { ++quits; };
        // NewsSettings{} has an empty address, so showing a made window sends no request.
        hooks.makeNewsWindow = [this] {
            ++newsWindowsMade;
            return std::make_unique<QuilvexDirectMenu>(
                [this](TextId id) { return lang.langText(id); }, NewsSettings{},
                QuilvexDirectMenu::Hooks{});
        };
        // The folder starts empty, so every program item begins disabled.
        tray = std::make_unique<StarterTray>([this](TextId id) { return lang.langText(id); },
                                             folder.path(), hooks);
    }
    // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that returns a
    // value. A missing item fails the test and returns null.
    QAction* item(const char* name) const {
        QAction* a = tray->menu()->findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    // Creates an empty file, since refreshItems only checks that the file exists.
    void place(const char* file) {
        QFile f(folder.filePath(QLatin1String(file)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    TLangManager lang;
    QTemporaryDir folder;
    QStringList launched;
    int quits = 0;
    int newsWindowsMade = 0;
    std::unique_ptr<StarterTray> tray;
};

TEST_F(Tray, MenuInOrderWithItsTexts) {
    QStringList captions;
    for (QAction* a : tray->menu()->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // Separators appear as "-" and the texts come from the Starter's string table.
    EXPECT_EQ(captions.join(u','),
              QStringLiteral("Editor,Monitor,Test,Report,-,Settings,-,Quilvex Direct...,-,Exit"));
    EXPECT_EQ(tray->icon()->toolTip(), QStringLiteral("Quilvex System Starter"));
    EXPECT_EQ(tray->icon()->contextMenu(), tray->menu());
}

TEST_F(Tray, ProgramsMissingFromTheFolderAreDisabled) {
    place("quilvex-test");
    place("quilvex-report");
    tray->refreshItems();
    EXPECT_TRUE(item("TestItem")->isEnabled());
    EXPECT_TRUE(item("ReportItem")->isEnabled());
    EXPECT_FALSE(item("EditorItem")->isEnabled());
    EXPECT_FALSE(item("SettingsItem")->isEnabled());

    QFile::remove(folder.filePath(QStringLiteral("quilvex-report")));
    // Only the menu's signal is emitted here, with no direct call, to show the hook from the
    // constructor re-checks the files.
    emit tray->menu()->aboutToShow();  // checked again each time the menu opens
    EXPECT_FALSE(item("ReportItem")->isEnabled());
    // refreshItems never disables the news or Exit items.
    EXPECT_TRUE(item("QuilvexDirectItem")->isEnabled());
    EXPECT_TRUE(item("ExitItem")->isEnabled());
}

TEST_F(Tray, ItemsStartTheirProgramsFromTheFolder) {
    place("quilvex-test");
    tray->refreshItems();
    item("TestItem")->trigger();
    ASSERT_EQ(launched.size(), 1);
    // The program is the folder path joined with the file name, and the directory is the cleaned
    // folder path.
    EXPECT_EQ(launched[0], folder.filePath(QStringLiteral("quilvex-test")) + u'@' +
                               QDir::cleanPath(folder.path()));
    item("ExitItem")->trigger();
    EXPECT_EQ(quits, 1);
}

TEST_F(Tray, TheNewsWindowIsMadeOnceAndShownEachTime) {
    item("QuilvexDirectItem")->trigger();
    ASSERT_NE(tray->newsWindow(), nullptr);
    EXPECT_TRUE(tray->newsWindow()->isVisible());
    tray->newsWindow()->hide();
    item("QuilvexDirectItem")->trigger();
    EXPECT_TRUE(tray->newsWindow()->isVisible());
    // A second trigger shows the same window again instead of making another.
    EXPECT_EQ(newsWindowsMade, 1);
}

// Each test gets its own user store, so the first call finds no FirstStart value.
class FirstStart : public TempStoreTest {};

TEST_F(FirstStart, TheTipIsDueOnceAndWhenTheUserKeyCannotBeOpened) {
    EXPECT_TRUE(firstStartTipDue());
    EXPECT_FALSE(firstStartTipDue());
    // A store path under /proc cannot be created, so opening fails and the tip stays due on every
    // call.
    testing::ScopedEnv unwritable("QUILVEX_USER_STORE", "/proc/quilvex-none/user.reg");
    EXPECT_TRUE(firstStartTipDue());
    EXPECT_TRUE(firstStartTipDue());
}

TEST(Autostart, WritesAndRemovesTheEntry) {
    QTemporaryDir config;
    testing::ScopedEnv env("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString exe = QStringLiteral("/opt/Quilvex System/quilvex");
    enableAutostart(exe);
    const QString path = config.filePath(QStringLiteral("autostart/quilvex.desktop"));
    EXPECT_EQ(autostartEntryPath(), path);
    const QByteArray entry = readWholeFile(path);
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\nType=Application\n"));
    // A path with a space is quoted in Exec, while a plain path is written bare. A dollar sign is
    // quoted and preceded by two backslashes.
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/Quilvex System/quilvex\"\n")) << entry.constData();
    EXPECT_TRUE(autostartEntry(QStringLiteral("/usr/lib/quilvex/quilvex"))
                    .contains("\nExec=/usr/lib/quilvex/quilvex\n"));
    EXPECT_TRUE(autostartEntry(QStringLiteral("/a/$b")).contains("\nExec=\"/a/\\\\$b\"\n"));
    // true when an entry was removed, false when there was none to remove.
    EXPECT_TRUE(disableAutostart());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(disableAutostart());
}

}  // namespace
}  // namespace qx::starter
