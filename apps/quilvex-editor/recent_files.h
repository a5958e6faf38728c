#pragma once
// The Editor's recent files (File > Reopen), most recent first, kept in the user store
// (Editor\MRU).

#include <QStringList>

namespace qx::editor {

// `path` first; an entry naming the same file moves up instead of being repeated; at
// most config::kRecentFilesMax entries, the oldest dropped.
QStringList withRecentFile(QStringList list, const QString& path);
// The entries whose file still exists.
QStringList withoutObsolete(const QStringList& list);

// The list in the user store (empty when it cannot be read) and writing it back; a
// write that fails is left unreported: the list is a convenience and the next
// successful write brings it up to date.
QStringList readRecentFiles();
void writeRecentFiles(const QStringList& list);

}  // namespace qx::editor
