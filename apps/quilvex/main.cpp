// quilvex: the Starter. Lives in the notification area; its menu starts the other
// programs of the suite and opens the "Quilvex Direct" news window.
//
//   quilvex                 run in the notification area
//   quilvex --autostart     start with the desktop session from now on (XDG autostart)
//   quilvex --no-autostart  no longer start with the desktop session
//   quilvex --news          run, and open the "Quilvex Direct" window at once

#include "apps/quilvex/autostart.h"
#include "apps/quilvex/news_window.h"
#include "apps/quilvex/starter_tray.h"
#include "core/base/error.h"
#include "core/base/file_calls.h"
#include "core/base/unique_fd.h"
#include "core/settings/config.h"
#include "core/settings/settings_store.h"
#include "strings/ids/text_ids.h"
#include "strings/string_tables.h"
#include "widgets/dialogs/artwork.h"
#include "widgets/dialogs/help_desk.h"
#include "widgets/dialogs/message_sink.h"
#include "widgets/dialogs/qt_translations.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSystemTrayIcon>

#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The machine value NewsAddress: the news server, "https://news.example.org"; empty
// (the default) turns the news off.
QString configuredNewsServer() {
    qx::RegistryKey key(qx::Hive::Machine);
    if (!key.openKey(qx::productKeyPath(), false))
        return {};
    try {
        return key.readString(QStringLiteral("NewsAddress"));
    } catch (const qx::Error&) {
        return {};  // not a string: as if unset
    }
}

// One Starter per user: a second one would put a second icon into the notification
// area. The lock is the kernel's, so it goes with the process however it ends.
bool anotherStarterRuns() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty())
        folder = QDir::tempPath();
    const QByteArray path = QFile::encodeName(
        QDir(folder).filePath(QStringLiteral("quilvex-starter-%1.lock").arg(getuid())));
    // O_NOFOLLOW: in the shared temporary folder the name could be a planted link.
    qx::UniqueFd fd(
        qx::sys::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd)
        return false;  // no lock to be had: run rather than refuse
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
        (void)fd.release();  // held until the process ends
        return false;
    }
    return true;
}

int autostartCommand(const QString& option) {
    try {
        if (option == QLatin1String("--autostart")) {
            qx::starter::enableAutostart(QCoreApplication::applicationFilePath());
            std::printf("quilvex: starts with the desktop session (%s)\n",
                        qPrintable(qx::starter::autostartEntryPath()));
        } else if (qx::starter::disableAutostart()) {
            std::printf("quilvex: no longer starts with the desktop session\n");
        } else {
            std::printf("quilvex: was not starting with the desktop session\n");
        }
        return 0;
    } catch (const qx::Error& e) {
        std::fprintf(stderr, "quilvex: %s\n", qPrintable(e.message()));
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quilvex"));
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args == QStringList{QStringLiteral("--autostart")} ||
        args == QStringList{QStringLiteral("--no-autostart")})
        return autostartCommand(args.constFirst());
    const bool openNews = args == QStringList{QStringLiteral("--news")};
    if (!args.isEmpty() && !openNews) {
        std::fprintf(stderr,
                     "Usage: quilvex [--news | --autostart | --no-autostart]\n"
                     "  --news          open the Quilvex Direct window at once\n"
                     "  --autostart     start the Starter with the desktop session from now on\n"
                     "  --no-autostart  no longer start it with the desktop session\n");
        return args.contains(QStringLiteral("--help")) ? 0 : 2;
    }
    if (anotherStarterRuns()) {
        std::fprintf(stderr, "quilvex: the Starter already runs for this user\n");
        return 0;
    }
    QApplication::setQuitOnLastWindowClosed(false);
    qx::config::applyConfiguredCodePage();
    qx::TLangManager lang;
    qx::strings::setUpLangManager(lang, qx::strings::Program::Starter);
    lang.setStartLanguage();
    qx::installQtTranslations(lang.language());  // the standard buttons in that language
    const qx::TextSource texts = [&lang](qx::TextId id) { return lang.langText(id); };
    // F1 in the menu, the news window and every box: the suite's own help window.
    qx::THelpDesk help(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help")),
        QStringLiteral("/quilvex/QXQ_Main.htm"), texts);
    help.setMissingPage([texts](const QString& path) {
        qx::messageBoxSink(nullptr)(
            qx::MessageKind::Error, QStringLiteral("Quilvex System"),
            qx::formatText(texts(qx::ids::shared::HelpPageMissing), {path}));
    });
    help.watchF1();

    const QString folder = QCoreApplication::applicationDirPath();
    qx::starter::NewsSettings news;
    news.address = qx::starter::newsAddressFor(configuredNewsServer());
    news.savedCopyPath = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                             .filePath(QStringLiteral("news.inf"));

    qx::starter::StarterTray::Hooks hooks;
    hooks.launch = qx::starter::launchDetached;
    hooks.quit = [] { QCoreApplication::quit(); };
    hooks.makeNewsWindow = [texts, news] {
        qx::starter::QuilvexDirectMenu::Hooks newsHooks;
        newsHooks.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
        newsHooks.message = qx::messageBoxSink(nullptr);
        auto window = std::make_unique<qx::starter::QuilvexDirectMenu>(texts, news, newsHooks);
        window->setWindowIcon(QIcon(qx::drawLogo(QSize(64, 64))));
        return window;
    };
    qx::starter::StarterTray tray(texts, folder, hooks);

    const bool firstStart = qx::starter::firstStartTipDue();
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        std::fprintf(stderr,
                     "quilvex: the desktop shows no notification area now; the icon appears "
                     "when it does\n");
    }
    tray.icon()->show();
    if (firstStart)
        tray.showFirstStartTip();
    if (openNews)
        tray.showNews();
    return app.exec();
}
