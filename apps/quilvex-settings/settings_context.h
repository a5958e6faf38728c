#pragma once
// What the pages of the Settings window share: the texts, the way messages are shown
// and the program folder that relative database paths are resolved against.

#include "core/l10n/localization.h"
#include "core/settings/database_paths.h"
#include "widgets/dialogs/message_sink.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace qx::settings {

inline constexpr char kCaption[] = "Quilvex System: Settings";

struct SettingsContext {
    TLangManager* lang = nullptr;
    MessageSink sink;
    QString programFolder;  // where "QXDefault.qxa" and the help pages are

    QString text(TextId id) const { return lang ? lang->langText(id) : QString(); }
    // A text used as a hint: without the accelerator marks of button captions.
    QString hint(TextId id) const { return text(id).remove(QLatin1Char('&')); }
    void error(const QString& message) const { show(MessageKind::Error, message); }
    void information(const QString& message) const { show(MessageKind::Information, message); }
    void show(MessageKind kind, const QString& message) const {
        if (sink)
            sink(kind, QString::fromLatin1(kCaption), message);
    }
    // A stored database path, as the Test and the Monitor open it (Windows separators,
    // folders relative to the program folder; see resolveDatabasePath).
    QString resolve(const QString& path) const {
        return path.isEmpty() ? path : resolveDatabasePath(path, programFolder);
    }
};

}  // namespace qx::settings
