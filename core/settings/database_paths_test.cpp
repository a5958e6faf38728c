/*
 * Checks resolveDatabasePath with one program folder against a table of stored paths. The table
 * covers relative paths with one or more "..", both separator kinds, bare file names, a leading
 * separator, absolute, drive and doubled-separator forms, and the empty path.
 */
#include "core/settings/database_paths.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(DatabasePaths, ResolvesAgainstTheProgramFolderOnlyRelativePathsWithAFolder) {
    const QString program = QStringLiteral("/opt/quilvex/bin");
    const struct {
        const char* stored;
        const char* expected;
    } cases[] = {
        {"Tests\\Physics.qxa", "/opt/quilvex/bin/Tests/Physics.qxa"},
        {"..\\Tests\\Physics.qxa", "/opt/quilvex/Tests/Physics.qxa"},
        {"..\\..\\Physics.qxa", "/opt/Physics.qxa"},
        {"Tests/Physics.qxa", "/opt/quilvex/bin/Tests/Physics.qxa"},
        {"Physics.qxa", "Physics.qxa"},  // the working folder
        {"\\Physics.qxa", "/Physics.qxa"},
        {"/srv/tests/Physics.qxa", "/srv/tests/Physics.qxa"},
        {"C:\\Tests\\Physics.qxa", "C:/Tests/Physics.qxa"},
        {"\\\\server\\share\\Physics.qxa", "//server/share/Physics.qxa"},
        {"", ""},
    };
    // The stored text is streamed into each failure message, so a failing row can be found by its
    // input.
    for (const auto& c : cases) {
        EXPECT_EQ(resolveDatabasePath(QString::fromUtf8(c.stored), program),
                  QString::fromUtf8(c.expected))
            << c.stored;
    }
}

}  // namespace
}  // namespace qx
