#include "apps/quilvex-monitor/service/service_log.h"

#include "core/base/error.h"
#include "core/base/text_escape.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

namespace qx::monitor {

namespace {

QString programFolder() {
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                        : QDir::currentPath();
}

// The system's long time format without the time zone: the log reads as a local clock,
// as the Windows long time format did.
QString longTimeFormat() {
    static const QString format = [] {
        QString f = QLocale::system().timeFormat(QLocale::LongFormat);
        f.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b")));
        return f.trimmed();
    }();
    return format;
}

}  // namespace

ServiceLog::ServiceLog(const QString& folder, LogLimits limits) : limits_(limits) {
    const QDir dir(folder.isEmpty() ? programFolder() : folder);
    monitorPath_ = dir.filePath(QStringLiteral("monitor.log"));
    errorsPath_ = dir.filePath(QStringLiteral("errors.log"));
}

void ServiceLog::setSink(Sink sink) {
    const MutexLock lock(mutex_);
    sink_ = std::move(sink);
}

QString ServiceLog::formatLine(const QDateTime& when, const QString& text) {
    const QLocale locale = QLocale::system();
    return QStringLiteral("[%1 %2] - %3")
        .arg(locale.toString(when.date(), QLocale::ShortFormat),
             locale.toString(when.time(), longTimeFormat()), text);
}

void ServiceLog::append(Channel channel, const QString& path, const QString& text) {
    const MutexLock lock(mutex_);
    const QString line =
        formatLine(QDateTime::currentDateTime(), escapeControls(text, limits_.maxLineLength));
    if (sink_)
        sink_(channel, line);
    const QByteArray bytes = (line + u'\n').toUtf8();
    QFile file(path);
    bool opened = file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    if (opened && limits_.maxFileSize > 0 && file.size() > 0 &&
        file.size() + bytes.size() > limits_.maxFileSize) {
        // Rotate: the full file becomes "<name>.1", replacing an older one.
        file.close();
        const QString older = path + QStringLiteral(".1");
        QFile::remove(older);
        QFile::rename(path, older);
        opened = file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    }
    if (!opened || file.write(bytes) < 0 || !file.flush()) {
        throw Error(Error::Kind::Io, QStringLiteral("Unable to create error log file:\n%1\n%2")
                                         .arg(path, file.errorString()));
    }
}

void ServiceLog::write(const QString& text) {
    append(Channel::Monitor, monitorPath_, text);
}

void ServiceLog::writeError(const QString& text) noexcept {
    try {
        append(Channel::Errors, errorsPath_, text);
    } catch (...) {
        // Nowhere left to report it; the sink has already seen the line.
    }
}

}  // namespace qx::monitor
