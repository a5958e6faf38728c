#pragma once
// Durable recording of results. A result acknowledged to a client survives kill -9 and
// a power cut, the results file is always the old or the new whole file, and results
// that other programs append to the same file meanwhile are kept.
//
// How: submit() enciphers the result into a journal entry (results_journal.h); the
// caller then waits in waitDurable() until the entry is written and fsynced (callers
// that arrive together share one fsync). Only then is the result acknowledged. A writer
// thread gathers durable entries for a short while and merges them into the results
// file under the file's lock: read the file again, append, replace atomically (so the
// request path never rewrites the results file, and records appended by others are read
// back in first); then it rewrites the journal without them. At start, entries left in
// the journal are merged before anything else; an entry already merged just before a
// crash is recognised by the merge note and not merged twice.
//
// Thread-safe. REQUIRES: one recorder per results file (the Monitor runs once).

#include "core/base/codepage.h"
#include "core/format/results_database.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qx::monitor {

class ResultsRecorder {
public:
    struct Options {
        // How long the writer gathers results before a merge: one rewrite of the
        // results file then takes in every result finished meanwhile. At least four
        // times the last merge's duration (at most a minute), so that rewriting a large
        // file stays a small share of the machine.
        std::chrono::milliseconds coalesce{250};
        // How long the writer waits after a failed merge before it tries again.
        std::chrono::milliseconds retry{5000};
    };
    // Problems of the writer thread (a merge that failed and will be retried; a
    // damaged journal tail that was ignored), for errors.log.
    using ProblemSink = std::function<void(const QString& message)>;
    using Ticket = uint64_t;

    // Opens (or creates) the journal beside `resultsPath` and merges what it holds.
    // Throws Error when `keyword` cannot encipher, or the journal cannot be read with it
    // or merged now.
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
    Ticket submit(const ResultRecord& record);
    // Returns once the result of `ticket` is on disk. Throws Error(Io) when it cannot be
    // written; it stays queued and the next write tries it again.
    void waitDurable(Ticket ticket);
    // submit() and waitDurable() in one.
    void record(const ResultRecord& record) { waitDurable(submit(record)); }

    // Merges every result submitted so far into the results file now. Throws Error
    // when that fails (the results stay in the journal).
    void flush();
    // flush(), then stops the writer. Idempotent. Throws as flush() does.
    void close();

    // How many results the journal held at start (merged then).
    int replayedAtStart() const { return replayed_; }
    const QString& resultsPath() const { return resultsPath_; }
    const QString& journalPath() const { return journalPath_; }

private:
    struct Pending {
        Ticket ticket;
        QByteArray id;
        QByteArray frame;
        ResultRecord record;
    };

    void replay();
    // Writes pending entries up to the newest one and fsyncs. REQUIRES: lock held
    // (released while writing); `syncing_` set by the caller.
    void writePending(std::unique_lock<std::mutex>& lock);
    void mergeBatch(const std::vector<const Pending*>& batch);
    // Rewrites the journal with the entries still held (written ones only).
    // REQUIRES: lock held, no write in progress.
    void rewriteJournal();
    void openJournalForAppend();
    void run();
    void report(const QString& message);
    // REQUIRES: lock held.
    QString unmergedMessage() const;

    const QString resultsPath_;
    const QString keyword_;
    const QString journalPath_;
    const QString notePath_;
    const Options options_;
    const CodePage& cp_;
    ProblemSink problems_;
    int replayed_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Pending> pending_;  // not yet merged, in ticket order
    Ticket nextTicket_ = 1;
    Ticket written_ = 0;  // entries up to here are in the journal file
    Ticket durable_ = 0;  // ... and fsynced
    Ticket merged_ = 0;   // ... and in the results file
    bool syncing_ = false;
    int flushRequests_ = 0;           // callers of flush() waiting: merge without gathering
    uint64_t attemptsStarted_ = 0;    // merge (or journal rewrite) attempts begun
    uint64_t lastFailedAttempt_ = 0;  // the number of the latest attempt that failed
    bool stopping_ = false;
    bool closed_ = false;
    bool writerDone_ = false;
    bool journalDamaged_ = false;
    bool rewriteOwed_ = false;  // merged entries still stand in the journal file  // a write failed
                                // part-way: rewrite before appending
    QString mergeProblem_;      // the last failure of the writer
    qint64 journalSize_ = 0;
    int fd_ = -1;
    std::thread writer_;
};

}  // namespace qx::monitor
