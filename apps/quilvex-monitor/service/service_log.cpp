#include "apps/quilvex-monitor/service/service_log.h"

#include "core/base/error.h"
#include "core/base/file_calls.h"
#include "core/base/text_escape.h"
#include "core/base/unique_fd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>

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
    const QByteArray native = QFile::encodeName(path);
    const auto openLog = [&] {
        // 0666: the kernel takes the umask off, as for any log a program creates.
        return UniqueFd(
            sys::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    };
    UniqueFd fd = openLog();
    struct stat st {};
    if (fd && limits_.maxFileSize > 0 && ::fstat(fd.get(), &st) == 0 && st.st_size > 0 &&
        st.st_size + bytes.size() > limits_.maxFileSize) {
        // Rotate: the full file becomes "<name>.1", replacing an older one.
        fd.reset();
        (void)sys::rename(native.constData(), QFile::encodeName(path + QStringLiteral(".1")));
        fd = openLog();
    }
    int err = fd ? 0 : errno;
    if (!err)
        err = sys::writeAll(fd.get(), bytes.constData(), bytes.size());
    if (!err)
        err = fd.close();
    if (err) {
        throw Error(Error::Kind::Io,
                    QStringLiteral("Unable to create error log file:\n%1\n%2")
                        .arg(path, systemErrorText(err)),
                    {}, {}, err);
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
