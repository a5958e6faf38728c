#pragma once
// The Starter's entry in the desktop session's autostart folder (XDG autostart):
// written and removed only on the user's command (quilvex --autostart / --no-autostart).

#include <QByteArray>
#include <QString>

namespace qx::starter {

// $XDG_CONFIG_HOME/autostart/quilvex.desktop (~/.config/autostart/...).
QString autostartEntryPath();

// The desktop entry that starts `executable`.
QByteArray autostartEntry(const QString& executable);

// Writes the entry atomically. Throws Error(Io).
void enableAutostart(const QString& executable);
// Removes the entry; false when there was none.
bool disableAutostart();

}  // namespace qx::starter
