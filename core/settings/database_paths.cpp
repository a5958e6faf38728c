/*
 * Turns a stored database path into one that can be opened here, joining it to the program's
 * folder only when it is relative and has a folder part. It counts the separators and looks for
 * doubled ones in the original text, before any backslash is changed.
 */
#include "core/settings/database_paths.h"

#include <QDir>

namespace qx {

namespace {

bool isSeparator(QChar c) {
    return c == u'\\' || c == u'/';
}

}  // namespace

QString resolveDatabasePath(const QString& stored, const QString& programFolder) {
    QString path = stored;
    path.replace(u'\\', u'/');
    bool doubled = false;
    int separators = 0;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (!isSeparator(stored[i]))
            continue;
        ++separators;
        if (i > 0 && isSeparator(stored[i - 1]))
            doubled = true;
    }
    // The separator count is tested first, so front() is never reached for an empty path, which
    // has no separators and is returned as it is.
    const bool onlyLeading = separators == 1 && isSeparator(stored.front());
    const bool absolute = stored.startsWith(u'/');  // this system's own absolute paths
    if (absolute || stored.contains(u':') || doubled || separators == 0 || onlyLeading)
        return path;
    // For example, "..\Tests\a" with "/opt/q/bin" gives "/opt/q/bin/../Tests/a", which cleanPath
    // turns into "/opt/q/Tests/a".
    return QDir::cleanPath(programFolder + u'/' + path);
}

}  // namespace qx
