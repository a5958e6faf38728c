#include "apps/quilvex/autostart.h"

#include "core/base/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace qx::starter {

namespace {

// An Exec argument as the desktop entry format wants it: quoted when it holds a
// reserved character, with ", `, $ and \ escaped inside the quotes; then every
// backslash doubled, as in any string value of the file.
QString execArgument(const QString& arg) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = arg.isEmpty();
    for (QChar c : arg) quote = quote || reserved.contains(c);
    QString out = arg;
    if (quote) {
        QString escaped;
        for (QChar c : arg) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                escaped += u'\\';
            escaped += c;
        }
        out = u'"' + escaped + u'"';
    }
    return out.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
}

}  // namespace

QString autostartEntryPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart/quilvex.desktop"));
}

QByteArray autostartEntry(const QString& executable) {
    QString text =
        QStringLiteral(
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Quilvex System Starter\n"
            "Comment=Quick access to the Quilvex System programs from the notification area\n"
            "Icon=quilvex\n"
            "Exec=%1\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n")
            .arg(execArgument(executable));
    return text.toUtf8();
}

void enableAutostart(const QString& executable) {
    const QString path = autostartEntryPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFileAtomically(path, autostartEntry(executable));
}

bool disableAutostart() {
    return QFile::remove(autostartEntryPath());
}

}  // namespace qx::starter
