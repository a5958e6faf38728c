#pragma once
// Durable recording of results. A result acknowledged to a client survives kill -9 and
// a power cut, the results file is always the old or the new whole file, and results
// that other programs append to the same file meanwhile are kept.
//
// How: submit() enciphers the result into a journal entry (results_journal.h); the
// caller then waits in waitDurable() until the entry is written and fsynced (callers
// that arrive together share one fsync). Only then is the result acknowledged. A writer
// thread gathers durable entries for a short while (bounded: see Options) and merges them
// into the results file under the file's lock: read the file again, append the new
// records behind the stored ones' bytes, replace atomically (so the
// request path never rewrites the results file, and records appended by others are read
// back in first); then it rewrites the journal without them. At start, entries left in
// the journal are merged before anything else; an entry already merged just before a
// crash is recognised by the merge note and not merged twice.
//
// One recorder per results file: the recorder holds an exclusive lock on
// ".<results file name>.monitor.lock" beside it for its whole life, and a second one
// (another Monitor, started by another user or with another runtime folder) is refused
// at its start. Two writers on one journal would rewrite it under each other and lose
// acknowledged results.
//
// A result whose write fails is reported to its caller as not recorded and is dropped:
// its bytes are cut off the journal at once, so it is never merged later (a learner who
// takes the test again is not recorded twice).
//
// Thread-safe.

#include "core/base/codepage.h"
#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/base/thread_annotations.h"
#include "core/base/unique_fd.h"
#include "core/format/results_database.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace qx::monitor {

class ResultsRecorder {
public:
    struct Options {
        // How long the writer gathers results before a merge: one rewrite of the
        // results file then takes in every result finished meanwhile. Four times the
        // last merge's duration when that is longer, so that rewriting a large file
        // stays a small share of the machine, but at most maxGather.
        std::chrono::milliseconds coalesce{250};
        // So a durable result reaches the results file at most max(coalesce, maxGather)
        // plus one merge after it was acknowledged (a merge of 200 000 results takes a
        // few seconds), unless merging fails and is retried.
        std::chrono::milliseconds maxGather{10000};
        // How long the writer waits after a failed merge before it tries again.
        std::chrono::milliseconds retry{5000};
    };
    // Problems of the writer thread (a merge that failed and will be retried; a
    // damaged journal tail that was ignored), for errors.log.
    using ProblemSink = std::function<void(const QString& message)>;
    using Ticket = uint64_t;

    // Takes the results file's owner lock, opens (or creates) the journal beside
    // `resultsPath` and merges what it holds. Throws Error when another recorder holds the
    // lock (Error(Io), saying so), when `keyword` cannot encipher, or the journal cannot be
    // read with it or merged now.
    ResultsRecorder(QString resultsPath, QString keyword, Options options,
                    ProblemSink problems = {});
    ResultsRecorder(QString resultsPath, QString keyword)
        : ResultsRecorder(std::move(resultsPath), std::move(keyword), Options{}) {}
    // close(), reporting a failure to the problem sink.
    ~ResultsRecorder();
    ResultsRecorder(const ResultsRecorder&) = delete;
    ResultsRecorder& operator=(const ResultsRecorder&) = delete;

    // Queues a result (enciphered now, so the caller's data may change afterwards).
    // Throws Error for a result that cannot be encoded or once closed.
    Ticket submit(const ResultRecord& record) QX_EXCLUDES(mutex_);
    // Returns once the result of `ticket` is on disk. Throws Error(Io) when it cannot be
    // written (with the errno: Error::isDiskFull() tells a full disk): the result is then
    // dropped, never to be recorded (see above).
    void waitDurable(Ticket ticket) QX_EXCLUDES(mutex_);
    // submit() and waitDurable() in one.
    void record(const ResultRecord& record) { waitDurable(submit(record)); }

    // Merges every result submitted so far into the results file now. Throws Error
    // when that fails (the results stay in the journal).
    void flush() QX_EXCLUDES(mutex_);
    // flush(), then stops the writer. Idempotent. Throws as flush() does.
    void close() QX_EXCLUDES(mutex_);

    // How many results the journal held at start (merged then).
    int replayedAtStart() const { return replayed_; }
    const QString& resultsPath() const { return resultsPath_; }
    const QString& journalPath() const { return journalPath_; }
    // The lock file that keeps a second recorder off the results file.
    static QString ownerLockPathFor(const QString& resultsPath);

private:
    struct Pending {
        Ticket ticket;
        QByteArray id;
        QByteArray frame;
        ResultRecord record;
        bool dropped = false;  // its write failed: never written again nor merged
    };

    void replay();
    // Writes pending entries up to the newest one and fsyncs, letting go of the lock while
    // it writes; `syncing_` set by the caller. When that fails, the entries it wrote are
    // cut off the journal again, taken out of the queue and marked failed.
    void writePending() QX_REQUIRES(mutex_);
    // Settles the entries after written_ up to `upto` as failed with `problem`: out of the
    // queue, and their waiters told.
    void dropWrite(Ticket upto, const Error& problem) QX_REQUIRES(mutex_);
    // Waits until every entry up to `ticket` is durable or failed, writing them itself
    // when nobody else does.
    void waitSettled(Ticket ticket) QX_REQUIRES(mutex_);
    void mergeBatch(const std::vector<const Pending*>& batch);
    // Rewrites the journal with the entries still held (written ones only). No write may
    // be in progress.
    enum class KeepNote { No, Yes };
    void rewriteJournal(KeepNote keepNote) QX_REQUIRES(mutex_);
    void openJournalForAppend() QX_REQUIRES(mutex_);
    void run() QX_EXCLUDES(mutex_);
    void report(const QString& message) QX_EXCLUDES(mutex_);
    QString unmergedMessage() const QX_REQUIRES(mutex_);

    const QString resultsPath_;
    const QString keyword_;
    const QString journalPath_;
    const QString notePath_;
    const Options options_;
    const CodePage& cp_;
    ProblemSink problems_;
    std::unique_ptr<FileLock> ownerLock_;  // held from the start to the destruction
    int replayed_ = 0;

    // Guards the queue, the journal file and the progress of the writer.
    Mutex mutex_;
    CondVar changed_;  // any change of what mutex_ guards
    // Not yet merged, in ticket order. Only the writer thread takes entries out, so it may
    // read the ones it merges without the lock.
    std::deque<Pending> pending_ QX_GUARDED_BY(mutex_);
    Ticket nextTicket_ QX_GUARDED_BY(mutex_) = 1;
    Ticket written_ QX_GUARDED_BY(mutex_) = 0;  // entries up to here are in the journal file
    Ticket durable_ QX_GUARDED_BY(mutex_) = 0;  // ... and fsynced
    // Tickets whose write failed (dropped, never recorded), with the reason, until their
    // waiter has been told.
    std::map<Ticket, Error> failed_ QX_GUARDED_BY(mutex_);
    Ticket merged_ QX_GUARDED_BY(mutex_) = 0;  // ... and in the results file
    bool syncing_ QX_GUARDED_BY(mutex_) = false;
    // Callers of flush() waiting: merge without gathering.
    int flushRequests_ QX_GUARDED_BY(mutex_) = 0;
    // Merge (or journal rewrite) attempts begun, and the number of the latest that failed.
    uint64_t attemptsStarted_ QX_GUARDED_BY(mutex_) = 0;
    uint64_t lastFailedAttempt_ QX_GUARDED_BY(mutex_) = 0;
    bool stopping_ QX_GUARDED_BY(mutex_) = false;
    bool closed_ QX_GUARDED_BY(mutex_) = false;
    bool writerDone_ QX_GUARDED_BY(mutex_) = false;
    // A write failed part-way: rewrite the journal before appending.
    bool journalDamaged_ QX_GUARDED_BY(mutex_) = false;
    // Merged entries still stand in the journal file.
    bool rewriteOwed_ QX_GUARDED_BY(mutex_) = false;
    QString mergeProblem_ QX_GUARDED_BY(mutex_);  // the last failure of the writer
    qint64 journalSize_ QX_GUARDED_BY(mutex_) = 0;
    UniqueFd fd_ QX_GUARDED_BY(mutex_);
    std::thread writer_;
};

}  // namespace qx::monitor
