/*
 * Keeps the Editor's recent-file list. withRecentFile puts a path in front, and withoutObsolete
 * drops entries whose file is gone. The read and write wrappers swallow Error, giving an empty
 * list or doing nothing.
 */
#include "apps/quilvex-editor/recent_files.h"

#include "core/base/error.h"
#include "core/settings/config_user.h"

#include <QFileInfo>

namespace qx::editor {

namespace {

// Both paths are made absolute first, so "tests/a.qxt" and "./tests/a.qxt" count as the same file.
bool sameFile(const QString& a, const QString& b) {
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

}  // namespace

QStringList withRecentFile(QStringList list, const QString& path) {
    if (path.isEmpty())
        return list;
    // Empty entries are dropped as well, and the list is cut after the new path is put in front.
    list.removeIf([&](const QString& p) { return p.isEmpty() || sameFile(p, path); });
    list.prepend(path);
    while (list.size() > config::kRecentFilesMax) list.removeLast();
    return list;
}

QStringList withoutObsolete(const QStringList& list) {
    QStringList kept;
    for (const QString& p : list) {
        if (!p.isEmpty() && QFileInfo(p).isFile())
            kept << p;
    }
    return kept;
}

QStringList readRecentFiles() {
    try {
        return config::readRecentFiles(config::RecentFilesOwner::Editor);
    } catch (const Error&) {
        return {};
    }
}

void writeRecentFiles(const QStringList& list) {
    try {
        config::writeRecentFiles(config::RecentFilesOwner::Editor, list);
    } catch (const Error&) {
    }
}

}  // namespace qx::editor
