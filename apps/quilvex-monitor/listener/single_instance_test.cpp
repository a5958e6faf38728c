/*
 * Checks SingleInstance's folder rules and its lock. privateFolder is expected to create missing
 * parents with mode 0700, narrow an existing open folder to 0700, and refuse a symbolic link or a
 * folder of another user with a message. With the runtime variables unset, defaultFolder is
 * expected to fall back to the cache folder under HOME, where a second SingleInstance cannot take
 * the lock the first holds. ScopedVariable puts each changed environment variable back when the
 * test ends.
 */
#include "apps/quilvex-monitor/listener/single_instance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace qx::monitor {
namespace {

// lstat rather than stat, so a link reports its own mode and not its target's; masking with 07777
// drops the file-type bits so the result compares directly with 0700. On failure the zeroed struct
// yields 0 after the expectation fails.
mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// Sets (or with nullopt removes) an environment variable for the test's scope.
class ScopedVariable {
public:
    // had_ is kept apart from old_ because qgetenv gives an empty array both for an unset variable
    // and for one set to "", and the destructor must tell restoring from unsetting.
    ScopedVariable(const char* name, std::optional<QByteArray> value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedVariable() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

TEST(SingleInstanceFolder, APrivateFolderIsMadePrivateAndAnyOtherRefused) {
    QTemporaryDir dir;
    // Two missing parents ("a/b") check that the whole path is created, not only its last folder.
    const QString fresh = dir.filePath(QStringLiteral("a/b/quilvex-monitor"));
    EXPECT_EQ(SingleInstance::privateFolder(fresh), fresh);
    EXPECT_EQ(modeOf(fresh), 0700u);

    const QString open = dir.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkdir(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    EXPECT_EQ(SingleInstance::privateFolder(open), open);
    EXPECT_EQ(modeOf(open), 0700u);

    QString error;
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(open, link));
    // The link's target is by now a private folder of this user, so the refusal can only come from
    // the path being a link.
    EXPECT_TRUE(SingleInstance::privateFolder(link, &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("not a folder"))) << error.toStdString();

    // Giving a folder to another uid needs root, so this case runs only then; 4321 is simply a uid
    // other than the test's.
    if (::geteuid() == 0) {
        const QString theirs = dir.filePath(QStringLiteral("theirs"));
        ASSERT_TRUE(QDir().mkdir(theirs));
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 4321, 4321), 0);
        EXPECT_TRUE(SingleInstance::privateFolder(theirs, &error).isEmpty());
        EXPECT_TRUE(error.contains(QStringLiteral("another user"))) << error.toStdString();
    }
}

TEST(SingleInstanceFolder, WithoutARuntimeFolderTheLockGoesToThePrivateCacheFolder) {
    QTemporaryDir home;
    // All three runtime and cache variables are cleared and HOME points at the temporary folder,
    // so the only path left is HOME/.cache.
    const ScopedVariable runtime("RUNTIME_DIRECTORY", std::nullopt);
    const ScopedVariable xdgRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedVariable cache("XDG_CACHE_HOME", std::nullopt);
    const ScopedVariable homeVariable("HOME", QFile::encodeName(home.path()));
    const QString expected = home.path() + QStringLiteral("/.cache/quilvex-monitor");
    EXPECT_EQ(SingleInstance::defaultFolder(), expected);
    EXPECT_EQ(modeOf(expected), 0700u);

    SingleInstance first;
    EXPECT_TRUE(first.lockPath().startsWith(expected + u'/'));
    QString problem;
    ASSERT_TRUE(first.acquire(&problem)) << problem.toStdString();
    SingleInstance second;
    EXPECT_FALSE(second.acquire(&problem));
    // An empty message is how acquire tells "another instance holds it" from a failure to make or
    // open the lock.
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();  // held, not broken
}

}  // namespace
}  // namespace qx::monitor
