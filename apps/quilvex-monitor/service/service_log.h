#pragma once
// The Monitor's text logs: "monitor.log" for everything it does with clients, and
// "errors.log" for errors nobody handled. A line is
//   "[" short date " " long time "] - " text
// in the system's formats. Each line opens its file for appending (creating it), writes
// and closes it, so a log survives any end of the program and may be rotated at will.
//
// Every line is escaped and bounded, and the files rotate by size (LogLimits below).
//
// The folder is the program's folder unless told otherwise: a system service cannot
// write there, so the service mode names another (/var/log/quilvex, $STATE_DIRECTORY).
// A sink sees every line too (the service mode sends them to the journal). Thread-safe.

#include "core/base/thread_annotations.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace qx::monitor {

// Bounds of the logs. Names and texts in a line come from the network: each line is
// escaped (a control character shows as \xNN, so no client can forge a line or drive a
// terminal) and cut to maxLineLength characters. A file that would grow past maxFileSize
// is renamed to "<name>.1" (replacing an older one) and started anew, so the two logs
// take at most four times maxFileSize on disk.
struct LogLimits {
    qsizetype maxLineLength = 4096;
    qint64 maxFileSize = qint64(64) << 20;  // 0: no bound
};

class ServiceLog {
public:
    enum class Channel { Monitor, Errors };
    using Sink = std::function<void(Channel channel, const QString& line)>;

    // An empty folder means the program's folder.
    explicit ServiceLog(const QString& folder = {}, LogLimits limits = {});

    QString monitorLogPath() const { return monitorPath_; }
    QString errorsLogPath() const { return errorsPath_; }

    // Called for every line, in the order of the lines (under the log's lock: it must
    // not call back into the log), whether or not the file took it.
    void setSink(Sink sink);

    // Appends a line to monitor.log. Throws Error(Io) "Unable to create error log
    // file:\n<file>\n<reason>" when the file cannot be opened or written: an operation
    // that cannot log fails.
    void write(const QString& text);
    // Appends a line to errors.log; never throws (it is the last resort).
    void writeError(const QString& text) noexcept;

    // The line as written, for a given moment (the text as it is: append() escapes it).
    static QString formatLine(const QDateTime& when, const QString& text);

private:
    void append(Channel channel, const QString& path, const QString& text) QX_EXCLUDES(mutex_);

    QString monitorPath_;
    QString errorsPath_;
    const LogLimits limits_;
    Mutex mutex_;  // one line at a time, in the same order in the files and the sink
    Sink sink_ QX_GUARDED_BY(mutex_);
};

}  // namespace qx::monitor
