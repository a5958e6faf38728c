#include "apps/quilvex-monitor/service/service_log.h"

#include "core/base/error.h"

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

ServiceLog::ServiceLog(const QString& folder) {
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
    const QString line = formatLine(QDateTime::currentDateTime(), text);
    if (sink_)
        sink_(channel, line);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text) ||
        file.write((line + u'\n').toUtf8()) < 0 || !file.flush()) {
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
